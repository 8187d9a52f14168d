// A counter payment taken offline on an appointment: the payments page lists it at once as
// unsent, sync sends it over real HTTP to the fake clinic server, which records it once, and the
// page then lists it once, as the server's row, synced.

#include "support/screen/desk_screen_fixture.h"
#include "support/sync/sync_end_to_end_fixture.h"

#include "core/db/local_database_providers.h"
#include "core/state/sync_refresh_counter.h"
#include "core/time/clinic_time_providers.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/payments/application/payment_providers.h"
#include "features/payments/presentation/payments_screen.h"

#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace navira {
namespace {

QCoro::Task<> noPaymentSyncRequest()
{
    co_return;
}

class PaymentSyncTest : public SyncEndToEndFixture
{
public:
    PaymentSyncTest()
    {
        pipeline = std::make_shared<DeskActionPipeline>(
            database, realOutbox, DeskUndoOffers([](DeskUndoTicket) {}), [] {
                return noPaymentSyncRequest();
            });
    }
    ~PaymentSyncTest() override { ui.closeWindow(); }

    // An appointment of the bootstrap that still has money due.
    std::optional<std::pair<std::string, qint64>> unpaidAppointment() const
    {
        for (const json::Json &row : bootstrappedAppointments) {
            const qint64 due
                = row.value("final_amount", qint64(0)) - row.value("amount_paid", qint64(0));
            const std::string status = row.value("status", std::string());
            if (due > 0 && !row.value("is_paid", false) && status != "CANCELLED"
                && status != "NO_SHOW")
                return std::pair{row["id"].get<std::string>(), due};
        }
        return std::nullopt;
    }

    std::size_t serverPaymentsFor(const std::string &appointment) const
    {
        std::size_t count = 0;
        for (const json::Json &row : clinic->records("payment_records")) {
            if (row.value("appointment_id", std::string()) == appointment)
                ++count;
        }
        return count;
    }

    state::ProviderContainer container;
    testing::DeskScreenFixture ui;
    std::shared_ptr<DeskActionPipeline> pipeline;
};

TEST_F(PaymentSyncTest, AnOfflineCounterPaymentShowsUnsentThenOnceAsTheServersRow)
{
    const auto unpaid = unpaidAppointment();
    ASSERT_TRUE(unpaid) << "the demo clinic has no unpaid appointment";
    const auto &[appointment, due] = *unpaid;
    const std::size_t before = serverPaymentsFor(appointment);

    AppointmentActions::Collaborators with;
    with.database = database;
    with.pipeline = pipeline;
    with.clock = clock;
    with.serverTime = std::make_shared<ServerTime>(clock);
    with.syncRequest = [] {
        return noPaymentSyncRequest();
    };
    with.newId = [] {
        return QStringLiteral("unused");
    };
    AppointmentActions actions(std::move(with));
    const QString actionId = await(actions.recordPayment(due,
                                                         QString::fromStdString(appointment),
                                                         QStringLiteral("CASH"),
                                                         QStringLiteral("پرداخت در پذیرش")));

    container.overrideWithValue(db::localDatabaseProvider, database);
    container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
    container.overrideWithValue(deviceStaffNamesProvider, PaymentStaffNames{});
    ui.installToastSink(container);
    auto *screen = new PaymentsScreen(container, QString());
    screen->bind();
    ui.show(screen);
    const auto listed = [&]() {
        std::vector<PaymentListItem> found;
        if (const PaymentMirrorPage *page = screen->view().list.value()) {
            for (const PaymentListItem &item : page->items) {
                if (item.appointmentId == QString::fromStdString(appointment) && item.amount == due
                    && item.method == u"CASH")
                    found.push_back(item);
            }
        }
        return found;
    };
    ui.waitUntil([&] { return listed().size() == 1; });
    EXPECT_EQ(listed()[0].id, actionId);
    EXPECT_EQ(listed()[0].saveState.kind, PaymentSaveKind::pending);
    // Unsent, it shows in the table of the page too.
    bool inTable = false;
    for (const PaymentListItem &row : screen->table()->rows())
        inTable = inTable || row.id == actionId;
    EXPECT_TRUE(inTable);

    // The undo window passes; the first run pushes, the next one pulls the server's row.
    clock->advance(std::chrono::seconds(31));
    const SyncRunSummary pushed = await(engine->syncNow());
    EXPECT_EQ(pushed.rejected + pushed.conflicted, 0);
    await(engine->syncNow());
    // As the sync controller does after every run that reached the server.
    raiseSyncRefresh(container);
    EXPECT_EQ(serverPaymentsFor(appointment), before + 1);

    ui.waitUntil([&] {
        const auto now = listed();
        return now.size() == 1 && !now[0].clientActionId;
    });
    const std::vector<PaymentListItem> after = listed();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].saveState.kind, PaymentSaveKind::synced);
    EXPECT_TRUE(after[0].reference.has_value());
    EXPECT_TRUE(after[0].canPrint());
    // Exactly one push of the payment reached the server.
    int pushedPayments = 0;
    for (const auto &request : requestsTo(kFakePushPath)) {
        const json::Json body = json::Json::parse(request.body);
        for (const json::Json &action : body["actions"])
            pushedPayments += action["action_type"] == "RecordAppointmentCounterPayment";
    }
    EXPECT_EQ(pushedPayments, 1);
}

}  // namespace
}  // namespace navira
