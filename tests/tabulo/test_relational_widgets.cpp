// The relational field widgets in the partner and product forms against the test server: the
// many-to-one with its debounced server search, its domain and its dialogs; the many-to-many and
// one-to-many lists; the chatter's messages, posts and activities.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <QHeaderView>
#include <QScreen>
#include <QScrollArea>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "event_wait.h"
#include "kestrova/ui/window_geometry.h"
#include "tabulo/objects/char/char.h"
#include "tabulo/objects/many2many/many2many.h"
#include "tabulo/objects/many2one/many2one.h"
#include "tabulo/objects/one2many/one2many.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/parser/arch.h"
#include "tabulo/views/tree_list_obj.h"
#include "views_fixture.h"

namespace tabulo_test {
namespace {

using common::Value;
using tabulo::objects::Many2many;
using tabulo::objects::Many2one;
using tabulo::objects::One2many;

// Fixture for the relational widget tests. The int parameter goes to login() as the first step of
// each test, and the helpers below rely on the connection and connector that the tests use after
// that login. Forms come back as unique_ptr, so a widget pointer taken from a form is good only
// while the test still holds that form.
class RelationalTest : public FormServerTest, public ::testing::WithParamInterface<int> {
protected:
    // The dialog runner is set through a free function and so outlives the test that set it. Some
    // runners capture locals of the test body by reference; leaving one installed would let a
    // later dialog call into a stack frame that is gone. It is emptied before the base class takes
    // down the rest.
    void TearDown() override {
        tabulo::views::setRecordDialogRunner({});
        FormServerTest::TearDown();
    }
    // Gives nullptr both when the form has no object for the name and when that object is another
    // widget class, because qobject_cast passes null through. A test that dereferences the result
    // should assert on it first.
    template <class W>
    static W* field(tabulo::views::TemplateFormView& form, const std::string& name) {
        return qobject_cast<W*>(form.fields.getFieldObj(name));
    }
    std::unique_ptr<tabulo::views::TemplateFormView> partnerForm(int id) {
        auto form = openForm("res.partner", true, false);
        form->loadIds(id);
        return form;
    }
    // The product 7's form with its chatter, and its panel of the given widget.
    std::unique_ptr<tabulo::views::TemplateFormView> productWithChatter() {
        // The third argument is true here and false in partnerForm: the tests that look into
        // chatterWidgets open their form with it set.
        auto form = openForm("product.product", true, true);
        form->loadIds(7);
        return form;
    }
    // The first One2many whose odooWidgetType matches, or nullptr. chatterWidgets may hold other
    // field classes as well, which the cast skips.
    static One2many* panel(tabulo::views::TemplateFormView& form, const std::string& widget) {
        for (auto* field : form.chatterWidgets)
            if (auto* o2m = qobject_cast<One2many*>(field); o2m && o2m->odooWidgetType == widget) return o2m;
        return nullptr;
    }
    // A many-to-one built alone from an arch element over the partner definitions.
    std::unique_ptr<Many2one> lonelyManyToOne(const std::string& arch) {
        // The definitions are a local that ends with this call while the returned widget lives on,
        // so a Many2one that kept a reference to them would dangle here. The widget has no parent
        // and belongs to the caller alone.
        auto element = tabulo::views::parser::parseArch(arch);
        const Value defs = connection->fieldsGet("res.partner");
        return std::make_unique<Many2one>(nullptr, *element, defs, connector.get());
    }
};

// The record picker answers by ticking the only record offered: the one the field does not hold.
void pickTheOneRecordNotHeld() {
    // The runner stands in for the user: it receives the built dialog, acts on its widgets and
    // returns the code the dialog would have closed with. It stays installed until another runner
    // replaces it or TearDown empties it. With 61 and 62 held out of the categories 60, 61 and 62,
    // the one row offered is 60.
    tabulo::views::setRecordDialogRunner([](QDialog& dialog) {
        auto* list = dialog.findChild<tabulo::views::TemplateTreeListView*>();
        EXPECT_EQ(list->idLineRel.size(), 1u) << "only the records the field does not hold";
        list->table()->item(0, list->_checkColumn)->setCheckState(Qt::Checked);
        return int(QDialog::Accepted);
    });
}

// Follows the combo through its states: filled from the loaded value without a search, extended by
// one search when its popup opens, and changed by choosing an entry. The signal counter separates
// a user's choice from a value set by the form.
TEST_P(RelationalTest, ManyToOneHoldsItsValueAndSearchesOnlyOnDemand) {
    login(GetParam());
    auto form = partnerForm(205);
    auto* parent = field<Many2one>(*form, "parent_id");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->value(), 40);
    EXPECT_EQ(parent->valueInterface(), "Acme Metals");
    QComboBox* combo = parent->combo();
    // Loading gives exactly three entries: the blank one at 0, the held record at 1 and the create
    // entry at 2. The held name comes with the record itself, which is why no name_search is
    // needed yet.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "");
    EXPECT_EQ(combo->itemText(1), "Acme Metals");
    EXPECT_EQ(combo->itemText(2), "Create and Edit...");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(calls("name_search").empty()) << "building and loading search nothing";

    struct {
        int count = 0;
    } changes;
    // Connected after the form has loaded, so signals from loading are not part of the count. The
    // widget is also the context object, which ends the connection when the widget is destroyed.
    QObject::connect(parent, &Many2one::value_changed_signal, parent, [&changes] { ++changes.count; });
    parent->combo()->showPopup();
    parent->combo()->hidePopup();
    const auto searches = calls("name_search");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0]["model_kwargs"]["limit"], 8);
    EXPECT_EQ(searches[0]["model_kwargs"]["domain"], Value::parse(R"([["is_company", "=", true]])"))
        << "the definition's domain, evaluated";
    // After the search the entries end with two actions, so count() - 2 addresses the one before
    // last whatever number of records the search returned.
    EXPECT_EQ(combo->itemText(combo->count() - 2), "Search More...");
    EXPECT_EQ(changes.count, 0);

    // Index 0 stands for no record. The value then reads false, which is how Odoo itself expresses
    // an empty many-to-one, and not null or 0.
    parent->combo()->setCurrentIndex(0);  // the blank entry
    EXPECT_EQ(parent->value(), false);
    EXPECT_EQ(changes.count, 1);
    // The pair of id and name is the shape Odoo sends for a many-to-one. Setting it changes the
    // value back from false to 40, yet the counter stays at 1: setValue must stay silent, or
    // loading a record would mark its fields as edited.
    parent->setValue(Value::array({40, "Acme Metals"}));
    EXPECT_EQ(changes.count, 1) << "a value from the form is no change";
}

// The search is debounced: keys restart a pause, and one search with the complete text follows it.
// The test then picks a proposal and finally leaves half-typed text behind, which must restore the
// held name.
TEST_P(RelationalTest, ThreeQuickKeysMakeOneSearchOfTheWholeText) {
    login(GetParam());
    auto form = partnerForm(205);
    auto* parent = field<Many2one>(*form, "parent_id");
    // A widget takes the keyboard focus only once it is visible, so the form is shown before
    // setFocus.
    form->show();
    QLineEdit* edit = parent->lineEdit();
    edit->setFocus();
    edit->clear();
    // Whatever focusing and clearing the line has asked of the server is dropped here, so the
    // counts below begin with the typed keys.
    server().clearLog();
    typeText(edit, "Ann");
    EXPECT_TRUE(calls("name_search").empty()) << "nothing before the pause";
    // waitUntil returns at the first search it sees, so on its own it could not tell one search
    // from three. The further 400 ms give late searches for "A" or "An" time to arrive before the
    // log is counted.
    ASSERT_TRUE(waitUntil([&] { return !calls("name_search").empty(); }, 2000));
    waitMs(400);
    const auto searches = calls("name_search");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0]["model_kwargs"]["name"], "Ann");
    EXPECT_EQ(searches[0]["model_kwargs"]["limit"], 8);
    QStandardItemModel* proposals = parent->completerModel();
    // Asserted, not merely expected, because index(0, 0) below would be invalid on an empty model.
    ASSERT_GT(proposals->rowCount(), 0);
    int changed = 0;
    QObject::connect(parent, &Many2one::value_changed_signal, parent, [&changed] { ++changed; });
    // Called directly in place of a click in the completer's list. The first call moves the value
    // from 40 to 234 and signals once; the second finds the same id held and stays silent, so the
    // counter remains 1.
    parent->_proposalChosen(proposals->index(0, 0));
    EXPECT_EQ(parent->value(), 234) << "of the two Ann Works, the newer first: Odoo orders partners by name, then newest";
    EXPECT_EQ(changed, 1);
    parent->_proposalChosen(proposals->index(0, 0));
    EXPECT_EQ(changed, 1) << "the same record again is no change";

    // text typed and left is not a value: the name comes back, the pending search is dropped
    typeText(edit, "x");
    // Stands for the line losing its focus. The key typed just before has a search waiting, so a
    // stopped timer shows that leaving the field cancels it; otherwise proposals for "x" would
    // arrive under the restored name.
    parent->_editingFinished();
    EXPECT_EQ(edit->text(), "Ann Works");
    EXPECT_FALSE(parent->searchTimer()->isActive());
}

// A domain is evaluated when it is needed, from the names it may use. If that fails the search
// must not run without it, since an unbounded search would offer records the field does not allow.
TEST_P(RelationalTest, ADomainThatCannotBeEvaluatedIsShownAndNothingIsSearched) {
    login(GetParam());
    // The domain refers to `parent`, a name that has no meaning for a widget built alone, so
    // evaluation raises the error type the widget's callers handle.
    auto broken = lonelyManyToOne(R"(<field name="parent_id" domain="[('city', '=', parent.city)]"/>)");
    EXPECT_THROW(broken->evaluatedDomain(), tabulo::objects::DomainEvaluationError);
    broken->combo()->showPopup();
    broken->combo()->hidePopup();
    EXPECT_TRUE(calls("name_search").empty()) << "no search without the field's domain";
    // evaluatedDomain() was called once directly and once by way of the popup, yet one message is
    // expected: the direct call only throws, and opening the popup is what turns the failure into
    // a message.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("Unable to evaluate the domain"), std::string::npos);
    // A domain that is not a list, or one using the date names of the search filters, is no
    // domain either.
    for (const char* domain : {"'id'", "{'id': 1}", "[('date', '=', datetime.date.today())]"}) {
        // The domain texts use single quotes inside because they are pasted into a double-quoted
        // attribute. They fail in different ways: a plain string, a dictionary, and a list that
        // needs the name datetime.
        auto notADomain = lonelyManyToOne(std::string(R"(<field name="parent_id" domain=")") + domain + R"("/>)");
        EXPECT_THROW(notADomain->evaluatedDomain(), tabulo::objects::DomainEvaluationError) << domain;
    }

    // Both names resolve from the user context: uid gives 2, and context.get falls back to its
    // default because the context has no city.
    auto withContext = lonelyManyToOne(
        R"(<field name="parent_id" domain="[('id', '!=', uid), ('city', '=', context.get('city', 'Leeds'))]"/>)");
    EXPECT_EQ(withContext->evaluatedDomain(), Value::parse(R"([["id", "!=", 2], ["city", "=", "Leeds"]])"));
    // `uid` is the user context's own entry, none where the context has none.
    connection->removeContextValue("uid");
    // The same widget is asked again and answers differently, so the domain is evaluated at each
    // call and not kept from the first. A missing uid becomes null, unlike the unknown name
    // `parent` above, which is an error.
    EXPECT_EQ(withContext->evaluatedDomain(), Value::parse(R"([["id", "!=", null], ["city", "=", "Leeds"]])"));
    // Options are read as a Python literal, where both True and 1 switch an option on. With
    // no_open the edit button is not created at all, so code that touches editButton has to allow
    // for null.
    auto options = lonelyManyToOne(R"(<field name="parent_id" options="{'no_create': True, 'no_open': 1}"/>)");
    EXPECT_FALSE(options->canCreate);
    EXPECT_EQ(options->editButton, nullptr);
    // Lower-case true is not a Python literal, so the whole options text is dropped and canCreate
    // keeps its default. can_write is read in another way: surrounding blanks and letter case do
    // not matter, and " FALSE " means false.
    auto lowerTrue = lonelyManyToOne(R"(<field name="parent_id" options="{'no_create': true}" can_write=" FALSE "/>)");
    EXPECT_TRUE(lowerTrue->canCreate) << "an options text that is no literal is ignored";
    EXPECT_FALSE(lowerTrue->canWrite);
}

// Runs the three dialogs in turn with a runner for each. The signal counter goes to 1 for the pick
// and to 2 for the creation, and stays at 2 for an edit accepted without a change.
TEST_P(RelationalTest, ManyToOneDialogsPickCreateAndWrite) {
    login(GetParam());
    auto form = partnerForm(205);
    auto* parent = field<Many2one>(*form, "parent_id");
    int changed = 0;
    QObject::connect(parent, &Many2one::value_changed_signal, parent, [&changed] { ++changed; });
    tabulo::views::setRecordDialogRunner([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Search: Related Company");
        auto* list = dialog.findChild<tabulo::views::TemplateTreeListView*>();
        EXPECT_EQ(list->idLineRel.size(), 5u) << "the field's domain bounds the picker";
        // The columns share the picker's width: none is cut below what its header and cells
        // ask while the list has room for them.
        dialog.show();
        // Showing only queues the layout work. The events are processed here so that the column
        // and viewport widths read below are the final ones.
        QApplication::processEvents();
        QTableWidget* table = list->table();
        int asked = 0;
        // Adds up, for the visible columns, the larger of the cells' and the header's width hint.
        // The cast to QAbstractItemView is needed because QTableView redeclares sizeHintForColumn
        // as protected, while the base class has it public.
        for (int c = 0; c < table->columnCount(); ++c)
            if (!table->isColumnHidden(c))
                asked += std::max(static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c), table->horizontalHeader()->sectionSizeHint(c));
        const int room = int(dialog.screen()->availableGeometry().width() * kestrova::ui::SCREEN_SHARE);
        // Two outcomes are right, depending on the screen. If the columns ask 1000 pixels and the
        // viewport has 900, the dialog must already be at its largest width; if they ask 700, no
        // visible column may be narrower than its own header or cells ask.
        if (asked > table->viewport()->width()) {
            // a screen too small for every column: the picker takes all the width it may, no more
            EXPECT_EQ(dialog.width(), room) << "columns asking " << asked;
        } else {
            // The limit is the larger of 800 and the screen's share: with a share of 700 the
            // dialog may still be 800 wide, with a share of 1500 it may grow to that.
            EXPECT_LE(dialog.width(), std::max(800, room));
            for (int c = 0; c < table->columnCount(); ++c) {
                if (table->isColumnHidden(c)) continue;
                EXPECT_GE(table->columnWidth(c), table->horizontalHeader()->sectionSizeHint(c))
                    << table->horizontalHeaderItem(c)->text().toStdString();
                EXPECT_GE(table->columnWidth(c), static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c))
                    << c << " of " << table->columnCount() << " viewport " << table->viewport()->width();
            }
        }
        // The many-to-one picker takes the selected row, where the many-to-many picker takes
        // ticked rows. Row 1 is the second record of the list, partner 201, as the value read
        // afterwards confirms.
        list->table()->selectRow(1);
        return int(QDialog::Accepted);
    });
    parent->_searchMore();
    EXPECT_EQ(parent->value(), 201);
    EXPECT_EQ(changed, 1);

    // The runner is replaced between dialogs because each dialog holds other widgets. The width
    // expected below follows the screen: with 1920 pixels available it is min(800, 1890) = 800,
    // with 820 it is min(800, 790) = 790.
    tabulo::views::setRecordDialogRunner([](QDialog& dialog) {
        // 800 wide, less where the screen has no room for that and the window's frame.
        EXPECT_EQ(dialog.width(), std::min(800, dialog.screen()->availableGeometry().width() - 30));
        auto* created = dialog.findChild<tabulo::views::TemplateFormView*>();
        // The new record's form scrolls on a white ground inside a dialog that fits the screen.
        EXPECT_NE(qobject_cast<QScrollArea*>(created->parentWidget()->parentWidget()), nullptr);
        EXPECT_LE(dialog.height(), dialog.screen()->availableGeometry().height());
        auto* name = qobject_cast<tabulo::objects::Charachter*>(created->fields.getFieldObj("name"));
        name->lineEdit()->setText("Brand New Ltd");
        // setText does not emit editingFinished, which QLineEdit sends for Enter or a lost focus.
        // It is emitted by hand so that the field hands its new text to the form; the other dialog
        // tests do the same.
        Q_EMIT name->lineEdit()->editingFinished();
        return int(QDialog::Accepted);
    });
    parent->_createAndEdit();
    const auto creates = calls("create");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(parent->valueInterface(), "Brand New Ltd");
    EXPECT_EQ(changed, 2);

    tabulo::views::setRecordDialogRunner([](QDialog& dialog) {
        // The record's form scrolls inside a dialog that fits the screen, so Ok and Cancel stay
        // in reach however tall the form is.
        const QRect room = dialog.screen()->availableGeometry();
        EXPECT_LE(dialog.width(), room.width());
        EXPECT_LE(dialog.height(), room.height());
        auto* form = dialog.findChild<tabulo::views::TemplateFormView*>();
        EXPECT_NE(qobject_cast<QScrollArea*>(form->parentWidget()->parentWidget()), nullptr);
        return int(QDialog::Accepted);
    });
    // The runner accepts the dialog without touching a field. With nothing changed there is
    // nothing to send, and the value's owner is not told of a change either.
    parent->editItem();
    EXPECT_TRUE(calls("write").empty()) << "Ok without a change writes nothing";
    EXPECT_EQ(changed, 2);
}

// The edit dialog writes exactly what changed in it and says so once; a cancelled dialog of
// any kind sends nothing and shows the value held.
TEST_P(RelationalTest, ManyToOneDialogsWriteWhatChangedAndCancelledOnesSendNothing) {
    login(GetParam());
    auto form = partnerForm(205);
    auto* parent = field<Many2one>(*form, "parent_id");
    int changed = 0;
    QObject::connect(parent, &Many2one::value_changed_signal, parent, [&changed] { ++changed; });
    // Builds a runner that renames the record and closes the dialog with the given verdict. Name
    // and verdict are captured by value because the returned lambda outlives this call.
    auto renameTo = [](const QString& name, int verdict) {
        return [name, verdict](QDialog& dialog) {
            auto* record = dialog.findChild<tabulo::views::TemplateFormView*>();
            auto* field = qobject_cast<tabulo::objects::Charachter*>(record->fields.getFieldObj("name"));
            field->lineEdit()->setText(name);
            Q_EMIT field->lineEdit()->editingFinished();
            return verdict;
        };
    };
    server().clearLog();
    tabulo::views::setRecordDialogRunner(renameTo("Acme Cancelled", int(QDialog::Rejected)));
    parent->editItem();
    EXPECT_TRUE(calls("write").empty()) << "Cancel after a change writes nothing";
    EXPECT_EQ(changed, 0);

    std::vector<std::string> dialogChanges;
    // Wraps the renaming runner to look at the form's fieldsChanged while the dialog still exists.
    // Capturing by reference works because editItem() runs the dialog before it returns.
    tabulo::views::setRecordDialogRunner([&](QDialog& dialog) {
        const int verdict = renameTo("Acme Renamed", int(QDialog::Accepted))(dialog);
        for (const auto& [name, widget] : dialog.findChild<tabulo::views::TemplateFormView*>()->fieldsChanged)
            dialogChanges.push_back(name);
        return verdict;
    });
    parent->editItem();
    const auto writes = calls("write");
    ASSERT_EQ(writes.size(), 1u);
    bool renamed = false;
    // Looks into the server's own records, so it is the stored result that counts. The form shows
    // partner 205 and the field links to 40; a write that went to the form's record would leave
    // `renamed` false.
    for (const auto& record : server().records("res.partner"))
        renamed = renamed || (record["id"] == 40 && record["name"] == "Acme Renamed");
    EXPECT_TRUE(renamed) << "the linked record is the one written";
    std::vector<std::string> written;
    for (const auto& [name, v] : writes[0]["model_args"][1].items()) written.push_back(name);
    EXPECT_EQ(written, dialogChanges) << "exactly the fields changed in the dialog";
    EXPECT_EQ(writes[0]["model_args"][1]["name"], "Acme Renamed");
    // The id is the same as before, but the displayed name is not, so the edit still signals one
    // change.
    EXPECT_EQ(parent->value(), 40);
    EXPECT_EQ(parent->valueInterface(), "Acme Renamed") << "the name is read again";
    EXPECT_EQ(changed, 1);

    // From here on both dialogs are refused. The log is emptied so that the check for create calls
    // concerns these two alone; value, shown text and counter must all be as the rename left them.
    server().clearLog();
    tabulo::views::setRecordDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    parent->_createAndEdit();
    parent->_searchMore();
    EXPECT_TRUE(calls("create").empty());
    EXPECT_EQ(parent->value(), 40);
    EXPECT_EQ(parent->combo()->currentText(), "Acme Renamed") << "the combo shows the value again";
    EXPECT_EQ(changed, 1);
}

// The list variant takes its value from the rows of the embedded list. The steps add, remove and
// pick rows, then make the server refuse a read to see that the old rows survive.
TEST_P(RelationalTest, ManyToManyRowsAreTheValueAndAFailedReloadKeepsThem) {
    login(GetParam());
    auto form = partnerForm(40);
    // drawn as a list (no widget in the arch)
    const Value defs = connection->fieldsGet("res.partner");
    auto element = tabulo::views::parser::parseArch(R"(<field name="category_id"/>)");
    // Built beside the form's own category field, which is drawn as tags. The form is its Qt
    // parent and deletes it, so the bare new needs no matching delete.
    auto* tags = new Many2many(form.get(), *element, defs, connector.get());
    ASSERT_FALSE(tags->tagsMode);
    tags->setValue(Value::array({62, 60, 61}));
    // Set as 62, 60, 61 and read back as 60, 61, 62: the value follows the order of the list's
    // rows, not the order given. The tags variant below keeps the given order.
    EXPECT_EQ(tags->value(), Value::array({60, 61, 62}));
    int changed = 0;
    QObject::connect(tags, &Many2many::value_changed_signal, tags, [&changed] { ++changed; });

    tags->addIds({61, 0});
    EXPECT_EQ(changed, 0) << "ids already held add nothing";
    QTableWidget* table = tags->treeViewObj->table();
    // The last column carries the row's remove button. Row 0 is id 60, so one click leaves 61 and
    // 62 and signals once.
    qobject_cast<QAbstractButton*>(table->cellWidget(0, table->columnCount() - 1))->click();
    EXPECT_EQ(tags->value(), Value::array({61, 62}));
    EXPECT_EQ(changed, 1);

    pickTheOneRecordNotHeld();
    tags->addAnItem();
    EXPECT_EQ(tags->value(), Value::array({60, 61, 62}));
    EXPECT_EQ(changed, 2);

    // The rule has no "times" entry, unlike the one in the failing panel test, and is meant to
    // catch the next read of the categories. The exception reaches the caller, and the rows must
    // still be there after it.
    server().addRule({{"match", {{"model", "res.partner.category"}, {"model_method", "read"}}}, {"action", "fault"}});
    EXPECT_ANY_THROW(tags->setValue(Value::array({60, 61, 62})));
    EXPECT_EQ(tags->value(), Value::array({60, 61, 62})) << "a failed reload never empties the relation";
}

// The tags variant has no list behind it: the ids are held directly and drawn as buttons in
// tagsLay, with the Add button in the same layout. The steps mirror those of the list test, with
// the order of the ids now significant.
TEST_P(RelationalTest, ManyToManyTagsAreTheValueWithTheirNames) {
    login(GetParam());
    auto form = partnerForm(40);
    auto* tags = field<Many2many>(*form, "category_id");
    ASSERT_NE(tags, nullptr);
    ASSERT_TRUE(tags->tagsMode) << "the arch draws the field as tags";
    EXPECT_EQ(tags->treeViewObj, nullptr) << "no embedded list: no view of the related model is read";
    tags->setValue(Value::array({62, 60, 61}));
    EXPECT_EQ(tags->value(), Value::array({62, 60, 61}));
    // Collects the tags in layout order and leaves out the Add button. It is called anew for each
    // check instead of keeping the pointers, because changing the value may replace the buttons.
    auto tagButtons = [tags] {
        std::vector<QPushButton*> out;
        for (int i = 0; i < tags->tagsLay->count(); ++i)
            if (auto* b = qobject_cast<QPushButton*>(tags->tagsLay->itemAt(i)->widget()); b && b != tags->btnAddTag)
                out.push_back(b);
        return out;
    };
    ASSERT_EQ(tagButtons().size(), 3u);
    // The expected name is read from the server and not written into the test. The comparison is
    // startsWith, so the button may carry further text after the name.
    const Value names = connection->read("res.partner.category", Value::array({"display_name"}), Value::array({62}));
    EXPECT_TRUE(tagButtons()[0]->text().startsWith(QString::fromStdString(names[0]["display_name"].get<std::string>())));
    int changed = 0;
    QObject::connect(tags, &Many2many::value_changed_signal, tags, [&changed] { ++changed; });
    tags->addIds({61, 0});
    EXPECT_EQ(changed, 0) << "ids already held add nothing";
    // Tag 1 belongs to the second id given, 60, so 62, 60, 61 becomes 62, 61. Picking 60 again
    // below puts it at the end, not back in its old place.
    tagButtons()[1]->click();
    EXPECT_EQ(tags->value(), Value::array({62, 61}));
    EXPECT_EQ(changed, 1);

    pickTheOneRecordNotHeld();
    tags->btnAddTag->click();
    EXPECT_EQ(tags->value(), Value::array({62, 61, 60}));
    EXPECT_EQ(changed, 2);

    // Read-only takes away both ways to change the value: Add is hidden, and the tags stay visible
    // but disabled. It is switched off again before the failing reload.
    tags->setReadonly(true);
    EXPECT_TRUE(tags->btnAddTag->isHidden());
    EXPECT_FALSE(tagButtons()[0]->isEnabled()) << "a read-only field's tags cannot be removed";
    tags->setReadonly(false);

    server().addRule({{"match", {{"model", "res.partner.category"}, {"model_method", "read"}}}, {"action", "fault"}});
    EXPECT_ANY_THROW(tags->setValue(Value::array({60})));
    EXPECT_EQ(tags->value(), Value::array({62, 61, 60})) << "a failed reload never empties the relation";
    // Entered in fieldsChanged by hand so that the form collects this field whatever was recorded
    // before. What the form would send must be the ids kept after the failed reload, not the
    // refused value.
    form->fieldsChanged.clear();
    form->fieldsChanged.emplace_back("category_id", tags);
    EXPECT_EQ(form->getAllFieldsValues()["category_id"], Value::array({62, 61, 60}));
}

// can_create withholds Create, in the texts of both server generations; can_write withholds
// nothing: Add an item, the rows' remove buttons and the tags' Add and removal stay offered.
TEST_P(RelationalTest, ManyToManyWithholdsOnlyCreateByTheArchsRights) {
    login(GetParam());
    const Value defs = connection->fieldsGet("res.partner");
    for (const char* rights : {R"(can_create="False" can_write="False")", R"(can_create="false" can_write="false")"}) {
        const std::string list = std::string(R"(<field name="category_id" )") + rights + "/>";
        auto element = tabulo::views::parser::parseArch(list);
        // No parent and on the stack, so each pass starts with a new widget and ends by destroying
        // it; nothing carries over from one spelling of the rights to the other.
        Many2many rows(nullptr, *element, defs, connector.get());
        rows.setValue(Value::array({60}));
        // Both setters decide again which buttons are shown. Calling them with false checks that
        // making the field editable and visible does not bring the withheld Create back.
        rows.setReadonly(false);
        rows.setInvisible(false);
        // isHidden is asked and not isVisible because the widget is never put on screen. isVisible
        // would be false for all its children, while isHidden tells whether a child itself was
        // hidden.
        EXPECT_TRUE(rows.createButt->isHidden()) << list;
        EXPECT_FALSE(rows.btnAddAnItem->isHidden()) << list;
        EXPECT_TRUE(rows.treeViewObj->remove_button) << list;
        QTableWidget* table = rows.treeViewObj->table();
        ASSERT_EQ(table->rowCount(), 1) << list;
        EXPECT_NE(qobject_cast<QAbstractButton*>(table->cellWidget(0, table->columnCount() - 1)), nullptr) << list;

        const std::string tagged = std::string(R"(<field name="category_id" widget="many2many_tags" )") + rights + "/>";
        auto tagElement = tabulo::views::parser::parseArch(tagged);
        Many2many tags(nullptr, *tagElement, defs, connector.get());
        ASSERT_TRUE(tags.tagsMode) << tagged;
        tags.setValue(Value::array({60}));
        tags.setReadonly(false);
        tags.setInvisible(false);
        EXPECT_FALSE(tags.btnAddTag->isHidden()) << tagged;
        // With one id held, the first item of the layout is its tag.
        auto* tag = qobject_cast<QPushButton*>(tags.tagsLay->itemAt(0)->widget());
        ASSERT_NE(tag, nullptr) << tagged;
        EXPECT_TRUE(tag->isEnabled()) << tagged << ": the tag can be removed";
        int changed = 0;
        QObject::connect(&tags, &Many2many::value_changed_signal, &tags, [&changed] { ++changed; });
        tag->click();
        // Removing the last tag leaves an empty list, not false or null, so the value keeps its
        // type.
        EXPECT_EQ(tags.value(), Value::array()) << tagged;
        EXPECT_EQ(changed, 1) << tagged;
    }
}

TEST_P(RelationalTest, ManyToManyCreationDialogAsksForRequiredFieldsAndCancelCreatesNothing) {
    login(GetParam());
    const Value defs = connection->fieldsGet("res.partner");
    auto element = tabulo::views::parser::parseArch(R"(<field name="category_id"/>)");
    Many2many tags(nullptr, *element, defs, connector.get());
    tags.setValue(Value::array({60}));
    // The first button with exactly this text, or null. The cast gives both returns the same type,
    // without which the lambda's return type could not be deduced.
    auto button = [](QDialog& dialog, const QString& text) {
        for (auto* candidate : dialog.findChildren<QPushButton*>())
            if (candidate->text() == text) return candidate;
        return static_cast<QPushButton*>(nullptr);
    };
    // Ok with the required name empty says so and leaves the dialog open; Cancel then rejects.
    int rejected = 0;
    // This runner presses the dialog's real buttons instead of just returning a code. It counts
    // the accepted and rejected signals because a new QDialog's result is already 0, the same
    // number as Rejected, so the result alone would not prove that Cancel did anything.
    tabulo::views::setRecordDialogRunner([&](QDialog& dialog) {
        QObject::connect(&dialog, &QDialog::rejected, &dialog, [&rejected] { ++rejected; });
        int accepted = 0;
        QObject::connect(&dialog, &QDialog::accepted, &dialog, [&accepted] { ++accepted; });
        button(dialog, "Ok")->click();
        EXPECT_EQ(accepted, 0) << "a required field without a value keeps the dialog open";
        button(dialog, "Cancel")->click();
        return dialog.result();
    });
    tags.createAndAdd();
    ASSERT_EQ(popups.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so comparing with 0 tests
    // whether the message starts with this text. What follows it is left open.
    EXPECT_EQ(popups[0].rfind("Field 'Tag Name' need a value", 0), 0u) << popups[0];
    EXPECT_EQ(rejected, 1);
    EXPECT_TRUE(calls("create").empty());
    EXPECT_EQ(tags.value(), Value::array({60}));

    // The dialog's two answers called by name.
    auto form = std::unique_ptr<tabulo::views::TemplateFormView>(connector->initFormViewObj("res.partner.category"));
    // An empty id list puts the form on a record still to be made, the state the creation dialog
    // works with.
    form->loadIds(Value::array());
    QDialog dialog;
    tags.rejectFormDial(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    qobject_cast<tabulo::objects::Charachter*>(form->fields.getFieldObj("name"))->lineEdit()->setText("Fragile");
    Q_EMIT qobject_cast<tabulo::objects::Charachter*>(form->fields.getFieldObj("name"))->lineEdit()->editingFinished();
    // With the name filled in, the same check that stopped Ok above lets the dialog close as
    // accepted. The message count stays at 1, the one from the first part.
    tags.acceptFormDial(dialog, *form);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(popups.size(), 1u);
}

// Creates a contact from inside its parent's form and removes one again. The row count goes up by
// one and back, with one signal for each step.
TEST_P(RelationalTest, OneToManyCreatesTheChildWithItsLinkToTheParent) {
    login(GetParam());
    auto form = partnerForm(40);
    auto* contacts = field<One2many>(*form, "child_ids");
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(contacts->hasEmbeddedList());
    // The number of contacts is taken from the loaded data and later results are compared with it,
    // so the test needs no exact count, just more than 30.
    const size_t before = contacts->value().size();
    EXPECT_GT(before, 30u);
    QTableWidget* table = contacts->treeViewObj->table();
    EXPECT_EQ(table->horizontalHeaderItem(table->columnCount() - 1)->text(), "Remove");
    tabulo::views::setRecordDialogRunner([](QDialog& dialog) {
        auto* child = dialog.findChild<tabulo::views::TemplateFormView*>();
        auto* name = qobject_cast<tabulo::objects::Charachter*>(child->fields.getFieldObj("name"));
        name->lineEdit()->setText("New Contact");
        Q_EMIT name->lineEdit()->editingFinished();
        return int(QDialog::Accepted);
    });
    int changed = 0;
    QObject::connect(contacts, &One2many::value_changed_signal, contacts, [&changed] { ++changed; });
    contacts->createAndAdd();
    const auto creates = calls("create");
    ASSERT_EQ(creates.size(), 1u);
    // The first positional argument of create is the dictionary of the new record's values.
    const Value values = creates[0]["model_args"][0];
    EXPECT_EQ(values["name"], "New Contact");
    // The link may go out as the bare id 40 or as a pair of id and name; both name the same
    // parent, so either is accepted.
    const Value link = values["parent_id"];
    EXPECT_TRUE(link == 40 || link == Value::array({40, "Acme Metals"})) << link.dump();
    EXPECT_EQ(contacts->value().size(), before + 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(contacts->evaluatedIds, Value::object()) << "the embedded list evaluates its rows itself";

    // The button is looked up after the creation, since the reload may have rebuilt the cell
    // widgets. Row 1 is any contact: the test checks that one row goes, not which one.
    auto* remove = qobject_cast<QPushButton*>(table->cellWidget(1, table->columnCount() - 1));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Remove");
    remove->click();
    EXPECT_EQ(contacts->value().size(), before);
    EXPECT_EQ(changed, 2);
}

// The arch's can_create and can_write are kept and offer nothing less: "Create" is shown and
// every "Remove" enabled whatever they hold. The rows' list keeps its stretched last column.
TEST_P(RelationalTest, OneToManyOffersCreateAndRemoveWhateverTheArchsRightsHold) {
    login(GetParam());
    const Value defs = connection->fieldsGet("res.partner");
    for (const char* arch : {R"(<field name="child_ids" can_create="False" can_write="False"/>)",
                             R"(<field name="child_ids" can_create="false" can_write="0"/>)",
                             R"(<field name="child_ids"/>)"}) {
        auto element = tabulo::views::parser::parseArch(arch);
        One2many contacts(nullptr, *element, defs, connector.get());
        contacts.setValue(Value::array({202, 204}));
        ASSERT_NE(contacts.createButt, nullptr) << arch;
        EXPECT_FALSE(contacts.createButt->isHidden()) << arch;
        // Hiding and showing again makes the widget decide anew about its buttons, a second point
        // at which the rights could wrongly take Create away.
        contacts.setInvisible(true);
        contacts.setInvisible(false);
        EXPECT_FALSE(contacts.createButt->isHidden()) << arch << ": shown again";
        QTableWidget* table = contacts.treeViewObj->table();
        ASSERT_EQ(table->rowCount(), 2) << arch;
        EXPECT_TRUE(table->horizontalHeader()->stretchLastSection()) << arch;
        // Both rows are checked, and the empty tooltip as well: no button may carry an explanation
        // of a restriction that does not apply.
        for (int row = 0; row < table->rowCount(); ++row) {
            auto* remove = qobject_cast<QPushButton*>(table->cellWidget(row, table->columnCount() - 1));
            ASSERT_NE(remove, nullptr) << arch;
            EXPECT_TRUE(remove->isEnabled()) << arch << " row " << row;
            EXPECT_TRUE(remove->toolTip().isEmpty()) << arch << " row " << row;
        }
    }
}

// A read-only list (a released bill's lines) greys its Create and Remove: drawn as in an
// editable list, they looked usable and did nothing when clicked.
TEST_P(RelationalTest, OneToManyReadOnlyDrawsCreateAndRemoveGreyed) {
    login(GetParam());
    const Value defs = connection->fieldsGet("res.partner");
    auto element = tabulo::views::parser::parseArch(R"(<field name="child_ids"/>)");
    // Two widgets from the same element with the same ids, differing only in setReadonly, so a
    // difference in colour between them can come from nothing else.
    One2many editable(nullptr, *element, defs, connector.get());
    One2many readOnly(nullptr, *element, defs, connector.get());
    for (One2many* list : {&editable, &readOnly}) list->setValue(Value::array({202, 204}));
    readOnly.setReadonly(true);
    // Draws the button into an image without needing it on screen and takes one pixel: two from
    // the left edge, half way down. That is button ground, clear of a centred caption, so two
    // buttons compare by their background.
    const auto face = [](QPushButton* button) {
        const QImage shot = button->grab().toImage();
        return shot.pixelColor(2, shot.height() / 2);
    };
    const auto removeOf = [](One2many& list) {
        QTableWidget* table = list.treeViewObj->table();
        return qobject_cast<QPushButton*>(table->cellWidget(0, table->columnCount() - 1));
    };
    ASSERT_NE(removeOf(editable), nullptr);
    ASSERT_NE(removeOf(readOnly), nullptr);
    EXPECT_FALSE(readOnly.createButt->isEnabled());
    EXPECT_FALSE(removeOf(readOnly)->isEnabled());
    EXPECT_NE(face(readOnly.createButt), face(editable.createButt)) << "Create of a read-only list looks usable";
    EXPECT_NE(face(removeOf(readOnly)), face(removeOf(editable))) << "Remove of a read-only list looks usable";
    readOnly.setReadonly(false);
    EXPECT_EQ(face(readOnly.createButt), face(editable.createButt)) << "editable again, drawn as ever";
}

TEST_P(RelationalTest, OneToManyShownAgainGivesItsListItsPagingArrowsBack) {
    login(GetParam());
    auto form = partnerForm(40);
    auto* contacts = field<One2many>(*form, "child_ids");
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(contacts->hasEmbeddedList());
    QWidget* left = contacts->treeViewObj->buttToLeft;
    QWidget* right = contacts->treeViewObj->buttToRight;
    // The arrows' state is noted before hiding, because showing again must restore it and not
    // simply show both. An arrow that was hidden for want of a page to go to has to stay hidden.
    const bool leftShown = !left->isHidden(), rightShown = !right->isHidden();
    EXPECT_TRUE(rightShown) << "forty contacts: a page to go to";
    contacts->setInvisible(true);
    EXPECT_TRUE(left->isHidden());
    EXPECT_TRUE(right->isHidden());
    contacts->setInvisible(false);
    EXPECT_EQ(!left->isHidden(), leftShown);
    EXPECT_EQ(!right->isHidden(), rightShown);
    // A second call without a hide in between has no new state to restore. It must leave the
    // arrows as the first call put them.
    contacts->setInvisible(false);
    EXPECT_EQ(!right->isHidden(), rightShown) << "shown twice is shown once";
}

TEST_P(RelationalTest, ChatterPostsEscapedTextOnTheRecordsOwnModel) {
    login(GetParam());
    auto form = openForm("product.product", true, true);
    form->loadIds(7);
    One2many* thread = nullptr;
    One2many* activities = nullptr;
    // Both panels are the same class and are told apart by odooWidgetType alone. The cast skips
    // chatter widgets of other classes.
    for (auto* widget : form->chatterWidgets) {
        if (auto* o2m = qobject_cast<One2many*>(widget)) {
            if (o2m->odooWidgetType == "mail_thread") thread = o2m;
            if (o2m->odooWidgetType == "mail_activity") activities = o2m;
        }
    }
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(activities, nullptr);
    // Fills the panels with the record's data: two messages and two activities for product 7, one
    // layout item each.
    form->showChatter();
    EXPECT_EQ(thread->messageVLay->count(), 2);
    EXPECT_EQ(activities->activityVLayout->count(), 2);
    const auto cards = activities->findChildren<QLabel*>();
    // The heading labels are found by their exact style sheet text, here and for the authors
    // below. Changing that style in the widget, even by a blank, would leave these lists empty.
    QStringList lines;
    for (auto* label : cards)
        if (label->styleSheet() == "font-weight: bold;") lines << label->text();
    EXPECT_TRUE(lines.contains("Overdue: To-Do \"\" for Administrator            Date 2026-12-01"))
        << "state capitalised, an empty summary as two quotes: " << lines.join(" / ").toStdString();
    EXPECT_TRUE(lines.contains("Planned: Call \"Check tolerances\" for Administrator            Date 2026-12-20"));
    QStringList authors;
    for (auto* label : thread->findChildren<QLabel*>())
        if (label->styleSheet() == "font-weight: bold;") authors << label->text();
    EXPECT_EQ(authors, (QStringList{"Acme Metals", ""})) << "a message without author has an empty author";

    thread->sendMessage();
    // Has every kind of character the post must convert: angle brackets, an ampersand and a line
    // break. The typed tags must reach the server as text, so they are escaped, while the newline
    // becomes a break element of the body.
    thread->textEditMess->setPlainText("Bend <b>radius</b> & tolerance\nsecond line");
    thread->sendButtonMess->click();
    const auto posts = calls("message_post");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["model"], "product.product");
    // The post is addressed to the record the form shows, as a list of one id, on the form's model
    // and not on the model of the messages.
    EXPECT_EQ(posts[0]["model_args"][0], Value::array({7}));
    EXPECT_EQ(posts[0]["model_kwargs"]["body"],
              "Bend &lt;b&gt;radius&lt;/b&gt; &amp; tolerance<br/>second line");
    EXPECT_EQ(posts[0]["model_kwargs"]["subtype"], "mail.mt_comment");
    // Gives the event loop a moment for work the post has queued before the cards are counted. Two
    // messages and the new one make three, in the layout and in the value alike.
    waitMs(10);
    EXPECT_EQ(thread->messageVLay->count(), 3);
    EXPECT_EQ(thread->value().size(), 3u);

    // a refused post keeps the composer open with its text
    server().addRule({{"match", {{"model_method", "message_post"}}}, {"action", "fault"}});
    thread->logNote();
    thread->textEditMess->setPlainText("kept");
    thread->sendButtonMess->click();
    EXPECT_EQ(thread->textEditMess->toPlainText(), "kept");
    EXPECT_FALSE(thread->textEditMess->isHidden());

    // another record: the first record's messages leave the screen
    form->loadIds(8);
    waitMs(10);
    EXPECT_EQ(thread->messageVLay->count(), 0);
}

// A panel that fails leaves Show Chatter on screen; pressed again, the panels filled the first
// time list their cards once, not twice.
TEST_P(RelationalTest, ShowChatterPressedAgainAfterAFailingPanelListsEachCardOnce) {
    login(GetParam());
    auto form = productWithChatter();
    One2many* activities = panel(*form, "mail_activity");
    One2many* thread = panel(*form, "mail_thread");
    ASSERT_NE(activities, nullptr);
    ASSERT_NE(thread, nullptr);
    const auto& widgets = form->chatterWidgets;
    // The order matters to the test: the activities must be filled before the messages fail. The
    // other way round, the first press might never reach them and a doubled list could not show.
    ASSERT_LT(std::find(widgets.begin(), widgets.end(), activities) - widgets.begin(),
              std::find(widgets.begin(), widgets.end(), thread) - widgets.begin())
        << "the activities come before the messages";
    // One failure only: "times" lets the first read of the messages fault and the second press go
    // through.
    server().addRule({{"match", {{"model", "mail.message"}, {"model_method", "read"}}}, {"action", "fault"}, {"times", 1}});
    form->chatterButton->click();
    EXPECT_EQ(popups.size(), 1u) << "the failing read is shown once";
    ASSERT_FALSE(form->chatterButton->isHidden()) << "Show Chatter stays for another try";
    EXPECT_EQ(activities->activityVLayout->count(), 2);
    // The second press fills the activities again. If the panel added to its cards without
    // clearing them first, the count would be 4 and not 2.
    form->chatterButton->click();
    EXPECT_TRUE(form->chatterButton->isHidden());
    EXPECT_EQ(activities->activityVLayout->count(), 2) << "each activity once";
    EXPECT_EQ(thread->messageVLay->count(), 2);
}

// Walks through one record's follower states with the same check after each step: one follower,
// two after following, one after leaving, none after the last is unticked.
TEST_P(RelationalTest, FollowersFollowLeaveAndListTheRecordsFollowers) {
    login(GetParam());
    auto form = productWithChatter();
    One2many* followers = panel(*form, "mail_followers");
    ASSERT_NE(followers, nullptr);
    ASSERT_NE(followers->followButton, nullptr);
    ASSERT_NE(followers->buttonFollowersCount, nullptr);
    EXPECT_FALSE(followers->hasEmbeddedList());
    form->showChatter();
    // Turns the menu into plain strings: separators become "--" and a ticked entry gets " [x]", so
    // order, text and tick are compared in one go.
    auto entries = [&] {
        QStringList out;
        for (QAction* action : followers->toolmenu->actions())
            out << (action->isSeparator() ? QStringLiteral("--")
                                          : action->text() + (action->isChecked() ? QStringLiteral(" [x]") : QString()));
        return out;
    };
    // Checks all the places that show the state together: the flag, the button's caption and
    // colour, the counter, and the menu. They must agree after each step, so a step that refreshed
    // some of them would fail here.
    auto expectState = [&](bool following, int count, const QStringList& people) {
        EXPECT_EQ(followers->following(), following);
        EXPECT_EQ(followers->followButton->text(), following ? "Following" : "UnFollowing");
        const std::string style = tabulo::utils_odoo_conn::constants::BUTTON_STYLE() + (following ? "" : "background-color: red;");
        EXPECT_EQ(followers->followButton->styleSheet().toStdString(), style);
        EXPECT_EQ(followers->buttonFollowersCount->text(), QString::number(count));
        EXPECT_EQ(entries(), QStringList({"Add Followers", "Add Channels", "--"}) + people);
    };
    // the administrator's partner does not follow the bracket; its supplier does
    expectState(false, 1, {"User: Acme Metals [x]"});

    // The same button follows or leaves, depending on the current state. The first click goes from
    // not following to following, the second one below goes back.
    followers->followButton->click();
    const auto subscribed = calls("message_subscribe");
    ASSERT_EQ(subscribed.size(), 1u);
    EXPECT_EQ(subscribed[0]["model"], "product.product");
    EXPECT_EQ(subscribed[0]["model_args"], Value::parse("[[7], [3]]")) << "the record, and the user's partner";
    EXPECT_TRUE(calls("create").empty()) << "no follower record is made by hand";
    expectState(true, 2, {"User: Acme Metals [x]", "User: Administrator [x]"});
    EXPECT_EQ(followers->value().size(), 2u);

    followers->followButton->click();
    ASSERT_EQ(calls("message_unsubscribe").size(), 1u);
    EXPECT_EQ(calls("message_unsubscribe")[0]["model_args"], Value::parse("[[7], [3]]"));
    expectState(false, 1, {"User: Acme Metals [x]"});

    // unticking a follower takes it off the record
    followers->toolmenu->actions().last()->setChecked(false);
    // The log still holds the earlier call, so the new one is at index 1, now for partner 40 and
    // not for the user's own partner 3. setChecked emits toggled and not triggered, so the panel
    // has to react to the former.
    ASSERT_EQ(calls("message_unsubscribe").size(), 2u);
    EXPECT_EQ(calls("message_unsubscribe")[1]["model_args"], Value::parse("[[7], [40]]"));
    expectState(false, 0, {});
    EXPECT_TRUE(server().records("mail.followers").empty());

    LogCapture log;
    followers->toolmenu->actions()[0]->trigger();
    followers->toolmenu->actions()[1]->trigger();
    EXPECT_EQ(log.matching("Not implemented add follower").size(), 1u);
    EXPECT_EQ(log.matching("Not implemented add channel").size(), 1u);

    // a record not yet made has nobody to follow it: the button does nothing
    form->loadIds();
    // Loading without ids puts the form on a new record. Had the panel kept id 7, the click below
    // would subscribe the user to the product shown before.
    EXPECT_EQ(followers->parentId, Value::array()) << "the widgets belong to no record now, not to the bracket";
    server().clearLog();
    followers->followButton->click();
    EXPECT_TRUE(calls("message_subscribe").empty());
}

TEST_P(RelationalTest, AUserWithoutPartnerCannotFollow) {
    login(GetParam());
    // Answers reads of the user with partner_id false, Odoo's form of an empty link. The rule is
    // in place before the form is built, so a read made while building the form gets this answer
    // too.
    server().addRule({{"match", {{"model", "res.users"}, {"model_method", "read"}}},
                      {"action", "result"},
                      {"result", Value::parse(R"([{"id": 2, "partner_id": false}])")}});
    auto form = productWithChatter();
    One2many* followers = panel(*form, "mail_followers");
    ASSERT_NE(followers, nullptr);
    form->showChatter();
    EXPECT_EQ(followers->followButton->text(), "UnFollowing");
    followers->followButton->click();
    EXPECT_TRUE(calls("message_subscribe").empty());
    // The counter still shows the record's one existing follower; the user without a partner is
    // not added to it.
    EXPECT_EQ(followers->buttonFollowersCount->text(), "1");
}

TEST_P(RelationalTest, ToManyFieldsInAListCellShowTheirRecordsNames) {
    login(GetParam());
    const Value defs = connection->fieldsGet("res.partner");
    auto children = tabulo::views::parser::parseArch(R"(<field name="child_ids"/>)");
    auto categories = tabulo::views::parser::parseArch(R"(<field name="category_id"/>)");
    // Built with "tree" as the last argument, for use in a list's cell: no embedded list is
    // created and the widget shows the records' names joined into one text.
    One2many contacts(nullptr, *children, defs, connector.get(), false, "tree");
    Many2many tags(nullptr, *categories, defs, connector.get(), false, "tree");
    EXPECT_FALSE(contacts.hasEmbeddedList());
    EXPECT_EQ(tags.treeViewObj, nullptr);
    // One line of the table: the widget through its common base, a pointer to its loaded_ids, the
    // ids to set and the text expected. The pointer is read after setValue, so it sees the ids of
    // that step.
    struct Case {
        tabulo::objects::OdooFieldTemplate* widget;
        const std::vector<int64_t>* loaded;
        Value ids;
        std::string names;
    };
    // The empty cases come after the filled ones on the same widgets. They show that names and ids
    // of the former value are cleared, which a new widget could not prove.
    const Case cases[] = {
        {&contacts, &contacts.loaded_ids, Value::array({202, 204}), "Ben Jones | Dev Taylor"},
        {&tags, &tags.loaded_ids, Value::array({60, 62}), "Supplier | Prospect"},
        {&contacts, &contacts.loaded_ids, Value::array(), ""},
        {&tags, &tags.loaded_ids, Value::array(), ""},
    };
    for (const auto& c : cases) {
        // The reads are counted before and after, so earlier steps do not matter. Two ids cost one
        // read together, not one each, and an empty list costs none.
        const size_t reads = calls("read").size();
        c.widget->setValue(c.ids);
        EXPECT_EQ(c.widget->valueInterface(), c.names);
        EXPECT_EQ(c.widget->value(), c.ids);
        std::vector<int64_t> expected;
        for (const auto& id : c.ids) expected.push_back(id.get<int64_t>());
        EXPECT_EQ(*c.loaded, expected) << "the ids the names were read for";
        EXPECT_EQ(calls("read").size(), reads + (c.ids.empty() ? 0 : 1)) << "no ids, no read";
    }
}

TEST_P(RelationalTest, ChatterAttachmentsShowTheirPictureAndADownloadButton) {
    login(GetParam());
    // The triple starting with 6 is Odoo's command to replace a relation's whole content, so
    // message 90 ends up with attachment 20 and no other.
    connection->write("mail.message", Value{{"attachment_ids", Value::array({Value::array({6, false, Value::array({20})})})}},
                      Value::array({90}));
    auto form = openForm("product.product", true, true);
    form->loadIds(7);
    form->showChatter();
    QPushButton* download = nullptr;
    for (auto* widget : form->chatterWidgets)
        for (auto* button : widget->findChildren<QPushButton*>())
            if (button->text() == "Download") download = button;
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->styleSheet().toStdString(), tabulo::utils_odoo_conn::constants::BUTTON_STYLE() + "max-width: 100px;");
}

TEST_P(RelationalTest, ChatterMessagesDrawWhatTheirMarkupAsksWithinTheBounds) {
    login(GetParam());
    // a picture of 84 bytes declaring 125 MB, cells spanning 30000 columns, spacing of 2e9
    std::string body = "<p>Plan " + carried(gifOnScreen(5600, 5600), "gif") + "</p><table cellspacing=\"2000000000\">";
    // Thirty rows with the same oversized span and padding, so that limits must hold for the sum
    // of the rows as well as for a single cell.
    for (int i = 0; i < 30; ++i) body += "<tr><td colspan=\"30000\" style=\"padding:2000000000px\">x</td></tr>";
    body += "</table><img width=\"100000\" height=\"100000\" src=\"\">";
    connection->write("mail.message", Value{{"body", body}}, Value::array({90}));
    auto form = productWithChatter();
    One2many* thread = panel(*form, "mail_thread");
    ASSERT_NE(thread, nullptr);
    form->showChatter();
    QStringList bodies;
    // The composer is a QTextEdit too and is skipped; what remains are the message bodies, two for
    // this product.
    for (auto* box : thread->findChildren<QTextEdit*>()) {
        if (box == thread->textEditMess) continue;
        bodies << box->toPlainText();
        // as high as its text (30 rows of the bounds' spacing and padding, a picture's height)
        EXPECT_GT(box->height(), 0);
        EXPECT_LT(box->height(), 1 << 16);
        // The height must stay below 65536 and the ideal width below 6144. Taking the markup's
        // numbers as they are would go far beyond both: one cell's padding alone asks for
        // 2000000000.
        EXPECT_LT(box->document()->idealWidth(), 3 * 2048);
        for (QTextFrame* frame : box->document()->rootFrame()->childFrames())
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                EXPECT_EQ(table->columns(), 1);
            }
    }
    // Asserted so that the loop above is known to have seen both messages. The picture is then
    // expected as the words "[picture]" in its place in the text.
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_TRUE(bodies.join("|").contains("Plan [picture]")) << bodies.join("|").toStdString();
}

TEST_P(RelationalTest, ChatterDownloadProposesTheStemAndFiltersByTheExtension) {
    login(GetParam());
    auto form = productWithChatter();
    One2many* thread = panel(*form, "mail_thread");
    ASSERT_NE(thread, nullptr);
    QTemporaryDir dir;
    const QString target = dir.filePath("saved.bin");
    QString proposed, filter;
    QString answer = target;
    tabulo::utils_odoo_conn::setFileDialogs({{}, [&](const QString&, const QString& start, const QString& types) {
                                                 proposed = start;
                                                 filter = types;
                                                 return answer;
                                             }, {}});
    struct Case {
        const char* name;
        const char* stem;
        const char* filter;
    };
    // The split is at the last dot of the file name: "archive.tar.gz" gives "archive.tar" and
    // "*.gz". Dots that only lead the name do not count, so ".bashrc" stays whole, and neither
    // does a dot in a directory, as in "dir.v2/readme". Without an extension the filter is "*".
    const Case cases[] = {
        {"drawing.png", "drawing", "*.png"},
        {"notes", "notes", "*"},
        {"archive.tar.gz", "archive.tar", "*.gz"},
        {".bashrc", ".bashrc", "*"},
        {"..profile", "..profile", "*"},
        {"dir.v2/readme", "dir.v2/readme", "*"},
    };
    for (const auto& c : cases) {
        // Removed before each case, so that a file found afterwards was written by this case and
        // not by the one before.
        QFile::remove(target);
        thread->downloadImage(QByteArray("SGVsbG8="), QString::fromLatin1(c.name));
        EXPECT_EQ(proposed.toStdString(), c.stem) << c.name;
        EXPECT_EQ(filter.toStdString(), c.filter) << c.name;
        QFile saved(target);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(saved.readAll(), QByteArray("Hello")) << c.name;
    }
    // a cancelled dialog and a content that is not base64 write nothing
    QFile::remove(target);
    // An empty path is how Qt's file dialogs report a cancel.
    answer.clear();
    thread->downloadImage(QByteArray("SGVsbG8="), QStringLiteral("a.txt"));
    // The dialog answers with a path again, so in this step the undecodable content is the sole
    // reason for writing nothing. The absent file then covers both steps.
    answer = target;
    thread->downloadImage(QByteArray("not base64!"), QStringLiteral("a.txt"));
    EXPECT_FALSE(QFile::exists(target));
    tabulo::utils_odoo_conn::setFileDialogs({});
}

// Runs each test of the suite once for every value listed. A further value needs login() to accept
// it and the expectations above to hold for it too.
INSTANTIATE_TEST_SUITE_P(Versions, RelationalTest, ::testing::Values(18, 19, 20));

}  // namespace
}  // namespace tabulo_test
