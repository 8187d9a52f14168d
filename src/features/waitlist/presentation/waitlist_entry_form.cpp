/*
 * Shows the form that adds a patient to the waitlist and saves the entry. The choices live in
 * m_state, with the patient, the therapist list and the saving flag beside it; handlers change
 * those values and then call refresh(), which writes them back to the widgets. Only the notes stay
 * in their widget until pendingEntry() gathers everything for submit(). The constructor builds all
 * rows, and bind() must follow it to connect the therapist chips to today's schedule.
 * openWaitlistEntryForm does both, shows the form in a side panel and answers whether an entry was
 * added.
 */
#include "features/waitlist/presentation/waitlist_entry_form.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_flow_layout.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/nv_host.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/application/patient_picker_providers.h"
#include "features/waitlist/application/waitlist_repository.h"
#include "features/waitlist/presentation/waitlist_dialogs.h"
#include "features/waitlist/waitlist_texts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

namespace texts = waitlist_texts;

namespace {

// The width of the side panel, in pixels; the form itself fixes no width and fits what it is
// given.
constexpr int kFormWidth = 576;

QLabel *formLabel(const QString &text, QWidget *parent)
{
    return deskPlainLabel(
        text, AppTheme::current().labelMedium, &DeskColors::deskTextLabel, parent);
}

QLabel *formHelper(const QString &text, QWidget *parent)
{
    return deskPlainLabel(text, AppTheme::current().bodySmall, &DeskColors::deskTextMuted, parent);
}

// A checkable button toggles itself on a click, before any handler runs. Each handler therefore
// ends in refresh(), which sets the checked state again from m_state; a handler without it could
// leave a chip that disagrees with the data.
QPushButton *formChip(const QString &label, QWidget *parent)
{
    QPushButton *chip = deskButton(label, DeskButtonKind::outlined, parent);
    chip->setCheckable(true);
    chip->setAccessibleName(label);
    deskAccentCheckedChip(chip);
    return chip;
}

// An unset time becomes a dash, so the button never has an empty label.
QString timeShown(const std::optional<QTime> &time)
{
    return time ? PersianNumerals::toPersian(waitlistTimeText(*time)) : texts::kDash;
}

// A field shown as a button (its value, or "—"), with a clear button beside it while set.
struct WaitlistValueField
{
    DeskGlyphButton *button;
    // The host around the clear button, not the button itself: hiding the host removes the whole
    // cell from the row. To connect the click, the button has to be looked up inside it.
    QWidget *clear;
};

// Adds both buttons to the caller's row and returns plain pointers; the widgets belong to their Qt
// parents. The stretch of 1 gives the value button all the width that the clear button leaves, so
// it grows when the clear button is hidden.
WaitlistValueField valueField(const QString &label,
                              NvGlyphId glyph,
                              QWidget *parent,
                              QHBoxLayout *row)
{
    auto *button = new DeskGlyphButton(glyph, texts::kDash, 16, parent);
    button->setAccessibleName(label);
    button->setProperty("deskOutlined", true);
    row->addWidget(hostedGlyphButton(button), 1);
    auto *clear = new DeskGlyphButton(NvGlyphId::Close, QString(), 16, parent);
    clear->setToolTip(texts::kRemove);
    // The button shows only a glyph, so the accessible name is the one text a screen reader can
    // announce.
    clear->setAccessibleName(texts::kRemove);
    QWidget *host = hostedGlyphButton(clear);
    row->addWidget(host);
    return {button, host};
}

}  // namespace

// Builds the rows from top to bottom and calls refresh() only at the end, because refresh()
// touches widgets from nearly every section. The therapist list is still empty here; bind()
// supplies it.
WaitlistEntryForm::WaitlistEntryForm(state::ProviderContainer &container,
                                     std::optional<PatientOption> patient,
                                     QWidget *parent)
    : DeskOverlayScreen(container, parent), m_patient(std::move(patient))
{
    setAccessibleName(texts::kAdd);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // 1. The patient.
    m_picker = container.read(patientPickerMakerProvider)(
        container,
        m_patient,
        [this](const std::optional<PatientOption> &p) { setPatient(p); },
        this);
    if (m_picker) {
        column->addWidget(m_picker);
        // The form opens with the caret in the patient search: what is typed first is kept.
        if (auto *search = m_picker->findChild<QLineEdit *>())
            markDeskInitialFocus(search);
    }
    column->addSpacing(6);

    // 2. The preferred therapist.
    column->addWidget(formLabel(texts::kPreferredTherapist, this));
    // This widget becomes the parent of the therapist chips, which rebuildTherapistChips replaces
    // whenever the list changes; the rest of the form is built once.
    auto *therapists = new QWidget(this);
    // The chip rows wrap: the form never grows wider than its side panel.
    m_therapistRow = new DeskFlowLayout(therapists, 6);
    column->addWidget(therapists);

    // 3. The source.
    column->addWidget(formLabel(texts::kSource, this));
    m_source = new QComboBox(this);
    m_source->setAccessibleName(texts::kSource);
    for (const QString &code : kWaitlistSources)
        m_source->addItem(waitlistSourceLabelFa(code), code);
    // Selected before the connection below, so setting the default does not run the handler.
    m_source->setCurrentIndex(int(kWaitlistSources.indexOf(kWaitlistDefaultSource)));
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] {
        const QString code = m_source->currentData().toString();
        // With nothing selected the item data is empty, and the default source is used so that the
        // entry is not saved with a blank code.
        m_state.source = code.isEmpty() ? kWaitlistDefaultSource : code;
    });
    column->addWidget(m_source);

    // 4. The priority.
    column->addWidget(formLabel(texts::kPriority, this));
    auto *priorityRow = new QWidget(this);
    auto *priorities = new DeskFlowLayout(priorityRow, 6);
    for (const QString &code : kWaitlistPriorities) {
        QPushButton *chip = formChip(waitlistPriorityLabelFa(code), priorityRow);
        // The code is captured by value, because the handler runs long after the loop. Assigning
        // it replaces the previous priority, so exactly one is held at a time.
        connect(chip, &QAbstractButton::clicked, this, [this, code] {
            m_state.priority = code;
            refresh();
        });
        // refresh() finds the code of a chip by its index in kWaitlistPriorities, so the chips
        // must stay in that order. The weekday and day-part chips follow the same rule with their
        // own lists.
        m_priorityChips.push_back(chip);
        priorities->addWidget(chip);
    }
    column->addWidget(priorityRow);

    // 5. The weekdays.
    column->addWidget(formLabel(texts::kPreferredDays, this));
    auto *weekdayRow = new QWidget(this);
    auto *weekdays = new DeskFlowLayout(weekdayRow, 4);
    for (const WaitlistWeekday &day : waitlistWeekdaysFromSaturday()) {
        QPushButton *chip = formChip(day.label, weekdayRow);
        // Only the number is copied, since the reference to the day ends with the loop. Weekdays
        // are a set: each click adds or removes one, and several can be chosen.
        connect(chip, &QAbstractButton::clicked, this, [this, number = day.number] {
            m_state.toggleWeekday(number);
            refresh();
        });
        m_weekdayChips.push_back(chip);
        weekdays->addWidget(chip);
    }
    column->addWidget(weekdayRow);

    // 6. The hours: parts of the day, or an exact range.
    column->addWidget(formLabel(texts::kPreferredRange, this));
    // The rows for day parts and for the exact range are both built now, and refresh() shows just
    // one of them, depending on m_state.exactRange.
    m_partsRow = new QWidget(this);
    auto *parts = new DeskFlowLayout(m_partsRow, 6);
    for (const WaitlistDayPartWindow &window : waitlistDayParts()) {
        QPushButton *chip = formChip(window.label, m_partsRow);
        connect(chip, &QAbstractButton::clicked, this, [this, part = window.part] {
            m_state.togglePart(part);
            refresh();
        });
        m_partChips.push_back(chip);
        parts->addWidget(chip);
    }
    // An ordinary button that switches the mode. It sits in the chips' row but stays out of
    // m_partChips, which keeps the indices there in step with waitlistDayParts().
    m_exact = deskButton(texts::kExactRange, DeskButtonKind::text, m_partsRow);
    connect(m_exact, &QAbstractButton::clicked, this, [this] {
        m_state.enterExactRange();
        refresh();
    });
    parts->addWidget(m_exact);
    column->addWidget(m_partsRow);

    m_exactRow = new QWidget(this);
    auto *exact = new QVBoxLayout(m_exactRow);
    exact->setContentsMargins(0, 0, 0, 0);
    auto *times = new QHBoxLayout;
    times->setSpacing(8);
    auto *fromCell = new QVBoxLayout;
    fromCell->addWidget(formLabel(texts::kTimeFrom, m_exactRow));
    auto *fromRow = new QHBoxLayout;
    const WaitlistValueField from
        = valueField(texts::kTimeFrom, NvGlyphId::Time, m_exactRow, fromRow);
    m_timeFrom = from.button;
    m_clearFrom = from.clear;
    fromCell->addLayout(fromRow);
    times->addLayout(fromCell, 1);
    auto *toCell = new QVBoxLayout;
    toCell->addWidget(formLabel(texts::kTimeTo, m_exactRow));
    auto *toRow = new QHBoxLayout;
    const WaitlistValueField to = valueField(texts::kTimeTo, NvGlyphId::Time, m_exactRow, toRow);
    m_timeTo = to.button;
    m_clearTo = to.clear;
    toCell->addLayout(toRow);
    times->addLayout(toCell, 1);
    exact->addLayout(times);
    m_dayParts = deskButton(texts::kDayParts, DeskButtonKind::text, m_exactRow);
    exact->addWidget(m_dayParts, 0, Qt::AlignLeading);
    column->addWidget(m_exactRow);
    connect(m_timeFrom, &QAbstractButton::clicked, this, [this] { pickTime(true); });
    connect(m_timeTo, &QAbstractButton::clicked, this, [this] { pickTime(false); });
    // from.clear is the host widget, so the button is found inside it; the cast gives connect the
    // base class that declares clicked.
    connect(static_cast<QAbstractButton *>(from.clear->findChild<DeskGlyphButton *>()),
            &QAbstractButton::clicked,
            this,
            [this] { setTimeFrom(std::nullopt); });
    connect(static_cast<QAbstractButton *>(to.clear->findChild<DeskGlyphButton *>()),
            &QAbstractButton::clicked,
            this,
            [this] { setTimeTo(std::nullopt); });
    connect(m_dayParts, &QAbstractButton::clicked, this, [this] {
        m_state.leaveExactRange();
        refresh();
    });

    // 7. The last wanted date.
    column->addWidget(formLabel(texts::kWantedUntil, this));
    auto *wantedRow = new QHBoxLayout;
    const WaitlistValueField wanted
        = valueField(texts::kWantedUntil, NvGlyphId::Calendar, this, wantedRow);
    m_wantedUntil = wanted.button;
    m_clearWanted = wanted.clear;
    column->addLayout(wantedRow);
    column->addWidget(formHelper(texts::kOptional, this));
    connect(m_wantedUntil, &QAbstractButton::clicked, this, [this] { pickWantedUntil(); });
    connect(static_cast<QAbstractButton *>(wanted.clear->findChild<DeskGlyphButton *>()),
            &QAbstractButton::clicked,
            this,
            [this] { setWantedUntilDay(std::nullopt); });

    // 8. Notes.
    column->addWidget(formLabel(texts::kNotes, this));
    // The notes are not mirrored in m_state: pendingEntry() reads them from here, so typing needs
    // no refresh().
    m_notes = new QPlainTextEdit(this);
    m_notes->setAccessibleName(texts::kNotes);
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 16);
    column->addWidget(m_notes);
    column->addWidget(formHelper(texts::kOptional, this));
    column->addSpacing(12);

    // 9. Submit.
    m_submit = deskButton(texts::kSubmit, DeskButtonKind::filled, this);
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    column->addWidget(m_submit);
    column->addStretch(1);

    // The chips must exist before refresh() runs, so that "no preference" is shown as chosen when
    // the form opens.
    rebuildTherapistChips();
    refresh();
}

// To be called after construction and before the form is shown. The listener handles later changes
// of the schedule, and the direct call takes in what is already loaded, so the therapists do not
// have to wait for the next change.
void WaitlistEntryForm::bind()
{
    const auto follow = [this] {
        // Two things are tested before the list is read: that the provider has a value at all, and
        // that this value is not itself empty.
        const auto &today = container().read(frontDeskSnapshotProvider);
        // Until today's schedule is read only "بدون ترجیح" is offered.
        setTherapists(today.value() && *today.value() ? (*today.value())->therapists
                                                      : std::vector<TherapistDemo>());
    };
    listen(frontDeskSnapshotProvider, [follow](auto &&...) { follow(); });
    follow();
}

// Also the picker's callback. An empty value is allowed and disables submit again.
void WaitlistEntryForm::setPatient(const std::optional<PatientOption> &patient)
{
    m_patient = patient;
    refresh();
}

void WaitlistEntryForm::setTherapists(std::vector<TherapistDemo> therapists)
{
    // The schedule can change without its therapists changing. Leaving early then keeps the
    // existing chips, and with them the keyboard focus.
    if (therapists == m_therapists)
        return;
    // Stored before the chips are rebuilt, because both the rebuild and refresh() read
    // m_therapists. The chosen id in m_state is not touched, so a choice survives a list that
    // empties for a while and then returns.
    m_therapists = std::move(therapists);
    rebuildTherapistChips();
    refresh();
}

void WaitlistEntryForm::rebuildTherapistChips()
{
    // Deletion waits for the event loop, so a chip is not destroyed while one of its own events
    // may still be running. It is hidden at once, or the old chips would stay visible next to the
    // new ones until then.
    for (QAbstractButton *chip : m_therapistChips) {
        chip->hide();
        chip->deleteLater();
    }
    m_therapistChips.clear();
    // takeAt hands the layout item over to the caller, who must delete it. This frees only the
    // item; the chip is a separate object, already scheduled for deletion above.
    while (QLayoutItem *item = m_therapistRow->takeAt(0))
        delete item;
    QWidget *host = m_therapistRow->parentWidget();
    const auto add = [&](const QString &label, std::optional<QString> id) {
        QPushButton *chip = formChip(label, host);
        // Choosing the chosen chip keeps it.
        connect(chip, &QAbstractButton::clicked, this, [this, id] {
            m_state.therapistId = id;
            refresh();
        });
        m_therapistChips.push_back(chip);
        m_therapistRow->addWidget(chip);
    };
    // This chip has to come first: refresh() treats index 0 as "no therapist" and index i as
    // m_therapists[i - 1].
    add(texts::kNoPreference, std::nullopt);
    for (const TherapistDemo &therapist : m_therapists)
        add(therapist.name, therapist.id);
}

// Each end of the range is set on its own, and nullopt, sent by the clear button, removes it.
void WaitlistEntryForm::setTimeFrom(std::optional<QTime> time)
{
    m_state.timeFrom = time;
    refresh();
}

void WaitlistEntryForm::setTimeTo(std::optional<QTime> time)
{
    m_state.timeTo = time;
    refresh();
}

void WaitlistEntryForm::setWantedUntilDay(std::optional<QDate> day)
{
    if (!day) {
        m_state.wantedUntil.reset();
    } else {
        // The day is stored as its last minute, 23:59, so that the chosen date itself still
        // counts: a slot at 18:00 on that day lies before the limit. With midnight at the start of
        // the day it would already be too late.
        m_state.wantedUntil = container()
                                  .read(serverTimeProvider)
                                  ->serverDateTime(day->year(), day->month(), day->day(), 23, 59)
                                  .instant();
    }
    refresh();
}

// Works in one direction, from the state to the widgets. It can be called from any handler without
// a loop, because setChecked does not emit clicked, the signal the handlers listen to.
void WaitlistEntryForm::refresh()
{
    const auto setChecked = [](const std::vector<QAbstractButton *> &chips, auto isOn) {
        for (std::size_t i = 0; i < chips.size(); ++i)
            chips[i]->setChecked(isOn(i));
    };
    // With two therapists there are three chips: chip 0 is on while no id is set, and chip 2 is on
    // when the id is that of m_therapists[1].
    setChecked(m_therapistChips, [this](std::size_t i) {
        return i == 0 ? !m_state.therapistId
                      : m_state.therapistId && *m_state.therapistId == m_therapists[i - 1].id;
    });
    setChecked(m_priorityChips, [this](std::size_t i) {
        return kWaitlistPriorities[qsizetype(i)] == m_state.priority;
    });
    setChecked(m_weekdayChips, [this](std::size_t i) {
        return m_state.weekdays.count(waitlistWeekdaysFromSaturday()[i].number) > 0;
    });
    setChecked(m_partChips, [this](std::size_t i) {
        return m_state.parts.count(waitlistDayParts()[i].part) > 0;
    });
    m_partsRow->setVisible(!m_state.exactRange);
    m_exactRow->setVisible(m_state.exactRange);
    m_timeFrom->setLabel(timeShown(m_state.timeFrom));
    m_timeTo->setLabel(timeShown(m_state.timeTo));
    // A clear button is offered only while there is a value to remove.
    m_clearFrom->setVisible(m_state.timeFrom.has_value());
    m_clearTo->setVisible(m_state.timeTo.has_value());
    m_wantedUntil->setLabel(m_state.wantedUntil ? PersianDateTime::jalaliDate(*m_state.wantedUntil)
                                                : texts::kDash);
    m_clearWanted->setVisible(m_state.wantedUntil.has_value());
    // Without a patient there is no entry to save, and during a save a second click must not add
    // another one.
    m_submit->setEnabled(m_patient.has_value() && !m_saving);
    m_submit->setText(m_saving ? QStringLiteral("…") : texts::kSubmit);
}

void WaitlistEntryForm::pickTime(bool from)
{
    // Read before the dialog opens, so it starts from the present value, or from 09:00 if that end
    // is unset.
    const std::optional<QTime> current = from ? m_state.timeFrom : m_state.timeTo;
    run(askWaitlistTime(container(), this, current.value_or(QTime(9, 0))),
        [this, from](std::optional<QTime> picked) {
            // Cancelling leaves the field as it was; only the clear button empties it.
            if (!picked)
                return;
            if (from)
                setTimeFrom(*picked);
            else
                setTimeTo(*picked);
        });
}

void WaitlistEntryForm::pickWantedUntil()
{
    const Instant now = container().read(clockProvider)->now();
    // Opens at the date already chosen, or today. The picker returns a plain date, which goes
    // through setWantedUntilDay to become the end of that day; a cancelled picker changes nothing.
    run(showJalaliDatePicker(this, m_state.wantedUntil.value_or(now)),
        [this](std::optional<QDate> picked) {
            if (picked)
                setWantedUntilDay(*picked);
        });
}

// Collects a complete copy of the form's values. Fields with no choice keep the defaults of
// WaitlistNewEntry, so an open range with only a start time carries no end.
WaitlistNewEntry WaitlistEntryForm::pendingEntry() const
{
    WaitlistNewEntry entry;
    if (m_patient) {
        entry.patientId = m_patient->id;
        entry.patientDisplayName = m_patient->displayName;
        entry.patientPhone = m_patient->phone;
    }
    entry.preferredTherapistId = m_state.therapistId;
    if (m_state.therapistId) {
        // The state holds just the id, so the name is looked up in the current list; if the id is
        // not in it, the name stays unset.
        for (const TherapistDemo &therapist : m_therapists) {
            if (therapist.id == *m_state.therapistId)
                entry.preferredTherapistName = therapist.name;
        }
    }
    entry.preferredWeekdays = m_state.sortedWeekdays();
    // The hours reach the entry only as timeFrom and timeTo; the set of chosen day parts is not
    // copied.
    if (m_state.timeFrom)
        entry.preferredTimeStart = waitlistTimeText(*m_state.timeFrom);
    if (m_state.timeTo)
        entry.preferredTimeEnd = waitlistTimeText(*m_state.timeTo);
    entry.priority = m_state.priority;
    entry.source = m_state.source;
    entry.wantedUntil = m_state.wantedUntil;
    entry.notes = m_notes->toPlainText();
    return entry;
}

void WaitlistEntryForm::submit()
{
    // Checked here as well as through the disabled button, so a direct call cannot save without a
    // patient or twice at once.
    if (!m_patient || m_saving)
        return;
    // Set before the request starts, and shown by refresh() as a disabled button with an ellipsis.
    m_saving = true;
    refresh();
    // Must be read before addEntry, so that the confirmation can recognise a toast raised while
    // the entry was being saved.
    const int since = DeskToastController::lastId();
    run(
        container().read(waitlistRepositoryProvider)->addEntry(pendingEntry()),
        [this, since](const QString &) {
            // The entry's undo offer and this confirmation are one card.
            DeskSaveToast::confirm(this, since, texts::kAdded);
            // m_saving stays set on success: the form is closing, and its button must not become
            // active again. The value true is what openWaitlistEntryForm returns.
            closeOverlay(true);
        },
        [this](std::exception_ptr failure) {
            // The inputs stay as typed; the failure speaks for itself.
            m_saving = false;
            refresh();
            showError(failure);
        });
}

QCoro::Task<bool> openWaitlistEntryForm(state::ProviderContainer &container, QWidget *context)
{
    DeskSlideoverOptions options;
    options.subtitle = texts::kFormSubtitle;
    options.width = kFormWidth;
    auto *form = new WaitlistEntryForm(container);
    // Done before the panel is shown, so that therapists already loaded are there when it opens.
    form->bind();
    const QVariant result = co_await form->showPanel(context, texts::kAdd, options);
    // Closing the panel without saving gives an invalid answer, which counts as false.
    co_return result.isValid() && result.toBool();
}

}  // namespace navira
