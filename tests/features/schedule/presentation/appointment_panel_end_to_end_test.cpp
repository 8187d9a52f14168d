// An appointment handled from its panel the way a receptionist handles it, on the real widgets
// (offscreen) over the demo clinic's mirror, with the fake clinic server on 127.0.0.1 and the
// clocks moved by hand: a counter payment taken offline and undone inside the 30 seconds, then a
// cancellation with its reason, which sync brings to the server once.

#include "features/schedule/schedule_desk_fixture.h"

#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/network/api_client_providers.h"
#include "core/permissions/permission_providers.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_toast.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/data/appointment_refund_api.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appointment_trail.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "foundation/time/manual_timer_source.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = appointment_panel_texts;
using namespace std::chrono_literals;
using json::Json;
using Outbox = db::SyncOutboxTable;

class AppointmentPanelEndToEndTest : public ScheduleDeskFixture
{
public:
    AppointmentPanelEndToEndTest()
    {
        OperatorPermissionSnapshot may;
        may.permissions = {QStringLiteral("appointment.close"),
                           QStringLiteral("appointment.update"),
                           QStringLiteral("billing.create")};
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(std::move(may)));
    }

    // An unpaid, active appointment of this location, as the bootstrap brought it.
    QString unpaidAppointment() const
    {
        for (const Json &a : bootstrappedAppointments) {
            if (!a.value("is_paid", true) && a.value("final_amount", 0) > 0
                && a.value("amount_paid", 0) == 0 && !a.value("patient_id", Json()).is_null()
                && a.value("location_id", "") == locationId().toStdString()
                && (a.value("status", "") == "SCHEDULED" || a.value("status", "") == "CONFIRMED"))
                return QString::fromStdString(a["id"]);
        }
        return {};
    }

    std::optional<db::Appointment> appointment(const QString &id)
    {
        using Appointments = db::AppointmentsTable;
        return await(database->read([id](sql::Connection &c) {
            return db::selectOne<Appointments>(c,
                                               db::Where<Appointments>::eq(Appointments::id, id));
        }));
    }

    std::vector<db::SyncOutboxData> actionsOfType(const char *type)
    {
        return await(database->read([type = QString::fromLatin1(type)](sql::Connection &c) {
            return db::select<Outbox>(c, db::Where<Outbox>::eq(Outbox::actionType, type));
        }));
    }

    // Opens the appointment's panel and waits until it shows the row, its entrance over.
    AppointmentSlideoverBody *openPanel(const QString &id)
    {
        openAppointmentSlideover(ui.window(), container, id);
        ui.waitUntil([&] {
            auto *body = ui.window()->findChild<AppointmentSlideoverBody *>();
            return body && body->view().loaded;
        });
        ui.settle();
        ui.advanceMs(600);
        return ui.window()->findChild<AppointmentSlideoverBody *>();
    }

    CancelDialog *waitForCancelDialog()
    {
        ui.waitUntil([&] { return ui.window()->findChild<CancelDialog *>() != nullptr; });
        ui.settle();
        ui.advanceMs(600);
        return ui.window()->findChild<CancelDialog *>();
    }

    // The undo button of the newest toast (not the panel's own "لغو" command).
    QAbstractButton *undoButton() const
    {
        QAbstractButton *found = nullptr;
        for (DeskToastCard *card : ui.window()->findChildren<DeskToastCard *>()) {
            for (QAbstractButton *button : card->actionButtons()) {
                if (button->isVisible() && button->text() == undo_texts::kUndoAction)
                    found = button;
            }
        }
        return found;
    }
};

TEST_F(AppointmentPanelEndToEndTest, APaymentUndoneThenACancellationReachesTheServerOnce)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 900});
    const QString id = unpaidAppointment();
    ASSERT_FALSE(id.isEmpty());

    AppointmentSlideoverBody *panel = openPanel(id);
    ASSERT_NE(panel->takePaymentButton(), nullptr);

    // A counter payment, offline: the amount due is filled in, the panel records it.
    QTest::mouseClick(panel->takePaymentButton(), Qt::LeftButton);
    ui.waitUntil([&] { return ui.window()->findChild<TakePaymentPanel *>() != nullptr; });
    ui.settle();
    ui.advanceMs(600);
    TakePaymentPanel *pay = ui.window()->findChild<TakePaymentPanel *>();
    ASSERT_TRUE(pay->submitButton()->isEnabled());
    QTest::mouseClick(pay->submitButton(), Qt::LeftButton);
    ui.waitUntil([&] { return actionsOfType("RecordAppointmentCounterPayment").size() == 1; });
    EXPECT_TRUE(appointment(id)->isPaid);

    // Undone inside the 30 seconds: the row is unpaid again and the action gone.
    advance(10s);
    QAbstractButton *undo = undoButton();
    ASSERT_NE(undo, nullptr);
    // The offer stands over the open panel: a click there reaches it, not the panel.
    QWidget *shown = ui.window()->childAt(undo->mapTo(ui.window(), undo->rect().center()));
    EXPECT_TRUE(shown == undo || undo->isAncestorOf(shown));
    QTest::mouseClick(undo, Qt::LeftButton);
    ui.waitUntil([&] { return actionsOfType("RecordAppointmentCounterPayment").empty(); });
    EXPECT_FALSE(appointment(id)->isPaid);

    // Cancelled by the patient with a typed reason.
    ui.waitUntil([&] { return panel->commandButton(AppointmentCommand::cancel) != nullptr; });
    QTest::mouseClick(panel->commandButton(AppointmentCommand::cancel), Qt::LeftButton);
    CancelDialog *dialog = waitForCancelDialog();
    QTest::mouseClick(dialog->actorChips()[0], Qt::LeftButton);
    QTest::mouseClick(dialog->reasonChips()[1], Qt::LeftButton);
    QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);
    ui.waitUntil([&] { return actionsOfType("CancelAppointment").size() == 1; });
    const QString actionId = actionsOfType("CancelAppointment")[0].clientActionId;
    EXPECT_EQ(appointment(id)->status, QStringLiteral("CANCELLED_BY_PATIENT"));

    // Past the undo window, sync sends it once and the server holds the cancellation.
    advance(31s);
    await(controller.setSyncEnabled(true));
    int pushed = 0;
    for (const auto &push : requestsTo(kFakePushPath)) {
        const Json body = Json::parse(push.body);
        for (const Json &action : body["actions"])
            pushed += action.value("client_action_id", Json()) == actionId.toStdString() ? 1 : 0;
    }
    EXPECT_EQ(pushed, 1);
    const std::optional<Json> onServer = clinic->record("appointments", id.toStdString());
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->value("status", "").rfind("CANCELLED", 0), 0u) << onServer->dump();
    int payments = 0;
    for (const Json &payment : clinic->records("payment_records"))
        payments += payment.value("appointment_id", Json()) == id.toStdString() ? 1 : 0;
    EXPECT_EQ(payments, 0) << "the undone payment never left";
}

TEST_F(AppointmentPanelEndToEndTest, OnlyAnUnreachableServerMakesTheRefundOutlookOffline)
{
    AppointmentRefundApi api(client);
    const QString id = unpaidAppointment();
    ASSERT_FALSE(id.isEmpty());

    // The server answers with an error (it knows no appointment of that id): not the offline
    // sentence.
    const QString unknown = QStringLiteral("no-such-appointment");
    EXPECT_EQ(await(api.fetch(unknown, clinicId())).read, RefundRead::serverFailed);
    ASSERT_FALSE(requestsTo("/v1/appointments/" + unknown.toStdString()).empty());
    // An unpaid appointment is answered without an outlook.
    EXPECT_EQ(await(api.fetch(id, clinicId())), (FetchedRefund{RefundRead::answered, {}}));

    // Nobody answers: offline.
    server.stop();
    EXPECT_EQ(await(api.fetch(id, clinicId())).read, RefundRead::offline);
}

TEST_F(AppointmentPanelEndToEndTest, TheCancelDialogShowsTheServersRefundOutlook)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 900});
    const QString id = unpaidAppointment();
    ASSERT_FALSE(id.isEmpty());

    // Paid from the wallet on the server, three days ahead: refundable until a day before.
    Json paid = *clinic->record("appointments", id.toStdString());
    const Instant start = clock->now() + std::chrono::hours(72);
    paid["start_at"] = start.toIso().toStdString();
    paid["end_at"] = (start + 45min).toIso().toStdString();
    paid["is_paid"] = true;
    paid["amount_paid"] = paid["final_amount"];
    paid["payment_method"] = "WALLET";
    clinic->injectUpsert("appointments", paid);
    await(controller.setSyncEnabled(true));
    ASSERT_TRUE(appointment(id)->isPaid) << "the delta brought the payment";

    AppointmentSlideoverBody *panel = openPanel(id);
    ASSERT_NE(panel->commandButton(AppointmentCommand::cancel), nullptr);
    QTest::mouseClick(panel->commandButton(AppointmentCommand::cancel), Qt::LeftButton);
    CancelDialog *dialog = waitForCancelDialog();
    QTest::mouseClick(dialog->actorChips()[0], Qt::LeftButton);
    ui.waitUntil([&] { return !dialog->isLoading(); });
    ui.settle();

    // The server's outlook, read with the clinic's header, decides the patient's sentence.
    const auto reads = requestsTo("/v1/appointments/" + id.toStdString());
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].header("X-Clinic-ID").value_or(""), clinicId().toStdString());
    const RefundOutlook expected{RefundPolicy::refundable, start - std::chrono::hours(24)};
    const CancellationConsequence shown = cancellationConsequence(CancelActor::patient,
                                                                  appointment(id)->finalAmount,
                                                                  true,
                                                                  QStringLiteral("WALLET"),
                                                                  expected,
                                                                  RefundRead::answered);
    EXPECT_EQ(dialog->currentConsequence(), shown);
    EXPECT_EQ(dialog->consequence()->text(), shown.sentence);
    EXPECT_EQ(shown.tone, CancellationTone::refund);
    // The clinic cancelling refunds in full whatever the outlook says.
    QTest::mouseClick(dialog->actorChips()[2], Qt::LeftButton);
    EXPECT_NE(dialog->consequence()->text(), shown.sentence);
    QTest::mouseClick(dialog->footer()->cancelButton(), Qt::LeftButton);
    ui.advanceMs(600);
}

}  // namespace
}  // namespace navira
