// The stock forms, lists and searches of a real Odoo 18 server rendered whole: every field the
// form's arch shows on its first page has a visible widget named once, the BOM's lines keep
// their quantities, the partner's address follows the contact's modifiers, list cells read as
// the server's own client shows them and searches put groupings under their heading.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <map>
#include <tuple>

#include "odoo18_views_fixture.h"
#include "tabulo/objects/boolean/boolean.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/objects/one2many/one2many.h"
#include "tabulo/objects/selection/selection.h"
#include "tabulo/utils_odoo_conn/expr_dates.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/parser/arch.h"
#include "tabulo/views/parser/search_view.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/tree_list_obj.h"

namespace {

using tabulo::views::parser::ArchElement;
using tabulo_test::Odoo18ViewsTest;

// A field the arch shows on the first page whatever the record, and the label it must show.
struct FirstPageField {
    std::string name;
    std::string label;  // empty for a field drawn without label
};

// The fields of a form arch that show on its first page for every record: those outside an
// element with `invisible`, the button box, buttons, the header, the chatter and every notebook
// page but the first. A label element naming a field gives its label; nolabel gives none.
class FirstPage {
public:
    FirstPage(const ArchElement& root, const common::Value& definitions) : definitions_(definitions) {
        collectLabels(root);
        walk(root);
    }
    std::vector<FirstPageField> fields;

private:
    void collectLabels(const ArchElement& e) {
        for (const auto& c : e.children) {
            if (c->tag == "label" && c->has("for")) labels_[c->attr("for")] = c->attr("string");
            if (c->tag != "field") collectLabels(*c);
        }
    }
    std::string definitionString(const std::string& name) const {
        if (!definitions_.contains(name)) return name;
        return definitions_[name].value("string", name);
    }
    void walk(const ArchElement& e) {
        for (const auto& c : e.children) {
            if (c->has("invisible") || c->tag == "header" || c->tag == "button" || c->tag == "chatter" ||
                c->attr("class") == "oe_button_box" || c->attr("class") == "oe_chatter")
                continue;
            if (c->tag == "notebook") {
                if (!c->children.empty()) walk(*c->children.front());
                continue;
            }
            if (c->tag != "field") {
                walk(*c);
                continue;
            }
            const std::string name = c->attr("name");
            FirstPageField shown{name, {}};
            if (const auto label = labels_.find(name); label != labels_.end())
                shown.label = label->second.empty() ? definitionString(name) : label->second;
            else if (c->attr("nolabel") != "1" && c->attr("widget") != "image")  // a picture has no label
                shown.label = c->has("string") ? c->attr("string") : definitionString(name);
            fields.push_back(shown);
        }
    }
    const common::Value& definitions_;
    std::map<std::string, std::string> labels_;
};

// The visible labels of a form, by their words.
std::map<QString, int> visibleLabels(QWidget& form) {
    std::map<QString, int> out;
    for (QLabel* label : form.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().trimmed().isEmpty()) ++out[label->text().simplified()];
    return out;
}

// The form in a record window as a user opens it, shown, with its first page current.
struct RecordWindow {
    explicit RecordWindow(std::unique_ptr<tabulo::views::TemplateFormView> built) : form(built.release()) {
        scroll = tabulo::views::recordScrollArea(form);
        scroll->resize(1000, 750);
        scroll->show();
    }
    ~RecordWindow() { delete scroll; }
    tabulo::views::TemplateFormView* form;
    QScrollArea* scroll;
};

void expectFirstPageWhole(tabulo::views::TemplateFormView& form) {
    const auto root = tabulo::views::parser::parseArch(form.arch());
    const FirstPage page(*root, form.fieldsNameTypeRel());
    ASSERT_FALSE(page.fields.empty());
    const auto labels = visibleLabels(form);
    for (const auto& shown : page.fields) {
        SCOPED_TRACE(form.model() + "." + shown.name);
        bool visible = false;
        for (auto* widget : form.widgetsOf(shown.name)) visible = visible || widget->isVisible();
        EXPECT_TRUE(visible) << "the field has no visible widget";
        if (shown.label.empty()) continue;
        const auto count = labels.find(QString::fromStdString(shown.label).simplified());
        EXPECT_EQ(count == labels.end() ? 0 : count->second, 1) << "the label " << shown.label << " is not shown once";
    }
}

TEST_F(Odoo18ViewsTest, EveryFieldOfTheFirstPageShowsOnceWithItsLabel) {
    const std::vector<std::pair<std::string, common::Value>> records = {
        {"product.template", 456}, {"product.product", 461}, {"res.partner", 3}, {"mrp.bom", 36}, {"res.users", 2}};
    for (const auto& [model, id] : records) {
        SCOPED_TRACE(model);
        for (const common::Value& shownId : {id, common::Value::array()}) {
            SCOPED_TRACE(shownId.dump());
            tabulo_test::LogCapture logs;
            RecordWindow shown(openForm(model));
            shown.form->loadIds(shownId);
            QApplication::processEvents();
            expectFirstPageWhole(*shown.form);
            EXPECT_EQ(shown.scroll->horizontalScrollBar()->maximum(), 0) << "the form is wider than its window";
            EXPECT_TRUE(logs.matching("not supported and not evaluated").empty())
                << "an element was dropped: " << (logs.matching("not supported").empty() ? "" : logs.matching("not supported")[0]);
            EXPECT_TRUE(logs.matching("Unable to evaluate the modifier").empty())
                << logs.matching("Unable to evaluate the modifier")[0];
        }
    }
}

TEST_F(Odoo18ViewsTest, TheProductShowsItsOptionsFavouriteAndTitlesAsWritten) {
    RecordWindow shown(openForm("product.template"));
    shown.form->loadIds(456);
    auto& form = *shown.form;
    // "Sales" and "Purchase" stand in spans of a div; the name's label is the arch's "Product"
    for (const char* name : {"sale_ok", "purchase_ok", "name", "list_price"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(form.fields.getFieldObj(name), nullptr);
        EXPECT_TRUE(form.fields.getFieldObj(name)->isVisible());
    }
    EXPECT_EQ(form.fields.getFieldObj("sale_ok")->value(), true);
    const auto labels = visibleLabels(form);
    EXPECT_EQ(labels.count("Product"), 1u);
    EXPECT_EQ(labels.count("Product Name"), 0u) << "the name's own label stays out of sight";
    EXPECT_EQ(labels.at("Sales Price"), 1);
    // the favourite is a star, full for a favourite
    auto* favorite = qobject_cast<tabulo::objects::Boolean*>(form.fields.getFieldObj("is_favorite"));
    ASSERT_NE(favorite, nullptr);
    EXPECT_EQ(favorite->checkBox()->text(), QString::fromUtf8("\u2605"));
    // the description is the markup's words, read-only
    auto* description = form.fields.getFieldObj("description");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->value(), "<p>Bent from 2 mm <b>zinc plated</b> steel &amp; deburred.</p>");
    EXPECT_FALSE(description->isEnabled());
    // a combo product hides the purchase option with its span
    form.setValueField("type", "combo");
    form._setFieldModifiers();
    EXPECT_FALSE(form.fields.getFieldObj("purchase_ok")->isVisible());
    EXPECT_TRUE(form.fields.getFieldObj("sale_ok")->isVisible());
    // the units stand beside their amounts
    EXPECT_EQ(visibleLabels(form).count("days"), 0u) << "the sales delay is on the Inventory page";
}

// A group's label names a block (an input with its unit): the block's other fields are shown
// beside the input without a label of their own, as Odoo shows the weight's "kg" and the
// volume's "m³". Labelled too, the unit stood as a second label ("Weight unit of measure label")
// before a box, on both the variant's and the template's Inventory page.
TEST_F(Odoo18ViewsTest, AUnitBesideItsAmountShowsNoLabelOfItsOwn) {
    const std::vector<std::pair<std::string, int64_t>> records = {{"product.product", 461}, {"product.template", 456}};
    for (const auto& [model, id] : records) {
        SCOPED_TRACE(model);
        RecordWindow shown(openForm(model));
        shown.form->loadIds(id);
        for (auto* tabs : shown.form->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == QStringLiteral("Inventory")) tabs->setCurrentIndex(i);
        QApplication::processEvents();
        const auto labels = visibleLabels(*shown.form);
        for (const auto& [amount, unit, words, value] :
             std::vector<std::tuple<std::string, std::string, QString, std::string>>{
                 {"weight", "weight_uom_name", "Weight unit of measure label", "kg"},
                 {"volume", "volume_uom_name", "Volume unit of measure label", "m\u00b3"}}) {
            SCOPED_TRACE(unit);
            auto* field = shown.form->fields.getFieldObj(unit);
            ASSERT_NE(field, nullptr);
            EXPECT_TRUE(field->isVisible());
            EXPECT_EQ(field->value(), value);
            EXPECT_EQ(labels.count(words), 0u) << "the unit is labelled";
            EXPECT_TRUE(field->labelQtObj == nullptr || !field->labelQtObj->isVisible());
            EXPECT_TRUE(shown.form->fields.getFieldObj(amount)->isVisible());
        }
        EXPECT_EQ(labels.count("Weight"), 1u);
    }
}

// The stat buttons of a product's button box stand above its form, each with its count over its
// words: Documents always, the bill of materials for goods only (its button's modifier).
TEST_F(Odoo18ViewsTest, TheProductsButtonBoxShowsItsDocumentsAndBillsOfMaterials) {
    auto button = [](QWidget& form, const QString& words) -> QPushButton* {
        for (auto* b : form.findChildren<QPushButton*>())
            if (b->text().section(QLatin1Char('\n'), -1) == words) return b;
        return nullptr;
    };
    struct Case {
        const char* model;
        int id;
        int documents;
    };
    for (const Case& c : {Case{"product.template", 456, 3}, Case{"product.product", 461, 2}}) {
        SCOPED_TRACE(c.model);
        RecordWindow shown(openForm(c.model));
        shown.form->loadIds(c.id);
        QPushButton* documents = button(*shown.form, "Documents");
        ASSERT_NE(documents, nullptr);
        EXPECT_TRUE(documents->isVisible());
        EXPECT_EQ(documents->text(), QString::number(c.documents) + "\nDocuments");
        // Beside the form's own fields, as it was: still no wider than its window.
        EXPECT_EQ(shown.scroll->horizontalScrollBar()->maximum(), 0);
    }
    RecordWindow goods(openForm("product.template"));
    goods.form->loadIds(456);
    QPushButton* bom = button(*goods.form, "Bill of Materials");
    ASSERT_NE(bom, nullptr);
    EXPECT_TRUE(bom->isVisible()) << "a consumable has bills of materials";
    goods.form->loadIds(462);
    EXPECT_FALSE(bom->isVisible()) << "a service has none";
}

TEST_F(Odoo18ViewsTest, ThePartnersAddressFollowsTheContact) {
    RecordWindow shown(openForm("res.partner"));
    auto& form = *shown.form;
    const std::vector<std::string> address = {"street", "street2", "city", "state_id", "zip", "country_id"};
    // a contact of no company keeps its own address
    form.loadIds(3);
    for (const auto& name : address) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(form.fields.getFieldObj(name)->isEnabled());
        EXPECT_TRUE(form.fields.getFieldObj(name)->isVisible());
    }
    // a contact of a company has the company's: read-only, as the server's form says
    form.loadIds(7);
    for (const auto& name : address) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(form.fields.getFieldObj(name)->isEnabled());
    }
    const auto labels = visibleLabels(form);
    EXPECT_EQ(labels.at("Phone"), 1);
    EXPECT_EQ(labels.at("Email"), 1);
    auto* tabs = form.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), "Contacts && Addresses") << "an ampersand is no shortcut mark";
}

TEST_F(Odoo18ViewsTest, TheBomLinesKeepTheirQuantitiesAndANewBomItsDefaults) {
    RecordWindow shown(openForm("mrp.bom"));
    auto& form = *shown.form;
    form.loadIds(36);
    auto* lines = qobject_cast<tabulo::objects::One2many*>(form.fields.getFieldObj("bom_line_ids"));
    ASSERT_NE(lines, nullptr);
    ASSERT_TRUE(lines->hasEmbeddedList());
    QTableWidget* table = lines->treeViewObj->table();
    ASSERT_NE(table, nullptr);
    std::map<QString, int> columns;
    for (int c = 0; c < table->columnCount(); ++c)
        if (!table->isColumnHidden(c) && table->horizontalHeaderItem(c))
            columns[table->horizontalHeaderItem(c)->text()] = c;
    ASSERT_TRUE(columns.count("Component"));
    ASSERT_TRUE(columns.count("Quantity")) << "the quantity follows the button column";
    EXPECT_TRUE(columns.count("Sequence")) << "the drag handle's column is shown";
    EXPECT_FALSE(columns.count("Highlight Consumption")) << "an optional column hidden by the arch";
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, columns["Component"])->text(), "[BLT-M8] Hex Bolt M8");
    EXPECT_EQ(table->item(0, columns["Quantity"])->text(), "4.00");
    EXPECT_EQ(visibleLabels(form).at("Quantity"), 1);
    EXPECT_EQ(form.fields.getFieldObj("type")->value(), "normal");

    form.loadIds(common::Value::array());
    EXPECT_EQ(form.fields.getFieldObj("product_qty")->value(), 1.0);
    auto* type = qobject_cast<tabulo::objects::Selection*>(form.fields.getFieldObj("type"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->value(), "normal");
    auto* box = qobject_cast<QComboBox*>(type->widgetQtObj);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), "Manufacture this product");
}

TEST_F(Odoo18ViewsTest, TheUsersLoginShowsUnderItsLabel) {
    RecordWindow shown(openForm("res.users"));
    auto& form = *shown.form;
    form.loadIds(2);
    ASSERT_NE(form.fields.getFieldObj("login"), nullptr);
    EXPECT_TRUE(form.fields.getFieldObj("login")->isVisible());
    EXPECT_EQ(form.fields.getFieldObj("login")->value(), "admin");
    const auto labels = visibleLabels(form);
    EXPECT_EQ(labels.at("Email Address"), 1);
    EXPECT_EQ(labels.count("You are inviting a new user."), 0u) << "a saved user is no invitation";
    form.loadIds(common::Value::array());
    EXPECT_EQ(visibleLabels(form).count("You are inviting a new user."), 1u);
}

// The cells of a list page by column title.
std::map<QString, std::vector<QString>> listCells(tabulo::views::TemplateTreeListView& list) {
    std::map<QString, std::vector<QString>> out;
    QTableWidget* t = list.table();
    for (int c = 0; c < t->columnCount(); ++c) {
        const QString title = t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text() : QString();
        auto& cells = out[title.isEmpty() ? QStringLiteral("#%1").arg(c) : title];
        for (int r = 0; r < t->rowCount(); ++r) cells.push_back(t->item(r, c) ? t->item(r, c)->text() : QString());
    }
    return out;
}

TEST_F(Odoo18ViewsTest, ListCellsReadAsTheServersClientShowsThem) {
    {
        std::unique_ptr<tabulo::views::TemplateTreeListView> list(connector->initTreeListViewObject("product.template"));
        list->loadIds({456, 461, 462});
        auto cells = listCells(*list);
        QTableWidget* t = list->table();
        EXPECT_EQ(cells["Sales Price"], (std::vector<QString>{"$\u00a01,234.50", "$\u00a00.35", "$\u00a080.00"}));
        EXPECT_EQ(cells["Cost"][0], "$\u00a07.25");
        EXPECT_EQ(cells["Product Type"], (std::vector<QString>{"Goods", "Goods", "Service"}));
        EXPECT_EQ(cells["Tags"][0], "Sheet metal");
        // the favourite column: a star headed by its label, nolabel as it is; the exception
        // column: a mark headed by its label, last and stretched over the rest of the table
        const int favorite = 4, exception = t->columnCount() - 1;
        EXPECT_EQ(t->horizontalHeaderItem(favorite)->text(), "Favorite");
        EXPECT_EQ(t->item(0, favorite)->text(), QString::fromUtf8("\u2605"));
        EXPECT_EQ(t->item(1, favorite)->text(), QString::fromUtf8("\u2606"));
        EXPECT_EQ(t->horizontalHeaderItem(exception)->text(), "Activity Exception Decoration");
        EXPECT_EQ(t->item(1, exception)->text(), QString::fromUtf8("\u26a0 Alert"));
        EXPECT_TRUE(t->horizontalHeader()->stretchLastSection());
        EXPECT_TRUE(t->item(0, exception)->text().isEmpty());
    }
    {
        std::unique_ptr<tabulo::views::TemplateTreeListView> list(connector->initTreeListViewObject("mrp.bom"));
        list->loadIds({36});
        auto cells = listCells(*list);
        EXPECT_EQ(cells["BoM Type"][0], "Manufacture this product");
        EXPECT_EQ(cells["Quantity"][0], "1.00");
        EXPECT_EQ(cells["Product"][0], "[BRK-100] Mounting Bracket");
    }
    {
        std::unique_ptr<tabulo::views::TemplateTreeListView> list(connector->initTreeListViewObject("res.partner"));
        list->loadIds({1, 3, 7});
        auto cells = listCells(*list);
        EXPECT_EQ(cells["Activities"], (std::vector<QString>{"", "Send the quotation", ""}));
        EXPECT_EQ(cells["Tags"][1], "Supplier, Prototype shop");
        EXPECT_EQ(cells["Country"][1], "Belgium");
    }
}

TEST_F(Odoo18ViewsTest, SearchesGroupTheirGroupingsAndEvaluateTheirDates) {
    tabulo::utils_odoo_conn::setEvalClock([] {
        return tabulo::utils_odoo_conn::EvalNow{{2025, 3, 14, 9, 30, 0, 0}, {2025, 3, 14, 8, 30, 0, 0}};
    });
    for (const char* model : {"product.template", "product.product", "res.partner", "mrp.bom"}) {
        SCOPED_TRACE(model);
        tabulo_test::LogCapture logs;
        std::unique_ptr<tabulo::views::TemplateSearchView> view(connector->initSearchViewObj(model));
        auto& search = *view->searchObj;
        // every domain the arch writes evaluates (a grouping without a domain only says so)
        const auto failed = logs.matching("Unable to compute domain");
        EXPECT_EQ(failed.size(), logs.matching("Unable to compute domain ''.").size()) << failed[0];
        const auto actions = search.toolmenu->actions();
        int heading = -1;
        for (int i = 0; i < actions.size(); ++i)
            if (actions[i]->isSeparator() && actions[i]->text() == "Group By") heading = i;
        ASSERT_GE(heading, 0) << "the groupings have their heading";
        ASSERT_FALSE(search.groupByFilters.empty());
        for (const auto& grouping : search.groupByFilters) {
            ASSERT_NE(grouping->action, nullptr);
            EXPECT_GT(actions.indexOf(grouping->action), heading) << grouping->string;
        }
        for (QAction* action : actions)
            EXPECT_NE(action->text(), "Late Activities") << "a filter the arch hides is not offered";
        if (std::string(model) != "mrp.bom") {
            const auto overdue = search.checkFilter("Late Activities");
            ASSERT_TRUE(overdue);
            EXPECT_EQ(overdue->condition,
                      common::Value::parse(R"([["my_activity_date_deadline", "<", "2025-03-14"]])"));
        }
    }
    tabulo::utils_odoo_conn::setEvalClock({});
}

}  // namespace
