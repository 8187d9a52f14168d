/*
 * Covers the shape and painting of NvFieldBorder, the shortening of animation times, and the look
 * DeskFormTheme gives to line edits. The shape tests call static functions on a plain 200 by 66
 * rectangle and need no window. The motion and form tests work through shared settings, a motion
 * preference and the application theme, and reset them before they end. In the form test the order
 * of steps counts, as focus, error and dark mode build on the steps before.
 */
#include "core/theme/nv_field_border.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_motion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {
namespace {

TEST(NvFieldBorderTest, WithoutTabTheOutlineIsTheInsetBody)
{
    const QRectF r(0, 0, 200, 66);
    // No gap, a gap of zero width and a gap whose last value is 0 all mean no tab. The body is
    // then inset by 13 above and below: 13 + 40 + 13 = 66.
    for (const auto &gap : {std::optional<NvFieldGap>{},
                            std::optional<NvFieldGap>{NvFieldGap{12, 0, 1}},
                            std::optional<NvFieldGap>{NvFieldGap{12, 40, 0}}}) {
        EXPECT_FALSE(NvFieldBorder::tabRect(r, Qt::LeftToRight, gap));
        const QPainterPath path = NvFieldBorder::outline(r, Qt::LeftToRight, gap);
        EXPECT_EQ(path.boundingRect(), QRectF(0, 13, 200, 40));
        // Corners are rounded with radius 10: the exact corner lies outside.
        EXPECT_FALSE(path.contains(QPointF(0.5, 13.5)));
        // For radius 10 this is the centre of the corner's arc; (0.5, 13.5) lies 9.5 * sqrt(2),
        // about 13.4, away from it.
        EXPECT_TRUE(path.contains(QPointF(10, 23)));
    }
}

TEST(NvFieldBorderTest, TabExtentAndFilletByDirection)
{
    struct Case
    {
        const char *name;
        Qt::LayoutDirection dir;
        // The first value is where the gap starts in reading direction, the second its width, and
        // the tab runs 12 beyond it. Left to right, 8 + 40 + 12 = 60 is the tab's right edge.
        // Right to left, 180 - 40 - 12 = 128 is its left edge, and 20 - 40 - 12 = -32 is clamped
        // to 0.
        NvFieldGap gap;
        QRectF tab;
        bool fillet;
    };
    const QRectF r(0, 0, 200, 66);
    const Case cases[] = {
        {"ltr near start", Qt::LeftToRight, {8, 40, 1}, QRectF(0, 0, 60, 14), true},
        {"rtl near end", Qt::RightToLeft, {180, 40, 1}, QRectF(128, 0, 72, 14), true},
        // Only 18 left beside the tab: no fillet.
        {"ltr at far edge", Qt::LeftToRight, {130, 40, 1}, QRectF(0, 0, 182, 14), false},
        {"rtl at far edge", Qt::RightToLeft, {70, 40, 1}, QRectF(18, 0, 182, 14), false},
        {"rtl clamped", Qt::RightToLeft, {20, 40, 1}, QRectF(0, 0, 200, 14), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tab = NvFieldBorder::tabRect(r, c.dir, c.gap);
        ASSERT_TRUE(tab);
        EXPECT_EQ(*tab, c.tab);
        EXPECT_EQ(NvFieldBorder::hasFillet(r, c.dir, c.gap), c.fillet);
        const QPainterPath path = NvFieldBorder::outline(r, c.dir, c.gap);
        EXPECT_TRUE(path.contains(tab->center()));
        EXPECT_TRUE(path.contains(QPointF(100, 40)));
    }
}

TEST(NvFieldBorderTest, CopyKeepsOnlyTheLook)
{
    const NvFieldBorder border(NvFieldTokens::light().focused);
    const NvFieldBorder copy = border.copyWith();
    EXPECT_EQ(copy.look().border, NvFieldTokens::light().focused.border);
    EXPECT_EQ(NvFieldBorder::kBorderRadius, 4);
    EXPECT_EQ(NvFieldBorder::kGapPadding, 4);
}

TEST(NvFieldBorderTest, PaintsFillAndBorder)
{
    QImage img(220, 80, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        NvFieldBorder(NvFieldTokens::dark().normal)
            .paint(p, QRectF(10, 10, 200, 66), Qt::RightToLeft);
    }
    // With the rectangle at y = 10 the body spans 23 to 63, so y = 43 is its middle, while y = 2
    // is above the rectangle.
    EXPECT_EQ(img.pixelColor(110, 43).rgba(), 0xFF222A36u);
    EXPECT_EQ(img.pixelColor(110, 2).alpha(), 0);
}

TEST(DeskMotionTest, DurationCollapsesOnlyWhenReduceMotionIsOn)
{
    using std::chrono::milliseconds;
    auto pref = std::make_shared<FakeMotionPreference>();
    DeskMotionX::setMotionPreference(pref);
    struct Case
    {
        std::optional<bool> reduce;
        int in;
        int out;
    };
    // An unset preference counts as motion allowed and leaves 420 as it is. With reduction on, 420
    // and 0 both become 1 ms, so even a zero input doesn't give zero.
    const Case cases[]
        = {{std::nullopt, 420, 420}, {false, 240, 240}, {true, 420, 1}, {true, 0, 1}};
    for (const Case &c : cases) {
        pref->setReduceMotion(c.reduce);
        EXPECT_EQ(DeskMotionX::deskReducedMotion(), c.reduce.value_or(false));
        EXPECT_EQ(DeskMotionX::deskDuration(milliseconds(c.in)), milliseconds(c.out));
        EXPECT_EQ(DeskMotionX::deskDurationMs(c.in), c.out);
    }
    // Takes the fake out again so later tests don't see it; with no preference set, motion is not
    // reduced.
    DeskMotionX::setMotionPreference(nullptr);
    EXPECT_FALSE(DeskMotionX::deskReducedMotion());
}

}  // namespace
}  // namespace navira

namespace navira {
namespace {

TEST(DeskFormThemeTest, FieldsTakeTheLookOfTheirState)
{
    QWidget window;
    window.setProperty("deskDark", false);
    auto *card = new QWidget;
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(30);
    auto *name = new QLineEdit;
    auto *phone = new QLineEdit;
    layout->addWidget(name);
    layout->addWidget(phone);
    auto *form = new DeskFormTheme(card, &window);
    form->resize(300, 160);
    window.resize(300, 160);
    window.show();
    QApplication::setActiveWindow(&window);

    const NvFieldTokens &light = NvFieldTokens::light();
    // Focus goes to phone first so that name is surely unfocused, then to name so that phone later
    // shows its error look without focus.
    phone->setFocus();
    EXPECT_EQ(form->lookFor(name).border, light.normal.border);
    name->setFocus();
    EXPECT_EQ(form->lookFor(name).border, light.focused.border);
    phone->setProperty("deskError", true);
    EXPECT_EQ(form->lookFor(phone).border, light.error.border);

    window.setProperty("deskDark", true);
    EXPECT_EQ(form->lookFor(name).fill, NvFieldTokens::dark().focused.fill);

    // The field body is filled with the look's fill behind the transparent line edit.
    const QImage img = form->grab().toImage();
    const QPoint inside = phone->mapTo(form, QPoint(phone->width() - 4, phone->height() / 2));
    EXPECT_EQ(img.pixelColor(inside).rgba(), NvFieldTokens::dark().error.fill.rgba());

    // Installing the light theme on the application reaches the form as a palette change.
    window.setProperty("deskDark", QVariant());
    // An invalid QVariant removes the property, so the application theme decides again. Dark is
    // installed first so that light is a real change even if it was already in force.
    AppTheme::apply(AppTheme::dark());
    AppTheme::apply(AppTheme::light());
    EXPECT_EQ(name->palette().color(QPalette::Text), NvFieldTokens::light().typedText);
    AppTheme::apply(AppTheme::dark());
    EXPECT_EQ(name->palette().color(QPalette::Text), NvFieldTokens::dark().typedText);
    AppTheme::apply(AppTheme::light());
}

}  // namespace
}  // namespace navira
