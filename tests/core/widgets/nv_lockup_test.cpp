/*
 * The logo artwork is checked as path data, as a widget scaled to a height or width, and as a
 * coloured and animated emblem. Colours are read after changing properties on a parent widget,
 * which shows that they are looked up again and not fixed at construction. The animation test
 * drives a manual ticker and compares an emblem without a host to one whose host has received an
 * enter event.
 */
#include "core/widgets/nv_lockup.h"
#include "core/theme/app_theme.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/nv_path.h"
#include "core/widgets/nv_ticker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>

#include <cmath>

namespace navira {
namespace {

TEST(NvLockupTest, ArtworkPathsParseAndStayInTheirExtents)
{
    struct Case
    {
        const char *name;
        const QString &text;
        QRectF extent;
    };
    // The two points are opposite corners, not a corner and a size. The check widens them by 0.01
    // to absorb rounding in the parsed curves.
    const Case cases[] = {
        {"emblem", NvLockupArtwork::emblemPath(), QRectF(QPointF(326.1, 0), QPointF(467.9, 120))},
        {"wordmark",
         NvLockupArtwork::wordmarkPath(),
         QRectF(QPointF(0, 16.6), QPointF(288.8, 114.5))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath &path = nvPath(c.text);
        EXPECT_FALSE(path.isEmpty());
        EXPECT_TRUE(c.extent.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect()))
            << path.boundingRect().x() << "," << path.boundingRect().y() << " "
            << path.boundingRect().width() << "x" << path.boundingRect().height();
        EXPECT_EQ(&path, &nvPath(c.text));
    }
}

TEST(NvLockupTest, FittedByHeight)
{
    struct Case
    {
        double height;
        double width;
    };
    // The proportions are fixed at 467.87 to 120, so a height of 24 gives 467.87 * 24 / 120 =
    // 93.574.
    const Case cases[] = {{120, 467.87}, {60, 233.935}, {24, 93.574}};
    for (const Case &c : cases) {
        NvLockup lockup(c.height);
        EXPECT_NEAR(lockup.lockupSize().width(), c.width, 1e-3);
        EXPECT_DOUBLE_EQ(lockup.lockupSize().height(), c.height);
    }
    // Here the number is the width, unlike the height NvLockup takes. The height becomes 240 * 120
    // / 467.87 = 61.5556, which floor cuts to 6155 where rounding would give 6156.
    AppLogo logo(true, 240);
    ASSERT_NE(logo.lockup(), nullptr);
    EXPECT_NEAR(logo.lockup()->lockupSize().width(), 240, 1e-9);
    // 240 x 61.55 to two places.
    EXPECT_EQ(std::floor(logo.lockup()->lockupSize().height() * 100), 6155);
    EXPECT_EQ(logo.lockup()->accessibleName(), QStringLiteral("ناویرا"));
}

TEST(NvLockupTest, ColourFromItselfThenTheAmbientTextStyle)
{
    AppTheme::apply(AppTheme::light());
    NvLockup own(24, QColor(Qt::red));
    EXPECT_EQ(own.resolvedColor(), QColor(Qt::red));

    QWidget parent;
    auto *ambient = new NvLockup(24, std::nullopt, QStringLiteral("ناویرا"), &parent);
    EXPECT_EQ(ambient->resolvedColor(), AppTheme::light().bodyMedium.color);
    parent.setProperty("deskDark", true);
    EXPECT_EQ(ambient->resolvedColor(), AppTheme::dark().bodyMedium.color);
    // A text style without a colour leaves the fallback.
    parent.setProperty("deskTextColor", QColor());
    EXPECT_EQ(ambient->resolvedColor().rgba(), 0xFF14171Cu);

    // The paint uses that colour.
    ambient->setColor(QColor(Qt::blue));
    const QImage img = ambient->grab().toImage();
    // One pixel of pure blue is enough, since pixels on the edges are blended and need not match.
    bool blue = false;
    for (int y = 0; y < img.height() && !blue; ++y) {
        for (int x = 0; x < img.width() && !blue; ++x)
            blue = img.pixelColor(x, y) == QColor(Qt::blue);
    }
    EXPECT_TRUE(blue);
}

TEST(NvLockupTest, EmblemFollowsTheBrightnessAndPlaysOnlyInsideAnActiveHost)
{
    ManualTickerSource ticks;
    setNvTickerSource(&ticks);
    {
        // The inner block destroys the widgets before the source is reset and before ticks itself
        // goes away.
        QWidget lightRoot;
        lightRoot.setProperty("deskDark", false);
        auto *light = new AppLogo(false, 26, &lightRoot);
        ASSERT_NE(light->emblem(), nullptr);
        EXPECT_EQ(light->emblemColor().rgba(), 0xFF109385u);
        EXPECT_EQ(light->emblem()->resolvedColor().rgba(), 0xFF109385u);
        EXPECT_EQ(light->emblem()->size(), QSize(26, 26));
        EXPECT_EQ(light->emblem()->accessibleName(), QStringLiteral("ناویرا"));
        lightRoot.setProperty("deskDark", true);
        light->grab();  // painting follows the brightness in force
        EXPECT_EQ(light->emblem()->resolvedColor().rgba(), 0xFF45B3A7u);

        ticks.advance(500);
        EXPECT_TRUE(light->emblem()->animation().states().isEmpty());

        // The second logo gets its host as the only difference that matters to motion: 900 ms
        // after the enter event the wings stand at exactly -5 degrees, while the same emblem
        // without a host had no states after 500 ms.
        auto *logo = new AppLogo(false, 26);
        NvHost host(logo);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&host, &enter);
        ticks.advance(900);
        const NvFrameStates states = logo->emblem()->animation().states();
        for (const char *wing : {"w1", "w2", "w3"})
            EXPECT_DOUBLE_EQ(states.value(wing).transform.rotate, -5) << wing;
        // Parts that do not move get no entry at all, rather than one with a zero transform.
        EXPECT_FALSE(states.contains("body"));
        EXPECT_FALSE(states.contains("crest"));
    }
    setNvTickerSource(nullptr);
}

}  // namespace
}  // namespace navira
