// Linking CAD properties to relations (drop, button, double-click, mapProperty), the ticks
// and the selections kept in step.
#include <gtest/gtest.h>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableWidget>

#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_app_larkspan/mapping_dialog/cad_property_list.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"
#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "mapping_dialog_harness.h"

namespace mapping_dialog_test {
namespace {

// Null when no item has exactly this text. Callers use the result without a check, so they must
// ask for names the harness lists.
QListWidgetItem* propertyItem(MappingDialog& dialog, const char* name) {
    auto found = dialog.cad_list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// Tells a cell without an item, "(none)", from one whose item has an empty text. An unlinked
// relation is expected to give the empty text.
std::string cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().toStdString() : "(none)";
}

TEST(MappingDialogLinks, MapPropertyMakesALinkWithTheDefaultFunctions) {
    MappingHarness h;
    auto dialog = h.make();
    EXPECT_EQ(dialog->mapProperty("Part Number", "default_code"), "");
    // A reference into the dialog's own values. It is last read before the next mapProperty(),
    // which may change the list it points into.
    const Value& link = dialog->values()["mapping"]["inventor"][0];
    EXPECT_EQ(link["cad"], "Part Number");
    EXPECT_EQ(link["erp_field"], "default_code");
    // The caller gave no function, so the link starts with the template made for its field, and
    // the editor shows that same text.
    EXPECT_EQ(link["to_erp"], kestro_app_larkspan::to_erp_template("default_code"));
    EXPECT_EQ(cell(dialog->link_table, 0, 0), "User's language");
    EXPECT_EQ(cell(dialog->link_table, 0, 1), "Part Number");
    EXPECT_EQ(text(dialog->relations_label), "CAD relations of default_code (Internal Reference)");
    EXPECT_EQ(dialog->to_erp_editor->toPlainText().toStdString(), link["to_erp"].get<std::string>());
    EXPECT_EQ(dialog->mapProperty("Part Number", "default_code"), "");  // already there: unchanged
    EXPECT_EQ(dialog->values()["mapping"]["inventor"].size(), 1u);
}

// A field the CAD's own defaults fill without a link shows the property it is read from, set apart
// from a link, until a property is linked to it; the application gives each CAD's defaults.
TEST(MappingDialogLinks, AFieldTheCadsDefaultsFillShowsWhereItIsReadFrom) {
    MappingHarness h;
    // These are the application's real defaults, not scripted ones, so the texts below depend on
    // them. They are set before make(), which passes on a defaults callback only when there are
    // some.
    h.defaults["inventor"] = kestro_app_larkspan::cad_default_links("inventor");
    auto dialog = h.make();
    dialog->_selectField("default_code");
    // default_code is not translatable and so has one relation. The default is shown in that row
    // rather than in an extra one.
    ASSERT_EQ(dialog->link_table->rowCount(), 1);
    const QTableWidgetItem* shown = dialog->link_table->item(0, 1);
    EXPECT_EQ(shown->text().toStdString(), "Part Number (the CAD's default)");
    EXPECT_TRUE(shown->font().italic());
    EXPECT_NE(shown->toolTip().toStdString().find("reads default_code from the property \"Part Number\""),
              std::string::npos)
        << shown->toolTip().toStdString();
    EXPECT_TRUE(dialog->values()["mapping"]["inventor"].empty()) << "the default is no link of the company's";
    // A field the defaults do not read shows its empty relation.
    dialog->_selectField("weight");
    EXPECT_EQ(cell(dialog->link_table, 0, 1), "");
    // Its default property linked to another field: the field is still read from it, and says so.
    EXPECT_EQ(dialog->mapProperty("Part Number", "weight"), "");
    // Linking to weight moved the dialog to that field, so default_code has to be selected again
    // before its row can be read.
    dialog->_selectField("default_code");
    EXPECT_EQ(cell(dialog->link_table, 0, 1), "Part Number (the CAD's default)");
    EXPECT_NE(dialog->link_table->item(0, 1)->toolTip().toStdString().find(
                  "Your company's link of \"Part Number\" to weight leaves it so: the property feeds both."),
              std::string::npos)
        << dialog->link_table->item(0, 1)->toolTip().toStdString();
    // A property linked to it: the link, as any other.
    EXPECT_EQ(dialog->mapProperty("Description", "default_code"), "");
    // The company's link takes the place of the default in the same row, and the italics that set
    // the default apart go with it.
    EXPECT_EQ(cell(dialog->link_table, 0, 1), "Description");
    EXPECT_FALSE(dialog->link_table->item(0, 1)->font().italic());
    // Each CAD's defaults as its template reads them.
    for (const auto& [cad, property] : std::vector<std::pair<std::string, std::string>>{
             {"inventor", "Part Number"}, {"solidedge", "Subject"}, {"solidworks", "default_code"}}) {
        const auto links = kestro_app_larkspan::cad_default_links(cad);
        EXPECT_NE(std::find(links.begin(), links.end(), std::make_pair(property, std::string("default_code"))), links.end())
            << cad;
    }
}

// Inventor's list gives its properties by their prefixed names, its defaults read them by the
// names Inventor shows: the default of a field and the company's link of its property to another
// field are shown as the one property they are.
TEST(MappingDialogLinks, ADefaultAndALinkOfItsPropertyByItsOtherNameAreShownAsOne) {
    const std::string partNumber = "PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties";
    MappingHarness h;
    h.defaults["inventor"] = kestro_app_larkspan::cad_default_links("inventor");
    // Translates the default's name into the one in the property list: "Part Number" becomes the
    // long name above. Without it the two names could not be recognised as one property.
    h.listedNames = kestro_app_larkspan::cad_mapping_name;
    h.properties["inventor"] = {partNumber, "Mass"};
    auto dialog = h.make();
    dialog->_selectField("default_code");
    // Fetches the item anew at each call, because selecting a field can replace the table's items
    // and a kept pointer might then dangle.
    const auto tip = [&] { return dialog->link_table->item(0, 1)->toolTip().toStdString(); };
    EXPECT_EQ(cell(dialog->link_table, 0, 1), "Part Number (the CAD's default)");
    EXPECT_NE(tip().find("from the property \"Part Number\" of this CAD's files (listed as \"" + partNumber +
                         "\"): the CAD's default."),
              std::string::npos)
        << tip();
    EXPECT_EQ(tip().find("feeds both"), std::string::npos) << "no link of it yet";
    EXPECT_EQ(dialog->mapProperty(partNumber, "weight"), "");
    dialog->_selectField("default_code");
    EXPECT_EQ(cell(dialog->link_table, 0, 1), "Part Number (the CAD's default)");
    // The link was made by the listed name and the default by the shown one. That the tooltip
    // joins them proves that they are compared after translation, not as written.
    EXPECT_NE(tip().find("Your company's link of \"" + partNumber + "\" to weight leaves it so: the property feeds both."),
              std::string::npos)
        << tip();
}

TEST(MappingDialogLinks, MapPropertyAnswersWhyItCouldNotLink) {
    MappingHarness h;
    auto dialog = h.make();
    // Occupies Part Number, which the last two cases below need in order to be refused.
    ASSERT_EQ(dialog->mapProperty("Part Number", "default_code"), "");
    struct Case {
        const char* property;
        const char* field;
        const char* language;
        const char* reason;
    };
    // An answer is empty on success and otherwise gives the reason. Property names are
    // case-sensitive, so "mass" does not find "Mass". The field weight is not translatable and has
    // just the relation without a language, which is why fr_FR is refused there.
    const Case cases[] = {
        {"Mass", "nothing", "", "the ERP has no field nothing"},
        {"mass", "weight", "", "the file has no property mass (read: Part Number, Description, Mass)"},
        {"Mass", "weight", "fr_FR", "weight has no relation for the language 'fr_FR'"},
        // Choosing a linked property shows its own field first; the link is never moved.
        {"Part Number", "weight", "", "Part Number not linked to weight"},
        {"Part Number", "name", "fr_FR", "Part Number is already linked: one ERP field per CAD property."},
    };
    for (const auto& c : cases) EXPECT_EQ(dialog->mapProperty(c.property, c.field, c.language), c.reason) << c.reason;
    // None of the five refusals added or changed an entry: the link made at the start is still
    // alone.
    EXPECT_EQ(dialog->values()["mapping"]["inventor"].size(), 1u);
    EXPECT_EQ(dialog->mapProperty("Description", "name", "de_DE"), "");
    // Links are appended in the order they are made, so this one is at index 1.
    EXPECT_EQ(dialog->values()["mapping"]["inventor"][1]["language"], "de_DE");
}

TEST(MappingDialogLinks, ButtonAndDoubleClickSetTheSelectedProperty) {
    MappingHarness h;
    auto dialog = h.make();
    dialog->_selectField("name");
    // Button 0 sets the selected property into the selected relation and button 1, used further
    // down, empties it. With no property chosen the click can only explain itself.
    dialog->relation_buttons[0]->click();  // no property selected
    EXPECT_EQ(text(dialog->error_label), "Select a CAD property and a relation.");
    dialog->cad_list->setCurrentItem(propertyItem(*dialog, "Description"));
    // The double-click names its own row, 2 for de_DE, without a selection made first. It comes
    // from column 0, yet the property lands in column 1.
    Q_EMIT dialog->link_table->cellDoubleClicked(2, 0);
    EXPECT_EQ(cell(dialog->link_table, 2, 1), "Description");
    EXPECT_EQ(dialog->link_table->currentRow(), 2);
    // The complaint from the first click must go once a link succeeds.
    EXPECT_TRUE(dialog->error_label->text().isEmpty());

    dialog->cad_list->setCurrentItem(propertyItem(*dialog, "Mass"));
    // Row 0 has no link yet, so selecting it leaves Mass chosen in the property list. Selecting a
    // linked relation would choose that link's property instead.
    dialog->link_table->selectRow(0);
    dialog->relation_buttons[0]->click();  // the click's flag is no row: the relation selected
    EXPECT_EQ(cell(dialog->link_table, 0, 1), "Mass");

    dialog->link_table->selectRow(0);
    dialog->relation_buttons[1]->click();
    EXPECT_EQ(cell(dialog->link_table, 0, 1), "");
    // Of the two links made, the one for de_DE is left: emptying a relation removes its entry
    // rather than keeping one without a property.
    EXPECT_EQ(dialog->values()["mapping"]["inventor"].size(), 1u);
}

TEST(MappingDialogLinks, AFreePropertyReplacesTheOneOfARelationAndKeepsItsFunctions) {
    MappingHarness h;
    auto dialog = h.make();
    ASSERT_EQ(dialog->mapProperty("Mass", "weight"), "");
    // A text unlike the template, so that it can be recognised after the property has been
    // replaced.
    dialog->to_cad_editor->setPlainText("def back(v):\n    return v\n");
    // The relation is already taken by Mass. A free property may still be dropped on it and takes
    // over.
    EXPECT_TRUE(dialog->canDrop("cad", "Description", 0));
    EXPECT_TRUE(dialog->canDrop("cad", "Mass", 0));  // onto its own relation
    // The first argument names where the drag comes from, and a source other than the property
    // list is refused even with a valid name.
    EXPECT_FALSE(dialog->canDrop("file", "Description", 0));
    dialog->dropped("cad", "Description", 0);
    // Still index 0: the existing link got a new property, and no second link was added. Its
    // functions belong to the link, so they stay.
    const Value& link = dialog->values()["mapping"]["inventor"][0];
    EXPECT_EQ(link["cad"], "Description");
    EXPECT_EQ(link["to_cad"], "def back(v):\n    return v\n");
    EXPECT_TRUE(dialog->canDrop("cad", "Mass", 0));  // free again
}

TEST(MappingDialogLinks, ADropBelowTheRelationsGoesIntoTheSelectedOrTheFirstEmptyOne) {
    MappingHarness h;
    auto dialog = h.make();
    dialog->_selectField("name");  // relations '', fr_FR, de_DE
    // Row -1 stands for a position below the last relation. With no links yet, the drop goes to
    // row 0.
    EXPECT_EQ(dialog->dropRow(-1), 0);
    dialog->link_table->selectRow(1);
    // A selected relation wins over the first empty one, which would be row 0 here.
    EXPECT_EQ(dialog->dropRow(-1), 1);
    dialog->link_table->clearSelection();
    ASSERT_EQ(dialog->mapProperty("Part Number", "name"), "");
    // Clears the selection so that the rule of the first empty relation decides. Row 0 is filled
    // by now, which makes row 1 the answer.
    dialog->link_table->clearSelection();
    EXPECT_EQ(dialog->dropRow(-1), 1);
    ASSERT_EQ(dialog->mapProperty("Mass", "name", "fr_FR"), "");
    ASSERT_EQ(dialog->mapProperty("Description", "name", "de_DE"), "");
    dialog->link_table->clearSelection();
    // All three relations are filled and none is selected, so there is no target, and canDrop()
    // has to refuse as well. Picking a row anyway would overwrite a link the user did not point
    // at.
    EXPECT_EQ(dialog->dropRow(-1), -1);
    EXPECT_FALSE(dialog->canDrop("cad", "Other", -1));
}

TEST(MappingDialogLinks, DragsOverTheTableColourTheTargetAndDropIntoIt) {
    MappingHarness h;
    auto dialog = h.make();
    dialog->resize(1100, 760);
    dialog->_selectField("name");
    QTableWidget* table = dialog->link_table;
    auto* linkTable = dialog->link_table;
    QWidget* viewport = table->viewport();
    // Forty pixels under the last relation, so the position hits no row and the target has to fall
    // back to the first empty one, row 0.
    const QPoint below(5, table->rowViewportPosition(2) + table->rowHeight(2) + 40);
    QMimeData data;
    // A drag carries the bare property name under the application's own MIME type.
    data.setData(kestro_app_larkspan::CAD_MIME, QByteArray("Mass"));

    // Sent to the viewport, as that is the widget of an item view on which drags and drops arrive.
    QDragEnterEvent enter(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(linkTable->marked(), 0);
    // The colour shows where the drop will land, which matters here because the pointer is not
    // over that row.
    EXPECT_EQ(table->item(0, 1)->background().color().name(), "#cfe8ff");

    QMimeData foreign;
    // The same word as plain text, as a drag from elsewhere might bring it. The type decides, not
    // the text, and the mark left by the accepted drag must disappear.
    foreign.setText("Mass");
    QDragMoveEvent refused(below, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(linkTable->marked(), -1);
    EXPECT_EQ(table->item(0, 1)->background().style(), Qt::NoBrush);

    // The drop follows a refused move, so the target has to be worked out again from the drop's
    // own position and data.
    QDropEvent drop(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(linkTable->marked(), -1);
    EXPECT_EQ(cell(table, 0, 1), "Mass");
}

TEST(MappingDialogLinks, ThePropertyListDragsOneNameAndTicksThoseInUse) {
    MappingHarness h;
    auto dialog = h.make();
    ASSERT_EQ(dialog->mapProperty("Mass", "weight"), "");
    // Two rows are handed over, Mass first and Part Number second, but a drag carries one
    // property: the first index gives the name.
    QModelIndexList rows{dialog->cad_list->model()->index(2, 0), dialog->cad_list->model()->index(0, 0)};
    // mimeData() returns a new object that belongs to the caller.
    std::unique_ptr<QMimeData> data(dialog->cad_list->model()->mimeData(rows));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(kestro_app_larkspan::CAD_MIME), QByteArray("Mass"));
    EXPECT_EQ(dialog->cad_list->dragDropMode(), QAbstractItemView::DragOnly);

    EXPECT_EQ(propertyItem(*dialog, "Mass")->data(Qt::UserRole).toBool(), true);
    EXPECT_EQ(propertyItem(*dialog, "Mass")->toolTip(), "Used by a link");
    EXPECT_EQ(propertyItem(*dialog, "Description")->data(Qt::UserRole).toBool(), false);
    // weight has a single relation, so one link makes it "full".
    EXPECT_EQ(dialog->erp_table->item(2, 0)->data(Qt::UserRole).toString(), "full");
    EXPECT_EQ(dialog->erp_table->item(2, 0)->toolTip(), "Linked");

    // name has three relations and this fills one, so the field is "partial" and its tooltip lists
    // the two still missing, the one without a language as "User's language".
    ASSERT_EQ(dialog->mapProperty("Description", "name", "fr_FR"), "");
    EXPECT_EQ(dialog->erp_table->item(1, 0)->data(Qt::UserRole).toString(), "partial");
    EXPECT_EQ(dialog->erp_table->item(1, 0)->toolTip(), "Linked; missing: User's language, de_DE");
    EXPECT_EQ(dialog->erp_table->item(0, 0)->data(Qt::UserRole).toString(), "");
}

// A style whose tick is a plain square of one colour.
class SquareTicks : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style it is given, so nothing has to delete it
    // here.
    explicit SquareTicks(Qt::GlobalColor colour) : QProxyStyle(QStyleFactory::create("Fusion")), colour_(colour) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        // Other icons come from the base style. Only the one used as the tick is replaced, so its
        // colour tells which style drew it.
        if (icon != SP_DialogApplyButton) return QProxyStyle::standardIcon(icon, option, widget);
        QPixmap square(16, 16);
        square.fill(colour_);
        return QIcon(square);
    }

private:
    QColor colour_;
};

// Reads the centre of the icon, where a filled square has its plain colour, whatever happens at
// the edges.
QRgb middle(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixel(8, 8); }

TEST(MappingDialogLinks, TheTicksAreTheStylesOwnAfterAChangeOfStyle) {
    // Declared before the dialog so that they outlive it: QWidget::setStyle() does not take
    // ownership of the style.
    SquareTicks green(Qt::green);
    SquareTicks blue(Qt::blue);
    MappingHarness h;
    auto dialog = h.make();
    dialog->setStyle(&green);
    ASSERT_EQ(dialog->mapProperty("Mass", "weight"), "");
    EXPECT_EQ(middle(propertyItem(*dialog, "Mass")->icon()), QColor(Qt::green).rgb());
    EXPECT_EQ(middle(dialog->erp_table->item(2, 0)->icon()), QColor(Qt::green).rgb());

    // The ticks of Mass and weight were drawn green before this. They must turn blue too, which
    // fails if an icon made under the first style is kept and used again.
    dialog->setStyle(&blue);
    ASSERT_EQ(dialog->mapProperty("Description", "name", "fr_FR"), "");
    EXPECT_EQ(middle(propertyItem(*dialog, "Mass")->icon()), QColor(Qt::blue).rgb());
    EXPECT_EQ(middle(dialog->erp_table->item(2, 0)->icon()), QColor(Qt::blue).rgb());
    // A field with relations missing has its own colour in place of the style's tick, so it does
    // not follow the change of style.
    EXPECT_EQ(middle(dialog->erp_table->item(1, 0)->icon()),
              QColor(QString::fromLatin1(kestro_app_larkspan::PARTIAL_COLOR)).rgb());
}

TEST(MappingDialogLinks, ChoosingAPropertyOrARelationBringsTheOtherIntoView) {
    MappingHarness h;
    auto dialog = h.make();
    ASSERT_EQ(dialog->mapProperty("Mass", "weight"), "");
    ASSERT_EQ(dialog->mapProperty("Description", "name", "de_DE"), "");
    // Moves away from weight, so that the choice of Mass below has to bring that field back
    // itself.
    dialog->_selectField("default_code");
    dialog->cad_list->setCurrentItem(propertyItem(*dialog, "Mass"));
    // From property to relation: Mass is linked to weight, so the field, its row 0 and the link
    // all become current.
    EXPECT_EQ(dialog->currentField(), "weight");
    EXPECT_EQ(dialog->link_table->currentRow(), 0);
    ASSERT_NE(dialog->currentLink(), nullptr);
    EXPECT_EQ((*dialog->currentLink())["cad"], "Mass");

    dialog->_selectField("name");
    // The other direction: choosing a linked relation selects its property in the list, and the
    // field must stay on name while the two selections follow each other.
    dialog->link_table->selectRow(2);  // de_DE
    EXPECT_EQ(dialog->cad_list->currentItem()->text(), "Description");
    EXPECT_EQ(dialog->currentField(), "name");
    dialog->link_table->selectRow(1);  // fr_FR: no link, the list keeps its item
    EXPECT_EQ(dialog->cad_list->currentItem()->text(), "Description");
    EXPECT_EQ(dialog->currentLink(), nullptr);
    // With no current link there is nothing an edit could be stored in, so the editor is locked.
    EXPECT_TRUE(dialog->to_erp_editor->isReadOnly());
}

}  // namespace
}  // namespace mapping_dialog_test
