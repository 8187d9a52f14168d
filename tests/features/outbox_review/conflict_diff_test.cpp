// The conflict comparison: the ten known fields with their kinds, extra fields from this
// workstation's snapshot without the noise, the differing rows first, and the texts of values.

#include "features/outbox_review/domain/conflict_diff.h"
#include "core/domain/domain_texts.h"
#include "core/time/server_time.h"
#include "features/outbox_review/outbox_review_texts.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace navira {
namespace {

namespace t = outbox_texts;
using json::Json;

// Each test gets a fresh fixture, and the clock texts it expects hold only in the zone that SetUp
// chooses. Tehran is 3:30 ahead of UTC, so 06:30Z reads ۱۰:۰۰ and 07:15Z reads ۱۰:۴۵ in the rows
// below.
class ConflictDiffTest : public ::testing::Test
{
protected:
    void SetUp() override { configureServerTime(QStringLiteral("Asia/Tehran")); }
};

// Returns the first row with this label, or nullptr when the comparison gave none, so callers
// assert the pointer before reading through it. It points into the caller's vector and is valid
// only while that vector lives unchanged.
const ConflictFieldDiff *rowLabelled(const std::vector<ConflictFieldDiff> &rows,
                                     const QString &label)
{
    for (const ConflictFieldDiff &row : rows) {
        if (row.label == label)
            return &row;
    }
    return nullptr;
}

// One row the comparison should give.
struct Expect
{
    QString label;
    // An empty optional normally means the side has no text to show. In the rows for the start,
    // the amount and "follow up on" it is only a placeholder, because the loops check those texts
    // in branches of their own.
    std::optional<QString> mine;
    std::optional<QString> online;
    ConflictFieldState state;
};

// The mirror is empty here, so every value comes from one of the two snapshots. These often name
// the same field differently: new_therapist_id meets therapist_profile_id, received_at meets
// scheduled_at, amount meets final_amount, and session_goal meets notes.
TEST_F(ConflictDiffTest, KnownFieldsCompareByTheirKind)
{
    // Only th-1 and loc-1 have names. The server's loc-9 is left out on purpose, so its side of
    // the location row must fall back to kUnknownName instead of showing the id.
    const ConflictNames names{{QStringLiteral("th-1"), QStringLiteral("دکتر رضایی")},
                              {QStringLiteral("loc-1"), QStringLiteral("شعبه ونک")}};
    const Json mine = Json::parse(R"({
        "new_therapist_id": "th-1",
        "start_at": "2026-03-01T06:30:00Z",
        "end_at": "2026-03-01T07:15:00Z",
        "received_at": "2026-03-01T06:30:00Z",
        "location_id": "loc-1",
        "status": "SCHEDULED",
        "amount": 450000,
        "payment_method": "CARD_TERMINAL",
        "session_goal": "جلسه ۲",
        "is_paid": true
    })");
    // Three values test the limits of the comparison. "bad" is no time and must be shown as it
    // stands, the amount is text where mine is a number, and the note has a Latin 2 where mine has
    // a Persian ۲. The last two must still count as equal.
    const Json online = Json::parse(R"({
        "therapist_profile_id": "th-1",
        "start_at": "2026-03-02T06:30:00Z",
        "end_at": "2026-03-01T07:15:00Z",
        "scheduled_at": "bad",
        "location_id": "loc-9",
        "status": "CANCELLED_BY_CLINIC",
        "final_amount": "450000",
        "payment_method": "CARD_TERMINAL",
        "notes": "جلسه 2",
        "is_paid": false
    })");
    const std::vector<ConflictFieldDiff> rows
        = buildConflictDiff(mine, online, Json::object(), names);
    // The changed rows keep the field table's order; the same rows follow in theirs.
    const Expect expected[] = {
        {t::kFieldStart, std::nullopt, std::nullopt, ConflictFieldState::changed},
        {t::kFieldTime,
         QStringLiteral("۱۰:۰۰"),
         QStringLiteral("bad"),
         ConflictFieldState::changed},
        {t::kFieldLocation,
         QStringLiteral("شعبه ونک"),
         t::kUnknownName,
         ConflictFieldState::changed},
        {t::kFieldStatus,
         domain_texts::kScheduled,
         domain_texts::kCancelledByClinic,
         ConflictFieldState::changed},
        {t::kFieldPaid, t::kYes, t::kNo, ConflictFieldState::changed},
        {t::kFieldTherapist,
         QStringLiteral("دکتر رضایی"),
         QStringLiteral("دکتر رضایی"),
         ConflictFieldState::same},
        {t::kFieldEnd, QStringLiteral("۱۰:۴۵"), QStringLiteral("۱۰:۴۵"), ConflictFieldState::same},
        {t::kFieldAmount, std::nullopt, std::nullopt, ConflictFieldState::same},
        {t::kFieldPaymentMethod,
         domain_texts::kMethodCardTerminal,
         domain_texts::kMethodCardTerminal,
         ConflictFieldState::same},
        {t::kFieldNote,
         QStringLiteral("جلسه ۲"),
         QStringLiteral("جلسه ۲"),
         ConflictFieldState::same},
    };
    // The loop takes its bound from rows but also indexes expected, so a different size has to end
    // the test here, before anything is read past the end of the array.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].label.toStdString());
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].state, expected[i].state);
        // The start and the amount are checked by their parts, since their full texts hold a
        // Jalali date or a formatted sum that the table does not spell out.
        if (expected[i].label == t::kFieldStart) {
            // Different clinic days: both sides carry their Jalali date.
            EXPECT_TRUE(rows[i].mine->contains(QStringLiteral("۱۰:۰۰")));
            // Both starts fall at ۱۰:۰۰ clinic time, one day apart, so the texts can differ only
            // through the date.
            EXPECT_NE(rows[i].mine, rows[i].online);
            // The clock time alone is five characters, so a longer text shows that something
            // stands beside it.
            EXPECT_GT(rows[i].mine->size(), 5);
        } else if (expected[i].label == t::kFieldAmount) {
            EXPECT_EQ(rows[i].mine, rows[i].online);  // integer and digits in text agree
            EXPECT_TRUE(rows[i].mine->endsWith(QStringLiteral("تومان")));
        } else {
            // Whole optionals are compared, so a side without text equals only an expected side
            // without text, and nothing is dereferenced.
            EXPECT_EQ(rows[i].mine, expected[i].mine);
            EXPECT_EQ(rows[i].online, expected[i].online);
        }
    }
}

// A counter payment refused on an appointment the server holds closed: "mine" is the money taken,
// its amount and method, and paid; the server's side is the appointment.
TEST_F(ConflictDiffTest, ACounterPaymentShowsTheMoneyTaken)
{
    // The payment has neither an is_paid key nor a payment_method key. The paid row has to follow
    // from money having been taken, and the method is read from the key "method".
    const Json mine = Json::parse(R"({"amount": 1500000, "method": "CASH"})");
    const Json online = Json::parse(R"({"status": "CANCELLED_BY_CLINIC", "final_amount": 1500000,
                                        "payment_method": null, "is_paid": false})");
    // The mirror disagrees with the payment on purpose. If its is_paid false or its null method
    // stood in for mine, the paid row would read kNo and the method row would lose "CASH".
    const Json mirror = Json::parse(R"({"status": "CANCELLED_BY_CLINIC", "is_paid": false,
                                        "payment_method": null})");
    const std::vector<ConflictFieldDiff> rows = buildConflictDiff(mine, online, mirror, {});
    const ConflictFieldDiff *paid = rowLabelled(rows, t::kFieldPaid);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->mine, t::kYes);
    EXPECT_EQ(paid->online, t::kNo);
    const ConflictFieldDiff *method = rowLabelled(rows, t::kFieldPaymentMethod);
    ASSERT_TRUE(method);
    EXPECT_EQ(method->mine, domain_texts::kMethodCash);
    // A JSON null on the server's side gives no text at all, not an empty string or the word null.
    EXPECT_EQ(method->online, std::nullopt);
    const ConflictFieldDiff *amount = rowLabelled(rows, t::kFieldAmount);
    ASSERT_TRUE(amount);
    // The sum must show Persian digits grouped in thousands. The test for a value comes first, so
    // a missing text fails the check without being dereferenced, and value_or does the same for
    // the failure message.
    EXPECT_TRUE(amount->mine && amount->mine->contains(QStringLiteral("۱٬۵۰۰٬۰۰۰")))
        << amount->mine.value_or(QString()).toStdString();
}

TEST_F(ConflictDiffTest, MirrorStandsInForMineAndNoiseKeysGiveNoRow)
{
    // A move records only its new times; the mirror's therapist is mine.
    const Json mine = Json::parse(R"({
        "new_start_at": "x",
        "patient_id": "p-1",
        "cancelled_by": "PATIENT",
        "reschedule_count": 2,
        "updated_at": "2026-03-01T06:30:00Z",
        "actor": {"name": "سارا"},
        "upload_ticket": "tk-secret",
        "cancellation_reason": "  بیمار   بود ",
        "is_evaluation": false
    })");
    // The server gives no final_amount, only a base_price of 100. That has to serve as its amount
    // and match the mirror's final_amount of 100, which makes the amount row the same on both
    // sides.
    const Json online = Json::parse(R"({"therapist_profile_id": "th-2", "is_evaluation": true,
                                        "base_price": 100})");
    // start_at is only in the mirror. The mirror may fill in my side of a field but may not create
    // a row on its own, so no start label is expected.
    const Json mirror
        = Json::parse(R"({"therapist_profile_id": "th-2", "start_at": "2026-03-01T06:30:00Z",
                                        "final_amount": 100})");
    const std::vector<ConflictFieldDiff> rows = buildConflictDiff(mine, online, mirror, {});
    // therapist (mirror vs server, both unknown names but the same id), the amount (mine from the
    // mirror), and the extra fields, the one the desk has no word for labelled from its key; no
    // start (neither snapshot holds it). The noise and the upload ticket give no row.
    QStringList labels;
    for (const ConflictFieldDiff &row : rows)
        labels << row.label;
    // Both lists are sorted, so this comparison checks only which rows exist. Their order is
    // checked by the loop at the end of the test.
    labels.sort();
    QStringList expected{t::kFieldTherapist,
                         t::kFieldAmount,
                         t::kFieldReason,
                         t::kFieldEvaluation,
                         QStringLiteral("new start at")};
    expected.sort();
    EXPECT_EQ(labels, expected);
    const ConflictFieldDiff *therapist = rowLabelled(rows, t::kFieldTherapist);
    ASSERT_TRUE(therapist);
    // The state comes from the ids, th-2 on both sides. Equal texts alone would prove little,
    // because without names two different ids would read as the same kUnknownName.
    EXPECT_EQ(therapist->state, ConflictFieldState::same);
    EXPECT_EQ(therapist->mine, t::kUnknownName);
    const ConflictFieldDiff *amount = rowLabelled(rows, t::kFieldAmount);
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->state, ConflictFieldState::same);
    const ConflictFieldDiff *reason = rowLabelled(rows, t::kFieldReason);
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->state, ConflictFieldState::onlyYours);
    const ConflictFieldDiff *evaluation = rowLabelled(rows, t::kFieldEvaluation);
    ASSERT_TRUE(evaluation);
    EXPECT_EQ(evaluation->mine, t::kNo);
    EXPECT_EQ(evaluation->online, t::kYes);
    // Every differing row comes before every same row.
    bool seenSame = false;
    // Once a same row has been seen the flag stays set, so a later row in any other state fails. A
    // row that is onlyYours counts as differing, just as a changed one does.
    for (const ConflictFieldDiff &row : rows) {
        if (row.state == ConflictFieldState::same)
            seenSame = true;
        else
            EXPECT_FALSE(seenSame) << row.label.toStdString();
    }
}

// The payloads of the actions the desk queues, as a conflict sends them back: every label and
// every value reads in Persian; only what the desk shows as it is elsewhere (a time zone) keeps
// its Latin letters, isolated left to right.
TEST_F(ConflictDiffTest, EveryFieldAndValueOfAnActionReadsInPersian)
{
    const char *payloads[] = {
        R"({"patient_id": "p-1", "location_id": "loc-1", "therapist_profile_id": "th-1",
            "type": "IN_PERSON", "is_evaluation": true, "session_goal": "هدف ۲",
            "base_price": 450000, "client_generated_slot": true, "duration_min": 45,
            "is_online_reservation": false, "is_tentative": false, "max_participants": 3,
            "discount_percent": 10, "discount_amount": 50000,
            "start_at": "2026-03-01T06:30:00Z", "end_at": "2026-03-01T07:15:00Z"})",
        R"({"new_slot_id": "s-1", "start_at": "2026-03-01T06:30:00Z", "reason": "دیر رسید",
            "override": {"enabled": true, "conflict_id": "c-1", "reason": "تأیید مدیر"},
            "notification_options": {"notify_patients": true, "notify_therapists": false}})",
        R"({"actor": "CLINIC", "reason": "بیمار", "notification_options": {}})",
        R"({"checked_in_at": "2026-03-01T06:31:00Z"})",
        R"({"target_status": "NO_SHOW", "reason": "درخواست مراجع"})",
        R"({"appointment_ids": ["a-1", "a-2"], "shift_minutes": 30, "reason": "درخواست مراجع"})",
        R"({"therapist_profile_id": "th-1", "exception_date": "2026-03-01",
            "full_day_off": false, "start_time": "09:00", "end_time": "12:30:00"})",
        R"({"patient_id": "p-1", "preferred_weekdays": [0, 5], "preferred_time_start": "09:00",
            "preferred_time_end": "13:00", "preferred_type": "ONLINE", "priority": "HIGH",
            "source": "SOCIAL_MEDIA", "expires_at": "2026-04-01T00:00:00Z",
            "wanted_from": "2026-03-01", "wanted_until": "2026-03-20"})",
        R"({"channel": "SMS", "outcome": "CALLBACK_REQUESTED",
            "attempted_at": "2026-03-01T06:31:00Z"})",
        R"({"slot_id": "s-1", "offer_expires_at": "2026-03-02T06:31:00Z"})",
        R"({"amount": 450000, "method": "TRANSFER", "note": "فیش ۱۲"})",
        R"({"outcome": "ANSWERED", "duration_sec": 95, "called_at": "2026-03-01T06:31:00Z",
            "follow_up_at": "2026-03-03T06:31:00Z", "follow_up_note": "دوباره"})",
        R"({"date": "2026-03-01", "body": "کلید نزد نگهبان", "visibility": "PRIVATE"})",
        R"({"phone": "+989121234567", "first_name": "سارا", "is_minor": true, "gender": "FEMALE",
            "child_birth_date": "2018-05-01", "referral_source": "INSTAGRAM",
            "session_rate_override": 500000})",
    };
    // Looks for the ASCII letters a to z in either case. Latin digits and punctuation pass, and an
    // empty text has no Latin letter.
    const auto latin = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        });
    };
    for (const char *payload : payloads) {
        SCOPED_TRACE(payload);
        const Json mine = Json::parse(payload);
        // With the server's snapshot, the mirror and the names all empty, each row rests on the
        // payload alone. An id such as "loc-1" or "th-1" has no name to show and still must not
        // appear as it is.
        const std::vector<ConflictFieldDiff> rows
            = buildConflictDiff(mine, Json::object(), Json::object(), {});
        // Without this check a payload that gave no rows would pass, since the loop below would
        // have nothing to test.
        EXPECT_FALSE(rows.empty());
        for (const ConflictFieldDiff &row : rows) {
            EXPECT_FALSE(latin(row.label)) << row.label.toStdString();
            // An underscore in a label would mean that the raw key had come through.
            EXPECT_FALSE(row.label.contains(QLatin1Char('_'))) << row.label.toStdString();
            if (row.mine) {
                EXPECT_FALSE(latin(*row.mine))
                    << row.label.toStdString() << ": " << row.mine->toStdString();
                // A brace would mean that a nested object, such as override or
                // notification_options, was printed as JSON instead of being put into words.
                EXPECT_FALSE(row.mine->contains(QLatin1Char('{')))
                    << row.label.toStdString() << ": " << row.mine->toStdString();
            }
        }
    }
    // The time zone is tested apart from the payloads above because its value keeps Latin letters
    // and would fail their check.
    const Json booking = Json::parse(R"({"type": "HOME_VISIT", "timezone": "Asia/Tehran"})");
    const Json theirs = Json::parse(R"({"type": "IN_PERSON"})");
    const std::vector<ConflictFieldDiff> rows
        = buildConflictDiff(booking, theirs, Json::object(), {});
    const ConflictFieldDiff *type = rowLabelled(rows, t::kFieldType);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->mine, QStringLiteral("در منزل"));
    EXPECT_EQ(type->online, QStringLiteral("حضوری"));
    EXPECT_EQ(type->state, ConflictFieldState::changed);
    const ConflictFieldDiff *zone = rowLabelled(rows, t::kFieldTimeZone);
    ASSERT_TRUE(zone);
    // U+2066 opens a left-to-right isolate and U+2069 closes it, which keeps the Latin name in
    // order inside right-to-left text. Both characters are part of the value, so the exact
    // comparison needs them.
    EXPECT_EQ(zone->mine, QStringLiteral("\u2066Asia/Tehran\u2069"));
}

// A field the desk has no Persian name for (one the server or a later version adds) is compared
// like any other, labelled from its key; only a credential stays out.
TEST_F(ConflictDiffTest, AFieldWithoutAPersianNameIsLabelledFromItsKey)
{
    // Of the ten keys, upload_ticket, access_token, password and pin must give no row, which
    // leaves six. "pinned" is there to show that pin is not matched as the start of a longer key.
    // The doubled underscore and trailing space in "reminder__sent " must shrink to the label
    // "reminder sent".
    const Json mine = Json::parse(R"({
        "status": "SCHEDULED",
        "room_label": "اتاق 2",
        "reminder__sent ": true,
        "follow_up_on": "2026-03-01T06:30:00Z",
        "metadata": {"k": 1},
        "upload_ticket": "tk-1",
        "access_token": "tk-2",
        "password": "pw",
        "pin": "1234",
        "pinned": false
    })");
    // server_only_field gets no row, because extra fields are taken from this workstation's
    // snapshot. follow_up_on is missing here, so its row must be onlyYours.
    const Json online = Json::parse(R"({
        "status": "SCHEDULED",
        "room_label": "اتاق 3",
        "reminder__sent ": false,
        "metadata": {"k": 1},
        "pinned": false,
        "server_only_field": "x"
    })");
    const std::vector<ConflictFieldDiff> rows = buildConflictDiff(mine, online, Json::object(), {});
    // Differing rows first, each list in the order of this workstation's snapshot.
    const Expect expected[] = {
        {QStringLiteral("room label"),
         QStringLiteral("اتاق ۲"),
         QStringLiteral("اتاق ۳"),
         ConflictFieldState::changed},
        {QStringLiteral("reminder sent"), t::kYes, t::kNo, ConflictFieldState::changed},
        {QStringLiteral("follow up on"), std::nullopt, std::nullopt, ConflictFieldState::onlyYours},
        {t::kFieldStatus,
         domain_texts::kScheduled,
         domain_texts::kScheduled,
         ConflictFieldState::same},
        {QStringLiteral("metadata"),
         QStringLiteral("{\"k\":۱}"),
         QStringLiteral("{\"k\":۱}"),
         ConflictFieldState::same},
        {QStringLiteral("pinned"), t::kNo, t::kNo, ConflictFieldState::same},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].label.toStdString());
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].state, expected[i].state);
        // The table holds only placeholders for this row, so both sides are checked here: mine
        // must contain the clinic time of 06:30Z, and the server's side must have no text.
        if (expected[i].label == u"follow up on") {
            // A time reads as its Jalali date and time, isolated.
            ASSERT_TRUE(rows[i].mine);
            EXPECT_TRUE(rows[i].mine->contains(QStringLiteral("۱۰:۰۰")))
                << rows[i].mine->toStdString();
            EXPECT_FALSE(rows[i].online);
        } else {
            EXPECT_EQ(rows[i].mine, expected[i].mine);
            EXPECT_EQ(rows[i].online, expected[i].online);
        }
    }
}

// conflictDiffRow takes the server's value before mine. A null pointer means that the side lacks
// the key, while a pointer to a JSON null means that the key is there without a value.
TEST_F(ConflictDiffTest, AbsentAndNullValuesAreToldApart)
{
    const Json nothing;
    const Json null = nullptr;
    const Json text = "x";
    const ConflictFieldDiff onlyTheirs
        = conflictDiffRow(QStringLiteral("a"), &text, nullptr, ConflictValueKind::text);
    EXPECT_EQ(onlyTheirs.state, ConflictFieldState::onlyTheirs);
    const ConflictFieldDiff onlyYours
        = conflictDiffRow(QStringLiteral("a"), nullptr, &text, ConflictValueKind::text);
    EXPECT_EQ(onlyYours.state, ConflictFieldState::onlyYours);
    // Two JSON nulls are equal, so the row is the same, yet it has no text to show.
    const ConflictFieldDiff nulls
        = conflictDiffRow(QStringLiteral("a"), &null, &null, ConflictValueKind::named);
    EXPECT_EQ(nulls.state, ConflictFieldState::same);
    EXPECT_FALSE(nulls.mine);
    // Mine is present but null, so the state is changed and not onlyTheirs, though in both cases
    // my side has no text.
    const ConflictFieldDiff nullMine
        = conflictDiffRow(QStringLiteral("a"), &text, &null, ConflictValueKind::text);
    EXPECT_EQ(nullMine.state, ConflictFieldState::changed);
    EXPECT_FALSE(nullMine.mine);
    // A start held only by the mirror gives no row, so two empty snapshots compare to an empty
    // list.
    EXPECT_TRUE(
        buildConflictDiff(Json::object(), Json::object(), Json::parse(R"({"start_at":"x"})"), {})
            .empty());
}

TEST_F(ConflictDiffTest, ExplanationsAndStatusLabels)
{
    EXPECT_EQ(conflictExplanation(QStringLiteral("appointment_slot_taken")), t::kWhySlotTaken);
    EXPECT_EQ(conflictExplanation(QStringLiteral("permission_revoked")), t::kWhyPermissionRevoked);
    // A conflict type without an explanation of its own gets the general one.
    EXPECT_EQ(conflictExplanation(QStringLiteral("PATIENT_DUPLICATE")), t::kWhyOther);
    // A waitlist offer is made again from the waitlist, not by a new time picked here.
    const QString entry = QStringLiteral("waitlist_entry");
    EXPECT_EQ(conflictExplanation(QStringLiteral("appointment_slot_taken"), entry),
              t::kWhyOfferSlotTaken);
    EXPECT_EQ(conflictExplanation(QStringLiteral("appointment_slot_regenerated"), entry),
              t::kWhyOfferSlotRegenerated);
    // The second argument changes the text only for a waitlist entry. An appointment gets the same
    // explanation as a call without that argument.
    EXPECT_EQ(conflictExplanation(QStringLiteral("appointment_slot_taken"),
                                  QStringLiteral("appointment")),
              t::kWhySlotTaken);
    // Codes are matched whatever their case, as "held", "OFFERED" and "Canceled" show, and the
    // spelling with one l also reads as cancelled.
    EXPECT_EQ(conflictStatusFa(QStringLiteral("held")), t::kSlotHeld);
    EXPECT_EQ(conflictStatusFa(QStringLiteral("OFFERED")), t::kWaitlistOffered);
    EXPECT_EQ(conflictStatusFa(QStringLiteral("settled")), domain_texts::kStatusSettled);
    EXPECT_EQ(conflictStatusFa(QStringLiteral("Canceled")), domain_texts::kStatusCancelled);
    EXPECT_EQ(conflictStatusFa(QStringLiteral("NO_SHOW")), domain_texts::kNoShow);
    // A code the desk does not know is never shown as the code.
    EXPECT_EQ(conflictStatusFa(QStringLiteral("odd")), domain_texts::kUnknownCode);
    // The fraction is dropped, not rounded: 12.9 gives 12. Text is accepted with spaces around its
    // digits, while text that is no number gives no amount.
    EXPECT_EQ(conflictAsAmount(Json(12.9)), 12);
    EXPECT_EQ(conflictAsAmount(Json(" 450 ")), 450);
    EXPECT_FALSE(conflictAsAmount(Json("abc")));
    // Beyond the range of an integer there is no amount (a cast would be undefined).
    EXPECT_FALSE(conflictAsAmount(Json(1e300)));
    // A signed 64-bit integer ends near ±9.22e18, so -9.3e18 lies just below its range. The next
    // value fits an unsigned 64-bit integer but is too large for a signed one, so it must be
    // refused as well.
    EXPECT_FALSE(conflictAsAmount(Json(-9.3e18)));
    EXPECT_FALSE(conflictAsAmount(Json(std::uint64_t(18'000'000'000'000'000'000u))));
    // A year alone is not a date, so it must give no value instead of being completed to some day
    // of that year.
    EXPECT_FALSE(conflictTryDate(Json("2026")));
}

}  // namespace
}  // namespace navira
