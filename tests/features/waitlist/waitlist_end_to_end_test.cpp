// The waitlist as a receptionist works it, on the real widgets (offscreen) over the demo clinic's
// mirror with the fake clinic server on 127.0.0.1 and the clocks moved by hand: while the network
// is down a patient is put on the list through the form and offered a free slot from the panel;
// sync sends both, the panel (opened under the workstation's id) follows the entry to the
// server's id and shows the standing offer; booking it reaches the server once, which holds the
// entry booked and the appointment on the offered slot.

#include "features/schedule/schedule_desk_fixture.h"

#include "core/db/tables/all_tables.h"
#include "core/permissions/permission_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_toast.h"
#include "features/outbox_review/domain/outbox_item_lines.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "features/outbox_review/presentation/outbox_screen.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/schedule_feature.h"
#include "features/waitlist/application/waitlist_repository.h"
#include "features/waitlist/presentation/waitlist_detail.h"
#include "features/waitlist/presentation/waitlist_dialogs.h"
#include "features/waitlist/presentation/waitlist_entry_form.h"
#include "features/waitlist/presentation/waitlist_screen.h"
#include "features/waitlist/waitlist_feature.h"
#include "features/waitlist/waitlist_texts.h"
#include "foundation/router/route_table.h"
#include "support/screen/toast_watch.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;
namespace texts = waitlist_texts;

class WaitlistEndToEndTest : public ScheduleDeskFixture
{
public:
    WaitlistEndToEndTest()
    {
        registerDeskFeature_features_schedule(registry);
        registerDeskFeature_features_waitlist(registry);
        registry.setUpProviders(container);
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(
                OperatorPermissionSnapshot{PermissionSet{QStringLiteral("waitlist.create"),
                                                         QStringLiteral("waitlist.update"),
                                                         QStringLiteral("waitlist.execute")},
                                           true}));
    }

    template<typename W>
    W *shown() const
    {
        for (W *widget : ui.window()->findChildren<W *>()) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    std::vector<db::WaitlistEntry> entriesOf(const QString &patientId)
    {
        using Entries = db::WaitlistEntriesTable;
        return await(database->read([patientId](sql::Connection &c) {
            return db::select<Entries>(c, db::Where<Entries>::eq(Entries::patientId, patientId));
        }));
    }

    // The waitlist page as the router makes it, shown.
    WaitlistScreen *openWaitlist()
    {
        router::RouteTable routes(registry.routes());
        QWidget *page
            = registry.makePage({container,
                                 routes.match(router::Location::parse(QStringLiteral("/waitlist"))),
                                 nullptr});
        ui.show(page, {1280, 900});
        return qobject_cast<WaitlistScreen *>(page);
    }

    // The entry the opened waitlist page lists first.
    std::optional<WaitlistEntry> firstListedEntry()
    {
        WaitlistScreen *screen = openWaitlist();
        if (!screen || !eventually([&] { return !screen->view().entries.empty(); }))
            return std::nullopt;
        return screen->view().entries.front();
    }

    db::WaitlistEntry storedEntry(const QString &id)
    {
        using Entries = db::WaitlistEntriesTable;
        return *await(database->read([id](sql::Connection &c) {
            return db::selectOne<Entries>(c, db::Where<Entries>::eq(Entries::id, id));
        }));
    }

    std::vector<db::SyncOutboxData> waitlistActions()
    {
        using Outbox = db::SyncOutboxTable;
        return await(database->read([](sql::Connection &c) {
            return db::select<Outbox>(
                c, db::Where<Outbox>::eq(Outbox::entityType, QStringLiteral("waitlist_entry")));
        }));
    }

    // Lets the database worker, the network and the hand-driven frames move until `done`; a
    // bounded wait, so a step that never comes fails the case instead of hanging it.
    bool eventually(const std::function<bool()> &done)
    {
        for (int i = 0; i < 3000 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ui.frames.advance(100);
        }
        ui.settle();
        return done();
    }

    // Whether a toast on show carries an action's confirmation, as its title or its text.
    bool toastSays(const QString &confirmation) const
    {
        for (const DeskToastData &toast : ui.toastCards.state()) {
            if (toast.title.value_or(QString()).startsWith(confirmation)
                || toast.message.startsWith(confirmation))
                return true;
        }
        return false;
    }

    void clickRow(DeskListFrame *table, int row, int column)
    {
        QAbstractItemView *view = table->view();
        const QRect cell = view->visualRect(view->model()->index(row, column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        ui.settle();
    }

    QString bookTheStandingOffer(WaitlistEntry &offered);

    DeskFeatureRegistry registry;
};

TEST_F(WaitlistEndToEndTest, AnEntryAddedAndOfferedOfflineIsBookedOnTheServerOnce)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    WaitlistScreen *screen = openWaitlist();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(eventually([&] { return screen->addButton()->isVisibleTo(screen); }));
    const int listedBefore = int(screen->view().entries.size());

    // The form: a patient found by name, "فوری", then "ثبت".
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return shown<WaitlistEntryForm>() != nullptr; }));
    ui.settle();
    WaitlistEntryForm *form = shown<WaitlistEntryForm>();
    EXPECT_FALSE(form->submitButton()->isEnabled()) << "no patient yet";
    auto *picker = qobject_cast<PatientPicker *>(form->patientPicker());
    ASSERT_NE(picker, nullptr);
    using Patients = db::PatientsTable;
    const std::vector<db::Patient> patients
        = await(database->read([](sql::Connection &c) { return db::select<Patients>(c); }));
    // An active patient whose name is unlike any other's.
    const db::Patient *chosen = nullptr;
    for (const db::Patient &p : patients) {
        if (!p.serverDeletedAt && p.status == u"ACTIVE" && !p.displayName.isEmpty())
            chosen = &p;
    }
    ASSERT_NE(chosen, nullptr);
    const db::Patient &patient = *chosen;
    QTest::mouseClick(picker->queryField(), Qt::LeftButton);
    type(picker->queryField(), patient.displayName);
    advance(250ms);
    ASSERT_TRUE(eventually([&] { return !picker->isLoading() && !picker->options().empty(); }));
    ui.settle();
    int row = -1;
    for (std::size_t i = 0; i < picker->options().size(); ++i) {
        if (picker->options()[i].id == patient.id)
            row = int(i);
    }
    ASSERT_GE(row, 0);
    const QRect rowRect
        = picker->optionsList()->visualRect(picker->optionsList()->model()->index(row, 0));
    QTest::mouseClick(picker->optionsList()->viewport(), Qt::LeftButton, {}, rowRect.center());
    ui.settle();
    ASSERT_TRUE(form->patient());
    QTest::mouseClick(form->priorityChips()[0], Qt::LeftButton);
    ASSERT_TRUE(form->submitButton()->isEnabled());
    std::optional<testing::ToastWatch> watch(std::in_place, ui.toastCards);
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return entriesOf(patient.id).size() == 1; }));
    ASSERT_TRUE(eventually([&] { return shown<WaitlistEntryForm>() == nullptr; }));
    EXPECT_EQ(watch->count(), 1u) << "one toast for the entry added";
    const db::WaitlistEntry local = entriesOf(patient.id).front();
    EXPECT_EQ(local.priority, QStringLiteral("URGENT"));
    EXPECT_EQ(local.syncState, QStringLiteral("dirty"));

    // The list leads with the urgent entry and says it is not sent yet.
    ASSERT_TRUE(eventually([&] { return int(screen->view().entries.size()) == listedBefore + 1; }));
    ASSERT_EQ(screen->view().entries.front().id, local.id);
    EXPECT_EQ(screen->table()->model()->cell(0, WaitlistScreen::status).badgeLook->label,
              texts::kNotSent);

    // The panel: the first free slot that suits, offered for 24 hours.
    clickRow(screen->table(), 0, WaitlistScreen::patient);
    ASSERT_TRUE(eventually([&] {
        WaitlistDetail *d = shown<WaitlistDetail>();
        return d && d->exactTable() && !d->exactTable()->rows().empty();
    }));
    WaitlistDetail *detail = shown<WaitlistDetail>();
    ASSERT_NE(detail->pendingTable(), nullptr) << "the create is waiting";
    const WaitlistCandidate offered = detail->exactTable()->rows().front();
    clickRow(detail->exactTable(), 0, 0);
    ASSERT_TRUE(eventually([&] { return shown<WaitlistOfferDialog>() != nullptr; }));
    watch.emplace(ui.toastCards);
    QTest::mouseClick(shown<WaitlistOfferDialog>()->offerButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return waitlistActions().size() == 2; }));
    ASSERT_TRUE(eventually([&] { return toastSays(texts::kOfferQueued); }));
    EXPECT_EQ(waitlistActions()[1].actionType, QStringLiteral("OfferWaitlistSlot"));
    ASSERT_TRUE(eventually(
        [&] { return detail->pendingTable() && detail->pendingTable()->rowCount() == 2; }));
    EXPECT_EQ(entriesOf(patient.id).front().status, QStringLiteral("ACTIVE"))
        << "an offer changes nothing until the server says so";
    EXPECT_EQ(watch->count(), 1u) << "one toast for the offer";

    // The network is back: both go, and the panel follows the entry to the server's id.
    advance(31s);
    await(controller.setSyncEnabled(true));
    // The offer waits for its entry's create: it may go in a run of its own.
    for (int run = 0; run < 3 && entriesOf(patient.id).front().status != u"OFFERED"; ++run)
        await(controller.syncNow());
    ASSERT_TRUE(eventually([&] { return detail->convertButton() != nullptr; }));
    const db::WaitlistEntry onOffer = entriesOf(patient.id).front();
    EXPECT_NE(onOffer.id, local.id);
    EXPECT_EQ(onOffer.status, QStringLiteral("OFFERED"));
    EXPECT_EQ(onOffer.offeredSlotId, offered.slot.id);
    EXPECT_EQ(detail->pendingCard(), nullptr);

    // Booking it.
    QTest::mouseClick(detail->convertButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return buttonLabelled(texts::kConvertTitle) != nullptr; }));
    watch.emplace(ui.toastCards);
    QTest::mouseClick(buttonLabelled(texts::kConvertTitle), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return waitlistActions().size() == 3; }));
    ASSERT_TRUE(eventually([&] { return toastSays(texts::kConvertQueued); }));
    EXPECT_EQ(watch->count(), 1u) << "one toast for the booking";
    watch.reset();
    const QString convertId = waitlistActions().back().clientActionId;
    EXPECT_EQ(waitlistActions().back().actionType, QStringLiteral("ConvertWaitlistEntry"));
    advance(31s);
    for (int run = 0; run < 3 && entriesOf(patient.id).front().status != u"BOOKED"; ++run)
        await(controller.syncNow());
    ASSERT_TRUE(eventually([&] { return entriesOf(patient.id).front().status == u"BOOKED"; }));

    EXPECT_EQ(timesPushed(convertId), 1);
    int entriesOnServer = 0;
    std::string appointmentId;
    for (const Json &e : clinic->records("waitlist_entries")) {
        if (e.value("patient_id", "") == patient.id.toStdString()) {
            ++entriesOnServer;
            EXPECT_EQ(e.value("status", ""), "BOOKED");
            appointmentId = e.value("booked_appointment_id", "");
        }
    }
    EXPECT_EQ(entriesOnServer, 1);
    int booked = 0;
    for (const Json &a : clinic->records("appointments")) {
        if (a.value("time_slot_id", Json()) == offered.slot.id.toStdString()) {
            ++booked;
            EXPECT_EQ(a.value("id", ""), appointmentId);
            EXPECT_EQ(a.value("patient_id", ""), patient.id.toStdString());
        }
    }
    EXPECT_EQ(booked, 1) << "the server holds the appointment once";
    EXPECT_EQ(entriesOf(patient.id).front().bookedAppointmentId,
              QString::fromStdString(appointmentId));
    ASSERT_TRUE(eventually([&] { return detail->offerCard() == nullptr; }));
    EXPECT_EQ(detail->candidatesCard(), nullptr) << "a booked entry offers nothing more";
    // The panel does not go empty: it shows what the entry became and leads to it.
    ASSERT_TRUE(eventually([&] { return detail->bookedCard() != nullptr; }));
    EXPECT_TRUE(detail->bookedCard()->isVisible());
    ASSERT_NE(detail->openAppointmentButton(), nullptr);
    EXPECT_TRUE(detail->openAppointmentButton()->isVisible());
}

// The demo clinic's standing offer, booked from its panel («ثبت نوبت», then the confirmation)
// and sent: the client action id of the booking, once the server has answered it.
QString WaitlistEndToEndTest::bookTheStandingOffer(WaitlistEntry &offered)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    WaitlistScreen *screen = openWaitlist();
    if (!screen || !eventually([&] { return !screen->view().entries.empty(); }))
        return {};
    int row = -1;
    for (std::size_t i = 0; i < screen->view().entries.size(); ++i) {
        if (screen->view().entries[i].status == u"OFFERED")
            row = int(i);
    }
    if (row < 0)
        return {};
    offered = screen->view().entries[std::size_t(row)];
    clickRow(screen->table(), row, WaitlistScreen::patient);
    WaitlistDetail *detail = nullptr;
    if (!eventually([&] {
            detail = shown<WaitlistDetail>();
            return detail && detail->convertButton() && detail->convertButton()->isEnabled();
        }))
        return {};
    QTest::mouseClick(detail->convertButton(), Qt::LeftButton);
    if (!eventually([&] { return buttonLabelled(texts::kConvertTitle) != nullptr; }))
        return {};
    QTest::mouseClick(buttonLabelled(texts::kConvertTitle), Qt::LeftButton);
    if (!eventually([&] { return !waitlistActions().empty(); }))
        return {};
    const QString convertId = waitlistActions().back().clientActionId;
    advance(31s);
    await(controller.setSyncEnabled(true));
    await(controller.syncNow());
    if (!eventually([&] { return clinic->actionVerdict(convertId.toStdString()).has_value(); }))
        return {};
    return convertId;
}

TEST_F(WaitlistEndToEndTest, TheDemoClinicsStandingOfferIsBookedOnTheSlotItHolds)
{
    WaitlistEntry offered;
    const QString convertId = bookTheStandingOffer(offered);
    ASSERT_FALSE(convertId.isEmpty());

    EXPECT_EQ(clinic->actionVerdict(convertId.toStdString())->value("status", ""), "accepted");
    const auto onServer = clinic->record("waitlist_entries", offered.id.toStdString());
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->value("status", ""), "BOOKED");
    const auto appointment
        = clinic->record("appointments", onServer->value("booked_appointment_id", ""));
    ASSERT_TRUE(appointment);
    EXPECT_EQ(appointment->value("time_slot_id", Json()),
              Json(offered.offeredSlotId.value_or(QString()).toStdString()));
    EXPECT_EQ(appointment->value("start_at", Json()),
              onServer->value("offered_slot_start_at", Json()));
    ASSERT_TRUE(
        eventually([&] { return entriesOf(offered.patientId).front().status == u"BOOKED"; }));
}

// A change the server refused: the entry's row says so, as the outbox does, instead of still
// waiting to be sent.
TEST_F(WaitlistEndToEndTest, AnEntryWhoseBookingWasRefusedSaysSoOnTheList)
{
    clinic->rejectActionsOfType("ConvertWaitlistEntry");
    WaitlistEntry offered;
    const QString convertId = bookTheStandingOffer(offered);
    ASSERT_FALSE(convertId.isEmpty());
    ASSERT_TRUE(eventually([&] { return waitlistActions().back().status == u"rejected"; }));

    WaitlistScreen *screen = shown<WaitlistScreen>();
    ASSERT_NE(screen, nullptr);
    const auto rowLabel = [&]() -> QString {
        const auto &entries = screen->view().entries;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].id == offered.id)
                return screen->table()
                    ->model()
                    ->cell(int(i), WaitlistScreen::status)
                    .badgeLook->label;
        }
        return {};
    };
    ASSERT_TRUE(eventually([&] { return rowLabel() == texts::kSyncRefused; }))
        << rowLabel().toStdString();
    EXPECT_NE(rowLabel(), texts::kNotSent);
    EXPECT_EQ(entriesOf(offered.patientId).front().status, QStringLiteral("OFFERED"))
        << "nothing changed on the server";
}

// A call logged from an entry's panel, then the entry cancelled from the list and the cancel
// undone: each shows one toast, the call is never lost, the entry is back on the list, and the
// server gets the call and keeps the entry.
TEST_F(WaitlistEndToEndTest, ACancelLeavesALoggedCallAndItsUndoBringsTheEntryBack)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    const std::optional<WaitlistEntry> first = firstListedEntry();
    ASSERT_TRUE(first);
    const WaitlistEntry entry = *first;
    WaitlistScreen *screen = shown<WaitlistScreen>();
    ASSERT_NE(screen, nullptr);

    // The call, from the panel: declined, with the note the outcome asks for.
    clickRow(screen->table(), 0, WaitlistScreen::patient);
    WaitlistDetail *detail = nullptr;
    ASSERT_TRUE(eventually([&] {
        detail = shown<WaitlistDetail>();
        return detail && detail->historyContactButton();
    }));
    QTest::mouseClick(detail->historyContactButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return shown<WaitlistContactDialog>() != nullptr; }));
    WaitlistContactDialog *contact = shown<WaitlistContactDialog>();
    contact->outcomeBox()->setCurrentIndex(
        contact->outcomeBox()->findData(kWaitlistDeclinedOutcome));
    contact->noteEdit()->setFocus();
    type(contact->noteEdit(), QStringLiteral("فقط صبح‌ها"));
    ASSERT_TRUE(contact->submitButton()->isEnabled());
    std::optional<testing::ToastWatch> watch(std::in_place, ui.toastCards);
    QTest::mouseClick(contact->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return toastSays(texts::kContactLogged); }));
    EXPECT_EQ(watch->count(), 1u) << "one toast for the call";
    QTest::keyClick(detail, Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return shown<WaitlistDetail>() == nullptr; }));
    advance(31s);  // the call's own undo offer is gone

    // The cancel, from the list's mark, with its reason.
    clickRow(screen->table(), 0, WaitlistScreen::cancel);
    ASSERT_TRUE(eventually([&] { return shown<WaitlistReasonDialog>() != nullptr; }));
    WaitlistReasonDialog *reason = shown<WaitlistReasonDialog>();
    reason->reasonEdit()->setFocus();
    type(reason->reasonEdit(), QStringLiteral("منصرف شد"));
    ASSERT_TRUE(reason->confirmButton()->isEnabled());
    watch.emplace(ui.toastCards);
    QTest::mouseClick(reason->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return toastSays(texts::kCancelled); }));
    EXPECT_EQ(watch->count(), 1u) << "one toast for the cancel";
    watch.reset();
    ASSERT_TRUE(eventually([&] { return waitlistActions().size() == 2; }));
    EXPECT_EQ(waitlistActions()[0].actionType, QStringLiteral("LogWaitlistContact"));
    EXPECT_EQ(waitlistActions()[1].actionType, QStringLiteral("CancelWaitlistEntry"));
    EXPECT_EQ(entriesOf(entry.patientId).front().status, QStringLiteral("CANCELLED"));

    QAbstractButton *undo = nullptr;
    ASSERT_TRUE(eventually([&] {
        undo = buttonLabelled(undo_texts::kUndoAction);
        return undo != nullptr;
    }));
    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return waitlistActions().size() == 1; }));
    EXPECT_EQ(waitlistActions()[0].actionType, QStringLiteral("LogWaitlistContact"));
    EXPECT_EQ(entriesOf(entry.patientId).front().status, entry.status);

    advance(31s);
    await(controller.setSyncEnabled(true));
    await(controller.syncNow());
    ASSERT_TRUE(eventually([&] { return waitlistActions().front().status == u"accepted"; }));
    int calls = 0;
    for (const Json &attempt : clinic->records("waitlist_contact_attempts"))
        calls += attempt.value("waitlist_entry_id", "") == entry.id.toStdString()
                         && attempt.value("outcome", "") == "DECLINED"
                     ? 1
                     : 0;
    EXPECT_EQ(calls, 1);
    EXPECT_NE(clinic->record("waitlist_entries", entry.id.toStdString())->value("status", ""),
              "CANCELLED");
}

// A cancel waits in its undo window while a colleague books the entry on the server and a run
// pulls that. The undo ends with what the server holds, the booking, not with the entry as it
// was before the cancel under the server's newest revision.
TEST_F(WaitlistEndToEndTest, AnUndoAfterAPullShowsTheColleaguesBooking)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    const std::optional<WaitlistEntry> first = firstListedEntry();
    ASSERT_TRUE(first);
    const WaitlistEntry entry = *first;
    const std::shared_ptr<WaitlistRepository> waitlist = container.read(waitlistRepositoryProvider);

    await(waitlist->cancelEntry(entry.id, QStringLiteral("منصرف شد")));
    ASSERT_TRUE(eventually([&] { return waitlistActions().size() == 1; }));
    Json booked = *clinic->record("waitlist_entries", entry.id.toStdString());
    booked["status"] = "BOOKED";
    const std::int64_t revision = clinic->injectUpsert("waitlist_entries", booked);

    // A run inside the undo window: the cancel waits and the pull finds the entry changed here.
    await(controller.setSyncEnabled(true));
    await(controller.syncNow());
    ui.settle();
    ASSERT_EQ(waitlistActions().front().status, u"queued");
    ASSERT_EQ(storedEntry(entry.id).status, QStringLiteral("CANCELLED"));

    QAbstractButton *undo = nullptr;
    ASSERT_TRUE(eventually([&] {
        undo = buttonLabelled(undo_texts::kUndoAction);
        return undo != nullptr;
    }));
    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return waitlistActions().empty(); }));

    const db::WaitlistEntry after = storedEntry(entry.id);
    EXPECT_EQ(after.status, QStringLiteral("BOOKED"));
    EXPECT_EQ(after.syncState, QStringLiteral("clean"));
    EXPECT_EQ(after.serverRevision, revision);
}

// Another desk took the slot this desk offers while it is offline: the server answers the offer
// with a conflict. The review names the patient on the row, shows the slot held for an offer,
// offers no new time (the review books new times for bookings and moves only) and says what the
// receptionist can do: keep the server's version and offer another slot from the waitlist.
TEST_F(WaitlistEndToEndTest, AnOfferOnASlotTakenMeanwhileIsAConflictThatSaysWhatToDo)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    const std::optional<WaitlistEntry> first = firstListedEntry();
    ASSERT_TRUE(first);
    const WaitlistEntry entry = *first;
    std::optional<Json> free;
    for (const Json &slot : clinic->records("bookable_slots")) {
        const auto start = Instant::parseIso(QString::fromStdString(slot.value("start_at", "")));
        if (slot.value("status", "") == "free"
            && slot.value("location_id", "") == locationId().toStdString() && start
            && *start > clock->now() + 1h && !clinicHolidayAt(slot.value("start_at", ""))) {
            free = slot;
            break;
        }
    }
    ASSERT_TRUE(free);
    const std::shared_ptr<WaitlistRepository> waitlist = container.read(waitlistRepositoryProvider);
    await(waitlist->offerSlot(
        entry.id, clock->now() + 24h, QString::fromStdString((*free)["id"].get<std::string>())));
    Json taken = *free;
    taken["status"] = "held";
    clinic->injectUpsert("bookable_slots", taken);

    advance(31s);
    await(controller.setSyncEnabled(true));
    await(controller.syncNow());
    ui.settle();
    ASSERT_FALSE(waitlistActions().empty());
    ASSERT_EQ(waitlistActions().front().status, u"conflicted");

    auto *review = new OutboxScreen(container);
    review->bind();
    ui.show(review, {1200, 900});
    ASSERT_TRUE(eventually([&] { return !review->conflictPanels().empty(); }));
    ConflictPanel *panel = review->conflictPanels().front();
    EXPECT_EQ(panel->explanation()->text(), outbox_texts::kWhyOfferSlotTaken);
    EXPECT_FALSE(panel->explanation()->text().contains(QStringLiteral("زمان دیگری انتخاب کنید")));
    EXPECT_EQ(panel->pickNewTimeButton(), nullptr);
    std::optional<QString> slotState;
    for (const ConflictFieldDiff &row : panel->diff()->rows()) {
        if (row.label == outbox_texts::kFieldStatus)
            slotState = row.online;
    }
    EXPECT_EQ(slotState, outbox_texts::kSlotHeld);
    const auto patient = await(database->read([id = entry.patientId](sql::Connection &c) {
        using Patients = db::PatientsTable;
        return db::selectOne<Patients>(c, db::Where<Patients>::eq(Patients::id, id));
    }));
    const QString name = patient ? patient->displayName : entry.patientDisplayName;
    ASSERT_FALSE(name.trimmed().isEmpty());
    const QString named = outbox_texts::kEntityWaitlist + QStringLiteral(": ") + name;
    // The conflict's row in the review's list reads "<entity>: <patient>".
    ASSERT_EQ(review->view().snapshot.conflicts.size(), 1u);
    const OutboxItemModel &item = review->view().snapshot.conflicts.front();
    EXPECT_TRUE(outboxSubtitle(item, QDate(2026, 3, 1), QTimeZone::utc()).contains(named))
        << outboxSubtitle(item, QDate(2026, 3, 1), QTimeZone::utc()).toStdString();
}

}  // namespace
}  // namespace navira
