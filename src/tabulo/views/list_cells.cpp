#include "tabulo/views/list_cells.h"

#include <cmath>
#include <limits>

#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/views/parser/arch.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;
using common::Value;

namespace list_cells_detail {

std::string textOf(const Value& v, const char* key) {
    if (!v.is_object()) return {};
    const auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The options of an arch element (a mapping written as a literal), empty when it has none or
// they cannot be read.
uoc::EvalValue optionsOf(const parser::ArchElement* element) {
    if (!element || !element->has("options")) return {};
    try {
        return uoc::literalEval(element->attr("options"));
    } catch (const uoc::EvalError&) {
        return {};
    }
}

std::string optionText(const uoc::EvalValue& options, std::string_view key) {
    if (!options.isMapping()) return {};
    const uoc::EvalValue* v = options.findText(key);
    return v && v->kind() == uoc::EvalValue::Kind::Text ? v->asText() : std::string();
}

int digitsOf(const Value& definition) {
    if (!definition.is_object()) return 2;
    const auto digits = definition.find("digits");
    if (digits == definition.end() || !digits->is_array() || digits->size() != 2 || !(*digits)[1].is_number()) return 2;
    const double scale = (*digits)[1].get<double>();
    return scale >= 0 && scale <= 12 ? int(scale) : 2;
}

QString grouped(QString digits) {
    for (int at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

double numberOf(const Value& v) {
    if (v.is_number()) return v.get<double>();
    return std::numeric_limits<double>::quiet_NaN();
}

int64_t relationId(const Value& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_array() && !v.empty() && v[0].is_number_integer()) return v[0].get<int64_t>();
    return 0;
}

}  // namespace list_cells_detail

namespace lcd = list_cells_detail;

QString formatDecimal(double value, int decimals) {
    if (!std::isfinite(value)) return {};
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    QString text = QString::number(std::fabs(rounded), 'f', decimals);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point);
    text = lcd::grouped(whole) + fraction;
    if (rounded < 0) text.prepend(QLatin1Char('-'));
    return text;
}

QString formatInteger(int64_t value) {
    QString digits = QString::number(value);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative) digits.remove(0, 1);
    return (negative ? QStringLiteral("-") : QString()) + lcd::grouped(digits);
}

QString formatAmount(double value, const CurrencyFormat& currency) {
    const QString amount = formatDecimal(value, currency.decimals);
    if (currency.symbol.isEmpty()) return amount;
    return currency.before ? currency.symbol + QChar(0x00a0) + amount : amount + QChar(0x00a0) + currency.symbol;
}

CellFormat cellFormatOf(const Value& definition, const parser::ArchElement* element, const Value& definitions) {
    CellFormat format;
    const std::string type = lcd::textOf(definition, "type");
    const std::string widget = element ? element->attr("widget") : std::string();
    using Kind = CellFormat::Kind;
    if (widget == "handle") {
        format.kind = Kind::Handle;
        format.narrow = true;
        return format;
    }
    if (widget == "list_activity" || widget == "kanban_activity") {
        format.kind = Kind::Activity;
        if (definitions.is_object() && definitions.contains("activity_summary")) format.reads.push_back("activity_summary");
        return format;
    }
    if (widget == "activity_exception") {
        format.kind = Kind::ActivityException;
        format.narrow = true;
    } else if (type == "many2one") {
        format.kind = Kind::ManyToOne;
        return format;
    } else if (type == "datetime") {
        format.kind = Kind::DateTime;
        return format;
    } else if (type == "one2many" || type == "many2many") {
        format.kind = Kind::Relations;
        return format;
    } else if (type == "binary" || type == "image") {
        format.kind = Kind::Binary;
        return format;
    } else if (type == "boolean") {
        format.kind = widget == "boolean_favorite" ? Kind::Favorite : Kind::Boolean;
        format.narrow = true;
        return format;
    } else if (type == "integer") {
        format.kind = Kind::Integer;
        format.alignRight = true;
        return format;
    } else if (type == "float" || type == "monetary") {
        format.decimals = lcd::digitsOf(definition);
        format.alignRight = true;
        if (widget == "float_time") {
            format.kind = Kind::FloatTime;
            return format;
        }
        if (type == "monetary" || widget == "monetary") {
            const uoc::EvalValue options = lcd::optionsOf(element);
            std::string currency = lcd::optionText(options, "currency_field");
            if (currency.empty()) currency = lcd::textOf(definition, "currency_field");
            if (currency.empty() && definitions.is_object() && definitions.contains("currency_id")) currency = "currency_id";
            if (!currency.empty()) {
                format.kind = Kind::Monetary;
                format.currencyField = currency;
                format.reads.push_back(currency);
                return format;
            }
        }
        format.kind = Kind::Float;
        return format;
    } else if (type == "html") {
        format.kind = Kind::Html;
        return format;
    } else if (type != "selection") {
        return format;
    }
    if (format.kind == Kind::Text) format.kind = Kind::Selection;
    const auto selection = definition.is_object() ? definition.find("selection") : definition.end();
    if (definition.is_object() && selection != definition.end() && selection->is_array())
        for (const auto& pair : *selection)
            if (pair.is_array() && pair.size() == 2 && pair[1].is_string())
                format.labels.emplace_back(pair[0].is_string() ? pair[0].get<std::string>() : pair[0].dump(),
                                           pair[1].get<std::string>());
    return format;
}

QString formatCell(const CellFormat& format, const Value& value, const Value& record,
                   const std::map<int64_t, CurrencyFormat>& currencies) {
    using Kind = CellFormat::Kind;
    switch (format.kind) {
    case Kind::ManyToOne:
        return value.is_array() && value.size() == 2 && value[1].is_string() ? QString::fromStdString(value[1].get<std::string>())
                                                                              : QString();
    case Kind::Relations:
        return QStringLiteral("Record ") + QString::number(value.is_array() ? value.size() : 0);
    case Kind::Binary:
    case Kind::Handle:
    case Kind::DateTime:
        return {};
    case Kind::Boolean:
        return value.is_boolean() && value.get<bool>() ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
    case Kind::Favorite:
        return value.is_boolean() && value.get<bool>() ? QStringLiteral("\u2605") : QStringLiteral("\u2606");
    case Kind::Selection:
    case Kind::ActivityException: {
        if (!value.is_string()) return {};
        QString label = QString::fromStdString(value.get<std::string>());
        for (const auto& [key, text] : format.labels)
            if (key == value.get<std::string>()) {
                label = QString::fromStdString(text);
                break;
            }
        return format.kind == Kind::ActivityException ? QStringLiteral("\u26a0 ") + label : label;
    }
    case Kind::Integer:
        if (value.is_number_integer()) return formatInteger(value.get<int64_t>());
        if (value.is_number()) return formatInteger(int64_t(value.get<double>()));
        return {};
    case Kind::Float:
        return value.is_number() ? formatDecimal(value.get<double>(), format.decimals) : QString();
    case Kind::FloatTime: {
        if (!value.is_number()) return {};
        const double hours = value.get<double>();
        const long long minutes = std::llround(std::fabs(hours) * 60.0);
        return QStringLiteral("%1%2:%3")
            .arg(hours < 0 && minutes ? QStringLiteral("-") : QString())
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    case Kind::Monetary: {
        if (!value.is_number()) return {};
        const Value currency = record.is_object() ? record.value(format.currencyField, Value(false)) : Value(false);
        const auto known = currencies.find(lcd::relationId(currency));
        if (known != currencies.end()) return formatAmount(value.get<double>(), known->second);
        // a currency whose symbol is not known: its name after the amount
        CurrencyFormat byName;
        byName.decimals = format.decimals;
        byName.before = false;
        if (currency.is_array() && currency.size() == 2 && currency[1].is_string())
            byName.symbol = QString::fromStdString(currency[1].get<std::string>());
        return formatAmount(value.get<double>(), byName);
    }
    case Kind::Activity: {
        const Value summary = record.is_object() ? record.value("activity_summary", Value(false)) : Value(false);
        if (summary.is_string() && !summary.get<std::string>().empty()) return QString::fromStdString(summary.get<std::string>());
        const size_t planned = value.is_array() ? value.size() : 0;
        if (planned == 0) return {};
        return planned == 1 ? QStringLiteral("1 activity") : QStringLiteral("%1 activities").arg(planned);
    }
    case Kind::Html: {
        if (!value.is_string()) return {};
        uoc::InertTextDocument document;
        document.setHtml(QString::fromStdString(value.get<std::string>()));
        return document.toPlainText().simplified();
    }
    case Kind::Text:
        break;
    }
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // an unset value of any other type reads as false: it shows as an empty cell
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("True") : QString();
    if (value.is_null()) return {};
    if (value.is_number_integer()) return QString::number(value.get<int64_t>());
    if (value.is_number()) return QString::fromStdString(uoc::reprFloat(value.get<double>()));
    return QString::fromStdString(value.dump());
}

}  // namespace tabulo::views
