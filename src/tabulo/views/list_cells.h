#pragma once
// How a list column shows its values, as the ERP's own client shows them: numbers with the
// field's digits and thousands separators, amounts with their currency's symbol, a selection
// by its label, a boolean as a check mark (a favourite as a star), a many-to-one by its name,
// the planned activities by their summary, markup as its plain words. A column's format is
// chosen once per page from its field definition and arch element; each cell is then one call.
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

namespace tabulo::views::parser {
struct ArchElement;
}

namespace tabulo::views {

// The symbol of a currency and where it stands, as res.currency describes it.
struct CurrencyFormat {
    QString symbol;
    bool before = true;
    int decimals = 2;
};

struct CellFormat {
    enum class Kind {
        Text,               // shown as read
        ManyToOne,          // the display name of the [id, name] pair
        DateTime,           // converted to the user's time zone by the view
        Relations,          // a list of related ids: "Record " and their number
        Binary,             // nothing: pictures are drawn apart
        Boolean,            // a check box, ticked or not
        Favorite,           // a star, full or empty
        Selection,          // the label of the key
        Integer,            // digits grouped by thousands
        Float,              // with the field's digits
        FloatTime,          // hours as hh:mm
        Monetary,           // with the field's digits and the record's currency
        Activity,           // the summary of the planned activities, else their number
        ActivityException,  // a warning mark with the kind of exception
        Html,               // the plain words of the markup
        Handle,             // the drag handle of a sequence: no value of its own
    };
    Kind kind = Kind::Text;
    int decimals = 2;
    std::vector<std::pair<std::string, QString>> labels;  // a selection's keys and labels
    std::string currencyField;                                 // the record's field naming the currency
    // Extra fields a cell of this column reads from the record (the currency, the summary).
    std::vector<std::string> reads;
    // The column shows a mark, not words: its width is its contents', not a share of the table.
    bool narrow = false;
    // Numbers stand to the right of their cell.
    bool alignRight = false;
};

// The format of a column from its field's definition (type, digits, selection, currency
// field) and its arch element (`widget`, `options`), which may be null; `definitions` are the
// view's fields, where the currency field is looked for.
CellFormat cellFormatOf(const common::Value& definition, const parser::ArchElement* element,
                        const common::Value& definitions);

// "1,234.50": a number with `decimals` digits after the point and "," between thousands,
// rounded half away from zero at the last digit.
QString formatDecimal(double value, int decimals);
// "1,234"
QString formatInteger(int64_t value);
// "$ 1,234.50" or "1,234.50 €", with a no-break space between amount and symbol.
QString formatAmount(double value, const CurrencyFormat& currency);

// The text of one cell. `record` is the row's record (for the currency and activity fields);
// `currencies` the currencies known by id. DateTime and tag columns are the view's.
QString formatCell(const CellFormat& format, const common::Value& value, const common::Value& record,
                   const std::map<int64_t, CurrencyFormat>& currencies);

}  // namespace tabulo::views
