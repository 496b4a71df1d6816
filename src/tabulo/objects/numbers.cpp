/*
 * Turns loosely typed values from the ERP into C++ numbers and lays out the row of a number field.
 * Both conversions first map every empty value to zero, then choose by the value's type, trim text
 * before parsing it, and throw std::invalid_argument for what is left. They keep no state. The row
 * helper works on the field it is given and adds to that field's existing horizontal layout.
 */
#include "tabulo/objects/numbers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/pycompat.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/utils_odoo_conn/constants.h"

namespace tabulo::objects {

namespace {
// The text "0" does not count as empty and goes on to the parser. Nor does text made only of
// blanks, which numberAsInteger trims to nothing and then rejects.
bool numberIsEmpty(const common::Value& v) {
    return v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_string() && v.get<std::string>().empty()) ||
           (v.is_number() && v.get<double>() == 0.0);
}
std::string numberTrimmed(std::string s) {
    const auto a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
}  // namespace

int64_t numberAsInteger(const common::Value& value) {
    if (numberIsEmpty(value)) return 0;
    // Only true can get here, because false has already returned 0.
    if (value.is_boolean()) return 1;
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) return int64_t(std::trunc(value.get<double>()));
    if (value.is_string()) {
        const std::string text = numberTrimmed(value.get<std::string>());
        size_t used = 0;
        try {
            const long long n = std::stoll(text, &used, 10);
            // stoll stops at the first character it cannot use, so the whole text must be
            // consumed: "12abc" gives 12 with used 2 of 5 and is refused, as is "1.5". A number
            // too large for long long throws inside the try and ends in the same invalid_argument.
            if (used == text.size()) return n;
        } catch (const std::exception&) {
        }
        throw std::invalid_argument("invalid literal for int() with base 10: " + common::pycompat::repr(text));
    }
    throw std::invalid_argument("int() argument must be a string or a number, not " + std::string(value.type_name()));
}

double numberAsFloat(const common::Value& value) {
    if (numberIsEmpty(value)) return 0.0;
    if (value.is_boolean()) return 1.0;
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const std::string text = numberTrimmed(value.get<std::string>());
        // Read as Python reads a number, whatever the C locale: Qt sets it from the
        // environment, and under a comma-decimal one the C library stops at the point.
        if (const auto d = common::pycompat::parseFloat(text)) return *d;
        throw std::invalid_argument("could not convert string to float: " + common::pycompat::repr(text));
    }
    throw std::invalid_argument("float() argument must be a string or a number, not " + std::string(value.type_name()));
}

void addNumberRow(OdooFieldTemplate* field, QWidget* input) {
    field->setStyleSheet(QString::fromStdString(utils_odoo_conn::constants::SPIN_BOX_ARROWS));
    field->qtHorizontalWidget->addWidget(input);
    field->qtHorizontalWidget->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    if (utils_odoo_conn::evaluateBoolean(field->translatable)) {
        field->connectTranslationButton();
        field->qtHorizontalWidget->addWidget(field->translateButton);
    }
}

}  // namespace tabulo::objects
