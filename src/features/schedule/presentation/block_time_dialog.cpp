/*
 * Builds the form that closes part or all of a therapist's day, and the coroutine that opens it
 * and records the outcome. The controls write into one shared form state, and `refresh()` redraws
 * the dialog from that state; the reason's text is only stored. `submit()` puts the input into a
 * shared result and closes the dialog. `openBlockTimeDialog` holds its own share of that result,
 * awaits the dialog, checks the range in the clinic's zone and then sends it. Recording starts
 * only after the dialog has closed, so refusals and failures appear as toasts on the calling view.
 */
#include "features/schedule/presentation/block_time_dialog.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/time/server_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_flow_layout.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_switch.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/walk_in_texts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>

namespace navira {

namespace t = walk_in_texts;

namespace {

QIcon blockGlyphIcon(NvGlyphId id, const QColor &color)
{
    // 30 device pixels at a ratio of 2 make 15 logical ones, which is why the glyph is painted
    // into a 15 by 15 rectangle. The colour is baked into the pixmap, so a new theme needs a new
    // icon.
    QPixmap pixmap(30, 30);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    nvPaintGlyph(p, QRectF(0, 0, 15, 15), nvGlyph(id), color);
    return QIcon(pixmap);
}

// The colours of a picker button in the theme in force for it.
void stylePickerButton(QPushButton *button, NvGlyphId glyph)
{
    const DeskColors colors(button);
    button->setIcon(blockGlyphIcon(glyph, colors.deskTextMuted()));
    // `HexArgb` writes the colour as #AARRGGBB, so a translucent theme colour keeps its alpha in
    // the style sheet.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 12px; border-radius: 8px; "
                                         "border: 1px solid %1; background: %2; color: %3; "
                                         "text-align: right; }")
                              .arg(colors.deskBorder().name(QColor::HexArgb),
                                   colors.deskSurface().name(QColor::HexArgb),
                                   colors.deskTextBody().name(QColor::HexArgb)));
}

// An outlined button with a 15 px glyph and the value, 12 px inside, corners of 8.
QPushButton *pickerButton(NvGlyphId glyph, QWidget *parent)
{
    // The text starts empty; the dialog's `refresh()` writes the value.
    QPushButton *button = deskButton(QString(), DeskButtonKind::outlined, parent);
    button->setIconSize(QSize(15, 15));
    stylePickerButton(button, glyph);
    // A live theme switch would leave the field white in the dark.
    deskFollowTheme(button, [button, glyph] { stylePickerButton(button, glyph); });
    return button;
}

// Adapts the awaitable Jalali picker to the callback form of `DatePicker`. `chosen` is not called
// when the picker is dismissed or the anchor has gone.
void openDateDialog(
    QWidget *anchor, QDate current, QDate first, QDate last, std::function<void(QDate)> chosen)
{
    QPointer<QWidget> view(anchor);
    // Everything is passed as a parameter and nothing is captured: a coroutine keeps its
    // parameters in its own frame, while captures would die with this closure when the function
    // returns with the picker still open.
    const auto pick = [](QPointer<QWidget> view,
                         QDate current,
                         QDate first,
                         QDate last,
                         std::function<void(QDate)> chosen) -> QCoro::Task<> {
        // Noon UTC stays on the same calendar day in zones from -12:00 to just under +12:00: 12:00
        // UTC is 15:30 at +03:30. Midnight UTC would fall on the previous day at any negative
        // offset.
        const auto at = [](QDate date) {
            return Instant::fromUnixSeconds(
                QDateTime(date, QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());
        };
        const std::optional<QDate> picked
            = co_await showJalaliDatePicker(view, at(current), at(first), at(last));
        if (picked && view)
            chosen(*picked);
    };
    // The task is not awaited. A QCoro task starts at once and runs on after its handle is
    // dropped, so this call returns while the picker is still open.
    pick(view, current, first, last, std::move(chosen));
}

// Up to this many therapists the dialog keeps the usual width; more take the wide one.
constexpr std::size_t kBlockNarrowTherapists = 8;
// Eight therapists still get 448; the ninth brings this width.
constexpr double kBlockWideWidth = 640;

}  // namespace

// Creates the controls once, top to bottom, and leaves their values to `refresh()`. The two
// pickers start as the real ones and can be replaced through the setters before a button is
// pressed.
BlockTimeDialog::BlockTimeDialog(state::ProviderContainer &container,
                                 std::vector<TherapistDemo> therapists,
                                 BlockTimeFormState initial,
                                 QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_therapists(std::move(therapists))
    , m_state(std::move(initial))
    , m_timePicker(openBookingTimeDialog)
    , m_datePicker(openDateDialog)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // 1. The therapist.
    column->addWidget(new ApptFieldLabel(t::kBlockTherapist, true));
    // The chips wrap: in one row a clinic's therapists made the dialog wider than itself and
    // pushed its other fields and «بلاک» out of sight.
    auto *chips = new QWidget(body);
    auto *chipRows = new DeskFlowLayout(chips, 6);
    for (const TherapistDemo &therapist : m_therapists) {
        auto *chip = new ApptChoiceChip(therapist.name, therapist.id == m_state.therapistId);
        // `refresh()` finds the selected chip by comparing this property with the state's
        // therapist id.
        chip->setProperty("therapistId", therapist.id);
        // A press changes the state, not the chip. `refresh()` then sets every chip, so the old
        // one is cleared, and pressing the selected one leaves it selected.
        connect(chip, &QAbstractButton::clicked, this, [this, id = therapist.id] {
            m_state.therapistId = id;
            refresh();
        });
        m_chips.push_back(chip);
        chipRows->addWidget(chip);
    }
    column->addWidget(chips);

    // 2. The date.
    column->addWidget(new ApptFieldLabel(t::kBlockDate, true));
    m_dateButton = pickerButton(NvGlyphId::Calendar, body);
    m_dateButton->setAccessibleName(t::kBlockDate);
    connect(m_dateButton, &QAbstractButton::clicked, this, &BlockTimeDialog::pickDate);
    column->addWidget(m_dateButton);

    // 3. All day.
    auto *allDayRow = new QHBoxLayout;
    allDayRow->addWidget(
        deskPlainLabel(
            t::kBlockAllDay, deskStyleAt(theme.bodyMedium, 13), &DeskColors::deskTextBody, body),
        1);
    m_allDay = new DeskSwitch(body);
    m_allDay->setAccessibleName(t::kBlockAllDayLabel);
    connect(m_allDay, &QAbstractButton::toggled, this, [this](bool on) {
        m_state.allDay = on;
        refresh();
    });
    allDayRow->addWidget(m_allDay);
    column->addLayout(allDayRow);

    // 4. The range, and what is wrong with it.
    m_times = new QWidget(body);
    auto *timesColumn = new QVBoxLayout(m_times);
    timesColumn->setContentsMargins(0, 0, 0, 0);
    timesColumn->setSpacing(6);
    auto *ends = new QHBoxLayout;
    ends->setSpacing(12);
    // One pass for each end of the range. `start` is captured by value, so each button keeps its
    // own end after the loop.
    for (const bool start : {true, false}) {
        auto *end = new QVBoxLayout;
        end->setSpacing(4);
        end->addWidget(new ApptFieldLabel(start ? t::kBlockFrom : t::kBlockTo, true));
        QPushButton *button = pickerButton(NvGlyphId::Time, m_times);
        button->setAccessibleName(start ? t::kBlockFrom : t::kBlockTo);
        connect(button, &QAbstractButton::clicked, this, [this, start] { pickTime(start); });
        end->addWidget(button);
        (start ? m_startButton : m_endButton) = button;
        ends->addLayout(end, 1);
    }
    timesColumn->addLayout(ends);
    m_rangeError = deskPlainLabel(t::kBlockRangeInvalid,
                                  deskStyleAt(theme.labelMedium, 12),
                                  &DeskColors::deskDanger,
                                  m_times);
    m_rangeError->setWordWrap(true);
    timesColumn->addWidget(m_rangeError);
    column->addWidget(m_times);

    // 5. The reason.
    column->addWidget(new ApptFieldLabel(t::kBlockReason, false, true));
    m_reason = new QLineEdit(body);
    m_reason->setObjectName(QStringLiteral("blockTimeReason"));
    m_reason->setAccessibleName(t::kBlockReason);
    apptInputDecoration(m_reason, t::kBlockReasonHint);
    // No `refresh()` here: the text waits in the state until `submit()` builds the input from it.
    connect(m_reason, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state.reason = text;
    });
    column->addWidget(m_reason);

    // 6. What the block does, and that its time has gone by when it has.
    m_pastNote = deskPlainLabel(
        QString(), deskStyleAt(theme.labelMedium, 12), &DeskColors::deskCaution, body);
    m_pastNote->setObjectName(QStringLiteral("blockTimePast"));
    m_pastNote->setWordWrap(true);
    column->addWidget(m_pastNote);
    m_consequence = deskPlainLabel(
        QString(), deskStyleAt(theme.labelMedium, 12), &DeskColors::deskTextSubtle, body);
    m_consequence->setWordWrap(true);
    column->addWidget(m_consequence);

    // 7. The footer.
    m_footer = new ApptDialogFooter(
        t::kBlockPrimary, [this] { submit(); }, &DeskColors::deskCaution);
    // Enter that no field takes (the reason's line) blocks the range while it may be sent, also
    // with the focus on a therapist chip (Space chooses one); a focused picker is pressed itself.
    markDeskDefaultButton(m_footer->primaryButton());

    // A large clinic's chips take many rows at the usual width; wider, they wrap into far fewer.
    // Whatever is left to scroll, the footer stays under the body, on screen.
    const double width
        = m_therapists.size() > kBlockNarrowTherapists ? kBlockWideWidth : kApptDialogWidth;
    m_shell = new ApptDialogShell(t::kBlockTitle, std::nullopt, body, width);
    m_shell->setFooter(m_footer);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Must come last, because `refresh()` uses the chips, buttons, labels and footer without null
    // checks.
    refresh();
}

// The one way from the state to the controls. With a range from 10:00 to 09:00, the error shows,
// the consequence and past notes hide, and the primary button loses its callback.
void BlockTimeDialog::refresh()
{
    for (ApptChoiceChip *chip : m_chips)
        chip->setSelected(chip->property("therapistId").toString() == m_state.therapistId);
    // Only the shown text is Jalali; the state keeps a plain `QDate`.
    m_dateButton->setText(PersianDateTime::jalaliDate(m_state.date));
    m_startButton->setText(PersianNumerals::toPersian(blockClockText(m_state.start)));
    m_endButton->setText(PersianNumerals::toPersian(blockClockText(m_state.end)));
    // Hiding the range leaves its times in the state, so switching all day off brings the same
    // range back.
    m_times->setVisible(!m_state.allDay);
    const bool valid = blockRangeValid(m_state);
    m_rangeError->setVisible(!valid && !m_state.allDay);
    m_consequence->setVisible(valid);
    // The comparison uses the server's time, not this computer's clock, and is made again at each
    // refresh.
    const ZonedDateTime now = container().read(serverTimeProvider)->serverNow();
    const BlockTimePast past
        = valid ? blockTimePast(m_state, now.date(), now.time()) : BlockTimePast::none;
    // The note only informs. It has no part in enabling the button, so this dialog still lets a
    // range that has gone by be sent.
    m_pastNote->setVisible(past != BlockTimePast::none);
    m_pastNote->setText(past == BlockTimePast::wholly ? t::kBlockWhollyPast : t::kBlockPartlyPast);
    if (valid)
        m_consequence->setText(blockConsequenceLine(m_state, m_therapists));
    // An empty function is how the footer is told to dim the button and ignore presses. This
    // replaces the callback given in the constructor.
    m_footer->setPrimary(valid ? std::function<void()>([this] { submit(); })
                               : std::function<void()>());
}

void BlockTimeDialog::pickDate()
{
    if (!m_datePicker)
        return;
    // The limits follow the chosen date, not today: 2025-06-10 allows 2024-01-01 to 2027-01-01,
    // and choosing a later year moves both on the next opening.
    const QDate first(m_state.date.year() - 1, 1, 1);
    const QDate last(m_state.date.year() + 2, 1, 1);
    // The picker may answer after the dialog was destroyed or closed. The callback therefore holds
    // a guarded pointer and drops a late answer, as it does an invalid date.
    QPointer<BlockTimeDialog> self(this);
    m_datePicker(this, m_state.date, first, last, [self](QDate date) {
        if (!self || self->isClosed() || !date.isValid())
            return;
        self->m_state.date = date;
        self->refresh();
    });
}

// Changes one end of the range and keeps hours and minutes only, so 09:30:45 is stored as 09:30.
void BlockTimeDialog::pickTime(bool start)
{
    if (!m_timePicker)
        return;
    QPointer<BlockTimeDialog> self(this);
    // The other end stays: a start at or after the end leaves the range invalid until changed.
    m_timePicker(this, start ? m_state.start : m_state.end, [self, start](QTime time) {
        if (!self || self->isClosed() || !time.isValid())
            return;
        (start ? self->m_state.start : self->m_state.end) = QTime(time.hour(), time.minute());
        self->refresh();
    });
}

void BlockTimeDialog::submit()
{
    // Checked here as well as in `refresh()`, because this method is public and can be called
    // without the button. An invalid range leaves the dialog open and the result empty.
    if (!blockRangeValid(m_state))
        return;
    *m_result = blockTimeInputOf(m_state);
    // The result must be written before this call: closing lets the waiting opener go on, and it
    // reads the shared result, not this value.
    closeOverlay(QVariant(true));
}

// `container` is held by reference across the awaits, so it must outlive the whole operation. The
// therapists, day, time and id are copies in the coroutine's frame.
QCoro::Task<bool> openBlockTimeDialog(QWidget *context,
                                      state::ProviderContainer &container,
                                      std::vector<TherapistDemo> therapists,
                                      std::optional<QDate> day,
                                      std::optional<QTime> initialTime,
                                      std::optional<QString> therapistId)
{
    if (therapists.empty())
        co_return false;
    // The view may be destroyed during either await, so it is checked again after each one before
    // use.
    const QPointer<QWidget> view(context);
    const std::shared_ptr<ServerTime> serverTime = container.read(serverTimeProvider);
    const QDate today = serverTime->serverNow().date();
    auto *dialog = new BlockTimeDialog(
        container,
        therapists,
        initialBlockTimeState(therapists, therapistId, day, initialTime, today));
    // This share of the result is taken before the await, so reading it afterwards does not depend
    // on the dialog still existing.
    const auto result = dialog->result();
    co_await dialog->showDialog(context, kApptDialogBarrier);
    // An empty result means the dialog was dismissed. If the calling view has gone, nothing is
    // recorded even though the user confirmed.
    if (!*result || !view)
        co_return false;
    const BlockTimeInput input = **result;

    // The range must exist on that day in the clinic's zone; say why when it does not.
    if (const std::optional<QString> refusal = blockTimeRefusal(input, serverTime->zoneName())) {
        DeskToast::notify(view, *refusal, t::kBlockFailedTitle, DeskToastVariant::warning);
        co_return false;
    }
    // The arguments are made before the call: no temporaries inside the awaited expression.
    std::optional<QString> start;
    std::optional<QString> end;
    // A whole-day block is sent without times, even if the form still holds a range.
    if (!input.allDay) {
        start = input.start;
        end = input.end;
    }
    std::optional<QString> reason;
    // An empty reason is sent as no reason rather than as an empty string.
    if (!input.reason.isEmpty())
        reason = input.reason;
    // The service gets a Gregorian date such as 2025-03-21, not the Jalali text shown on the
    // button.
    const QString dateText = input.date.toString(QStringLiteral("yyyy-MM-dd"));
    const std::shared_ptr<AppointmentActions> actions = container.read(appointmentActionsProvider);
    // Read before the action starts; after the await it could already count toasts raised in the
    // meantime.
    const int since = DeskToastController::lastId();
    try {
        co_await actions->blockTime(input.therapistId, dateText, input.allDay, start, end, reason);
    } catch (...) {
        // The dialog has closed by now: the failure would otherwise go unseen.
        if (view)
            DeskSaveToast::showFailure(view, std::current_exception(), t::kBlockFailedTitle);
        co_return false;
    }
    // The block is recorded by now, so the answer is true even without a view; only the schedule
    // refresh and the confirmation are skipped.
    if (view) {
        refreshScheduleProviders(container);
        DeskSaveToast::confirm(view, since, t::kBlocked);
    }
    co_return true;
}

}  // namespace navira
