// A counter payment taken offline on an appointment: the payments page lists it at once as
// unsent, sync sends it over real HTTP to the fake clinic server, which records it once, and the
// page then lists it once, as the server's row, synced.

#include "support/printed_page.h"
#include "support/screen/desk_screen_fixture.h"
#include "support/sync/sync_end_to_end_fixture.h"

#include "core/db/local_database_providers.h"
#include "core/state/sync_refresh_counter.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/outbox_review/application/outbox_action_service.h"
#include "features/payments/application/payment_providers.h"
#include "features/payments/domain/payment_printouts.h"
#include "features/payments/presentation/payment_panels.h"
#include "features/payments/presentation/payments_screen.h"
#include "features/shift_closeout/domain/shift_closeout_report.h"

#include <QPointer>
#include <QRegularExpression>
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

    AppointmentActions appointmentActions()
    {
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
        return AppointmentActions(std::move(with));
    }

    // The payments page over this fixture's mirror, shown.
    PaymentsScreen *openPayments()
    {
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        container.overrideWithValue(deviceStaffNamesProvider, PaymentStaffNames{});
        ui.installToastSink(container);
        auto *screen = new PaymentsScreen(container, QString());
        screen->bind();
        ui.show(screen);
        return screen;
    }

    // The page's items of the appointment at this amount.
    static std::vector<PaymentListItem> listedOn(const PaymentsScreen *screen,
                                                 const std::string &appointment,
                                                 qint64 amount)
    {
        std::vector<PaymentListItem> found;
        if (const PaymentMirrorPage *page = screen->view().list.value()) {
            for (const PaymentListItem &item : page->items) {
                if (item.appointmentId == QString::fromStdString(appointment)
                    && item.amount == amount && item.method == u"CASH")
                    found.push_back(item);
            }
        }
        return found;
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

    AppointmentActions actions = appointmentActions();
    const QString actionId = await(actions.recordPayment(due,
                                                         QString::fromStdString(appointment),
                                                         QStringLiteral("CASH"),
                                                         QStringLiteral("پرداخت در پذیرش")));

    PaymentsScreen *screen = openPayments();
    const auto listed = [&]() {
        return listedOn(screen, appointment, due);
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

// The receipt of a counter payment names who paid and shows the whole clinic name, as the
// payment is read before its sync (from the outbox) and after it (the server's row, which names
// only the appointment it was taken for): on paper through headless Chromium, and laid out on an
// 80 mm roll and on A5 with nothing cut off.
TEST_F(PaymentSyncTest, TheReceiptNamesThePayerAndTheWholeClinicBeforeAndAfterSync)
{
    const testing::PagePrinter printer;
    if (!printer.available())
        GTEST_SKIP() << "chromium-headless-shell or pdftotext is not installed";
    const auto unpaid = unpaidAppointment();
    ASSERT_TRUE(unpaid) << "the demo clinic has no unpaid appointment";
    const auto &[appointment, due] = *unpaid;
    QString payer;
    for (const json::Json &row : bootstrappedAppointments) {
        if (row.value("id", std::string()) == appointment)
            payer = QString::fromStdString(row.value("patient_display_name", std::string()));
    }
    ASSERT_FALSE(payer.isEmpty());
    AppointmentActions actions = appointmentActions();
    await(actions.recordPayment(
        due, QString::fromStdString(appointment), QStringLiteral("CASH"), std::nullopt));
    PaymentsScreen *screen = openPayments();
    const auto listed = [&] {
        return listedOn(screen, appointment, due);
    };
    ui.waitUntil([&] { return listed().size() == 1; });
    const PaymentListItem unsent = listed()[0];
    clock->advance(std::chrono::seconds(31));
    await(engine->syncNow());
    await(engine->syncNow());
    raiseSyncRefresh(container);
    ui.waitUntil([&] {
        const auto now = listed();
        return now.size() == 1 && !now[0].clientActionId;
    });
    const PaymentListItem synced = listed()[0];
    ASSERT_TRUE(synced.canPrint());

    const QString clinic = QStringLiteral(
        "مرکز توان\u200Cبخشی و کاردرمانی کودکان و نوجوانان آرامش نوین شعبه\u200Cی شمال تهران");
    for (const auto &[route, item] : {std::pair{"unsent", unsent}, std::pair{"synced", synced}}) {
        SCOPED_TRACE(route);
        const QString html
            = buildPaymentReceiptHtml(item, clinic, QStringLiteral("IRT"), clock->now());
        const testing::PagePrinter::Printed paper = printer.print(html);
        ASSERT_TRUE(paper.error.isEmpty()) << paper.error.toStdString();
        EXPECT_TRUE(paper.text.contains(payer)) << paper.text.toStdString();
        const QStringList words
            = clinic.split(QRegularExpression(QStringLiteral("[\\s\u200C]+")), Qt::SkipEmptyParts);
        EXPECT_EQ(testing::firstMissingInOrder(paper.text, words), QString())
            << paper.text.toStdString();
        for (const int width : {302, 559}) {
            const testing::PagePrinter::Laid laid = printer.layOut(html, width);
            ASSERT_TRUE(laid.error.isEmpty()) << laid.error.toStdString();
            EXPECT_EQ(laid.overflowing, QStringList()) << width << " px";
        }
    }
}

// Two desks: one closes the visit on the server while the other, not yet synced, takes its money
// in cash. The server refuses the payment as a conflict; settled with the server's version, the
// cash is still in this desk's drawer: the payments page and the shift close-out keep it as money
// to give back until the receptionist marks it returned.
TEST_F(PaymentSyncTest, ARefusedPaymentKeptForTheServerStaysMoneyToReturnUntilMarked)
{
    const auto unpaid = unpaidAppointment();
    ASSERT_TRUE(unpaid) << "the demo clinic has no unpaid appointment";
    const auto &[appointment, due] = *unpaid;
    json::Json closed = *clinic->record("appointments", appointment);
    closed["status"] = "CANCELLED_BY_CLINIC";
    clinic->injectUpsert("appointments", closed);

    AppointmentActions actions = appointmentActions();
    const QString actionId = await(
        actions.recordPayment(due, QString::fromStdString(appointment), QStringLiteral("CASH")));
    clock->advance(std::chrono::seconds(31));
    const SyncRunSummary pushed = await(engine->syncNow());
    ASSERT_EQ(pushed.conflicted, 1);
    EXPECT_EQ(serverPaymentsFor(appointment), 0u);

    PaymentsScreen *screen = openPayments();
    const auto listed = [&]() {
        return listedOn(screen, appointment, due);
    };
    ui.waitUntil([&] { return listed().size() == 1; });
    EXPECT_EQ(listed()[0].saveState.kind, PaymentSaveKind::needsReview);

    // «نسخهٔ آنلاین بماند», as the review sends it.
    const QString conflictId = await(database->read([actionId](sql::Connection &c) {
        const auto id
            = c.queryValue("SELECT id FROM sync_conflicts WHERE client_action_id = ?", actionId);
        return id ? id->toText() : QString();
    }));
    ASSERT_FALSE(conflictId.isEmpty());
    OutboxActionService review(
        std::make_shared<OutboxReviewRepository>(database, clock),
        realOutbox,
        std::make_shared<DesktopConnectionApi>(client, QByteArrayLiteral("2.0.0+8"), clock),
        clock);
    await(review.resolveConflict(conflictId, std::nullopt, QStringLiteral("keep_server")));
    await(engine->syncNow());
    raiseSyncRefresh(container);

    ui.waitUntil([&] {
        const auto now = listed();
        return now.size() == 1 && now[0].saveState.kind == PaymentSaveKind::toReturn;
    });
    const PaymentListItem owed = listed()[0];
    EXPECT_EQ(owed.id, actionId);
    EXPECT_FALSE(owed.canPrint());
    const CloseoutPayments closeout = CloseoutPayments::of(listed());
    EXPECT_EQ(closeout.toReturnCount, 1);
    EXPECT_EQ(closeout.grandTotal, 0) << "money to give back is not takings";

    // The detail's button marks it given back, and it leaves the list.
    QCoro::Task<> detailShown = openPaymentDetailSlideover(container, screen, actionId);
    PaymentDetailPanel *detail = nullptr;
    ui.waitUntil([&] {
        detail = ui.window()->findChild<PaymentDetailPanel *>();
        return detail && detail->markReturnedButton();
    });
    QTest::mouseClick(detail->markReturnedButton(), Qt::LeftButton);
    // It asks first, naming the patient's money; «انصراف» keeps the payment listed.
    // The window is never shown here, and a dialog answered leaves at the end of its exit: the
    // dialog wanted is one other than those answered.
    QList<QPointer<DeskConfirmDialog>> answered;
    const auto openConfirm = [&]() -> DeskConfirmDialog * {
        for (DeskConfirmDialog *dialog : ui.window()->findChildren<DeskConfirmDialog *>())
            if (!answered.contains(QPointer<DeskConfirmDialog>(dialog)))
                return dialog;
        return nullptr;
    };
    DeskConfirmDialog *confirm = nullptr;
    ui.waitUntil([&] { return (confirm = openConfirm()) != nullptr; });
    answered << confirm;
    confirm->cancelButton()->click();
    ui.waitUntil([&] { return detail->markReturnedButton()->isEnabled(); });
    EXPECT_EQ(listed().size(), 1u) << "cancelled, nothing marked";
    QTest::mouseClick(detail->markReturnedButton(), Qt::LeftButton);
    ui.waitUntil([&] { return (confirm = openConfirm()) != nullptr; });
    confirm->confirmButton()->click();
    ui.waitUntil([&] { return listed().empty(); });
    EXPECT_FALSE(await(markPaymentMoneyReturned(
        container.read(paymentMirrorRepositoryProvider), database, clock, actionId)))
        << "marked once";
}

}  // namespace
}  // namespace navira
