// The search window's frame: the navigation bar, the stack of pages built on first use, the
// keys, the filter set before the window opens and the choice it leaves behind.
#include "kestro_plm_core/odoo_interface/gui_elements/search_window.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/logging.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/resources.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/tree_list_obj.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

using common::Value;

namespace {

QString translated(const std::string& text) { return QString::fromStdString(cad::_(text)); }

// Where the window's module lies: one of the places the images folder is looked for from.
std::string searchModuleLocation() { return __FILE__; }

}  // namespace

// The order matters: the builders and placeholders come first, then the navigation bar, and the
// first page last. The dialog has no parent widget.
Search::Search(OdooInterfaceConnector& mainConnector) : QDialog(nullptr), _mainConnector(&mainConnector) {
    stackedWidget = new QStackedWidget;
    // Each builder is run at most once: showPage takes it out of this map. The keys have to run
    // from 0 without a gap, because the placeholders below are counted from the size of the map.
    _page_builders = {
        {PAGE_SEARCH, [this] { return searchPageWidget(); }},
        {PAGE_CHECKOUT, [this] { return checkOutPageWidget(); }},
        {PAGE_BOM, [this] { return explodePageWidget(); }},
        {PAGE_WHERE_USED, [this] { return whereUsedPageWidget(); }},
        {PAGE_DOCUMENT, [this] { return documentPageWidget(); }},
        {PAGE_RECENT, [this] { return recentPageWidget(); }},
    };
    // Placeholders keep the stack position of each page equal to its index before it exists.
    for (std::size_t i = 0; i < _page_builders.size(); ++i) stackedWidget->addWidget(new QWidget);
    mainLayout = new QVBoxLayout;
    mainLayout->setSpacing(1);
    mainLayout->setContentsMargins(1, 1, 1, 1);
    mainLayout->addLayout(navigationWidget());
    mainLayout->addWidget(stackedWidget);
    noteLine = new QLabel;
    noteLine->setObjectName(QStringLiteral("searchNote"));
    // Plain text, so a note that contains markup is shown as it was written.
    noteLine->setTextFormat(Qt::PlainText);
    noteLine->setWordWrap(true);
    noteLine->setVisible(false);
    mainLayout->addWidget(noteLine);
    setLayout(mainLayout);
    // Comes last because it uses the title label, the stack and the page buttons made above. It
    // also builds the product search page, which contacts the ERP.
    returnMainClick();
}

// Nothing is deleted by hand: the widgets belong to Qt's parent tree, and the raw pointers in this
// class only refer to them.
Search::~Search() = default;

void Search::setNote(const std::string& text) {
    noteLine->setText(QString::fromStdString(text));
    noteLine->setVisible(!text.empty());
}

QHBoxLayout* Search::navigationWidget() {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);
    // The expanding spacer takes all spare width, which keeps the title at the left and the
    // buttons at the right.
    auto* spacer = new QSpacerItem(0, 1, QSizePolicy::Expanding, QSizePolicy::Minimum);
    _navigationLable = new QLabel(translated("No Description"));
    _navigationLable->setTextFormat(Qt::PlainText);
    _allObtionsBntSize = QSize(40, 40);
    layout->addWidget(_navigationLable);
    layout->addItem(spacer);
    const QSize size = _allObtionsBntSize;
    // Back needs no runGuarded: the constructor has already built the product page, so going back
    // only switches the stack. The other buttons may build pages or call the ERP and are wrapped.
    returnMain = addButton(layout, size, "<<", translated("Back to the product search"), [this] { returnMainClick(); },
                           "nav/BACK_32.png", "Esc");
    bomBnt = addButton(layout, size, "B", translated("Bill of materials of the selected product"),
                       [this] { runGuarded([this] { bomBntClick(); }); }, "nav/BOM_32.png", "B");
    whereUsedBnt = addButton(layout, size, "W", translated("Where the selected product is used, all the way up"),
                             [this] { runGuarded([this] { whereUsedBntClick(); }); }, "nav/WHEREUSED_32.png", "W");
    checkOutBnt = addButton(layout, size, "C", translated("Documents checked out on this workstation"),
                            [this] { runGuarded([this] { checkOutBntClick(); }); },
                            "themes/newstyle/CHECKOUT_32.png", "C");
    bntDocument = addButton(layout, size, "D", translated("Search among the documents"),
                            [this] { runGuarded([this] { docuemntBntClick(); }); }, "themes/newstyle/SEARCH_32.png",
                            "D");
    recentBnt = addButton(
        layout, size, "R",
        translated("Recent files: the documents you opened, saved or checked out last, the most recent first"),
        [this] { runGuarded([this] { recentBntClick(); }); }, "nav/RECENT_32.png", "R");
    prntBnt = addButton(layout, size, "P", translated("Print the PDFs of the selected product's documents"),
                        [this] { runGuarded([this] { prntBntClick(); }); }, "nav/PRINT_32.png", "P");
    return layout;
}

// A missing picture never costs the button: whether getImage answers an empty path or throws, the
// letter stays and a warning is logged.
QPushButton* Search::addButton(QLayout* layout, QSize size, const QString& text, const QString& tooltip,
                               std::function<void()> call, const std::string& icon, const std::string& shortcut) {
    auto* button = new QPushButton;
    button->setFixedSize(size);
    button->setText(text);
    // The window is the context object, so the connection ends with it and the stored call cannot
    // run on a destroyed window.
    connect(button, &QPushButton::clicked, this, [call = std::move(call)] { call(); });
    if (!icon.empty()) {
        auto& configuration = cad::GLOBAL_CONFIGURATION();
        try {
            const std::string path = kestrova::filesystem::getImage(
                configuration.applicationName(), configuration.author(), icon,
                searchModuleLocation());
            if (!path.empty()) {
                button->setIcon(QIcon(QPixmap(QString::fromStdString(path))));
                // Leaves 7 pixels on each side: a 40 by 40 button gets a 26 by 26 picture.
                button->setIconSize(QSize(size.width() - 14, size.height() - 14));
                button->setText(QString());
            } else {
                LK_WARNING("Icon " + icon + " not found, the button keeps its letter");
            }
        } catch (const std::exception& error) {
            LK_WARNING("Unable to find icon " + icon + " err: " + error.what());
        }
    }
    // The key is set after the last setText on purpose: in Qt, setText replaces or clears a
    // button's shortcut, so setting it earlier would lose it whenever a picture is found.
    QString tip = tooltip;
    if (!shortcut.empty()) {
        button->setShortcut(QKeySequence(QString::fromStdString(shortcut)));
        // Both places are filled in one pass, so a percent sign in a translated tooltip is not
        // taken for a placeholder. "Search among the documents" with key D reads "Search among the
        // documents (D)".
        tip = QStringLiteral("%1 (%2)").arg(tooltip, QString::fromStdString(shortcut));
    }
    button->setToolTip(tip);
    layout->addWidget(button);
    return button;
}

void Search::showPage(int index) {
    const auto builder = _page_builders.find(index);
    if (builder != _page_builders.end()) {
        // The builder is moved out and erased before it runs, so a builder that throws is not
        // tried again: the placeholder stays, and a later call just shows it.
        const auto build = std::move(builder->second);
        _page_builders.erase(builder);
        // Fetched before the insertion, which moves the placeholder one position up. For index 2
        // the new page takes 2 and the placeholder 3; removing it brings the where-used page back
        // from 4 to 3, so the page constants stay valid.
        QWidget* placeholder = stackedWidget->widget(index);
        QWidget* page = build();
        stackedWidget->insertWidget(index, page);
        stackedWidget->removeWidget(placeholder);
        // removeWidget only takes the widget out of the stack and does not delete it.
        placeholder->deleteLater();
    }
    stackedWidget->setCurrentIndex(index);
}

// Qt does not fire the shortcut of a hidden button, so hiding these also turns off their keys: B
// does nothing while the check-outs are shown.
void Search::hideAll() {
    for (QPushButton* button : {bomBnt, whereUsedBnt, checkOutBnt, bntDocument, recentBnt}) button->hide();
}

// The product list is not loaded again, so its selection and its previews are still there on
// return. With the back button hidden, Esc no longer means "back" and reaches the dialog, which
// closes.
void Search::returnMainClick() {
    _navigationLable->setText(translated("Search Products"));
    showPage(PAGE_SEARCH);
    returnMain->hide();
    for (QPushButton* button : {bntDocument, recentBnt, bomBnt, whereUsedBnt, checkOutBnt}) button->show();
}

// When this returns the page has been built, so callers may use its list pointer. If showPage
// throws, the page buttons stay visible.
void Search::openPage(const std::string& title, int index) {
    _navigationLable->setText(translated(title));
    showPage(index);
    hideAll();
    returnMain->show();
}

// Only keys that no child widget has used arrive here, so an "a" typed into a text field does not
// switch the page.
void Search::keyPressEvent(QKeyEvent* event) {
    QDialog::keyPressEvent(event);
    if (event->key() == Qt::Key_A) returnMainClick();
}

// Each branch opens its page first, because the list to be searched exists only once the page is
// built. The document page is opened through its button handler, so an ERP error there is shown to
// the user, while filterChanged is called outside that boundary.
void Search::setFilter(const std::string& filter_object, const Value& filter_rule) {
    auto configT = cad::GLOBAL_CONFIGURATION()._configT();
    if (filter_object == configT->odoo_product_model()) {
        returnMainClick();
        if (component_tree_view) component_tree_view->filterChanged(filter_rule);
    } else if (filter_object == configT->odoo_document_model()) {
        docuemntBntClick();
        if (document_tree_view) document_tree_view->filterChanged(filter_rule);
    } else {
        throw std::invalid_argument("Filter Object [" + filter_object + "] not supported");
    }
}

// If the window is closed in another way, both ids keep their initial 0, which the caller reads as
// no choice. A double click on a list row stores null as the product.
void Search::clickDocumentEvent(Value document_id, Value product_product_id) {
    selected_document_id = std::move(document_id);
    selected_component_id = std::move(product_product_id);
    close();
}

// The outer of two layers: the handlers show ERP errors themselves through rpcErrorBoundary, so
// what arrives here is the rest, for example the std::runtime_error for a printout that cannot be
// read.
void Search::runGuarded(const std::function<void()>& handler) {
    // Caught, logged and shown: an error that left the button's slot would end the program (Qt
    // lets no exception out of its event loop), losing the search and whatever else was open.
    try {
        handler();
    } catch (const std::exception& error) {
        LK_ERROR(std::string("Search window: ") + error.what());
        tabulo::utils_odoo_conn::popError(this, error);
    }
}

// ---- the handlers behind the ERP error boundary --------------------------------------------

void Search::checkOutBntClick() { tabulo::utils_odoo_conn::rpcErrorBoundary(this, &Search::showCheckOutPage)(); }
// rpcErrorBoundary answers a callable and does not run the work itself; the last pair of
// parentheses does.
void Search::docuemntBntClick() { tabulo::utils_odoo_conn::rpcErrorBoundary(this, &Search::showDocumentPage)(); }
void Search::recentBntClick() { tabulo::utils_odoo_conn::rpcErrorBoundary(this, &Search::showRecentPage)(); }
// A lambda here, because showStructurePage takes an argument: false for the bill of materials,
// true for where-used.
void Search::bomBntClick() {
    tabulo::utils_odoo_conn::rpcErrorBoundary(this, [this] { showStructurePage(false); })();
}
void Search::whereUsedBntClick() {
    tabulo::utils_odoo_conn::rpcErrorBoundary(this, [this] { showStructurePage(true); })();
}
// Printing opens no page, so the title and the buttons stay as they are.
void Search::prntBntClick() { tabulo::utils_odoo_conn::rpcErrorBoundary(this, &Search::printSelectedDocuments)(); }

}  // namespace kestro_plm_core::odoo_interface::gui_elements
