// The detached command toolbar: one picture button per command of the set, in order, each
// running its command on the application; its refusals, orientations and placement.
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "core_dialogs_support.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/odoo_interface/gui_elements/detached_toolbar.h"
#include "support.h"

namespace kestro_plm_core::testing {
namespace {

namespace ge = odoo_interface::gui_elements;
using common::Value;

// Records the commands it is asked to run.
class RecordingClient : public client::KestroPlmCore {
public:
    Value About() override { return record("About"); }
    Value Login() override { return record("Login"); }
    Value Save() override { return record("Save"); }
    Value Options() override { return record("Options"); }
    Value record(const std::string& name) {
        ran.push_back(name);
        return nullptr;
    }
    std::vector<std::string> ran;
};

class DetachedToolbarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }
    void SetUp() override {
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::darkBlue);
        picture.save(QString::fromStdString(icon()), "BMP");
    }
    std::string icon() const { return (images.path() / "ABOUT_32.bmp").string(); }
    Value commands(const std::vector<std::string>& names) const {
        Value set{{"commands", Value::object()}};
        for (const auto& name : names) set["commands"][name] = Value{{"img_32", icon()}, {"label", name}};
        return set;
    }
    static std::vector<QPushButton*> buttons(const ge::DetachedToolbar& bar) {
        std::vector<QPushButton*> out;
        for (int i = 0; i < bar.lay->count(); ++i)
            if (auto* button = qobject_cast<QPushButton*>(bar.lay->itemAt(i)->widget())) out.push_back(button);
        return out;
    }

    TempDir images;
    RecordingClient client;
};

TEST_F(DetachedToolbarTest, ButtonsRunTheirCommandsInTheSetsOrder) {
    ge::DetachedToolbar bar(nullptr, &client, commands({"About", "Login", "Save", "Options"}));
    const auto made = buttons(bar);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[2], bar.save_button);
    for (auto* button : made) {
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_TRUE(button->toolTip().isEmpty());
        EXPECT_FALSE(button->icon().pixmap(28, 28).isNull());
        EXPECT_EQ(button->size(), QSize(36, 36));
        EXPECT_EQ(button->iconSize(), QSize(28, 28));
    }
    made[0]->click();
    bar.click_save_button();
    made[3]->click();
    EXPECT_EQ(client.ran, (std::vector<std::string>{"About", "Save", "Options"}));
    EXPECT_EQ(bar.windowFlags() & (Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint),
              Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    EXPECT_FALSE(bar.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(bar.styleSheet(), "background-color:#7c7bad;");
    EXPECT_NE(dynamic_cast<QHBoxLayout*>(bar.lay), nullptr) << "ORIZONTAL by default";
}

TEST_F(DetachedToolbarTest, EmptySetOrientationsAndCustomWidgets) {
    ge::DetachedToolbar empty(nullptr, nullptr, Value{{"commands", Value::object()}});
    EXPECT_EQ(empty.lay->count(), 0);
    EXPECT_EQ(empty.save_button, nullptr);
    empty.click_save_button();

    ge::DetachedToolbar vertical(nullptr, &client, commands({"About", "Login"}), "VERTICAL");
    EXPECT_NE(dynamic_cast<QVBoxLayout*>(vertical.lay), nullptr);
    auto* third = new QLabel("x");
    auto* last = new QLabel("y");
    vertical.addCustomWidget(third, 2);
    vertical.addCustomWidget(last);
    auto* second = new QLabel("z");
    vertical.addCustomWidget(second, 1);
    EXPECT_EQ(vertical.lay->itemAt(1)->widget(), second);
    EXPECT_EQ(vertical.lay->itemAt(3)->widget(), third);
    EXPECT_EQ(vertical.lay->itemAt(4)->widget(), last);
}

TEST_F(DetachedToolbarTest, RefusedSetsMakeNoToolbar) {
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"HORIZONTAL", [&] { ge::DetachedToolbar(nullptr, &client, commands({"About"}), "HORIZONTAL"); }},
        {"no commands", [&] { ge::DetachedToolbar(nullptr, &client); }},
        {"no img_32", [&] {
             Value set{{"commands", Value::object()}};
             set["commands"]["About"] = Value{{"icon", "a"}};
             ge::DetachedToolbar(nullptr, &client, set);
         }},
        {"no client", [&] { ge::DetachedToolbar(nullptr, nullptr, commands({"About"})); }},
        {"unknown command", [&] { ge::DetachedToolbar(nullptr, &client, commands({"About", "Fly"})); }},
    };
    for (const auto& [name, build] : cases) EXPECT_THROW(build(), std::invalid_argument) << name;
    // A picture that is not there is no error.
    Value missing{{"commands", Value::object()}};
    missing["commands"]["About"] = Value{{"img_32", "/nowhere/a.bmp"}};
    ge::DetachedToolbar bar(nullptr, &client, missing);
    EXPECT_TRUE(buttons(bar)[0]->icon().pixmap(28, 28).isNull());
}

TEST_F(DetachedToolbarTest, PlacedNearTheBottomOfTheScreen) {
    ge::DetachedToolbar vertical(nullptr, &client, commands({"About", "Login", "Save", "Options"}), "VERTICAL");
    vertical.moveToPosition(1080, 1920);
    const QSize v = vertical.sizeHint();
    EXPECT_EQ(vertical.pos(), QPoint(1920 - v.width() - 40, 1080 - v.height() - 100));
    ge::DetachedToolbar horizontal(nullptr, &client, commands({"About", "Login", "Save", "Options"}));
    horizontal.moveToPosition(1080, 1920);
    const QSize h = horizontal.sizeHint();
    EXPECT_EQ(horizontal.pos(), QPoint(960 - (h.width() + 1) / 2, 1080 - 2 * h.height()));
    EXPECT_GT(h.width(), h.height()) << "a row of buttons";
    EXPECT_GT(v.height(), v.width()) << "a column of buttons";
}

}  // namespace
}  // namespace kestro_plm_core::testing
