/*
 * Lets the user pick a day and one free start time for booking an appointment again, then closes
 * with that candidate or with nothing. The day, the candidates and the choice are kept in members,
 * and rebuild() derives the chips, the status line, the ring and the save button from them. It
 * runs when the day is set and when a watched provider changes, so a choice outlives new data only
 * while an equal candidate is still offered. Clicks, arrow keys and Enter all end in choose(),
 * which takes a model row as an index into the candidates, so both must keep one order.
 */
#include "features/outbox_review/presentation/pick_new_time_dialog.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/nv_host.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/outbox_review/outbox_review_texts.h"

#include "core/time/server_time.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace t = outbox_texts;

namespace {

constexpr int kContentWidth = 420;
constexpr qint64 kPickAheadSeconds = 7776000;  // 90 days

// Each start time as a chip that reads as something to choose: outlined, filled in the accent
// once chosen, ringed while the keyboard is on it.
class TimeChipDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole item without calling the base class, so the style's own selection
    // background and focus frame do not show under the chip.
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const DeskColors colors(option.widget);
        const bool chosen = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        // The inset leaves room for the focus ring, which is drawn 1.5 further out, and the half
        // pixels put the thin outline on pixel centres. A 72 by 34 rectangle gives a 67 by 29 chip
        // and a 70 by 32 ring.
        const QRectF box = QRectF(option.rect).adjusted(2.5, 2.5, -2.5, -2.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(chosen ? colors.deskAccent() : colors.deskBorderStrong(), 1));
        // Chosen is tested before hovered, so the pointer passing over the chosen time does not
        // take its accent away.
        painter->setBrush(chosen    ? colors.deskAccent()
                          : hovered ? colors.deskHover()
                                    : colors.deskSurface());
        painter->drawRoundedRect(box, 8, 8);
        if (option.state & QStyle::State_HasFocus && option.widget && option.widget->hasFocus())
            deskPaintFocusRing(*painter, box.adjusted(-1.5, -1.5, 1.5, 1.5), 9);
        painter->setPen(chosen ? colors.deskSurface() : colors.deskTextStrong());
        painter->setFont(option.font);
        painter->drawText(box, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

}  // namespace

PickNewTimeDialog::PickNewTimeDialog(state::ProviderContainer &container,
                                     OutboxRebook rebook,
                                     QWidget *parent)
    : DeskOverlayScreen(container, parent), m_rebook(std::move(rebook))
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(t::kPickAnotherTime);
    // The 48 is the left and right margins of 24 each, so the dialog is 468 wide around 420 of
    // content.
    setFixedWidth(kContentWidth + 48);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    column->addWidget(deskPlainLabel(t::kPickAnotherTime,
                                     deskStyleAt(theme.titleMedium, 15),
                                     &DeskColors::deskTextStrong,
                                     this));
    // Without a patient name the line is not made and m_previous stays null, so users of
    // previousLine() have to allow for that.
    if (!m_rebook.patientDisplayName.isEmpty()) {
        m_previous
            = deskPlainLabel(m_rebook.patientDisplayName + t::kPreviousTime
                                 + PersianDateTime::jalaliDateTimeIsolated(m_rebook.previousStart),
                             theme.bodyMedium,
                             &DeskColors::deskTextSubtle,
                             this);
        column->addWidget(m_previous);
    }
    m_dayButton = new DeskGlyphButton(NvGlyphId::Calendar, QString(), 18, this);
    column->addWidget(hostedGlyphButton(m_dayButton), 0, Qt::AlignLeading);

    m_model = new QStandardItemModel(this);
    m_chips = new QListView(this);
    // Setting a model gives the view a new selection model. The arrow key connection below is made
    // to that one, so it has to come later, and another setModel() would leave it behind.
    m_chips->setModel(m_model);
    m_chips->setViewMode(QListView::IconMode);
    m_chips->setFlow(QListView::LeftToRight);
    m_chips->setWrapping(true);
    m_chips->setResizeMode(QListView::Adjust);
    m_chips->setMovement(QListView::Static);
    // Holds because rebuild() gives each chip the same size hint.
    m_chips->setUniformItemSizes(true);
    m_chips->setSpacing(4);
    m_chips->setSelectionMode(QAbstractItemView::SingleSelection);
    m_chips->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_chips->setMinimumHeight(160);
    m_chips->setAccessibleName(t::kFieldTime);
    m_chips->setItemDelegate(new TimeChipDelegate(m_chips));
    m_chips->setMouseTracking(true);
    m_chips->viewport()->setAutoFillBackground(false);
    m_chips->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_chips);
    m_status = deskPlainLabel(QString(), theme.bodyMedium, &DeskColors::deskTextMuted, this);
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    m_progress = new DeskProgressRing(20, 2.5, this);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addWidget(
        deskPlainLabel(t::kCheckedAfterSync, theme.bodySmall, &DeskColors::deskTextMuted, this));

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    m_cancel = deskButton(t::kCancel, DeskButtonKind::text, this);
    m_save = deskButton(t::kSaveNewTime, DeskButtonKind::filled, this);
    // Enter saves the chosen time from anywhere in the dialog, the chips included.
    markDeskDefaultButton(m_save);
    footer->addWidget(m_cancel);
    footer->addWidget(m_save);
    column->addLayout(footer);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    // Dereferencing an empty optional is undefined, so the choice is checked here as well as
    // through the button's enabled state. The candidate travels in a QVariant, which needs the
    // metatype declared in the header.
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        if (m_selected)
            closeOverlay(QVariant::fromValue(*m_selected));
    });
    connect(m_dayButton, &QAbstractButton::clicked, this, [this] { pickDay(); });
    connect(m_chips, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        choose(index.row());
    });
    // Enter on the time the keyboard is on chooses it, and goes on to save it.
    connect(m_chips, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        // Selects the activated chip, so the one painted as chosen is the one stored. This may
        // already reach choose() through currentChanged; storing the same candidate twice changes
        // nothing.
        m_chips->setCurrentIndex(index);
        choose(index.row());
    });
    // The arrow keys move the choice as a click does.
    connect(m_chips->selectionModel(),
            &QItemSelectionModel::currentChanged,
            this,
            [this](const QModelIndex &index) {
                // Qt updates the selection before it announces the new current index, so a move
                // that also selects passes. An invalid index, or a move that leaves the item
                // unselected, keeps the choice as it is.
                if (index.isValid() && m_chips->selectionModel()->isSelected(index))
                    choose(index.row());
            });

    // The instant is turned into a date in the server's zone, so a start near midnight is not
    // counted on the workstation's own day.
    const QDate previousDay = inServerZone(m_rebook.previousStart).date();
    // The day is set before the sources are bound, so a rebuild one of them starts finds a valid
    // day. setDay() then writes the button label and builds the list.
    m_day = initialDay(today(), previousDay);
    bindSources();
    setDay(m_day);
}

QAbstractButton *PickNewTimeDialog::dayButton() const
{
    return m_dayButton;
}

QDate PickNewTimeDialog::initialDay(QDate today, QDate previousDay)
{
    // With today the 10th, a previous day on the 8th gives the 10th, while the 12th stays the
    // 12th. Only dates are compared, so a start earlier today still opens on today.
    return previousDay < today ? today : previousDay;
}

QDate PickNewTimeDialog::today() const
{
    // Read on each call rather than kept, so the picker's range moves on when the dialog stays
    // open past midnight.
    return container().read(serverTimeProvider)->serverNow().date();
}

void PickNewTimeDialog::bindSources()
{
    listen(bookableSlotsProvider, [this](const auto &) { rebuild(); });
    listen(availabilityWindowsProvider, [this](const auto &) { rebuild(); });
    // The scope's value does not enter the candidates; its change only asks for another rebuild.
    listen(availabilityScopeProvider, [this](const auto &) { rebuild(); });
}

void PickNewTimeDialog::setDay(QDate day)
{
    m_day = day;
    m_selected.reset();
    m_dayButton->setLabel(PersianDateTime::jalaliDate(day));
    m_dayButton->setAccessibleName(PersianDateTime::jalaliDate(day));
    rebuild();
}

void PickNewTimeDialog::rebuild()
{
    const auto &cachedSlots = container().read(bookableSlotsProvider);
    const auto &windows = container().read(availabilityWindowsProvider);
    (void)container().read(availabilityScopeProvider);
    // Emptied before the state is known, so a failed or still loading source also drops the choice
    // further down.
    m_candidates.clear();
    // Failure is tested first, so one failed source shows the error even while the other is
    // loading.
    if (cachedSlots.hasError() || windows.hasError()) {
        m_times = Times::failed;
    } else if (!cachedSlots.value() || !windows.value() || !*cachedSlots.value()) {
        m_times = Times::loading;
    } else {
        const auto time = container().read(serverTimeProvider);
        m_candidates = buildSlotCandidates(m_day,
                                           (*cachedSlots.value())->index,
                                           m_rebook.therapistProfileId,
                                           m_rebook.appointmentType,
                                           *windows.value(),
                                           time->syncedServerNow().instant());
        // The time the server has just refused is no answer to its refusal.
        std::erase_if(m_candidates, [this](const SlotCandidate &candidate) {
            // Compared by start alone, so each candidate at that instant goes, whichever slot it
            // belongs to. If it was the day's one time, the day counts as having none.
            return candidate.startAt == m_rebook.previousStart;
        });
        m_times = m_candidates.empty() ? Times::none : Times::chips;
    }
    if (m_selected
        && std::find(m_candidates.begin(), m_candidates.end(), *m_selected) == m_candidates.end())
        m_selected.reset();

    // Clearing resets the view's current index and selection, which is why the chosen row is
    // looked up and set again.
    m_model->clear();
    int selectedRow = -1;
    for (const SlotCandidate &candidate : m_candidates) {
        auto *item = new QStandardItem(PersianDateTime::timeHm(candidate.startAt));
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(72, 34));
        m_model->appendRow(item);
        if (m_selected && m_selected->startAt == candidate.startAt
            && m_selected->slotId == candidate.slotId) {
            selectedRow = m_model->rowCount() - 1;
        }
    }
    // This can come back through currentChanged into choose(), so the candidates and rows must
    // already match here.
    if (selectedRow >= 0)
        m_chips->setCurrentIndex(m_model->index(selectedRow, 0));
    else
        m_chips->clearSelection();

    // Each state shows exactly one of the chips, the ring and the status line.
    m_chips->setVisible(m_times == Times::chips);
    m_progress->setVisible(m_times == Times::loading);
    m_status->setVisible(m_times == Times::failed || m_times == Times::none);
    if (m_times == Times::failed) {
        m_status->setText(t::kSlotsFailed);
        deskStyleLabel(m_status, AppTheme::current().bodyMedium, &DeskColors::deskDanger);
    } else if (m_times == Times::none) {
        m_status->setText(t::kNoFreeTime);
        deskStyleLabel(m_status, AppTheme::current().bodyMedium, &DeskColors::deskTextMuted);
    }
    m_save->setEnabled(m_selected.has_value());
}

void PickNewTimeDialog::choose(int row)
{
    // An invalid index has row -1. With 5 candidates, rows 0 to 4 are taken, and -1 or 5 changes
    // nothing.
    if (row < 0 || row >= int(m_candidates.size()))
        return;
    m_selected = m_candidates[std::size_t(row)];
    m_save->setEnabled(true);
}

void PickNewTimeDialog::pickDay()
{
    const QDate first = today();
    const ZonedDateTime firstNoon = serverDateTime(first.year(), first.month(), first.day(), 12);
    // Counted from noon, 90 times 86400 seconds still lands on the 90th day if the clocks change
    // by an hour, at 11 or 13. From midnight it could slip to the day before.
    const Instant last = firstNoon.instant() + std::chrono::seconds(kPickAheadSeconds);
    const ZonedDateTime shown = serverDateTime(m_day.year(), m_day.month(), m_day.day(), 12);
    run(showJalaliDatePicker(this, shown.instant(), firstNoon.instant(), last),
        [this](std::optional<QDate> picked) {
            // No answer keeps the day and the choice. Picking the day already shown still goes
            // through setDay() and drops the choice.
            if (picked)
                setDay(*picked);
        });
}

}  // namespace navira
