// The outbox review model as tables: which group a row lands in, what another author's private
// day note shows, which rows wait for their author, how options and stored reasons read, what a
// support report may carry, and the texts of a listed row.

#include "features/outbox_review/domain/outbox_review_model.h"
#include "features/outbox_review/domain/outbox_item_lines.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "support/database/row_builders.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace t = outbox_texts;
using json::Json;

// The day and clock-time tests pass this zone explicitly, so their results do not depend on the
// zone of the machine. On the dates used it stands 3 hours 30 minutes ahead of UTC.
const QTimeZone kTehran("Asia/Tehran");

// Base row for the fromRows tests, written by user-1 unless told otherwise. Payload and stored
// response are both non-empty on purpose: a test that expects them emptied would prove nothing on
// a row that had none.
db::SyncOutboxData outboxRow(const QString &status,
                             const QString &entityType = QStringLiteral("appointment"),
                             const QString &actor = QStringLiteral("user-1"))
{
    return testing::OutboxRowBuilder{}
        .clientActionId(QStringLiteral("action-1"))
        .status(status)
        .entityType(entityType)
        .entityId(QStringLiteral("apt-1"))
        .actorUserId(actor)
        .localSummary(QStringLiteral("label"))
        .payloadJson(QStringLiteral("{\"note\":\"x\"}"))
        .serverResponseJson(QStringLiteral("{\"status\":\"rejected_validation\"}"))
        .build();
}

// Shares client action id action-1 with outboxRow, so the two describe one action. The default
// options hold one valid entry and the local snapshot one value, which lets the day-note test see
// both disappear.
db::SyncConflict conflictRow(const QString &options
                             = QStringLiteral("[{\"key\":\"keep_server\",\"label_fa\":\"سرور\"}]"))
{
    return testing::SyncConflictRowBuilder{}
        .id(QStringLiteral("conflict-1"))
        .clientActionId(QStringLiteral("action-1"))
        .conflictType(QStringLiteral("appointment_slot_taken"))
        .localSnapshotJson(QStringLiteral("{\"start_at\":\"2026-03-01T08:00:00Z\"}"))
        .serverSnapshotJson(QStringLiteral("{\"updated_by_name\":\" سارا \"}"))
        .resolutionOptionsJson(options)
        .build();
}

TEST(OutboxReviewModelTest, EachStatusLandsInItsGroup)
{
    struct Case
    {
        const char *status;
        bool openConflict;
        OutboxGroup group;
    };
    // A conflicted row goes to conflicts even with no conflict row beside it, and a status the
    // model does not know falls back to waiting, so such a row still shows up in the list.
    const Case cases[] = {
        {"pushing", false, OutboxGroup::syncingNow},  // even when a crash left it so
        {"queued", false, OutboxGroup::waiting},
        {"failed", false, OutboxGroup::waiting},
        {"blocked", false, OutboxGroup::stuck},
        {"rejected", false, OutboxGroup::rejected},
        {"accepted", false, OutboxGroup::syncedToday},
        {"adjusted", false, OutboxGroup::syncedToday},
        {"conflicted", false, OutboxGroup::conflicts},
        {"queued", true, OutboxGroup::conflicts},  // an open conflict wins over the status
        {"something_new", false, OutboxGroup::waiting},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const auto conflict = c.openConflict ? std::optional(conflictRow()) : std::nullopt;
        // Acting user and pushing user are both user-1, the row's author. Neither hiding nor
        // holding for the author comes in, and the group follows from the status and the conflict
        // alone.
        const OutboxItemModel item
            = OutboxItemModel::fromRows(outboxRow(QString::fromLatin1(c.status)),
                                        QStringLiteral("user-1"),
                                        std::nullopt,
                                        conflict,
                                        std::nullopt,
                                        Json::object(),
                                        QStringLiteral("user-1"));
        EXPECT_EQ(item.group, c.group);
    }
}

TEST(OutboxReviewModelTest, SyncedTodayKeepsOnlyRowsOfTheClinicDay)
{
    const auto item = [](const char *updated, const char *id) {
        OutboxItemModel model;
        model.actionId = QString::fromLatin1(id);
        model.group = OutboxGroup::syncedToday;
        // The parsed value is dereferenced unchecked, so the literals given to this helper must be
        // valid ISO instants.
        model.updated = *Instant::parseIso(QString::fromLatin1(updated));
        return model;
    };
    // 20:40 UTC on 28 Feb is already 1 March in Tehran (+03:30).
    const OutboxSnapshot snapshot
        = OutboxSnapshot::fromItems({item("2026-02-28T20:40:00Z", "today-early"),
                                     item("2026-02-28T20:20:00Z", "yesterday"),
                                     item("2026-03-01T15:00:00Z", "today")},
                                    QDate(2026, 3, 1),
                                    kTehran);
    // In Tehran 20:40 UTC is 00:10 on 1 March and 15:00 UTC is 18:30 that day, so both stay. 20:20
    // UTC is 23:50 on 28 February and is dropped, although it lies just twenty minutes before a
    // row that is kept.
    ASSERT_EQ(snapshot.syncedToday.size(), 2u);
    EXPECT_EQ(snapshot.syncedToday[0].actionId, u"today-early");
    EXPECT_EQ(snapshot.syncedToday[1].actionId, u"today");
}

TEST(OutboxReviewModelTest, AnotherAuthorsDayNoteShowsOnlyThatItExists)
{
    struct Case
    {
        std::optional<QString> actor;
        bool hidden;
    };
    const Case cases[] = {
        {QStringLiteral("user-2"), true},
        {std::nullopt, true},  // nobody acts: every day-note action is hidden
        {QStringLiteral("user-1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actor.value_or(QStringLiteral("nobody")).toStdString());
        // The row's author is user-1 in all three cases and just the acting user changes. No
        // pushing user is given, so holding for the author plays no part.
        const OutboxItemModel item = OutboxItemModel::fromRows(
            outboxRow(QStringLiteral("queued"), QStringLiteral("day_note")),
            c.actor,
            std::nullopt,
            conflictRow(),
            std::nullopt,
            Json::object(),
            std::nullopt);
        // Label and status survive the hiding: a reader learns that a note is there and how far it
        // got, but not what it says.
        EXPECT_EQ(item.label, u"label");
        EXPECT_EQ(item.status, u"queued");
        // Comparing with c.hidden checks both directions. The user-1 case proves that the content
        // arrives when it may be seen, so an empty payload in the other two comes from the hiding
        // and not from the test data.
        EXPECT_EQ(item.payload.empty(), c.hidden);
        EXPECT_EQ(item.response.empty(), c.hidden);
        // The conflict itself must remain, with its options and local snapshot emptied, so the row
        // can still be listed as conflicted. The ASSERT guards the dereferences that follow.
        ASSERT_TRUE(item.conflict);
        EXPECT_EQ(item.conflict->options.empty(), c.hidden);
        EXPECT_EQ(item.conflict->localSnapshot.empty(), c.hidden);
    }
}

TEST(OutboxReviewModelTest, RowsOfAnotherUserWaitForTheirAuthorUntilTheyConflict)
{
    struct Case
    {
        const char *status;
        std::optional<QString> pushUser;
        bool conflict;
        bool held;
    };
    // A row is held when it is queued or failed, has no open conflict, and a known pushing user
    // differs from its author user-1. The other four cases each drop one condition: a conflict is
    // open, the pusher is the author, no pusher is known, or the row is blocked.
    const Case cases[] = {
        {"queued", QStringLiteral("user-9"), false, true},
        {"failed", QStringLiteral("user-9"), false, true},
        {"queued", QStringLiteral("user-9"), true, false},
        {"queued", QStringLiteral("user-1"), false, false},
        {"queued", std::nullopt, false, false},
        {"blocked", QStringLiteral("user-9"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // The acting user stays user-9 throughout while the pushing user varies. This keeps the
        // two roles apart: the case pushed by user-1 is not held, yet it is still not recorded by
        // the actor.
        const OutboxItemModel item
            = OutboxItemModel::fromRows(outboxRow(QString::fromLatin1(c.status)),
                                        QStringLiteral("user-9"),
                                        QStringLiteral("  "),
                                        c.conflict ? std::optional(conflictRow()) : std::nullopt,
                                        std::nullopt,
                                        Json::object(),
                                        c.pushUser);
        EXPECT_EQ(item.heldForAuthor, c.held);
        EXPECT_FALSE(item.recordedByActor);
        // Captured grants without a usable name: the generic note.
        if (c.held) {
            EXPECT_EQ(outboxHeldNote(item), t::kWaitingForAuthor);
        }
    }
    // With a usable name the note changes to the sign-in text, and the blanks around the stored
    // name are trimmed before it is appended.
    OutboxItemModel named;
    named.heldForAuthor = true;
    named.authorName = QStringLiteral(" مریم ");
    EXPECT_EQ(outboxHeldNote(named), t::kWaitingForSignIn + QStringLiteral("مریم"));
}

TEST(OutboxReviewModelTest, OptionsAreReadInOrderAndABrokenOneFailsTheList)
{
    const auto options = OutboxResolutionOption::list(QStringLiteral(
        "[{\"key\":\"keep_server\",\"label_fa\":\"سرور\",\"requires_reason\":\"true\"},"
        "7,"
        "{\"key\":\"\",\"label_fa\":\"بی‌کلید\"},"
        "{\"key\":\"apply_mine_with_override\",\"label_fa\":\"من\",\"requires_reason\":true,"
        "\"requires_permission\":\"  appointments.override \"}]"));
    // Four entries go in and two come out: the bare number and the entry with an empty key are
    // skipped without failing the list, and the remaining ones keep their order.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].key, u"keep_server");
    EXPECT_FALSE(options[0].requiresReason);  // only a JSON true asks for a reason
    // An option without a permission key yields no value, so it can be told apart from one that
    // names a permission.
    EXPECT_FALSE(options[0].requiresPermission);
    EXPECT_EQ(options[1].key, u"apply_mine_with_override");
    EXPECT_TRUE(options[1].requiresReason);
    // Blanks around the permission are trimmed. Left in, the text would not equal the permission's
    // key.
    EXPECT_EQ(options[1].requiresPermission, QStringLiteral("appointments.override"));

    // An empty array and valid JSON of another shape both mean no options. That differs from text
    // that cannot be parsed, which throws below.
    EXPECT_TRUE(OutboxResolutionOption::list(QStringLiteral("[]")).empty());
    EXPECT_TRUE(OutboxResolutionOption::list(QStringLiteral("{}")).empty());
    // An entry with a key but a blank label fails the whole list, although an entry without a key
    // is just skipped. The leading 1 shows that skipping one entry does not stop the check of the
    // next.
    EXPECT_THROW(
        OutboxResolutionOption::list(QStringLiteral("[1, {\"key\":\"a\",\"label_fa\":\"  \"}]")),
        OutboxOptionsError);
    EXPECT_THROW(OutboxResolutionOption::list(QStringLiteral("not json")), OutboxOptionsError);
    EXPECT_EQ(OutboxResolutionOption::find(QStringLiteral("[{\"key\":\"a\",\"label_fa\":\"x\"}]"),
                                           QStringLiteral("a"))
                  ->labelFa,
              u"x");
    // A key that is not offered gives an empty optional, not an exception, so callers must test
    // the result before they use it.
    EXPECT_FALSE(OutboxResolutionOption::find(QStringLiteral("[]"), QStringLiteral("a")));
}

TEST(OutboxReviewModelTest, StoredReasonsAndRejectionsReadInPersian)
{
    struct Case
    {
        const char *response;
        std::optional<QString> stall;
    };
    // Known reasons are trimmed and mapped to fixed texts, and a transport error matches with its
    // detail still attached. An unknown reason falls through to the trimmed message inside
    // "error", and when that is missing too there is no text at all.
    const Case cases[] = {
        {R"({"reason":"retry_attempt_limit_exceeded"})", t::kStallAttemptLimit},
        {R"({"reason":" dependency_terminal_state "})", t::kStallDependencyFailed},
        {R"({"reason":"dependency_missing"})", t::kStallDependencyMissing},
        {R"({"reason":"network_unavailable"})", t::kStallNetwork},
        {R"({"reason":"transport_error: connection reset"})", t::kStallTransport},
        {R"({"reason":"missing_push_result"})", t::kStallNoAnswer},
        {"missing_push_result", t::kStallNoAnswer},  // stored as plain text: read through "raw"
        {R"({"reason":"other","error":{"message":" ظرفیت پر است "}})",
         QStringLiteral("ظرفیت پر است")},
        {R"({"reason":"other"})", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.response);
        OutboxItemModel item;
        // fromUtf8 is needed here because one response carries Persian text, which a Latin-1
        // conversion would garble.
        item.response = decodeOutboxObject(QString::fromUtf8(c.response));
        EXPECT_EQ(item.stallReason(), c.stall);
    }
    OutboxItemModel rejected;
    rejected.response = decodeOutboxObject(QStringLiteral(
        R"({"error":{"code":"PATIENT_DUPLICATE","message":"  ","request_id":"req-7"}})"));
    EXPECT_EQ(rejected.canonicalErrorCode(), QStringLiteral("PATIENT_DUPLICATE"));
    EXPECT_EQ(rejected.canonicalRequestId(), QStringLiteral("req-7"));
    // A message of blanks counts as no reason, so the caller gets nothing rather than an empty
    // line. Code and request id are still read from the same error object.
    EXPECT_FALSE(rejected.rejectionReason());
    EXPECT_EQ(outboxRecoveryHint(rejected.canonicalErrorCode()), t::kHintDuplicatePatient);
    // A rejection without a code still gets a hint, the general one.
    EXPECT_EQ(outboxRecoveryHint(std::nullopt), t::kHintOther);
    EXPECT_EQ(outboxRecoveryHint(QStringLiteral("VALIDATION_FAILED")), t::kHintIncomplete);
}

TEST(OutboxReviewModelTest, SupportReportCarriesNoPatientData)
{
    OutboxItemModel item;
    item.actionId = QStringLiteral("action-1");
    item.actionType = QStringLiteral("CreatePatient");
    item.entityType = QStringLiteral("patient");
    item.entityId = QString();
    item.status = QStringLiteral("rejected");
    // Payload, server snapshot, conflict and error details are all filled with personal values, so
    // a leak through any of these routes would show in the report.
    item.payload = Json{{"display_name", "زهرا احمدی"}, {"phone", "09121234567"}};
    // Wanted and unwanted keys stand side by side at each level. Of the details, the field name,
    // the boolean and the number are expected to survive; the raw value, the name, the nested
    // object and the array are not.
    item.response = Json::parse(R"({
        "status": "rejected_validation",
        "http_status": 422,
        "rejection_scope": "action",
        "server_snapshot": {"display_name": "زهرا احمدی", "phone": "09121234567"},
        "conflict": {"local_snapshot": {"national_id": "0012345678"}},
        "error": {
            "code": "VALIDATION_FAILED",
            "message": "phone invalid",
            "request_id": "req-1",
            "stack": "secret",
            "details": {
                "field": "phone",
                "retryable": false,
                "severity": 2,
                "value": "09121234567",
                "display_name": "زهرا احمدی",
                "rule": {"nested": "09121234567"},
                "problem": ["09121234567"]
            }
        }
    })");
    item.conflict = OutboxConflictModel{};
    item.conflict->localSnapshot = Json{{"national_id", "0012345678"}};
    const Json report = item.safeDiagnosticReport();
    // The status is the one from the response, rejected_validation, not the row's own rejected.
    // The entity id was set to a null string, so its key is absent instead of empty.
    const Json expected = Json::parse(R"({
        "action_id": "action-1",
        "action_type": "CreatePatient",
        "entity_type": "patient",
        "status": "rejected_validation",
        "http_status": 422,
        "rejection_scope": "action",
        "error": {
            "code": "VALIDATION_FAILED",
            "message": "phone invalid",
            "request_id": "req-1",
            "details": {"field": "phone", "retryable": false, "severity": 2}
        }
    })");
    EXPECT_EQ(report, expected);
    // The equality above pins the shape. Searching the dumped text as well catches a forbidden
    // value at any depth, even if someone later widens the expected report by mistake.
    const std::string text = report.dump();
    for (const char *secret : {"0912", "زهرا", "0012345678", "secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    OutboxItemModel bare;
    bare.status = QStringLiteral("blocked");
    bare.response = decodeOutboxObject(QStringLiteral("not json"));
    // Text that is not JSON is kept under "raw" instead of being lost, and this is what lets
    // stallReason read a reason stored as plain text.
    EXPECT_EQ(bare.response, (Json{{"raw", "not json"}}));
    const Json minimal = bare.safeDiagnosticReport();
    // With no status in the response, the report falls back to the status of the row.
    EXPECT_EQ(minimal["status"], "blocked");
    EXPECT_EQ(minimal["error"], Json::object());  // present, possibly empty
    EXPECT_FALSE(minimal.contains("entity_id"));
}

TEST(OutboxReviewModelTest, ChipCountsConflictsFirst)
{
    // The chip depends on list sizes alone here, so default-constructed items are enough.
    const auto snapshot = [](int conflicts, int stuck, int rejected, int waiting) {
        OutboxSnapshot s;
        s.conflicts.resize(std::size_t(conflicts));
        s.stuck.resize(std::size_t(stuck));
        s.rejected.resize(std::size_t(rejected));
        s.waiting.resize(std::size_t(waiting));
        return s;
    };
    struct Case
    {
        OutboxSnapshot snapshot;
        OutboxChipState::Tone tone;
        QString text;
    };
    // One conflict beside three rejected rows reads as 1, since conflicts are not added to the
    // rest. One stuck and one rejected row add up to 2. Four waiting rows leave the chip hidden
    // with no text.
    const Case cases[] = {
        {snapshot(1, 0, 3, 0), OutboxChipState::Tone::conflicts, QStringLiteral("۱ تداخل")},
        {snapshot(0, 1, 1, 0), OutboxChipState::Tone::unsent, QStringLiteral("۲ ارسال نشد")},
        {snapshot(0, 0, 0, 4), OutboxChipState::Tone::hidden, QString()},
    };
    for (const Case &c : cases) {
        const OutboxChipState chip = OutboxChipState::of(c.snapshot);
        EXPECT_EQ(chip.tone, c.tone);
        EXPECT_EQ(chip.text(), c.text);
    }
}

TEST(OutboxReviewModelTest, RowTextsShowTodayAsTimeAndFailedRowsTheirNextAttempt)
{
    OutboxItemModel item;
    item.entityType = QStringLiteral("appointment");
    item.entityLabel = QStringLiteral("زهرا احمدی");
    item.created = *Instant::parseIso(QStringLiteral("2026-03-01T05:05:00Z"));
    item.recordedByActor = true;
    // 05:05 UTC is 08:35 in Tehran. Because the row was created on the given day, the time alone
    // is shown, in Persian digits.
    EXPECT_EQ(outboxDetailLine(item, QDate(2026, 3, 1), kTehran),
              QStringLiteral("نوبت: زهرا احمدی") + t::kSeparator + QStringLiteral("۰۸:۳۵")
                  + t::kSeparator + t::kByYou);
    // Seen one day later, the same instant must no longer read as a bare time, or it would pass
    // for today's.
    EXPECT_NE(outboxRowTime(item.created, QDate(2026, 3, 2), kTehran), QStringLiteral("۰۸:۳۵"));
    // No action type is set, and the title is then the entity's name.
    EXPECT_EQ(outboxItemTitle(item), t::kEntityAppointment);

    item.status = QStringLiteral("failed");
    // A failed row with neither a retry time nor a stored reason still gets a line, saying that it
    // goes with the next send.
    EXPECT_EQ(outboxStatusLine(item, kTehran), t::kOnNextSend);
    item.nextRetry = *Instant::parseIso(QStringLiteral("2026-03-01T06:00:00Z"));
    item.response = Json{{"reason", "network_unavailable"}};
    // The stall reason comes first, then the next attempt in clinic time: 06:00 UTC is 09:30 in
    // Tehran.
    EXPECT_EQ(outboxStatusLine(item, kTehran),
              t::kStallNetwork + QStringLiteral(" ") + t::kNextAttempt + QStringLiteral("۰۹:۳۰"));
    item.status = QStringLiteral("queued");
    // Retry time and reason are still set from the step above, so the missing line is due to the
    // queued status alone.
    EXPECT_FALSE(outboxStatusLine(item, kTehran));
    EXPECT_EQ(outboxAttemptsText(3), QStringLiteral("۳ تلاش"));
}

}  // namespace
}  // namespace navira
