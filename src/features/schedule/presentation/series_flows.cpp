/*
 * Drives the bookings that go beyond one appointment: a repeating series sent as a single request,
 * and a group of patients placed with one therapist in linked appointments. Each flow writes
 * through AppointmentSeriesApi, has the returned ids pulled into the local database, then
 * refreshes the schedule and shows a toast. The calling widget is held in a QPointer and tested
 * after waits, so what was written is kept while display stops once the widget is gone. The stored
 * draft links two of the flows: bookSeriesOf saves it after an offline failure, and
 * offerStoredSeries later sends it again with the same idempotency key.
 */
#include "features/schedule/presentation/series_flows.h"

#include "core/db/local_database_providers.h"
#include "core/errors/desk_exception.h"
#include "core/l10n/persian_numerals.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/calendar_month.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/server_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_toast.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/schedule/application/appointment_series_providers.h"
#include "features/schedule/domain/series_summaries.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/schedule_texts.h"
#include "features/schedule/series_texts.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace {

constexpr int kReminderWidth = 440;

// The day and the times of `starts` in the clinic's zone, as a booking's toast tells them:
// "<day>، ساعت ۱۰:۰۰ و ۱۰:۴۵"; empty without starts.
QString bookedWhen(state::ProviderContainer &container, const std::vector<Instant> &starts)
{
    // This also guards starts.front() below, which needs at least one element.
    if (starts.empty())
        return {};
    // The times go through the server's zone before they are formatted, so the text does not
    // depend on the time zone of this computer.
    const std::shared_ptr<ServerTime> serverTime = container.read(serverTimeProvider);
    QStringList times;
    for (const Instant start : starts)
        times << PersianNumerals::toPersian(
            serverTime->inServerZone(start).time().toString(QStringLiteral("HH:mm")));
    // Only the first start supplies the day. Starts at 10:00 and 10:45 give one day label followed
    // by both times, and a start on another day would be shown under that same label.
    return jalaliDayLabel(serverTime->inServerZone(starts.front()).date()) + series_texts::kBookedAt
           + times.join(series_texts::kBookedTimesJoin);
}

void showSeriesCreated(QWidget *view,
                       state::ProviderContainer &container,
                       const AppointmentSeriesCommit &commit,
                       int requested)
{
    // Holds at most one start, because a better one replaces the vector instead of being appended;
    // it is a vector only to suit bookedWhen.
    std::vector<Instant> first;
    // Finds the earliest occurrence that really has an appointment, without relying on the order
    // of the list. With the 15th, the 8th without an id, and the 22nd, the result is the 15th.
    for (const SeriesOccurrence &occurrence : commit.occurrences)
        if (occurrence.appointmentId && (first.empty() || occurrence.startAt < first.front()))
            first = {occurrence.startAt};
    QString summary = seriesCommitSummary(commit.bookedCount(), requested);
    // If no occurrence was booked there is no start to tell, and the toast keeps the bare summary.
    if (!first.empty())
        summary += series_texts::kBookedFrom + bookedWhen(container, first);
    DeskSaveToast::show(view, series_texts::kSeriesCreated, summary);
}

QCoro::Task<qint64> countMirrored(const std::shared_ptr<db::LocalDatabase> &database,
                                  QStringList ids)
{
    // This is a plain function, not a coroutine, so its parameters end when it returns the task.
    // The callback therefore holds its own copy of the ids.
    return database->read([ids](sql::Connection &c) {
        qint64 held = 0;
        // Ids are looked up one at a time, so an id listed twice counts twice and the sum can
        // still be compared with the length of the list.
        for (const QString &id : ids)
            held += c.queryValue(QStringLiteral("SELECT COUNT(*) FROM appointments WHERE id = ?"),
                                 id)
                        .value_or(sql::Value(qint64(0)))
                        .toInt64();
        return held;
    });
}

// What the server made directly (outside the outbox) is pulled into the mirror at once, so the
// grid, the palette and the outbox show it without a manual refresh. A run already under way
// may have pulled before the server made it: one more run follows then. A pull that fails
// leaves it to the next sync.
QCoro::Task<> pullMade(state::ProviderContainer &container, QStringList ids)
{
    // Without ids there is nothing to wait for, so no sync run is started.
    if (ids.isEmpty())
        co_return;
    // The notifier and the container are references used across waits: the container must outlive
    // this task.
    SyncController &sync = container.notifier(syncControllerProvider);
    const std::shared_ptr<db::LocalDatabase> database = container.read(db::localDatabaseProvider);
    // At most two runs. If rows are still absent after the second, the task ends normally and the
    // callers carry on as if they had arrived.
    for (int run = 0; run < 2; ++run) {
        try {
            co_await sync.syncNow();
            const auto mirrored = co_await countMirrored(database, ids);
            if (mirrored == ids.size())
                co_return;
        } catch (const std::exception &) {
            // The error must not leave here: bookSeriesOf and offerStoredSeries call this in the
            // same try as the create, so it would be handled as a failed booking although the
            // series exists.
            co_return;
        }
    }
}

QStringList madeIds(const AppointmentSeriesCommit &commit)
{
    // Occurrences without an id were not booked. An empty id is dropped too, since pullMade would
    // wait for a row under it and could spend a second run in vain.
    QStringList ids;
    for (const SeriesOccurrence &occurrence : commit.occurrences)
        if (occurrence.appointmentId && !occurrence.appointmentId->isEmpty())
            ids << *occurrence.appointmentId;
    return ids;
}

// The slots once they have loaded (the last data while they reload); their failure is raised.
QCoro::Task<CachedSlotsPtr> loadedSlots(state::ProviderContainer &container)
{
    auto &notifier = container.notifier(bookableSlotsProvider);
    // The state is tested again after each signal, because a change does not have to mean that
    // loading has ended.
    while (notifier.state().isLoading() && !notifier.state().hasValue())
        co_await qCoro(&notifier, &state::NotifierBase::changed);
    // Data wins over an error: when a reload fails but older slots are still held, those are
    // returned and nothing is raised.
    if (notifier.state().hasValue())
        co_return *notifier.state().value();
    if (const std::exception_ptr error = notifier.state().error())
        std::rethrow_exception(error);
    // Neither data nor an error gives a null pointer, so callers must test the result before they
    // use it.
    co_return CachedSlotsPtr();
}

}  // namespace

SeriesDraftReminder::SeriesDraftReminder(state::ProviderContainer &container,
                                         const AppointmentSeriesRequest &draft,
                                         QWidget *parent)
    : DeskOverlayScreen(container, parent)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    setFixedWidth(kReminderWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(deskPlainLabel(schedule_texts::kSeriesDraftTitle,
                                     deskStyleAt(theme.titleMedium, 17, 700),
                                     colors.deskTextStrong(),
                                     this));
    QLabel *text = deskPlainLabel(seriesDraftPrompt(draft.count,
                                                    draft.patientName.value_or(QString()),
                                                    draft.therapistName.value_or(QString())),
                                  theme.bodyMedium,
                                  colors.deskTextBody(),
                                  this);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    // The order must match the enumerators of SeriesReminderAnswer, because button() uses the enum
    // value as an index: discard is 1 and has to be the second entry.
    const std::pair<SeriesReminderAnswer, QPushButton *> buttons[] = {
        {SeriesReminderAnswer::later, deskButton(series_texts::kLater, DeskButtonKind::text, this)},
        {SeriesReminderAnswer::discard,
         deskButton(series_texts::kDiscard, DeskButtonKind::text, this)},
        {SeriesReminderAnswer::commit,
         deskButton(series_texts::kCommit, DeskButtonKind::filled, this)},
    };
    for (const auto &[answer, button] : buttons) {
        // The init-capture copies the answer out of the structured binding. It travels through
        // closeOverlay as an int, which ask() casts back to the enum.
        connect(button, &QAbstractButton::clicked, this, [this, answer = answer] {
            closeOverlay(int(answer));
        });
        m_buttons.push_back(button);
        row->addWidget(button);
    }
    column->addLayout(row);
}

QAbstractButton *SeriesDraftReminder::button(SeriesReminderAnswer answer) const
{
    return m_buttons[std::size_t(answer)];
}

QCoro::Task<SeriesReminderAnswer> SeriesDraftReminder::ask(QWidget *context,
                                                           state::ProviderContainer &container,
                                                           AppointmentSeriesRequest draft)
{
    auto *reminder = new SeriesDraftReminder(container, draft);
    const QVariant answer = co_await reminder->showDialog(context, kApptDialogBarrier);
    // A dismissal is no decision: the draft is kept for the next time.
    if (!answer.isValid())
        co_return SeriesReminderAnswer::later;
    co_return SeriesReminderAnswer(answer.toInt());
}

QCoro::Task<bool> offerStoredSeries(QWidget *context, state::ProviderContainer &container)
{
    const QPointer<QWidget> view(context);
    const std::shared_ptr<AppointmentSeriesApi> api = container.read(appointmentSeriesApiProvider);
    const std::optional<AppointmentSeriesRequest> stored = co_await api->loadDraft();
    // The widget may have gone during the load. When sync is offline the draft is left untouched,
    // so a later call can offer it again.
    if (!stored || !view || container.read(syncSnapshotProvider).state == DeskSyncState::offline)
        co_return false;
    const SeriesReminderAnswer answer = co_await SeriesDraftReminder::ask(view, container, *stored);
    switch (answer) {
        case SeriesReminderAnswer::later:
            co_return false;
        case SeriesReminderAnswer::discard:
            co_await api->clearDraft();
            co_return false;
        case SeriesReminderAnswer::commit:
            break;
    }
    try {
        // The stored key: a series the server made before its answer was lost is answered
        // again, not made twice.
        const AppointmentSeriesCommit commit = co_await api->create(*stored);
        // Cleared only after the create succeeded: if that throws, the draft and its key remain
        // for another try.
        co_await api->clearDraft();
        const QStringList made = madeIds(commit);
        co_await pullMade(container, made);
        if (view) {
            refreshScheduleProviders(container);
            showSeriesCreated(view, container, commit, stored->count);
        }
    } catch (...) {
        // The error ends here as a toast, unlike in bookSeriesOf, which raises errors other than
        // offline ones to its caller.
        if (view)
            DeskSaveToast::showFailure(view, std::current_exception());
    }
    // True after a failure as well: the person chose to send the stored series, so the flow does
    // not go on to the booking form.
    co_return true;
}

QCoro::Task<> bookSeriesOf(QWidget *context,
                           state::ProviderContainer &container,
                           AppointmentDraft draft,
                           std::vector<TherapistDemo> therapists)
{
    const QPointer<QWidget> view(context);
    const std::shared_ptr<AppointmentSeriesApi> api = container.read(appointmentSeriesApiProvider);
    AppointmentSeriesRequest request;
    request.therapistProfileId = draft.therapistId;
    request.patientId = draft.patient.id;
    // This wait lies before the try, so its failure goes straight to the caller and no draft is
    // stored.
    request.locationId = co_await api->activeLocationId();
    request.type = draft.type;
    request.startAt = draft.startAt;
    // The end belongs to the first appointment, not to the whole series: a start at 10:00 with 45
    // minutes gives 10:45.
    request.endAt = draft.startAt + std::chrono::minutes(draft.durationMinutes);
    request.count = draft.seriesCount;
    request.intervalWeeks = draft.intervalWeeks;
    request.skipDates = draft.skipDates;
    request.notes = draft.notes;
    request.patientName = draft.patient.displayName;
    // The names in the request are what the reminder later shows for a stored draft. If the
    // therapist is not in the list the name stays unset, and the reminder is given an empty one.
    for (const TherapistDemo &therapist : therapists) {
        if (therapist.id == draft.therapistId) {
            request.therapistName = therapist.name;
            break;
        }
    }
    // One key for this series from its first send on: the draft keeps it for the retry.
    request.idempotencyKey = AppointmentSeriesApi::newGroupId();

    // C++ does not allow co_await inside a catch handler, so the error is carried out of it and
    // the draft is saved below.
    std::exception_ptr failure;
    try {
        const AppointmentSeriesCommit commit = co_await api->create(request);
        co_await api->clearDraft();
        const QStringList made = madeIds(commit);
        co_await pullMade(container, made);
        if (view) {
            refreshScheduleProviders(container);
            showSeriesCreated(view, container, commit, request.count);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only an offline error leads to a stored draft; any other is raised again for the caller to
    // show.
    if (!isOfflineError(failure))
        std::rethrow_exception(failure);
    // Saved even when the calling widget is gone; only the toast depends on it.
    co_await api->saveDraft(request);
    if (view)
        DeskSaveToast::show(
            view, series_texts::kSeriesDraftStored, series_texts::kSeriesDraftStoredMessage);
}

QCoro::Task<> bookFamilyVisitOf(QWidget *context,
                                state::ProviderContainer &container,
                                AppointmentDraft draft)
{
    const QPointer<QWidget> view(context);
    const std::shared_ptr<AppointmentSeriesApi> api = container.read(appointmentSeriesApiProvider);
    // One group id is shared by the requests of this visit, which is what links the separate
    // appointments.
    const QString group = AppointmentSeriesApi::newGroupId();
    const QString location = co_await api->activeLocationId();
    // The main patient comes first and so is the first to be given a place.
    std::vector<PatientOption> members{draft.patient};
    for (const PatientOption &member : draft.familyMembers) {
        // The main patient is never booked twice, nor a relative listed twice.
        if (std::none_of(members.begin(), members.end(), [&](const PatientOption &m) {
                return m.id == member.id;
            }))
            members.push_back(member);
    }
    // The slots, the zone and the busy times are gathered before the first write, so a failure
    // here leaves nothing booked.
    const CachedSlotsPtr cached = co_await loadedSlots(container);
    const QString zone = container.read(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
    // The therapist's appointments that hold their time: no member is placed over one.
    std::vector<FamilyVisitLayout::Busy> busy;
    for (const auto &[start, end] : co_await appointmentBusyTimes(
             container.read(db::localDatabaseProvider), draft.therapistId, draft.startAt))
        busy.push_back({start, end});
    // Without cached slots the layout gets an empty list and works from the requested start, the
    // duration and the busy times.
    FamilyVisitLayout layout(cached ? cached->all : std::vector<BookableSlot>{},
                             draft.therapistId,
                             draft.type,
                             draft.startAt,
                             draft.durationMinutes,
                             draft.slotId,
                             zone,
                             std::move(busy));
    QStringList booked;
    QStringList createdIds;
    std::vector<Instant> starts;
    QStringList failed;
    for (const PatientOption &member : members) {
        // Places are asked for one member at a time, because the outcome of each booking is
        // reported to the layout before the next request.
        const std::optional<FamilyVisitLayout::Place> found = layout.next();
        if (!found) {
            // Nothing free fits this member: the message names who still needs a time.
            failed << member.displayName;
            continue;
        }
        const FamilyVisitLayout::Place &place = *found;
        LinkedAppointmentRequest request;
        request.linkGroupId = group;
        request.patientId = member.id;
        request.therapistProfileId = draft.therapistId;
        request.locationId = location;
        request.type = draft.type;
        request.timeSlotId = place.slotId;
        request.startAt = place.startAt;
        request.endAt = place.endAt;
        request.notes = draft.notes;
        bool made = false;
        // Each member has a try of their own, so one refusal does not stop the others. The result
        // is kept in a flag and handled after the handler.
        try {
            const QString id = co_await api->createLinkedAppointment(request);
            // A call that returns an empty id still counts as booked; there is just no row to look
            // for afterwards.
            if (!id.isEmpty())
                createdIds << id;
            made = true;
        } catch (...) {
            made = false;
        }
        if (made) {
            // The layout hears of the place only after the create succeeded, so a failed attempt
            // is not recorded as taken time.
            layout.booked(place);
            booked << member.displayName;
            starts.push_back(place.startAt);
        } else {
            failed << member.displayName;
        }
    }
    // Runs before the throw below, so appointments that were made reach the local database even
    // when other members failed. With no ids it returns at once.
    co_await pullMade(container, createdIds);
    if (view)
        refreshScheduleProviders(container);
    // One failed member is enough to end the task with an error. If A was booked and B was not,
    // the message names both; if nobody was booked, it lists only those who failed.
    if (!failed.isEmpty()) {
        const QString names = failed.join(series_texts::kNameSeparator);
        throw DeskStateException(
            booked.isEmpty()
                ? series_texts::kFamilyNoneBooked + names + QLatin1Char('.')
                : series_texts::kFamilyPartBefore + booked.join(series_texts::kNameSeparator)
                      + series_texts::kFamilyPartBooked + names + series_texts::kFamilyPartFailed);
    }
    // Reached only when nobody failed, so the count equals the number of distinct members and
    // starts holds a time for each.
    if (view)
        DeskSaveToast::show(view,
                            series_texts::kFamilyBooked,
                            PersianNumerals::toPersian(booked.size())
                                + series_texts::kFamilyBookedSuffix + series_texts::kBookedOn
                                + bookedWhen(container, starts));
}

}  // namespace navira
