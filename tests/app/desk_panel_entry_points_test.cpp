// Entry points of the composed desk that act on one record or open it: the empty-slot menu's
// walk-in and booking, a month cell, each button of the appointment panel with its dialog, the
// counter payment, and the openers of a payment. Each is reached by keys and clicks on the real
// widgets of the desk that startDesk builds, against the fake clinic, and ends with the server
// holding the change once or the screen showing what was asked.
#include "app/composed_desk_fixture.h"
#include "core/forms/desk_form_field.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_table.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/front_desk_month_view.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "features/patients/application/patient_actions.h"
#include "features/payments/application/payment_providers.h"
#include "features/payments/presentation/payment_panels.h"
#include "features/payments/presentation/payments_screen.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "features/schedule/presentation/walk_in_slideover.h"
#include "features/shift_closeout/application/shift_closeout_providers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>

namespace navira::app {
namespace {

using Json = nlohmann::ordered_json;
namespace panel_texts = appointment_panel_texts;

class DeskPanelEntryPointsTest : public ComposedDeskTest
{
protected:
    FrontDeskDayGrid *grid() const { return frontDesk()->dayGrid(); }

    // Today's front desk after the sign-in, and a block there that may still be paid, its patient
    // left without credit so the whole amount is taken at the counter.
    std::optional<UnpaidBlock> signInAtAnUnpaidBlockWithoutCredit()
    {
        signInToTodaysFrontDesk();
        if (HasFatalFailure())
            return std::nullopt;
        std::optional<UnpaidBlock> unpaid = unpaidBlock();
        if (unpaid)
            m_clinic->setPatientCredit(unpaid->patientId.toStdString(), 0);
        return unpaid;
    }

    // The client action of the given type queued for the entity, once it is in the outbox.
    QString queuedAction(const QString &entityId, const QString &actionType)
    {
        QString id;
        waitFor([&] {
            id = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT client_action_id FROM"
                                            " sync_outbox WHERE entity_id = '%1' AND"
                                            " action_type = '%2'), '')")
                                 .arg(entityId, actionType))
                     .toText();
            return !id.isEmpty();
        });
        return id;
    }

    // Presses «باشه، ارسال شود» on every undo offer on the screen until `done` and the desk's
    // sync rests.
    ::testing::AssertionResult sendAllNow(const std::function<bool()> &done)
    {
        return reaches([&] {
            for (auto *button : m_view->findChildren<QAbstractButton *>())
                if (button->text() == undo_texts::kSendNowAction && button->isVisible())
                    button->click();
            return done() && sync().activity == DeskSyncActivity::idle;
        });
    }

    // Whether the server's copy of the action says it was taken.
    ::testing::AssertionResult accepted(const QString &clientActionId) const
    {
        const auto verdict = m_clinic->actionVerdict(clientActionId.toStdString());
        if (!verdict)
            return ::testing::AssertionFailure() << "no verdict";
        const std::string status = recordText(*verdict, "status");
        if (status != "accepted" && status != "accepted_with_server_adjustment")
            return ::testing::AssertionFailure() << status;
        return ::testing::AssertionSuccess();
    }

    // «باشه، ارسال شود» on the undo offer: the server takes the action, pushed once.
    ::testing::AssertionResult sentOnce(const QString &clientActionId)
    {
        if (const auto offered = sendNow(); !offered)
            return offered;
        if (!waitFor([&] {
                return m_clinic->actionVerdict(clientActionId.toStdString())
                       && sync().activity == DeskSyncActivity::idle;
            }))
            return ::testing::AssertionFailure() << "not answered: " << where();
        if (const auto taken = accepted(clientActionId); !taken)
            return taken;
        if (const std::size_t pushes = pushesOf(clientActionId); pushes != 1)
            return ::testing::AssertionFailure() << "pushed " << pushes << " times";
        return ::testing::AssertionSuccess();
    }

    Json serverAppointment(const QString &id) const
    {
        return m_clinic->record("appointments", id.toStdString()).value_or(Json());
    }
};

// ---- The empty-slot menu's walk-in and booking ------------------------------------------

// W on the front desk opens the walk-in panel with the caret in the first name: the first letters
// typed are the name's, none lost.
TEST_F(DeskPanelEntryPointsTest, TheWalkInPanelOpensWithTheCaretInTheFirstName)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    press(Qt::Key_W);
    WalkInSlideoverBody *walkIn = nullptr;
    ASSERT_TRUE(reaches([&] { return (walkIn = shown<WalkInSlideoverBody>()) != nullptr; }));
    ASSERT_TRUE(reaches([&] { return focused() == walkIn->firstNameField()->input(); }))
        << (focused() ? focused()->metaObject()->className() : "no focus");
    typeText(QStringLiteral("نسرین"));
    EXPECT_EQ(walkIn->firstNameField()->value(), QStringLiteral("نسرین"));
}

// Right click on free time → the menu → W: the walk-in panel on that therapist and quarter hour;
// a new person registered and booked there reaches the server once, the booking under the
// server's patient.
TEST_F(DeskPanelEntryPointsTest, AWalkInFromTheEmptySlotMenuIsRegisteredAndBookedOnTheServerOnce)
{
    // A free quarter hour, where no appointment lies.
    const std::optional<std::pair<int, int>> free = signInAtAFreeQuarterHour();
    if (!free)
        return;
    const auto [column, minute] = *free;
    const QString therapistId = grid()->columns()[std::size_t(column)].therapist.id;
    ASSERT_TRUE(openEmptySlotMenu(column, minute));
    press(Qt::Key_W);
    WalkInSlideoverBody *walkIn = nullptr;
    ASSERT_TRUE(reaches([&] { return (walkIn = shown<WalkInSlideoverBody>()) != nullptr; }));

    // Step one: the person, typed where the fields are.
    const QString mobile = QStringLiteral("09127770431");
    for (const auto &patient : m_clinic->records("patients"))
        ASSERT_EQ(recordText(patient, "phone").find("9127770431"), std::string::npos);
    ASSERT_TRUE(
        registerTheWalkIn(walkIn, QStringLiteral("نسرین"), QStringLiteral("طاهری"), mobile));

    // Step two: the therapist and the time the menu was opened on.
    EXPECT_EQ(walkIn->therapistField()->currentData().toString(), therapistId);
    ASSERT_TRUE(reaches([&] { return walkIn->bookButton()->isEnabled(); }));
    EXPECT_EQ(walkIn->timeEngine()->time(), QTime(minute / 60, minute % 60));
    QTest::mouseClick(walkIn->bookButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return walkIn->step() == WalkInSlideoverBody::Step::done; }));
    ASSERT_TRUE(walkIn->registered() && walkIn->bookedAppointmentId());
    const QString registration
        = queuedAction(walkIn->registered()->patient.id, QStringLiteral("CreatePatient"));
    const QString booking
        = queuedAction(*walkIn->bookedAppointmentId(), QStringLiteral("CreateAppointment"));
    ASSERT_FALSE(registration.isEmpty());
    ASSERT_FALSE(booking.isEmpty());

    ASSERT_TRUE(sendAllNow([&] {
        return m_clinic->actionVerdict(registration.toStdString())
               && m_clinic->actionVerdict(booking.toStdString());
    }));
    EXPECT_TRUE(accepted(registration));
    EXPECT_TRUE(accepted(booking));
    EXPECT_EQ(pushesOf(registration), 1u);
    EXPECT_EQ(pushesOf(booking), 1u);
    std::vector<std::string> patients;
    for (const auto &patient : m_clinic->records("patients"))
        if (recordText(patient, "phone").find("9127770431") != std::string::npos)
            patients.push_back(recordText(patient, "id"));
    ASSERT_EQ(patients.size(), 1u);
    std::vector<Json> booked;
    for (const auto &appointment : m_clinic->records("appointments"))
        if (recordText(appointment, "patient_id") == patients.front())
            booked.push_back(appointment);
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(recordText(booked.front(), "therapist_profile_id"), therapistId.toStdString());
    AppointmentDemo served;
    served.startAt = QString::fromStdString(recordText(booked.front(), "start_at"));
    EXPECT_EQ(served.clinicMinuteOfDay(frontDesk()->view().zone), std::optional<int>(minute));
}

// The walk-in panel registers and books a new person; the registration reaches the server but its
// answer is lost, and the link goes down. Offline, the receptionist corrects the person's name.
// When the link is back, the run pulls the person under the server's id before the registration
// is sent again, and the server answers the repeat as it is set to: it says it replays the
// registration, or gives its first acceptance again word for word. Either way the desk's copy is
// mapped onto the server's with the booking and the edit queued behind it. The person is listed
// once, and the booking and the edit reach the server once, under the server's id.
class DeskLostAnswerTest :
    public DeskPanelEntryPointsTest,
    public ::testing::WithParamInterface<test::RepeatAnswer>
{};

TEST_P(DeskLostAnswerTest, AWalkInWhoseAnswerIsLostBeforeTheLinkDropsIsListedOnceAndBooked)
{
    m_clinic->answerRepeatsWith(GetParam());
    const std::optional<std::pair<int, int>> free = signInAtAFreeQuarterHour();
    if (!free)
        return;
    const auto [column, minute] = *free;
    ASSERT_TRUE(openEmptySlotMenu(column, minute));
    press(Qt::Key_W);
    WalkInSlideoverBody *walkIn = nullptr;
    ASSERT_TRUE(reaches([&] { return (walkIn = shown<WalkInSlideoverBody>()) != nullptr; }));
    ASSERT_TRUE(registerTheWalkIn(
        walkIn, QStringLiteral("نسترن"), QStringLiteral("کاظمی"), QStringLiteral("09127770466")));
    ASSERT_TRUE(reaches([&] { return walkIn->bookButton()->isEnabled(); }));
    QTest::mouseClick(walkIn->bookButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return walkIn->step() == WalkInSlideoverBody::Step::done; }));
    ASSERT_TRUE(walkIn->registered() && walkIn->bookedAppointmentId());
    const QString localPatient = walkIn->registered()->patient.id;
    const QString registration = queuedAction(localPatient, QStringLiteral("CreatePatient"));
    const QString booking
        = queuedAction(*walkIn->bookedAppointmentId(), QStringLiteral("CreateAppointment"));
    ASSERT_FALSE(registration.isEmpty());
    ASSERT_FALSE(booking.isEmpty());
    const auto statusOf = [&](const QString &action) {
        return mirrorValue(QStringLiteral("SELECT COALESCE((SELECT status FROM sync_outbox WHERE"
                                          " client_action_id = '%1'), '')")
                               .arg(action))
            .toText();
    };

    // The registration is applied and its answer lost; then the link goes down: nothing the
    // desk sends is answered until it is back.
    const std::string push = "/v1" + wire::kOfflinePushPath.toStdString();
    const auto linkDown = std::make_shared<std::atomic<bool>>(false);
    m_clinic->failNextPush(test::PushFault::DropAfterApplying);
    m_clinic->setAnswerRewrite(
        [push, linkDown](const test::RecordedRequest &request, test::CannedReply &reply) {
            if (*linkDown)
                reply.dropConnection = true;
            else if (request.path == push)
                *linkDown = true;
        });
    ASSERT_TRUE(sendAllNow([&] {
        return m_clinic->actionVerdict(registration.toStdString()).has_value()
               && statusOf(registration) == u"failed";
    })) << where();
    m_fakes.connectivity.changeKinds({"none"});
    const std::string serverPatient
        = recordText(*m_clinic->actionVerdict(registration.toStdString()), "entity_id");
    ASSERT_FALSE(serverPatient.empty());

    // Offline, the name is corrected.
    PatientEditInput correction;
    correction.firstName = QStringLiteral("نسرین");
    const std::optional<QString> edit = testing::waitForTask(
        container().read(patientActionsProvider)->updatePatient(localPatient, correction));
    ASSERT_TRUE(edit);
    ASSERT_TRUE(sendNow());

    // The link is back.
    *linkDown = false;
    m_clinic->setAnswerRewrite({});
    m_fakes.connectivity.changeKinds({"ethernet"});
    ASSERT_TRUE(sendAllNow([&] {
        return m_clinic->actionVerdict(booking.toStdString())
               && m_clinic->actionVerdict(edit->toStdString());
    })) << where();

    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM patients WHERE id IN ('%1', '%2')")
                              .arg(localPatient, QString::fromStdString(serverPatient)))
                  .toInt64(),
              1)
        << "listed once";
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COALESCE((SELECT first_name FROM patients"
                                         " WHERE id = '%1'), '')")
                              .arg(QString::fromStdString(serverPatient)))
                  .toText(),
              QStringLiteral("نسرین"));
    EXPECT_TRUE(accepted(booking));
    EXPECT_TRUE(accepted(*edit));
    EXPECT_EQ(pushesOf(booking), 1u);
    EXPECT_EQ(pushesOf(*edit), 1u);
    EXPECT_EQ(recordText(serverAppointment(QString::fromStdString(recordText(
                             *m_clinic->actionVerdict(booking.toStdString()), "entity_id"))),
                         "patient_id"),
              serverPatient);
    const auto served = m_clinic->record("patients", serverPatient);
    ASSERT_TRUE(served);
    EXPECT_EQ(recordText(*served, "first_name"), "نسرین");
    std::size_t named = 0;
    for (const auto &patient : m_clinic->records("patients"))
        named += recordText(patient, "phone").find("9127770466") != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 1u) << "the server holds the person once";
}

INSTANTIATE_TEST_SUITE_P(RepeatAnswers,
                         DeskLostAnswerTest,
                         ::testing::Values(test::RepeatAnswer::DuplicateReplay,
                                           test::RepeatAnswer::FirstVerdict),
                         [](const auto &info) { return test::repeatAnswerName(info.param); });

// Right click on free time → the menu → N: the booking panel on that therapist and quarter hour;
// a patient found by name and booked there reaches the server once.
TEST_F(DeskPanelEntryPointsTest, ABookingFromTheEmptySlotMenuReachesTheServerOnce)
{
    const std::optional<std::pair<int, int>> free = signInAtAFreeQuarterHour();
    if (!free)
        return;
    const auto [column, minute] = *free;
    const QString therapistId = grid()->columns()[std::size_t(column)].therapist.id;
    // A patient of the clinic, by the name the desk shows.
    const QString patientId
        = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT id FROM patients WHERE"
                                     " display_name IS NOT NULL ORDER BY display_name LIMIT 1),"
                                     " '')"))
              .toText();
    const QString name
        = mirrorValue(
              QStringLiteral("SELECT display_name FROM patients WHERE id = '%1'").arg(patientId))
              .toText();
    ASSERT_FALSE(name.isEmpty());
    // The patient's appointments with the therapist on the server, by id.
    const auto bookedOnServer = [&] {
        std::map<std::string, Json> out;
        for (const auto &appointment : m_clinic->records("appointments"))
            if (recordText(appointment, "patient_id") == patientId.toStdString()
                && recordText(appointment, "therapist_profile_id") == therapistId.toStdString())
                out.emplace(recordText(appointment, "id"), appointment);
        return out;
    };
    const std::map<std::string, Json> before = bookedOnServer();

    ASSERT_TRUE(openEmptySlotMenu(column, minute));
    press(Qt::Key_N);
    BookingSlideoverBody *booking = nullptr;
    ASSERT_TRUE(reaches([&] { return (booking = shown<BookingSlideoverBody>()) != nullptr; }));
    EXPECT_EQ(booking->formState().chosenTherapistId, std::optional<QString>(therapistId));

    // The patient: the name typed into the picker, its row clicked once the search has answered.
    PatientPicker *picker = booking->patientPicker();
    QTest::mouseClick(picker->queryField(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return focused() == picker->queryField(); }));
    typeText(name);
    m_clock.advance(std::chrono::seconds(1));
    int row = -1;
    ASSERT_TRUE(reaches([&] {
        const auto &options = picker->options();
        const auto found = std::find_if(
            options.begin(), options.end(), [&](const auto &o) { return o.id == patientId; });
        row = found == options.end() ? -1 : int(found - options.begin());
        return !picker->isLoading() && row >= 0;
    }));
    QTest::mouseClick(
        picker->optionsList()->viewport(),
        Qt::LeftButton,
        Qt::NoModifier,
        picker->optionsList()->visualRect(picker->optionsList()->model()->index(row, 0)).center());
    ASSERT_TRUE(reaches([&] {
        return booking->formState().patient && booking->formState().patient->id == patientId
               && booking->saveButton()->isEnabled();
    }));
    EXPECT_EQ(booking->timeEngine()->time(), QTime(minute / 60, minute % 60));
    QTest::mouseClick(booking->saveButton(), Qt::LeftButton);

    QString action;
    ASSERT_TRUE(reaches([&] {
        action = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT client_action_id FROM"
                                            " sync_outbox WHERE action_type ="
                                            " 'CreateAppointment'), '')"))
                     .toText();
        return !action.isEmpty();
    }));
    ASSERT_TRUE(sentOnce(action));
    std::vector<Json> made;
    for (const auto &[id, appointment] : bookedOnServer())
        if (!before.count(id))
            made.push_back(appointment);
    ASSERT_EQ(made.size(), 1u);
    AppointmentDemo served;
    served.startAt = QString::fromStdString(recordText(made.front(), "start_at"));
    EXPECT_EQ(served.clinicDateIso(frontDesk()->view().zone),
              std::optional<QString>(frontDesk()->view().today.toString(Qt::ISODate)));
    EXPECT_EQ(served.clinicMinuteOfDay(frontDesk()->view().zone), std::optional<int>(minute));
}

// ---- A month cell --------------------------------------------------------------------------

// A click on a cell of the month opens the day grid on that day: a day of the month with
// appointments, and a faded day of the month around it.
TEST_F(DeskPanelEntryPointsTest, AMonthCellOpensItsDayInTheDayGrid)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QDate today = frontDesk()->view().today;
    const struct
    {
        const char *name;
        std::function<bool(const MonthDayCell &)> fits;
        bool withAppointments;
    } cases[] = {
        {"a busy day of the month",
         [&](const MonthDayCell &c) {
             return !c.cell.outside && c.count > 0 && c.cell.date != today;
         },
         true},
        {"a day of the month around it",
         [](const MonthDayCell &c) { return c.cell.outside; },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(frontDesk()->viewButton(FrontDeskView::month), Qt::LeftButton);
        FrontDeskMonthView *month = nullptr;
        int item = -1;
        ASSERT_TRUE(reaches([&] {
            month = shown<FrontDeskMonthView>();
            if (!month || month->content().load != FrontDeskMonthContent::Load::ready)
                return false;
            const auto &cells = month->grid()->cells();
            const auto found = std::find_if(cells.begin(), cells.end(), c.fits);
            item = found == cells.end() ? -1 : int(found - cells.begin());
            return item >= 0;
        })) << "the demo clinic books the days around today";
        const QDate day = month->grid()->cells()[std::size_t(item)].cell.date;
        QTest::mouseClick(month->grid()->viewport(),
                          Qt::LeftButton,
                          Qt::NoModifier,
                          month->grid()->itemViewportRect(item).center());
        EXPECT_TRUE(reaches([&] {
            const FrontDeskScreenView &view = frontDesk()->view();
            return view.view() == FrontDeskView::day && view.anchor == day && grid()->isVisible()
                   && view.load == FrontDeskScreenView::Load::ready
                   && (!c.withAppointments || !view.visibleAppointments().empty());
        })) << day.toString(Qt::ISODate).toStdString();
        for (const AppointmentDemo &appointment : frontDesk()->view().visibleAppointments())
            EXPECT_EQ(appointment.clinicDateIso(frontDesk()->view().zone),
                      std::optional<QString>(day.toString(Qt::ISODate)));
    }
}

// ---- The appointment panel's buttons -------------------------------------------------------

// How the dialog a button opens is answered.
enum class Answer {
    none,             // the button acts at once
    confirm,          // the confirmation's own button
    noShowReason,     // a preset reason, then «ثبت»
    cancelByPatient,  // the patient, a preset reason, then «لغو نوبت»
    otherTherapist,   // a therapist free at that time, «تأیید», then the confirmation
};

struct PanelCommandCase
{
    const char *name;
    AppointmentCommand command;
    bool onlyScheduled;  // the button is offered for a scheduled appointment only
    Answer answer;
    // The server's appointment after the change; `therapist` is the one chosen, if any.
    bool (*onServer)(const Json &row, const std::string &therapist);
};

void PrintTo(const PanelCommandCase &c, std::ostream *out)
{
    *out << c.name;
}

class DeskPanelCommandTest :
    public DeskPanelEntryPointsTest,
    public ::testing::WithParamInterface<PanelCommandCase>
{
protected:
    // The appointment a case acts on: still waiting today, synced, and (for a change of therapist)
    // with another therapist of the day free for its whole time on the server.
    struct Target
    {
        FrontDeskDayGrid::Block block;
        std::optional<TherapistDemo> freeTherapist;
    };
    std::optional<Target> targetFor(const PanelCommandCase &c) const
    {
        for (const FrontDeskDayGrid::Block &block : grid()->blocks()) {
            const AppointmentDemo &a = block.appointment;
            const bool waiting = a.rawStatus == QLatin1String("SCHEDULED")
                                 || (!c.onlyScheduled && a.rawStatus == QLatin1String("CONFIRMED"));
            if (!waiting || a.checkedInAt || a.sync != LocalSyncDemo::synced)
                continue;
            if (c.answer != Answer::otherTherapist)
                return Target{block, std::nullopt};
            if (const std::optional<TherapistDemo> other = freeOtherTherapist(a))
                return Target{block, other};
        }
        return std::nullopt;
    }

    // The first therapist of the day, in the dialog's order, who has nothing on the server over
    // the appointment's time.
    std::optional<TherapistDemo> freeOtherTherapist(const AppointmentDemo &a) const
    {
        const std::optional<Instant> start = a.startInstant();
        const std::optional<Instant> end = a.endInstant();
        if (!start || !end)
            return std::nullopt;
        for (const TherapistDemo &therapist : frontDesk()->view().snapshot->therapists) {
            if (therapist.id == a.therapistId)
                continue;
            bool busy = false;
            for (const Json &row : m_clinic->records("appointments")) {
                const std::string status = recordText(row, "status");
                if (recordText(row, "therapist_profile_id") != therapist.id.toStdString()
                    || status.rfind("CANCELLED", 0) == 0 || status == "RESCHEDULED"
                    || status == "NO_SHOW")
                    continue;
                const auto from
                    = Instant::parseIso(QString::fromStdString(recordText(row, "start_at")));
                const auto to
                    = Instant::parseIso(QString::fromStdString(recordText(row, "end_at")));
                busy = busy || (from && to && *from < *end && *start < *to);
            }
            if (!busy)
                return therapist;
        }
        return std::nullopt;
    }

    // Answers the dialog the button opened, as the receptionist would.
    void answer(Answer how, const std::optional<TherapistDemo> &therapist)
    {
        switch (how) {
            case Answer::none:
                return;
            case Answer::confirm:
                break;
            case Answer::noShowReason: {
                NoShowDialog *dialog = nullptr;
                ASSERT_TRUE(reaches([&] { return (dialog = shown<NoShowDialog>()) != nullptr; }));
                ASSERT_FALSE(dialog->chips().empty());
                QTest::mouseClick(dialog->chips().front(), Qt::LeftButton);
                ASSERT_EQ(dialog->reasonField()->text(), panel_texts::kNoShowReasonNoAnswer);
                QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);
                return;
            }
            case Answer::cancelByPatient: {
                CancelDialog *dialog = nullptr;
                ASSERT_TRUE(reaches([&] {
                    dialog = shown<CancelDialog>();
                    return dialog && !dialog->isLoading();
                }));
                QTest::mouseClick(dialog->actorChips().front(), Qt::LeftButton);
                ASSERT_EQ(dialog->actor(), CancelActor::patient);
                QTest::mouseClick(dialog->reasonChips().front(), Qt::LeftButton);
                ASSERT_EQ(dialog->reasonField()->text(), panel_texts::kReasonIllness);
                QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);
                return;
            }
            case Answer::otherTherapist: {
                ASSERT_TRUE(therapist);
                SwapTherapistDialog *dialog = nullptr;
                ASSERT_TRUE(
                    reaches([&] { return (dialog = shown<SwapTherapistDialog>()) != nullptr; }));
                const auto row = std::find_if(
                    dialog->rows().begin(), dialog->rows().end(), [&](QAbstractButton *b) {
                        return b->accessibleName() == therapist->name;
                    });
                ASSERT_NE(row, dialog->rows().end());
                QTest::mouseClick(*row, Qt::LeftButton);
                QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);
                break;
            }
        }
        DeskConfirmDialog *confirmation = nullptr;
        ASSERT_TRUE(
            reaches([&] { return (confirmation = shown<DeskConfirmDialog>()) != nullptr; }));
        QTest::mouseClick(confirmation->confirmButton(), Qt::LeftButton);
    }
};

// The panel opened from the grid, its button, its dialog answered, «باشه، ارسال شود» on the undo
// offer: the server holds the change, pushed once. The undo offer is the action's one toast.
TEST_P(DeskPanelCommandTest, ThePanelsButtonReachesTheServerOnce)
{
    const PanelCommandCase &c = GetParam();
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<Target> target = targetFor(c);
    ASSERT_TRUE(target) << "the demo clinic books waiting appointments today";
    const QString id = target->block.appointment.id;

    AppointmentSlideoverBody *panel = openPanelByClick(target->block);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(reaches([&] { return panel->commandButton(c.command) != nullptr; }));
    const ToastWatch watch(toasts());
    QTest::mouseClick(panel->commandButton(c.command), Qt::LeftButton);
    answer(c.answer, target->freeTherapist);
    if (HasFatalFailure())
        return;

    const QString action = queuedAction(id, *commandActionType(c.command));
    ASSERT_FALSE(action.isEmpty()) << "nothing was queued";
    ASSERT_TRUE(sentOnce(action));
    EXPECT_EQ(watch.count(), 1u) << "one toast per action";
    const std::string therapist
        = target->freeTherapist ? target->freeTherapist->id.toStdString() : std::string();
    EXPECT_TRUE(c.onServer(serverAppointment(id), therapist)) << serverAppointment(id).dump();
}

INSTANTIATE_TEST_SUITE_P(
    Commands,
    DeskPanelCommandTest,
    ::testing::Values(
        PanelCommandCase{"confirm",
                         AppointmentCommand::confirm,
                         true,
                         Answer::confirm,
                         [](const Json &row, const std::string &) {
                             return recordText(row, "status") == "CONFIRMED";
                         }},
        PanelCommandCase{"checkIn",
                         AppointmentCommand::checkIn,
                         false,
                         Answer::none,
                         [](const Json &row, const std::string &) {
                             return !recordText(row, "checked_in_at").empty();
                         }},
        PanelCommandCase{"complete",
                         AppointmentCommand::complete,
                         false,
                         Answer::confirm,
                         [](const Json &row, const std::string &) {
                             return recordText(row, "status") == "COMPLETED";
                         }},
        PanelCommandCase{"noShow",
                         AppointmentCommand::noShow,
                         false,
                         Answer::noShowReason,
                         [](const Json &row, const std::string &) {
                             return recordText(row, "status") == "NO_SHOW"
                                    && recordText(row, "no_show_reason")
                                           == panel_texts::kNoShowReasonNoAnswer.toStdString();
                         }},
        PanelCommandCase{"cancel",
                         AppointmentCommand::cancel,
                         false,
                         Answer::cancelByPatient,
                         [](const Json &row, const std::string &) {
                             return recordText(row, "status") == "CANCELLED_BY_PATIENT"
                                    && recordText(row, "cancellation_reason")
                                           == panel_texts::kReasonIllness.toStdString();
                         }},
        PanelCommandCase{"swapTherapist",
                         AppointmentCommand::swapTherapist,
                         false,
                         Answer::otherTherapist,
                         [](const Json &row, const std::string &therapist) {
                             return !therapist.empty()
                                    && recordText(row, "therapist_profile_id") == therapist;
                         }}),
    [](const auto &info) { return std::string(info.param.name); });

// A visit that starts tomorrow: its panel and its menu offer «عدم حضور» (a patient who calls to
// say they will not come) but not «ثبت ورود», which waits for the visit's day.
TEST_F(DeskPanelEntryPointsTest, AVisitThatStartsTomorrowOffersTheNoShowButNotTheArrival)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    std::optional<FrontDeskDayGrid::Block> target;
    for (const FrontDeskDayGrid::Block &block : gridBlocks())
        if (!target && waitingAndSynced(block.appointment))
            target = block;
    ASSERT_TRUE(target) << "the demo clinic books waiting appointments today";
    const std::optional<Instant> start = target->appointment.startInstant();
    ASSERT_TRUE(start);
    // The day before, at the visit's hour: the grid still shows the visit's day.
    placeWorldAt(*start - std::chrono::hours(24));

    AppointmentSlideoverBody *panel = openPanelByClick(*target);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(reaches([&] {
        return panel->view().now < *start
               && panel->commandButton(AppointmentCommand::complete) != nullptr;
    }));
    EXPECT_NE(panel->commandButton(AppointmentCommand::noShow), nullptr);
    EXPECT_EQ(panel->commandButton(AppointmentCommand::checkIn), nullptr);
    closeAllDeskOverlays(m_view);
    ASSERT_TRUE(reaches([&] { return !shown<AppointmentSlideoverBody>(); }));

    // The menu by a right click on the same block.
    const auto menuShown = [&] {
        for (QMenu *menu : m_view->findChildren<QMenu *>())
            if (menu->objectName() == QLatin1String("appointmentContextMenu") && menu->isVisible())
                return menu;
        return static_cast<QMenu *>(nullptr);
    };
    revealInGrid(target->column, target->startMinute);
    const QRectF box = grid()->blockRect(grid()->blockOf(target->appointment.id));
    QTest::mouseClick(grid()->viewport(),
                      Qt::RightButton,
                      Qt::NoModifier,
                      (box.topLeft() + QPointF(24, 6)).toPoint());
    ASSERT_TRUE(reaches([&] { return menuShown() != nullptr; }));
    QStringList entries;
    for (const QAction *action : menuShown()->actions())
        if (!action->isSeparator())
            entries << action->text();
    menuShown()->close();
    EXPECT_TRUE(entries.contains(commandLabel(AppointmentCommand::noShow)))
        << entries.join(u'|').toStdString();
    EXPECT_FALSE(entries.contains(commandLabel(AppointmentCommand::checkIn)))
        << entries.join(u'|').toStdString();
}

// The panel's payment button, the amount due in cash, «باشه، ارسال شود»: the server records the
// cash payment of the appointment once. The undo offer is the payment's one toast.
TEST_F(DeskPanelEntryPointsTest, ACounterPaymentFromThePanelIsRecordedOnTheServerOnce)
{
    const std::optional<UnpaidBlock> unpaid = signInAtAnUnpaidBlockWithoutCredit();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(unpaid) << "the demo clinic books unpaid appointments today";
    const QString id = unpaid->block.appointment.id;
    const auto paymentsOf = [&] {
        std::vector<Json> out;
        for (const auto &record : m_clinic->records("payment_records"))
            if (recordText(record, "appointment_id") == id.toStdString())
                out.push_back(record);
        return out;
    };
    const std::size_t paymentsBefore = paymentsOf().size();

    TakePaymentPanel *payment = openTakePayment(
        unpaid->block, [](TakePaymentPanel *panel) { return panel->submitButton()->isEnabled(); });
    ASSERT_NE(payment, nullptr);
    EXPECT_FALSE(payment->creditBox()->isVisible());
    EXPECT_EQ(payment->state().method, QStringLiteral("CASH"));
    EXPECT_EQ(payment->state().amountDue, unpaid->due);
    const ToastWatch watch(toasts());
    QTest::mouseClick(payment->submitButton(), Qt::LeftButton);

    const QString action = queuedAction(id, QStringLiteral("RecordAppointmentCounterPayment"));
    ASSERT_FALSE(action.isEmpty()) << "nothing was queued";
    ASSERT_TRUE(sentOnce(action));
    EXPECT_EQ(watch.count(), 1u) << "one toast per payment";
    const std::vector<Json> payments = paymentsOf();
    ASSERT_EQ(payments.size(), paymentsBefore + 1);
    EXPECT_EQ(recordText(payments.back(), "method"), "CASH") << payments.back().dump();
    EXPECT_EQ(payments.back().value("amount", std::int64_t(0)), unpaid->due);
}

// Two desks: the other desk cancels the visit on the server while this one, not synced since,
// takes its money in cash from the panel. The server refuses the payment; once the conflict is
// settled with the server's version the cash is still in this desk's drawer: the payments list
// and the shift close-out keep it as money to return until it is marked given back.
TEST_F(DeskPanelEntryPointsTest, CashTakenForAVisitAnotherDeskCancelledStaysMoneyToReturn)
{
    const std::optional<UnpaidBlock> unpaid = signInAtAnUnpaidBlockWithoutCredit();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(unpaid) << "the demo clinic books unpaid appointments today";
    const QString id = unpaid->block.appointment.id;
    Json cancelled = *m_clinic->record("appointments", id.toStdString());
    cancelled["status"] = "CANCELLED_BY_CLINIC";
    m_clinic->injectUpsert("appointments", cancelled);

    TakePaymentPanel *payment = openTakePayment(
        unpaid->block, [](TakePaymentPanel *panel) { return panel->submitButton()->isEnabled(); });
    ASSERT_NE(payment, nullptr);
    QTest::mouseClick(payment->submitButton(), Qt::LeftButton);
    const QString action = queuedAction(id, QStringLiteral("RecordAppointmentCounterPayment"));
    ASSERT_FALSE(action.isEmpty()) << "nothing was queued";
    const auto listed = [&]() -> std::optional<PaymentListItem> {
        const PaymentMirrorPage *page = container().read(paymentsListProvider).value();
        if (!page)
            return std::nullopt;
        for (const PaymentListItem &item : page->items)
            if (item.id == action)
                return item;
        return std::nullopt;
    };
    ASSERT_TRUE(sendAllNow([&] {
        const auto item = listed();
        return item && item->saveState.kind == PaymentSaveKind::needsReview;
    }));

    const QString conflict
        = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT id FROM sync_conflicts WHERE"
                                     " client_action_id = '%1'), '')")
                          .arg(action))
              .toText();
    ASSERT_FALSE(conflict.isEmpty());
    testing::waitForTask(
        container()
            .read(outboxActionServiceProvider)
            ->resolveConflict(conflict, std::nullopt, QStringLiteral("keep_server")),
        std::chrono::milliseconds(kWaitMs));

    ASSERT_TRUE(reaches([&] {
        const auto item = listed();
        return item && item->saveState.kind == PaymentSaveKind::toReturn;
    })) << "the refused payment is listed as money to return";
    EXPECT_EQ(listed()->amount, unpaid->due);
    ASSERT_TRUE(reaches([&] {
        const ShiftCloseoutReport *report = container().read(shiftCloseoutReportProvider).value();
        return report && report->payments.toReturnCount == 1;
    })) << "and stays open work in the shift close-out";

    EXPECT_TRUE(testing::waitForTask(
        markPaymentMoneyReturned(container().read(paymentMirrorRepositoryProvider),
                                 container().read(db::localDatabaseProvider),
                                 container().read(clockProvider),
                                 action),
        std::chrono::milliseconds(kWaitMs)));
    EXPECT_TRUE(reaches([&] { return !listed(); })) << "given back, it leaves the list";
}

// ---- The payment openers -------------------------------------------------------------------

class DeskPaymentOpenersTest : public DeskPanelEntryPointsTest
{
protected:
    // The newest payment the server gave a reference code, with that code.
    struct MirroredPayment
    {
        QString id;
        QString referenceCode;
    };
    std::optional<MirroredPayment> paymentWithAReference() const
    {
        const auto value = [&](const char *column) {
            return mirrorValue(QStringLiteral("SELECT COALESCE((SELECT %1 FROM"
                                              " local_payment_records WHERE reference_code IS NOT"
                                              " NULL ORDER BY received_at DESC LIMIT 1), '')")
                                   .arg(QLatin1String(column)))
                .toText();
        };
        MirroredPayment found{value("id"), value("reference_code")};
        if (found.id.isEmpty() || found.referenceCode.isEmpty())
            return std::nullopt;
        return found;
    }

    // The payment's detail panel, once it shows the payment.
    PaymentDetailPanel *detailOf(const QString &paymentId)
    {
        PaymentDetailPanel *panel = nullptr;
        const bool shows = waitFor([&] {
            panel = shown<PaymentDetailPanel>();
            if (!panel || !panel->view().payment.hasValue())
                return false;
            const std::optional<PaymentListItem> &payment = *panel->view().payment.value();
            return payment && payment->id == paymentId;
        });
        return shows ? panel : nullptr;
    }

    static bool lists(const PaymentsScreen *screen, const QString &id)
    {
        if (!screen->table() || !screen->table()->isVisible())
            return false;
        const auto &rows = screen->table()->rows();
        return std::any_of(
            rows.begin(), rows.end(), [&](const PaymentListItem &item) { return item.id == id; });
    }

    // Clicks the table's row of the payment.
    ::testing::AssertionResult clickRowOf(DeskTable<PaymentListItem> *table, const QString &id)
    {
        return clickRow<PaymentListItem>(
            table, [&](const PaymentListItem &item) { return item.id == id; });
    }
};

// A row of the payments page, in the list of all payments and in today's, opens the payment's
// panel, whose link opens its appointment's.
TEST_F(DeskPaymentOpenersTest, APaymentsRowOpensItsPanelAndItsAppointmentLinkTheAppointment)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    root().router().go(QString::fromLatin1(desk_paths::kPayments));
    PaymentsScreen *screen = nullptr;
    ASSERT_TRUE(reaches([&] { return (screen = shown<PaymentsScreen>()) != nullptr; }));
    const struct
    {
        const char *name;
        int tab;
        std::function<DeskTable<PaymentListItem> *()> table;
    } cases[] = {
        {"all payments",
         0,
         [&] {
             return screen->table();
         }},
        {"today's payments",
         1,
         [&] {
             return screen->todayView()->table();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(screen->tabs(),
                          Qt::LeftButton,
                          Qt::NoModifier,
                          screen->tabs()->tabRect(c.tab).center());
        // A payment of an appointment, as the table lists it.
        std::optional<PaymentListItem> payment;
        ASSERT_TRUE(reaches([&] {
            DeskTable<PaymentListItem> *table = c.table();
            if (!table || !table->isVisible())
                return false;
            const auto &rows = table->rows();
            const auto found = std::find_if(rows.begin(), rows.end(), [](const auto &item) {
                return item.appointmentId.has_value();
            });
            if (found != rows.end())
                payment = *found;
            return payment.has_value();
        })) << "the demo clinic has payments of appointments, today's too";
        ASSERT_TRUE(clickRowOf(c.table(), payment->id));
        PaymentDetailPanel *detail = detailOf(payment->id);
        ASSERT_NE(detail, nullptr);

        ASSERT_NE(detail->appointmentLink(), nullptr);
        QTest::mouseClick(detail->appointmentLink(), Qt::LeftButton);
        EXPECT_TRUE(reaches([&] {
            const auto *panel = shown<AppointmentSlideoverBody>();
            return panel && panel->appointmentId() == *payment->appointmentId;
        }));
        closeAllDeskOverlays(m_view);
        ASSERT_TRUE(reaches(
            [&] { return !shown<PaymentDetailPanel>() && !shown<AppointmentSlideoverBody>(); }));
    }
}

// Ctrl+K, a payment's reference and Enter on the payment: the payments page filtered by it, whose
// row opens the payment's panel.
TEST_F(DeskPaymentOpenersTest, ThePalettesPaymentLeadsToItsRowAndPanel)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<MirroredPayment> payment = paymentWithAReference();
    ASSERT_TRUE(payment) << "the demo clinic's card payments carry references";
    ASSERT_TRUE(chooseInPalette(payment->referenceCode, [&](const PaletteHit &hit) {
        return hit.kind == PaletteHitKind::payment && hit.recordId == payment->id;
    }));

    PaymentsScreen *screen = nullptr;
    ASSERT_TRUE(reaches([&] {
        screen = shown<PaymentsScreen>();
        return path() == QLatin1String(desk_paths::kPayments) && screen
               && screen->searchBox()->text() == payment->referenceCode
               && lists(screen, payment->id);
    }));
    ASSERT_TRUE(clickRowOf(screen->table(), payment->id));
    EXPECT_NE(detailOf(payment->id), nullptr);
}

}  // namespace
}  // namespace navira::app
