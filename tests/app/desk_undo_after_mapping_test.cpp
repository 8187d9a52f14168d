// The undo offer of an action whose record the server has since named, on the composed desk by
// keys and clicks against the fake clinic: the undo acts on the record under the server's id.
#include "app/composed_desk_fixture.h"

#include "core/widgets/desk_switch.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/presentation/take_payment_panel.h"

#include <QLabel>
#include <QPushButton>

namespace navira::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

class DeskUndoAfterMappingTest : public ComposedDeskTest
{
protected:
    FrontDeskDayGrid *grid() const { return frontDesk()->dayGrid(); }

    // The receptionist's minutes pass: on the world's clock (the outbox's holds) and on the
    // test's (the undo windows' timers) alike.
    void minutesPass(std::chrono::seconds by)
    {
        m_world->advance(by);
        m_clock.advance(by);
    }

    std::optional<FrontDeskDayGrid::Block> blockOf(const QString &appointmentId)
    {
        std::optional<FrontDeskDayGrid::Block> found;
        waitFor([&] {
            for (const FrontDeskDayGrid::Block &block : grid()->blocks())
                if (block.appointment.id == appointmentId)
                    found = block;
            return found.has_value();
        });
        return found;
    }

    // The undo offers' cards on the screen, found by their «برگرداندن».
    std::vector<DeskToastCard *> offerCardsShown() const
    {
        std::vector<DeskToastCard *> cards;
        for (DeskToastCard *card : m_view->findChildren<DeskToastCard *>())
            if (card->isVisible() && undoButtonOf(card))
                cards.push_back(card);
        return cards;
    }
    // The card of the newest action still offered.
    DeskToastCard *newestOfferCard() const
    {
        DeskToastCard *newest = nullptr;
        for (DeskToastCard *card : offerCardsShown())
            if (!newest || card->toastId() > newest->toastId())
                newest = card;
        return newest;
    }
    static QAbstractButton *undoButtonOf(DeskToastCard *card)
    {
        for (QAbstractButton *button : card->actionButtons())
            if (button->text() == undo_texts::kUndoAction)
                return button;
        return nullptr;
    }
    // The pointer rests on the card, as a hand on the mouse waiting to press it: its life
    // stands still, whatever the machine's clock does meanwhile.
    ::testing::AssertionResult restOn(QPointer<DeskToastCard> card)
    {
        return reachesHolding(card, [] { return true; });
    }
    // Waits for `done` with the pointer kept on the card, as a hand on the mouse follows the card
    // it means to press: a card that leaves the stack moves the others, and one that slides from
    // under the pointer would live on the machine's time again, however long the wait.
    ::testing::AssertionResult reachesHolding(const QPointer<DeskToastCard> &card,
                                              const std::function<bool()> &done)
    {
        const bool reached = waitFor([&] {
            if (!card)
                return true;
            if (!card->isLifePaused())
                QTest::mouseMove(card, card->rect().center());
            return card && card->isLifePaused() && done();
        });
        if (!card)
            return ::testing::AssertionFailure() << "the offer went";
        if (!reached)
            return ::testing::AssertionFailure()
                   << "the pointer does not hold the offer, or " << where();
        return ::testing::AssertionSuccess();
    }

    bool noPanelOpen() const
    {
        const DeskOverlayHost *host = DeskOverlayHost::find(m_desk->root());
        return !host || host->findChildren<DeskOverlayRoute *>().isEmpty();
    }
    qint64 count(const QString &query) const { return mirrorValue(query).toInt64(); }
    QString statusOf(const QString &action) const
    {
        return mirrorValue(QStringLiteral("SELECT COALESCE((SELECT status FROM sync_outbox WHERE"
                                          " client_action_id = '%1'), '')")
                               .arg(action))
            .toText();
    }
};

// A patient who walks in is booked into a free quarter hour at the therapist's price and pays in
// cash ten seconds later. The booking's window ends first: it is sent and the server accepts it
// under its own id. Inside the payment's window the receptionist presses «برگرداندن» on the
// payment's toast: the mirror holds the appointment once, under the server's id, unpaid, with
// «دریافت پرداخت» offered again and nothing left to send, through a later run too; the server has
// the booking once and no payment.
TEST_F(DeskUndoAfterMappingTest, APaymentUndoneAfterItsBookingWasMappedLeavesTheServersRowUnpaid)
{
    const std::optional<std::pair<int, int>> free = signInAtAFreeQuarterHour();
    if (!free)
        return;
    const auto [column, minute] = *free;
    const QString patientId
        = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT id FROM patients WHERE"
                                     " display_name IS NOT NULL ORDER BY display_name LIMIT 1),"
                                     " '')"))
              .toText();
    ASSERT_FALSE(patientId.isEmpty());
    m_clinic->setPatientCredit(patientId.toStdString(), 0);
    const auto bookedOnServer = [&] {
        std::set<std::string> ids;
        for (const auto &appointment : m_clinic->records("appointments"))
            if (recordText(appointment, "patient_id") == patientId.toStdString())
                ids.insert(recordText(appointment, "id"));
        return ids;
    };
    const std::set<std::string> bookedBefore = bookedOnServer();
    // From here the world's time moves only as the test says: the booking's window ends while
    // the payment's runs, however long the machine takes between them.
    m_world->stop();

    // The booking: the menu on free time, N, the patient, the therapist's price taken as it
    // stands now, «ثبت نوبت».
    ASSERT_TRUE(openEmptySlotMenu(column, minute));
    press(Qt::Key_N);
    BookingSlideoverBody *booking = nullptr;
    ASSERT_TRUE(reaches([&] { return (booking = shown<BookingSlideoverBody>()) != nullptr; }));
    ASSERT_TRUE(pickPatient(booking->patientPicker(), patientId));
    ASSERT_TRUE(reaches([&] {
        return booking->formState().patient && booking->saveButton()->isEnabled()
               && booking->defaultPriceSwitch()->isVisible();
    }));
    QTest::mouseClick(booking->defaultPriceSwitch(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return !booking->formState().useDefaultPrice; }));
    QTest::mouseClick(booking->saveButton(), Qt::LeftButton);
    const QString booked = queuedActionId("CreateAppointment");
    ASSERT_FALSE(booked.isEmpty());
    ASSERT_TRUE(reaches([&] { return noPanelOpen(); })) << "the booking panel stays";
    const QString local = mirrorValue(QStringLiteral("SELECT entity_id FROM sync_outbox WHERE"
                                                     " client_action_id = '%1'")
                                          .arg(booked))
                              .toText();

    // Ten seconds later, the cash: the block's panel, «دریافت پرداخت», the whole amount.
    minutesPass(10s);
    const std::optional<FrontDeskDayGrid::Block> block = blockOf(local);
    ASSERT_TRUE(block);
    TakePaymentPanel *payment = openTakePayment(
        *block, [](TakePaymentPanel *panel) { return panel->submitButton()->isEnabled(); });
    ASSERT_NE(payment, nullptr);
    ASSERT_EQ(payment->state().method, QStringLiteral("CASH"));
    const int beforePayment = DeskToastController::lastId();
    QTest::mouseClick(payment->submitButton(), Qt::LeftButton);
    // The payment's offer, the newest one, held by the pointer as soon as it shows: an offer
    // lives on the machine's time until then (the booking's may have gone by now on a slow
    // machine; its window runs on regardless).
    QPointer<DeskToastCard> offer;
    ASSERT_TRUE(reaches([&] {
        offer = newestOfferCard();
        return offer && offer->toastId() > beforePayment;
    }));
    ASSERT_TRUE(restOn(offer));
    const QString paid = queuedActionId("RecordAppointmentCounterPayment");
    ASSERT_FALSE(paid.isEmpty());
    ASSERT_EQ(
        mirrorValue(QStringLiteral("SELECT is_paid FROM appointments WHERE id = '%1'").arg(local))
            .toInt64(),
        1);

    // The booking's window ends (the payment's has nine seconds to run): it is sent, and the
    // server accepts it under its own id.
    minutesPass(21s);
    std::string server;
    ASSERT_TRUE(reachesHolding(offer, [&] {
        const auto verdict = m_clinic->actionVerdict(booked.toStdString());
        if (!verdict)
            return false;
        server = recordText(*verdict, "entity_id");
        return statusOf(booked) == u"accepted" && sync().activity == DeskSyncActivity::idle
               && !syncRunning();
    }));
    const QString serverId = QString::fromStdString(server);
    ASSERT_NE(serverId, local) << "the server gives a booking its own id";
    ASSERT_EQ(statusOf(paid), QStringLiteral("queued")) << "the payment left in its window";
    ASSERT_TRUE(restOn(offer));

    // «برگرداندن» on the payment's toast.
    ASSERT_TRUE(clickOnCard(undoButtonOf(offer)));
    ASSERT_TRUE(reaches([&] {
        return statusOf(paid).isEmpty() && sync().activity == DeskSyncActivity::idle
               && !syncRunning();
    })) << where();
    // A later run changes none of it.
    syncWhenDue();

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM appointments WHERE id IN ('%1', '%2')")
                        .arg(local, serverId)),
              1)
        << "the appointment is listed twice";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM appointments WHERE id = '%1' AND"
                                   " is_paid = 0 AND amount_paid = 0 AND payment_method IS NULL")
                        .arg(serverId)),
              1)
        << "the server's appointment is not unpaid";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM appointments WHERE sync_state <> 'clean'"
                                   " AND sync_state <> 'deleted'")),
              0)
        << "a row is left unsent";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE status NOT IN"
                                   " ('accepted', 'adjusted')")),
              0);
    // The panels of the payment closed, the appointment's opened again from the grid.
    closeAllDeskOverlays(m_desk->root());
    ASSERT_TRUE(reaches([&] { return noPanelOpen(); }));
    const std::optional<FrontDeskDayGrid::Block> after = blockOf(serverId);
    ASSERT_TRUE(after);
    const QPointer<AppointmentSlideoverBody> panel = openPanelByClick(*after);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(reaches([&] { return panel && panel->takePaymentButton() != nullptr; }))
        << "«دریافت پرداخت» is not offered again";
    EXPECT_EQ(panel->takePaymentButton()->text(), appointment_panel_texts::kTakePayment);

    EXPECT_EQ(pushesOf(booked), 1u);
    EXPECT_EQ(pushesOf(paid), 0u);
    std::set<std::string> made;
    for (const std::string &id : bookedOnServer())
        if (!bookedBefore.count(id))
            made.insert(id);
    EXPECT_EQ(made, std::set<std::string>{server}) << "the server holds the booking once";
    const auto onServer = m_clinic->record("appointments", server);
    ASSERT_TRUE(onServer);
    EXPECT_FALSE(onServer->value("is_paid", false));
    for (const auto &record : m_clinic->records("payment_records"))
        EXPECT_NE(recordText(record, "appointment_id"), server) << "the server holds a payment";
}

}  // namespace
}  // namespace navira::app
