// What the composed desk says back to a receptionist, reached by keys and clicks against the fake
// clinic: the undo toast, the sign-out confirmation and the lock screen after it, the money card
// of a visit paid in part.
#include "app/composed_desk_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/db/money_to_return.h"
#include "core/db/pending_money_requests.h"
#include "core/l10n/money_format.h"
#include "core/printing/private_print_service.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_toast.h"
#include "features/auth/presentation/lock_screen.h"
#include "features/auth/presentation/lock_screen_texts.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "features/outbox_review/presentation/outbox_reason_dialog.h"
#include "features/outbox_review/presentation/outbox_screen.h"
#include "features/payments/application/payment_providers.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shift_closeout/application/shift_closeout_providers.h"
#include "support/print_launcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace navira::app {
namespace {

class DeskReceptionistAnswersTest : public ComposedDeskTest
{
protected:
    // Opens today's notes from the strip, types `body` and Enter: the note is queued with its
    // undo offer.
    ::testing::AssertionResult addTodaysNote(const QString &body)
    {
        DayNotesStrip *strip = frontDesk()->notesStrip();
        if (!strip->isPopoverOpen()) {
            if (!tabTo("frontDeskNotes"))
                return ::testing::AssertionFailure() << "no notes strip";
            press(Qt::Key_Space);
        } else if (strip->panel()) {
            // Open by itself, it left the keys where they were: a click into its field.
            QTest::mouseClick(strip->panel()->input(), Qt::LeftButton);
        }
        if (!reaches([&] { return strip->panel() && focused() == strip->panel()->input(); }))
            return ::testing::AssertionFailure() << "the notes input has no focus";
        typeText(body);
        press(Qt::Key_Return);
        return reaches([&] { return shownButton(undo_texts::kUndoAction) != nullptr; });
    }

    // The visible toast titled `title`, or null.
    DeskToastCard *toastTitled(const QString &title) const
    {
        for (DeskToastCard *card : m_view->findChildren<DeskToastCard *>())
            if (card->isVisible() && card->titleLabel() && card->titleLabel()->text() == title)
                return card;
        return nullptr;
    }

    // The payments page's item of the counter payment `actionId`, once the page has read.
    std::optional<PaymentListItem> listedPayment(const QString &actionId) const
    {
        const PaymentMirrorPage *page = container().read(paymentsListProvider).value();
        if (!page)
            return std::nullopt;
        for (const PaymentListItem &item : page->items)
            if (item.id == actionId)
                return item;
        return std::nullopt;
    }

    // Cash taken at the counter for an unpaid visit of today while the server refuses counter
    // payments (the receptionist's billing right withdrawn meanwhile), sent and refused; the
    // review page opened on its card. The payment's client action and the amount taken, or none.
    std::optional<std::pair<QString, qint64>> refuseACounterPayment()
    {
        const std::optional<UnpaidBlock> unpaid = unpaidBlock();
        if (!unpaid)
            return std::nullopt;
        m_clinic->setPatientCredit(unpaid->patientId.toStdString(), 0);
        m_clinic->rejectActionsOfType(db::kCounterPaymentAction);
        TakePaymentPanel *payment = openTakePayment(unpaid->block, [](TakePaymentPanel *panel) {
            return panel->submitButton()->isEnabled();
        });
        if (!payment)
            return std::nullopt;
        QTest::mouseClick(payment->submitButton(), Qt::LeftButton);
        if (!sendNow())
            return std::nullopt;
        QString action;
        const bool refused = reaches([&] {
            action = mirrorValue(
                         QStringLiteral("SELECT COALESCE((SELECT client_action_id FROM sync_outbox "
                                        "WHERE action_type = '%1' AND status = 'rejected'), '')")
                             .arg(QLatin1String(db::kCounterPaymentAction)))
                         .toText();
            return !action.isEmpty() && sync().activity == DeskSyncActivity::idle;
        });
        if (!refused)
            return std::nullopt;
        m_clinic->rejectActionsOfType(std::string());
        for (int step = 0;
             step < 3 && (shown<TakePaymentPanel>() || shown<AppointmentSlideoverBody>());
             ++step) {
            press(Qt::Key_Escape);
            reaches([&] { return !shown<TakePaymentPanel>(); });
        }
        if (!openFromSidebar(desk_paths::kConflicts))
            return std::nullopt;
        // The card tells what closing it means before it is closed.
        QLabel *note = nullptr;
        if (!reaches([&] {
                note = m_view->findChild<QLabel *>(QStringLiteral("paymentToReturnNote"));
                return note && note->isVisible() && shownButton(outbox_texts::kCloseItem);
            }))
            return std::nullopt;
        EXPECT_EQ(note->text(), outbox_texts::kPaymentToReturn);
        return std::pair{action, unpaid->due};
    }

    // «بستن مورد» on the refused card: its dialog once the keys are in its field, or null.
    OutboxReasonDialog *askToCloseTheRefusedItem()
    {
        QTest::mouseClick(shownButton(outbox_texts::kCloseItem), Qt::LeftButton);
        OutboxReasonDialog *dialog = nullptr;
        if (!reaches([&] {
                dialog = shown<OutboxReasonDialog>();
                return dialog && focused() == dialog->field();
            }))
            return nullptr;
        return dialog;
    }

    // The refused counter payment closed from the review: «بستن مورد» on its card, a note,
    // «ثبت». The payment's client action and the amount taken, or none.
    std::optional<std::pair<QString, qint64>> closeARefusedCounterPayment()
    {
        const auto refused = refuseACounterPayment();
        if (!refused)
            return std::nullopt;
        OutboxReasonDialog *dialog = askToCloseTheRefusedItem();
        if (!dialog)
            return std::nullopt;
        typeText(QStringLiteral("وجه در صندوق است"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        if (!reaches([&] { return !shown<OutboxReasonDialog>(); }))
            return std::nullopt;
        return refused;
    }

    QString outboxStatusOf(const QString &action) const
    {
        return mirrorValue(QStringLiteral("SELECT COALESCE((SELECT status FROM sync_outbox WHERE"
                                          " client_action_id = '%1'), '')")
                               .arg(action))
            .toText();
    }
};

// «برگرداندن» on the undo offer reports the action undone with the button's own verb, never
// «لغو شد» (which beside a booking reads as the booking cancelled).
TEST_F(DeskReceptionistAnswersTest, UndoReportsTheActionUndoneWithTheButtonsVerb)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(addTodaysNote(QStringLiteral("پرینتر طبقه دوم خراب است")));
    ASSERT_TRUE(clickOnCard(shownButton(undo_texts::kUndoAction)));
    DeskToastCard *undone = nullptr;
    ASSERT_TRUE(reaches([&] { return (undone = toastTitled(undo_texts::kUndoneTitle)); }));
    EXPECT_EQ(undo_texts::kUndoneTitle, QStringLiteral("برگردانده شد"));
    EXPECT_FALSE(toastTitled(QStringLiteral("لغو شد")));
    EXPECT_EQ(mirrorCount("sync_outbox"), 0);
}

// Sign-out with an unsent action: the confirmation opens on «انصراف», so Enter and Esc keep the
// desk and its queue; only «خروج» reached on purpose signs out, and the lock screen then tells no
// pending change, since the wipe took it.
TEST_F(DeskReceptionistAnswersTest, SignOutWithUnsentWorkDefaultsToCancelAndLeavesNoPendingCount)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(addTodaysNote(QStringLiteral("بیمهٔ تکمیلی از فردا فعال است")));
    ASSERT_TRUE(reaches([&] { return sync().pendingCount == 1; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(openFromSidebar(desk_paths::kSettings));
    SettingsScreen *settings = nullptr;
    ASSERT_TRUE(reaches([&] { return (settings = shown<SettingsScreen>()) != nullptr; }));

    const auto askToSignOut = [&]() -> DeskConfirmDialog * {
        settings = shown<SettingsScreen>();
        if (!settings)
            return nullptr;
        QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
        DeskConfirmDialog *confirm = nullptr;
        waitFor([&] {
            confirm = shown<DeskConfirmDialog>();
            return confirm && focused() == confirm->cancelButton();
        });
        return confirm;
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        DeskConfirmDialog *confirm = askToSignOut();
        ASSERT_TRUE(confirm);
        ASSERT_EQ(focused(), confirm->cancelButton()) << "the focus starts on «انصراف»";
        EXPECT_TRUE(labelShown(confirm, [](const QString &text) {
            return text.startsWith(QStringLiteral("۱ اقدام هنوز همگام نشده است"));
        }));
        press(key);
        ASSERT_TRUE(reaches([&] { return !shown<DeskConfirmDialog>(); }));
        EXPECT_FALSE(root().lockState().isLocked);
        EXPECT_EQ(path(), QLatin1String(desk_paths::kSettings));
        EXPECT_EQ(mirrorCount("sync_outbox"), 1);
    }

    DeskConfirmDialog *confirm = askToSignOut();
    ASSERT_TRUE(confirm);
    for (int step = 0; step < 4 && focused() != confirm->confirmButton(); ++step)
        press(Qt::Key_Tab);
    ASSERT_EQ(focused(), confirm->confirmButton());
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::onlineLogin); }));
    LockScreen *lock = root().lockScreen();
    ASSERT_TRUE(lock);
    const QString pending = QString::fromUtf8(lock_texts::kPendingSuffix);
    EXPECT_TRUE(reaches([&] {
        return !labelShown(lock, [&](const QString &text) { return text.contains(pending); });
    })) << "the lock screen still counts a change the wipe took";
    EXPECT_EQ(sync().pendingCount, 0);
}

// A deposit whose outcome is unknown is kept in the mirror until its verdict, and the sign-out
// wipe would drop it: the sign-out confirmation counts it, in Persian digits, and Esc keeps it.
TEST_F(DeskReceptionistAnswersTest, TheSignOutConfirmationCountsADepositWhoseOutcomeIsUnknown)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QString patient = mirrorValue(QStringLiteral("SELECT id FROM patients LIMIT 1")).toText();
    ASSERT_FALSE(patient.isEmpty());
    const db::PendingMoneyOwner owner{QString::fromStdString(m_clinic->clinicId()),
                                      QString::fromStdString(m_clinic->administrator().userId)};
    db::PendingMoneyRequests requests(container().read(db::localDatabaseProvider));
    const json::Json deposit{{"amount", 500000}, {"method", "CASH"}};
    testing::waitForTask(requests.keep(
        db::PendingMoneyKind::creditDeposit, patient, owner, deposit, Instant::fromUnixSeconds(0)));
    ASSERT_TRUE(openFromSidebar(desk_paths::kSettings));
    SettingsScreen *settings = nullptr;
    ASSERT_TRUE(reaches([&] { return (settings = shown<SettingsScreen>()) != nullptr; }));

    QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
    DeskConfirmDialog *confirm = nullptr;
    ASSERT_TRUE(reaches([&] { return (confirm = shown<DeskConfirmDialog>()) != nullptr; }));
    EXPECT_TRUE(labelShown(confirm, [](const QString &text) {
        return text.startsWith(QStringLiteral("۱ درخواست مالی"))
               && text.contains(QStringLiteral("پاک می\u200Cشود"));
    }));
    EXPECT_FALSE(labelShown(confirm, [](const QString &text) {
        return text.contains(QStringLiteral("اقدام هنوز همگام نشده"));
    })) << "nothing of the outbox waits";
    press(Qt::Key_Escape);
    ASSERT_TRUE(reaches([&] { return !shown<DeskConfirmDialog>(); }));
    EXPECT_FALSE(root().lockState().isLocked);
    EXPECT_EQ(testing::waitForTask(requests.countAll()), 1);
}

// A visit paid in part: the card's headline says so with what remains, above the line that tells
// what was received of the whole.
TEST_F(DeskReceptionistAnswersTest, AVisitPaidInPartReadsAsPartlyPaidWithWhatRemains)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<UnpaidBlock> unpaid = unpaidBlock();
    ASSERT_TRUE(unpaid) << "the demo clinic has unpaid visits today";
    const QString id = unpaid->block.appointment.id;
    auto row = m_clinic->record("appointments", id.toStdString());
    ASSERT_TRUE(row);
    const qint64 whole = row->value("final_amount", qint64(0));
    ASSERT_GT(whole, 1);
    const qint64 received = whole / 2;
    (*row)["amount_paid"] = received;
    (*row)["is_paid"] = false;
    m_clinic->injectUpsert("appointments", *row);

    // «همگام‌سازی» in the status strip pulls the payment.
    const SyncStatusStrip *strip = shown<SyncStatusStrip>();
    ASSERT_TRUE(strip);
    QTest::mouseClick(strip->syncButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        return mirrorValue(
                   QStringLiteral("SELECT amount_paid FROM appointments WHERE id = '%1'").arg(id))
                       .toInt64()
                   == received
               && syncedAndIdle();
    }));
    const auto block
        = std::find_if(frontDesk()->dayGrid()->blocks().begin(),
                       frontDesk()->dayGrid()->blocks().end(),
                       [&](const FrontDeskDayGrid::Block &b) { return b.appointment.id == id; });
    ASSERT_NE(block, frontDesk()->dayGrid()->blocks().end());
    AppointmentSlideoverBody *panel = openPanelByClick(*block);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(reaches([&] { return panel->moneyCard() && panel->moneyCard()->isVisible(); }));
    namespace texts = appointment_panel_texts;
    const QString headline = texts::kPartlyPaid + QStringLiteral("، ")
                             + MoneyFormat::toman(whole - received) + texts::kRemaining;
    const QString detail = MoneyFormat::toman(received) + texts::kReceivedOf
                           + MoneyFormat::toman(whole) + texts::kReceived;
    EXPECT_TRUE(labelShown(panel->moneyCard(), [&](const QString &t) { return t == headline; }));
    EXPECT_TRUE(labelShown(panel->moneyCard(), [&](const QString &t) { return t == detail; }));
    EXPECT_FALSE(labelShown(panel->moneyCard(),
                            [&](const QString &t) { return t.startsWith(texts::kUnpaid); }));
}

// Printing on a desktop where no browser takes the page: the receptionist is told, with the
// address shown and a button that copies it.
TEST_F(DeskReceptionistAnswersTest, APrintNoBrowserOpenedIsToldWithTheAddressToCopy)
{
    m_fakes.urlLauncher.result = false;
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(frontDesk()->printButton(), Qt::LeftButton);
    const QString title = QString::fromUtf8(PrivatePrintService::kOpenFailedMessage);
    DeskToastCard *toast = nullptr;
    ASSERT_TRUE(reaches([&] { return (toast = toastTitled(title)) != nullptr; }));
    ASSERT_EQ(m_fakes.urlLauncher.launched.size(), 1u);
    // The browser was handed the job's launcher file; the toast tells the address it leads to.
    const QUrl launcher(QString::fromStdString(m_fakes.urlLauncher.launched.front()));
    EXPECT_TRUE(launcher.isLocalFile());
    const QString address = testing::followPrintLauncher(launcher).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(address.startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_TRUE(toast->messageLabel()->text().contains(address));
    QAbstractButton *copy = nullptr;
    for (QAbstractButton *action : toast->actionButtons())
        if (action->text() == QString::fromUtf8(PrivatePrintService::kCopyAddress))
            copy = action;
    ASSERT_TRUE(clickOnCard(copy));
    EXPECT_TRUE(reaches([&] { return QGuiApplication::clipboard()->text() == address; }));
}

// A counter payment the server refuses, closed from the review, leaves its money in the drawer:
// the payments page keeps it as money to return (never takings), the shift close-out counts it
// apart from the receipts still to sync, until the money is marked given back.
TEST_F(DeskReceptionistAnswersTest, ARefusedCounterPaymentClosedFromTheReviewIsMoneyToReturn)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const auto closed = closeARefusedCounterPayment();
    ASSERT_TRUE(closed) << where();
    const auto &[action, amount] = *closed;
    ASSERT_TRUE(reaches([&] {
        const auto item = listedPayment(action);
        return item && item->saveState.kind == PaymentSaveKind::toReturn;
    })) << "the refused payment is listed as money to return";
    EXPECT_EQ(listedPayment(action)->amount, amount);
    EXPECT_FALSE(listedPayment(action)->countsAsReceived());
    ASSERT_TRUE(reaches([&] {
        const ShiftCloseoutReport *report = container().read(shiftCloseoutReportProvider).value();
        return report && report->payments.toReturnCount == 1;
    })) << "the shift close-out keeps it as open work";
    EXPECT_EQ(container().read(shiftCloseoutReportProvider).value()->payments.pendingCount, 0)
        << "refused for good, it is no receipt still to sync";

    EXPECT_TRUE(testing::waitForTask(
        markPaymentMoneyReturned(container().read(paymentMirrorRepositoryProvider),
                                 container().read(db::localDatabaseProvider),
                                 container().read(clockProvider),
                                 action),
        std::chrono::milliseconds(kWaitMs)));
    EXPECT_TRUE(reaches([&] { return !listedPayment(action); })) << "given back, it leaves";
}

// «ثبت» with the note left empty or blank: the dialog stays, says «توضیح کوتاه لازم است.» under
// the field with the keys still there, and nothing is closed. Writing takes the refusal away, and
// the item closes with the note.
TEST_F(DeskReceptionistAnswersTest, ClosingARefusedItemWithoutANoteIsRefusedByTheField)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const auto refused = refuseACounterPayment();
    ASSERT_TRUE(refused);
    const QString action = refused->first;
    OutboxReasonDialog *dialog = askToCloseTheRefusedItem();
    ASSERT_TRUE(dialog);
    QLabel *error = dialog->errorLine();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isVisible());

    struct Blank
    {
        const char *name;
        QString typed;
    };
    const Blank blanks[] = {
        {"nothing typed", QString()},
        {"only spaces", QStringLiteral("   ")},
    };
    for (const Blank &blank : blanks) {
        SCOPED_TRACE(blank.name);
        typeText(blank.typed);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        ASSERT_EQ(shown<OutboxReasonDialog>(), dialog) << "the dialog stays";
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), outbox_texts::kNeedShortNote);
        EXPECT_EQ(focused(), dialog->field()) << "the keys stay in the field";
        EXPECT_EQ(outboxStatusOf(action), QStringLiteral("rejected"));
    }

    typeText(QStringLiteral("وجه در صندوق است"));
    EXPECT_FALSE(error->isVisible()) << "writing takes the refusal away";
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        return !shown<OutboxReasonDialog>() && outboxStatusOf(action) == u"discarded";
    })) << outboxStatusOf(action).toStdString();
}

// Only a refused action waits: the settings' sync card names it as the outbox chip does, never
// «تداخل» beside «تداخل‌ها: ۰».
TEST_F(DeskReceptionistAnswersTest, SettingsNameARefusedActionNotAConflict)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(refuseACounterPayment());
    ASSERT_TRUE(reaches([&] {
        return sync().rejectedCount == 1 && sync().openConflictCount == 0
               && sync().state == DeskSyncState::conflict;
    })) << "rejected "
        << sync().rejectedCount << ", conflicts " << sync().openConflictCount;
    ASSERT_TRUE(openFromSidebar(desk_paths::kSettings));
    SettingsScreen *settings = nullptr;
    ASSERT_TRUE(reaches([&] { return (settings = shown<SettingsScreen>()) != nullptr; }));
    const QString card = QStringLiteral("همگام\u200Cسازی");
    const auto row = [&](const char *label) {
        return settings->rowValue(card, QString::fromUtf8(label)).value_or(QString());
    };
    EXPECT_TRUE(reaches([&] { return row("وضعیت") == QStringLiteral("۱ ارسال نشد"); }))
        << "the state reads «" << row("وضعیت").toStdString() << "»";
    EXPECT_EQ(row("تداخل\u200Cها"), QStringLiteral("۰"));
}

// Signing out with money still owed back: the confirmation, opened on «انصراف», names the money
// (count and amount), the refused action nobody closed and the note written a moment ago, still
// in its undo window; Esc keeps everything. Signing out on purpose takes it with the wipe.
TEST_F(DeskReceptionistAnswersTest, SignOutNamesTheMoneyToReturnAndEveryOpenItemItWouldDrop)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const auto closed = closeARefusedCounterPayment();
    ASSERT_TRUE(closed) << where();
    const qint64 amount = closed->second;
    ASSERT_TRUE(openFromSidebar(desk_paths::kFrontDesk));
    m_clinic->rejectActionsOfType("CreateDayNote");
    ASSERT_TRUE(addTodaysNote(QStringLiteral("کلید اتاق ۲ پیش نگهبان است")));
    ASSERT_TRUE(sendNow());
    ASSERT_TRUE(reaches([&] {
        return mirrorValue(
                   QStringLiteral("SELECT count(*) FROM sync_outbox WHERE status = 'rejected'"))
                   .toInt64()
               == 1;
    }));
    m_clinic->rejectActionsOfType(std::string());
    ASSERT_TRUE(addTodaysNote(QStringLiteral("بیمهٔ تکمیلی از فردا فعال است")));
    press(Qt::Key_Escape);
    ASSERT_TRUE(openFromSidebar(desk_paths::kSettings));
    SettingsScreen *settings = nullptr;
    ASSERT_TRUE(reaches([&] { return (settings = shown<SettingsScreen>()) != nullptr; }));

    QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
    DeskConfirmDialog *confirm = nullptr;
    ASSERT_TRUE(reaches([&] {
        confirm = shown<DeskConfirmDialog>();
        return confirm && focused() == confirm->cancelButton();
    })) << "the confirmation opens on «انصراف»";
    const QString owed = QStringLiteral("۱ پرداخت ردشده به مبلغ ") + MoneyFormat::toman(amount);
    EXPECT_TRUE(labelShown(confirm, [&](const QString &text) {
        return text.startsWith(owed) && text.contains(QStringLiteral("پاک می\u200Cشود"));
    })) << "the money to return, with its amount";
    EXPECT_TRUE(labelShown(confirm, [](const QString &text) {
        return text.startsWith(QStringLiteral("۱ اقدام ردشده هنوز بسته نشده است"));
    })) << "the refused note";
    EXPECT_TRUE(labelShown(confirm, [](const QString &text) {
        return text.startsWith(QStringLiteral("۱ اقدام هنوز همگام نشده است"));
    })) << "the note still in its undo window";
    press(Qt::Key_Escape);
    ASSERT_TRUE(reaches([&] { return !shown<DeskConfirmDialog>(); }));
    EXPECT_FALSE(root().lockState().isLocked);
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT count(*) FROM money_to_return")).toInt64(), 1);

    QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        confirm = shown<DeskConfirmDialog>();
        return confirm && focused() == confirm->cancelButton();
    }));
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::onlineLogin); }));
    EXPECT_TRUE(reaches([&] {
        return !root().lockState().isBusy
               && mirrorValue(QStringLiteral("SELECT count(*) FROM money_to_return")).toInt64()
                      == 0;
    })) << "signed out on purpose after the warning, the wipe takes it";
}

// The toast of a print no browser opened shows the printout's one-time address: the lock takes
// it away with everything else that was readable, so it never stands over the PIN screen.
TEST_F(DeskReceptionistAnswersTest, ThePrintAddressToastGoesWhenTheDeskLocks)
{
    m_fakes.urlLauncher.result = false;
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    QTest::mouseClick(frontDesk()->printButton(), Qt::LeftButton);
    const QString title = QString::fromUtf8(PrivatePrintService::kOpenFailedMessage);
    ASSERT_TRUE(reaches([&] { return toastTitled(title) != nullptr; }));
    root().lockAndRoute();
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }));
    EXPECT_TRUE(reaches([&] { return toastTitled(title) == nullptr; }));
    for (const DeskToastData &toast : toasts().state())
        EXPECT_NE(toast.title, std::optional<QString>(title));
}

}  // namespace
}  // namespace navira::app
