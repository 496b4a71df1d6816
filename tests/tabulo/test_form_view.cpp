// The form view against the test server on Odoo 18, 19 and 20: rendering, loading, onchange,
// save, create, buttons and translations, and the faults the form keeps away from the user.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QTextEdit>
#include "tabulo/widgets/status_bar.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "tabulo/objects/binary/binary.h"
#include "tabulo/objects/boolean/boolean.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/char/char.h"
#include "tabulo/objects/date/date.h"
#include "tabulo/objects/float/float.h"
#include "tabulo/objects/integer/integer.h"
#include "tabulo/objects/many2one/many2one.h"
#include "tabulo/objects/selection/selection.h"
#include "tabulo/objects/text/text.h"
#include "tabulo/widgets/empty_date_edit.h"
#include "tabulo/views/window_action.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/dialog_runner.h"
#include "views_fixture.h"

namespace tabulo_test {
namespace {

using tabulo::objects::OdooFieldTemplate;
using tabulo::views::TemplateFormView;

// Gives null both when the form has no such field and when its widget is of another class, because
// qobject_cast passes null through. A test that must tell the two apart asks getFieldObj directly.
template <class W>
W* fieldAs(TemplateFormView& form, const std::string& name) {
    return qobject_cast<W*>(form.fields.getFieldObj(name));
}

// Row and column of a widget in the grid that holds it; (-1, -1) when no grid does.
std::pair<int, int> gridCell(TemplateFormView& form, QWidget* widget) {
    // The search goes through all nested grids, and indexOf answers -1 for a grid that does not
    // hold the widget itself. The row found counts within that one grid, so two rows can be
    // compared only for widgets of the same group.
    for (auto* grid : form.findChildren<QGridLayout*>()) {
        const int index = grid->indexOf(widget);
        if (index < 0) continue;
        // getItemPosition fills in the spans as well; they are read only because the call demands
        // them.
        int row, col, rs, cs;
        grid->getItemPosition(index, &row, &col, &rs, &cs);
        return {row, col};
    }
    return {-1, -1};
}

// Types what a user types into a char field and confirms it.
void typeInto(TemplateFormView& form, const std::string& field, const QString& text) {
    // The field has to exist and be a char field, since the cast is used without a check.
    auto* edit = fieldAs<tabulo::objects::Charachter>(form, field)->lineEdit();
    edit->setText(text);
    // setText does not emit editingFinished, so the signal is sent by hand; without it the form
    // would see unconfirmed typing and start no onchange.
    Q_EMIT edit->editingFinished();
}

// Keys come in the order the object yields them, so the lists they are compared with have to be
// written in that same order.
std::vector<std::string> keysOf(const common::Value& object) {
    std::vector<std::string> out;
    for (const auto& [k, v] : object.items()) out.push_back(k);
    return out;
}

// Each test of this class runs once for each server version, which GetParam() gives. Tests whose
// result depends on the version compare against it instead of being written twice.
class ProductFormVersions : public FormServerTest, public ::testing::WithParamInterface<int> {
protected:
    // Logged in to the version tested, the product form of record 7, whose "Bills of Materials"
    // button `boms` is.
    std::unique_ptr<TemplateFormView> formWithBomsButton(tabulo::objects::Button*& boms) {
        // Login comes first because the form is opened over the connection it makes.
        login(GetParam());
        auto form = openForm();
        form->loadIds(7);
        // The button belongs to the form, so the caller has to keep the returned form while using
        // it. The pointer is null when the form has no such button, and the callers assert on it.
        boms = form->buttons.getFieldObj("action_open_boms");
        return form;
    }
};

// Follows one load from the view request to the widgets: first the class chosen for each field
// type, then the place in the grid, then the values, and at the end that loading left no trace of
// a change.
TEST_P(ProductFormVersions, LoadsTheRecordIntoTheRightWidgetsAndCells) {
    login(GetParam());
    auto form = openForm();
    ASSERT_TRUE(form->loadIds(7));
    const auto views = calls("get_views");
    ASSERT_EQ(views.size(), 1u);
    // The indexes go to the first argument, its first view entry, and the second item of that
    // pair, the view type.
    EXPECT_EQ(views[0]["model_args"][0][0][1], "form");

    EXPECT_NE(fieldAs<tabulo::objects::Charachter>(*form, "name"), nullptr);
    EXPECT_NE(fieldAs<tabulo::objects::Float>(*form, "weight"), nullptr);
    EXPECT_NE(fieldAs<tabulo::objects::Integer>(*form, "engineering_revision"), nullptr);
    EXPECT_NE(fieldAs<tabulo::objects::Boolean>(*form, "sale_ok"), nullptr);
    EXPECT_NE(fieldAs<tabulo::objects::Date>(*form, "release_date"), nullptr);
    EXPECT_NE(fieldAs<tabulo::objects::Datetime>(*form, "write_date"), nullptr);
    EXPECT_NE(fieldAs<tabulo::objects::Text>(*form, "description"), nullptr);
    auto* state = fieldAs<tabulo::objects::Selection>(*form, "state");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->widget, "statusbar");
    // Both fields use the Binary class, and only the mode tells a picture from a file.
    EXPECT_TRUE(fieldAs<tabulo::objects::Binary>(*form, "image_1920")->imageMode());
    EXPECT_FALSE(fieldAs<tabulo::objects::Binary>(*form, "datas")->imageMode());
    auto* category = fieldAs<tabulo::objects::Many2one>(*form, "categ_id");
    ASSERT_NE(category, nullptr);
    // A many2one shows the display name of its record, not the id.
    EXPECT_EQ(category->valueInterface(), "All / Components");
    // The field is expected from version 19 on and must be absent on 18, so the comparison covers
    // both directions.
    EXPECT_EQ(form->fields.getFieldObj("is_favorite") != nullptr, GetParam() >= 19);

    // Labelled fields of a two-column group: label in column 0, input in column 1, one row each.
    auto* code = form->fields.getFieldObj("default_code");
    auto* part = form->fields.getFieldObj("engineering_code");
    // gridCell answers -1 for a widget outside any grid, so this also fails when the field was not
    // placed at all.
    EXPECT_EQ(gridCell(*form, code).second, 1);
    EXPECT_EQ(gridCell(*form, code->movedLabel).second, 0);
    EXPECT_EQ(gridCell(*form, code->movedLabel).first, gridCell(*form, code).first);
    EXPECT_EQ(gridCell(*form, part).first, gridCell(*form, code).first + 1);
    // A field with nolabel inside a notebook page sits outside any grid, its label parked.
    EXPECT_EQ(form->fields.getFieldObj("description")->movedLabel, nullptr);

    EXPECT_EQ(form->getFieldValue("name"), "Bracket");
    EXPECT_EQ(form->getFieldValue("weight"), 0.3412);
    EXPECT_EQ(form->getFieldValue("release_date"), "2026-10-17");
    // The form's value stays in UTC, as the server sent it, while the editor shows local time.
    // Mixing the two would shift the stored time by two hours with each save.
    EXPECT_EQ(form->getFieldValue("write_date"), "2026-10-17 10:00:00");
    auto* written = fieldAs<tabulo::objects::Datetime>(*form, "write_date")->editor();
    EXPECT_EQ(written->dateTime().time(), QTime(12, 0)) << "Europe/Rome, two hours ahead in October";
    EXPECT_EQ(state->statusBarWidget()->current(), "draft");
    // The description keeps its markup as text.
    EXPECT_EQ(fieldAs<tabulo::objects::Text>(*form, "description")->editor()->toPlainText(), "Steel <b>bracket</b> & plate");
    // Filling the widgets can make them report a value just as typing does. Those reports must not
    // count as changes, or opening a record and saving it would write fields nobody touched.
    EXPECT_TRUE(form->fieldsChanged.empty());
    EXPECT_TRUE(calls("onchange").empty()) << "filling the form starts no onchange";
}

// Follows one typed change through the onchange, back into the form and out again in the write.
TEST_P(ProductFormVersions, ChangeRunsOnchangeAndSaveWritesOnlyTheChangedSavableFields) {
    login(GetParam());
    auto form = openForm();
    form->loadIds(7);
    // The log is emptied after loading, so the counts below cover only what the typing and the
    // save cause.
    server().clearLog();
    typeInto(*form, "name", "Wall bracket");

    const auto onchanges = calls("onchange");
    ASSERT_EQ(onchanges.size(), 1u);
    const common::Value args = onchanges[0]["model_args"];
    // The arguments come in this order: the record ids, the form's current values, the names of
    // the changed fields, and the specification of what the answer should cover.
    EXPECT_EQ(args[0], common::Value::array({7}));
    EXPECT_EQ(args[1]["name"], "Wall bracket");
    EXPECT_EQ(args[2], common::Value::array({"name"}));
    EXPECT_FALSE(args[1].contains("datas")) << "binary fields are left out";
    EXPECT_FALSE(args[1].contains("message_ids"));
    EXPECT_EQ(args[3]["name"], common::Value::object());
    // This value comes from the server's answer, so it shows that the answer reached the widget.
    EXPECT_EQ(form->getFieldValue("engineering_code"), "WALL_BRACKET");

    std::vector<std::string> changed;
    for (const auto& [name, w] : form->fieldsChanged) changed.push_back(name);
    // A field set by the onchange answer counts as changed beside the typed one; otherwise the
    // derived code would be shown but not stored.
    EXPECT_EQ(changed, (std::vector<std::string>{"engineering_code", "name"}));

    form->save();
    const auto writes = calls("write");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["model_args"][0], common::Value::array({7}));
    // The write carries these two keys and no others, though the form holds values for many more
    // fields.
    EXPECT_EQ(keysOf(writes[0]["model_args"][1]), (std::vector<std::string>{"engineering_code", "name"}));
    EXPECT_EQ(server().records("product.product")[0]["name"], "Wall bracket");
}

// The test server's product onchange derives the Internal Reference from the name while it is
// empty or still the one it derived, so that it follows the name; one the user typed stays.
TEST_P(ProductFormVersions, TheInternalReferenceFollowsTheNameUntilTheUserTypesOne) {
    // The reference takes three forms in turn: cleared, derived from the name, and typed by the
    // user.
    login(GetParam());
    auto form = openForm();
    form->loadIds(8);
    // Clearing comes first, because a reference the record already has would count as typed and
    // would not follow the name.
    typeInto(*form, "default_code", "");
    std::vector<std::string> codes;
    // The second name is the one that matters: by then the reference is no longer empty, yet it
    // changes, because it still equals what the first name gave.
    for (const char* name : {"Hinge pin long", "Hinge pin short"}) {
        typeInto(*form, "name", name);
        codes.push_back(form->getFieldValue("default_code").get<std::string>());
    }
    // "HP-8" matches no derived value, so the next change of name leaves it alone.
    typeInto(*form, "default_code", "HP-8");
    typeInto(*form, "name", "Hinge pin x");
    codes.push_back(form->getFieldValue("default_code").get<std::string>());
    EXPECT_EQ(codes, (std::vector<std::string>{"HINGE-PIN-LONG", "HINGE-PIN-SHORT", "HP-8"}));
}

TEST_P(ProductFormVersions, CreatesWithTheDefaults) {
    login(GetParam());
    auto form = openForm();
    server().clearLog();
    // Without an id the form stands for a new record: it asks for defaults and reads nothing.
    ASSERT_TRUE(form->loadIds());
    EXPECT_EQ(calls("default_get").size(), 1u);
    EXPECT_TRUE(calls("read").empty());
    EXPECT_EQ(form->getFieldValue("type"), "consu");
    EXPECT_EQ(form->getFieldValue("list_price"), 1.0);
    EXPECT_TRUE(form->fieldsChanged.empty()) << "defaults are not changes";
    typeInto(*form, "name", "Spacer");
    // save() answers the ids of the record it created, which the second save is checked against.
    const common::Value ids = form->save();
    const auto creates = calls("create");
    ASSERT_EQ(creates.size(), 1u);
    const common::Value values = creates[0]["model_args"][0];
    EXPECT_EQ(values["name"], "Spacer");
    // The type was never touched and is not among the changes, but a create has to send the
    // defaults too, unlike a write.
    EXPECT_EQ(values["type"], "consu");
    // The onchange also runs for a record that has no id yet, and its answer goes into the create.
    EXPECT_EQ(values["engineering_code"], "SPACER");
    ASSERT_EQ(ids.size(), 1u);
    // After the create the form holds the new id; if it did not, this save would create a second
    // record.
    form->save();
    ASSERT_EQ(calls("write").size(), 1u) << "a second save writes to the new record";
    EXPECT_EQ(calls("write")[0]["model_args"][0], ids);
    // value() with a fallback turns a missing key into a failed comparison instead of an
    // exception.
    EXPECT_EQ(calls("write")[0]["model_args"][1].value("name", common::Value()), "Spacer")
        << "the fields changed before the create are written again";
}

// A new record opened with values the form shows no widget of keeps them and its create writes
// them (a new revision's product and its revision, which Odoo's product form does not show); what
// the form's owner sets beside a record it shows goes with the next save.
TEST_P(ProductFormVersions, ARecordKeepsItsValuesTheFormDoesNotShow) {
    // Values without a widget have no editor to be read back from, so the form keeps them
    // separately and adds them when it saves.
    login(GetParam());
    auto form = openForm("ir.attachment");
    // The document form shows its content under one of its two binary fields, by version.
    const char* unshown = form->fields.getFieldObj("raw") ? "datas" : "raw";
    ASSERT_EQ(form->fields.getFieldObj(unshown), nullptr) << "the test needs a field without a widget";
    // An empty list of ids means a new record, and the second argument gives the values it starts
    // with.
    ASSERT_TRUE(form->loadIds(common::Value::array(), {{"name", "spacer.ipt"}, {unshown, "U1BBQ0VS"}}));
    server().clearLog();
    // Nothing was typed, so the create can have its values only from the load.
    const common::Value ids = form->save();
    ASSERT_EQ(calls("create").size(), 1u);
    const common::Value created = calls("create")[0]["model_args"][0];
    EXPECT_EQ(created["name"], "spacer.ipt");
    EXPECT_EQ(created.value(unshown, common::Value()), "U1BBQ0VS") << "the create dropped what the form does not show";
    // What the form's owner sets beside the record it shows goes with the next write.
    form->unshownValues["engineering_code"] = "SP-3";
    form->save();
    ASSERT_EQ(calls("write").size(), 1u);
    EXPECT_EQ(calls("write")[0]["model_args"][1]["engineering_code"], "SP-3");
    // Another record loaded keeps nothing of this one's.
    ASSERT_TRUE(form->loadIds(ids));
    // If an entry stayed here, the next save would put one record's value into another.
    EXPECT_TRUE(form->unshownValues.empty());
}

// A button whose method answers a window action (the product's "Bills of Materials") opens its
// window, as Odoo's own client does: the list of the action's model, a record's form from it.
TEST_P(ProductFormVersions, AButtonsWindowActionOpensItsList) {
    tabulo::objects::Button* boms = nullptr;
    const auto form = formWithBomsButton(boms);
    ASSERT_NE(boms, nullptr);
    std::string title, model;
    // Stays at -1 when the dialog has no list or the list has no table, which keeps that apart
    // from a list with no rows.
    int rows = -1;
    // The runner takes the place of showing the dialog. It captures locals by reference, so it has
    // to be removed before the test ends, which is done right after the click.
    tabulo::views::setRecordDialogRunner([&](QDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        if (auto* list = dialog.findChild<tabulo::views::TemplateTreeListView*>()) {
            model = list->model();
            rows = list->table() ? list->table()->rowCount() : -1;
        }
        // Rejecting closes the window without choosing anything, so the click has no further
        // effect.
        return int(QDialog::Rejected);
    });
    // The method call, the opening of the window and the runner all happen within this click, and
    // the results can be checked right after it.
    boms->buttonObj->click();
    tabulo::views::setRecordDialogRunner({});
    ASSERT_EQ(calls("action_open_boms").size(), 1u);
    EXPECT_EQ(model, "mrp.bom") << "the button opened no list";
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(popups.empty()) << popups.front();
    // An answer that is no window action opens nothing.
    EXPECT_FALSE(tabulo::views::openWindowAction(*connector, common::Value(true)));
    // This answer is an action too, but not one that opens a window, so the type decides and not
    // merely the presence of an object.
    EXPECT_FALSE(tabulo::views::openWindowAction(*connector, common::Value{{"type", "ir.actions.act_window_close"}}));
}

// A button of a form the user may not change opens its window's records read-only: the list's
// record shows disabled and Close alone, and nothing is written though the dialog is accepted;
// the same button of a form open to change opens the record as before.
TEST_P(ProductFormVersions, AReadOnlyButtonsWindowShowsItsRecordsReadOnly) {
    tabulo::objects::Button* boms = nullptr;
    const auto form = formWithBomsButton(boms);
    ASSERT_NE(boms, nullptr);
    std::vector<std::string> recordTitles;
    std::vector<bool> okShown;
    // The runner is called twice for each click, one call inside the other. The first gets the
    // dialog with the list, whose double click opens the record's dialog, and that calls the
    // runner again before the first call returns.
    tabulo::views::setRecordDialogRunner([&](QDialog& dialog) {
        if (auto* list = dialog.findChild<tabulo::views::TemplateTreeListView*>()) {
            // Row 0 is opened only when it exists; with an empty list recordTitles stays short and
            // the assertion on its size reports it.
            if (list->table() && list->table()->rowCount() > 0) list->doubleClickEvent(list->table()->model()->index(0, 0));
            // The list's dialog is closed only after the record's dialog has been dealt with.
            return int(QDialog::Rejected);
        }
        recordTitles.push_back(dialog.windowTitle().toStdString());
        // Whether Ok is offered is the visible difference between the two modes, so it is noted
        // down for each record dialog.
        bool shownOk = false;
        for (auto* button : dialog.findChildren<QPushButton*>())
            shownOk |= button->text() == QStringLiteral("Ok") && !button->isHidden();
        // Stored and compared after both clicks, which also checks the order: read-only first,
        // then open to change.
        okShown.push_back(shownOk);
        for (auto* record : dialog.findChildren<TemplateFormView*>()) {
            auto* reference = record->fields.getFieldObj("code");
            if (!reference) {
                // ASSERT cannot be used in a lambda that returns a value, so the failure is
                // recorded and the loop goes on.
                ADD_FAILURE() << "the bill's form has no reference";
                continue;
            }
            // The flag is read at the time of the call, so one runner serves both clicks.
            EXPECT_EQ(reference->isEnabled(), !boms->opensReadOnly);
            // setText works on a disabled editor as well, so the read-only record does receive a
            // change here. That makes the check for no writes a real one.
            typeInto(*record, "code", "changed");
        }
        // The user's Ok where it is shown; a read-only record is accepted by other means too.
        for (auto* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Ok") && !button->isHidden()) {
                // Clicking the button takes the dialog's own way of accepting, and the result it
                // sets is handed back.
                button->click();
                return dialog.result();
            }
        // Reached when no Ok is shown. Answering Accepted anyway proves that the read-only state
        // blocks the write, not just the missing button.
        return int(QDialog::Accepted);
    });
    // The read-only click comes first, so that the log can be checked for no writes at all before
    // the second click makes its one.
    boms->opensReadOnly = true;
    boms->buttonObj->click();
    EXPECT_TRUE(calls("write").empty()) << "a read-only window writes nothing";
    boms->opensReadOnly = false;
    boms->buttonObj->click();
    tabulo::views::setRecordDialogRunner({});
    // Stops the test when a dialog is missing, since the next lines index both titles.
    ASSERT_EQ(recordTitles.size(), 2u) << "each click opened the list's bill";
    EXPECT_NE(recordTitles[0].find(" - read only"), std::string::npos) << recordTitles[0];
    EXPECT_EQ(recordTitles[1].find(" - read only"), std::string::npos) << recordTitles[1];
    EXPECT_EQ(okShown, (std::vector<bool>{false, true}));
    EXPECT_EQ(calls("write").size(), 1u) << "the form open to change writes the change";
    EXPECT_TRUE(popups.empty()) << popups.front();
}

// Follows the state from draft through confirmed to released, where each method call changes which
// buttons are shown.
TEST_P(ProductFormVersions, ButtonsCallTheirMethodAndReload) {
    login(GetParam());
    auto form = openForm();
    form->loadIds(7);
    // The keys are of two kinds: the header buttons are found by their label, the button of the
    // button box by its method.
    auto* confirm = form->buttons.getFieldObj("Confirm");
    auto* release = form->buttons.getFieldObj("Release");
    ASSERT_NE(confirm, nullptr);
    ASSERT_NE(release, nullptr);
    EXPECT_FALSE(confirm->isHidden());
    // In the draft state only Confirm is offered; the two swap after the call, which shows that
    // the modifiers are evaluated again on the reload.
    EXPECT_TRUE(release->isHidden());
    auto* boms = form->buttons.getFieldObj("action_open_boms");
    ASSERT_NE(boms, nullptr) << "the button box is shown";
    EXPECT_FALSE(boms->isHidden());
    EXPECT_EQ(boms->buttonObj->text(), "Bills of Materials");
    int reloaded = 0;
    // Counts the form's own signal, so the test can tell one reload from none or several.
    QObject::connect(form.get(), &TemplateFormView::form_changed, [&reloaded] { ++reloaded; });
    confirm->buttonObj->click();
    ASSERT_EQ(calls("action_confirm").size(), 1u);
    // The method gets the ids as its first argument, in a list even for a single record.
    EXPECT_EQ(calls("action_confirm")[0]["model_args"][0], common::Value::array({7}));
    EXPECT_EQ(reloaded, 1);
    // The new state was set on the server, so the form can show it only after having loaded the
    // record again.
    EXPECT_EQ(form->getFieldValue("state"), "confirmed");
    EXPECT_TRUE(confirm->isHidden());
    EXPECT_FALSE(release->isHidden());

    // A button with `confirm` asks first: no, and nothing is called.
    connector->answer = false;
    release->buttonObj->click();
    // Confirm asked nothing, so this one question belongs to Release.
    EXPECT_EQ(connector->questions.size(), 1u);
    EXPECT_TRUE(calls("action_release").empty());
    connector->answer = true;
    release->buttonObj->click();
    EXPECT_EQ(calls("action_release").size(), 1u);
    EXPECT_EQ(form->getFieldValue("state"), "released");
}

// A version added here runs every test of the class against it; the tests that branch on
// GetParam() have to be checked for it first.
INSTANTIATE_TEST_SUITE_P(Versions, ProductFormVersions, ::testing::Values(18, 19, 20));

TEST_F(FormServerTest, OtherModelsRenderPerVersion) {
    // The versions run inside one test here, with a fresh login in each round; the version is
    // streamed into the messages, as the test name does not show it.
    for (int version : {18, 19, 20}) {
        login(version);
        auto document = openForm("ir.attachment");
        // The content of a document is under "raw" from version 20 and under "datas" before, and
        // the form must draw exactly one of them.
        EXPECT_NE(document->fields.getFieldObj(version >= 20 ? "raw" : "datas"), nullptr) << version;
        EXPECT_EQ(document->fields.getFieldObj(version >= 20 ? "datas" : "raw"), nullptr) << version;
        document->loadIds(20);
        // The editor of a binary field shows the file name, not the content.
        EXPECT_EQ(fieldAs<tabulo::objects::Binary>(*document, version >= 20 ? "raw" : "datas")->lineEdit()->text(),
                  "bracket.ipt");
        for (const char* model : {"mrp.bom", "res.partner", "res.company"}) {
            auto form = openForm(model);
            EXPECT_FALSE(form->fields.empty()) << model << " " << version;
            // Loading without an id checks that each of these forms can also be filled from the
            // server's defaults.
            EXPECT_TRUE(form->loadIds());
        }
    }
}

// The second argument of openForm chooses the header: false leaves it out, and STATUSBAR_ONLY
// keeps the state but drops the header's buttons. The third one turns the chatter on.
TEST_F(FormServerTest, HeaderAndChatterSwitches) {
    login(18);
    auto noHeader = openForm("product.product", false, false);
    // No header, and so no header button: the button box's alone.
    ASSERT_EQ(noHeader->buttons.entries().size(), 1u);
    EXPECT_EQ(noHeader->buttons.entries()[0].first, "action_open_boms");
    // The state is drawn inside the header, so it goes with it.
    EXPECT_EQ(noHeader->fields.getFieldObj("state"), nullptr);
    EXPECT_EQ(noHeader->chatterButton, nullptr);
    auto barOnly = openForm("product.product", tabulo::views::STATUSBAR_ONLY, true);
    ASSERT_EQ(barOnly->buttons.entries().size(), 1u);
    EXPECT_EQ(barOnly->buttons.entries()[0].first, "action_open_boms");
    EXPECT_NE(barOnly->fields.getFieldObj("state"), nullptr);
    ASSERT_NE(barOnly->chatterButton, nullptr);
    EXPECT_EQ(barOnly->chatterButton->text(), QStringLiteral("↓↓↓   Show Chatter   ↓↓↓"));
}

// ---- faults the form keeps away from the user ---------------------------------------------

TEST_F(FormServerTest, FailedOnchangeKeepsTheChangeAndTellsTheUser) {
    login(18);
    auto form = openForm();
    form->loadIds(7);
    // The rule is added after loading and matches the method name, so the load goes through and
    // only the onchange fails.
    server().addRule({{"match", {{"model_method", "onchange"}}},
                      {"action", "fault"},
                      {"kind", "user_error"},
                      {"message", "onchange refused"}});
    typeInto(*form, "name", "Changed");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("onchange refused"), std::string::npos);
    // If the hold were left on after the fault, later changes would no longer reach the server's
    // onchange.
    EXPECT_FALSE(form->skipOnChange);
    ASSERT_EQ(form->fieldsChanged.size(), 1u);
    EXPECT_EQ(form->fieldsChanged[0].first, "name");
    form->save();
    // The engineering code is absent, since it would have come from the answer that failed; the
    // typed name is still saved.
    EXPECT_EQ(calls("write")[0]["model_args"][1], (common::Value{{"name", "Changed"}}));
}

// The onchange of a recent server: what is sent is what the widgets read back, and the answer
// is handed over in the widgets' form whatever shape it came in.
TEST_F(FormServerTest, OnchangeSendsWhatWidgetsReadAndTakesAnyAnswer) {
    login(18);
    auto form = openForm();
    form->loadIds(7);
    const common::Value& defs = form->fieldsNameTypeRel();
    // Gives an empty string for a field without a definition, so such a name matches none of the
    // types compared below.
    auto typeOf = [&](const std::string& name) {
        return defs.contains(name) ? defs[name].value("type", std::string()) : std::string();
    };
    // Takes the first widget that shows a list of records, whichever it is, so the test does not
    // depend on one field's name.
    OdooFieldTemplate* leftOut = nullptr;
    for (const auto& [name, widget] : form->interfaceFieldsDict())
        if (!leftOut && (typeOf(name) == "one2many" || typeOf(name) == "many2many")) leftOut = widget;
    ASSERT_NE(leftOut, nullptr) << "the product form shows a list of records";

    server().clearLog();
    // The signal is emitted directly, as the widget would after a change of its rows.
    Q_EMIT leftOut->value_changed_signal(QString::fromStdString(leftOut->fieldName));
    EXPECT_TRUE(calls("onchange").empty()) << "a change of a list of records asks nothing";

    typeInto(*form, "name", "Wall bracket");
    const auto onchanges = calls("onchange");
    ASSERT_EQ(onchanges.size(), 1u);
    // Both references point into onchanges, which has to stay alive while they are used.
    const common::Value& values = onchanges[0]["model_args"][1];
    const common::Value& spec = onchanges[0]["model_args"][3];
    // Values and specification must name the same fields in the same order; a field in only one of
    // them would be sent without being asked for, or the other way round.
    EXPECT_EQ(keysOf(values), keysOf(spec));
    // Counted so that the check inside the loop cannot pass merely because no many2one was there.
    int many2ones = 0;
    for (const auto& [name, entry] : spec.items()) {
        const std::string type = typeOf(name);
        EXPECT_TRUE(type != "one2many" && type != "many2many" && type != "binary") << name;
        if (type == "many2one") {
            ++many2ones;
            // For a related record the server is asked for its display name as well, which the
            // widget needs to show it.
            EXPECT_EQ(entry, common::Value::parse(R"({"fields": {"display_name": {}}})")) << name;
            // What is sent is the bare id, or false for an empty field, and not the pair of id and
            // name the widget works with.
            EXPECT_TRUE(values[name].is_number_integer() || values[name] == false) << name << ": its id";
        } else {
            EXPECT_EQ(entry, common::Value::object()) << name;
        }
    }
    EXPECT_GT(many2ones, 0) << "the product form names a record of another model";

    struct Case { const char* answer; const char* result; };
    // Three shapes of answer: a missing "value" becomes an empty one, an answer that is no object
    // is replaced by an empty result, and related records turn from objects into what the widgets
    // take. So {"id": 3, "display_name": "Parts"} becomes [3, "Parts"], and an id of false becomes
    // plain false.
    for (const Case& c : {Case{R"({"warning": false})", R"({"warning": false, "value": {}})"},
                          Case{R"([1, 2])", R"({"value": {}})"},
                          Case{R"({"value": {"categ_id": {"id": 3, "display_name": "Parts"}, "uom_id": {"id": false}}})",
                               R"({"value": {"categ_id": [3, "Parts"], "uom_id": false}})"}}) {
        // The rule is used up after one call, so each round gets its own answer and not that of
        // the round before.
        server().addRule({{"match", {{"model_method", "onchange"}}}, {"action", "result"}, {"times", 1},
                          {"result", common::Value::parse(c.answer)}});
        // Called directly, because the converted answer is the return value and would otherwise be
        // seen only through the widgets.
        EXPECT_EQ(form->_on_change("name"), common::Value::parse(c.result)) << c.answer;
    }
    // The flag is raised by hand, as the form does while it fills its widgets.
    form->skipOnChange = true;
    server().clearLog();
    EXPECT_EQ(form->_on_change("name"), common::Value::object());
    EXPECT_TRUE(calls("onchange").empty()) << "nothing is asked while the form is being filled";
    form->skipOnChange = false;
}

TEST_F(FormServerTest, ChangesOfOneRecordAreNotWrittenToTheNext) {
    login(18);
    auto form = openForm();
    form->loadIds(7);
    typeInto(*form, "name", "Changed");
    // The name typed for record 7 is still unsaved here, and loading record 8 drops it.
    form->loadIds(8);
    EXPECT_TRUE(form->fieldsChanged.empty());
    form->save();
    // The write goes out even with nothing to change, but with an empty set of values.
    EXPECT_EQ(calls("write")[0]["model_args"][1], common::Value::object());
    // Checks the stored record as well, in case the name had reached it by another way than the
    // write.
    EXPECT_EQ(server().records("product.product")[1]["name"], "Hinge pin");
}

TEST_F(FormServerTest, FailedReadReleasesTheOnchangeHoldAndMissingRecordClearsButtonIds) {
    login(18);
    auto form = openForm();
    form->loadIds(7);
    // The buttons hold their own copy of the record's id, which is why it has to be cleared
    // separately below.
    EXPECT_EQ(form->buttons.getFieldObj("Confirm")->odooId, 7);
    LogCapture log;
    // A record the user may not read comes back as no record at all.
    server().addRule({{"match", {{"model_method", "read"}}}, {"action", "result"}, {"result", common::Value::array()},
                      {"times", 1}});
    // Empties the log so that the only default_get counted is the one from loading the missing
    // record.
    server().clearLog();
    form->loadIds(999);
    EXPECT_EQ(log.matching("No values found for id 999 and model 'product.product'").size(), 1u);
    // the defaults of the missing record are those of the fields the form draws
    const auto defaults = calls("default_get");
    ASSERT_EQ(defaults.size(), 1u);
    // Built from the form's own widgets, in the order they are listed, because the request is
    // compared as an ordered list.
    common::Value drawn = common::Value::array();
    for (const auto& [name, widget] : form->interfaceFieldsDict()) drawn.push_back(name);
    EXPECT_EQ(defaults[0]["model_args"][0], drawn);
    // The form keeps the id it was asked for, while its buttons get false, so a button cannot act
    // on a record that was not found.
    EXPECT_EQ(form->activeIds, common::Value::array({999}));
    EXPECT_EQ(form->buttons.getFieldObj("Confirm")->odooId, false);
    EXPECT_FALSE(form->skipOnChange);

    server().addRule({{"match", {{"model_method", "default_get"}}}, {"action", "fault"}, {"kind", "access_error"},
                      {"message", "no defaults"}});
    // An error in fetching the defaults goes on to the caller as an exception, and the hold on
    // onchange has to be released on that way out too.
    EXPECT_THROW(form->loadIds(), tabulo::rpc::OdooRpcError);
    EXPECT_FALSE(form->skipOnChange);
    // Refused through the return value, not through an exception, so a caller has to look at it.
    EXPECT_FALSE(form->loadIds(common::Value::array({7, 8}))) << "several ids are refused";
}

TEST_F(FormServerTest, EveryLoadAndRenderSaysHowLongItTookRefusedAndEmptyOnesToo) {
    login(18);
    auto form = openForm();
    // Starts after the form is open, so the timings of building it are not counted with those of
    // the loads.
    LogCapture log;
    form->loadIds(7);
    EXPECT_FALSE(form->loadIds(common::Value::array({7, 8})));
    // One line for the load that worked and one for the refused load.
    EXPECT_EQ(log.matching(" sec, 'loadIds'").size(), 2u) << "the refused load is timed as well";

    log.clear();
    auto definition = std::make_shared<tabulo::views::ViewOdooObj>();
    definition->odooModel = "product.product";
    // The definition gets a model and fields but no arch, which is the case under test.
    definition->odooFieldsNameTypeRel = {{"name", {{"type", "char"}, {"string", "Name"}}}};
    // create() still answers a form when there is no arch, and the caller owns it.
    std::unique_ptr<TemplateFormView> empty(TemplateFormView::create(definition, connector.get()));
    EXPECT_EQ(log.matching("No arch set impossible to compute structure").size(), 1u);
    EXPECT_EQ(log.matching(" sec, 'RenderArch'").size(), 1u) << "a form without arch is timed as well";
}

TEST_F(FormServerTest, ARecordsIdWithoutAWidgetIsReportedByBothFillingStepsAndNothingElse) {
    login(18);
    auto form = openForm();
    // The test means something only while the form has no widget for the id, so this is checked
    // first.
    ASSERT_EQ(form->fields.getFieldObj("id"), nullptr) << "the stock product form does not show the id";
    LogCapture log;
    form->loadIds(7);
    EXPECT_EQ(log.matching("Field 'id' not found in the local fields").size(), 2u)
        << "the value and the parent record of the id both find no widget";
    // The same count as for the id alone: since the two numbers are equal, no other field was
    // reported.
    EXPECT_EQ(log.matching("not found in the local fields").size(), 2u)
        << "fields read only for the modifiers are no fault";
    // The id is kept among the loaded values even though no widget shows it.
    EXPECT_EQ(form->formVals["id"], 7);
}

TEST_F(FormServerTest, FormWideReadonlyAndForcedReadonlySurviveLaterEvaluationsAForcedInvisibleDoesNot) {
    login(18);
    auto form = openForm();
    // The third and fourth arguments force fields read-only and invisible by name, on top of what
    // the view's modifiers say.
    form->loadIds(7, common::Value::object(), {{"weight", true}}, {{"volume", true}});
    auto* weight = form->fields.getFieldObj("weight");
    auto* volume = form->fields.getFieldObj("volume");
    // Looks for a name in the form's list of invisible fields, which is kept apart from the
    // widget's actual state; the two differ later in this test.
    auto registered = [&](const std::string& name) {
        for (const auto& [key, widget] : form->invisibleFields)
            if (key == name) return true;
        return false;
    };
    EXPECT_FALSE(weight->isEnabled());
    EXPECT_TRUE(volume->isHidden());
    EXPECT_TRUE(registered("volume"));
    typeInto(*form, "name", "Changed");  // a change evaluates the modifiers again
    EXPECT_FALSE(weight->isEnabled());
    EXPECT_FALSE(volume->isHidden()) << "its own modifiers, which do not hide it, decide again";
    EXPECT_TRUE(registered("volume")) << "a field whose state does not depend on the record keeps its entry";

    form->setReadonly(true);
    // This change is made while the form is read-only, to show that a new evaluation of the
    // modifiers does not enable any field again.
    fieldAs<tabulo::objects::Float>(*form, "list_price")->setValue(3.0);  // reported, evaluates again
    for (const auto& [name, widget] : form->interfaceFieldsDict()) {
        auto* binary = qobject_cast<tabulo::objects::Binary*>(widget);
        // Pictures are left out of the check, but a binary field that holds a file must be
        // disabled like the rest.
        if (binary && binary->imageMode()) continue;  // a picture has nothing to edit
        EXPECT_FALSE(widget->isEnabled()) << name;
    }
    // Lifting the form-wide state gives each field back its own: the name can be edited again, the
    // weight stays locked by the flag from the load.
    form->setReadonly(false);
    EXPECT_TRUE(form->fields.getFieldObj("name")->isEnabled());
    EXPECT_FALSE(weight->isEnabled()) << "the forced flag still holds";
}

TEST_F(FormServerTest, OnchangeWarningIsShown) {
    login(19);
    auto form = openForm();
    form->loadIds(7);
    // Set on the spin box itself, so the change takes the same way as one made by the user and
    // reaches the onchange.
    fieldAs<tabulo::objects::Float>(*form, "list_price")->spinBox()->setValue(-4.0);
    ASSERT_EQ(popups.size(), 1u);
    // Only the field's label is looked for, which shows that the warning came through without
    // fixing its whole text.
    EXPECT_NE(popups[0].find("Sales Price"), std::string::npos);
}

TEST_F(FormServerTest, LastTypingBeforeSaveIsTaken) {
    login(18);
    auto form = openForm();
    form->loadIds(7);
    // No editingFinished follows, as when the user goes straight from typing to saving; save()
    // itself has to collect the text.
    fieldAs<tabulo::objects::Charachter>(*form, "default_code")->lineEdit()->setText("BR-200");  // not confirmed
    form->save();
    EXPECT_EQ(calls("write")[0]["model_args"][1]["default_code"], "BR-200");
}

TEST_F(FormServerTest, ModifierExpressionsFollowTheRecord) {
    login(20);
    auto form = openForm();
    form->loadIds(7);
    auto* price = form->fields.getFieldObj("list_price");
    auto* part = form->fields.getFieldObj("engineering_code");
    EXPECT_FALSE(price->isHidden());
    EXPECT_TRUE(part->isEnabled());
    // The box starts checked, since the price is visible, and one click clears it.
    fieldAs<tabulo::objects::Boolean>(*form, "sale_ok")->checkBox()->click();
    EXPECT_TRUE(price->isHidden());
    // The label is a widget of its own in the grid; hidden separately, it would otherwise stay
    // behind without its field.
    EXPECT_TRUE(price->movedLabel->isHidden()) << "the label in the grid follows its field";
    // The same form is used again, so the states left from record 7 have to be replaced and not
    // just added to.
    form->loadIds(8);  // confirmed: the part number is locked; a service hides the engineering page
    EXPECT_FALSE(part->isEnabled());
    auto* tabs = form->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // A hidden page stays in the tab widget and keeps its index, so the page can still be asked
    // about.
    EXPECT_FALSE(tabs->isTabVisible(1));
    // The list holds pairs of name and widget, so it is searched by name; it must agree with the
    // disabled widget above.
    EXPECT_NE(std::find_if(form->readonlyFields.begin(), form->readonlyFields.end(),
                           [](const auto& e) { return e.first == "engineering_code"; }),
              form->readonlyFields.end());
}

TEST_F(FormServerTest, TranslationsUseTheFieldCallsAndWriteOnlyOnAccept) {
    login(18);
    auto form = openForm();
    // Called before anything is loaded: without a record there is nothing to translate, and the
    // user is told so.
    form->translationDial("name");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("Translations are available only on already created records."), std::string::npos);

    form->loadIds(7);
    // The first run closes the dialog unaccepted, to show that reading the translations happens
    // before and the writing only after.
    tabulo::views::setTranslationDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    form->translationDial("name");
    EXPECT_EQ(calls("get_field_translations").size(), 1u);
    EXPECT_TRUE(calls("update_field_translations").empty()) << "nothing is written before the user accepts";
    EXPECT_TRUE(calls("create").empty());

    // In the table, column 2 holds the language code and column 1 the text to edit.
    tabulo::views::setTranslationDialogRunner([](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>();
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 2)->text() == "it_IT") table->item(row, 1)->setText("Staffa");
        return int(QDialog::Accepted);
    });
    form->translationDial("name");
    const auto updates = calls("update_field_translations");
    ASSERT_EQ(updates.size(), 1u);
    // After the ids come the field name and then a map from language code to text.
    EXPECT_EQ(updates[0]["model_args"][1], "name");
    EXPECT_EQ(updates[0]["model_args"][2]["it_IT"], "Staffa");
    // Only the row the user changed is sent: the untouched rows, empty for a language with no
    // stored translation, would blank the product's name.
    EXPECT_EQ(updates[0]["model_args"][2].size(), 1u) << updates[0]["model_args"][2].dump();
    // Read through the connection and not from the form, so the answer is what the server has
    // stored.
    const auto name = connection->callCustomMethod("product.product", "read",
                                                    common::Value::array({common::Value::array({7}),
                                                                          common::Value::array({"name"})}));
    EXPECT_FALSE(name[0]["name"].get<std::string>().empty()) << name.dump();

    // Accepted without editing a cell. The count stays at the one from before, so accepting alone
    // is not taken for a change.
    tabulo::views::setTranslationDialogRunner([](QDialog&) { return int(QDialog::Accepted); });
    form->translationDial("name");
    EXPECT_EQ(calls("update_field_translations").size(), 1u) << "an accepted dialog with no change writes nothing";
}

TEST_F(FormServerTest, ATranslationInTheFormsLanguageGoesIntoTheFieldAsAnyValuePutThere) {
    login(18);
    auto form = openForm();
    form->loadIds(7);
    // The language is read from the form, so the test does not depend on the one the test user
    // has.
    const QString language = QString::fromStdString(form->activeLanguage);
    tabulo::views::setTranslationDialogRunner([&language](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>();
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 2)->text() == language) table->item(row, 1)->setText("Zinc plated bracket");
        return int(QDialog::Accepted);
    });
    form->translationDial("description");
    // The translation is stored by its own call; what follows concerns the form's copy of the same
    // text.
    ASSERT_EQ(calls("update_field_translations").size(), 1u);
    EXPECT_EQ(form->fields.getFieldObj("description")->value(), "Zinc plated bracket") << "shown at once";
    // A text field reports the text put into it; the form takes that report as it takes any:
    // through the server's onchange, into the fields the next save writes.
    const auto onchanges = calls("onchange");
    ASSERT_EQ(onchanges.size(), 1u);
    EXPECT_EQ(onchanges[0]["model_args"][2], common::Value::array({"description"})) << onchanges[0].dump();
    std::vector<std::string> changed;
    for (const auto& [name, w] : form->fieldsChanged) changed.push_back(name);
    EXPECT_EQ(changed, std::vector<std::string>{"description"});
}

TEST_F(FormServerTest, RequiredMarkingFollowsTheChangeThatMadeIt) {
    // The arch is written here because the test needs one field whose required state depends on
    // another that a click can change.
    login(18);
    auto view = std::make_shared<tabulo::views::ViewOdooObj>();
    view->odooModel = "product.product";
    view->odooFieldsNameTypeRel = connection->fieldsGet("product.product");
    view->odooArch = R"(<form><sheet><group>
        <field name="sale_ok"/>
        <field name="default_code" required="sale_ok"/>
      </group></sheet></form>)";
    std::unique_ptr<TemplateFormView> form(TemplateFormView::create(view, connector.get()));
    form->loadIds(7);
    auto* code = fieldAs<tabulo::objects::Charachter>(*form, "default_code");
    auto* sold = fieldAs<tabulo::objects::Boolean>(*form, "sale_ok");
    // The marking is recognised by the required background colour in the editor's style sheet,
    // taken from the same constant the program uses.
    const QString marking = QString::fromStdString(tabulo::utils_odoo_conn::constants::COMMON_FIELDS_REQUIRED_BACKGROUND());
    auto marked = [&] { return code->lineEdit()->styleSheet().contains(marking); };
    // The start value is read rather than assumed, and each later check is expressed through it,
    // so the test holds for a product that starts either way.
    const bool startedSold = sold->checkBox()->isChecked();
    EXPECT_EQ(marked(), startedSold);
    sold->checkBox()->click();
    // The flag and the marking are checked separately: the flag can be right while the style still
    // shows the state of the change before.
    EXPECT_EQ(code->required, !startedSold);
    EXPECT_EQ(marked(), !startedSold) << "marked at the change that made it required, not at the next one";
    // The second click shows that the marking is also removed at once.
    sold->checkBox()->click();
    EXPECT_EQ(marked(), startedSold);
}

TEST_F(FormServerTest, RepeatedFieldKeepsEveryWidgetFilledAndConnected) {
    login(18);
    auto view = std::make_shared<tabulo::views::ViewOdooObj>();
    view->odooModel = "product.product";
    view->odooFieldsNameTypeRel = connection->fieldsGet("product.product");
    view->odooArch = R"(<form><sheet><group>
        <field name="sale_ok"/>
        <field name="name" invisible="sale_ok"/>
        <field name="name" invisible="not sale_ok"/>
      </group></sheet></form>)";
    std::unique_ptr<TemplateFormView> form(TemplateFormView::create(view, connector.get()));
    form->loadIds(7);
    // getFieldObj gives a single widget for a name, so the full list is needed to reach both.
    const auto& both = form->widgetsOf("name");
    ASSERT_EQ(both.size(), 2u);
    auto* first = qobject_cast<tabulo::objects::Charachter*>(both[0]);
    auto* second = qobject_cast<tabulo::objects::Charachter*>(both[1]);
    // The hidden widget is filled as well; otherwise it would come up empty once a change makes it
    // the visible one.
    EXPECT_EQ(first->lineEdit()->text(), "Bracket");
    EXPECT_EQ(second->lineEdit()->text(), "Bracket");
    EXPECT_TRUE(first->isHidden());
    EXPECT_FALSE(second->isHidden());
    server().clearLog();
    // The visible one is the first in the arch after a change of sale_ok.
    fieldAs<tabulo::objects::Boolean>(*form, "sale_ok")->checkBox()->click();
    EXPECT_FALSE(first->isHidden());
    first->lineEdit()->setText("Edited in the first");
    Q_EMIT first->lineEdit()->editingFinished();
    // One onchange for the click on sale_ok and one for the edited name. The second shows that the
    // first widget is connected too.
    EXPECT_EQ(calls("onchange").size(), 2u);
    // Both widgets carry the same field name, so the form has to answer with the text of the
    // edited one.
    EXPECT_EQ(form->getFieldValue("name"), "Edited in the first");
    form->save();
    EXPECT_EQ(calls("write")[0]["model_args"][1]["name"], "Edited in the first");
}

TEST_F(FormServerTest, ArchWithDocumentTypeIsRefused) {
    login(18);
    auto view = std::make_shared<tabulo::views::ViewOdooObj>();
    view->odooModel = "product.product";
    view->odooFieldsNameTypeRel = connection->fieldsGet("product.product");
    // The entity is declared but not used anywhere, so it is the document type itself that is
    // refused.
    view->odooArch = R"(<!DOCTYPE form [<!ENTITY x "boom">]><form><field name="name"/></form>)";
    EXPECT_THROW(TemplateFormView::create(view, connector.get()), tabulo::views::parser::ArchParseError);
    // The field element is never closed. Malformed XML raises the same exception type as a
    // document type, so a caller handles both in one place.
    view->odooArch = "<form><field name='name'></form>";
    EXPECT_THROW(TemplateFormView::create(view, connector.get()), tabulo::views::parser::ArchParseError);
}

// Arches and modifiers nested far deeper than any real view are refused with a clear error to
// the builder, before any recursive reader walks them.
TEST_F(FormServerTest, DeepNestingIsRefusedWithAClearError) {
    login(18);
    auto view = std::make_shared<tabulo::views::ViewOdooObj>();
    view->odooModel = "product.product";
    view->odooFieldsNameTypeRel = connection->fieldsGet("product.product");
    // Builds one field inside the given number of groups, so the nesting is the groups plus the
    // form and the field.
    const auto nestedGroups = [](int levels) {
        std::string arch = "<form>";
        for (int i = 0; i < levels; ++i) arch += "<group>";
        arch += "<field name='name'/>";
        for (int i = 0; i < levels; ++i) arch += "</group>";
        return arch + "</form>";
    };
    const auto refusal = [&]() -> std::string {
        try {
            // A form that does get built is deleted at once; only the message or the word "built"
            // is of interest.
            delete TemplateFormView::create(view, connector.get());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "built";
    };
    // Far over the limit on purpose: a reader that recursed once for each level would risk running
    // out of stack before it could report anything.
    view->odooArch = nestedGroups(25000);
    EXPECT_EQ(refusal(), "the view definition nests elements deeper than 128 levels");

    // This arch is only two elements deep, so it passes the limit on elements and reaches the
    // separate limit on the modifiers' JSON.
    const std::string deep = std::string(100000, '[') + "true" + std::string(100000, ']');
    view->odooArch = "<form><field name='name' modifiers='{\"invisible\": " + deep + "}'/></form>";
    EXPECT_EQ(refusal(), "the modifiers of name: lists and maps nested deeper than 1000 levels");

    // With the form and the field this makes 102 levels, under the 128 allowed, which shows that
    // the limit leaves room for nesting well above common use.
    view->odooArch = nestedGroups(100);
    EXPECT_EQ(refusal(), "built") << "real forms nest a few dozen levels";
}

}  // namespace
}  // namespace tabulo_test
