// The walk-in slide-over and the block-time dialog on the real widgets (offscreen) over the demo
// clinic's mirror, with the fake clinic server on 127.0.0.1 and the clocks moved by hand, driven
// by keys and clicks: a new person registered and booked offline, both undone and done again,
// then synced (the server holds the patient and the appointment once each); a mobile that an
// active patient already has; failures that keep the step; the permission gates; a blocked time
// recorded, refused and synced.

#include "features/schedule/schedule_desk_fixture.h"
#include "features/schedule/schedule_texts.h"

#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/all_tables.h"
#include "core/forms/desk_form.h"
#include "core/forms/desk_form_field.h"
#include "core/network/api_client_providers.h"
#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/undo/desk_undo_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_switch.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/block_time_dialog.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/booking_time_picker_panels.h"
#include "features/schedule/presentation/schedule_flows.h"
#include "features/schedule/presentation/walk_in_slideover.h"
#include "features/schedule/schedule_feature.h"
#include "features/schedule/walk_in_texts.h"
#include "features/shell/application/quick_create.h"
#include "foundation/time/manual_timer_source.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <set>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;
namespace t = walk_in_texts;

using Outbox = db::SyncOutboxTable;

// Runs the walk-in and the block-time dialog against an outbox that is not sent until a test
// enables sync. startWalkIn() launches the flow into the `flow` member, the fill and tap helpers
// work its panel, and `flowDone` tells when it has ended. What a step did is then read from the
// toasts, the outbox rows and the mirror; once sync has been enabled, also from the fake server's
// records and pushes. Permissions come from the `allowed` set, which a test may change.
class WalkInTest : public ScheduleDeskFixture
{
public:
    // The override reads `allowed` when the provider is evaluated, not here. A test that changes
    // the set afterwards must invalidate deskMayProvider, or the earlier answers may still be in
    // use.
    WalkInTest()
    {
        container.overrideWith(deskMayProvider, [this](state::Ref &, const QString &type) {
            return allowed.count(type) > 0;
        });
        container.overrideWithValue(shellPermissionsProvider,
                                    ShellDestinations{ShellDestination::schedule});
        // The schedule feature's own bindings: the walk-in opener, the block-time opener, the
        // front desk's flows and the quick-create entries.
        registerDeskFeature_features_schedule(*registry);
        // The feature has to be registered before this call, since the registry can set up just
        // the providers it already knows. After that the same registry is handed to the container,
        // so quick create finds the entries.
        registry->setUpProviders(container);
        container.overrideWithValue(deskFeatureRegistryProvider,
                                    std::shared_ptr<const DeskFeatureRegistry>(registry));
    }

    // Text as the keyboard sends it (QTest::keyClicks cannot send Persian).
    static void type(QWidget *target, const QString &text)
    {
        // This function hides the fixture's own type(), so the call below names its class;
        // unqualified it would call itself without end. The focus is set first because the text
        // goes in as keyboard input.
        target->setFocus();
        testing::DeskScreenFixture::type(target, text);
    }
    static void pressEnter(QWidget *target) { QTest::keyClick(target, Qt::Key_Return); }

    // Finds the first body under the window and does not ask whether it is closing. After a flow
    // ends, tests therefore let 600 ms pass before starting another, so that the old panel is not
    // taken for the new one.
    WalkInSlideoverBody *panel() const { return ui.window()->findChild<WalkInSlideoverBody *>(); }
    BlockTimeDialog *dialog() const { return ui.window()->findChild<BlockTimeDialog *>(); }

    // Gives back a copy of the first toast with exactly this title. The copy keeps the id, which
    // pressToastAction() needs to find the card on screen.
    std::optional<DeskToastData> toastTitled(const QString &title) const
    {
        for (const DeskToastData &toast : ui.toastCards.state()) {
            if (toast.title == title)
                return toast;
        }
        return std::nullopt;
    }
    // The booking's one toast names the patient, the day and the time.
    QString bookingToastTitle() const
    {
        // The title is optional and is tested before use. Prefix and suffix are matched instead of
        // the whole text because patient, day and time stand between them. Without such a toast
        // the result is empty.
        for (const DeskToastData &toast : ui.toastCards.state()) {
            if (toast.title && toast.title->startsWith(QStringLiteral("نوبت "))
                && toast.title->contains(schedule_texts::kBookedUndoSuffix))
                return *toast.title;
        }
        return {};
    }
    // Presses the action of the newest toast with that title, as the receptionist would.
    void pressToastAction(const QString &title, const QString &label)
    {
        // The cast is unchecked: it relies on the fixture's window being the toast host, and would
        // be undefined behaviour with any other window.
        auto *host = static_cast<DeskToastHost *>(ui.window());
        // Two steps lead to the button: the title finds the toast in the state, and its id finds
        // the card that shows it.
        const std::optional<DeskToastData> toast = toastTitled(title);
        ASSERT_TRUE(toast) << title.toStdString();
        DeskToastCard *card = host->card(toast->id);
        ASSERT_NE(card, nullptr);
        // Returns right after the click, because pressing the action may take the card and its
        // buttons away.
        for (QAbstractButton *button : card->findChildren<QAbstractButton *>()) {
            if (button->text() == label) {
                QTest::mouseClick(button, Qt::LeftButton);
                ui.settle();
                return;
            }
        }
        FAIL() << "no " << label.toStdString() << " on " << title.toStdString();
    }

    // A free server slot of this location a day or more ahead.
    Json freeSlotAhead() const
    {
        // More than 24 hours ahead, so the slot cannot slip into the past when a test moves the
        // clocks by half a minute.
        const Instant from = clock->now() + std::chrono::hours(24);
        // Takes the first match in the server's order. A null Json means none, and tests assert on
        // that before reading the slot.
        for (const Json &slot : clinic->records("bookable_slots")) {
            const auto start = Instant::parseIso(QString::fromStdString(slot["start_at"]));
            if (slot.value("status", "") == "free"
                && slot.value("location_id", "") == locationId().toStdString() && start
                && *start > from && !clinicHolidayAt(slot["start_at"]))
                return slot;
        }
        return Json();
    }
    // The calendar day at the clinic. A start at 21:00 UTC is 00:30 in Tehran, so it counts for
    // the following day. The slot must have a readable start, which freeSlotAhead() has already
    // checked.
    static QDate clinicDayOf(const Json &slot)
    {
        const Instant start = *Instant::parseIso(QString::fromStdString(slot["start_at"]));
        return QDateTime::fromSecsSinceEpoch(start.toUnixSeconds(), QTimeZone("Asia/Tehran"))
            .date();
    }

    // Outbox rows of one action type, whatever state they are in. An undone action has no row
    // left, so an empty result is how the tests see that an undo worked.
    std::vector<db::SyncOutboxData> actionsOf(const char *type)
    {
        const QString actionType = QString::fromLatin1(type);
        return await(database->read([actionType](sql::Connection &c) {
            return db::select<Outbox>(c, db::Where<Outbox>::eq(Outbox::actionType, actionType));
        }));
    }
    // Empty when the mirror has no such patient, which is the expected state after a registration
    // is undone.
    std::optional<db::Patient> patientRow(const QString &id)
    {
        using Patients = db::PatientsTable;
        return await(database->read([id](sql::Connection &c) {
            return db::selectOne<Patients>(c, db::Where<Patients>::eq(Patients::id, id));
        }));
    }
    // Looks the appointment up by the id the panel reports, so a booking can be checked in the
    // mirror before it has been sent.
    std::optional<db::Appointment> appointmentRow(const QString &id)
    {
        using Appointments = db::AppointmentsTable;
        return await(database->read([id](sql::Connection &c) {
            return db::selectOne<Appointments>(c,
                                               db::Where<Appointments>::eq(Appointments::id, id));
        }));
    }
    // An active patient of the mirror with a mobile.
    std::optional<db::Patient> patientWithMobile()
    {
        using Patients = db::PatientsTable;
        const auto rows
            = await(database->read([](sql::Connection &c) { return db::select<Patients>(c); }));
        // The +989 prefix matters: the test that uses this patient cuts three characters off and
        // puts a 0 in front to get the national form. Deleted and inactive patients are passed
        // over because the form reuses the patient.
        for (const db::Patient &p : rows) {
            if (p.phone && p.phone->startsWith(QStringLiteral("+989")) && !p.serverDeletedAt
                && p.status == QLatin1String("ACTIVE"))
                return p;
        }
        return std::nullopt;
    }
    // The switch by which tests make recording fail. The update has no condition, so it applies to
    // every connection row; a test that wants to go on must set it back to true.
    void setConnectionActive(bool active)
    {
        await(database->write([active](sql::Connection &c) {
            c.execute("UPDATE clinic_connections SET is_active = ?", active ? 1 : 0);
        }));
    }

    // Starts the walk-in for the slot's day and therapist and waits for its panel.
    void startWalkIn(const Json &slot)
    {
        const QString therapist = QString::fromStdString(slot["therapist_profile_id"]);
        // Reset before each start, or the wait for the end of a second walk-in would be satisfied
        // by the first.
        flowDone = false;
        // The lambda captures nothing and gets all it needs as parameters. Parameters are kept in
        // the coroutine's frame, while captures would vanish with the temporary lambda at the end
        // of this statement, long before the flow resumes. Assigning replaces the previous task,
        // so the earlier walk-in must be over.
        flow = [](WalkInTest *self, QDate day, std::vector<TherapistDemo> therapists)
            -> QCoro::Task<> {
            co_await walkInFlow(self->ui.window(), self->container, day, std::move(therapists));
            self->flowDone = true;
        }(this,
            clinicDayOf(slot),
            {TherapistDemo{therapist, QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0}});
        ui.waitUntil([&] { return panel() != nullptr; });
        ui.settle();
        // Gives the opening panel 600 ms of hand-moved time before a test types or clicks in it.
        ui.advanceMs(600);
    }

    // Types into the input inside each form field. The panel must be open, and nothing is
    // submitted here, so tests can choose between Enter and the button.
    void fillPatient(const QString &first, const QString &last, const QString &mobile)
    {
        WalkInSlideoverBody *body = panel();
        type(body->firstNameField()->input(), first);
        type(body->lastNameField()->input(), last);
        type(body->mobileField()->input(), mobile);
    }

    // Taps the slot's chip on the booking step.
    void tapSlot(const Json &slot)
    {
        // Goes over the views twice: first to wait until the slot is listed, then, after settling,
        // to find its index. Settling may change the list, so an index from the first pass could
        // point at another chip.
        BookingTimeEngine *engine = panel()->timeEngine();
        const QString id = QString::fromStdString(slot["id"]);
        ui.waitUntil([&] {
            for (const DaySlotView &v : engine->views()) {
                if (v.slotId == id)
                    return true;
            }
            return false;
        });
        ui.settle();
        int chip = -1;
        for (std::size_t i = 0; i < engine->views().size(); ++i) {
            if (engine->views()[i].slotId == id)
                chip = int(i);
        }
        // The slot may have left the list between the two passes; a negative index must not reach
        // chipRect().
        ASSERT_GE(chip, 0);
        BookingSlotChips *chips = engine->slotPanel()->chips();
        QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(chip).center());
        ui.settle();
    }

    // Registers and books a new person on the slot; returns with the done step shown.
    void walkInAndBook(const Json &slot, const QString &mobile)
    {
        // Waits for each step before touching the next one, because the book button and the slots
        // belong to the second step. The panel stays open at the end, so the caller closes it and
        // waits for flowDone.
        startWalkIn(slot);
        fillPatient(QStringLiteral("مریم"), QStringLiteral("کاظمی"), mobile);
        QTest::mouseClick(panel()->registerButton(), Qt::LeftButton);
        ui.waitUntil([&] { return panel()->step() == WalkInSlideoverBody::Step::book; });
        tapSlot(slot);
        // Clicking a disabled button does nothing, and the wait for the done step would then fail
        // without saying why.
        ASSERT_TRUE(panel()->bookButton()->isEnabled());
        QTest::mouseClick(panel()->bookButton(), Qt::LeftButton);
        ui.waitUntil([&] { return panel()->step() == WalkInSlideoverBody::Step::done; });
        ui.settle();
    }

    // Created by its initialiser, so it exists when the constructor's body runs. It is shared
    // because the container is given a reference to it as well.
    std::shared_ptr<DeskFeatureRegistry> registry = std::make_shared<DeskFeatureRegistry>();
    // What the desk may do unless a test says otherwise: book, register and block time.
    std::set<QString> allowed{QStringLiteral("CreateAppointment"),
                              QStringLiteral("CreatePatient"),
                              QStringLiteral("CreateAvailabilityException")};
    // Starts as a task that has already finished, so the member holds a valid one before the first
    // walk-in is started.
    QCoro::Task<> flow = []() -> QCoro::Task<> {
        co_return;
    }();
    bool flowDone = false;
};

// Sync stays off until the last part, so registration and booking live in the outbox first. Both
// are undone, made again with the same mobile and then pushed, and the server's own records show
// whether anything was sent twice.
TEST_F(WalkInTest, ANewPersonIsRegisteredAndBookedOfflineUndoneDoneAgainAndSyncedOnce)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 1000});
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());
    const QString slotId = QString::fromStdString(slot["id"]);

    startWalkIn(slot);
    WalkInSlideoverBody *body = panel();
    EXPECT_EQ(body->stepper()->markLabel(0),
              QStringLiteral("مرحله ۱: ثبت مراجع") + t::kStepCurrent);
    // Enter on the empty form: the messages under the fields, the focus on the first; nothing
    // is written.
    pressEnter(body->firstNameField()->input());
    ui.settle();
    EXPECT_EQ(body->firstNameField()->error(), t::kFirstNameRequired);
    EXPECT_EQ(body->lastNameField()->error(), t::kLastNameRequired);
    EXPECT_EQ(body->mobileField()->error(), t::kMobileInvalid);
    EXPECT_TRUE(body->firstNameField()->input()->hasFocus());
    // Validation stops the submit before anything is queued, so the three messages are the only
    // outcome.
    EXPECT_TRUE(actionsOf("CreatePatient").empty());

    // The mobile in Persian digits, Enter from the mobile field.
    const QString mobile = QStringLiteral("۰۹۱۹۹۹۹۰۰۱۷");
    fillPatient(QStringLiteral("مریم"), QStringLiteral("کاظمی"), mobile);
    // Enter in the last field submits just as the button does; walkInAndBook() takes the button
    // for the second round.
    pressEnter(body->mobileField()->input());
    ui.waitUntil([&] { return body->step() == WalkInSlideoverBody::Step::book; });
    ui.settle();
    ASSERT_TRUE(body->registered());
    // Copied now, because it is still needed after the undo has removed the patient's row.
    const QString patientId = body->registered()->patient.id;
    EXPECT_EQ(body->bannerName()->text(), QStringLiteral("مریم کاظمی") + t::kBannerRegistered);
    EXPECT_TRUE(toastTitled(t::kRegistered));
    EXPECT_EQ(body->stepper()->markLabel(1),
              QStringLiteral("مرحله ۲: رزرو نوبت") + t::kStepCurrent);
    EXPECT_TRUE(body->evaluationSwitch()->isChecked());
    // Ties the button to the time engine instead of to a fixed state: whether or not a time is
    // already reported when the step opens, the two must agree.
    EXPECT_EQ(body->bookButton()->isEnabled(), body->timeEngine()->lastReport().has_value());

    tapSlot(slot);
    ASSERT_TRUE(body->bookButton()->isEnabled());
    QTest::mouseClick(body->bookButton(), Qt::LeftButton);
    ui.waitUntil([&] { return body->step() == WalkInSlideoverBody::Step::done; });
    ui.settle();
    EXPECT_FALSE(bookingToastTitle().isEmpty());

    // Both queued; the booking stands on the registration.
    ASSERT_EQ(actionsOf("CreatePatient").size(), 1u);
    ASSERT_EQ(actionsOf("CreateAppointment").size(), 1u);
    // Both rows are copied out, so that the checks below do not depend on the outbox staying as it
    // is.
    const db::SyncOutboxData registration = actionsOf("CreatePatient")[0];
    const db::SyncOutboxData booking = actionsOf("CreateAppointment")[0];
    EXPECT_EQ(registration.entityId, patientId);
    // The list holds the registration's action id and nothing else. This link is what makes the
    // booking wait until its patient has been sent.
    EXPECT_EQ(Json::parse(booking.dependsOnActionIdsJson.toStdString()),
              Json::array({registration.clientActionId.toStdString()}));
    const Json payload = Json::parse(booking.payloadJson.toStdString());
    EXPECT_EQ(payload["patient_id"], patientId.toStdString());
    EXPECT_FALSE(payload.contains("base_price")) << "the tariff is applied when it syncs";
    EXPECT_EQ(payload["is_evaluation"], true);
    ASSERT_TRUE(body->bookedAppointmentId());
    EXPECT_TRUE(appointmentRow(*body->bookedAppointmentId()));

    // Undo: the booking first (it stands on the registration), then the registration. The
    // success toasts have gone by then; the two undo offers stay for 30 seconds.
    ui.advanceMs(6000);
    // 6 and 5 seconds together stay well inside the 30 of the undo offers, so both can still be
    // pressed.
    advance(5s);
    pressToastAction(bookingToastTitle(), undo_texts::kUndoAction);
    // The undo runs after the click returns. Waiting for the booking's row to go makes sure the
    // registration is undone second.
    ui.waitUntil([&] { return actionsOf("CreateAppointment").empty(); });
    // The registration's one toast is its undo offer, titled with what was done.
    pressToastAction(t::kRegistered, undo_texts::kUndoAction);
    ui.waitUntil([&] { return actionsOf("CreatePatient").empty(); });
    // The undo takes the patient out of the mirror too, not just the action out of the outbox.
    EXPECT_FALSE(patientRow(patientId));
    QTest::mouseClick(body->closeButton(), Qt::LeftButton);
    ui.waitUntil([&] { return flowDone; });
    // Lets the first panel go away; otherwise panel() could return it to the second walk-in.
    ui.advanceMs(600);

    // Done again, and left to go.
    walkInAndBook(slot, mobile);
    // One new registration for the same mobile shows that nothing of the undone patient was left
    // to be reused.
    ASSERT_EQ(actionsOf("CreatePatient").size(), 1u);
    ASSERT_EQ(actionsOf("CreateAppointment").size(), 1u);
    QTest::mouseClick(panel()->closeButton(), Qt::LeftButton);
    ui.waitUntil([&] { return flowDone; });
    // One second more than the 30 of the undo offer, so both actions are past undoing when sync is
    // switched on.
    advance(31s);
    await(controller.setSyncEnabled(true));

    int patientsOnServer = 0;
    std::string serverPatientId;
    // A phone may be missing or null, hence the check for a string. The number is matched by its
    // ending, without the leading 0 or the country code, so it is found in either form.
    for (const Json &p : clinic->records("patients")) {
        const Json phone = p.value("phone", Json());
        if (phone.is_string()
            && QString::fromStdString(phone.get<std::string>())
                   .endsWith(QStringLiteral("9199990017"))) {
            ++patientsOnServer;
            serverPatientId = p["id"];
        }
    }
    EXPECT_EQ(patientsOnServer, 1);
    int appointmentsOnServer = 0;
    for (const Json &a : clinic->records("appointments")) {
        // value() with a null default keeps an appointment without a time slot from failing the
        // comparison; it simply does not match.
        if (a.value("time_slot_id", Json()) == slotId.toStdString()) {
            ++appointmentsOnServer;
            EXPECT_EQ(a["patient_id"], serverPatientId) << "under the patient's server id";
        }
    }
    EXPECT_EQ(appointmentsOnServer, 1);
}

// The typed name and the child switch must not touch a patient the clinic already has. The mobile
// alone decides, and the booking then takes the stored patient's data.
TEST_F(WalkInTest, AMobileOfAnActivePatientBooksTheStoredPatientWithoutDependency)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 1000});
    const std::optional<db::Patient> existing = patientWithMobile();
    ASSERT_TRUE(existing);
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());

    // The national form of the stored mobile in Arabic-Indic digits, under another name, as a
    // child.
    QString national = QStringLiteral("0") + existing->phone->mid(3);
    // Shifts each digit to its Arabic-Indic form, which starts at U+0660: a 9 becomes U+0669. The
    // form has to normalise these digits to recognise the mobile.
    for (QChar &c : national)
        c = QChar(0x0660 + c.digitValue());
    startWalkIn(slot);
    WalkInSlideoverBody *body = panel();
    fillPatient(QStringLiteral("نام"), QStringLiteral("دیگر"), national);
    QTest::mouseClick(body->minorSwitch(), Qt::LeftButton);
    ui.settle();
    // isVisibleTo() asks whether the field would show within the body, which does not depend on
    // the state of the windows above it.
    EXPECT_TRUE(body->guardianNameField()->isVisibleTo(body));
    QTest::mouseClick(body->registerButton(), Qt::LeftButton);
    ui.waitUntil([&] { return body->step() == WalkInSlideoverBody::Step::book; });
    ui.settle();
    EXPECT_TRUE(toastTitled(t::kAlreadyRegistered));
    EXPECT_TRUE(actionsOf("CreatePatient").empty()) << "nothing new is queued";
    EXPECT_EQ(body->registered()->patient.id, existing->id);
    EXPECT_EQ(body->bannerName()->text(), existing->displayName + t::kBannerRegistered)
        << "the stored name, not the typed one";

    tapSlot(slot);
    QTest::mouseClick(body->bookButton(), Qt::LeftButton);
    ui.waitUntil([&] { return body->step() == WalkInSlideoverBody::Step::done; });
    ASSERT_EQ(actionsOf("CreateAppointment").size(), 1u);
    // An empty list: the patient came from the mirror and has no registration in the outbox, so
    // there is nothing to wait for.
    EXPECT_EQ(Json::parse(actionsOf("CreateAppointment")[0].dependsOnActionIdsJson.toStdString()),
              Json::array());
    const std::optional<db::Appointment> booked = appointmentRow(*body->bookedAppointmentId());
    ASSERT_TRUE(booked);
    // The mirror's row is checked next to the queued action, since the schedule shows the booking
    // from the mirror before it is sent.
    EXPECT_EQ(booked->patientId, existing->id);
    EXPECT_EQ(booked->patientDisplayName, existing->displayName);
    EXPECT_EQ(booked->patientIsMinor, existing->isMinor) << "the stored flag, not the switch";

    // "باز کردن نوبت" opens the appointment's own panel, bound by the schedule's registration;
    // closing it closes the walk-in too.
    QTest::mouseClick(body->openAppointmentButton(), Qt::LeftButton);
    AppointmentSlideoverBody *opened = nullptr;
    // The panel appears before its appointment has been read, so the wait asks for both. The row
    // is read right after it.
    ui.waitUntil([&] {
        opened = ui.window()->findChild<AppointmentSlideoverBody *>();
        return opened && opened->view().loaded;
    });
    ui.advanceMs(600);
    EXPECT_EQ(opened->appointmentId(), booked->id);
    ASSERT_TRUE(opened->view().row);
    EXPECT_EQ(opened->view().row->patientId, existing->id);
    // The walk-in stays open beneath the appointment's panel, which makes two. Closing the upper
    // one has to end both, as the count of 0 below shows.
    EXPECT_EQ(ui.openOverlays(), 2);
    opened->route()->close();
    ui.waitUntil([&] { return flowDone; });
    ui.advanceMs(600);
    EXPECT_EQ(ui.openOverlays(), 0);
}

// Between the two neighbouring cases: the patient is reused, as an existing one is, but their
// registration is still queued. The booking must therefore depend on it although this walk-in did
// not create it.
TEST_F(WalkInTest, ABookingForAReusedPatientNotSentYetWaitsForItsRegistration)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 1000});
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());
    const QString slotId = QString::fromStdString(slot["id"]);

    // Registered without an appointment ("بدون نوبت"), then back at the desk a minute later.
    startWalkIn(slot);
    fillPatient(QStringLiteral("سینا"), QStringLiteral("مرادی"), QStringLiteral("09199990031"));
    QTest::mouseClick(panel()->registerButton(), Qt::LeftButton);
    ui.waitUntil([&] { return panel()->step() == WalkInSlideoverBody::Step::book; });
    QTest::mouseClick(panel()->withoutAppointmentButton(), Qt::LeftButton);
    ui.waitUntil([&] { return flowDone; });
    ui.advanceMs(600);
    // The action id is noted before the second walk-in, so the dependency can be compared with
    // this very registration.
    ASSERT_EQ(actionsOf("CreatePatient").size(), 1u);
    const QString registration = actionsOf("CreatePatient")[0].clientActionId;

    walkInAndBook(slot, QStringLiteral("۰۹۱۹۹۹۹۰۰۳۱"));
    // The same mobile, typed in Latin digits before and in Persian digits now, leads to the same
    // patient, and no second registration is queued.
    EXPECT_TRUE(panel()->registered()->reused);
    EXPECT_EQ(actionsOf("CreatePatient").size(), 1u);
    ASSERT_EQ(actionsOf("CreateAppointment").size(), 1u);
    EXPECT_EQ(Json::parse(actionsOf("CreateAppointment")[0].dependsOnActionIdsJson.toStdString()),
              Json::array({registration.toStdString()}));
    QTest::mouseClick(panel()->closeButton(), Qt::LeftButton);
    ui.waitUntil([&] { return flowDone; });

    // Past the 30 seconds of the undo offer. The push must then send the registration before the
    // booking that stands on it.
    advance(31s);
    await(controller.setSyncEnabled(true));
    std::string serverPatientId;
    int patientsOnServer = 0;
    for (const Json &p : clinic->records("patients")) {
        const Json phone = p.value("phone", Json());
        if (phone.is_string()
            && QString::fromStdString(phone.get<std::string>())
                   .endsWith(QStringLiteral("9199990031"))) {
            ++patientsOnServer;
            serverPatientId = p["id"];
        }
    }
    EXPECT_EQ(patientsOnServer, 1);
    int appointmentsOnServer = 0;
    for (const Json &a : clinic->records("appointments")) {
        if (a.value("time_slot_id", Json()) == slotId.toStdString()) {
            ++appointmentsOnServer;
            // The booking was queued with the desk's own patient id; on the server it has to carry
            // the id the server knows the patient by.
            EXPECT_EQ(a["patient_id"], serverPatientId);
        }
    }
    EXPECT_EQ(appointmentsOnServer, 1);
}

// Fails the registration and then the booking by switching the clinic's connection off around each
// click. Each time the step, the typed values and the buttons must be left so that a second
// attempt works.
TEST_F(WalkInTest, AFailureKeepsTheStepWhatWasTypedAndSaysSo)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 1000});
    const Json slot = freeSlotAhead();
    ASSERT_FALSE(slot.is_null());
    startWalkIn(slot);
    WalkInSlideoverBody *body = panel();
    fillPatient(QStringLiteral("علی"), QStringLiteral("رضایی"), QStringLiteral("09199990023"));

    // Switched off after the form is filled, so the failure comes from the recording itself and
    // not from opening the panel.
    setConnectionActive(false);
    QTest::mouseClick(body->registerButton(), Qt::LeftButton);
    ui.waitUntil([&] { return toastTitled(t::kRegisterFailedTitle).has_value(); });
    ui.settle();
    EXPECT_EQ(body->step(), WalkInSlideoverBody::Step::registerPatient);
    EXPECT_EQ(body->errorText(), t::kRegisterFailed);
    EXPECT_TRUE(body->errorLine()->isVisible());
    EXPECT_EQ(body->firstNameField()->value(), QStringLiteral("علی"));
    EXPECT_FALSE(body->isBusy());
    EXPECT_TRUE(body->registerButton()->isEnabled());

    setConnectionActive(true);
    // The second attempt uses what is still in the fields; nothing is typed again.
    QTest::mouseClick(body->registerButton(), Qt::LeftButton);
    ui.waitUntil([&] { return body->step() == WalkInSlideoverBody::Step::book; });
    EXPECT_EQ(body->errorText(), std::nullopt) << "a new attempt clears it";

    tapSlot(slot);
    // The slot is tapped while the connection is still active, so the failed booking is the one
    // thing that goes wrong here.
    setConnectionActive(false);
    QTest::mouseClick(body->bookButton(), Qt::LeftButton);
    ui.waitUntil([&] { return toastTitled(t::kBookFailedTitle).has_value(); });
    ui.settle();
    EXPECT_EQ(body->step(), WalkInSlideoverBody::Step::book);
    EXPECT_EQ(body->errorText(), t::kBookFailed);
    EXPECT_TRUE(body->bookButton()->isEnabled());
    EXPECT_TRUE(actionsOf("CreateAppointment").empty());

    // "بدون نوبت": the patient stays registered, with no appointment.
    setConnectionActive(true);
    QTest::mouseClick(body->withoutAppointmentButton(), Qt::LeftButton);
    ui.waitUntil([&] { return flowDone; });
    // The failed booking did not take the registration with it: one patient is queued and no
    // appointment.
    EXPECT_EQ(actionsOf("CreatePatient").size(), 1u);
    EXPECT_TRUE(actionsOf("CreateAppointment").empty());
}

// Tries the four combinations of the two permissions on each way in: the permission check, the
// quick-create entry's enabled state, the flow itself, and the entry's start.
TEST_F(WalkInTest, AWalkInStartsOnlyForAPersonWhoMayRegisterAndBook)
{
    ui.show(new QWidget, {1280, 1000});
    int opened = 0;
    // The opener is replaced by one that counts and ends at once. No panel appears, so a flow that
    // passes the gate returns straight away and can be awaited.
    container.overrideWith(walkInSlideoverOpenerProvider, [&](state::Ref &) {
        return WalkInSlideoverOpener([&](QWidget *,
                                         QDate,
                                         std::optional<QString>,
                                         std::optional<QTime>,
                                         std::vector<TherapistDemo>) -> QCoro::Task<> {
            ++opened;
            co_return;
        });
    });
    const std::vector<TherapistDemo> therapists{
        {QStringLiteral("t-1"), QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0}};
    struct Case
    {
        bool appointment;
        bool patient;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case &c : cases) {
        allowed.clear();
        if (c.appointment)
            allowed.insert(QStringLiteral("CreateAppointment"));
        if (c.patient)
            allowed.insert(QStringLiteral("CreatePatient"));
        // Drops the cached answer, so that the new contents of `allowed` take effect for this
        // case.
        container.invalidate(deskMayProvider);
        const bool both = c.appointment && c.patient;
        opened = 0;
        EXPECT_EQ(walkInPermitted(container), both);
        EXPECT_EQ(quickCreateEnabled(container, quickCreateItemFor(QuickCreateIntent::walkIn)),
                  both);
        // The flow itself (which the front desk's screen, its menu and quick create all start)
        // and quick create's entry: each opens only with both.
        await(walkInFlow(ui.window(), container, QDate(2026, 12, 24), therapists));
        const DeskQuickCreate *entry
            = registry->quickCreate(quickCreateIntentName(QuickCreateIntent::walkIn));
        // The entry must be registered even where the permissions are missing; it is its start
        // that has to hold back.
        ASSERT_NE(entry, nullptr);
        entry->start({container,
                      ui.window(),
                      container.read(serverTimeProvider)->serverNow(),
                      {{QStringLiteral("t-1"), QStringLiteral("دکتر نرگس صالحی")}}});
        ui.settle();
        // Two openings with both permissions, one from walkInFlow() and one from the entry. With
        // one or none, both ways must stop before the opener, so the count is 0.
        EXPECT_EQ(opened, both ? 2 : 0) << c.appointment << c.patient;
    }
}

// Opens the dialog without a day, time or therapist, as quick create does, and checks the values
// it picks itself. The whole-day block is then followed into the outbox and to the server.
TEST_F(WalkInTest, ABlockFromQuickCreateStartsOnTheFirstTherapistTodayAndRecordsAWholeDay)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 1000});
    const std::vector<TherapistDemo> therapists{
        {QString::fromStdString(therapistId), QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0},
        {QStringLiteral("t-other"), QStringLiteral("سارا کریمی"), std::nullopt, 0}};
    // Has three states: empty while the dialog is open, then true or false as its answer. The wait
    // below is for any answer, the check after it for the right one.
    std::optional<bool> recorded;
    // Captures nothing and takes its data as parameters, because the temporary lambda is gone
    // before the dialog is answered. `recorded` is declared earlier, so it outlives the task that
    // writes to it.
    auto running = [](WalkInTest *self,
                      std::vector<TherapistDemo> list,
                      std::optional<bool> *out) -> QCoro::Task<> {
        *out = co_await openBlockTimeDialog(self->ui.window(), self->container, std::move(list));
    }(this, therapists, &recorded);
    ui.waitUntil([&] { return dialog() != nullptr; });
    ui.advanceMs(600);
    BlockTimeDialog *d = dialog();
    // Today comes from the container's server time, the hand-moved clock, and not from the machine
    // running the test.
    const QDate today = container.read(serverTimeProvider)->serverNow().date();
    EXPECT_EQ(d->formState().therapistId, QString::fromStdString(therapistId));
    EXPECT_TRUE(d->therapistChips()[0]->isSelected());
    EXPECT_FALSE(d->therapistChips()[1]->isSelected());
    EXPECT_EQ(d->dateButton()->text(), PersianDateTime::jalaliDate(today));
    EXPECT_EQ(d->startButton()->text(), QStringLiteral("۰۹:۰۰"));
    EXPECT_EQ(d->endButton()->text(), QStringLiteral("۱۰:۰۰"));

    // The whole day: no times, no error, the sentence says so; a reason of spaces is none.
    QTest::mouseClick(d->allDaySwitch(), Qt::LeftButton);
    ui.settle();
    EXPECT_FALSE(d->timeColumns()->isVisibleTo(d));
    EXPECT_TRUE(d->consequenceLine()->text().contains(t::kBlockAllDaySuffix));
    // Three spaces count as no reason, so the payload below must leave the key out instead of
    // sending blanks.
    type(d->reasonField(), QStringLiteral("   "));
    QTest::mouseClick(d->footer()->primaryButton(), Qt::LeftButton);
    ui.waitUntil([&] { return recorded.has_value(); });
    EXPECT_EQ(recorded, true);
    EXPECT_TRUE(toastTitled(t::kBlocked));
    const std::vector<db::SyncOutboxData> blocks = actionsOf("CreateAvailabilityException");
    ASSERT_EQ(blocks.size(), 1u);
    const Json payload = Json::parse(blocks[0].payloadJson.toStdString());
    EXPECT_EQ(payload["therapist_profile_id"], therapistId);
    EXPECT_EQ(payload["exception_date"], today.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(payload["full_day_off"], true);
    // A whole-day block carries no times, even though 09:00 to 10:00 was set before the switch was
    // turned on.
    EXPECT_FALSE(payload.contains("start_time"));
    EXPECT_FALSE(payload.contains("reason"));

    // It reaches the server once, as the action it was queued as.
    const std::string actionId = blocks[0].clientActionId.toStdString();
    advance(31s);
    await(controller.setSyncEnabled(true));
    // Counts the action over the bodies of all pushes, not just over the last one, so a repeat in
    // a later push would be noticed.
    int pushed = 0;
    for (const auto &push : requestsTo(kFakePushPath)) {
        const Json body = Json::parse(push.body);
        for (const Json &action : body["actions"]) {
            if (action.value("client_action_id", Json()) == actionId) {
                ++pushed;
                EXPECT_EQ(action["action_type"], "CreateAvailabilityException");
                EXPECT_EQ(action["payload"]["full_day_off"], true);
            }
        }
    }
    EXPECT_EQ(pushed, 1);
}

// Starts from a range that cannot be valid, repairs it through the start button, and then makes
// the recording fail. `recorded` stays empty in the first part and becomes false in the last.
TEST_F(WalkInTest, ABlockAt2359CannotBeSentUntilTheRangeIsChangedAndAFailureIsReported)
{
    ui.show(new QWidget, {1280, 1000});
    const std::vector<TherapistDemo> therapists{
        {QString::fromStdString(therapistId), QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0}};
    std::optional<bool> recorded;
    auto running = [](WalkInTest *self,
                      std::vector<TherapistDemo> list,
                      std::optional<bool> *out) -> QCoro::Task<> {
        *out = co_await openBlockTimeDialog(self->ui.window(),
                                            self->container,
                                            std::move(list),
                                            QDate(2026, 12, 24),
                                            QTime(23, 59),
                                            QStringLiteral("t-unlisted"));
    }(this, therapists, &recorded);
    ui.waitUntil([&] { return dialog() != nullptr; });
    ui.advanceMs(600);
    BlockTimeDialog *d = dialog();
    EXPECT_FALSE(d->therapistChips()[0]->isSelected()) << "an unlisted therapist has no chip";
    // The end normally lies one hour after the start, as 09:00 gives 10:00. From 23:59 that would
    // pass midnight, so it stays at 23:59, equal to the start, and the range is empty.
    EXPECT_EQ(d->endButton()->text(), QStringLiteral("۲۳:۵۹"));
    EXPECT_TRUE(d->rangeError()->isVisibleTo(d));
    EXPECT_FALSE(d->consequenceLine()->isVisibleTo(d));
    QTest::mouseClick(d->footer()->primaryButton(), Qt::LeftButton);
    ui.settle();
    // Still empty, not false: the click must neither record anything nor close the dialog.
    EXPECT_FALSE(recorded.has_value()) << "the primary button does nothing";

    // A start picked at 22:00 makes the range valid; the sentence has no name for the unlisted
    // therapist.
    d->setTimePicker(
        [](QWidget *, QTime, std::function<void(QTime)> chosen) { chosen(QTime(22, 0)); });
    // The replaced picker answers 22:00 at once, so the click sets the start without a picker on
    // screen. The range is then 22:00 to 23:59.
    QTest::mouseClick(d->startButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_FALSE(d->rangeError()->isVisibleTo(d));
    // The sentence begins with the date, because a name that is not in the list cannot be put in
    // front of it.
    EXPECT_TRUE(
        d->consequenceLine()->text().startsWith(PersianDateTime::jalaliDate(QDate(2026, 12, 24))));

    // Recording fails once the dialog has closed: said with a toast, answered false.
    setConnectionActive(false);
    QTest::mouseClick(d->footer()->primaryButton(), Qt::LeftButton);
    ui.waitUntil([&] { return recorded.has_value(); });
    EXPECT_EQ(recorded, false);
    EXPECT_TRUE(toastTitled(t::kBlockFailedTitle));
    // Nothing is left in the outbox, so a failed block is not sent later behind the receptionist's
    // back.
    EXPECT_TRUE(actionsOf("CreateAvailabilityException").empty());
}

}  // namespace
}  // namespace navira
