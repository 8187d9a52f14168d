// A walk-in registered while the link is down turns out to be someone another desk registered
// meanwhile: the server answers the registration with PATIENT_DUPLICATE, and the receptionist
// keeps the server's patient on the outbox page. From then on she is booked and paid like anyone
// else, by keys and clicks on the composed desk against the fake clinic: the booking and the cash
// reach the server under the server's patient, nothing stops behind the closed registration, and
// nothing becomes money to return. The registration's answer is lost on its first send, so the
// server answers its repeat, once as a replay and once word for word as the first time.
#include "app/composed_desk_fixture.h"
#include "core/db/money_to_return.h"
#include "core/undo/desk_undo_coordinator.h"
#include "core/widgets/desk_switch.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/walk_in_slideover.h"

namespace navira::app {
namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 kSessionPrice = 1'500'000;

class DeskLinkedDuplicateTest :
    public ComposedDeskTest,
    public ::testing::WithParamInterface<test::RepeatAnswer>
{};

TEST_P(DeskLinkedDuplicateTest, APatientLinkedToTheServersDuplicateIsBookedAndPaidOnTheServer)
{
    m_clinic->answerRepeatsWith(GetParam());
    m_clinic->setSessionPrice(0, kSessionPrice);
    const std::optional<std::pair<int, int>> free = signInAtAFreeQuarterHour();
    if (!free)
        return;
    const auto [column, minute] = *free;

    // The link goes down, and a walk-in is registered from the walk-in panel without a booking.
    m_fakes.connectivity.changeKinds({"none"});
    ASSERT_TRUE(reaches([&] { return sync().state == DeskSyncState::offline; }));
    press(Qt::Key_W);
    WalkInSlideoverBody *walkIn = nullptr;
    ASSERT_TRUE(reaches([&] { return (walkIn = shown<WalkInSlideoverBody>()) != nullptr; }));
    ASSERT_TRUE(registerTheWalkIn(
        walkIn, QStringLiteral("مهسا"), QStringLiteral("رضایی"), QStringLiteral("09127770633")));
    ASSERT_TRUE(reaches(
        [&] { return walkIn->registered() && walkIn->withoutAppointmentButton()->isEnabled(); }));
    const QString localPatient = walkIn->registered()->patient.id;
    QTest::mouseClick(walkIn->withoutAppointmentButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return !shown<WalkInSlideoverBody>(); }));
    const QString registration = queuedActionId("CreatePatient");
    ASSERT_FALSE(registration.isEmpty());

    // Meanwhile another desk registers her on the server, with the same mobile.
    const std::string phone
        = mirrorValue(QStringLiteral("SELECT json_extract(payload_json, '$.phone') FROM"
                                     " sync_outbox WHERE client_action_id = '%1'")
                          .arg(registration))
              .toText()
              .toStdString();
    ASSERT_FALSE(phone.empty());
    Json other = m_clinic->records("patients").front();
    const std::string serverPatient = "7d2e4c1a-5b3f-4a8e-9c6d-1f0e2b3a4c5d";
    other["id"] = serverPatient;
    other["phone"] = phone;
    other["first_name"] = "مهسا";
    other["last_name"] = "رضایی";
    other["display_name"] = "مهسا رضایی";
    other["file_number"] = "P-7733";
    m_clinic->injectUpsert("patients", other);

    // The link is back; the registration reaches the server, whose answer is lost, and is sent
    // again: the server's duplicate.
    m_clinic->failNextPush(test::PushFault::DropAfterApplying);
    m_fakes.connectivity.changeKinds({"ethernet"});
    m_world->advance(DeskUndoCoordinator::kWindow + std::chrono::seconds(1));
    ASSERT_TRUE(reaches([&] {
        sendOffered({registration});
        return outboxStatus(registration) == u"conflicted" && !syncRunning()
               && sync().activity == DeskSyncActivity::idle;
    })) << outboxStatus(registration).toStdString()
        << " " << where();
    EXPECT_GE(pushesOf(registration), 2u) << "sent again after its answer was lost";

    // The server's patient kept on the outbox page.
    ASSERT_TRUE(openFromSidebar(desk_paths::kConflicts));
    ASSERT_TRUE(keepTheServersVersion(registration));
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COALESCE((SELECT server_id FROM sync_id_maps"
                                         " WHERE local_id = '%1'), '')")
                              .arg(localPatient))
                  .toText()
                  .toStdString(),
              serverPatient);

    // She is booked on free time from the booking panel at the tariff's price, and pays the
    // session in cash at the counter.
    ASSERT_TRUE(openFromSidebar(desk_paths::kFrontDesk));
    ASSERT_TRUE(reaches([&] { return frontDesk() && !frontDesk()->dayGrid()->blocks().empty(); }));
    ASSERT_TRUE(openEmptySlotMenu(column, minute));
    press(Qt::Key_N);
    BookingSlideoverBody *bookingPanel = nullptr;
    ASSERT_TRUE(reaches([&] { return (bookingPanel = shown<BookingSlideoverBody>()) != nullptr; }));
    const QString patient = QString::fromStdString(serverPatient);
    ASSERT_TRUE(pickPatient(bookingPanel->patientPicker(), patient));
    ASSERT_TRUE(reaches([&] {
        return bookingPanel->formState().patient && bookingPanel->formState().patient->id == patient
               && bookingPanel->defaultPriceSwitch()->isVisible()
               && bookingPanel->defaultPriceSwitch()->isChecked();
    }));
    QTest::mouseClick(bookingPanel->defaultPriceSwitch(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        return !bookingPanel->formState().useDefaultPrice
               && bookingPanel->saveButton()->isEnabled();
    }));
    QTest::mouseClick(bookingPanel->saveButton(), Qt::LeftButton);
    const QString booking = queuedActionId("CreateAppointment");
    ASSERT_FALSE(booking.isEmpty());
    const QString appointment
        = mirrorValue(QStringLiteral("SELECT entity_id FROM sync_outbox WHERE client_action_id"
                                     " = '%1'")
                          .arg(booking))
              .toText();
    std::optional<FrontDeskDayGrid::Block> block;
    ASSERT_TRUE(reaches([&] {
        if (shown<BookingSlideoverBody>())
            return false;
        for (const FrontDeskDayGrid::Block &b : gridBlocks())
            if (b.appointment.id == appointment)
                block = b;
        return block.has_value();
    })) << "the booking stands on the grid";
    TakePaymentPanel *payment = openTakePayment(
        *block, [](TakePaymentPanel *p) { return p->submitButton()->isEnabled(); });
    ASSERT_TRUE(payment);
    ASSERT_EQ(payment->state().amountDue, kSessionPrice);
    QTest::mouseClick(payment->submitButton(), Qt::LeftButton);
    const QString paid = queuedActionId(db::kCounterPaymentAction);
    ASSERT_FALSE(paid.isEmpty());

    // Both reach the server, under the server's patient; neither waits on the closed
    // registration.
    const auto settled = [&](const QString &action) {
        const QString status = outboxStatus(action);
        return !status.isEmpty() && status != u"queued" && status != u"pushing"
               && status != u"failed";
    };
    ASSERT_TRUE(reaches([&] {
        sendOffered({booking, paid});
        return settled(booking) && settled(paid) && !syncRunning()
               && sync().activity == DeskSyncActivity::idle;
    })) << outboxStatus(booking).toStdString()
        << " " << outboxStatus(paid).toStdString();
    EXPECT_EQ(outboxStatus(booking), QStringLiteral("accepted"));
    EXPECT_EQ(outboxStatus(paid), QStringLiteral("accepted"));
    const auto verdict = m_clinic->actionVerdict(booking.toStdString());
    ASSERT_TRUE(verdict);
    const auto served = m_clinic->record("appointments", recordText(*verdict, "entity_id"));
    ASSERT_TRUE(served);
    EXPECT_EQ(recordText(*served, "patient_id"), serverPatient);
    ASSERT_TRUE(m_clinic->actionVerdict(paid.toStdString()));
    EXPECT_EQ(recordText(*m_clinic->actionVerdict(paid.toStdString()), "status"), "accepted");
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM money_to_return WHERE"
                                         " client_action_id = '%1'")
                              .arg(paid))
                  .toInt64(),
              0)
        << "the cash is takings, not money to return";
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM patients WHERE id IN ('%1', '%2')")
                              .arg(localPatient, patient))
                  .toInt64(),
              1)
        << "listed once";
}

INSTANTIATE_TEST_SUITE_P(RepeatAnswers,
                         DeskLinkedDuplicateTest,
                         ::testing::Values(test::RepeatAnswer::DuplicateReplay,
                                           test::RepeatAnswer::FirstVerdict),
                         [](const auto &info) { return test::repeatAnswerName(info.param); });

}  // namespace
}  // namespace navira::app
