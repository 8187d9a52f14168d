/*
 * Checks the rules that turn one appointment row into what the desk sees of it: panel buttons,
 * context menu, money card, outcome banner, sync trail and history lines. The rows are built in
 * memory and passed straight to the functions, so no database or event loop is involved.
 * Permission arrives as a callback that is asked about a command's type name, and the clinic day
 * as a plain flag. Most tests walk a table of cases and compare whole results, so the order of
 * buttons and menu entries counts as much as their presence.
 */
#include "features/schedule/domain/appointment_panel_rules.h"

#include "core/l10n/money_format.h"
#include "core/time/persian_date_time.h"
#include "features/schedule/appointment_panel_texts.h"
#include "support/database/row_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace navira {
namespace {

namespace texts = appointment_panel_texts;
using Cmd = AppointmentCommand;
using namespace std::chrono_literals;

// The common starting point: an appointment with a patient and 450,000 to pay, which the tests
// then alter. Check-in is a time on the row, separate from the status, so a row can be SCHEDULED
// and checked in at once.
db::Appointment appointmentRow(const QString &status, bool checkedIn)
{
    db::Appointment row = testing::AppointmentRowBuilder{}
                              .status(status)
                              .patientId(QStringLiteral("p-1"))
                              .finalAmount(450'000)
                              .build();
    if (checkedIn)
        row.checkedInAt = testing::kRowBuilderInstant;
    return row;
}

DeskMayCheck everything()
{
    return [](const QString &) {
        return true;
    };
}

// Only what "appointment.update", "billing.create" and "patient.create" allow: no lifecycle step.
DeskMayCheck withoutClose()
{
    // A list of what is allowed: a type not named here is refused, so a new lifecycle command
    // stays hidden in these cases without any change.
    return [](const QString &type) {
        return type == QLatin1String("SwapAppointmentTherapist")
               || type == QLatin1String("RecordAppointmentCounterPayment")
               || type == QLatin1String("RegisterPatientFile");
    };
}

// A divider is an entry without a command, so it appears in the result as an empty optional and
// its place is compared too. The enabled flag is dropped here and has to be checked on the entries
// themselves.
std::vector<std::optional<Cmd>> menuOf(const db::Appointment &row, bool onDay, DeskMayCheck may)
{
    std::vector<std::optional<Cmd>> out;
    for (const AppointmentMenuEntry &entry : contextMenuFor(row, onDay, may))
        out.push_back(entry.command);
    return out;
}

// Three things narrow the list: a closed status empties it, the wrong day removes the check-in,
// and a missing permission removes the steps it covers. A closed status outweighs a check-in, as
// the cancelled row with checkedIn set shows.
TEST(AppointmentPanelRulesTest, ThePanelButtonsFollowStatusCheckInClinicDayAndPermission)
{
    struct Case
    {
        const char *status;
        bool checkedIn;
        // Given directly instead of being worked out from the row's start; startsOnClinicDay has
        // its own test below.
        bool onDay;
        bool allowed;
        // In display order: the vectors are compared element by element, so a moved button fails
        // as well as a missing one.
        std::vector<Cmd> buttons;
    };
    const std::vector<Case> cases = {
        {"SCHEDULED",
         false,
         true,
         true,
         {Cmd::checkIn,
          Cmd::confirm,
          Cmd::complete,
          Cmd::noShow,
          Cmd::reschedule,
          Cmd::swapTherapist,
          Cmd::cancel,
          Cmd::addDocument}},
        // Confirmed: no confirm button.
        {"CONFIRMED",
         false,
         true,
         true,
         {Cmd::checkIn,
          Cmd::complete,
          Cmd::noShow,
          Cmd::reschedule,
          Cmd::swapTherapist,
          Cmd::cancel,
          Cmd::addDocument}},
        // Tomorrow: no check-in; the no-show stays.
        {"CONFIRMED",
         false,
         false,
         true,
         {Cmd::complete,
          Cmd::noShow,
          Cmd::reschedule,
          Cmd::swapTherapist,
          Cmd::cancel,
          Cmd::addDocument}},
        // Checked in: its undo replaces it and the no-show goes.
        {"SCHEDULED",
         true,
         true,
         true,
         {Cmd::undoCheckIn,
          Cmd::confirm,
          Cmd::complete,
          Cmd::reschedule,
          Cmd::swapTherapist,
          Cmd::cancel,
          Cmd::addDocument}},
        {"SCHEDULED", false, true, false, {Cmd::swapTherapist, Cmd::addDocument}},
        {"COMPLETED", false, true, true, {}},
        {"NO_SHOW", false, true, true, {}},
        {"CANCELLED_BY_CLINIC", true, true, true, {}},
        // A code the desk does not know reads as confirmed: what its times allow is offered.
        {"SOMETHING_NEW",
         false,
         true,
         true,
         {Cmd::checkIn,
          Cmd::complete,
          Cmd::noShow,
          Cmd::reschedule,
          Cmd::swapTherapist,
          Cmd::cancel,
          Cmd::addDocument}},
        {"CHECKED_IN",
         true,
         true,
         true,
         {Cmd::undoCheckIn,
          Cmd::complete,
          Cmd::reschedule,
          Cmd::swapTherapist,
          Cmd::cancel,
          Cmd::addDocument}},
        // ... unless it says the appointment was cancelled.
        {"CANCELLED", false, true, true, {}},
    };
    for (const Case &c : cases) {
        const db::Appointment row = appointmentRow(QString::fromLatin1(c.status), c.checkedIn);
        // The row's inputs are added to the failure message because several cases share a status
        // and the status alone wouldn't tell them apart.
        EXPECT_EQ(panelCommandsFor(row, c.onDay, c.allowed ? everything() : withoutClose()),
                  c.buttons)
            << c.status << " checked in " << c.checkedIn << " on day " << c.onDay << " allowed "
            << c.allowed;
    }
}

// The menu differs from the panel in places: a confirmed appointment keeps its confirm entry,
// there is no document command, and each list here ends with the history, even for a closed
// appointment.
TEST(AppointmentPanelRulesTest, TheMenuOffersSwapAndPaymentOnlyWhereTheServiceAcceptsThem)
{
    // Left empty on purpose: it equals the commandless entry that menuOf reports for a divider.
    const std::optional<Cmd> divider;
    struct Case
    {
        const char *status;
        bool checkedIn;
        bool onDay;
        bool allowed;
        // Takes the payment entry away and nothing else: the two COMPLETED rows differ in this
        // flag alone, and the paid one is left with the history.
        bool paid;
        std::vector<std::optional<Cmd>> entries;
    };
    const std::vector<Case> cases = {
        {"SCHEDULED",
         false,
         true,
         true,
         false,
         {Cmd::checkIn,
          Cmd::confirm,
          Cmd::complete,
          Cmd::noShow,
          divider,
          Cmd::reschedule,
          Cmd::cancel,
          divider,
          Cmd::takePayment,
          Cmd::swapTherapist,
          Cmd::history}},
        {"CONFIRMED",
         true,
         true,
         true,
         true,
         {Cmd::undoCheckIn,
          Cmd::confirm,
          Cmd::complete,
          divider,
          Cmd::reschedule,
          Cmd::cancel,
          divider,
          Cmd::swapTherapist,
          Cmd::history}},
        // A completed appointment still unpaid: payment and history, no therapist change.
        {"COMPLETED", false, true, true, false, {Cmd::takePayment, Cmd::history}},
        {"COMPLETED", false, true, true, true, {Cmd::history}},
        // Cancelled: nothing to pay, no therapist to change.
        {"CANCELLED_BY_PATIENT", false, true, true, false, {Cmd::history}},
        // Without "appointment.close": payment, therapist and history, and no stray divider.
        {"SCHEDULED",
         false,
         true,
         false,
         false,
         {Cmd::takePayment, Cmd::swapTherapist, Cmd::history}},
    };
    for (const Case &c : cases) {
        db::Appointment row = appointmentRow(QString::fromLatin1(c.status), c.checkedIn);
        row.isPaid = c.paid;
        EXPECT_EQ(menuOf(row, c.onDay, c.allowed ? everything() : withoutClose()), c.entries)
            << c.status;
    }
    // A confirmed appointment's confirm entry is there but disabled.
    const auto entries
        = contextMenuFor(appointmentRow(QStringLiteral("CONFIRMED"), false), true, everything());
    // Check-in comes first for an appointment of the clinic day that isn't checked in, which puts
    // confirm at index 1. The assertion stops the test if that order changes, before the flag of
    // some other entry is read.
    ASSERT_EQ(entries[1].command, Cmd::confirm);
    EXPECT_FALSE(entries[1].enabled);
    EXPECT_TRUE(
        contextMenuFor(appointmentRow(QStringLiteral("SCHEDULED"), false), true, everything())[1]
            .enabled);
}

// A visit on another day than the clinic's today (tomorrow's): no arrival in either place, but the
// no-show is offered in both, before its start as after it.
TEST(AppointmentPanelRulesTest, AVisitOfAnotherDayOffersTheNoShowButNotTheArrival)
{
    for (const char *status : {"SCHEDULED", "CONFIRMED"}) {
        SCOPED_TRACE(status);
        const db::Appointment row = appointmentRow(QString::fromLatin1(status), false);
        const std::vector<Cmd> panel = panelCommandsFor(row, false, everything());
        // An exact count of 1 also catches a button that is listed twice.
        EXPECT_EQ(std::count(panel.begin(), panel.end(), Cmd::noShow), 1);
        EXPECT_EQ(std::count(panel.begin(), panel.end(), Cmd::checkIn), 0);
        const std::vector<AppointmentMenuEntry> menu = contextMenuFor(row, false, everything());
        // An entry counts as offered only when it is enabled, since the menu can also list a
        // command greyed out, as it does with confirm.
        const auto offered = [&menu](Cmd command) {
            return std::count_if(
                menu.begin(), menu.end(), [command](const AppointmentMenuEntry &e) {
                    return e.command == command && e.enabled;
                });
        };
        EXPECT_EQ(offered(Cmd::noShow), 1);
        EXPECT_EQ(offered(Cmd::checkIn), 0);
    }
}

TEST(AppointmentPanelRulesTest, TheClinicDayIsTheWallDateOfTheClinicZone)
{
    // 2026-03-01 09:00 in Tehran; 23:50 the same evening is still that day, 00:10 is not.
    const Instant start = testing::kRowBuilderInstant;
    const QString zone = QStringLiteral("Asia/Tehran");
    EXPECT_TRUE(startsOnClinicDay(start, start + 14h + 50min, zone));
    // In UTC this moment is 20:40 on the same date as the start, 05:30, so a comparison of UTC
    // dates would wrongly say yes. In Tehran it is already 00:10 on 2 March.
    EXPECT_FALSE(startsOnClinicDay(start, start + 15h + 10min, zone));
    // 9 hours and 1 minute before 09:00 is 23:59 on the evening before, so the day has a lower
    // bound as well as an upper one.
    EXPECT_FALSE(startsOnClinicDay(start, start - 9h - 1min, zone));
}

// The label comes back trimmed, and a blank one doesn't hide a usable text under another key.
// primary_resource_label goes before room, and room_label before label. A number, an array, broken
// JSON or an empty object gives no label instead of an error.
TEST(AppointmentPanelRulesTest, TheRoomLabelIsTheFirstNonBlankTextOfItsKeys)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral(R"({"primary_resource_label":" اتاق ۲ ","room":"x"})"),
         QStringLiteral("اتاق ۲")},
        {QStringLiteral(R"({"label":"  ","room":" اتاق گفتاردرمانی "})"),
         QStringLiteral("اتاق گفتاردرمانی")},
        {QStringLiteral(R"({"room_label":"اتاق ۵","label":"y"})"), QStringLiteral("اتاق ۵")},
        {QStringLiteral(R"({"room":7})"), std::nullopt},
        {QStringLiteral(R"(["اتاق ۱"])"), std::nullopt},
        {QStringLiteral("not json"), std::nullopt},
        {QStringLiteral("{}"), std::nullopt},
    };
    for (const auto &[summary, room] : cases)
        EXPECT_EQ(roomLabelOf(summary), room) << summary.toStdString();
}

TEST(AppointmentPanelRulesTest, TheHeaderShowsWholeMinutesOnly)
{
    const Instant start = testing::kRowBuilderInstant;
    EXPECT_EQ(appointmentMinutes(start, start + 45min), 45);
    // Half a minute rounds down to nothing, and that is reported as no length rather than as 0
    // minutes. A start equal to the end is treated the same way.
    EXPECT_EQ(appointmentMinutes(start, start + 30s), std::nullopt);
    EXPECT_EQ(appointmentMinutes(start, start), std::nullopt);
    EXPECT_EQ(appointmentTypeBadge(QStringLiteral("HOME_VISIT")), texts::kTypeHomeVisit);
    // An unknown type gets no badge, whereas appointmentTypeLabelFa hands back the code itself.
    EXPECT_EQ(appointmentTypeBadge(QStringLiteral("VIDEO")), std::nullopt);
}

// Whether there is a card depends on the money and the status together. A zero amount, an unpaid
// no-show and a cancellation with nothing received give none, while a completed but unpaid visit
// still offers the payment. Without a patient the card stays, but the payment is not offered.
TEST(AppointmentPanelRulesTest, TheMoneyCardRules)
{
    const QString amount = MoneyFormat::toman(450'000);
    struct Case
    {
        const char *name;
        // Applied to a fresh SCHEDULED row of 450,000, so each case states just what sets it
        // apart.
        std::function<void(db::Appointment &)> change;
        // Empty means that no card is shown at all, which is different from a card that offers no
        // payment.
        std::optional<MoneyCardView> card;
    };
    const Instant paidAt = testing::kRowBuilderInstant;
    const std::vector<Case> cases = {
        {"unpaid confirmed",
         [](db::Appointment &r) { r.status = QStringLiteral("CONFIRMED"); },
         MoneyCardView{false,
                       texts::kUnpaid + QStringLiteral("، ") + amount,
                       std::nullopt,
                       true,
                       false,
                       std::nullopt}},
        {"part received",
         [](db::Appointment &r) { r.amountPaid = 200'000; },
         MoneyCardView{false,
                       texts::kPartlyPaid + QStringLiteral("، ") + MoneyFormat::toman(250'000)
                           + texts::kRemaining,
                       MoneyFormat::toman(200'000) + texts::kReceivedOf + amount + texts::kReceived,
                       true,
                       false,
                       std::nullopt}},
        {"paid by card",
         [paidAt](db::Appointment &r) {
             // The second line is put together from the method and the time of payment. The case
             // after this one sets the paid flag alone and gets no second line.
             r.isPaid = true;
             r.amountPaid = r.finalAmount;
             r.paymentMethod = QStringLiteral("CARD_TERMINAL");
             r.paidAt = paidAt;
         },
         MoneyCardView{true,
                       texts::kPaid + QStringLiteral("، ") + amount,
                       texts::kMethodCardTerminal + QStringLiteral("، ")
                           + PersianDateTime::jalaliDateTimeIsolated(paidAt),
                       false,
                       false,
                       std::nullopt}},
        {"paid without method and time",
         [](db::Appointment &r) { r.isPaid = true; },
         MoneyCardView{true,
                       texts::kPaid + QStringLiteral("، ") + amount,
                       std::nullopt,
                       false,
                       false,
                       std::nullopt}},
        {"cancelled, nothing received",
         [](db::Appointment &r) { r.status = QStringLiteral("CANCELLED_BY_PATIENT"); },
         std::nullopt},
        {"cancelled, part received",
         [](db::Appointment &r) {
             // Money already received keeps the card up after a cancellation. It shows 450,000 -
             // 100,000 = 350,000 as remaining, yet no longer offers to take it.
             r.status = QStringLiteral("CANCELLED_BY_PATIENT");
             r.amountPaid = 100'000;
         },
         MoneyCardView{false,
                       texts::kPartlyPaid + QStringLiteral("، ") + MoneyFormat::toman(350'000)
                           + texts::kRemaining,
                       MoneyFormat::toman(100'000) + texts::kReceivedOf + amount + texts::kReceived,
                       false,
                       false,
                       std::nullopt}},
        {"no patient",
         [](db::Appointment &r) { r.patientId = std::nullopt; },
         MoneyCardView{false,
                       texts::kUnpaid + QStringLiteral("، ") + amount,
                       std::nullopt,
                       false,
                       false,
                       std::nullopt}},
        {"completed unpaid",
         [](db::Appointment &r) { r.status = QStringLiteral("COMPLETED"); },
         MoneyCardView{false,
                       texts::kUnpaid + QStringLiteral("، ") + amount,
                       std::nullopt,
                       true,
                       false,
                       std::nullopt}},
        {"no-show unpaid",
         [](db::Appointment &r) { r.status = QStringLiteral("NO_SHOW"); },
         std::nullopt},
        {"nothing to pay", [](db::Appointment &r) { r.finalAmount = 0; }, std::nullopt},
    };
    for (const Case &c : cases) {
        db::Appointment row = appointmentRow(QStringLiteral("SCHEDULED"), false);
        c.change(row);
        // Compares the optionals as a whole, so a missing card, an unexpected card and a
        // difference in any one field fail alike.
        EXPECT_EQ(moneyCardOf(row), c.card) << c.name;
    }
}

// A counter payment the server refused or whose sending stopped leaves the row reading paid by
// its own optimistic write: the card says it was not recorded and offers nothing until the review
// settles it. Once closed, the row is unpaid again and the card, offering a payment anew, says
// the money taken before is still to be given back.
TEST(AppointmentPanelRulesTest, ARefusedCounterPaymentAndItsMoneyToReturnOnTheMoneyCard)
{
    namespace texts = appointment_panel_texts;
    // Builds the queued action behind a counter payment. The cases vary its status alone; the
    // amount stays at 450,000 in the JSON payload, which is where the refused amount has to be
    // read from.
    const auto payment = [](const char *status) {
        db::SyncOutboxData action;
        action.actionType = QStringLiteral("RecordAppointmentCounterPayment");
        action.status = QString::fromLatin1(status);
        action.payloadJson = QStringLiteral(R"({"amount":450000,"method":"CASH"})");
        return action;
    };
    // The row as the optimistic write leaves it: flagged paid with the full amount, before the
    // server's answer is taken into account.
    db::Appointment paid = appointmentRow(QStringLiteral("SCHEDULED"), false);
    paid.isPaid = true;
    paid.amountPaid = paid.finalAmount;
    // Each of these statuses means that the payment didn't go through, so the card must go by the
    // action and not by the row that says paid.
    for (const char *status : {"rejected", "blocked", "conflicted"}) {
        SCOPED_TRACE(status);
        const AppointmentPaymentFacts facts = appointmentPaymentFactsOf({payment(status)}, 0);
        EXPECT_EQ(facts.refusedAmount, 450'000);
        const std::optional<MoneyCardView> card = moneyCardOf(paid, facts);
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->refused);
        EXPECT_FALSE(card->paid);
        // While the refusal is open no payment is offered, so the same visit can't be charged a
        // second time from the card.
        EXPECT_FALSE(card->offersPayment);
        EXPECT_EQ(card->headline,
                  texts::kPaymentRefused + QStringLiteral("، ") + MoneyFormat::toman(450'000));
        // This is the headline the row alone would give, so the check fails if the facts are
        // ignored.
        EXPECT_NE(card->headline,
                  texts::kPaid + QStringLiteral("، ") + MoneyFormat::toman(450'000));
    }
    // A payment still waiting, one that was accepted and one that was closed leave no refused
    // amount, so the card goes by the row again.
    for (const char *status : {"queued", "accepted", "discarded"}) {
        SCOPED_TRACE(status);
        EXPECT_FALSE(appointmentPaymentFactsOf({payment(status)}, 0).refusedAmount);
    }

    // Closed: the row is unpaid again, the card offers the payment and names the money owed.
    const db::Appointment unpaid = appointmentRow(QStringLiteral("SCHEDULED"), false);
    // The discarded action adds no refusal. The money owed comes in through the second argument,
    // separately from the actions.
    const std::optional<MoneyCardView> closed
        = moneyCardOf(unpaid, appointmentPaymentFactsOf({payment("discarded")}, 450'000));
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->refused);
    EXPECT_TRUE(closed->offersPayment);
    EXPECT_EQ(
        closed->moneyToReturn,
        texts::kMoneyToReturnPrefix + MoneyFormat::toman(450'000) + texts::kMoneyToReturnSuffix);
    // With nothing owed the same row still gives a card, and its money-to-return line stays empty.
    EXPECT_FALSE(moneyCardOf(unpaid, appointmentPaymentFactsOf({}, 0))->moneyToReturn);
    // A visit cancelled since still names the money owed for it.
    db::Appointment cancelled = appointmentRow(QStringLiteral("CANCELLED_BY_CLINIC"), false);
    // The money owed is what brings this card up: in the table above, a cancelled visit with
    // nothing received has none. No new payment is offered, because the visit won't take place.
    const std::optional<MoneyCardView> owed
        = moneyCardOf(cancelled, appointmentPaymentFactsOf({}, 450'000));
    ASSERT_TRUE(owed);
    EXPECT_FALSE(owed->offersPayment);
    EXPECT_TRUE(owed->moneyToReturn);
}

// A cancellation gets a banner only when there is something to tell, such as a reason, lateness or
// a time. A rescheduled visit has a fixed line of its own and adds the id of its successor when
// the row names one. A no-show or an open appointment without details has no banner.
TEST(AppointmentPanelRulesTest, TheOutcomeBannerRules)
{
    const Instant at = testing::kRowBuilderInstant;
    struct Case
    {
        const char *status;
        // Left empty where the plain row is already the case to check.
        std::function<void(db::Appointment &)> change;
        std::optional<TerminalBannerView> banner;
    };
    const std::vector<Case> cases = {
        {"CANCELLED_BY_CLINIC", {}, std::nullopt},
        {"CANCELLED_BY_CLINIC",
         [](db::Appointment &r) { r.cancellationReason = QStringLiteral(" بیماری درمانگر "); },
         TerminalBannerView{AppointmentStatusUi::cancelledByClinic,
                            labelOf(AppointmentStatusUi::cancelledByClinic),
                            {QStringLiteral("بیماری درمانگر")},
                            std::nullopt}},
        {"CANCELLED_BY_PATIENT",
         [at](db::Appointment &r) {
             // Both details are set so that the order is checked too: the late cancellation comes
             // first, then the time.
             r.isLateCancellation = true;
             r.cancelledAt = at;
         },
         TerminalBannerView{AppointmentStatusUi::cancelledByPatient,
                            labelOf(AppointmentStatusUi::cancelledByPatient),
                            {texts::kLateCancellation,
                             texts::kCancelledAt + PersianDateTime::jalaliDateTimeIsolated(at)},
                            std::nullopt}},
        {"NO_SHOW", {}, std::nullopt},
        {"RESCHEDULED",
         {},
         TerminalBannerView{AppointmentStatusUi::rescheduled,
                            labelOf(AppointmentStatusUi::rescheduled),
                            {texts::kRescheduledLine},
                            std::nullopt}},
        {"RESCHEDULED",
         [](db::Appointment &r) { r.rescheduledToId = QStringLiteral("apt-next"); },
         TerminalBannerView{AppointmentStatusUi::rescheduled,
                            labelOf(AppointmentStatusUi::rescheduled),
                            {texts::kRescheduledLine},
                            QStringLiteral("apt-next")}},
        {"COMPLETED",
         [at](db::Appointment &r) { r.completedAt = at; },
         TerminalBannerView{AppointmentStatusUi::completed,
                            labelOf(AppointmentStatusUi::completed),
                            {texts::kCompletedAt + PersianDateTime::jalaliDateTimeIsolated(at)},
                            std::nullopt}},
        {"SCHEDULED", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        db::Appointment row = appointmentRow(QString::fromLatin1(c.status), false);
        // Calling an empty std::function throws, so cases without a change skip the call.
        if (c.change)
            c.change(row);
        const auto banner = terminalBannerOf(row);
        EXPECT_EQ(banner.has_value(), c.banner.has_value()) << c.status;
        // The fields are read only when both sides hold a banner, since going through an empty
        // optional is undefined. A mismatch has already been reported by the check above.
        if (banner && c.banner) {
            EXPECT_EQ(banner->status, c.banner->status) << c.status;
            EXPECT_EQ(banner->lines, c.banner->lines) << c.status;
            EXPECT_EQ(banner->successorId, c.banner->successorId) << c.status;
        }
    }
}

TEST(AppointmentPanelRulesTest, TrailLabelsAndHistoryLines)
{
    // Nine statuses come down to four tones, and the grouping isn't the one the money card uses. A
    // conflicted action is under review here but counts as refused there, while a discarded one
    // reads as failed here and no longer counts as refused there.
    const std::vector<std::pair<const char *, TrailTone>> states = {
        {"queued", TrailTone::queued},
        {"pushing", TrailTone::queued},
        {"accepted", TrailTone::synced},
        {"adjusted", TrailTone::synced},
        {"conflicted", TrailTone::review},
        {"failed", TrailTone::failed},
        {"rejected", TrailTone::failed},
        {"discarded", TrailTone::failed},
        {"blocked", TrailTone::failed},
    };
    for (const auto &[status, tone] : states)
        EXPECT_EQ(trailStateOf(QString::fromLatin1(status)).tone, tone) << status;
    // The label goes with the tone: a discarded action gets the general failed text, not one of
    // its own.
    EXPECT_EQ(trailStateOf(QStringLiteral("accepted")).label, texts::kTrailSynced);
    EXPECT_EQ(trailStateOf(QStringLiteral("discarded")).label, texts::kTrailFailed);

    // The line reads from the old status to the new one. Without an old status, as in the next
    // check, the arrow is left out along with it.
    EXPECT_EQ(statusHistoryLine(QStringLiteral("SCHEDULED"), QStringLiteral("CONFIRMED")),
              labelOf(AppointmentStatusUi::scheduled) + texts::kHistoryArrow
                  + labelOf(AppointmentStatusUi::confirmed));
    EXPECT_EQ(statusHistoryLine(std::nullopt, QStringLiteral("CONFIRMED")),
              labelOf(AppointmentStatusUi::confirmed));
    // A code the desk does not know is never shown as the code.
    EXPECT_EQ(statusHistoryLine(std::nullopt, QStringLiteral("ON_HOLD")), QStringLiteral("نامشخص"));
    // CHECKED_IN has a label of its own in the history, even though the panel treats a row with
    // that status like a confirmed one.
    EXPECT_EQ(statusHistoryLine(QStringLiteral("CONFIRMED"), QStringLiteral("CHECKED_IN")),
              labelOf(AppointmentStatusUi::confirmed) + texts::kHistoryArrow
                  + QStringLiteral("پذیرش\u200Cشده"));
}

}  // namespace
}  // namespace navira
