// The command bar and menus the integration puts into Solid Edge when a host runs it as an
// add-in there (the host hands it Solid Edge's add-in object as _addin).
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <filesystem>

#include "common/logging.h"
#include "kestro_cad_solidedge/tessarix/constant.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "kestrova/filesystem/platform_processes.h"
#include "tessarix/access.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidedge {

using namespace tessarix::access;
namespace c = constant;
namespace fs = std::filesystem;

namespace {
// Works on its own copy, byte by byte. The cast to unsigned char is needed because toupper is
// undefined for a negative char, which a byte above 127 can be. It serves only to compare
// environment ids regardless of case.
std::string upperText(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// The largest icon a command bar strip takes, in pixels a side: twice the largest face (32).
// An icon file is outside data: decoded whole, large ones took gigabytes for one strip.
constexpr int MAX_ICON_SIDE = 64;
}  // namespace

// The icon folder is found first, because each button loads its face from there; without a folder
// the call ends before Solid Edge is touched. The environment id is passed on unchecked, since
// _createToolBar does that check itself.
void SolidEdgeIntegration::InstallInterface(const Value& applicationMethods, const Value& environmentID) {
    LK_DEBUG("Run Install Interface");
    const Value icons = _getIconsPath();
    if (!icons.is_string()) {
        LK_DEBUG("[InstallInterface] No interface was installed due to missing icons.");
        return;
    }
    _createToolBar(applicationMethods, mainMenuName, icons.get<std::string>(), environmentID);
}

void SolidEdgeIntegration::UnInstallInterface() { LK_DEBUG("[UnInstallInterface] Interface was removed."); }

// The result is a Value so that it can also say there is no folder: InstallInterface goes on only
// if it holds a string.
Value SolidEdgeIntegration::_getIconsPath() {
    return tessarix::utils::addinIconsPath(tessarix::utils::integrationModuleFolder("kestro_cad_solidedge", __FILE__));
}

// Works in a fixed order: find the environment, add the bar, then add the buttons panel by panel.
// The bar has to come first, because AddCommandBarButton names it by menuName and the new control
// is then looked up in it. An exception ends the work at that step, and what was added before it
// stays in Solid Edge.
void SolidEdgeIntegration::_createToolBar(const Value& methodsList, const std::string& menuName, const std::string& bitmapRootFolder,
                                          const Value& environmentID) {
    if (!_addin) {
        LK_DEBUG("[_createToolBar] Integration is running without addin.");
        return;
    }
    LK_DEBUG("[_createToolBar] Integration running (" + tessarix::com::describe(_application) + ").");
    try {
        LK_DEBUG("[_createToolBar] Requested environment (" + q(environmentID) + ").");
        // The id may be something other than a string, such as the false that the by-name entry
        // has as its default; the call then ends quietly.
        if (!environmentID.is_string() || environmentID.get<std::string>().empty()) return;
        const std::string wanted = environmentID.get<std::string>();
        // This lookup is exact, so the caller must spell the id as envIDs does. Only the later
        // comparison with the CATID that Solid Edge reports ignores case.
        if (std::find(c::envIDs.begin(), c::envIDs.end(), wanted) == c::envIDs.end()) return;
        const CadObject environments = object(app(), "Environments");
        const long long count = number(environments, "Count");
        LK_DEBUG("[_createToolBar] Number of environments (" + std::to_string(count) + ").");
        CadObject environment;
        // The collection counts from 1, and the loop stops once environment is set. With three
        // environments and a match on the second, Item is called for 1 and 2 only.
        for (long long i = 1; i <= count && !environment; ++i) {
            const CadObject candidate = invoke(environments, "Item", {Variant(static_cast<int>(i))}).toDispatch();
            const std::string catid = text(candidate, "CATID");
            LK_DEBUG("[_createToolBar] Evaluated environment (" + q(catid) + ").");
            if (upperText(catid) == upperText(wanted)) environment = candidate;
        }
        if (!environment) return;
        const std::string envName = text(environment, "Name");
        LK_DEBUG("[_createToolBar] Trying to create toolbar in (" + q(envName) + ") Environment.");
        const CadObject bars = object(environment, "CommandBars");
        if (!bars) {
            LK_DEBUG("[_createToolBar] Not accessed to CommandBars object.");
            return;
        }
        // A bar already present under this name ends the call, so installing again does not add
        // the same buttons twice.
        if (invoke(bars, "Item", {Variant(menuName)}).toDispatch()) return;
        LK_DEBUG("[_createToolBar] Trying to add CommandBar (" + q(menuName) + ") on (" + q(envName) + ").");
        const CadObject bar = invoke(bars, "Add", {Variant(menuName), Variant(1), Variant(false), Variant(true)}).toDispatch();
        if (!bar) {
            LK_DEBUG("[_createToolBar] Unable to add CommandBar on (" + q(envName) + ").");
            return;
        }
        const auto catIt = c::cat2env.find(wanted);
        // An id without an entry in cat2env gives -1, which the filter below treats like any other
        // nonzero code. A category that env2doc lacks makes at() throw, which the catch below
        // logs.
        const int docCode = catIt == c::cat2env.end() ? -1 : c::env2doc.at(catIt->second);
        // The first entry carries the panel layout for the whole list as well as its own command,
        // so the list must hold at least one entry and that one needs PanelsOrder and Panels.
        const Value& first = methodsList.at(0);
        for (const auto& panelKey : first.at("PanelsOrder")) {
            const Value& panel = first.at("Panels").at(panelKey.get<std::string>());
            // Only the first member of the panel object is read, and its value is taken as the
            // list of method names.
            const Value commands = panel.begin().value();
            int counter = 0;
            // Buttons follow the order of methodsList, not that of the panel: a panel listing B, A
            // with methods stored as A, B gets A first. A method named in two panels gets a button
            // in each.
            for (const auto& entry : methodsList) {
                if (std::find(commands.begin(), commands.end(), entry.at("Method")) == commands.end()) continue;
                if (envName == "Application" && entry.at("DocumentRequired") != 0) continue;
                // With a docCode of 0 every entry passes this test. With any other code, -1
                // included, an entry whose DocumentType is 0 is left out, while a nonzero
                // DocumentType passes whatever its value.
                if (docCode != 0 && entry.at("DocumentType") == 0) continue;
                LK_DEBUG("[_createToolBar] Trying to add CommandBar Button (" + q(entry.at("Name")) + ") on (" + q(envName) + ").");
                const CadObject button =
                    invoke(_addin, "AddCommandBarButton", {Variant(wanted), Variant(menuName), tessarix::com::fromValue(entry.at("Index"))})
                        .toDispatch();
                LK_DEBUG("[_createToolBar] Added CommandBar Button (" + q(entry.at("Name")) + ") as (" +
                         tessarix::com::describe(button) + ").");
                if (!button) {
                    LK_DEBUG("[_createToolBar] Unable to add CommandBar Button (" + q(entry.at("Method")) + ") on menu name (" +
                             q(menuName) + ").");
                    continue;
                }
                const CadObject controls = object(bar, "Controls");
                if (!controls) {
                    LK_DEBUG("[_createToolBar] Unable to access to Controls CommandBar on (" + q(envName) + ").");
                    continue;
                }
                CadObject control = invoke(controls, "FindControl", {Variant(2), get(button, "Id")}).toDispatch();
                // If the bar does not yield the control by its Id, the button object itself takes
                // the settings below.
                if (!control) control = button;
                // The counter moves only for buttons that got this far, so the group starts at the
                // first one really added. If the panel's first button is refused, the second gets
                // BeginGroup.
                if (++counter == 1) put(control, "BeginGroup", Variant(true));
                invoke(control, "LoadFace",
                       {Variant((fs::path(bitmapRootFolder) / (entry.at("Method").get<std::string>() + "_24.BMP")).string())});
                put(control, "DescriptionText", tessarix::com::fromValue(entry.at("Description")));
                put(control, "FaceId", get(button, "Id"));
                put(control, "ToolTipText", tessarix::com::fromValue(entry.at("ToolTip")));
                put(control, "Visible", Variant(true));
                put(control, "Enabled", Variant(true));
                put(control, "Caption", tessarix::com::fromValue(entry.at("Label")));
                LK_DEBUG("[_createToolBar] added control (" + q(entry.at("Method")) + ").");
            }
        }
    } catch (const std::exception& e) {
        // The exception stops here, so InstallInterface returns normally to its host and the log
        // is the only sign of the failure.
        LK_ERROR("[_createToolBar] Raised exception : (" + errorText(e) + ").");
    }
}

// Only the menu itself is added, named MainMenuName, to every document type: the commands,
// their bitmaps and the environment take no part.
void SolidEdgeIntegration::_createMenuBar(const Value&, const std::string& MainMenuName, const std::string&, const Value&) {
    LK_DEBUG("Run Create Menu");
    for (const int type : c::enumTypeDocs) invoke(app(), "AddMenu", {Variant(type), Variant(MainMenuName), Variant(-1)});
}

// The strips are made once and then reused. Whether the 16 pixel strip exists decides for all
// three, so changed icons show up only after that file has been removed. The result lists the
// paths in the order 16, 24, 32.
Value SolidEdgeIntegration::_getBitmaps(const Value& methodList, const std::string& localBitMap) {
    const fs::path folder(localBitMap);
    const std::string joined16 = (folder / "JOINED_BITMAP_16.BMP").string();
    const std::string joined24 = (folder / "JOINED_BITMAP_24.BMP").string();
    const std::string joined32 = (folder / "JOINED_BITMAP_32.BMP").string();
    if (!fs::exists(joined16)) {
        std::vector<std::string> b16, b24, b32;
        for (const auto& entry : methodList) {
            const std::string method = entry.at("Method").get<std::string>();
            b16.push_back((folder / (method + "_16.BMP")).string());
            b24.push_back((folder / (method + "_24.BMP")).string());
            b32.push_back((folder / (method + "_32.BMP")).string());
        }
        joinBitmaps(b16, joined16, "RGB");
        joinBitmaps(b24, joined24, "RGB");
        joinBitmaps(b32, joined32, "RGB");
    }
    return Value::array({joined16, joined24, joined32});
}

void SolidEdgeIntegration::joinBitmaps(const std::vector<std::string>& files, const std::string& out, const std::string&) {
    // Every icon's size is read from its header and checked before any is decoded; then each is
    // decoded in turn and drawn, so that no more than one icon and the strip are held at once.
    std::vector<QSize> sizes;
    int width = 0;
    int height = 0;
    for (const auto& file : files) {
        // The size is invalid when the file is missing or its header cannot be read, so such a
        // file stops the work before the strip is allocated.
        const QSize size = QImageReader(QString::fromStdString(file)).size();
        if (!size.isValid()) throw tessarix::CadError("Cannot read the bitmap " + q(file));
        if (size.width() > MAX_ICON_SIDE || size.height() > MAX_ICON_SIDE) {
            throw tessarix::CadError("The bitmap " + q(file) + " is " + std::to_string(size.width()) + " x " +
                                     std::to_string(size.height()) + " pixels, more than the " + std::to_string(MAX_ICON_SIDE) +
                                     " x " + std::to_string(MAX_ICON_SIDE) + " an icon may be");
        }
        sizes.push_back(size);
        // Icons stand side by side, so widths add up while the height is that of the tallest.
        // Icons of 24 x 24 and 32 x 16 give a strip of 56 x 24.
        width += size.width();
        height = std::max(height, size.height());
    }
    // The minimum of 1 keeps the image valid for an empty file list, where both sums are 0. A new
    // QImage has undefined pixels, so the white fill is what shows below shorter icons.
    QImage strip(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    int x = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        QImageReader reader(QString::fromStdString(files[i]));
        const QImage image = reader.read();
        // The decoded size must equal the measured one, because the strip's width and each icon's
        // place rest on the first pass.
        if (image.isNull() || image.size() != sizes[i]) throw tessarix::CadError("Cannot read the bitmap " + q(files[i]));
        painter.drawImage(x, 0, image);
        x += image.width();
    }
    // Painting has to be finished before the strip is saved. On an earlier throw the painter,
    // declared after the strip, is destroyed first, as Qt requires.
    painter.end();
    if (!strip.save(QString::fromStdString(out), "BMP")) throw tessarix::CadError("Cannot write the bitmap " + q(out));
}

}  // namespace kestro_cad_solidedge
