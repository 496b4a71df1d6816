#include "kestro_plm_core/odoo_interface/gui_elements/choice_doc_rel.h"

#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QSettings>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/gui_elements/document_list.h"

namespace kestro_plm_core::odoo_interface::gui_elements::choice_doc_rel {

using model_object::FileModelObject;

namespace {

class NodeItem : public QListWidgetItem {
public:
    NodeItem(const QIcon& icon, const QString& text, FileModelObject* node, QString entryName)
        : QListWidgetItem(icon, text), _node(node), name(std::move(entryName)) {}
    FileModelObject* _node;
    QString name;
};

QString basicText(const common::Value& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : common::pycompat::str(value));
}

// The node's preview picture, else the theme's picture placeholder.
QIcon nodeIcon(const FileModelObject& node) {
    if (node._imagePath.empty()) return QIcon::fromTheme(QStringLiteral("insert-image"));
    // A path that names no readable picture gives an empty icon.
    return QIcon(QPixmap(QString::fromStdString(node._imagePath)));
}

}  // namespace

SimpleDocumentView::SimpleDocumentView(const Options& options)
    : document_list::ChooserDialog(options.parent, GEOMETRY_KEY, options.iconDimension, options.returnType,
                                   options.use_checkbox, options.allow_multiselect) {
    nodes = options.nodes;
    _createDialogItems();
    setWindowTitle(options.windowTitle);
    restoreState(cad::GLOBAL_CONFIGURATION().qsettings(GEOMETRY_PART));
}

SimpleDocumentView::~SimpleDocumentView() = default;

void SimpleDocumentView::_createDialogItems() {
    buildList();
    if (!nodes.empty()) populateView();
    addButtons();
}

void SimpleDocumentView::populateView() {
    for (FileModelObject* node : nodes) {
        const QIcon icon = nodeIcon(*node);
        const std::vector<common::Value> basic = node->_getBasicAttrs();
        const QString code = basicText(basic.at(0));
        const QString text =
            QStringLiteral("Name:    %1 \n Document Revision:    %2 \n Component Name:    %3 \n Component Revision:    %4")
                .arg(code, basicText(basic.at(1)), basicText(basic.at(2)),
                     basicText(basic.at(3)));
        document_list::addEntry(view, new NodeItem(icon, text, node, code), use_checkbox);
    }
    document_list::finishEntries(view);
}

std::vector<Choice> SimpleDocumentView::selectedIds() const {
    std::vector<Choice> out;
    for (QListWidgetItem* entry : document_list::takenEntries(view, use_checkbox)) {
        const auto* item = static_cast<const NodeItem*>(entry);
        if (document_list::answersNames(returnType))
            out.emplace_back(item->name.toStdString());
        else
            out.emplace_back(item->_node);
    }
    return out;
}

std::vector<FileModelObject*> SimpleDocumentView::selectedNodes() const {
    std::vector<FileModelObject*> out;
    for (const Choice& choice : selectedIds())
        if (const auto* node = std::get_if<FileModelObject*>(&choice)) out.push_back(*node);
    return out;
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements::choice_doc_rel
