// Gallery pages built in one theme and switched live to the other, as the settings switch it,
// against the same pages built in that theme from the start: the switched page must look the
// same, pixel for pixel, and each of its texts must read on what is drawn behind it.

#include "core/theme/desk_colors.h"
#include "engine/bundled_fonts.h"
#include "gallery_page.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStringList>

#include <algorithm>
#include <string>

namespace navira::gallery {
namespace {

struct SwitchCase
{
    std::string page;
    bool dark;  // the theme switched to
};

std::string switchCaseName(const ::testing::TestParamInfo<SwitchCase> &info)
{
    std::string name = info.param.page + (info.param.dark ? "_to_dark" : "_to_light");
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::vector<SwitchCase> switchCases()
{
    std::vector<SwitchCase> cases;
    // Every page of the gallery: a widget made later that keeps the colours of the theme it was
    // made in fails here without being listed first.
    for (const GalleryPage &page : galleryPages()) {
        for (const bool dark : {false, true})
            cases.push_back({page.name.toStdString(), dark});
    }
    return cases;
}

GalleryPage pageNamed(const QString &name)
{
    for (const GalleryPage &page : galleryPages()) {
        if (page.name == name)
            return page;
    }
    return {};
}

// A widget as a reader of the failure finds it: its class, object name and text.
QString describe(const QWidget *widget)
{
    QString text = widget->metaObject()->className();
    if (!widget->objectName().isEmpty())
        text += QLatin1Char('#') + widget->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(widget); label && !label->text().isEmpty())
        text += QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
    else if (!widget->accessibleName().isEmpty())
        text += QStringLiteral(" [") + widget->accessibleName().left(40) + QLatin1Char(']');
    return text;
}

// The colour most of `box` shows in `image`: behind a line of text, its background.
QColor commonestColour(const QImage &image, const QRect &box)
{
    QHash<QRgb, int> counts;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// WCAG's large text: 18 pt (24 px), or 14 pt (18.66 px) bold.
bool isLargeText(const QFont &font)
{
    const int px = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF() * 4 / 3);
    return px >= 24 || (px >= 19 && font.weight() >= QFont::Bold);
}

class GalleryThemeSwitchTest : public ::testing::TestWithParam<SwitchCase>
{
protected:
    static void SetUpTestSuite() { navira::engine::loadBundledFonts(); }
};

TEST_P(GalleryThemeSwitchTest, TheSwitchedPageLooksAsTheOneBuiltInThatThemeAndItsTextsRead)
{
    const SwitchCase c = GetParam();
    const GalleryPage page = pageNamed(QString::fromStdString(c.page));
    ASSERT_TRUE(page.build) << c.page;

    QImage fresh;
    showGalleryPage(page, c.dark, false, [&fresh](QWidget &window) {
        fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    });
    QStringList differing;
    QStringList unreadable;
    int pixels = 0;
    showGalleryPage(page, c.dark, true, [&](QWidget &window) {
        const QImage switched = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(switched.size(), fresh.size());
        for (int y = 0; y < switched.height(); ++y) {
            for (int x = 0; x < switched.width(); ++x) {
                if (switched.pixel(x, y) == fresh.pixel(x, y))
                    continue;
                ++pixels;
                const QWidget *under = window.childAt(x, y);
                const QString what = under ? describe(under) : QStringLiteral("the window");
                if (!differing.contains(what))
                    differing << what;
            }
        }
        for (const QLabel *label : window.findChildren<QLabel *>()) {
            if (label->text().trimmed().isEmpty() || !label->isVisibleTo(&window)
                || !label->isEnabled())
                continue;
            const QRect box(label->mapTo(&window, QPoint(0, 0)), label->size());
            // Only what is in view: a label under an open dialog's barrier is dimmed by it.
            const QWidget *top = window.childAt(box.center());
            if (!switched.rect().contains(box.center()) || !top
                || (top != label && !label->isAncestorOf(top)))
                continue;
            const QColor behind = commonestColour(switched, box);
            const QColor ink = deskColorOver(label->palette().color(QPalette::WindowText), behind);
            const double needed
                = isLargeText(label->font()) ? kDeskLargeTextContrast : kDeskTextContrast;
            if (deskContrastRatio(ink, behind) < needed) {
                unreadable << describe(label)
                                  + QStringLiteral(" %1 on %2").arg(ink.name(), behind.name());
            }
        }
    });
    EXPECT_EQ(pixels, 0) << pixels << " pixels differ, in: "
                         << differing.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages,
                         GalleryThemeSwitchTest,
                         ::testing::ValuesIn(switchCases()),
                         switchCaseName);

}  // namespace
}  // namespace navira::gallery
