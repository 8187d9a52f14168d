/*
 * Builds the parts that the booking time picker is assembled from, along with the small pure
 * functions that turn times, statuses, lengths and day counts into labels and looks. State flows
 * one way: the owner pushes it in through setters and `present` methods, and a click or key only
 * emits a signal, so a choice normally shows once the owner presents it back. The day grid, the
 * slot chips and the legend paint their items themselves, and the first two find the item under
 * the pointer from the same rectangles they paint. Composite widgets keep their colours in a
 * `restyle` method that runs at construction and again on palette or style changes. Focus and
 * hover in the grid and the chips are plain indexes into the current list, with -1 for none.
 */
#include "features/schedule/presentation/booking_time_picker_panels.h"

#include "core/forms/desk_form_field.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/schedule/booking_time_texts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace {

namespace texts = booking_time_texts;

// These colours are fixed and stay the same in both themes; the other colours are read from
// DeskColors at paint or restyle time.
const QColor kPickerTeal(0x10, 0x93, 0x85);
const QColor kPickerDimNumber(0xA2, 0xAC, 0xB9);
const QColor kPickerFriday(0xBF, 0x36, 0x36);
const QColor kPickerHeatMany(0xA8, 0xE6, 0xDE);
// The dark scale goes on from the accent tints (teal at 14 % and 35 %).
const QColor kPickerHeatManyDark(0x14, 0xB8, 0xA6, 140);
const QColor kPickerHeldBorder(0xEB, 0xC9, 0xA7);
// The row height is shared by cellRect and the size hints of the day grid, so painting, hit
// testing and the reserved space change together.
constexpr int kPickerCellHeight = 44;
constexpr int kPickerChipHeight = 32;
constexpr int kPickerChipGap = 8;
constexpr int kPickerChipPadding = 12;
// Typed lengths are clamped to this range in minutes; zero and negative input is refused before
// the clamp.
constexpr int kPickerMinLength = 5;
constexpr int kPickerMaxLength = 480;

// Scales the alpha the colour already has instead of replacing it: 0.35 on an opaque colour gives
// 0.35, on a half transparent one 0.175. The colour is taken by value, so the caller's stays as it
// was.
QColor pickerAlpha(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Starts from the theme's body font so that only size and weight differ from the rest of the
// application. The weight is a plain number such as 500 or 700, cast to the Qt enum.
QFont pickerFont(int pixelSize, int weight)
{
    QFont font = AppTheme::current().bodyMedium.font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel *pickerLabel(const QString &text, int pixelSize, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps QLabel from guessing that a string with angle brackets is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(pickerFont(pixelSize, weight));
    return label;
}

// Changes a copy of the widget's own palette, so its other roles survive. The palette change event
// goes to this widget and its children, not to its parent, so a parent may call this from its own
// changeEvent without starting a loop.
void pickerColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// A selectable length: teal when selected, hover grey otherwise.
class BookingLengthChip : public QAbstractButton
{
public:
    // Passing no glyph makes a chip with text alone; sizeHint and paintEvent both test for it.
    BookingLengthChip(const QString &text, std::optional<NvGlyphId> glyph, QWidget *parent)
        : QAbstractButton(parent), m_glyph(glyph)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(pickerFont(12, 600));
    }
    void setSelected(bool selected)
    {
        // Only the chip's look follows the engine; a click does not toggle it by itself.
        setChecked(selected);
        update();
    }
    // A glyph adds 18 pixels, 14 for itself and 4 for the gap, the same numbers paintEvent takes
    // off the text box. A 30 pixel text gives a width of 54 without a glyph and 72 with one.
    QSize sizeHint() const override
    {
        const int glyph = m_glyph ? 18 : 0;
        return {fontMetrics().horizontalAdvance(text()) + 2 * kPickerChipPadding + glyph,
                kPickerChipHeight};
    }

protected:
    // QAbstractButton calls this on a click to flip the checked state. Left empty, it makes
    // setSelected the way the look changes, so a click the owner does not accept leaves no false
    // highlight.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the one pixel border on pixel centres, which keeps it sharp
        // and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool selected = isChecked();
        painter.setPen(QPen(selected ? kPickerTeal : colors.deskBorderStrong(), 1));
        painter.setBrush(selected ? kPickerTeal : colors.deskHover());
        painter.drawRoundedRect(box, 8, 8);
        const QColor ink = selected ? QColor(Qt::white) : colors.deskTextLabel();
        QRectF textBox = box.adjusted(kPickerChipPadding, 0, -kPickerChipPadding, 0);
        if (m_glyph) {
            // The glyph stands before the text in reading order: on the right.
            const QRectF glyphBox(textBox.right() - 14, box.center().y() - 7, 14, 14);
            nvPaintGlyph(painter, glyphBox, nvGlyph(*m_glyph), ink);
            textBox.setRight(glyphBox.left() - 4);
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(textBox, Qt::AlignCenter, text());
        if (hasFocus())
            deskPaintFocusRing(painter, box, 8);
    }

private:
    std::optional<NvGlyphId> m_glyph;
};

}  // namespace

QString bookingTimeLabel(QTime time)
{
    return PersianNumerals::toPersian(bookingClockText(time));
}

QString bookingSlotStatusLabel(SlotStatus status)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // status. Unknown, and a value outside the enum, fall through to the label after the switch.
    switch (status) {
        case SlotStatus::free:
            return texts::kStatusFree;
        case SlotStatus::held:
            return texts::kStatusHeld;
        case SlotStatus::booked:
            return texts::kStatusBooked;
        case SlotStatus::blocked:
            return texts::kStatusBlocked;
        case SlotStatus::unknown:
            break;
    }
    return texts::kStatusUnknown;
}

// Both ends are converted to wall time in the clinic's zone, not the computer's. Minute 870 of the
// day becomes 14:30. No date is shown, so an end past midnight reads as the early time of the next
// day.
QString bookingSlotTooltip(const DaySlotView &view, const QString &clinicTz)
{
    const auto wall = [&clinicTz](Instant instant) {
        const int minute = zonedWallParts(instant, clinicTz).minuteOfDay;
        return bookingTimeLabel(QTime(minute / 60, minute % 60));
    };
    return bookingSlotStatusLabel(view.status) + texts::kJoin
           + BidiText::timeRange(wall(view.startAt), wall(view.endAt()));
}

bool isBookingLengthPreset(int minutes)
{
    return std::find(std::begin(kBookingLengthPresets), std::end(kBookingLengthPresets), minutes)
           != std::end(kBookingLengthPresets);
}

// Reads digits after turning them into Latin ones, so Persian input works too. Text that is no
// number or does not fit an int, zero and negatives give none; the rest is pulled into range, so
// "3" becomes 5 and "600" becomes 480.
std::optional<int> parseCustomBookingLength(const QString &text)
{
    bool ok = false;
    const int value = PersianNumerals::toLatin(text.trimmed()).toInt(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return std::clamp(value, kPickerMinLength, kPickerMaxLength);
}

// The end wraps at midnight: 23:30 plus 45 minutes is 1455, which becomes 15 and shows as 00:15.
// Adding 1440 before the second remainder keeps a negative sum in range, since the C++ remainder
// keeps the sign.
QString bookingEndLabel(QTime start, int minutes)
{
    const int end = ((start.hour() * 60 + start.minute() + minutes) % 1440 + 1440) % 1440;
    return bookingTimeLabel(QTime(end / 60, end % 60));
}

// Pure function, so the rules of a day cell can be tested without a widget. It decides what is
// shown and whether a tap counts; colours are left to bookingHeatColor and the grid's paintEvent.
BookingDayCellLook bookingDayCellLook(const JalaliMonthCell &cell,
                                      QDate today,
                                      QDate selectedDay,
                                      DayAvailabilitySummary summary,
                                      bool freeMode)
{
    BookingDayCellLook look;
    const int free = summary.freeCount;
    look.past = cell.date < today;
    look.isToday = cell.date == today;
    look.selected = cell.date == selectedDay;
    // A past day can never be tapped. From today on, free mode accepts every day, while slot mode
    // needs a free slot, except that today stays tappable even with none.
    look.tappable = !look.past && (freeMode || free >= 1 || look.isToday);
    QString label = PersianNumerals::toPersian(cell.dayOfMonth);
    // Free slots win over taken ones: a day with 2 free and 5 taken shows the free count. The full
    // label needs at least one taken slot, so a day with no slots at all keeps an empty second
    // line.
    if (free >= 1) {
        look.secondLine = PersianNumerals::toPersian(free) + texts::kFreeSuffix;
        label += QStringLiteral("، ") + PersianNumerals::toPersian(free) + texts::kFreeSlotsSuffix;
    } else if (summary.takenCount >= 1) {
        look.secondLine = texts::kFull;
        label += QStringLiteral("، ") + texts::kFull;
    }
    look.accessibleLabel = label;
    // Past days get no heat although their second line still shows a count. The steps are 1, then
    // 2 to 3, then 4 and more.
    const int heatCount = look.past ? 0 : free;
    look.heat = heatCount <= 0   ? BookingDayHeat::none
                : heatCount == 1 ? BookingDayHeat::one
                : heatCount <= 3 ? BookingDayHeat::fewer
                                 : BookingDayHeat::many;
    return look;
}

// Returns an invalid colour for no heat. The grid relies on that: it tests isValid to skip the
// fill and to know that it may use the hover colour.
QColor bookingHeatColor(BookingDayHeat heat, const DeskColors &colors)
{
    switch (heat) {
        case BookingDayHeat::none:
            break;
        case BookingDayHeat::one:
            return colors.deskAccentBg();
        case BookingDayHeat::fewer:
            return colors.deskAccentBorder();
        case BookingDayHeat::many:
            // The fixed light tint would leave the dark theme's light day numbers unreadable.
            return colors.isDarkMode() ? kPickerHeatManyDark : kPickerHeatMany;
    }
    return {};
}

// ---- BookingModeToggle ---------------------------------------------------------------------

BookingModeToggle::BookingModeToggle(QWidget *parent) : QWidget(parent)
{
    m_slot = new DeskGlyphButton(NvGlyphId::Booked, texts::kModeSlot, 16, this);
    m_free = new DeskGlyphButton(NvGlyphId::AddTime, texts::kModeFree, 16, this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // Both buttons get the same stretch and an expanding width, so the two halves stay equal
    // whatever their texts are.
    for (DeskGlyphButton *button : {m_slot, m_free}) {
        button->setCheckable(true);
        button->setAccessibleName(button->label());
        button->setMinimumHeight(44 - 8);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(hostedGlyphButton(button), 1);
    }
    // The 52 pixels less the margins of 4 above and below leave 44 for the buttons.
    setFixedHeight(44 + 8);
    // The button is checkable, so the click has already flipped it. It is put back to the mode
    // held here before the signal goes out; the new mode shows only when the owner calls setMode,
    // and a refused change leaves the toggle correct.
    connect(m_slot, &QAbstractButton::clicked, this, [this] {
        m_slot->setChecked(m_mode == BookingTimeMode::slot);
        emit modeChosen(BookingTimeMode::slot);
    });
    connect(m_free, &QAbstractButton::clicked, this, [this] {
        m_free->setChecked(m_mode == BookingTimeMode::free);
        emit modeChosen(BookingTimeMode::free);
    });
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

// Emits nothing, so the owner can call it in answer to modeChosen without a loop.
void BookingModeToggle::setMode(BookingTimeMode mode)
{
    m_mode = mode;
    restyle();
}

QAbstractButton *BookingModeToggle::button(BookingTimeMode mode) const
{
    return mode == BookingTimeMode::slot ? m_slot : m_free;
}

// The current button takes the accent colour in slot mode and the caution colour in free mode; the
// other one is muted. The checks are set here too, so both follow m_mode after each call.
void BookingModeToggle::restyle()
{
    const DeskColors colors(this);
    const QColor current
        = m_mode == BookingTimeMode::slot ? colors.deskAccent() : colors.deskCaution();
    m_slot->setChecked(m_mode == BookingTimeMode::slot);
    m_free->setChecked(m_mode == BookingTimeMode::free);
    m_slot->setColor(m_mode == BookingTimeMode::slot ? current : colors.deskTextMuted());
    m_free->setColor(m_mode == BookingTimeMode::free ? current : colors.deskTextMuted());
    update();
}

void BookingModeToggle::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.deskSurfaceMuted());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    // hostedGlyphButton puts the button inside a host widget, and it is the host that the layout
    // places. Its geometry is in this widget's coordinates, which the button's own would not be.
    const QWidget *raised = (m_mode == BookingTimeMode::slot ? m_slot : m_free)->parentWidget();
    const QRectF box = QRectF(raised->geometry());
    // The order is track, shadow, raised face: the shadow lies 1.5 pixels lower and the face then
    // covers all but its lower edge. The dark theme needs a stronger shadow, alpha 60 against 18,
    // to show at all.
    painter.setBrush(QColor(0, 0, 0, colors.isDarkMode() ? 60 : 18));
    painter.drawRoundedRect(box.translated(0, 1.5), 9, 9);
    painter.setBrush(colors.deskSurface());
    painter.drawRoundedRect(box, 9, 9);
}

void BookingModeToggle::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

// ---- BookingBanner -------------------------------------------------------------------------

BookingBanner::BookingBanner(NvGlyphId glyph, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    m_icon = new NvIcon(glyph, this);
    m_icon->setIconSize(16);
    m_text = pickerLabel(text, 12, 500, this);
    m_text->setWordWrap(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Aligned to the top so the icon stays beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

QString BookingBanner::text() const
{
    return m_text->text();
}

// The icon and the text carry their own colours, so both must be set again; the banner paints
// nothing itself.
void BookingBanner::restyle()
{
    const DeskColors colors(this);
    m_icon->setColor(colors.deskWarn());
    pickerColor(m_text, colors.deskWarn());
}

void BookingBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

// ---- BookingFreeModeWarning ----------------------------------------------------------------

BookingFreeModeWarning::BookingFreeModeWarning(QWidget *parent) : QFrame(parent)
{
    m_icon = new NvIcon(NvGlyphId::Warning, this);
    m_icon->setIconSize(18);
    m_title = pickerLabel(texts::kFreeModeTitle, 13, 700, this);
    m_text = pickerLabel(texts::kFreeModeText, 12, 400, this);
    m_text->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

// The explicit update is for the frame and its fill, which paintEvent draws with the current
// colours; the labels and the icon are coloured here.
void BookingFreeModeWarning::restyle()
{
    const DeskColors colors(this);
    m_icon->setColor(colors.deskCaution());
    pickerColor(m_title, colors.deskCaution());
    pickerColor(m_text, colors.deskCaution());
    update();
}

void BookingFreeModeWarning::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is the caution colour at 35 %, so the frame stays quieter than the title and the
    // icon.
    painter.setPen(QPen(pickerAlpha(colors.deskCaution(), 0.35), 1));
    painter.setBrush(colors.deskCautionBg());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void BookingFreeModeWarning::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

// ---- BookingDayGrid ------------------------------------------------------------------------

BookingDayGrid::BookingDayGrid(QWidget *parent) : QWidget(parent)
{
    // The whole grid is one tab stop and the arrow keys move inside it. Mouse tracking is needed
    // because Qt otherwise sends move events only while a button is held, and the hover look would
    // not follow.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Equal cells return early, so a rebuild that changes nothing costs no repaint. A focus index past
// the new end is dropped, because the key handler uses it to index m_cells without a further
// check.
void BookingDayGrid::setCells(std::vector<Cell> cells)
{
    if (cells == m_cells)
        return;
    m_cells = std::move(cells);
    if (m_focused >= int(m_cells.size()))
        m_focused = -1;
    updateGeometry();
    update();
}

// Six rows are reserved whatever the number of cells, so the layout below does not jump between
// months of five and six weeks.
QSize BookingDayGrid::sizeHint() const
{
    return {7 * 56, 6 * kPickerCellHeight};
}

QSize BookingDayGrid::minimumSizeHint() const
{
    return {7 * 40, 6 * kPickerCellHeight};
}

// Places a cell from its index, seven to a row. At a width of 350 in a right-to-left layout, index
// 0 starts at 300 and index 6 at 0; left to right it is the other way round.
QRect BookingDayGrid::cellRect(int index) const
{
    const int column = index % 7;
    const int row = index / 7;
    const double width = double(this->width()) / 7.0;
    // Saturday stands at the start of the reading direction.
    const double left = layoutDirection() == Qt::RightToLeft ? this->width() - (column + 1) * width
                                                             : column * width;
    // Left and width are cut to whole pixels separately, so a one pixel gap can open between
    // columns. At a width of 375 left to right, column 1 covers 53 to 105 and column 2 starts at
    // 107.
    return QRect(int(left), row * kPickerCellHeight, int(width), kPickerCellHeight);
}

// Tests the rectangles that are painted, so mirroring needs no second rule. A gap, or the space
// below the last row, gives -1.
int BookingDayGrid::cellAt(const QPoint &point) const
{
    for (int i = 0; i < int(m_cells.size()); ++i)
        if (cellRect(i).contains(point))
            return i;
    return -1;
}

void BookingDayGrid::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont numberFont = pickerFont(13, 500);
    const QFont selectedFont = pickerFont(13, 700);
    const QFont lineFont = pickerFont(10, 500);
    for (int i = 0; i < int(m_cells.size()); ++i) {
        const Cell &cell = m_cells[std::size_t(i)];
        const BookingDayCellLook &look = cell.look;
        const QRectF box = QRectF(cellRect(i)).adjusted(2, 2, -2, -2);
        // Selection covers the heat colour. Hover is used only on a tappable day without heat, so
        // it never hides how many slots a day has.
        QColor background = look.selected ? kPickerTeal : bookingHeatColor(look.heat, colors);
        if (!look.selected && i == m_hovered && look.tappable && !background.isValid())
            background = colors.deskHover();
        painter.setPen(Qt::NoPen);
        if (background.isValid()) {
            painter.setBrush(background);
            painter.drawRoundedRect(box, 8, 8);
        }
        // Today is outlined only while it is not selected, since a teal line on the teal fill
        // would not show.
        if (look.isToday && !look.selected) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(kPickerTeal, 1));
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        // The first match wins: selected, then past or outside the month, then Friday. A past
        // Friday is therefore dim, not red.
        QColor number = colors.deskTextLabel();
        if (look.selected)
            number = Qt::white;
        else if (look.past || cell.cell.outside)
            number = kPickerDimNumber;
        else if (cell.cell.friday)
            number = kPickerFriday;
        painter.setPen(number);
        painter.setFont(look.selected ? selectedFont : numberFont);
        const QRectF top(box.left(), box.top() + 3, box.width(), box.height() / 2);
        painter.drawText(top, Qt::AlignCenter, PersianNumerals::toPersian(cell.cell.dayOfMonth));
        if (!look.secondLine.isEmpty()) {
            // The colour is chosen by comparing the text with the full label, so
            // bookingDayCellLook must keep using that same constant.
            QColor line = cell.cell.date.isValid() && cell.look.secondLine == texts::kFull
                              ? colors.deskCaution()
                              : colors.deskAccent();
            if (look.selected)
                line = Qt::white;
            // Comes after the white of a selected day, so a selected past day gets faded white
            // instead of losing the fade.
            if (look.past || cell.cell.outside)
                line = pickerAlpha(line, 0.35);
            painter.setPen(line);
            painter.setFont(lineFont);
            const QRectF bottom(box.left(), box.center().y(), box.width(), box.height() / 2 - 3);
            painter.drawText(bottom, Qt::AlignCenter, look.secondLine);
        }
        // The index outlives the focus, so the ring returns to the same cell when the grid is
        // focused again.
        if (i == m_focused && hasFocus())
            deskPaintFocusRing(painter, box, 8);
    }
}

void BookingDayGrid::mousePressEvent(QMouseEvent *event)
{
    const int index = cellAt(event->position().toPoint());
    // Other buttons and clicks between cells go to the base class, which lets the parent widget
    // have them.
    if (event->button() != Qt::LeftButton || index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The keyboard focus moves even to a day that cannot be tapped, so the arrow keys go on from
    // where the person clicked.
    m_focused = index;
    update();
    // The signal comes last because the owner may answer at once with new cells; nothing after it
    // reads the old ones.
    if (m_cells[std::size_t(index)].look.tappable)
        emit dayTapped(m_cells[std::size_t(index)].cell.date);
}

void BookingDayGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int index = cellAt(event->position().toPoint());
    // Works only when the pointer enters another cell, which saves a repaint for each pixel of
    // movement.
    if (index != m_hovered) {
        m_hovered = index;
        const bool tappable = index >= 0 && m_cells[std::size_t(index)].look.tappable;
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (index >= 0)
            setToolTip(deskPlainToolTip(m_cells[std::size_t(index)].look.accessibleLabel));
        update();
    }
}

// No move event arrives once the pointer is outside, so the hover has to be cleared here.
void BookingDayGrid::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void BookingDayGrid::keyPressEvent(QKeyEvent *event)
{
    // An empty grid must leave here: the clamp below would get -1 as its upper bound, under its
    // lower bound of 0, which std::clamp does not allow.
    if (m_cells.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            // Keys follow the screen while the index follows the dates: in a right-to-left layout
            // the next day lies to the left, so Left adds one.
            step = rtl ? 1 : -1;
            break;
        case Qt::Key_Right:
            step = rtl ? -1 : 1;
            break;
        case Qt::Key_Up:
            step = -7;
            break;
        case Qt::Key_Down:
            step = 7;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_focused >= 0 && m_cells[std::size_t(m_focused)].look.tappable)
                emit dayTapped(m_cells[std::size_t(m_focused)].cell.date);
            // The key counts as handled even on a day that cannot be tapped, so Enter there does
            // not travel on to a parent such as a dialog.
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // The clamp stops at the first and last cell without keeping the column: Up from index 3 gives
    // -4, which becomes 0.
    m_focused = std::clamp(m_focused + step, 0, int(m_cells.size()) - 1);
    // The cells are no widgets of their own, so the focused day reaches assistive technology as
    // the description of the grid.
    setAccessibleDescription(m_cells[std::size_t(m_focused)].look.accessibleLabel);
    update();
}

// The first focus starts on the selected day, or on the first cell when none is selected. A click
// brings the focus before the press event, so mousePressEvent then overrides this choice with the
// clicked cell.
void BookingDayGrid::focusInEvent(QFocusEvent *event)
{
    if (m_focused < 0) {
        const auto selected = std::find_if(
            m_cells.begin(), m_cells.end(), [](const Cell &c) { return c.look.selected; });
        m_focused = selected != m_cells.end() ? int(selected - m_cells.begin()) : 0;
    }
    update();
    QWidget::focusInEvent(event);
}

void BookingDayGrid::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

// ---- BookingMiniMonthCalendar --------------------------------------------------------------

BookingMiniMonthCalendar::BookingMiniMonthCalendar(QWidget *parent) : QWidget(parent)
{
    m_previous = new DeskGlyphButton(NvGlyphId::Prev, QString(), 18, this);
    // These buttons have a glyph and no text, so the tooltip and the accessible name are their
    // only words.
    m_previous->setToolTip(texts::kPreviousMonth);
    m_previous->setAccessibleName(texts::kPreviousMonth);
    m_next = new DeskGlyphButton(NvGlyphId::Next, QString(), 18, this);
    m_next->setToolTip(texts::kNextMonth);
    m_next->setAccessibleName(texts::kNextMonth);
    m_today = new DeskGlyphButton(std::nullopt, texts::kToday, 0, this);
    m_today->setAccessibleName(texts::kToday);
    m_title = pickerLabel(QString(), 14, 700, this);
    m_title->setAlignment(Qt::AlignCenter);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    header->addWidget(hostedGlyphButton(m_previous));
    header->addWidget(m_title, 1);
    header->addWidget(hostedGlyphButton(m_next));
    header->addWidget(hostedGlyphButton(m_today));

    auto *weekdays = new QHBoxLayout;
    // No spacing and equal stretches give the initials the same seven columns as the grid below.
    // Both follow the layout direction, so they mirror together.
    weekdays->setSpacing(0);
    for (const QString &initial : weekdayInitials()) {
        QLabel *label = pickerLabel(initial, 11, 600, this);
        label->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(label, 1);
        m_weekdays.push_back(label);
    }
    m_grid = new BookingDayGrid(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(header);
    column->addLayout(weekdays);
    column->addWidget(m_grid);

    // The calendar holds no month of its own. A step is only a request, and title and cells move
    // when the owner calls present with the new month.
    connect(m_previous, &QAbstractButton::clicked, this, [this] { emit monthStep(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { emit monthStep(1); });
    connect(m_today, &QAbstractButton::clicked, this, &BookingMiniMonthCalendar::todayChosen);
    connect(m_grid, &BookingDayGrid::dayTapped, this, &BookingMiniMonthCalendar::dayChosen);
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

// Works out the look of every given day anew, since a change of selection, today, mode or counts
// can each alter it. This is cheap to repeat: setCells ignores a list equal to the one it has.
void BookingMiniMonthCalendar::present(QDate visibleMonth,
                                       QDate selectedDay,
                                       QDate today,
                                       bool freeMode,
                                       const std::vector<BookingMonthDay> &days)
{
    m_title->setText(jalaliMonthLabel(visibleMonth));
    std::vector<BookingDayGrid::Cell> cells;
    cells.reserve(days.size());
    for (const BookingMonthDay &day : days)
        cells.push_back(
            {day.cell, bookingDayCellLook(day.cell, today, selectedDay, day.summary, freeMode)});
    m_grid->setCells(std::move(cells));
}

QAbstractButton *BookingMiniMonthCalendar::previousButton() const
{
    return m_previous;
}

QAbstractButton *BookingMiniMonthCalendar::nextButton() const
{
    return m_next;
}

QAbstractButton *BookingMiniMonthCalendar::todayButton() const
{
    return m_today;
}

QString BookingMiniMonthCalendar::monthTitle() const
{
    return m_title->text();
}

void BookingMiniMonthCalendar::restyle()
{
    const DeskColors colors(this);
    m_previous->setColor(colors.deskTextLabel());
    m_next->setColor(colors.deskTextLabel());
    m_today->setColor(colors.deskAccent());
    pickerColor(m_title, colors.deskTextStrong());
    for (QLabel *label : m_weekdays)
        pickerColor(label, colors.deskTextMuted());
}

void BookingMiniMonthCalendar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

// ---- BookingSlotChips ----------------------------------------------------------------------

BookingSlotChips::BookingSlotChips(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setFont(pickerFont(12, 500));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the layouts would not ask heightForWidth, and wrapped rows would not get
    // the height they need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The focus is kept by position, not by slot, and dropped when the list became too short. Hover is
// cleared because the chips may have moved under a resting pointer; the next mouse move finds it
// again.
void BookingSlotChips::setChips(std::vector<BookingChip> chips)
{
    if (chips == m_chips)
        return;
    m_chips = std::move(chips);
    if (m_focused >= int(m_chips.size()))
        m_focused = -1;
    m_hovered = -1;
    updateGeometry();
    update();
}

// Fills rows in order and starts a new one when the next chip would cross the width. With 60 pixel
// chips and a width of 320, four fit, since the fifth would end at 332; it starts the row at y 40.
// Painting, hit testing and the height all use this method, so they cannot disagree.
std::vector<QRect> BookingSlotChips::layoutFor(int width) const
{
    std::vector<QRect> rects;
    rects.reserve(m_chips.size());
    // Measured in the bold weight of a selected chip, so that selecting one does not widen it and
    // push its neighbours into another row.
    const QFontMetrics metrics(pickerFont(12, 700));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 0;
    for (const BookingChip &chip : m_chips) {
        const int chipWidth = metrics.horizontalAdvance(chip.label) + 2 * kPickerChipPadding;
        // The test for x above 0 lets a chip wider than the row stay on its line instead of
        // leaving an empty row before it.
        if (x > 0 && x + chipWidth > width) {
            x = 0;
            y += kPickerChipHeight + kPickerChipGap;
        }
        const int left = rtl ? width - x - chipWidth : x;
        rects.emplace_back(left, y, chipWidth, kPickerChipHeight);
        x += chipWidth + kPickerChipGap;
    }
    return rects;
}

// The last chip is always in the lowest row, so its bottom is the height. QRect counts the bottom
// inclusively, hence the added 1: two rows give 72. No chips give 0.
int BookingSlotChips::heightForWidth(int width) const
{
    const std::vector<QRect> rects = layoutFor(width);
    return rects.empty() ? 0 : rects.back().bottom() + 1;
}

QSize BookingSlotChips::sizeHint() const
{
    // Before the first layout the width says little, so the hint assumes at least 320; otherwise
    // the chips would be measured as a tall, narrow stack.
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

QSize BookingSlotChips::minimumSizeHint() const
{
    return {120, heightForWidth(std::max(width(), 120))};
}

// An index out of range gives a null rectangle instead of an error.
QRect BookingSlotChips::chipRect(int index) const
{
    const std::vector<QRect> rects = layoutFor(width());
    return index >= 0 && index < int(rects.size()) ? rects[std::size_t(index)] : QRect();
}

int BookingSlotChips::chipAt(const QPoint &point) const
{
    const std::vector<QRect> rects = layoutFor(width());
    for (int i = 0; i < int(rects.size()); ++i)
        if (rects[std::size_t(i)].contains(point))
            return i;
    return -1;
}

// Selected is tested first, so a selected chip is never announced as not pickable. The index must
// be valid, as `at` throws otherwise.
QString BookingSlotChips::accessibleLabelOf(int index) const
{
    const BookingChip &chip = m_chips.at(std::size_t(index));
    if (chip.selected)
        return chip.tooltip + texts::kChipSelected;
    return chip.pickable ? chip.tooltip : chip.tooltip + texts::kChipNotPickable;
}

bool BookingSlotChips::event(QEvent *event)
{
    // One widget carries all the chips, so the tooltip is chosen here by pointer position. Between
    // chips the open one is hidden, and returning true keeps the default handling from showing
    // another.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = chipAt(help->pos());
        if (index >= 0)
            QToolTip::showText(
                help->globalPos(), deskPlainToolTip(m_chips[std::size_t(index)].tooltip), this);
        else
            QToolTip::hideText();
        return true;
    }
    // The hints follow the width the chips wrap in: a new width makes the layouts ask again, or
    // they keep the height of a narrower first pass (a scroll bar on a panel whose content fits).
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Only a new width asks for a new layout. The height is the answer to that request, so
        // reacting to it as well would do the work again for nothing.
        if (resize->size().width() != resize->oldSize().width())
            updateGeometry();
    }
    return QWidget::event(event);
}

void BookingSlotChips::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<QRect> rects = layoutFor(width());
    for (int i = 0; i < int(m_chips.size()); ++i) {
        const BookingChip &chip = m_chips[std::size_t(i)];
        const QRectF box = QRectF(rects[std::size_t(i)]).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor background;
        QColor ink;
        QColor border;
        // Selection replaces the status colours entirely; hover applies to the other chips alone.
        if (chip.selected) {
            background = kPickerTeal;
            ink = Qt::white;
            border = kPickerTeal;
        } else {
            switch (chip.view.status) {
                case SlotStatus::free:
                    background = colors.deskAccentBg();
                    ink = colors.deskAccent();
                    border = kPickerTeal;
                    break;
                case SlotStatus::held:
                    background = colors.deskCautionBg();
                    ink = colors.deskCaution();
                    border = pickerAlpha(colors.deskCaution(), 0.4);
                    break;
                case SlotStatus::booked:
                    background = colors.deskHover();
                    ink = colors.deskTextMuted();
                    border = colors.deskBorderStrong();
                    break;
                // Blocked and unknown share their colours, and only the strike-through below tells
                // a blocked chip apart.
                case SlotStatus::blocked:
                case SlotStatus::unknown:
                    background = colors.deskHover();
                    ink = kPickerDimNumber;
                    border = colors.deskBorderStrong();
                    break;
            }
            if (i == m_hovered && chip.pickable)
                background = background.darker(colors.isDarkMode() ? 80 : 105);
        }
        painter.setPen(QPen(border, 1));
        painter.setBrush(background);
        painter.drawRoundedRect(box, 8, 8);
        QFont font = pickerFont(12, chip.selected ? 700 : 500);
        font.setStrikeOut(chip.view.status == SlotStatus::blocked && !chip.selected);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(box, Qt::AlignCenter, chip.label);
        if (i == m_focused && hasFocus())
            deskPaintFocusRing(painter, box, 8);
    }
}

void BookingSlotChips::mousePressEvent(QMouseEvent *event)
{
    const int index = chipAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_focused = index;
    update();
    // The signal carries the position in the list last given to setChips, so the receiver must
    // look it up in that same list. Chips that cannot be picked take the focus but report nothing.
    if (m_chips[std::size_t(index)].pickable)
        emit chipTapped(index);
}

void BookingSlotChips::mouseMoveEvent(QMouseEvent *event)
{
    const int index = chipAt(event->position().toPoint());
    if (index != m_hovered) {
        m_hovered = index;
        setCursor(index >= 0 && m_chips[std::size_t(index)].pickable ? Qt::PointingHandCursor
                                                                     : Qt::ArrowCursor);
        update();
    }
}

void BookingSlotChips::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void BookingSlotChips::keyPressEvent(QKeyEvent *event)
{
    if (m_chips.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
        case Qt::Key_Left:
            // Moves along the reading order across row ends, stopping at both ends of the list.
            // With no focus yet (-1) either arrow lands on chip 0. Up and Down are not used and go
            // to the base class.
            m_focused = std::clamp(m_focused + (rtl ? 1 : -1), 0, int(m_chips.size()) - 1);
            break;
        case Qt::Key_Right:
            m_focused = std::clamp(m_focused + (rtl ? -1 : 1), 0, int(m_chips.size()) - 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_focused >= 0 && m_chips[std::size_t(m_focused)].pickable)
                emit chipTapped(m_focused);
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    setAccessibleDescription(accessibleLabelOf(m_focused));
    update();
}

void BookingSlotChips::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

// ---- BookingSlotLegend ---------------------------------------------------------------------

BookingSlotLegend::BookingSlotLegend(QWidget *parent) : QWidget(parent)
{
    setFont(pickerFont(11, 500));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Free and booked always have their swatch; the held one appears only on request, so the legend
// explains no colour that the chips do not show.
void BookingSlotLegend::setShowsHeld(bool held)
{
    m_held = held;
    update();
}

QSize BookingSlotLegend::sizeHint() const
{
    return {240, 20};
}

void BookingSlotLegend::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    struct Swatch
    {
        QString label;
        QColor fill;
        QColor border;
    };
    std::vector<Swatch> swatches = {
        {texts::kLegendFree, colors.deskAccentBg(), kPickerTeal},
        {texts::kLegendBooked, colors.deskHover(), colors.deskBorderStrong()},
    };
    if (m_held)
        swatches.push_back({texts::kLegendHeld, colors.deskCautionBg(), kPickerHeldBorder});
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    for (const Swatch &swatch : swatches) {
        const int textWidth = fontMetrics().horizontalAdvance(swatch.label);
        // An item is a square of 10, a gap of 4 and the text, with 14 between items. Right to left
        // at a width of 240 with a 30 pixel text, the item starts at 196 with the text, and its
        // square stands at 230.
        const int itemWidth = 10 + 4 + textWidth;
        const int left = rtl ? width() - x - itemWidth : x;
        const QRectF square(rtl ? left + itemWidth - 10 : left, height() / 2.0 - 5, 10, 10);
        painter.setPen(QPen(swatch.border, 1));
        painter.setBrush(swatch.fill);
        painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.setPen(colors.deskTextMuted());
        const QRect textBox(rtl ? left : left + 14, 0, textWidth, height());
        painter.drawText(textBox, Qt::AlignCenter, swatch.label);
        x += itemWidth + 14;
    }
}

// ---- BookingSlotPanel ----------------------------------------------------------------------

BookingSlotPanel::BookingSlotPanel(QWidget *parent) : QWidget(parent)
{
    m_empty = pickerLabel(QString(), 12, 400, this);
    m_empty->setWordWrap(true);
    m_windowNote = pickerLabel(texts::kWindowDerived, 11, 400, this);
    m_windowNote->setWordWrap(true);
    m_chips = new BookingSlotChips(this);
    m_legend = new BookingSlotLegend(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_empty);
    column->addWidget(m_windowNote);
    column->addWidget(m_chips);
    column->addWidget(m_legend);
    connect(m_chips, &BookingSlotChips::chipTapped, this, &BookingSlotPanel::chipTapped);
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

// Shows either the sentence for an empty day or the chips, never both. The sentence depends on the
// mode, as free mode can go on without any chip. The note on derived windows needs chips to refer
// to.
void BookingSlotPanel::present(const std::vector<BookingChip> &chips,
                               BookingTimeMode mode,
                               bool windowDerived)
{
    const bool empty = chips.empty();
    m_empty->setText(mode == BookingTimeMode::free ? texts::kNoScheduleFree : texts::kNoFreeTime);
    m_empty->setVisible(empty);
    m_windowNote->setVisible(!empty && windowDerived);
    m_chips->setChips(chips);
    m_chips->setVisible(!empty);
    // Counts every status other than free, so blocked or unknown chips bring up the legend too. A
    // day with free chips alone needs no explanation.
    const bool anyTaken = std::any_of(chips.begin(), chips.end(), [](const BookingChip &chip) {
        return chip.view.status != SlotStatus::free;
    });
    const bool anyHeld = std::any_of(chips.begin(), chips.end(), [](const BookingChip &chip) {
        return chip.view.status == SlotStatus::held;
    });
    m_legend->setShowsHeld(anyHeld);
    m_legend->setVisible(!empty && anyTaken);
}

QString BookingSlotPanel::emptyText() const
{
    // isVisibleTo tells whether the label would show if this panel did, so the answer is right
    // even before the window is on screen, when isVisible would be false.
    return m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

bool BookingSlotPanel::showsWindowNote() const
{
    return m_windowNote->isVisibleTo(this);
}

void BookingSlotPanel::restyle()
{
    const DeskColors colors(this);
    pickerColor(m_empty, colors.deskTextMuted());
    pickerColor(m_windowNote, colors.deskTextMuted());
}

void BookingSlotPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

// ---- BookingFreeTimeFields -----------------------------------------------------------------

BookingFreeTimeFields::BookingFreeTimeFields(QWidget *parent) : QWidget(parent)
{
    m_startButton = new DeskGlyphButton(NvGlyphId::Time, QString(), 16, this);
    m_startButton->setAccessibleName(texts::kStartTime);
    m_startButton->setCursor(Qt::PointingHandCursor);
    m_end = pickerLabel(QString(), 12, 400, this);
    m_lengthLabel = pickerLabel(texts::kLengthLabel, 12, 600, this);

    auto *timeRow = new QHBoxLayout;
    // The margins of 9 and 4 leave room for the outline that paintEvent draws 8 and 3 pixels
    // outside the button's host.
    timeRow->setContentsMargins(9, 4, 9, 4);
    timeRow->setSpacing(20);
    timeRow->addWidget(hostedGlyphButton(m_startButton));
    timeRow->addWidget(m_end);
    timeRow->addStretch(1);

    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    // The chips are appended in the order of the presets; present and lengthChip rely on the equal
    // indexes.
    for (int preset : kBookingLengthPresets) {
        auto *chip = new BookingLengthChip(PersianNumerals::toPersian(preset), std::nullopt, this);
        connect(chip, &QAbstractButton::clicked, this, [this, preset] {
            // Custom mode ends before the signal, so that a present made in answer already lights
            // the preset. The present afterwards covers a length that did not change, for instance
            // a tap on 30 when 30 was set through the custom field.
            applyCustomMode(false);
            emit lengthChosen(preset);
            // The engine answers with the same length; the chips show it then.
            present(m_start, m_minutes);
        });
        chipRow->addWidget(chip);
        m_presetChips.push_back(chip);
    }
    m_customChip = new BookingLengthChip(texts::kCustomLength, NvGlyphId::Edit, this);
    connect(m_customChip, &QAbstractButton::clicked, this, [this] {
        // The order matters. The field must be visible before it can take the focus, and present
        // must write the current length before that, because it leaves a focused field alone. With
        // everything selected, the first digit typed replaces the old value.
        applyCustomMode(true);
        present(m_start, m_minutes);
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    });
    chipRow->addWidget(m_customChip);

    // The box holds the field and its unit, so one call shows or hides both.
    m_fieldBox = new QWidget(this);
    m_field = new QLineEdit(m_fieldBox);
    m_field->setFixedWidth(96);
    deskNumberInput(m_field);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setAccessibleName(texts::kLengthLabel);
    auto *suffix = pickerLabel(texts::kMinutesSuffix, 12, 400, m_fieldBox);
    auto *fieldLayout = new QHBoxLayout(m_fieldBox);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(6);
    fieldLayout->addWidget(m_field);
    fieldLayout->addWidget(suffix);
    chipRow->addWidget(m_fieldBox);
    chipRow->addStretch(1);
    // textEdited fires for the person's edits and not for setText, so present can fill the field
    // without sending the length back as a new choice.
    connect(m_field, &QLineEdit::textEdited, this, &BookingFreeTimeFields::onEdited);
    // Once the person leaves the field, a length that is a preset shows on its chip again.
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes on Enter, when the field still has the focus; the check keeps
        // it open then.
        if (!m_field->hasFocus() && isBookingLengthPreset(m_minutes) && m_custom) {
            applyCustomMode(false);
            present(m_start, m_minutes);
        }
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(timeRow);
    column->addWidget(m_lengthLabel);
    column->addLayout(chipRow);

    connect(m_startButton,
            &QAbstractButton::clicked,
            this,
            &BookingFreeTimeFields::timePickerRequested);
    m_fieldBox->setVisible(false);
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

void BookingFreeTimeFields::present(QTime start, int minutes)
{
    // Has to be read before m_minutes is overwritten.
    const bool lengthChanged = minutes != m_minutes;
    m_start = start;
    m_minutes = minutes;
    // While the field has the focus the person is typing: "300" passes through 30, a preset, on
    // the way, and must not close the field under their fingers.
    const bool typing = m_field->hasFocus();
    // The custom field follows the length only when that changed. Someone who opens it while 30 is
    // set keeps it through later calls with 30, instead of having it closed as a preset.
    if (lengthChanged && !typing)
        applyCustomMode(!isBookingLengthPreset(minutes));
    // Overwriting during typing would spoil the input: the first digit of "45" reports 4 clamped
    // to 5, and the field would then read "5" before the second digit.
    if (!typing)
        m_field->setText(QString::number(minutes));
    m_startButton->setLabel(bookingTimeLabel(start));
    m_end->setText(texts::kEndPrefix + bookingEndLabel(start, minutes));
    // In custom mode no preset is lit, even when the length equals one, so the custom chip is then
    // the single selected one.
    for (std::size_t i = 0; i < m_presetChips.size(); ++i)
        static_cast<BookingLengthChip *>(m_presetChips[i])
            ->setSelected(!m_custom && minutes == kBookingLengthPresets[i]);
    // The cast holds because the constructor puts nothing but BookingLengthChip objects into these
    // pointers.
    static_cast<BookingLengthChip *>(m_customChip)->setSelected(m_custom);
}

// Keeps the flag and the visible field together; changing one alone would leave a field open
// beside a lit preset.
void BookingFreeTimeFields::applyCustomMode(bool custom)
{
    m_custom = custom;
    m_fieldBox->setVisible(custom);
}

// Reports on each edit without waiting for Enter. Empty or unusable text sends nothing, so the
// last good length stays in force while the person rewrites it.
void BookingFreeTimeFields::onEdited(const QString &text)
{
    if (const auto length = parseCustomBookingLength(text))
        emit lengthChosen(*length);
}

QAbstractButton *BookingFreeTimeFields::startButton() const
{
    return m_startButton;
}

// Gives null for a length that is not a preset.
QAbstractButton *BookingFreeTimeFields::lengthChip(int preset) const
{
    for (std::size_t i = 0; i < m_presetChips.size(); ++i)
        if (kBookingLengthPresets[i] == preset)
            return m_presetChips[i];
    return nullptr;
}

QAbstractButton *BookingFreeTimeFields::customChip() const
{
    return m_customChip;
}

QString BookingFreeTimeFields::endText() const
{
    return m_end->text();
}

// The update repaints the outline around the start button, whose colour paintEvent reads afresh.
void BookingFreeTimeFields::restyle()
{
    const DeskColors colors(this);
    m_startButton->setColor(colors.deskTextStrong());
    pickerColor(m_end, colors.deskTextMuted());
    pickerColor(m_lengthLabel, colors.deskTextLabel());
    update();
}

void BookingFreeTimeFields::paintEvent(QPaintEvent *)
{
    // The start time reads as an outlined button.
    const DeskColors colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.deskBorderStrong(), 1));
    painter.setBrush(Qt::NoBrush);
    // The outline is drawn by this widget around the button's host, so it has to follow the host's
    // geometry rather than that of the button inside it.
    const QRectF box = QRectF(m_startButton->parentWidget()->geometry()).adjusted(-8, -3, 8, 3);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void BookingFreeTimeFields::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

}  // namespace navira
