// The add-in's command bar in one Solid Edge environment, its menus, and the bitmap strips of
// its faces.
#include <QImage>
#include <sys/resource.h>

#include <filesystem>

#include "kestro_cad_solidedge/tessarix/constant.h"
#include "solidedge_test_support.h"

namespace solidedge_testing {
namespace {

namespace fs = std::filesystem;
namespace c = kestro_cad_solidedge::constant;

class AddInTest : public SolidEdgeTest {
protected:
    // Three commands on two panels: Save for any document, Bom for assemblies only, Login
    // without a document.
    static Value methods() {
        return Value::parse(R"([
          {"Method": "Save", "Name": "save", "Index": 1, "Label": "Save", "Description": "d", "ToolTip": "t",
           "DocumentRequired": 1, "DocumentType": 1,
           "Panels": {"p1": {"Main": ["Bom", "Save"]}, "p2": {"Account": ["Login"]}}, "PanelsOrder": ["p1", "p2"]},
          {"Method": "Bom", "Name": "bom", "Index": 2, "Label": "BOM", "Description": "d", "ToolTip": "t",
           "DocumentRequired": 1, "DocumentType": 0},
          {"Method": "Login", "Name": "login", "Index": 3, "Label": "Login", "Description": "d", "ToolTip": "t",
           "DocumentRequired": 0, "DocumentType": 1}])");
    }
};

TEST_F(AddInTest, ButtonsFollowTheEnvironmentAndStartAGroupPerPanel) {
    se_->_addin = model_->addIn();
    const std::string assembly = c::env2cat.at("Assembly");
    const std::string part = c::env2cat.at("Part");
    // By name, as a host running the integration inside Solid Edge calls it.
    se_->call("_createToolBar", {methods(), Value("Fennix"), Value(root_)}, Value{{"environmentID", assembly}});
    se_->_createToolBar(methods(), "Fennix", root_, part);
    se_->_createToolBar(methods(), "Fennix", root_, c::env2cat.at("Application"));
    const auto bars = model_->commandBars();
    EXPECT_EQ(bars.at("Assembly").at("Fennix"), (std::vector<std::string>{"|Save", "BOM", "|Login"}));
    EXPECT_EQ(bars.at("Part").at("Fennix"), (std::vector<std::string>{"|Save", "|Login"}));
    EXPECT_EQ(bars.at("Application").at("Fennix"), (std::vector<std::string>{"|Login"}));
    // A bar already there is left alone; a lower-case id or none adds nothing.
    se_->_createToolBar(methods(), "Fennix", root_, assembly);
    se_->_createToolBar(methods(), "Other", root_, c::env2cat.at("Draft").substr(0, 1) + "x");
    se_->_createToolBar(methods(), "Other", root_, false);
    EXPECT_EQ(model_->commandBars().at("Assembly").at("Fennix").size(), 3u);
    EXPECT_FALSE(model_->commandBars().count("Draft"));
}

TEST_F(AddInTest, WithoutAnAddInNothingIsAddedAndMenusGoToEveryDocumentType) {
    se_->_createToolBar(methods(), "Fennix", root_, c::env2cat.at("Assembly"));
    EXPECT_TRUE(model_->commandBars().empty());
    se_->call("_createMenuBar", {methods(), Value("Larkspan"), Value(root_)});
    EXPECT_EQ(model_->menus().size(), c::enumTypeDocs.size());
    EXPECT_EQ(model_->menus().front(), (std::pair<int, std::string>{c::igAssemblyDocument, "Larkspan"}))
        << "the menu is named as asked";
}

// The package's own icons folder is the first place looked at: one debug line, and found.
TEST_F(AddInTest, TheIconsFolderIsThePackagesOwn) {
    LogLines log;
    const Value icons = se_->call("_getIconsPath").value();
    ASSERT_TRUE(icons.is_string()) << icons.dump();
    EXPECT_TRUE(fs::exists(fs::path(icons.get<std::string>()) / "About_24.BMP"));
    EXPECT_EQ(fs::path(icons.get<std::string>()).parent_path().filename(), "kestro_cad_solidedge");
    EXPECT_EQ(log.count("[_getIconsPath] Trying to evaluate this path ("), 1);
}

TEST_F(AddInTest, BitmapStripsAreJoinedOnce) {
    for (const char* method : {"Save", "Bom"}) {
        for (int size : {16, 24, 32}) {
            QImage face(size, size, QImage::Format_RGB32);
            face.fill(Qt::red);
            face.save(QString::fromStdString(root_ + "/" + method + "_" + std::to_string(size) + ".BMP"), "BMP");
        }
    }
    const Value two = Value::parse(R"([{"Method": "Save"}, {"Method": "Bom"}])");
    const Value paths = se_->call("_getBitmaps", {two, Value(root_)}).value();
    EXPECT_EQ(QImage(QString::fromStdString(paths[1].get<std::string>())).width(), 48);
    fs::remove(paths[1].get<std::string>());
    se_->_getBitmaps(two, root_);
    EXPECT_FALSE(fs::exists(paths[1].get<std::string>())) << "an existing 16-pixel strip: nothing is joined";
}

TEST_F(AddInTest, LargeIconsAreRefusedBeforeAnyIsDecoded) {
    // One icon of 4096 x 4096 pixels (2 MB on disk, one bit a pixel) stands for 1,000 commands.
    const std::string large = root_ + "/Large_32.BMP";
    {
        QImage face(4096, 4096, QImage::Format_Mono);
        face.fill(1);
        ASSERT_TRUE(face.save(QString::fromStdString(large), "BMP"));
    }
    const std::string small = root_ + "/Small_32.BMP";
    {
        QImage face(32, 32, QImage::Format_RGB32);
        face.fill(Qt::red);
        ASSERT_TRUE(face.save(QString::fromStdString(small), "BMP"));
    }
    std::vector<std::string> icons(1000, large);
    icons.insert(icons.begin(), small);  // not decoded either: every size is checked first
    const std::string strip = root_ + "/JOINED_BITMAP_32.BMP";
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    try {
        kestro_cad_solidedge::SolidEdgeIntegration::joinBitmaps(icons, strip, "RGB");
        ADD_FAILURE() << "joined";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "The bitmap '" + large + "' is 4096 x 4096 pixels, more than the 64 x 64 an icon may be");
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Decoding them would take 2 MB each; the headers take next to nothing.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L * 1024) << "kilobytes at the peak";
    EXPECT_FALSE(fs::exists(strip));

    kestro_cad_solidedge::SolidEdgeIntegration::joinBitmaps(std::vector<std::string>(1000, small), strip, "RGB");
    EXPECT_EQ(QImage(QString::fromStdString(strip)).size(), QSize(1000 * 32, 32)) << "icons within the bound are joined";
}

}  // namespace
}  // namespace solidedge_testing
