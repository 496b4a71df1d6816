#include "tabulo/views/parser/tree_list.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "tabulo/rpc/bounded_json.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"

namespace tabulo::views::parser {

namespace k = utils_odoo_conn::constants;

TreeViewList::TreeViewList(QWidget* qtParent, std::string archText, common::Value fieldsDefs,
                           std::map<int, Qt::ItemFlags> checkBoxes, objects::ViewConnector* connector)
    : QWidget(qtParent),
      arch(std::move(archText)),
      fieldsNameTypeRel(fieldsDefs.is_object() ? std::move(fieldsDefs) : common::Value::object()),
      viewCheckBoxes(std::move(checkBoxes)),
      odooConnector(connector) {}

void TreeViewList::computeArch() {
    if (arch.empty()) return;
    root_ = parseArch(arch);
    computeArchRecursion(*root_);
}

void TreeViewList::computeArchRecursion(const ArchElement& parent) {
    QVBoxLayout* layout = computeRecursion(parent);
    setStyleSheet(QString::fromStdString(k::TREE_LIST_BACKGROUND_COLOR));
    setLayout(layout);
}

QVBoxLayout* TreeViewList::computeRecursion(const ArchElement& parent) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::vector<QString> headers;
    for (const auto& child : parent.children) {
        if (child->tag == "field") {
            const std::string name = child->attr("name");
            orderedFields.push_back(name);
            std::string label = name;
            if (fieldsNameTypeRel.contains(name) && fieldsNameTypeRel[name].is_object() &&
                fieldsNameTypeRel[name].contains("string") && fieldsNameTypeRel[name]["string"].is_string())
                label = fieldsNameTypeRel[name]["string"].get<std::string>();
            headers.push_back(QString::fromStdString(label));
        } else if (child->tag == "button") {
            orderedFields.push_back(child->attr("name"));
            headers.push_back(QString::fromStdString(child->attr("string")));
        } else {
            continue;
        }
        widgets_to_add_in_line[static_cast<int>(orderedFields.size()) - 1] = child.get();
    }
    tableWidget = new QTableWidget(this);
    tableWidget->horizontalHeader()->setStretchLastSection(true);
    utils_odoo_conn::commonPopulateTable(headers, {}, tableWidget, viewCheckBoxes);
    layout->addWidget(tableWidget);
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return layout;
}

const ArchElement* TreeViewList::columnElement(int column) const {
    const auto it = widgets_to_add_in_line.find(column);
    return it == widgets_to_add_in_line.end() ? nullptr : it->second;
}

CellButton* TreeViewList::computeWidget(const ArchElement& xmlObj) {
    if (xmlObj.tag == "button") return computeButton(xmlObj);
    return nullptr;
}

CellButton* TreeViewList::computeButton(const ArchElement& xmlObj) {
    const common::Value modifiers = rpc::parseBoundedJson(xmlObj.attr("modifiers", "{}"), "the modifiers of a column");
    if (xmlObj.attr("type") != "object") return nullptr;
    auto* button = new CellButton(tableWidget);
    button->setText(utils_odoo_conn::literalAmpersands(xmlObj.attr("string")));
    // A button the arch draws as an icon only (a paperclip) has no text: its tool tip says what
    // its title says, so the user can tell what it does.
    const std::string tip = !xmlObj.attr("help").empty() ? xmlObj.attr("help") : xmlObj.attr("title");
    if (!tip.empty()) button->setToolTip(utils_odoo_conn::literalMarkup(QString::fromStdString(tip)));
    button->context = xmlObj.attr("context", "{}");
    button->butt_type = xmlObj.attr("type");
    button->odoo_func = xmlObj.attr("name");
    button->label = xmlObj.attr("string");
    button->modifiers = modifiers.is_object() ? modifiers : common::Value::object();
    auto flag = [&xmlObj](const char* name) {
        const std::string* text = xmlObj.find(name);
        return text && utils_odoo_conn::evaluateBoolean(common::Value(*text));
    };
    button->readonly = flag("readonly");
    button->required = flag("required");
    button->invisible = flag("invisible");
    if (xmlObj.attr("string").empty() && !xmlObj.attr("icon").empty()) {
        iconButton(*button, xmlObj.attr("icon"));
        return button;
    }
    button->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_REVERSED));
    // A pill as wide as its words: a cell widget is otherwise stretched over its whole column,
    // which the list's last column is (issue 43 asked for it: the search window's Confirm
    // buttons were full-width black bars).
    button->setMaximumWidth(button->sizeHint().width());
    return button;
}

void TreeViewList::iconButton(CellButton& button, const std::string& icon) {
    // A button the arch draws as an icon alone (a bill's line has "fa-files-o", its attachments)
    // shows an icon, flat, as Odoo's client shows it: an empty pill drew a black blot in its place.
    // The Font Awesome icons are the system's nearest standard pictures.
    QStyle::StandardPixmap picture = QStyle::SP_FileDialogInfoView;
    if (icon.rfind("fa-file", 0) == 0 || icon == "fa-paperclip" || icon == "fa-copy") picture = QStyle::SP_FileIcon;
    else if (icon.rfind("fa-folder", 0) == 0) picture = QStyle::SP_DirIcon;
    else if (icon == "fa-trash" || icon == "fa-trash-o") picture = QStyle::SP_TrashIcon;
    else if (icon.rfind("fa-arrow-right", 0) == 0 || icon == "fa-external-link") picture = QStyle::SP_ArrowRight;
    button.setIcon(button.style()->standardIcon(picture));
    button.setIconSize(QSize(16, 16));
    button.setFlat(true);
    button.setStyleSheet(QString::fromLatin1(ICON_BUTTON_STYLE));
    // The icon's room, whatever the column's first width.
    button.setFixedSize(QSize(24, 22));
}

}  // namespace tabulo::views::parser
