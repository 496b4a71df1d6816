/*
 * Turns field values into the text of list cells, in two steps. cellFormatOf settles what depends
 * on the column alone, such as its kind, digits, selection labels and currency field. formatCell
 * then applies that result to one value, so it needs no look at the field definition. The fields
 * named in `reads` belong in the record handed to formatCell: without them a monetary cell falls
 * back to a bare number and an activity cell to a count. Integer, float and monetary numbers end
 * in groupedDigits, except those too large for it, which are grouped in their printed form.
 */
#include "tabulo/views/list_cells.h"

#include <algorithm>
#include <cmath>

#include "tabulo/utils_odoo_conn/bounded_html.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/views/parser/arch.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;
using common::Value;

namespace {

// A missing key, a value that is not text and a definition that is not an object all give the
// empty string, so callers test only for emptiness.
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
        // Options that cannot be parsed count as no options, so one bad attribute does not stop
        // the column from being formatted.
        return {};
    }
}

std::string optionText(const uoc::EvalValue& options, std::string_view key) {
    if (!options.isMapping()) return {};
    const uoc::EvalValue* v = options.findText(key);
    return v && v->kind() == uoc::EvalValue::Kind::Text ? v->asText() : std::string();
}

// Takes the second number of the `digits` pair: [16, 3] gives 3. Anything else, including a scale
// outside 0 to 12, gives 2. The upper limit matches the last entry of kPowersOfTen.
int digitsOf(const Value& definition) {
    if (!definition.is_object()) return 2;
    const auto digits = definition.find("digits");
    if (digits == definition.end() || !digits->is_array() || digits->size() != 2 || !(*digits)[1].is_number()) return 2;
    const double scale = (*digits)[1].get<double>();
    return scale >= 0 && scale <= 12 ? int(scale) : 2;
}

// The digits of a whole number with "," between thousands, `negative` first with "-"; then
// `fraction` digits after a point (the last `fraction` digits of `magnitude`). Made in one buffer,
// with one allocation for the text: a page formats tens of thousands of cells.
QString groupedDigits(uint64_t magnitude, int fraction, bool negative) {
    // A 64-bit magnitude has at most 20 digits, stored here lowest first. The loop runs until
    // there is at least one digit more than `fraction`, so small values get their leading zeros:
    // magnitude 5 with fraction 2 becomes "0.05", and 0 with fraction 0 still gives "0".
    char digits[32];
    int n = 0;
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude || n <= fraction);
    char out[48];
    int k = 0;
    if (negative) out[k++] = '-';
    for (int i = n - 1; i >= fraction; --i) {
        out[k++] = digits[i];
        // With magnitude 1234567 and fraction 2, a comma follows the "2", where three whole digits
        // are left, and none follows the "5", where none is left: "12,345.67".
        const int left = i - fraction;  // whole digits still to write
        if (left > 0 && left % 3 == 0) out[k++] = ',';
    }
    if (fraction > 0) {
        out[k++] = '.';
        for (int i = fraction - 1; i >= 0; --i) out[k++] = digits[i];
    }
    return QString::fromLatin1(out, k);
}

// Indexed by the number of decimals, so the clamp in formatDecimal has to stay within these 13
// entries.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// Accepts a bare id or an [id, name] pair. An unset relation, read as false, gives 0.
int64_t relationId(const Value& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_array() && !v.empty() && v[0].is_number_integer()) return v[0].get<int64_t>();
    return 0;
}

}  // namespace

QString formatDecimal(double value, int decimals) {
    // Infinity and NaN have no digits to group and show as empty text.
    if (!std::isfinite(value)) return {};
    decimals = std::clamp(decimals, 0, 12);
    // Rounding the absolute value sends halves away from zero for both signs: with no decimals,
    // 2.5 gives 3 and -2.5 gives -3.
    const double scaled = std::round(std::fabs(value) * kPowersOfTen[decimals]);
    // 9e15 lies just below 2^53, so a scaled value under it converts to a whole number exactly.
    // The sign is dropped when everything rounds away: -0.001 with two decimals shows "0.00", not
    // "-0.00".
    if (scaled < 9e15) return groupedDigits(uint64_t(scaled), decimals, value < 0 && scaled > 0);
    // beyond what a whole number holds exactly: the printed form, grouped
    QString text = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Works from the point to the left, so an inserted comma does not shift the positions still to
    // come. A whole part of 16 digits gets commas at 13, 10, 7, 4 and 1; the condition at > 0
    // prevents a leading one.
    for (qsizetype at = (point < 0 ? text.size() : point) - 3; at > 0; at -= 3) text.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + text : text;
}

QString formatInteger(int64_t value) {
    // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude does not
    // fit the signed type.
    const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    return groupedDigits(magnitude, 0, value < 0);
}

QString formatAmount(double value, const CurrencyFormat& currency) {
    const QString amount = formatDecimal(value, currency.decimals);
    if (currency.symbol.isEmpty()) return amount;
    // The no-break space keeps symbol and number on one line. The minus sign stays with the
    // number, even when the symbol comes first.
    return currency.before ? currency.symbol + QChar(0x00a0) + amount : amount + QChar(0x00a0) + currency.symbol;
}

// A cell shows what the server's own client shows for its column. Where the plain rule would
// hand the value on as read, three columns would show what a user cannot read, so they are
// formatted too, on purpose: a selection shows its label, not its key ("normal" reads
// "Manufacture this product"); the planned activities show their summary, not "Record 0"; an
// html field shows its words, not its markup (read through the inert document, which loads
// nothing). Numbers, amounts and booleans are the table's to show as it likes.
CellFormat cellFormatOf(const Value& definition, const parser::ArchElement* element, const Value& definitions) {
    // The handle and activity widgets are tested before the field type, so they win whatever the
    // type is.
    CellFormat format;
    const std::string type = textOf(definition, "type");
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
    // No return here: this kind goes on to the label collection at the end, because its cell shows
    // a selection label behind the warning sign.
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
        // Set before the widget is looked at, because a monetary cell also uses these digits when
        // its currency is not among the known ones.
        format.decimals = digitsOf(definition);
        format.alignRight = true;
        if (widget == "float_time") {
            format.kind = Kind::FloatTime;
            return format;
        }
        if (type == "monetary" || widget == "monetary") {
            const uoc::EvalValue options = optionsOf(element);
            // The currency field is searched in order: the element's options, the field
            // definition, then `currency_id` if the model has it. If none is found, the column is
            // formatted as a plain float.
            std::string currency = optionText(options, "currency_field");
            if (currency.empty()) currency = textOf(definition, "currency_field");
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
    // The check keeps the ActivityException kind set above; both kinds share the labels gathered
    // below.
    if (format.kind == Kind::Text) format.kind = Kind::Selection;
    const auto selection = definition.is_object() ? definition.find("selection") : definition.end();
    // Entries that are not a pair with a text label are skipped. A key that is not text is kept as
    // its JSON form, so 1 becomes "1".
    if (definition.is_object() && selection != definition.end() && selection->is_array())
        for (const auto& pair : *selection)
            if (pair.is_array() && pair.size() == 2 && pair[1].is_string())
                format.labels.emplace_back(pair[0].is_string() ? pair[0].get<std::string>() : pair[0].dump(),
                                           QString::fromStdString(pair[1].get<std::string>()));
    return format;
}

QString formatCell(const CellFormat& format, const Value& value, const Value& record,
                   const std::map<int64_t, CurrencyFormat>& currencies) {
    using Kind = CellFormat::Kind;
    // Each case checks the type of the value before reading it, since an unset field arrives as
    // false and a typed read of it would throw.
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
        const std::string& key = value.get_ref<const std::string&>();
        QString label;
        // A separate flag, because a choice may have an empty label; only a key without any
        // matching choice is shown as itself.
        bool known = false;
        for (const auto& [choice, text] : format.labels)
            if (choice == key) {
                label = text;
                known = true;
                break;
            }
        if (!known) label = QString::fromStdString(key);
        return format.kind == Kind::ActivityException ? QStringLiteral("\u26a0 ") + label : label;
    }
    case Kind::Integer:
        // Tested first because unsigned numbers also count as integers, and one above the int64_t
        // range would turn negative in the next line.
        if (value.is_number_unsigned()) return groupedDigits(value.get<uint64_t>(), 0, false);
        if (value.is_number_integer()) return formatInteger(value.get<int64_t>());
        // a float as the whole number it is cut to, however large; nothing for one that is none
        if (value.is_number()) return formatDecimal(std::trunc(value.get<double>()), 0);
        return {};
    case Kind::Float:
        return value.is_number() ? formatDecimal(value.get<double>(), format.decimals) : QString();
    case Kind::FloatTime: {
        if (!value.is_number()) return {};
        const double hours = value.get<double>();
        // Rounds to whole minutes before splitting, so 1.999 hours shows "02:00" and not "01:60".
        // -1.5 gives 90 minutes and "-01:30"; a negative value that rounds to zero minutes loses
        // its sign.
        const long long minutes = std::llround(std::fabs(hours) * 60.0);
        return QStringLiteral("%1%2:%3")
            .arg(hours < 0 && minutes ? QStringLiteral("-") : QString())
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    case Kind::Monetary: {
        if (!value.is_number()) return {};
        // A static stand-by for a missing currency lets the reference below bind to an existing
        // value in both cases, without copying.
        static const Value none = false;
        const auto field = record.is_object() ? record.find(format.currencyField) : record.end();
        const Value& currency = record.is_object() && field != record.end() ? *field : none;
        const auto known = currencies.find(relationId(currency));
        // A known currency brings its own number of decimals, which replaces that of the field.
        if (known != currencies.end()) return formatAmount(value.get<double>(), known->second);
        // a currency whose symbol is not known: its name after the amount
        const QString amount = formatDecimal(value.get<double>(), format.decimals);
        if (currency.is_array() && currency.size() == 2 && currency[1].is_string())
            return amount + QChar(0x00a0) + QString::fromStdString(currency[1].get_ref<const std::string&>());
        return amount;
    }
    case Kind::Activity: {
        const Value summary = record.is_object() ? record.value("activity_summary", Value(false)) : Value(false);
        // A summary wins over the count; an unset or empty one falls through to the number of
        // activities in the value.
        if (summary.is_string() && !summary.get<std::string>().empty()) return QString::fromStdString(summary.get<std::string>());
        const size_t planned = value.is_array() ? value.size() : 0;
        if (planned == 0) return {};
        return planned == 1 ? QStringLiteral("1 activity") : QStringLiteral("%1 activities").arg(planned);
    }
    case Kind::Html: {
        if (!value.is_string()) return {};
        uoc::InertTextDocument document;
        document.setHtml(uoc::boundedHtml(value.get_ref<const std::string&>(), uoc::kHtmlCellBounds));
        // simplified() turns line breaks and runs of spaces into single spaces, so several
        // paragraphs fit one line of a cell.
        return document.toPlainText().simplified();
    }
    case Kind::Text:
        break;
    }
    // Reached by the Text kind alone. Numbers are not grouped here: 1234 stays "1234", and lists
    // or objects show as JSON.
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // an unset value of any other type reads as false: it shows as an empty cell
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("True") : QString();
    if (value.is_null()) return {};
    if (value.is_number_integer()) return QString::number(value.get<int64_t>());
    if (value.is_number()) return QString::fromStdString(uoc::reprFloat(value.get<double>()));
    return QString::fromStdString(value.dump());
}

}  // namespace tabulo::views
