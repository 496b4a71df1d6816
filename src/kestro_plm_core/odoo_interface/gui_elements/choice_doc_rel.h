#pragma once
// The chooser of local document nodes: a modal list of CAD document nodes already in memory,
// each with its preview and its ERP codes and revisions, that hands the chosen nodes (or their
// names) back. The engine asks it for the root model of a drawing.
//
//   SimpleDocumentView chooser({.nodes = nodes, .allow_multiselect = false, .use_checkbox = false});
//   if (chooser.exec() == QDialog::Accepted) use(chooser.selectedIds());
#include <QSize>
#include <QString>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestro_plm_core/odoo_interface/gui_elements/document_list.h"

namespace kestro_plm_core::model_object {
class FileModelObject;
}

namespace kestro_plm_core::odoo_interface::gui_elements::choice_doc_rel {

// Where the chooser keeps its size and place: under this key, in the native settings store of
// the application's part "DocumentRelations".
inline constexpr char GEOMETRY_PART[] = "DocumentRelations";
inline constexpr char GEOMETRY_KEY[] = "SimpleDocumentView";

struct Options {
    // The nodes offered, in display order; the caller keeps them alive.
    std::vector<model_object::FileModelObject*> nodes;
    QWidget* parent = nullptr;
    // Extended selection (Ctrl, Shift); false: at most one entry.
    bool allow_multiselect = true;
    std::pair<int, int> iconDimension{200, 200};
    // "name" (any letter case): the answer is the entries' names (document codes); else nodes.
    std::string returnType = "id";
    QString windowTitle = QStringLiteral("Choice Documents");
    // Every entry ticked at the start; the ticked ones are chosen. False: the selected ones.
    bool use_checkbox = true;
};

// A chosen node, or its name when the chooser answers names.
using Choice = std::variant<model_object::FileModelObject*, std::string>;

class SimpleDocumentView : public document_list::ChooserDialog {
    Q_OBJECT
public:
    // Builds and fills the window; a failure while a node's values are read passes through.
    explicit SimpleDocumentView(const Options& options = Options());
    ~SimpleDocumentView() override;

    // The chosen entries, as nodes or names; reads the list as it is, however the run ended.
    std::vector<Choice> selectedIds() const;
    // The chosen nodes (the answer when the chooser answers nodes).
    std::vector<model_object::FileModelObject*> selectedNodes() const;
    // The window: the list filled with the nodes, then OK and Cancel.
    void _createDialogItems();
    void populateView();

    std::vector<model_object::FileModelObject*> nodes;
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements::choice_doc_rel
