/*
 * Exercises the widgets that stand in for data that is missing, late or failed, plus the small
 * status badge. Each test builds its widgets directly, some without showing them, and reads back
 * texts, flags and colours instead of pixels. Time and motion are driven by hand through m_timers
 * and m_motion, so the delay and the shimmer are tested without real waiting.
 */
#include "core/widgets/desk_state.h"

#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_skeleton.h"
#include "widget_test_support.h"

#include <QLabel>

namespace navira {
namespace {

using std::chrono::milliseconds;

class DeskStateTest : public DeskWidgetFixture
{};

TEST_F(DeskStateTest, FetchErrorShowsItsPartsInOrderAndRetries)
{
    int retries = 0;
    std::unique_ptr<DeskErrorState> state(
        DeskErrorState::fetch([&] { ++retries; }, QStringLiteral("X")));
    // The name passed to fetch comes second, after the fixed title. The list pins the order of the
    // texts as well as their wording.
    EXPECT_EQ(state->shownTexts(),
              (QStringList{QStringLiteral("بارگذاری داده"),
                           QStringLiteral("X"),
                           QStringLiteral("اتصال برقرار است اما داده نرسید."),
                           QStringLiteral("بارگذاری دوباره"),
                           QStringLiteral("دریافت نشد")}));
    EXPECT_EQ(state->content().glyph, NvGlyphId::Alert);
    EXPECT_TRUE(state->isLiveRegion());
    // The click runs the retry callback before it returns, so the counter can be read on the next
    // line.
    state->actionButton()->click();
    EXPECT_EQ(retries, 1);

    std::unique_ptr<DeskErrorState> plain(
        DeskErrorState::message([] {}, QStringLiteral("مراجعان بارگذاری نشد.")));
    EXPECT_EQ(plain->shownTexts(),
              (QStringList{QStringLiteral("بارگذاری نشد"),
                           QStringLiteral("مراجعان بارگذاری نشد."),
                           QStringLiteral("تلاش دوباره")}));
    EXPECT_TRUE(plain->isLiveRegion());
}

TEST_F(DeskStateTest, OnlyRedAndAmberEmptyStatesAreLiveRegions)
{
    std::unique_ptr<DeskEmptyState> none(DeskEmptyState::noResults([] {}));
    EXPECT_FALSE(none->isLiveRegion());
    const struct
    {
        DeskStateTone tone;
        bool live;
    } cases[] = {{DeskStateTone::red, true},
                 {DeskStateTone::amber, true},
                 {DeskStateTone::slate, false},
                 {DeskStateTone::brand, false}};
    for (const auto &c : cases) {
        // A fresh content per case with no action set, which is why the title is the only text and
        // there is no button.
        DeskStateBody::Content content;
        content.title = QStringLiteral("صف خالی است");
        content.glyph = NvGlyphId::Inbox;
        content.tone = c.tone;
        DeskEmptyState state(content);
        EXPECT_EQ(state.isLiveRegion(), c.live) << int(c.tone);
        EXPECT_EQ(state.shownTexts(), QStringList{content.title});
        EXPECT_EQ(state.actionButton(), nullptr);
    }
}

TEST_F(DeskStateTest, DelayedLoaderShowsNothingBefore180Ms)
{
    DeskDelayedLoader loader(new QLabel(QStringLiteral("...")));
    loader.show();
    // 179 ms leaves the child hidden and the loader without size, so it takes no room in a layout;
    // one more makes the 180 ms at which the child appears.
    m_timers.advance(milliseconds(179));
    EXPECT_FALSE(loader.isChildShown());
    EXPECT_EQ(loader.sizeHint(), QSize(0, 0));
    m_timers.advance(milliseconds(1));
    EXPECT_TRUE(loader.isChildShown());

    // Removed before the delay: the timer goes with it.
    auto early = std::make_unique<DeskListSkeleton>();
    early.reset();
    EXPECT_EQ(m_timers.activeCount(), 0u);
}

TEST_F(DeskStateTest, SkeletonsStayPlainUnderReducedMotion)
{
    DeskSkeleton moving(100, 10, 6);
    EXPECT_TRUE(moving.isShimmering());
    m_motion->setReduceMotion(true);
    DeskSkeleton plain(100, 10, 6);
    EXPECT_FALSE(plain.isShimmering());
    // The skeleton that is already shimmering gets the event by hand and must have stopped once it
    // is handled.
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(&moving, &change);
    EXPECT_FALSE(moving.isShimmering());
    m_motion->setReduceMotion(false);
    QCoreApplication::sendEvent(&moving, &change);
    EXPECT_FALSE(moving.isShimmering());  // not restarted
}

TEST_F(DeskStateTest, BadgeTintsAndLeadingMark)
{
    DeskBadge::Look look;
    look.label = QStringLiteral("فعال");
    look.color = QColor::fromRgba(0xFF109385);
    DeskBadge tinted(look);
    // The expected tint goes through the same setAlphaF rounding as a colour built at 11 percent,
    // so exact equality holds.
    QColor expected = QColor::fromRgba(0xFF109385);
    expected.setAlphaF(0.11f);
    EXPECT_EQ(tinted.background(), expected);
    EXPECT_EQ(tinted.accessibleName(), QStringLiteral("فعال"));

    // With a glyph given, no dot is drawn, the white background replaces the tint, and the last
    // text replaces the label as accessible name.
    DeskBadge both({QStringLiteral("محلی"),
                    QColor(Qt::red),
                    QColor(Qt::white),
                    true,
                    NvGlyphId::Cloud,
                    QStringLiteral("وضعیت")});
    EXPECT_TRUE(both.showsGlyph());
    EXPECT_FALSE(both.showsDot());
    EXPECT_EQ(both.background(), QColor(Qt::white));
    EXPECT_EQ(both.accessibleName(), QStringLiteral("وضعیت"));
}

}  // namespace
}  // namespace navira
