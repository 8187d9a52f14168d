// glyph_sheet [output.png] [scale] [first glyph] [count]
// glyph_sheet --controls output.png   (the themed controls in light and dark)
//  (a part, light only, for close review)
// Every glyph at 24 px (then at 16 px, then 600 ms into its hover motion) with its name, on the
// light and the dark surface, and the lockup and the emblem below, so the set can be reviewed as a
// whole.

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/nv_field_border.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/nv_lockup.h"
#include "engine/bundled_fonts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kColumns = 12;
// Pitch of the grid in unscaled pixels. paintPanel draws each cell 6 px smaller both ways, so 112
// by 64 leaves a box of 106 by 58 and a gap between neighbours.
constexpr int kCellW = 112;
constexpr int kCellH = 64;
constexpr int kMargin = 16;

// The slice of the catalogue to draw. main sets both from the command line before it sizes the
// image, and paintPanel reads them; the defaults cover the whole set.
size_t g_first = 0;
size_t g_count = navira::kNvGlyphCount;

// Paints one theme's panel in unscaled pixels. The caller sizes `area` from the same grid
// constants and row count, so a change to the layout here has to be made in main's panelW and
// panelH too.
void paintPanel(QPainter &p, const QRect &area, bool dark)
{
    using namespace navira;  // NOLINT: local to this tool
    const DeskColors colors = DeskColors::forDarkMode(dark);
    const AppThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
    p.fillRect(area, colors.deskBg());
    const auto &all = nvGlyphCatalogue();
    QFont nameFont = theme.bodySmall.font();
    nameFont.setPixelSize(9);
    p.setFont(nameFont);
    // The end is clamped to the catalogue, while the cell position counts from g_first, so a slice
    // starts at the top left: with g_first 24, glyph 37 has offset 13 and lands in column 1 of row
    // 1.
    for (size_t i = g_first; i < std::min(all.size(), g_first + g_count); ++i) {
        const int col = int(i - g_first) % kColumns, row = int(i - g_first) / kColumns;
        const QRect cell(area.left() + kMargin + col * kCellW,
                         area.top() + kMargin + row * kCellH,
                         kCellW - 6,
                         kCellH - 6);
        p.fillRect(cell, colors.deskSurface());
        p.setPen(colors.deskBorderSoft());
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is
        // drawn one smaller to stay on the filled cell.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        // The three drawings sit side by side at 14, 46 and 72 px. The 16 px one starts 4 px lower
        // than the others, which puts all their centres 20 px below the cell's top.
        nvPaintGlyph(p, QRectF(cell.left() + 14, cell.top() + 8, 24, 24), all[i], theme.icon);
        nvPaintGlyph(
            p, QRectF(cell.left() + 46, cell.top() + 12, 16, 16), all[i], colors.deskTextStrong());
        // The same glyph 600 ms into its hover motion, drawn-on strokes complete.
        NvFrameStates hovered;
        // Only the hover tracks are evaluated, each stored under its own id; the other tracks get
        // no entry in the map.
        for (const NvTrack &t : all[i].tracks) {
            if (t.isHoverTrack())
                hovered.insert(t.id, nvEvalTrack(t, 600));
        }
        nvPaintGlyph(p,
                     QRectF(cell.left() + 72, cell.top() + 8, 24, 24),
                     all[i],
                     colors.deskAccent(),
                     hovered);
        p.setPen(colors.deskTextMuted());
        p.drawText(
            QRect(cell.left(), cell.bottom() - 20, cell.width(), 16), Qt::AlignCenter, all[i].name);
    }
    // Rounded up, so a partly filled row still takes its full height: 25 glyphs give (25 + 11) /
    // 12 = 3 rows.
    const int rows = (int(std::min(all.size() - g_first, g_count)) + kColumns - 1) / kColumns;
    const int y = area.top() + kMargin + rows * kCellH + 8;
    // The lockup takes no position, so the painter is moved instead. Restoring it after each one
    // keeps the first offset from being added to the second.
    p.save();
    p.translate(area.left() + kMargin, y);
    nvPaintLockup(p, 61.55, colors.deskTextStrong());
    p.restore();
    p.save();
    p.translate(area.left() + kMargin + 280, y);
    nvPaintLockup(p, 24, colors.deskTextBody());
    p.restore();
    nvPaintGlyph(p,
                 QRectF(area.left() + kMargin + 420, y, 48, 48),
                 nvGlyph(NvGlyphId::Mark),
                 QColor::fromRgba(dark ? AppLogo::kEmblemDark : AppLogo::kEmblemLight));
    // The 26 px emblem is lowered by 11 px so that its centre, 11 + 13, matches the 24 of the 48
    // px one beside it.
    nvPaintGlyph(p,
                 QRectF(area.left() + kMargin + 480, y + 11, 26, 26),
                 nvGlyph(NvGlyphId::Mark),
                 QColor::fromRgba(dark ? AppLogo::kEmblemDark : AppLogo::kEmblemLight));
}

// The themed controls in one theme: buttons of each kind (one focused), an input, a form card.
QImage renderControls(bool dark)
{
    using namespace navira;  // NOLINT: local to this tool
    const AppThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
    // Applied before the widgets are made, so each call shows its own theme and the second call
    // replaces the first's.
    AppTheme::apply(theme);
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.setAutoFillBackground(true);
    auto *col = new QVBoxLayout(&window);
    auto *title = new QLabel(QStringLiteral("میز پذیرش"));
    theme.titleLarge.applyTo(title);
    col->addWidget(title);
    auto *row = new QHBoxLayout;
    auto *filled = new QPushButton(QStringLiteral("ذخیره"));
    // The kind of button is chosen by a dynamic property, set before the window is shown. The
    // outlined and the focused button set none and so show the default look.
    filled->setProperty("deskVariant", "filled");
    auto *outlined = new QPushButton(QStringLiteral("انصراف"));
    auto *focused = new QPushButton(QStringLiteral("فوکوس"));
    auto *text = new QPushButton(QStringLiteral("بیشتر"));
    text->setProperty("deskVariant", "text");
    auto *tool = new QToolButton;
    tool->setText(QStringLiteral("؟"));
    row->addWidget(filled);
    row->addWidget(outlined);
    row->addWidget(focused);
    row->addWidget(text);
    row->addWidget(tool);
    // The buttons have no parent until here: joining the row to the window's layout reparents them
    // to the window, which deletes them when it goes out of scope.
    col->addLayout(row);
    auto *input = new QLineEdit;
    input->setPlaceholderText(QStringLiteral("جستجوی بیمار"));
    col->addWidget(input);
    auto *card = new QWidget;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(28);
    auto *user = new QLineEdit(QStringLiteral("reception"));
    auto *pin = new QLineEdit;
    pin->setPlaceholderText(QStringLiteral("رمز"));
    pin->setProperty("deskError", true);
    cardLayout->addWidget(user);
    cardLayout->addWidget(pin);
    col->addWidget(new DeskFormTheme(card));
    window.resize(460, 320);
    window.show();
    // The focus only takes effect in an active window, and the pending show, layout and focus
    // events must be delivered before the grab, or the picture could miss the focused look.
    QApplication::setActiveWindow(&window);
    focused->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    return window.grab().toImage();
}

}  // namespace

// Runs one of two modes, the controls sheet or the glyph sheet, and exits with 0 when the picture
// was saved and 1 when it was not.
int main(int argc, char **argv)
{
    // Must come before the application object, whose constructor picks the platform plug-in; it
    // lets the tool run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    navira::engine::loadBundledFonts();
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--controls")) {
        const QImage light = renderControls(false);
        const QImage dark = renderControls(true);
        QImage both(light.width() + dark.width(),
                    std::max(light.height(), dark.height()),
                    QImage::Format_ARGB32_Premultiplied);
        QPainter p(&both);
        p.drawImage(0, 0, light);
        p.drawImage(light.width(), 0, dark);
        // The painter is ended by hand because the image is saved while `p` is still in scope.
        p.end();
        return both.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    const QString out
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("glyph_sheet.png");
    double scale = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0;
    // Text that is no number parses as 0 and falls back to 1, as does 12. Written as a negated
    // range so that NaN, which fails both comparisons, is caught as well.
    if (!(scale > 0 && scale <= 8))
        scale = 1.0;

    // The slice needs both numbers; a first glyph without a count is ignored.
    if (argc > 4) {
        g_first = size_t(QString::fromLocal8Bit(argv[3]).toInt());
        g_count = size_t(QString::fromLocal8Bit(argv[4]).toInt());
    }
    // The inner minimum keeps the unsigned subtraction from wrapping when the first glyph lies
    // past the end, which gives 0. With 5 glyphs left and a count of 12, 5 are shown.
    const int shown = int(std::min<size_t>(
        g_count, navira::kNvGlyphCount - std::min<size_t>(g_first, navira::kNvGlyphCount)));
    const int rows = (shown + kColumns - 1) / kColumns;
    const int panelW = 2 * kMargin + kColumns * kCellW;
    // For 24 glyphs: 2 rows, so 32 + 128 + 80 = 240 px high, and 32 + 12 * 112 = 1376 px wide. The
    // 80 px make room for the lockup and the emblem.
    const int panelH = 2 * kMargin + rows * kCellH + 80;
    QImage image(QSize(panelW, 2 * panelH) * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved. Scaling the painter lets
        // paintPanel keep to unscaled units.
        QPainter p(&image);
        p.scale(scale, scale);
        paintPanel(p, QRect(0, 0, panelW, panelH), false);
        if (argc <= 4)
            paintPanel(p, QRect(0, panelH, panelW, panelH), true);
    }
    if (!image.save(out)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %d glyphs\n", qPrintable(out), navira::kNvGlyphCount);
    return 0;
}
