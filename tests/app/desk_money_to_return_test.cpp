// Money taken at the counter for a booking the server did not take, on the composed desk against
// the fake clinic, by keys and clicks: a walk-in booked and paid in cash with the link down; once
// the link is back the server refuses the booking (or a colleague has taken its time meanwhile)
// and the payment behind it stops; the receptionist settles both on the outbox page, in either
// order. The 1,500,000 is then money to return whether or not the booking is still in the
// mirror: the payments page's «وجه برگشتی» lists it for the patient, the shift close-out counts
// it as open work and not among the day's receipts, the sign-out names it with its patient, and
// once marked given back it leaves them all. The server never records the payment.
#include "app/composed_desk_fixture.h"
#include "core/db/money_to_return.h"
#include "core/forms/desk_form_field.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/undo/desk_undo_coordinator.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_switch.h"
#include "core/widgets/desk_table.h"
#include "features/outbox_review/domain/outbox_item_lines.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "features/outbox_review/presentation/outbox_reason_dialog.h"
#include "features/outbox_review/presentation/outbox_screen.h"
#include "features/payments/payments_texts.h"
#include "features/payments/presentation/payment_panels.h"
#include "features/payments/presentation/payments_screen.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/walk_in_slideover.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shift_closeout/presentation/shift_closeout_screen.h"
#include "features/shift_closeout/shift_closeout_texts.h"

#include <QComboBox>
#include <QLabel>

namespace navira::app {
namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 kTaken = 1'500'000;

struct RefusalCase
{
    const char *name;
    // A colleague books the same time on the server while the link is down: the booking meets a
    // conflict, settled on the outbox page by keeping the server's version. Else the server
    // refuses the booking, and it is closed by «بستن مورد».
    bool slotTaken;
    bool paymentFirst;  // the stopped payment is closed before the booking
};

class DeskMoneyToReturnTest :
    public ComposedDeskTest,
    public ::testing::WithParamInterface<RefusalCase>
{
protected:
    QString statusOf(const QString &action) const
    {
        return mirrorValue(QStringLiteral("SELECT COALESCE((SELECT status FROM sync_outbox WHERE"
                                          " client_action_id = '%1'), '')")
                               .arg(action))
            .toText();
    }
    // The client action of the given type queued for the entity, once it is in the outbox.
    QString queuedAction(const QString &entityId, const char *actionType)
    {
        QString id;
        waitFor([&] {
            id = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT client_action_id FROM"
                                            " sync_outbox WHERE entity_id = '%1' AND"
                                            " action_type = '%2'), '')")
                                 .arg(entityId, QLatin1String(actionType)))
                     .toText();
            return !id.isEmpty();
        });
        return id;
    }

    // Esc until no panel stands over the page, each press closing the topmost.
    ::testing::AssertionResult closePanels()
    {
        const auto open = [&] {
            const DeskOverlayHost *host = DeskOverlayHost::find(m_desk->root());
            return host ? host->findChildren<DeskOverlayRoute *>().size() : 0;
        };
        for (int step = 0; step < 4 && open() > 0; ++step) {
            const auto before = open();
            press(Qt::Key_Escape);
            if (!waitFor([&] { return open() < before; }))
                return ::testing::AssertionFailure()
                       << "Esc left " << before << " panels open, the keys at "
                       << (focused() ? focused()->metaObject()->className() : "nothing");
        }
        return reaches([&] { return open() == 0; });
    }

    // The visible button inside `inside` that `wanted` accepts, or null.
    static QAbstractButton *buttonIn(const QWidget *inside,
                                     const std::function<bool(const QAbstractButton *)> &wanted)
    {
        if (!inside)
            return nullptr;
        for (QAbstractButton *button : inside->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->isEnabled() && wanted(button))
                return button;
        return nullptr;
    }
    // The outbox page's item of the action closed: its row clicked in the section that lists it,
    // the card's close button, a reason typed and «ثبت». A refused action's card closes by
    // «بستن مورد», a stopped one's by «بستن».
    ::testing::AssertionResult closeFromTheOutbox(const QString &action)
    {
        OutboxScreen *outbox = nullptr;
        OutboxGroup group = OutboxGroup::rejected;
        const auto listedIn = [&](OutboxGroup g) {
            const auto &rows = outbox->table(g)->rows();
            return std::any_of(rows.begin(), rows.end(), [&](const OutboxItemModel &item) {
                return item.actionId == action;
            });
        };
        if (!reaches([&] {
                outbox = shown<OutboxScreen>();
                if (!outbox || outbox->view().load != OutboxScreenView::Load::ready)
                    return false;
                for (const OutboxGroup g : {OutboxGroup::rejected, OutboxGroup::stuck})
                    if (listedIn(g)) {
                        group = g;
                        return true;
                    }
                return false;
            }))
            return ::testing::AssertionFailure() << "not listed as refused or stopped";
        const bool refused = group == OutboxGroup::rejected;
        if (const auto clicked = clickRow<OutboxItemModel>(
                outbox->table(group),
                [&](const OutboxItemModel &item) { return item.actionId == action; });
            !clicked)
            return clicked;
        const std::optional<OutboxItemModel> item = [&]() -> std::optional<OutboxItemModel> {
            for (const OutboxItemModel &i : outbox->table(group)->rows())
                if (i.actionId == action)
                    return i;
            return std::nullopt;
        }();
        if (!item)
            return ::testing::AssertionFailure() << "the row went";
        // The card shows the item clicked, and its close button.
        QWidget *card = refused ? outbox->rejectedDetail() : outbox->stuckDetail();
        QAbstractButton *close = nullptr;
        if (!reaches([&] {
                close = buttonIn(card, [&](const QAbstractButton *b) {
                    return refused ? b->text() == outbox_texts::kCloseItem
                                   : b->accessibleName() == outbox_texts::kClose;
                });
                return close && labelShown(card, [&](const QString &text) {
                           return text == outboxItemTitle(*item);
                       });
            }))
            return ::testing::AssertionFailure() << "no close button on the card";
        QTest::mouseClick(close, Qt::LeftButton);
        OutboxReasonDialog *dialog = nullptr;
        if (!reaches([&] {
                dialog = shown<OutboxReasonDialog>();
                return dialog && focused() == dialog->field();
            }))
            return ::testing::AssertionFailure() << "no reason asked";
        typeText(QStringLiteral("نوبت در سرور ثبت نشد"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        return reaches([&] {
            return !shown<OutboxReasonDialog>() && statusOf(action) == u"discarded"
                   && !outbox->cardOf(action);
        });
    }

    // Whether the count beside the close-out's receipts title is that of the day's takings: the
    // payments its total holds (the demo clinic's own of today among them).
    static ::testing::AssertionResult receiptsCountTheTakings(const ShiftCloseoutScreen *closeout)
    {
        const ShiftCloseoutReport *report = closeout->view().report.value();
        if (!report)
            return ::testing::AssertionFailure() << "no report";
        const std::vector<PaymentListItem> &items = report->payments.items;
        const auto takings = std::count_if(
            items.begin(), items.end(), [](const auto &item) { return item.countsAsReceived(); });
        const QStringList texts = closeout->shownTexts();
        const qsizetype title
            = texts.indexOf(QString::fromUtf8(shift_closeout_texts::kReceiptsToday));
        const QString shown = title >= 0 && title + 1 < texts.size() ? texts[title + 1] : QString();
        if (takings == 0 || shown != PersianNumerals::toPersian(qint64(takings)))
            return ::testing::AssertionFailure()
                   << shown.toStdString() << " shown for " << takings << " takings";
        return ::testing::AssertionSuccess();
    }

    // The payments page's item of the counter payment, once the page has read.
    std::optional<PaymentListItem> listedPayment(const QString &action) const
    {
        const PaymentsScreen *screen = shown<PaymentsScreen>();
        if (!screen || !screen->table() || !screen->table()->isVisible())
            return std::nullopt;
        for (const PaymentListItem &item : screen->table()->rows())
            if (item.id == action)
                return item;
        return std::nullopt;
    }

    // The sign-out confirmation from the settings page, read and left by Esc: whether a line of
    // it holds `text`.
    std::optional<bool> signOutShows(const QString &text)
    {
        if (!openFromSidebar(desk_paths::kSettings))
            return std::nullopt;
        SettingsScreen *settings = nullptr;
        if (!reaches([&] { return (settings = shown<SettingsScreen>()) != nullptr; }))
            return std::nullopt;
        QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
        DeskConfirmDialog *confirm = nullptr;
        if (!reaches([&] {
                confirm = shown<DeskConfirmDialog>();
                return confirm && focused() == confirm->cancelButton();
            }))
            return std::nullopt;
        const bool named
            = labelShown(confirm, [&](const QString &shown) { return shown.contains(text); });
        press(Qt::Key_Escape);
        if (!reaches([&] { return !shown<DeskConfirmDialog>(); }))
            return std::nullopt;
        EXPECT_FALSE(root().lockState().isLocked) << "Esc keeps the desk";
        return named;
    }
};

TEST_P(DeskMoneyToReturnTest, CashForARefusedWalkInIsListedCountedAndMarkedGivenBack)
{
    const RefusalCase c = GetParam();
    // A session costs 1,500,000 at this clinic.
    m_clinic->setSessionPrice(0, kTaken);
    const std::optional<std::pair<int, int>> free = signInAtAFreeQuarterHour();
    if (!free)
        return;
    const auto [column, minute] = *free;
    const std::size_t serverPaymentsBefore = m_clinic->records("payment_records").size();

    // The link goes down. A walk-in is registered from the walk-in panel, booked on free time
    // from the booking panel at the tariff's price (a walk-in panel's own booking leaves the price
    // to the sync, and nothing is due on it meanwhile) and pays the session in cash.
    m_fakes.connectivity.changeKinds({"none"});
    ASSERT_TRUE(reaches([&] { return sync().state == DeskSyncState::offline; }));
    press(Qt::Key_W);
    WalkInSlideoverBody *walkIn = nullptr;
    ASSERT_TRUE(reaches([&] { return (walkIn = shown<WalkInSlideoverBody>()) != nullptr; }));
    const QString first = QStringLiteral("نسرین");
    const QString last = QStringLiteral("طاهری");
    ASSERT_TRUE(registerTheWalkIn(walkIn, first, last, QStringLiteral("09127770512")));
    ASSERT_TRUE(reaches([&] {
        return walkIn->step() == WalkInSlideoverBody::Step::book && walkIn->registered()
               && walkIn->withoutAppointmentButton()->isEnabled();
    }));
    const QString localPatient = walkIn->registered()->patient.id;
    QTest::mouseClick(walkIn->withoutAppointmentButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return !shown<WalkInSlideoverBody>(); }));
    const QString registration = queuedAction(localPatient, "CreatePatient");
    ASSERT_FALSE(registration.isEmpty());

    ASSERT_TRUE(openEmptySlotMenu(column, minute));
    press(Qt::Key_N);
    BookingSlideoverBody *bookingPanel = nullptr;
    ASSERT_TRUE(reaches([&] { return (bookingPanel = shown<BookingSlideoverBody>()) != nullptr; }));
    ASSERT_TRUE(pickPatient(bookingPanel->patientPicker(), localPatient));
    ASSERT_TRUE(reaches([&] {
        return bookingPanel->formState().patient
               && bookingPanel->formState().patient->id == localPatient
               && bookingPanel->saveButton()->isEnabled();
    }));
    // The price is fixed now, at the clinic's tariff, rather than left to the sync: the session is
    // due at once.
    ASSERT_TRUE(reaches([&] {
        return bookingPanel->defaultPriceSwitch()->isVisible()
               && bookingPanel->defaultPriceSwitch()->isChecked();
    })) << "the tariff is known";
    QTest::mouseClick(bookingPanel->defaultPriceSwitch(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        return !bookingPanel->formState().useDefaultPrice
               && bookingPanel->saveButton()->isEnabled();
    }));
    QTest::mouseClick(bookingPanel->saveButton(), Qt::LeftButton);
    QString booking;
    QString appointment;
    ASSERT_TRUE(reaches([&] {
        booking = queuedActionId("CreateAppointment");
        appointment = booking.isEmpty()
                          ? QString()
                          : mirrorValue(QStringLiteral("SELECT entity_id FROM sync_outbox WHERE"
                                                       " client_action_id = '%1'")
                                            .arg(booking))
                                .toText();
        return !appointment.isEmpty() && !shown<BookingSlideoverBody>();
    }));
    std::optional<FrontDeskDayGrid::Block> block;
    ASSERT_TRUE(reaches([&] {
        for (const FrontDeskDayGrid::Block &b : frontDesk()->dayGrid()->blocks())
            if (b.appointment.id == appointment)
                block = b;
        return block.has_value();
    })) << "the booking stands on the grid";
    AppointmentSlideoverBody *panel = openPanelByClick(*block);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(reaches([&] {
        return panel->takePaymentButton() && panel->takePaymentButton()->isVisible()
               && panel->takePaymentButton()->isEnabled();
    })) << "the session is due: "
        << mirrorValue(QStringLiteral("SELECT final_amount FROM appointments WHERE id = '%1'")
                           .arg(appointment))
               .toInt64();
    QTest::mouseClick(panel->takePaymentButton(), Qt::LeftButton);
    TakePaymentPanel *payment = nullptr;
    ASSERT_TRUE(reaches([&] {
        payment = shown<TakePaymentPanel>();
        return payment && payment->submitButton()->isEnabled();
    }));
    EXPECT_EQ(payment->state().method, QStringLiteral("CASH"));
    ASSERT_EQ(payment->state().amountDue, kTaken);
    QTest::mouseClick(payment->submitButton(), Qt::LeftButton);
    const QString paid = queuedAction(appointment, db::kCounterPaymentAction);
    ASSERT_FALSE(paid.isEmpty());
    ASSERT_TRUE(closePanels());
    EXPECT_FALSE(m_clinic->actionVerdict(booking.toStdString())) << "sent while offline";

    const QString refused = c.slotTaken ? QStringLiteral("conflicted") : QStringLiteral("rejected");
    if (c.slotTaken) {
        // A colleague books the same therapist at the same time on the server meanwhile.
        const auto mirrored = [&](const char *column) {
            return mirrorValue(QStringLiteral("SELECT %1 FROM appointments WHERE id = '%2'")
                                   .arg(QLatin1String(column), appointment))
                .toText();
        };
        const std::string therapist = mirrored("therapist_profile_id").toStdString();
        std::optional<Json> taken;
        for (const Json &row : m_clinic->records("appointments"))
            if (row.value("therapist_profile_id", std::string()) == therapist)
                taken = row;
        ASSERT_TRUE(taken) << "the therapist has appointments on the server";
        (*taken)["id"] = "5f0c7a3e-2b9d-4e61-8a47-93c1d2e4b6f8";
        (*taken)["status"] = "SCHEDULED";
        (*taken)["time_slot_id"] = nullptr;
        for (const char *end : {"start_at", "end_at"})
            (*taken)[end]
                = Instant::fromUnixSeconds(mirrorValue(QStringLiteral("SELECT %1 FROM appointments"
                                                                      " WHERE id = '%2'")
                                                           .arg(QLatin1String(end), appointment))
                                               .toInt64())
                      .toIso()
                      .toStdString();
        m_clinic->injectUpsert("appointments", *taken);
    } else {
        m_clinic->rejectActionsOfType("CreateAppointment");
    }

    // The link is back and the server does not take the booking: the payment behind it stops.
    // The undo windows have passed on the world's clock by then.
    m_fakes.connectivity.changeKinds({"ethernet"});
    m_world->advance(DeskUndoCoordinator::kWindow + std::chrono::seconds(1));
    ASSERT_TRUE(reaches([&] {
        sendOffered({registration, booking, paid});
        return statusOf(registration) == u"accepted" && statusOf(booking) == refused
               && (statusOf(paid) == u"blocked" || statusOf(paid) == u"rejected")
               && sync().activity == DeskSyncActivity::idle && !syncRunning();
    })) << statusOf(registration).toStdString()
        << " " << statusOf(booking).toStdString() << " " << statusOf(paid).toStdString();
    m_clinic->rejectActionsOfType(std::string());
    // Whom the booking was for, under the server's id now.
    const QString patientName
        = mirrorValue(
              QStringLiteral("SELECT COALESCE((SELECT p.display_name FROM patients p JOIN"
                             " sync_id_maps m ON m.server_id = p.id WHERE m.local_id = '%1'), '')")
                  .arg(localPatient))
              .toText();

    // Both closed from the outbox page, in the case's order.
    ASSERT_TRUE(openFromSidebar(desk_paths::kConflicts));
    for (const QString &action :
         c.paymentFirst ? QStringList{paid, booking} : QStringList{booking, paid}) {
        SCOPED_TRACE(action == paid ? "the payment" : "the booking");
        if (action == booking && c.slotTaken)
            ASSERT_TRUE(keepTheServersVersion(action));
        else
            ASSERT_TRUE(closeFromTheOutbox(action));
    }
    EXPECT_EQ(
        mirrorValue(
            QStringLiteral("SELECT COUNT(*) FROM appointments WHERE id = '%1'").arg(appointment))
            .toInt64(),
        0)
        << "the refused booking left the mirror";

    // The shift close-out counts it as money to return, named for the patient.
    ASSERT_TRUE(patientName.contains(first) && patientName.contains(last))
        << patientName.toStdString();
    const QString owedRow = patientName + l10n_texts::kJoin + MoneyFormat::toman(kTaken);
    ShiftCloseoutButton *closeoutButton = shown<ShiftCloseoutButton>();
    ASSERT_TRUE(closeoutButton);
    QTest::mouseClick(closeoutButton->button(), Qt::LeftButton);
    ShiftCloseoutScreen *closeout = nullptr;
    QAbstractButton *owed = nullptr;
    ASSERT_TRUE(reaches([&] {
        closeout = shown<ShiftCloseoutScreen>();
        if (!closeout || !closeout->view().report.value())
            return false;
        owed = nullptr;
        for (QAbstractButton *row : closeout->openRows())
            if (row->accessibleName() == owedRow)
                owed = row;
        return owed && closeout->view().report.value()->payments.toReturnCount == 1;
    })) << "the close-out counts the money to return: "
        << (closeout ? closeout->shownTexts().join(u'|').toStdString() : std::string());
    EXPECT_EQ(owed->accessibleDescription(),
              QString::fromUtf8(shift_closeout_texts::kRowMoneyToReturn));
    EXPECT_EQ(closeout->view().report.value()->payments.pendingCount, 0)
        << "no receipt waits for the server";
    // It is no takings: the day's receipts count only the payments their total holds.
    EXPECT_TRUE(receiptsCountTheTakings(closeout))
        << closeout->shownTexts().join(u'|').toStdString();

    // The sign-out would drop it, and says so, naming the patient as the close-out does.
    EXPECT_EQ(signOutShows(owedRow), std::optional<bool>(true));

    // The payments page, «وجه برگشتی» chosen by the keys: the 1,500,000, for the patient.
    ASSERT_TRUE(openFromSidebar(desk_paths::kPayments));
    PaymentsScreen *payments = nullptr;
    ASSERT_TRUE(reaches([&] {
        payments = shown<PaymentsScreen>();
        return payments && payments->table() && payments->table()->isVisible();
    }));
    payments->stateBox()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reaches([&] { return focused() == payments->stateBox(); }));
    press(Qt::Key_End);
    ASSERT_EQ(payments->stateBox()->currentText(),
              QString::fromUtf8(payments_texts::kStateToReturn));
    ASSERT_TRUE(reaches([&] {
        const auto item = listedPayment(paid);
        return item && payments->table()->rows().size() == 1;
    })) << "the filter lists the money to return alone";
    const PaymentListItem item = *listedPayment(paid);
    EXPECT_EQ(item.saveState.kind, PaymentSaveKind::toReturn);
    EXPECT_EQ(item.amount, kTaken);
    EXPECT_EQ(item.patientName, std::optional<QString>(patientName));
    EXPECT_FALSE(item.countsAsReceived());

    // Marked given back from its panel: confirmed, one toast, and it leaves the list.
    ASSERT_TRUE(clickRow<PaymentListItem>(
        payments->table(), [&](const PaymentListItem &row) { return row.id == paid; }));
    PaymentDetailPanel *detail = nullptr;
    ASSERT_TRUE(reaches([&] {
        detail = shown<PaymentDetailPanel>();
        return detail && detail->markReturnedButton() && detail->markReturnedButton()->isVisible();
    }));
    ASSERT_TRUE(detail->patientLabel());
    EXPECT_TRUE(detail->patientLabel()->text().contains(patientName));
    EXPECT_EQ(detail->markReturnedButton()->text(),
              QString::fromUtf8(payments_texts::kMarkReturned));
    const ToastWatch watch(toasts());
    QTest::mouseClick(detail->markReturnedButton(), Qt::LeftButton);
    DeskConfirmDialog *confirm = nullptr;
    ASSERT_TRUE(reaches([&] {
        confirm = shown<DeskConfirmDialog>();
        return confirm && focused() == confirm->cancelButton();
    })) << "the confirmation opens on «انصراف»";
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    const QString marked = QString::fromUtf8(payments_texts::kMarkedReturned);
    bool told = false;
    ASSERT_TRUE(reaches([&] {
        for (const DeskToastData &toast : toasts().state())
            told = told || toast.message == marked;
        return !shown<DeskConfirmDialog>() && !shown<PaymentDetailPanel>() && !listedPayment(paid)
               && told;
    })) << "given back, it leaves the list";
    EXPECT_EQ(watch.count(), 1u) << "one toast for the money given back";
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM money_to_return WHERE"
                                         " client_action_id = '%1' AND given_back_at IS NOT NULL")
                              .arg(paid))
                  .toInt64(),
              1);

    // Given back, it is open work nowhere: not in the close-out, not in the sign-out.
    QTest::mouseClick(shown<ShiftCloseoutButton>()->button(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        closeout = shown<ShiftCloseoutScreen>();
        return closeout && closeout->view().report.value()
               && closeout->view().report.value()->payments.toReturnCount == 0;
    }));
    for (QAbstractButton *row : closeout->openRows())
        EXPECT_NE(row->accessibleName(), owedRow);
    EXPECT_TRUE(receiptsCountTheTakings(closeout));
    EXPECT_EQ(signOutShows(MoneyFormat::toman(kTaken)), std::optional<bool>(false));
    EXPECT_EQ(signOutShows(patientName), std::optional<bool>(false));

    // The server never recorded the payment.
    const auto verdict = m_clinic->actionVerdict(paid.toStdString());
    const std::string status = verdict ? verdict->value("status", std::string()) : "never sent";
    EXPECT_TRUE(status == "never sent" || status.rfind("rejected", 0) == 0) << status;
    EXPECT_EQ(m_clinic->records("payment_records").size(), serverPaymentsBefore);
}

INSTANTIATE_TEST_SUITE_P(Closing,
                         DeskMoneyToReturnTest,
                         ::testing::Values(RefusalCase{"RefusedBookingClosedFirst", false, false},
                                           RefusalCase{"RefusedPaymentClosedFirst", false, true},
                                           RefusalCase{"SlotTakenServersVersionKept", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::app
