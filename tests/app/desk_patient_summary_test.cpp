// The composed desk against the fake clinic over real HTTP: what the patients list shows of a
// patient's appointments after the desk books and cancels them, the sync chip when the server
// stops answering, and a counter payment taken from the appointment panel and sent at once.
#include "app/composed_desk_fixture.h"
#include "core/screen/desk_feature_registry.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/presentation/patient_slideover.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "features/shell/presentation/desktop_shell.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shell/shell_texts.h"
#include "support/fake_clinic_server/request_latch.h"

#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

namespace navira::app {
namespace {

class DeskPatientSummaryTest : public ComposedDeskTest
{
protected:
    std::shared_ptr<AppointmentActions> actions() const
    {
        return container().read(appointmentActionsProvider);
    }
    FrontDeskDayGrid *grid() const { return frontDesk()->dayGrid(); }

    std::optional<FrontDeskDayGrid::Block> firstColumnBlock() const
    {
        if (grid()->blocks().empty())
            return std::nullopt;
        return grid()->blocks().front();
    }
    // The first quarter hour, at least a quarter hour ahead of now, at which the therapist has
    // half an hour free on the server: later in the day, or on a later one when the clinic's day
    // is nearly over (the test runs at any hour).
    std::optional<Instant> freeStartFor(const QString &therapistId) const
    {
        std::vector<std::pair<Instant, Instant>> busy;
        for (const auto &row : m_clinic->records("appointments")) {
            const std::string status = row.value("status", std::string());
            if (QString::fromStdString(row.value("therapist_profile_id", std::string()))
                    != therapistId
                || status.rfind("CANCELLED", 0) == 0 || status == "RESCHEDULED"
                || status == "NO_SHOW")
                continue;
            const auto from
                = Instant::parseIso(QString::fromStdString(row.value("start_at", std::string())));
            const auto to
                = Instant::parseIso(QString::fromStdString(row.value("end_at", std::string())));
            if (from && to)
                busy.emplace_back(*from, *to);
        }
        constexpr qint64 kQuarter = 15 * 60;
        qint64 at = (worldNow().toUnixSeconds() / kQuarter + 2) * kQuarter;
        for (int step = 0; step < 7 * 96; ++step, at += kQuarter) {
            const Instant from = Instant::fromUnixSeconds(at);
            const Instant to = Instant::fromUnixSeconds(at + 30 * 60);
            if (std::none_of(busy.begin(), busy.end(), [&](const auto &other) {
                    return other.first < to && from < other.second;
                }))
                return from;
        }
        return std::nullopt;
    }

    // The patient's panel, opened as the palette and the list open it.
    PatientSlideoverBody *openPatient(const QString &id)
    {
        container()
            .read(deskFeatureRegistryProvider)
            ->openRecord(DeskRecordKind::patient, container(), frontDesk(), id);
        PatientSlideoverBody *panel = nullptr;
        waitFor([&] {
            panel = m_view->findChild<PatientSlideoverBody *>();
            return panel && panel->view().item;
        });
        return panel;
    }

    SyncStatusStrip *chip() const
    {
        auto *shell = m_view->findChild<DesktopShell *>();
        return shell ? shell->syncStrip() : nullptr;
    }
    bool chipSaysOnline() const
    {
        return chip() && chip()->label().startsWith(shell_texts::kSyncOnlinePrefix);
    }
    bool chipSaysOffline() const
    {
        return chip() && chip()->label().startsWith(shell_texts::kSyncOffline);
    }
};

// A patient with nothing booked ahead: booked at the desk and sent, the patient's panel and the
// list name the new appointment as the next one, and its therapist; cancelled and sent, the next
// appointment is gone again. Each time without waiting for a later timed run.
TEST_F(DeskPatientSummaryTest, TheNextAppointmentFollowsABookingAndItsCancellation)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<FrontDeskDayGrid::Block> first = firstColumnBlock();
    ASSERT_TRUE(first);
    const std::optional<Instant> start = freeStartFor(first->appointment.therapistId);
    ASSERT_TRUE(start);
    ASSERT_GT(*start, worldNow());

    // A patient the server sent, with no appointment ahead.
    QString patientId;
    for (const auto &patient : m_clinic->records("patients")) {
        if (!patient.value("next_appointment_at", nlohmann::ordered_json()).is_null())
            continue;
        patientId = QString::fromStdString(patient.value("id", std::string()));
        if (mirrorValue(
                QStringLiteral("SELECT COUNT(*) FROM patients WHERE id = '%1'").arg(patientId))
                .toInt64()
            == 1)
            break;
        patientId.clear();
    }
    ASSERT_FALSE(patientId.isEmpty()) << "the demo clinic has patients with nothing booked";
    PatientSlideoverBody *panel = openPatient(patientId);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->view().item->nextAppointmentAt);

    AppointmentBooking booking;
    booking.patientId = patientId;
    booking.patientDisplayName = panel->view().item->displayName;
    booking.patientFileNumber = panel->view().item->fileNumber;
    booking.therapistId = first->appointment.therapistId;
    booking.startAt = *start;
    booking.durationMinutes = 30;
    booking.clientGeneratedSlot = true;
    booking.priceLeftToServer = true;
    const CreatedAppointment created = testing::waitForTask(actions()->createAppointment(booking));
    ASSERT_TRUE(sent({created.actionId}));
    const auto served = m_clinic->record("patients", patientId.toStdString());
    ASSERT_TRUE(served);
    ASSERT_TRUE(served->value("next_appointment_at", nlohmann::ordered_json()).is_string())
        << "the server keeps the patient's summary";

    // The panel follows without another run.
    ASSERT_TRUE(reaches(
        [&] { return panel->view().item && panel->view().item->nextAppointmentAt == *start; }));
    EXPECT_TRUE(panel->view().item->primaryTherapistName.has_value());
    const auto listed = [&] {
        const std::vector<PatientListItem> items = testing::waitForTask(
            container().read(patientListRepositoryProvider)->itemsWithIds({patientId}));
        return items.empty() ? std::optional<PatientListItem>() : items.front();
    };
    ASSERT_TRUE(listed());
    EXPECT_EQ(listed()->nextAppointmentAt, std::optional<Instant>(*start));

    // Cancelled at the desk: nothing ahead again.
    const std::string serverId = m_clinic->actionVerdict(created.actionId.toStdString())
                                     ->value("entity_id", std::string());
    const QString cancel = testing::waitForTask(actions()->cancel(
        CancelActor::patient, QString::fromStdString(serverId), QStringLiteral("بیماری")));
    ASSERT_TRUE(sent({cancel}));
    ASSERT_TRUE(m_clinic->record("patients", patientId.toStdString())
                    ->value("next_appointment_at", nlohmann::ordered_json())
                    .is_null());
    ASSERT_TRUE(
        reaches([&] { return panel->view().item && !panel->view().item->nextAppointmentAt; }));
    EXPECT_FALSE(listed()->nextAppointmentAt);
}

// The server stops answering in the middle of a run: the chip stops saying online as soon as a
// request fails, while the run still waits, and says online again only once one reaches it.
TEST_F(DeskPatientSummaryTest, TheSyncChipGoesOfflineAtTheFirstRequestThatFails)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return chipSaysOnline(); })) << chip()->label().toStdString();

    // The next pull hangs on the server; every other request is dropped unanswered.
    test::RequestLatch pullArrived;
    test::RequestLatch released;
    std::atomic<bool> failing{true};
    // The held pull goes on when the test says so, or when the case ends early (and the server
    // no longer calls into this frame): it is never released by a time that a slow machine
    // could reach first.
    const auto releaseOnExit = qScopeGuard([&] {
        m_clinic->setRequestGate({});
        m_clinic->setAnswerRewrite({});
        released.arrive();
    });
    m_clinic->setRequestGate([&](const test::RecordedRequest &request) {
        if (failing && request.path == "/v1/desktop/offline/delta") {
            pullArrived.arrive();
            released.waitFor(1, std::chrono::milliseconds(kWaitMs) * 2);
        }
    });
    m_clinic->setAnswerRewrite([&](const test::RecordedRequest &, test::CannedReply &reply) {
        if (failing)
            reply.dropConnection = true;
    });
    QTest::mouseClick(chip()->syncButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return pullArrived.arrivals() == 1 && syncRunning(); }));

    // A request of the desk fails while the run still waits for its pull: a patient's panel
    // asks the server for the patient's credit.
    const std::size_t before = m_server.requestCount();
    const QString patientId
        = QString::fromStdString(m_clinic->records("patients").front().value("id", std::string()));
    container()
        .read(deskFeatureRegistryProvider)
        ->openRecord(DeskRecordKind::patient, container(), frontDesk(), patientId);
    ASSERT_TRUE(reaches([&] { return m_server.requestCount() > before; }));
    EXPECT_TRUE(reaches([&] { return chipSaysOffline(); })) << chip()->label().toStdString();
    EXPECT_TRUE(syncRunning()) << "the run still waits for its pull";

    // The pull is dropped too: the run ends offline, and the chip stays so.
    released.arrive();
    ASSERT_TRUE(reaches([&] { return !syncRunning(); }));
    EXPECT_TRUE(chipSaysOffline()) << chip()->label().toStdString();

    // The server answers again: the next run shows the desk online.
    failing = false;
    testing::waitForTask(container().notifier(syncControllerProvider).syncNow());
    EXPECT_TRUE(reaches([&] { return chipSaysOnline(); })) << chip()->label().toStdString();
    m_clinic->setRequestGate({});
    m_clinic->setAnswerRewrite({});
}

// A counter payment taken from the appointment panel's money card and sent with the undo toast's
// "send now" reaches the server once, and the appointment is paid there.
TEST_F(DeskPatientSummaryTest, ACounterPaymentSentNowReachesTheServerOnce)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    // A block that may still be paid.
    std::optional<FrontDeskDayGrid::Block> block;
    for (const FrontDeskDayGrid::Block &candidate : grid()->blocks()) {
        if (!candidate.flags.movable)
            continue;
        const qint64 due
            = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT final_amount - amount_paid FROM "
                                         "appointments WHERE id = '%1' AND is_paid = 0), 0)")
                              .arg(candidate.appointment.id))
                  .toInt64();
        if (due > 0) {
            block = candidate;
            break;
        }
    }
    ASSERT_TRUE(block) << "the demo clinic books unpaid appointments today";
    const std::string id = block->appointment.id.toStdString();

    // The block opens its panel; its payment button the take-payment panel.
    grid()->setColumnOffset(std::min(block->column * kGridColumnWidth, grid()->maxColumnOffset()));
    grid()->verticalScrollBar()->setValue(int(block->startMinute * grid()->pixelsPerMinute())
                                          - 100);
    const QRectF box = grid()->blockRect(grid()->blockOf(block->appointment.id));
    QTest::mouseClick(grid()->viewport(),
                      Qt::LeftButton,
                      Qt::NoModifier,
                      (box.topLeft() + QPointF(24, 6)).toPoint());
    AppointmentSlideoverBody *panel = nullptr;
    ASSERT_TRUE(reaches([&] {
        panel = shown<AppointmentSlideoverBody>();
        return panel && panel->takePaymentButton();
    }));
    QTest::mouseClick(panel->takePaymentButton(), Qt::LeftButton);
    TakePaymentPanel *payment = nullptr;
    ASSERT_TRUE(reaches([&] { return (payment = shown<TakePaymentPanel>()); }));
    ASSERT_FALSE(payment->methodTiles().empty());
    QTest::mouseClick(payment->methodTiles().front(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return payment->submitButton()->isEnabled(); }));
    QTest::mouseClick(payment->submitButton(), Qt::LeftButton);

    // The undo toast's "send now": the server takes the payment once.
    ASSERT_TRUE(sendNow());
    const auto payments = [&] {
        std::size_t count = 0;
        for (const auto &row : m_clinic->records("payment_records"))
            count += row.value("appointment_id", std::string()) == id ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(reaches([&] { return payments() > 0 && !syncRunning(); }))
        << "pending " << sync().pendingCount;
    EXPECT_EQ(payments(), 1u);
    EXPECT_TRUE(m_clinic->record("appointments", id)->value("is_paid", false));
    EXPECT_EQ(sync().pendingCount, 0);
}

}  // namespace
}  // namespace navira::app
