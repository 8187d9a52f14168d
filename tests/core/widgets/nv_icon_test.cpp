/*
 * Hover, leave, focus and touch are simulated on a host widget, and the icon inside it is read
 * back at chosen moments. Time moves only when a test advances the hand-driven ticker, so an
 * expected angle or drawing progress can be computed from the curves the widgets use. The icon
 * fixture installs its ticker and motion setting globally and takes them out afterwards, while the
 * host fixture shows a real window because focus needs one. The last tests call the keyframe,
 * painting and path functions directly, without widgets.
 */
#include "core/widgets/nv_icon.h"
#include "core/theme/desk_motion.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_ticker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace navira {
namespace {

// Icons inside a host, driven by a hand-advanced ticker and a fake reduce-motion setting.
class NvIconFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The source is global and gets a plain pointer to a fixture member, so TearDown has to
        // put null back before m_ticks is destroyed.
        setNvTickerSource(&m_ticks);
        DeskMotionX::setMotionPreference(m_motion);
    }
    void TearDown() override
    {
        setNvTickerSource(nullptr);
        DeskMotionX::setMotionPreference(nullptr);
    }

    NvIcon *hostedIcon(NvGlyphId id)
    {
        m_icon = new NvIcon(id);
        // On a repeated call the new host is built before the old one is destroyed, and m_icon
        // already points at the new icon by then.
        m_host = std::make_unique<NvHost>(m_icon);
        return m_icon;
    }
    void enter()
    {
        // Sent straight to the host, so no window has to be shown and no pointer moved; sendEvent
        // delivers before it returns, so the effect can be checked on the next line.
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(m_host.get(), &e);
    }
    void leave()
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(m_host.get(), &e);
    }
    const NvIconState &anim() const { return m_icon->animation(); }
    double rotationOf(const QString &track) const
    {
        // A name without a state yields a default-constructed one instead of failing, which is why
        // tests of an icon at rest check states().isEmpty() and not an angle.
        return anim().states().value(track).transform.rotate;
    }

    ManualTickerSource m_ticks;
    std::shared_ptr<FakeMotionPreference> m_motion = std::make_shared<FakeMotionPreference>();
    // Declared after m_ticks, so the host is destroyed while the ticker source still exists.
    std::unique_ptr<NvHost> m_host;
    NvIcon *m_icon = nullptr;
};

TEST_F(NvIconFixture, CloseTurnsOnHoverAndSettlesBackFromWhereItWas)
{
    hostedIcon(NvGlyphId::Close);
    EXPECT_FALSE(anim().isTicking());
    enter();
    ASSERT_TRUE(anim().isTicking());
    m_ticks.advance(300);
    // The pose runs over 1000 ms: 300 ms of hover is 0.3 of the curve towards 90 degrees.
    const double at300 = 90 * NvCurve::pose.transform(0.3);
    EXPECT_NEAR(rotationOf("x"), at300, 1e-9);

    leave();
    m_ticks.advance(350);
    // The settle takes 700 ms and starts from the angle reached, not from 90. After 350 ms, its
    // half, what is left is at300 times one minus the eased half.
    EXPECT_NEAR(rotationOf("x"), at300 * (1 - NvCurve::settle.transform(0.5)), 1e-9);
    // 350 + 340 = 690 ms is just short of the 700; the next 30 ms pass the end, which stops the
    // ticker and clears the states and the start time.
    m_ticks.advance(340);
    EXPECT_TRUE(anim().isTicking());
    m_ticks.advance(30);
    EXPECT_FALSE(anim().isTicking());
    EXPECT_TRUE(anim().states().isEmpty());
    EXPECT_FALSE(anim().activeSince().has_value());
}

TEST_F(NvIconFixture, HeldPoseReachesItsTarget)
{
    hostedIcon(NvGlyphId::Close);
    enter();
    m_ticks.advance(500);
    EXPECT_NEAR(rotationOf("x"), 90 * NvCurve::pose.transform(0.5), 1e-9);
    // At 2000 ms the 1000 ms pose is long over, so the angle holds at exactly 90 while ticking
    // goes on for as long as the host is active.
    m_ticks.advance(1500);
    EXPECT_DOUBLE_EQ(rotationOf("x"), 90);
    EXPECT_TRUE(anim().isTicking());  // still active
}

TEST_F(NvIconFixture, PlayOutlastsTheSettleWhileThePoseReturns)
{
    hostedIcon(NvGlyphId::PatientAdd);
    enter();
    m_ticks.advance(200);
    leave();
    // Longer than the 700 ms of the Close icon, since keys that are still playing have to finish
    // after the pointer has left.
    EXPECT_DOUBLE_EQ(anim().settleMs(), 950);
    m_ticks.advance(500);
    // The head keeps playing its own keys at 700 ms; the plus sign is on its way back.
    const NvTrack &headTrack = nvGlyph(NvGlyphId::PatientAdd).tracks[0];
    EXPECT_NEAR(
        anim().states().value("head").transform.ty, nvEvalTrack(headTrack, 700).transform.ty, 1e-9);
    EXPECT_LT(rotationOf("pl"), 90 * NvCurve::pose.transform(0.1) + 1e-9);
    // 500 + 440 = 940 ms since leaving is inside the 950; 970 is past it.
    m_ticks.advance(440);
    EXPECT_TRUE(anim().isTicking());
    m_ticks.advance(30);
    EXPECT_FALSE(anim().isTicking());
}

TEST_F(NvIconFixture, DrawnOnLinesVanishAndRedrawStaggered)
{
    hostedIcon(NvGlyphId::FileText);
    enter();
    EXPECT_EQ(anim().drawProgress(0), 0);
    struct Step
    {
        double advance;
        int index;
        double progress;
    };
    const Step steps[] = {
        {140, 1, 0},
        {0, 0, NvCurve::pose.transform(0.14)},
        {500, 2, NvCurve::pose.transform((640 - 280) / 1000.0)},
        {500, 0, 1},
    };
    for (const Step &s : steps) {
        m_ticks.advance(s.advance);
        EXPECT_NEAR(anim().drawProgress(s.index), s.progress, 1e-9);
    }
}

TEST_F(NvIconFixture, LeavingAtOnceKeepsTickingUntilTheLastLineIsDrawn)
{
    hostedIcon(NvGlyphId::FileText);
    enter();
    leave();
    EXPECT_DOUBLE_EQ(anim().settleMs(), 1280);
    m_ticks.advance(1270);
    EXPECT_TRUE(anim().isTicking());
    m_ticks.advance(30);
    EXPECT_FALSE(anim().isTicking());
    EXPECT_EQ(anim().drawProgress(2), 1);
}

TEST_F(NvIconFixture, ReducedMotionKeepsEveryIconAtRest)
{
    m_motion->setReduceMotion(true);
    for (NvGlyphId id : {NvGlyphId::Close, NvGlyphId::FileText, NvGlyphId::Note}) {
        hostedIcon(id);
        enter();
        EXPECT_FALSE(anim().isTicking());
        m_ticks.advance(300);
        EXPECT_TRUE(anim().states().isEmpty());
        // A progress of 1 is a fully drawn line, so reduced motion must never leave a line hidden,
        // as the start of an animation does.
        EXPECT_EQ(anim().drawProgress(0), 1);
        EXPECT_EQ(m_ticks.runningCount(), 0);
        leave();
    }
}

TEST_F(NvIconFixture, ReturningDuringTheSettleRestartsEveryTrack)
{
    hostedIcon(NvGlyphId::Close);
    enter();
    m_ticks.advance(600);
    leave();
    m_ticks.advance(300);
    enter();
    // Coming back 300 ms into the settle starts over from zero instead of carrying on from the
    // angle left, so a full 1000 ms is needed to reach 90 again.
    EXPECT_NEAR(rotationOf("x"), 0, 1e-9);
    m_ticks.advance(1000);
    EXPECT_DOUBLE_EQ(rotationOf("x"), 90);
}

TEST_F(NvIconFixture, AnIconWithoutHostNeverAnimates)
{
    NvIcon icon(NvGlyphId::Close);
    icon.show();
    m_ticks.advance(500);
    EXPECT_FALSE(icon.animation().isTicking());
    EXPECT_TRUE(icon.animation().states().isEmpty());
}

TEST_F(NvIconFixture, NoGlyphKeepsAnEmptyBox)
{
    // The cast makes the argument a glyph pointer, so the null reaches the constructor that takes
    // a glyph and not an id.
    NvIcon icon(static_cast<const NvGlyph *>(nullptr));
    icon.setIconSize(24);
    EXPECT_EQ(icon.size(), QSize(24, 24));
    const QImage img = icon.grab().toImage();
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 0);
    }
}

// A shown window with a hosted button and another button that holds the focus.
class NvHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("بستن"));
        host = new NvHost(button);
        other = new QPushButton(QStringLiteral("دیگر"));
        // Adding to the layout makes the window the parent, so the window deletes these widgets
        // and the fixture keeps plain pointers.
        layout->addWidget(host);
        layout->addWidget(other);
        window.show();
        // A widget reports focus only in the active window, so activation comes before setFocus.
        QApplication::setActiveWindow(&window);
        other->setFocus();
    }

    QWidget window;
    QPushButton *button = nullptr;
    NvHost *host = nullptr;
    QPushButton *other = nullptr;
};

TEST_F(NvHostTest, PressAndFocusMakeTheHostActive)
{
    EXPECT_FALSE(host->isActive());

    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(host->isPressed());
    EXPECT_TRUE(host->isActive());
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_FALSE(host->isPressed());
    // The click gave the button focus: the host stays active after the pointer has gone.
    EXPECT_TRUE(button->hasFocus());
    QEvent leaveEvent(QEvent::Leave);
    QCoreApplication::sendEvent(host, &leaveEvent);
    EXPECT_TRUE(host->isActive());
    other->setFocus();
    EXPECT_FALSE(host->isActive());
    EXPECT_FALSE(NvHost::of(button));
    EXPECT_FALSE(NvHost::of(other));
}

TEST_F(NvHostTest, FocusAloneDoesNotCountAfterTouchInput)
{
    const std::unique_ptr<QPointingDevice> touchDevice(QTest::createTouchDevice());
    QPointingDevice *touch = touchDevice.get();
    // The temporary sends its touch points when it is destroyed at the end of the statement, so
    // press and release arrive as two events.
    QTest::touchEvent(&window, touch).press(0, QPoint(1, 1), &window);
    QTest::touchEvent(&window, touch).release(0, QPoint(1, 1), &window);
    EXPECT_FALSE(NvHost::focusHighlightsShown());
    button->setFocus();
    EXPECT_TRUE(host->isFocused());
    EXPECT_FALSE(host->isActive());

    // Focus has to leave the button first, or the later setFocus would change nothing. The key
    // press is what turns highlights back on.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Shift);
    EXPECT_TRUE(NvHost::focusHighlightsShown());
    button->setFocus();
    EXPECT_TRUE(host->isActive());
}

TEST(NvKeysTest, KeyframeValues)
{
    using Keys = std::vector<NvKey<NvTf>>;
    NvTf up;
    up.ty = -2;
    NvTf down;
    down.ty = 1;
    const Keys three = {{0, {}}, {0.5, up}, {1, down}};
    const Keys single = {{0, up}};
    const Keys repeated = {{0, {}}, {0.5, up}, {0.5, down}, {1, {}}};
    struct Case
    {
        const char *name;
        const Keys *keys;
        double f;
        double ty;
    };
    const NvCurve &c = NvCurve::play;
    // A time between two keys is rescaled to its segment before easing: 0.75 lies halfway between
    // 0.5 and 1, so ty is -2 plus the eased half of the distance 3.
    const Case cases[] = {
        {"start", &three, 0, 0},
        {"inside the first segment", &three, 0.25, -2 * c.transform(0.5)},
        {"on a key", &three, 0.5, -2},
        {"inside the last segment", &three, 0.75, -2 + 3 * c.transform(0.5)},
        {"past the end clamps", &three, 1.4, 1},
        {"single key", &single, 0.7, -2},
        {"equal times take the later key", &repeated, 0.5, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_NEAR(nvTransformAtKeys(*k.keys, k.f, c).ty, k.ty, 1e-9);
    }
    EXPECT_NEAR(nvOpacityAtKeys({{0, 1}, {1, 0}}, 0.5, c), 0.5, 1e-9);
}

TEST(NvPainterTest, ElementAtZeroOpacityIsNotPainted)
{
    NvGlyph g;
    g.name = QStringLiteral("probe");
    NvEl square;
    square.path = QStringLiteral("M4 4H20V20H4Z");
    square.fill = true;
    square.track = QStringLiteral("o");
    g.elements.push_back(square);
    // Paints the square, which covers 4 to 20 in both directions, and returns the alpha of its
    // centre pixel; the state reaches it through the shared track name "o".
    const auto inkWith = [&g](double opacity) {
        QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        NvFrameStates states;
        states.insert(QStringLiteral("o"), NvTrackState{QPointF(12, 12), {}, opacity});
        nvPaintGlyph(p, QRectF(0, 0, 24, 24), g, Qt::black, states);
        p.end();
        return qAlpha(img.pixel(12, 12));
    };
    EXPECT_EQ(inkWith(0), 0);
    EXPECT_EQ(inkWith(-0.5), 0);
    EXPECT_NEAR(inkWith(0.5), 128, 2);
    EXPECT_EQ(inkWith(1), 255);
}

TEST(NvPainterTest, LeadingPartAndDashes)
{
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(10, 0);
    EXPECT_NEAR(nvLeadingPart(line, 0.5).boundingRect().width(), 5, 1e-6);
    // Dash and gap make a period of 5, so on a line of 10 the dashes cover 0 to 2.6 and 5 to 7.6;
    // the one due at 10 must not appear as an empty third part.
    const QPainterPath dashes = nvDashed(line, {2.6, 2.4});
    const auto parts = dashes.toSubpathPolygons();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_NEAR(parts[0].boundingRect().width(), 2.6, 1e-6);
    EXPECT_NEAR(parts[1].boundingRect().left(), 5, 1e-6);
}

}  // namespace
}  // namespace navira
