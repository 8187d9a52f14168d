/*
 * Draws the day's settled count and two warning chips, and opens a list of appointments under the
 * chip that was pressed. render() is the way data comes in: it stores the view, works out
 * m_attention from it, and sets the inks, texts and visibility from that result. The chip lists
 * and the width calculations read the same m_attention, so they agree with the counts on screen.
 * toggleChip() builds a new popup for each opening from the lists of that moment, and a later
 * changed render closes it. A choice in the list goes out through onOpenAppointment.
 */
#include "features/front_desk/presentation/workspace/day_pulse_strip.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_icon.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/workspace/popover_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace navira {

namespace texts = front_desk_texts;

namespace {

constexpr int kPulsePanelWidth = 300;
// Holds the appointment's id on its row, so a choice is answered by id and not by the displayed
// time and name.
constexpr int kIdRole = Qt::UserRole + 1;
const QColor kAllDoneInk(0xFF1B9E4B);
// The light theme's strong red; the dark theme takes its own danger colour, which reads on the
// dark danger fill where this red does not.
const QColor kUnpaidInkLight(0xFFBF3636);

// The left-to-right isolate keeps "3/5" in reading order inside right-to-left text.
QString isolated(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

}  // namespace

// Builds the rows once from the appointments given; there is no way to refresh them, so the strip
// makes a new panel for every opening.
PulseListPanel::PulseListPanel(const QString &explanation,
                               const std::vector<AppointmentDemo> &appointments,
                               const QString &zone,
                               std::function<QColor()> timeColor,
                               QWidget *parent)
    : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    setFixedWidth(kPulsePanelWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto *why = deskPlainLabel(explanation, theme.bodySmall, &DeskColors::deskTextBody, this);
    why->setWordWrap(true);
    column->addWidget(why);

    m_model = new QStandardItemModel(this);
    // Caps the rows: 11 appointments give 8 rows, 3 give 3. The height below is computed from this
    // number too.
    const std::size_t shown = std::min<std::size_t>(appointments.size(), kMostRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const AppointmentDemo &a = appointments[i];
        // An appointment without a start time in this zone still gets its row, with the
        // placeholder text in place of the time.
        const QString time
            = PersianNumerals::toPersian(a.clinicStartHm(zone).value_or(texts::kNoValue));
        auto *item = new QStandardItem(isolated(time) + QStringLiteral("  ") + a.patientName);
        item->setData(a.id, kIdRole);
        m_model->appendRow(item);
    }
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    // Sized to its rows so that the list need not scroll: with a font height of 16, three rows
    // take 3 * (16 + 8) + 4 = 76 pixels.
    m_list->setFixedHeight(int(shown) * (fontMetrics().height() + 8) + 4);
    column->addWidget(m_list);
    // Shared by the mouse (clicked) and the keyboard (activated).
    const auto choose = [this](const QModelIndex &index) {
        if (index.isValid())
            emit appointmentChosen(index.data(kIdRole).toString());
    };
    connect(m_list, &QAbstractItemView::clicked, this, choose);
    connect(m_list, &QAbstractItemView::activated, this, choose);
    // Time and name are one item's text, so the foreground colours the whole row. The colour is
    // asked for again on each run instead of being kept, which lets a theme switch bring a new
    // one.
    const auto colourTimes = [this, timeColor = std::move(timeColor)] {
        const QColor ink = timeColor();
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_model->item(row)->setForeground(ink);
    };
    colourTimes();
    deskFollowTheme(this, colourTimes);
}

// The popup around this panel has a translucent background, so without this the list would have no
// surface behind it.
void PulseListPanel::paintEvent(QPaintEvent *)
{
    paintPopoverSurface(this);
}

int PulseListPanel::rowCount() const
{
    return m_model->rowCount();
}

PulseChip::PulseChip(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Changes colours and glyph only, which leave the size alone, so a repaint is enough; text changes
// go through showChipTexts().
void PulseChip::setLook(NvGlyphId glyph, const QColor &ink, const QColor &fill)
{
    m_glyph = glyph;
    m_ink = ink;
    m_fill = fill;
    update();
}

QSize PulseChip::sizeHint() const
{
    // The 44 covers what paintEvent() sets aside around the text. A text 60 wide gives a chip of
    // 104: the text area runs from 10 to 74, the glyph from 78 to 94, and 10 remain at the right.
    // Change these numbers together with those in paintEvent().
    return {fontMetrics().horizontalAdvance(text()) + 44, 30};
}

void PulseChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(area, height() / 2.0, height() / 2.0);
    nvPaintGlyph(p, QRectF(width() - 26, (height() - 16) / 2.0, 16, 16), nvGlyph(m_glyph), m_ink);
    p.setPen(m_ink);
    p.drawText(QRect(10, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignRight, text());
    if (hasFocus())
        deskPaintFocusRing(p, area, height() / 2.0);
}

DayPulseStrip::DayPulseStrip(QWidget *parent) : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_summaryIcon = new NvIcon(NvGlyphId::Checklist, this);
    m_summaryIcon->setIconSize(18);
    m_summaryText
        = deskPlainLabel(QString(), theme.labelLarge, DeskColors(this).deskTextMuted(), this);
    m_overdue = new PulseChip(this);
    m_unpaid = new PulseChip(this);
    row->addWidget(m_summaryIcon);
    row->addWidget(m_summaryText);
    row->addWidget(m_overdue);
    row->addWidget(m_unpaid);
    connect(m_overdue, &QAbstractButton::clicked, this, [this] { toggleChip(m_overdue); });
    connect(m_unpaid, &QAbstractButton::clicked, this, [this] { toggleChip(m_unpaid); });
    // Hidden until a render brings appointments; hiding explicitly also keeps the strip from
    // appearing when its parent is shown.
    hide();
    // The chips' colours are picked in the theme in force: pick them again on a switch.
    deskFollowTheme(this, [this] {
        // Clearing m_view makes the stored view count as changed, or render() would return early
        // and keep the old theme's colours. The copy is needed because render() takes a reference
        // and m_view is being reset.
        const DayPulseView shown = m_view;
        m_view = {};
        render(shown);
    });
}

// The popup is a child and would otherwise be deleted by the QWidget base, after this class's
// members are gone. It is deleted directly because close() would leave the deletion to the event
// loop.
DayPulseStrip::~DayPulseStrip()
{
    if (m_popup)
        delete m_popup.data();
}

void DayPulseStrip::render(const DayPulseView &view)
{
    // Equal data is skipped only if the visibility is right as well. isVisible() also depends on
    // the ancestors, so a strip inside a hidden window is rendered again. The view's `now` takes
    // part in the comparison, so a later time alone is a change, as it can make an appointment
    // overdue.
    if (view == m_view && isVisible() == !view.appointments.empty())
        return;
    m_view = view;
    if (view.appointments.empty()) {
        hide();
        return;
    }
    const DeskColors colors(this);
    m_attention = DayAttention::of(view.appointments, view.now);
    // 5 of 5 is settled and 3 of 5 is not; the check on the total keeps 0 of 0 from being shown as
    // all done.
    const bool allSettled = m_attention.total > 0 && m_attention.decided == m_attention.total;
    const QColor summaryInk = allSettled ? kAllDoneInk : colors.deskTextMuted();
    m_summaryIcon->setGlyph(allSettled ? NvGlyphId::AllDone : NvGlyphId::Checklist);
    m_summaryIcon->setColor(summaryInk);
    m_summaryText->setText(isolated(PersianNumerals::toPersian(m_attention.decided)
                                    + QStringLiteral("/")
                                    + PersianNumerals::toPersian(m_attention.total)));
    // The label was created with a fixed colour, so its ink has to be set here on every render.
    QPalette palette = m_summaryText->palette();
    palette.setColor(QPalette::WindowText, summaryInk);
    m_summaryText->setPalette(palette);
    const QString tip = allSettled
                            ? texts::kPulseAllSettled
                            : PersianNumerals::toPersian(m_attention.decided) + texts::kPulseOf
                                  + PersianNumerals::toPersian(m_attention.total)
                                  + texts::kPulseSettledSuffix;
    m_summaryText->setToolTip(deskPlainToolTip(tip));
    m_summaryIcon->setToolTip(deskPlainToolTip(tip));
    m_summaryText->setAccessibleName(tip);

    m_overdue->setLook(NvGlyphId::History, colors.deskCaution(), colors.deskCautionBg());
    m_unpaid->setLook(NvGlyphId::Unpaid,
                      colors.isDarkMode() ? colors.deskDanger() : kUnpaidInkLight,
                      colors.deskDangerBg());
    // A chip with nothing to warn about is hidden, so toggleChip() is not reached by a press with
    // an empty list.
    m_overdue->setVisible(!m_attention.overdue.empty());
    m_unpaid->setVisible(!m_attention.unpaid.empty());
    showChipTexts();
    // An open list still shows the previous view's appointments, so it is closed, not updated.
    if (m_popup)
        m_popup->close();
    show();
}

// The accessible name keeps the full words in both modes. Besides serving screen readers, it is
// what fullWidth() measures, so it must not be shortened along with the text.
void DayPulseStrip::showChipTexts()
{
    const auto chip = [this](PulseChip *c, std::size_t count, const QString &suffix) {
        const QString whole = PersianNumerals::toPersian(qint64(count)) + suffix;
        c->setText(m_compact ? PersianNumerals::toPersian(qint64(count)) : whole);
        c->setAccessibleName(whole);
        c->setToolTip(m_compact ? deskPlainToolTip(whole) : QString());
        c->updateGeometry();
    };
    chip(m_overdue, m_attention.overdue.size(), texts::kPulseOverdue);
    chip(m_unpaid, m_attention.unpaid.size(), texts::kPulseUnpaid);
}

void DayPulseStrip::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    showChipTexts();
}

// Starts from the layout's present width and swaps the text width of each shown chip, which works
// because a chip's width is its text plus a constant. With a layout of 300 and a chip text of 8
// that would become 70, the result is 362. isVisibleTo() is used so that chips count even while
// the strip itself is not on screen.
int DayPulseStrip::widthWith(const std::function<QString(const PulseChip *)> &text) const
{
    int width = layout()->sizeHint().width();
    for (const PulseChip *chip : {m_overdue, m_unpaid}) {
        if (chip->isVisibleTo(this))
            width += chip->fontMetrics().horizontalAdvance(text(chip))
                     - chip->fontMetrics().horizontalAdvance(chip->text());
    }
    return width;
}

int DayPulseStrip::fullWidth() const
{
    return widthWith([](const PulseChip *chip) { return chip->accessibleName(); });
}

// Takes the counts from m_attention, since the chips may be showing their full words now.
int DayPulseStrip::compactWidth() const
{
    return widthWith([this](const PulseChip *chip) {
        return PersianNumerals::toPersian(
            qint64(chip == m_overdue ? m_attention.overdue.size() : m_attention.unpaid.size()));
    });
}

void DayPulseStrip::toggleChip(PulseChip *chip)
{
    // Decided before the popup is closed and replaced: a second press on the same chip only closes
    // its list, while a press on the other chip closes this one and opens its own.
    const bool same = m_popup && m_popupChip == chip;
    if (m_popup)
        m_popup->close();
    if (same)
        return;
    const bool overdue = chip == m_overdue;
    auto *popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    // Closing deletes the popup and its panel, which resets the m_popup and m_panel pointers; both
    // are QPointers for this reason.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setLayoutDirection(Qt::RightToLeft);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    // The colour is read from the chip when asked for, and the guarded pointer yields an invalid
    // colour if the chip is gone.
    auto *panel = new PulseListPanel(
        overdue ? texts::kPulseOverdueWhy : texts::kPulseUnpaidWhy,
        overdue ? m_attention.overdue : m_attention.unpaid,
        m_view.zone,
        [chip = QPointer<PulseChip>(chip)] { return chip ? chip->ink() : QColor(); },
        popup);
    layout->addWidget(panel);
    connect(panel, &PulseListPanel::appointmentChosen, this, [this](const QString &id) {
        if (onOpenAppointment)
            onOpenAppointment(id);
    });
    m_popup = popup;
    m_panel = panel;
    m_popupChip = chip;
    // The size must be settled first, because the position below is reckoned from the popup's
    // width.
    popup->adjustSize();
    // Lines up the right edges, 6 pixels under the chip: with the chip's right edge at 900 and a
    // popup 300 wide, the popup starts at 600.
    const QPoint below = chip->mapToGlobal(QPoint(chip->width(), chip->height() + 6));
    popup->move(below.x() - popup->width(), below.y());
    popup->show();
}

}  // namespace navira
