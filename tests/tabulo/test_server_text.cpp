// Every text of the server a form or a list shows (a field's title and help, a selection's
// labels, a record's name, a tag, a button's help, the words of the arch, a page's title) is
// shown as plain text or through the inert road, never read as markup that loads what it
// names. The hostile text names a local picture 2000 pixels wide: a widget, a tooltip or a
// cell that loaded it would be that wide.
#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>
#include <string>
#include <vector>

#include "tabulo/views/tree_list_obj.h"
#include "tabulo/widgets/status_bar.h"
#include "views_fixture.h"

namespace {

using common::Value;

// Whether Qt, reading `text` in `format` as a label or a tooltip's label does, loads the picture.
bool loadsPicture(const QString& text, Qt::TextFormat format) {
    QLabel probe;
    probe.setTextFormat(format);
    probe.setText(text);
    return probe.sizeHint().width() >= 1500;
}

class ServerText : public tabulo_test::FormServerTest {
protected:
    void SetUp() override {
        FormServerTest::SetUp();
        ASSERT_TRUE(tabulo_test::writeFile(dir.filePath("wide.png"), tabulo_test::pngOf(2000, 10, Qt::red)));
        hostile = "<img src=\"" + QUrl::fromLocalFile(dir.filePath("wide.png")).toString().toStdString() + "\">VIP";
        ASSERT_TRUE(loadsPicture(QString::fromStdString(hostile), Qt::AutoText)) << "the probe sees a loaded picture";
    }
    // The hostile text as an attribute value of an arch.
    std::string attribute() const {
        std::string out;
        for (char c : hostile) {
            if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else if (c == '"') out += "&quot;";
            else out += c;
        }
        return out;
    }
    // The model's definitions with the hostile text for every title, help and selection label.
    Value hostileDefinitions(const std::string& model) {
        Value defs = connection->fieldsGet(model);
        for (auto& [name, definition] : defs.items()) {
            definition["string"] = hostile;
            definition["help"] = hostile;
            if (definition.contains("selection") && definition["selection"].is_array())
                for (auto& pair : definition["selection"])
                    if (pair.is_array() && pair.size() == 2) pair[1] = hostile + " " + pair[0].get<std::string>();
        }
        return defs;
    }

    // Every text `root` and its widgets show that Qt may read as markup, checked; "VIP" counts
    // the texts that carried the hostile words (the walk reached them).
    void walk(QWidget* root) {
        auto check = [this](QWidget* w, const char* what, const QString& text, Qt::TextFormat format) {
            if (text.contains(QLatin1String("VIP"))) ++reached;
            if (loadsPicture(text, format))
                faults.push_back(std::string(w->metaObject()->className()) + " " + what + ": " + text.left(120).toStdString());
        };
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.push_back(root);
        for (QWidget* w : widgets) {
            if (auto* bar = qobject_cast<tabulo::widgets::StatusBar*>(w)) {
                // its tooltip is the state under the pointer
                for (int x = 1; x < bar->width(); x += 20) {
                    QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), bar->mapToGlobal(QPointF(x, 5)), Qt::NoButton,
                                     Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(bar, &move);
                    check(w, "state tooltip", bar->toolTip(), Qt::AutoText);
                }
            }
            check(w, "tooltip", w->toolTip(), Qt::AutoText);
            check(w, "what's this", w->whatsThis(), Qt::AutoText);
            for (QAction* action : w->actions()) check(w, "action tooltip", action->toolTip(), Qt::AutoText);
            if (auto* label = qobject_cast<QLabel*>(w)) check(w, "text", label->text(), label->textFormat());
            if (auto* tabs = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < tabs->count(); ++i) check(w, "tab tooltip", tabs->tabToolTip(i), Qt::AutoText);
            if (auto* edit = qobject_cast<QTextEdit*>(w)) {
                if (edit->toPlainText().contains(QLatin1String("VIP"))) ++reached;
                if (edit->document()->idealWidth() >= 1500)
                    faults.push_back("QTextEdit document: " + edit->toPlainText().left(120).toStdString());
            }
            if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
                const QAbstractItemModel* model = view->model();
                for (int r = 0; r < model->rowCount(); ++r)
                    for (int c = 0; c < model->columnCount(); ++c) {
                        const QModelIndex index = model->index(r, c);
                        check(w, "cell tooltip", index.data(Qt::ToolTipRole).toString(), Qt::AutoText);
                        check(w, "cell what's this", index.data(Qt::WhatsThisRole).toString(), Qt::AutoText);
                        if (index.data(Qt::DisplayRole).toString().contains(QLatin1String("VIP"))) ++reached;
                    }
            }
        }
    }

    QTemporaryDir dir;
    std::string hostile;
    std::vector<std::string> faults;
    int reached = 0;
};

TEST_F(ServerText, EveryWidgetKindShowsTheServersTextWithoutReadingItsMarkup) {
    login(18);
    // The records' own names and values hostile too: a tag, a parent, a child, a category.
    connection->write("res.partner.category", {{"name", hostile}}, Value::array({60}));
    connection->write("res.partner", {{"name", hostile}}, Value::array({201}));
    connection->write("res.partner", {{"parent_id", 201}, {"street", hostile}, {"comment", hostile}}, Value::array({40}));
    connection->write("product.category", {{"name", hostile}}, connection->search("product.category", Value::array()));
    const std::string h = attribute();
    const struct {
        const char* model;
        int id;
        std::string arch;
    } forms[] = {
        {"res.partner", 40,
         "<form><header><button name=\"action_archive\" type=\"object\" string=\"" + h + "\" help=\"" + h +
             "\"/><field name=\"company_type\" widget=\"statusbar\"/></header><sheet>"
             "<widget name=\"web_ribbon\" title=\"" + h + "\"/>"
             "<div class=\"oe_title\"><h1><field name=\"name\"/></h1></div><p>" + h + "</p><div>" + h + "</div>"
             "<group string=\"" + h + "\"><field name=\"is_company\"/><field name=\"street\"/>"
             "<label for=\"parent_id\" string=\"" + h + "\"/><field name=\"parent_id\" nolabel=\"1\"/>"
             "<field name=\"category_id\" widget=\"many2many_tags\"/><field name=\"image_1920\"/>"
             "<field name=\"comment\"/></group><separator string=\"" + h + "\"/>"
             "<notebook><page string=\"" + h + "\"><field name=\"child_ids\"><list><field name=\"name\"/>"
             "<button name=\"action_archive\" type=\"object\" string=\"Go\" help=\"" + h + "\"/></list></field></page>"
             "<page string=\"" + h + "\"><label string=\"" + h + "\"/></page></notebook></sheet></form>"},
        {"product.product", 7,
         "<form><sheet><group><field name=\"is_favorite\" widget=\"boolean_favorite\"/><field name=\"name\"/>"
         "<field name=\"state\"/><field name=\"engineering_revision\"/><field name=\"list_price\"/>"
         "<field name=\"release_date\"/><field name=\"write_date\"/><field name=\"categ_id\"/>"
         "<field name=\"description\"/><field name=\"sale_ok\"/></group></sheet></form>"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.model);
        auto view = std::make_shared<tabulo::views::ViewOdooObj>();
        view->odooModel = f.model;
        view->odooFieldsNameTypeRel = hostileDefinitions(f.model);
        if (view->odooFieldsNameTypeRel.contains("description")) view->odooFieldsNameTypeRel["description"]["type"] = "html";
        view->odooArch = f.arch;
        std::unique_ptr<tabulo::views::TemplateFormView> form(tabulo::views::TemplateFormView::create(view, connector.get()));
        form->loadIds(f.id);
        if (f.model == std::string("product.product")) form->setValueField("description", hostile);
        form->resize(1000, 700);
        form->show();
        walk(form.get());
    }

    // A list of its own, with a button's help.
    auto listView = std::make_shared<tabulo::views::ViewOdooObj>();
    listView->odooModel = "res.partner";
    listView->localViewType = "tree_list";
    listView->odooFieldsNameTypeRel = hostileDefinitions("res.partner");
    listView->odooArch = "<list><field name=\"name\"/><field name=\"company_type\"/><field name=\"parent_id\"/>"
                         "<button name=\"action_archive\" type=\"object\" string=\"" + h + "\" help=\"" + h + "\"/></list>";
    tabulo::views::TemplateTreeListView list(listView, nullptr, connector.get());
    list.loadIds(std::vector<int64_t>{40, 201});
    list.show();
    walk(&list);

    std::string all;
    for (const auto& fault : faults) all += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts load what they name:" << all;
    EXPECT_GE(reached, 25) << "the hostile words reach the widgets, as words";
}

}  // namespace
