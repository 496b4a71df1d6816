#include "tessarix/com/variant_value.h"

#include <cstdint>
#include <utility>

#include "tessarix/com/errors.h"

namespace tessarix::com {

namespace {

// Elements of dimension `dim` onwards, starting at storage position `offset` with `stride`
// between neighbours of that dimension; the first dimension is the outermost list.
common::Value nest(const SafeArray& arr, std::size_t dim, std::size_t offset, std::size_t stride) {
    common::Value list = common::Value::array();
    const auto& bounds = arr.bounds();
    for (std::uint32_t i = 0; i < bounds[dim].count; ++i) {
        const std::size_t pos = offset + i * stride;
        if (dim + 1 == bounds.size()) {
            list.push_back(toValue(arr.elements()[pos]));
        } else {
            list.push_back(nest(arr, dim + 1, pos, stride * bounds[dim].count));
        }
    }
    return list;
}

}  // namespace

common::Value toValue(const Variant& variant) {
    const Variant& v = variant.deref();
    if (v.isNone()) return nullptr;
    if (v.isArray()) {
        const SafeArray& arr = v.toArray();
        if (arr.dimensions() == 0) return common::Value::array();
        return nest(arr, 0, 0, 1);
    }
    if (v.isBool()) return v.toBool();
    if (v.isInteger()) {
        // Above the signed range only an unsigned number holds the value.
        if (v.vt() == VT_UI8 && v.toUInt64() > static_cast<std::uint64_t>(INT64_MAX)) return v.toUInt64();
        return v.toInt();
    }
    if (v.isFloat()) return v.toDouble();
    if (v.isString()) return v.toString();
    if (v.isDate()) return common::Value{{"_isoformat", isoFormat(v.toDateTime())}};
    if (v.isError()) return v.toError();
    throw ComError(DISP_E_TYPEMISMATCH);
}

common::Value toValue(Variant&& variant) {
    if (variant.vt() == VT_BSTR) return std::move(variant).toString();
    return toValue(std::as_const(variant));
}

Variant fromValue(const common::Value& value) {
    switch (value.type()) {
        case common::Value::value_t::null:
            return Variant::null();
        case common::Value::value_t::boolean:
            return Variant(value.get<bool>());
        case common::Value::value_t::number_integer:
            return Variant(value.get<long long>());
        case common::Value::value_t::number_unsigned:
            return Variant(value.get<unsigned long long>());
        case common::Value::value_t::number_float:
            return Variant(value.get<double>());
        case common::Value::value_t::string:
            return Variant(value.get<std::string>());
        case common::Value::value_t::array: {
            std::vector<Variant> items;
            items.reserve(value.size());
            for (const auto& element : value) items.push_back(fromValue(element));
            return Variant::array(std::move(items));
        }
        case common::Value::value_t::object:
            if (value.size() == 1 && value.contains("_isoformat") && value["_isoformat"].is_string()) {
                return Variant(value["_isoformat"].get<std::string>()).changeType(VT_DATE);
            }
            [[fallthrough]];
        default:
            throw ComError(DISP_E_TYPEMISMATCH);
    }
}

}  // namespace tessarix::com
