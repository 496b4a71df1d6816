#include "tessarix/operation.h"

#include <algorithm>

#include "common/pycompat.h"
#include "tessarix/template_integration.h"

namespace tessarix {

Any::Any(CadObject object) : object_(std::move(object)), isObject_(true) {}

Any Any::list(std::vector<Any> items) {
    const bool objects = std::any_of(items.begin(), items.end(), [](const Any& a) { return a.holdsObject(); });
    if (!objects) {
        Value array = Value::array();
        for (auto& item : items) array.push_back(std::move(item.value()));
        return Any(std::move(array));
    }
    Any out;
    out.compound_ = std::make_shared<const Compound>(Compound{{}, std::move(items)});
    return out;
}

Any Any::dict(std::vector<std::pair<std::string, Any>> entries) {
    const bool objects = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.second.holdsObject(); });
    if (!objects) {
        Value object = Value::object();
        for (auto& [key, item] : entries) object[key] = std::move(item.value());
        return Any(std::move(object));
    }
    Compound compound;
    for (auto& [key, item] : entries) {
        compound.keys.push_back(key);
        compound.items.push_back(std::move(item));
    }
    Any out;
    out.compound_ = std::make_shared<const Compound>(std::move(compound));
    return out;
}

Any Any::objects(const std::vector<CadObject>& objects) {
    std::vector<Any> items;
    items.reserve(objects.size());
    for (const auto& object : objects) items.push_back(object ? Any(object) : Any(Value()));
    return list(std::move(items));
}

std::vector<Any> Any::items() const {
    if (compound_) return compound_->items;
    std::vector<Any> out;
    if (value_.is_array()) {
        for (const auto& v : value_) out.emplace_back(v);
    } else if (value_.is_object()) {
        for (const auto& v : value_) out.emplace_back(v);
    }
    return out;
}

std::vector<std::string> Any::keys() const {
    if (compound_) return compound_->keys;
    std::vector<std::string> out;
    if (value_.is_object()) {
        for (auto it = value_.begin(); it != value_.end(); ++it) out.push_back(it.key());
    }
    return out;
}

bool Any::isSet() const {
    if (compound_) return true;
    if (isObject_) return static_cast<bool>(object_);
    return !(value_.is_null() || (value_.is_boolean() && !value_.get<bool>()));
}

bool Any::truthy() const {
    if (compound_) return !compound_->items.empty();
    if (isObject_) return static_cast<bool>(object_);
    return common::pycompat::truthy(value_);
}

const Any& CallArgs::operator[](const std::string& name) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return values_[i];
    }
    throw TypeError("no parameter named '" + name + "'");
}

namespace {

std::string plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

CallArgs Member::bind(std::vector<Any> positional, const Value& named) const {
    CallArgs args;
    const size_t n = params.size();
    if (positional.size() > n && !varArgs) {
        throw TypeError(name + "() takes " + plural(n, "positional argument") + " but " +
                        std::to_string(positional.size()) + (positional.size() == 1 ? " was" : " were") +
                        " given");
    }
    std::vector<std::optional<Any>> slots(n);
    for (size_t i = 0; i < positional.size(); ++i) {
        if (i < n) slots[i] = std::move(positional[i]);
        else args.extra_.push_back(std::move(positional[i]));
    }
    if (named.is_object()) {
        for (auto it = named.begin(); it != named.end(); ++it) {
            size_t i = 0;
            while (i < n && params[i].name != it.key()) ++i;
            if (i == n) {
                if (!varArgs) throw TypeError(name + "() got an unexpected keyword argument '" + it.key() + "'");
                args.extraNamed_[it.key()] = it.value();
                continue;
            }
            if (slots[i]) throw TypeError(name + "() got multiple values for argument '" + it.key() + "'");
            slots[i] = Any(it.value());
        }
    }
    std::string missing;
    size_t missingCount = 0;
    for (size_t i = 0; i < n; ++i) {
        if (slots[i]) continue;
        if (params[i].defaultValue) {
            slots[i] = Any(*params[i].defaultValue);
            continue;
        }
        missing += (missing.empty() ? "'" : ", '") + params[i].name + "'";
        ++missingCount;
    }
    if (missingCount) {
        throw TypeError(name + "() missing " + std::to_string(missingCount) + " required positional argument" +
                        (missingCount == 1 ? "" : "s") + ": " + missing);
    }
    for (size_t i = 0; i < n; ++i) {
        args.names_.push_back(params[i].name);
        args.values_.push_back(std::move(*slots[i]));
    }
    return args;
}

Any Member::invoke(TemplateIntegration& self, std::vector<Any> positional, const Value& named) const {
    switch (kind) {
        case MemberKind::Routine: return routine(self, bind(std::move(positional), named));
        case MemberKind::Property: return getter(self);
        case MemberKind::Plain: return plain;
    }
    return Any();
}

IntegrationClass::IntegrationClass(std::string name, IntegrationClass* base, Factory factory)
    : name_(std::move(name)), base_(base), factory_(std::move(factory)) {}

std::unique_ptr<TemplateIntegration> IntegrationClass::create() const {
    if (!factory_) throw TypeError("cannot make an object of the class '" + name_ + "'");
    return factory_();
}

IntegrationClass& IntegrationClass::routine(std::string name, std::vector<Param> params, RoutineFn fn,
                                            bool varArgs) {
    Member m;
    m.name = std::move(name);
    m.kind = MemberKind::Routine;
    m.params = std::move(params);
    m.routine = std::move(fn);
    m.varArgs = varArgs;
    setMember(std::move(m));
    return *this;
}

IntegrationClass& IntegrationClass::property(std::string name, PropertyFn getter) {
    Member m;
    m.name = std::move(name);
    m.kind = MemberKind::Property;
    m.getter = std::move(getter);
    setMember(std::move(m));
    return *this;
}

IntegrationClass& IntegrationClass::plain(std::string name, Any value) {
    Member m;
    m.name = std::move(name);
    m.kind = MemberKind::Plain;
    m.plain = std::move(value);
    setMember(std::move(m));
    return *this;
}

void IntegrationClass::setMember(Member member) {
    std::string key = member.name;
    auto [it, inserted] = members_.insert_or_assign(key, std::move(member));
    (void)it;
    if (inserted) order_.push_back(std::move(key));
}

const Member* IntegrationClass::own(const std::string& name) const {
    auto it = members_.find(name);
    return it == members_.end() ? nullptr : &it->second;
}

const Member* IntegrationClass::resolve(const std::string& name) const {
    for (const IntegrationClass* c = this; c; c = c->base_) {
        if (const Member* m = c->own(name)) return m;
    }
    return nullptr;
}

bool IntegrationClass::isSubclassOf(const IntegrationClass& other) const {
    for (const IntegrationClass* c = this; c; c = c->base_) {
        if (c == &other) return true;
    }
    return false;
}

std::vector<std::string> IntegrationClass::ownNames() const { return order_; }

}  // namespace tessarix
