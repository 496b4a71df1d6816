// The save form's inline progress bar and its painted icons.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <vector>

#include "kestro_app_larkspan/save_form/inline_progress_bar.h"
#include "kestro_app_larkspan/save_form/painted_icons.h"
#include "widget_support.h"

namespace kestro_app_larkspan::testing {
namespace {

// Drives a progress bar through runs of counted steps and checks painted icons by reading single
// pixels. Each test calls saveFormApp() before it makes widgets or pixmaps, because Qt needs an
// application object for both. The bar tests start a run with reInit, advance it with goOn, then
// compare position, format and text. The icon tests render to ARGB32 first, so that colour and
// alpha are read separately and are not premultiplied.
QImage imageOf(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(InlineProgressBar, CountsItsOwnStepsAndKeepsTheLastMessage) {
    saveFormApp();
    InlineProgressBar bar;
    EXPECT_FALSE(bar.isVisibleTo(nullptr));
    EXPECT_EQ(bar.message(), "Progress");
    // One step of 1 out of 10 is 10%, so the three goOn calls below must give 10, 20 and 30.
    bar.reInit(10, "Updating", 1);
    bar.goOn();
    EXPECT_EQ(bar.text(), "Updating 10%");
    bar.goOn("Updated");
    EXPECT_EQ(bar.text(), "Updated 20%");
    bar.goOn();
    EXPECT_EQ(bar.text(), "Updated 30%");

    // A new run starts over; a position past the maximum is not taken, the text follows.
    bar.reInit(4, "Run", 2);
    EXPECT_EQ(bar.actualIndex(), 0);
    bar.goOn();
    EXPECT_EQ(bar.text(), "Run 50%");
    bar.goOn();
    // The bar already stands at 4, so another step of 2 would ask for 6. The value stays at 4,
    // while the new message still reaches the text.
    bar.goOn("Past");
    EXPECT_EQ(bar.value(), 4);
    EXPECT_EQ(bar.text(), "Past 100%");
}

// A bar on screen and one not shown (an unattended form's) go through the same positions,
// formats, texts and value changes.
TEST(InlineProgressBar, ShownOrNotItEndsEachStepTheSame) {
    saveFormApp();
    struct Step {
        int value;
        QString format, text;
    };
    auto run = [](InlineProgressBar& bar) {
        std::vector<Step> steps;
        int changes = 0;
        // Connected before reInit, so that the change to 0 is counted along with those to 2 and 4.
        QObject::connect(&bar, &QProgressBar::valueChanged, [&](int) { ++changes; });
        bar.reInit(4, "Run", 2);
        // The first message holds a %v on purpose: QProgressBar replaces it with the current
        // value, so after one step of 2 it reads "2" in the text.
        for (const QString& message : {QString("C:/parts/a long path of a part.ipt %v"), QString(), QString("Past")}) {
            bar.goOn(message);
            steps.push_back({bar.value(), bar.format(), bar.text()});
        }
        // The last entry reuses the value field for the number of changes, so index 3 is a count
        // and not a position.
        steps.push_back({changes, QString(), QString()});
        return steps;
    };
    InlineProgressBar hidden;
    QWidget window;
    // Created before window.show(), so the child is shown along with its parent. The window owns
    // it and deletes it.
    auto* shown = new InlineProgressBar(&window);
    window.show();
    ASSERT_FALSE(hidden.isVisible());
    ASSERT_TRUE(shown->isVisible());
    const auto offScreen = run(hidden);
    const auto onScreen = run(*shown);
    // Must stop the test on a mismatch, since the loop indexes both vectors by the size of one.
    ASSERT_EQ(offScreen.size(), onScreen.size());
    for (std::size_t i = 0; i < offScreen.size(); ++i) {
        EXPECT_EQ(offScreen[i].value, onScreen[i].value) << i;
        EXPECT_EQ(offScreen[i].format, onScreen[i].format) << i;
        EXPECT_EQ(offScreen[i].text, onScreen[i].text) << i;
    }
    EXPECT_EQ(offScreen[0].text, "C:/parts/a long path of a part.ipt 2 50%");
    // format() keeps the %p placeholder, which text() replaces with the percentage.
    EXPECT_EQ(offScreen[2].format, "Past %p%");
    EXPECT_EQ(offScreen[2].value, 4);
    EXPECT_EQ(offScreen[3].value, 3) << "the value changed at each step: 0, 2, 4";
}

TEST(PaintedIcons, TheFunnelFillsItsPolygonOnly) {
    saveFormApp();
    const QImage image = imageOf(_build_filter_icon(ACCENT_COLOR, 28), 28);
    ASSERT_EQ(image.size(), QSize(28, 28));
    const QColor inside = image.pixelColor(14, 8);  // inside the top part
    // name() leaves out alpha, hence the separate check for full opacity.
    EXPECT_EQ(inside.name(), QString("#c62828"));
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(14, 26).alpha(), 0) << "the stem ends at y 23.8";
    EXPECT_EQ(image.pixelColor(8, 20).alpha(), 0) << "left of the stem";
}

TEST(PaintedIcons, TheMagnifierDoesNotFollowTheCanvas) {
    saveFormApp();
    const QImage small = imageOf(_build_search_icon("#333333", 18), 18);
    const QImage large = imageOf(_build_search_icon("#333333", 40), 40);
    // Only the 18 by 18 corner common to both canvases is compared; a drawing scaled to its canvas
    // would differ there.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) ASSERT_EQ(small.pixel(x, y), large.pixel(x, y)) << x << "," << y;
    // Two blank images would also match each other, so these checks prove that a ring with an open
    // centre was drawn.
    EXPECT_GT(small.pixelColor(3, 8).alpha(), 0) << "the circle's left edge";
    EXPECT_EQ(small.pixelColor(8, 8).alpha(), 0) << "the circle's centre";
}

TEST(PaintedIcons, ATintedPictureKeepsItsShapeInTheAccentColour) {
    saveFormApp();
    QTemporaryDir dir;
    QImage source(64, 32, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    // Only the left half is opaque, which gives the tint a shape to keep.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) source.setPixelColor(x, y, QColor(0, 200, 0, 255));
    const QString path = dir.filePath("update-cad.png");
    ASSERT_TRUE(source.save(path));
    const QIcon icon = _tinted_icon(path);
    // value(0) returns an invalid size for an empty list, so an icon without pictures fails the
    // comparison instead of indexing out of range.
    const QSize size = icon.availableSizes().value(0);
    // The aspect ratio is kept: 64 by 32 at width 34 gives height 17. The opaque half then ends at
    // x 17, between the sampled columns 5 and 30.
    EXPECT_EQ(size, QSize(34, 17));
    const QImage tinted = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(tinted.pixelColor(5, 8).name(), QString("#c62828"));
    EXPECT_EQ(tinted.pixelColor(5, 8).alpha(), 255);
    EXPECT_EQ(tinted.pixelColor(30, 8).alpha(), 0);
    // A picture that cannot be read gives the icon of the path itself, empty here.
    EXPECT_TRUE(_tinted_icon(dir.filePath("missing.png")).pixmap(34, 34).isNull());
}

TEST(PaintedIcons, TheCylinderAndTheBadges) {
    saveFormApp();
    const auto [path, top, capHeight] = _cylinder_path(QRectF(0, 0, 100, 200));
    EXPECT_DOUBLE_EQ(capHeight, 30.0);
    EXPECT_EQ(top, QRectF(0, 0, 100, 30));
    EXPECT_EQ(path.elementAt(0).x, 0.0);
    // The outline starts at the left end of the cap's ellipse, halfway down its height of 30.
    EXPECT_EQ(path.elementAt(0).y, 15.0);
    EXPECT_NEAR(path.boundingRect().bottom(), 200.0, 1e-9);

    const QImage plus = imageOf(build_database_action_icon("plus"), 96);
    const QImage shield = imageOf(build_database_action_icon("shield_check"), 96);
    // The name "other" gives the picture without a badge, the baseline for the two comparisons.
    const QImage none = imageOf(build_database_action_icon("other"), 96);
    // Left of the badges the three are the same picture.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 56; ++x) {
            ASSERT_EQ(plus.pixel(x, y), none.pixel(x, y)) << x << "," << y;
            ASSERT_EQ(shield.pixel(x, y), none.pixel(x, y)) << x << "," << y;
        }
    // The corner is empty without a badge, so opaque pixels near there come from the badge itself.
    EXPECT_EQ(none.pixelColor(90, 90).alpha(), 0);
    EXPECT_EQ(plus.pixelColor(77, 77).name(), QString("#ffffff")) << "the plus's centre";
    EXPECT_EQ(plus.pixelColor(95, 77).alpha(), 255) << "the badge reaches the canvas edge";
    EXPECT_EQ(shield.pixelColor(95, 95).alpha(), 0) << "the shield stays inside";
    EXPECT_EQ(shield.pixelColor(72, 70).name(), QString("#ffffff")) << "the white shield";
}

}  // namespace
}  // namespace kestro_app_larkspan::testing
