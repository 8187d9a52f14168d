// A shift closed the way a receptionist closes it, on the real widgets (offscreen) over the demo
// clinic's mirror with the fake clinic server on 127.0.0.1 and the clocks moved by hand: two
// counter payments taken at their appointments' panels, one of them still unsent when the
// close-out opens (pending), a hand-off note added, then sync (settled), the save and the print.

#include "features/schedule/schedule_desk_fixture.h"

#include "core/permissions/permission_providers.h"
#include "core/printing/print_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "features/payments/application/payment_providers.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "features/shift_closeout/presentation/shift_closeout_screen.h"
#include "features/shift_closeout/shift_closeout_texts.h"
#include "support/print_launcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;
namespace texts = shift_closeout_texts;

// Adds to the schedule desk fixture what a shift's end needs: permissions, a print service whose
// browser is a list, and helpers that work the panels by mouse and read the outbox. The screen is
// made by the test itself, after the payments are taken.
class ShiftCloseoutEndToEndTest : public ScheduleDeskFixture
{
public:
    // The overrides are set here so that they are in place before the test builds any panel or
    // screen from the container.
    ShiftCloseoutEndToEndTest()
    {
        OperatorPermissionSnapshot may;
        may.permissions = {QStringLiteral("appointment.update"), QStringLiteral("billing.create")};
        // Given as finished data, so the permissions have no loading phase for the test to wait
        // through.
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(std::move(may)));
        container.overrideWithValue(deviceStaffNamesProvider, PaymentStaffNames{});
        PrivatePrintOptions print;
        print.supportFolder = [path = folder.path()] {
            return path;
        };
        print.timers = timers;
        // Records the address and reports success, as if a browser had opened it. The test later
        // fetches the page itself.
        print.openBrowser = [this](QUrl url) -> QCoro::Task<bool> {
            printed.push_back(url);
            co_return true;
        };
        container.overrideWithValue(privatePrintServiceProvider,
                                    std::make_shared<PrivatePrintService>(print));
    }

    // Unpaid, active appointments of this location with a patient, as the bootstrap brought them.
    std::vector<QString> unpaidAppointments() const
    {
        std::vector<QString> ids;
        for (const Json &a : bootstrappedAppointments) {
            // Defaults decide for absent keys: no is_paid counts as paid and no final_amount as
            // zero, so both drop the row, while no amount_paid counts as nothing paid and lets it
            // through. A partly paid appointment, say 100,000 of 500,000, is left out.
            if (!a.value("is_paid", true) && a.value("final_amount", 0) > 0
                && a.value("amount_paid", 0) == 0 && !a.value("patient_id", Json()).is_null()
                && a.value("location_id", "") == locationId().toStdString()
                && (a.value("status", "") == "SCHEDULED" || a.value("status", "") == "CONFIRMED"))
                ids.push_back(QString::fromStdString(a["id"]));
        }
        return ids;
    }

    // Opens the appointment's panel and takes the amount due at the counter, by clicks.
    void takePayment(const QString &appointmentId)
    {
        openAppointmentSlideover(ui.window(), container, appointmentId);
        AppointmentSlideoverBody *panel = nullptr;
        // The panel loads asynchronously, and its button can be null until then. The visibility
        // check passes over panels that are hidden but still in the window.
        ui.waitUntil([&] {
            for (auto *body : ui.window()->findChildren<AppointmentSlideoverBody *>()) {
                if (body->view().loaded && body->isVisible() && body->takePaymentButton())
                    panel = body;
            }
            return panel != nullptr;
        });
        ui.settle();
        // Frames are moved by hand here, so the opening panel is given 600 ms to come to rest
        // before the click.
        ui.advanceMs(600);
        QTest::mouseClick(panel->takePaymentButton(), Qt::LeftButton);
        TakePaymentPanel *pay = nullptr;
        ui.waitUntil([&] {
            for (auto *candidate : ui.window()->findChildren<TakePaymentPanel *>()) {
                if (candidate->isVisible())
                    pay = candidate;
            }
            return pay != nullptr;
        });
        ui.settle();
        ui.advanceMs(600);
        // Taken before the click so that the wait below sees exactly one new row. Sent rows stay
        // in the outbox: the first payment takes the count from 0 to 1, the second from 1 to 2.
        const std::size_t before = counterPayments().size();
        ASSERT_TRUE(pay->submitButton()->isEnabled());
        QTest::mouseClick(pay->submitButton(), Qt::LeftButton);
        ui.waitUntil([&] { return counterPayments().size() == before + 1; });
        closeAllOverlays();
    }

    // Returns void because ASSERT_EQ may only be used in a void function. At most 40 steps of 100
    // ms are tried, four seconds of hand-moved time, and the loop stops as soon as no overlay is
    // left.
    void closeAllOverlays()
    {
        closeAllDeskOverlays(ui.window());
        // The exit animations run on the hand-moved frames.
        for (int step = 0; step < 40 && ui.openOverlays() > 0; ++step)
            ui.advanceMs(100);
        ASSERT_EQ(ui.openOverlays(), 0);
    }

    // Reads payment rows whether sent or not, as only the action type is filtered. The test takes
    // the front row for the first payment and the back row for the latest, so it depends on the
    // rows' order.
    std::vector<db::SyncOutboxData> counterPayments()
    {
        using Outbox = db::SyncOutboxTable;
        return await(database->read([](sql::Connection &c) {
            return db::select<Outbox>(
                c,
                db::Where<Outbox>::eq(Outbox::actionType,
                                      QStringLiteral("RecordAppointmentCounterPayment")));
        }));
    }

    // Null until the report has data, so each wait checks it before reading a field. The screen
    // must already exist.
    const ShiftCloseoutReport *shown() const { return screen->view().report.value(); }

    // Searches the cards now held for an exact title and returns a copy, so other toasts on screen
    // do not matter.
    std::optional<DeskToastData> toastTitled(const char *title) const
    {
        for (const DeskToastData &toast : ui.toastCards.state()) {
            if (toast.title == QString::fromUtf8(title))
                return toast;
        }
        return std::nullopt;
    }

    std::vector<QUrl> printed;
    ShiftCloseoutScreen *screen = nullptr;
};

TEST_F(ShiftCloseoutEndToEndTest, PendingWithAnUnsentPaymentThenSettledSavedAndPrinted)
{
    // Start-up is awaited first, so that the appointments and the outbox are read only once the
    // controller is ready.
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    // A plain widget serves as the window over which the appointment and payment panels open; the
    // close-out screen takes its place later.
    ui.show(new QWidget, {1280, 1400});
    const std::vector<QString> unpaid = unpaidAppointments();
    ASSERT_GE(unpaid.size(), 2u) << "the demo clinic has fewer than two unpaid appointments";

    // The first payment goes out; the second stays on this workstation.
    takePayment(unpaid[0]);
    // Moves the clock past the first payment's undo window, so that switching sync on sends it.
    // The second payment is taken only after that push and therefore stays unsent.
    advance(31s);
    await(controller.setSyncEnabled(true));
    // Kept for the later check that the next sync does not push this payment a second time.
    const QString sent = counterPayments()[0].clientActionId;
    EXPECT_EQ(timesPushed(sent), 1);
    takePayment(unpaid[1]);

    screen = new ShiftCloseoutScreen(container);
    screen->bind();
    ui.show(screen, {1280, 1400});
    // Lower bounds, so payments already in the demo clinic's data do not upset the wait. The
    // pending count below is exact, since only the second payment is unsent.
    ui.waitUntil(
        [&] { return shown() && shown()->payments.count() >= 2 && shown()->queuedCount >= 1; });
    EXPECT_EQ(shown()->verdict(), CloseoutSyncState::pending);
    EXPECT_EQ(*screen->band(), (CloseoutBand{CloseoutTone::caution, NvGlyphId::Upload}));
    EXPECT_EQ(shown()->payments.pendingCount, 1);
    EXPECT_TRUE(screen->shownTexts().contains(QStringLiteral("۱")
                                              + QString::fromUtf8(texts::kUnsyncedReceipts)));

    // A hand-off note, typed and sent with the button: the field empties, the note leads.
    screen->handoffField()->setFocus();
    // The outer spaces must be trimmed away, while the zero-width non-joiner inside the word must
    // survive the outbox, the server and the printed page.
    ScheduleDeskFixture::type(screen->handoffField(),
                              QStringLiteral("  کلید کمد پرونده\u200Cها نزد خانم کریمی است "));
    QTest::mouseClick(screen->handoffButton(), Qt::LeftButton);
    ui.waitUntil([&] {
        return shown() && !shown()->handoffNotes.isEmpty()
               && shown()->handoffNotes.front()
                      == QStringLiteral("کلید کمد پرونده\u200Cها نزد خانم کریمی است");
    });
    EXPECT_TRUE(screen->handoffField()->toPlainText().isEmpty());
    EXPECT_TRUE(toastTitled(texts::kNoteAdded).has_value());

    // Past the undo windows, sync sends the rest: settled.
    advance(31s);
    await(controller.syncNow());
    // Both conditions must hold in one report before the checks below read it.
    ui.waitUntil([&] {
        return shown() && shown()->verdict() == CloseoutSyncState::settled
               && shown()->payments.pendingCount == 0;
    });
    // Whether the day is clean depends on the demo clinic's other appointments, so the band is
    // worked out from the report: success when clean, caution when not.
    EXPECT_EQ(*screen->band(), closeoutBandOf(CloseoutSyncState::settled, shown()->isClean()));
    EXPECT_EQ(timesPushed(counterPayments().back().clientActionId), 1);
    EXPECT_EQ(timesPushed(sent), 1);
    // Counts exact matches instead of stopping at the first, so a note sent twice would fail the
    // test as well.
    int notesOnServer = 0;
    for (const Json &note : clinic->records("day_notes"))
        notesOnServer += note.value("body", "") == "کلید کمد پرونده\u200Cها نزد خانم کریمی است";
    EXPECT_EQ(notesOnServer, 1);

    // Saved: a success toast, and the saved card follows by itself.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // The toast and the card are awaited together, because the card arrives through the screen's
    // own update and not from the click.
    ui.waitUntil([&] { return toastTitled(texts::kSaved).has_value() && screen->savedCard(); });
    EXPECT_EQ(toastTitled(texts::kSaved)->variant, DeskToastVariant::success);
    ASSERT_TRUE(screen->view().saved);
    EXPECT_FALSE(screen->view().saved->isProvisional);
    EXPECT_EQ(screen->view().saved->paymentsCount, shown()->payments.count());
    EXPECT_EQ(screen->view().saved->handoffNotes.front(),
              QStringLiteral("کلید کمد پرونده\u200Cها نزد خانم کریمی است"));

    // Printed: the page is served once from the loopback address and carries the verdict.
    QTest::mouseClick(screen->printButton(), Qt::LeftButton);
    ui.waitUntil([&] { return toastTitled(texts::kPrinted).has_value(); });
    ASSERT_EQ(printed.size(), 1u);
    // The test now plays the browser: it follows the launcher recorded by openBrowser to the page.
    // Since the page is served once, it is fetched a single time and every check reads the kept
    // text.
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(testing::followPrintLauncher(printed[0])));
    ui.waitUntil([&] { return reply->isFinished(); });
    const QString page = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>گزارش بستن شیفت</h1>")));
    // The label is taken from the report for the same reason as the band: a settled day may be
    // clean or not.
    EXPECT_TRUE(
        page.contains(QStringLiteral("<div class=\"verdict\">وضعیت: ") + shown()->verdictLabel()));
    EXPECT_TRUE(page.contains(
        QStringLiteral("<li><bdi>کلید کمد پرونده\u200Cها نزد خانم کریمی است</bdi></li>")));
}

}  // namespace
}  // namespace navira
