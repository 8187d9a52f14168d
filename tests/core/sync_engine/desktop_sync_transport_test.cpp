/*
 * Checks how queued actions travel to the server and how server changes come back. Two helpers are
 * tested alone first: the batch key and the offline classification. The other tests normally
 * connect, queue rows or store a cursor, then run a transport call against a fake clinic, using
 * runToEnd where a failure is expected. They then compare the requests the server recorded with
 * what the mirror received. The stored cursor ties the pull tests together: it moves with the last
 * page only, so an interrupted pull can start again from the same place.
 */
#include "support/sync/sync_transport_fixture.h"

#include "core/db/utc_iso_text.h"
#include "core/network/wire_protocol.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <mutex>
#include <string>

namespace navira {
namespace {

using test::CannedReply;
using test::RecordedRequest;
using testing::failureAs;
using testing::runToEnd;

// --- batch key ---------------------------------------------------------------------------------

TEST(SyncBatchKeyTest, HashesUtf16CodeUnits)
{
    struct Case
    {
        QString text;
        const char *hex;
    };
    // FNV-1a xors a unit into the state and then multiplies by the prime. The last case tells
    // units from bytes: 0x0628 goes in as one step, so the low 16 bits are 0x2325 xor 0x0628 =
    // 0x250d, times 0x01b3, which ends in f517. Feeding its two bytes separately would be two
    // steps.
    const Case cases[] = {
        {QString(), "cbf29ce484222325"},
        {QStringLiteral("abc"), "e71fa2190541574b"},
        {QString(QChar(0x0628)), "af65a54c8604f517"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fnv1a64Hex(c.text), QString::fromLatin1(c.hex)) << c.hex;
}

// Two rows built here differ only in the action id and the idempotency key derived from it; all
// else, the creation time included, is fixed, so the hash is the same on each run.
db::SyncOutboxData keyRow(const char *id)
{
    db::SyncOutboxData row;
    row.clientActionId = QString::fromLatin1(id);
    row.clinicId = QStringLiteral("clinic-1");
    row.locationId = QStringLiteral("location-1");
    row.deviceId = QStringLiteral("device-A");
    row.actionType = QStringLiteral("ConfirmAppointment");
    row.entityType = QStringLiteral("appointment");
    row.entityId = QStringLiteral("appt-1");
    row.baseServerRevision = 7;
    row.payloadJson = QStringLiteral("{}");
    row.createdAtLocal = Instant::fromUnixSeconds(1'772'353'800);
    row.idempotencyKey = QStringLiteral("key-") + row.clientActionId;
    row.dependsOnActionIdsJson = QStringLiteral("[]");
    return row;
}

TEST(SyncBatchKeyTest, NamesTheBatchAndChangesWithEveryHashedText)
{
    const std::vector<db::SyncOutboxData> batch{keyRow("a-1"), keyRow("a-2")};
    const QString key = batchIdempotencyKey(batch);
    // Clinic, device and row count stand in the key as plain text; the 16 hex digits carry the
    // hash over the rows.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^clinic-1:device-A:batch:2:[0-9a-f]{16}$"))
                    .match(key)
                    .hasMatch())
        << key.toStdString();

    using Change = std::function<void(db::SyncOutboxData &)>;
    // Each entry alters one field and leaves the clinic, device and row count alone, so a
    // different key can only come from the hashed part.
    const std::pair<const char *, Change> changes[] = {
        {"client action",
         [](auto &r) {
             r.clientActionId += u'x';
         }},
        {"action type",
         [](auto &r) {
             r.actionType = QStringLiteral("CancelAppointment");
         }},
        {"entity type",
         [](auto &r) {
             r.entityType = QStringLiteral("patient");
         }},
        {"entity id",
         [](auto &r) {
             // Dropping the id altogether must count as a change too, not only replacing it with
             // another one.
             r.entityId.reset();
         }},
        {"revision",
         [](auto &r) {
             r.baseServerRevision = 8;
         }},
        {"idempotency key",
         [](auto &r) {
             r.idempotencyKey += u'x';
         }},
        {"dependencies",
         [](auto &r) {
             r.dependsOnActionIdsJson = QStringLiteral("[\"a\"]");
         }},
        {"payload",
         [](auto &r) {
             r.payloadJson = QStringLiteral("{\"a\":1}");
         }},
        {"created",
         [](auto &r) {
             r.createdAtLocal += std::chrono::seconds(1);
         }},
    };
    for (const auto &[name, change] : changes) {
        // The change is tried on each row in turn, since a hash that stopped after the first row
        // would pass with index 0 alone.
        for (std::size_t index = 0; index < batch.size(); ++index) {
            std::vector<db::SyncOutboxData> changed = batch;
            change(changed[index]);
            EXPECT_NE(batchIdempotencyKey(changed), key) << name << " of row " << index;
        }
    }
    // Swapping the rows keeps the count and the prefix, so the hash has to depend on their order.
    // The line after it shows that an unchanged batch gives the same key again.
    EXPECT_NE(batchIdempotencyKey({batch[1], batch[0]}), key) << "order";
    EXPECT_EQ(batchIdempotencyKey(batch), key);
}

// --- offline classification ------------------------------------------------------------------

TEST(SyncOfflineErrorTest, OnlyAnUnreachableServerIsOffline)
{
    // True stands for failures where no usable answer came from the server, such as timeouts,
    // refused connections and broken protocol. TLS trouble, a cancelled request and any answer
    // that did arrive, even a bad or oversized one, must not pass for being offline.
    const std::pair<http::HttpErrorKind, bool> cases[] = {
        {http::HttpErrorKind::ConnectTimeout, true},
        {http::HttpErrorKind::SendTimeout, true},
        {http::HttpErrorKind::ReceiveTimeout, true},
        {http::HttpErrorKind::ConnectionRefused, true},
        {http::HttpErrorKind::HostNotFound, true},
        {http::HttpErrorKind::ConnectionClosed, true},
        {http::HttpErrorKind::ConnectionFailed, true},
        {http::HttpErrorKind::Protocol, true},
        {http::HttpErrorKind::Tls, false},
        {http::HttpErrorKind::Cancelled, false},
        {http::HttpErrorKind::HttpStatus, false},
        {http::HttpErrorKind::BadResponse, false},
        {http::HttpErrorKind::ResponseTooLarge, false},
    };
    for (const auto &[kind, offline] : cases) {
        const http::HttpError error(kind, http::Request::get("/x"), QUrl("https://h/v1/x"));
        EXPECT_EQ(isOfflineError(std::make_exception_ptr(error)), offline)
            << http::httpErrorKindName(kind);
    }
    // Failures that are not HTTP errors are not offline, and a null exception pointer has to be
    // accepted without being rethrown.
    EXPECT_FALSE(isOfflineError(std::make_exception_ptr(DesktopSignInRequiredException())));
    EXPECT_FALSE(isOfflineError(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(isOfflineError(nullptr));
}

// --- over the fake clinic ------------------------------------------------------------------------

class SyncTransportTest : public SyncTransportFixture
{};

TEST_F(SyncTransportTest, PushSendsTheBatchWithItsHeadersAndKey)
{
    connect();
    const QString first = queueDayNote("one");
    const QString second = queueDayNote("two");
    const auto rows = rowsOf({first, second});

    const QList<SyncPushResult> results = await(transport->pushActions(rows));

    ASSERT_EQ(results.size(), 2);
    for (const SyncPushResult &result : results) {
        EXPECT_EQ(result.status, SyncPushStatus::accepted);
        EXPECT_EQ(result.idMap.size(), 1);
    }
    EXPECT_EQ(results[0].clientActionId, first);
    const auto pushes = requestsTo(kFakePushPath);
    ASSERT_EQ(pushes.size(), 1u);
    const RecordedRequest &sent = pushes[0];
    // The test clock has not moved since the push, so the time the transport stamped can be
    // rebuilt here and compared exactly.
    const std::string sentAt = json::utf8(db::utcIsoText(clock->now()));
    EXPECT_EQ(sent.header("X-Client-Type"), "desktop_windows");
    EXPECT_EQ(sent.header("X-App-Version"), "2.0.0+8");
    EXPECT_EQ(sent.header("X-Clinic-ID"), clinic->clinicId());
    EXPECT_EQ(sent.header("X-Device-Id"), workstation.deviceId);
    // The header is the batch key with the send time appended: the key names the rows, the time
    // tells one send of them from a later one.
    EXPECT_EQ(sent.header("Idempotency-Key"), json::utf8(batchIdempotencyKey(rows)) + ":" + sentAt);

    const json::Json body = json::parse(sent.body);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    // Comparing vectors checks the order of the fields as well as their presence, and this order
    // is not alphabetical. A field added to or moved in the body has to be changed here too.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "clinic_id", "location_id", "device_id", "sent_at_local", "actions"}));
    EXPECT_EQ(body["sent_at_local"], sentAt);
    EXPECT_EQ(body["actions"][0], pushActionJson(rows[0]));
    std::vector<std::string> actionKeys;
    for (auto it = body["actions"][0].begin(); it != body["actions"][0].end(); ++it)
        actionKeys.push_back(it.key());
    EXPECT_EQ(actionKeys,
              (std::vector<std::string>{"client_action_id",
                                        "action_type",
                                        "entity_type",
                                        "entity_id",
                                        "contract_version",
                                        "base_entity_version",
                                        "created_at_local",
                                        "idempotency_key",
                                        "depends_on_action_ids",
                                        "payload"}));
    EXPECT_EQ(body["actions"][0]["created_at_local"],
              json::utf8(db::utcIsoText(rows[0].createdAtLocal)));
    // A row without a base revision still sends the field, as null; the key list above would fail
    // if it were left out.
    EXPECT_TRUE(body["actions"][0]["base_entity_version"].is_null());
}

TEST_F(SyncTransportTest, AnEmptyBatchSendsNothing)
{
    // Connected on purpose, so the empty batch is the only reason why no request goes out.
    connect();
    EXPECT_TRUE(await(transport->pushActions({})).isEmpty());
    EXPECT_TRUE(requestsTo(kFakePushPath).empty());
}

TEST_F(SyncTransportTest, ARowOfAnOlderRegistrationGoesOutUnderTheCurrentOne)
{
    connect();
    // The row keeps the device id it was queued under, while the workstation is now registered
    // under another one.
    const QString id = queueDayNote("old device", QStringLiteral("device-old"));
    const auto rows = rowsOf({id});

    await(transport->pushActions(rows));

    const RecordedRequest sent = requestsTo(kFakePushPath).at(0);
    EXPECT_EQ(sent.header("X-Device-Id"), workstation.deviceId);
    EXPECT_EQ(json::parse(sent.body)["device_id"], workstation.deviceId);
    // Only the batch key still names the row's own device; header and body carry the current one.
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(sent.header("Idempotency-Key")->rfind(clinic->clinicId() + ":device-old:batch:1:", 0),
              0u);
}

TEST_F(SyncTransportTest, AnUndecodablePayloadFailsBeforeAnythingIsSent)
{
    connect();
    auto rows = rowsOf({queueDayNote("x")});
    // Only the copy in memory is broken, not the stored row. The payload is parsed while the body
    // is being built, so the error comes before any request.
    rows[0].payloadJson = QStringLiteral("{broken");

    EXPECT_TRUE(failureAs<json::JsonError>(runToEnd(transport->pushActions(rows)).failure));
    EXPECT_TRUE(requestsTo(kFakePushPath).empty());
}

TEST_F(SyncTransportTest, APushAppliedButUnansweredIsReplayedUnderTheSameActionKeys)
{
    connect();
    const auto rows = rowsOf({queueDayNote("once")});
    // Taken before the push, so that a day note applied twice would show up as before + 2.
    const std::int64_t before = clinic->headRevision();
    clinic->failNextPush(test::PushFault::DropAfterApplying);

    // The HTTP stack sends a request again by itself when the connection closed before any
    // byte of an answer; the server knows the action by then.
    const QList<SyncPushResult> replay = await(transport->pushActions(rows));

    ASSERT_EQ(replay.size(), 1);
    EXPECT_EQ(replay[0].status, SyncPushStatus::duplicateReplay);
    EXPECT_EQ(clinic->headRevision(), before + 1) << "the day note exists once";
    const auto pushes = requestsTo(kFakePushPath);
    ASSERT_EQ(pushes.size(), 2u);
    // The resend happens below the transport, which built its request once, so even the send time
    // in the header is identical.
    EXPECT_EQ(pushes[0].header("Idempotency-Key"), pushes[1].header("Idempotency-Key"));
    EXPECT_EQ(json::parse(pushes[0].body)["actions"], json::parse(pushes[1].body)["actions"]);

    // A later send of the same rows: a new batch key, the same action keys, the same verdict.
    clock->advance(std::chrono::seconds(5));
    const QList<SyncPushResult> again = await(transport->pushActions(rows));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].status, SyncPushStatus::duplicateReplay);
    EXPECT_EQ(clinic->headRevision(), before + 1);
    // The last recorded request is the later send. Five seconds changed the time at the end of its
    // header but not the actions, and the action keys are what the server recognises.
    const auto all = requestsTo(kFakePushPath);
    EXPECT_NE(all.back().header("Idempotency-Key"), pushes[0].header("Idempotency-Key"));
    EXPECT_EQ(json::parse(all.back().body)["actions"], json::parse(pushes[0].body)["actions"]);
}

TEST_F(SyncTransportTest, VerdictsAreReturnedAsTheServerGaveThem)
{
    connect();
    const auto rows = rowsOf({queueDayNote("a"), queueDayNote("b")});
    struct Case
    {
        test::PushFault fault;
        qsizetype results;
        SyncPushStatus status;
    };
    // The same two rows serve both cases. The retry verdict leaves them unapplied, so the second
    // push can still be accepted as new. With a missing result the list is simply shorter than the
    // batch: one result for two rows, with no filler, so a caller must match results by action id
    // and not by position.
    const Case cases[] = {
        {test::PushFault::RetryLater, 2, SyncPushStatus::retryLater},
        {test::PushFault::MissingResult, 1, SyncPushStatus::accepted},
    };
    for (const Case &c : cases) {
        clinic->failNextPush(c.fault);
        const QList<SyncPushResult> results = await(transport->pushActions(rows));
        ASSERT_EQ(results.size(), c.results);
        EXPECT_EQ(results[0].status, c.status);
    }
}

TEST_F(SyncTransportTest, AServiceFailureIsRaisedAndIsNotOffline)
{
    connect();
    clinic->failNextPush(test::PushFault::ServiceUnavailable);

    const auto outcome = runToEnd(transport->pushActions(rowsOf({queueDayNote("a")})));

    const auto error = failureAs<http::HttpError>(outcome.failure);
    ASSERT_TRUE(error);
    // A 503 is an answer, so the server was reached; treating it as offline would hide a failing
    // service.
    EXPECT_EQ(error->status(), 503);
    EXPECT_FALSE(isOfflineError(outcome.failure));
}

TEST_F(SyncTransportTest, AStoppedServerIsOffline)
{
    connect();
    const auto rows = rowsOf({queueDayNote("a")});
    // Connecting and queueing have to come first; from here on only the push itself can meet the
    // stopped server.
    server.stop();

    const auto outcome = runToEnd(transport->pushActions(rows));

    EXPECT_TRUE(isOfflineError(outcome.failure));
}

// --- interrupted actions ---------------------------------------------------------------------

TEST_F(SyncTransportTest, TheVerdictOfAnInterruptedActionIsLookedUp)
{
    connect();
    const QString id = queueDayNote("a");
    // The push gives the server a verdict to look up; without it both ids would be unknown.
    await(transport->pushActions(rowsOf({id})));

    const auto known = await(transport->recoverActionResult(id, clinicId(), deviceId()));
    const auto unknown = await(
        transport->recoverActionResult(QStringLiteral("never-sent"), clinicId(), deviceId()));

    ASSERT_TRUE(known);
    EXPECT_EQ(known->clientActionId, id);
    EXPECT_EQ(known->status, SyncPushStatus::accepted);
    EXPECT_FALSE(unknown) << "404: the server never applied it";
    const RecordedRequest lookup
        = requestsTo("/v1/desktop/offline/actions/" + json::utf8(id)).at(0);
    EXPECT_EQ(lookup.param("clinic_id"), clinic->clinicId());
    EXPECT_EQ(lookup.header("X-Device-Id"), workstation.deviceId);
}

TEST_F(SyncTransportTest, ALookupFailureOtherThanNotFoundIsRaised)
{
    connect();
    // Replaces the lookup answer for any action id. Only a 404 may turn into an empty result,
    // because any other failure says nothing about whether the action was applied.
    server.route(
        "GET", "/v1/desktop/offline/actions/.*", CannedReply::apiError(500, "INTERNAL", "boom"));

    const auto outcome
        = runToEnd(transport->recoverActionResult(QStringLiteral("a-1"), clinicId(), deviceId()));

    EXPECT_EQ(failureAs<http::HttpError>(outcome.failure)->status(), 500);
}

TEST_F(SyncTransportTest, ALookupWithItsOwnTokenSendsIt)
{
    connect();
    // The action was never sent, so the result is of no interest; only the request's token is
    // checked.
    await(transport->recoverActionResult(QStringLiteral("a-1"),
                                         clinicId(),
                                         deviceId(),
                                         QString::fromStdString(workstation.accessToken)));

    const RecordedRequest lookup = requestsTo("/v1/desktop/offline/actions/a-1").at(0);
    // A failing EXPECT_TRUE prints the expression and not its operands, so the token stays out of
    // the test log.
    EXPECT_TRUE(lookup.header("Authorization") == "Bearer " + workstation.accessToken);
}

// --- access guard ------------------------------------------------------------------------------

TEST_F(SyncTransportTest, ARevokedDeviceIsRaisedWhateverTheAnswersShape)
{
    connect();
    // One batch can serve all shapes, because a revoked device never gets its rows accepted.
    const auto rows = rowsOf({queueDayNote("a")});
    clinic->revokeDevice(workstation.deviceId, true);
    // Only details under an error object are read, so a bare top-level code carries no wipe.
    const std::pair<test::VerdictShape, bool> shapes[] = {
        {test::VerdictShape::ErrorEnvelope, true},
        {test::VerdictShape::DetailsAsJsonText, true},
        {test::VerdictShape::TopLevelCode, false},
        {test::VerdictShape::InSuccessBody, true},
    };
    for (const auto &[shape, wipe] : shapes) {
        clinic->setVerdictShape(shape);
        const auto outcome = runToEnd(transport->pushActions(rows));
        const auto revoked = failureAs<DesktopDeviceRevokedException>(outcome.failure);
        ASSERT_TRUE(revoked) << int(shape);
        EXPECT_EQ(revoked->wipeRequired(), wipe) << int(shape);
    }
}

TEST_F(SyncTransportTest, AChangedAccessWipesBeforeItIsRaised)
{
    connect();
    // Without a cursor row for this clinic and location the pull would return 0 before asking the
    // server, and the changed access would go unnoticed.
    storeCursor(clinicId(), locationId(), QStringLiteral("0"));
    clinic->setAccessChanged(true);

    const auto outcome = runToEnd(transport->pullLatest());

    EXPECT_TRUE(failureAs<DesktopAccessChangedException>(outcome.failure));
    // The mirror was told to start over before the exception reached the caller, and no page was
    // written on the way.
    EXPECT_EQ(mirror->bootstrapsRequired, 1);
    EXPECT_TRUE(mirror->pages.empty());
}

// --- pull ----------------------------------------------------------------------------------------

TEST_F(SyncTransportTest, NothingIsPulledWithoutAConnectionOrAMatchingCursor)
{
    // These two calls have to run before connect(), as they check the unconnected case.
    EXPECT_EQ(await(transport->pullLatest()), 0) << "no connection";
    EXPECT_EQ(await(transport->reconcile()), 0) << "no connection";
    connect();
    EXPECT_EQ(await(transport->pullLatest()), 0) << "no cursor row";
    // Wrong clinic, wrong location, and a matching row whose cursor is null. Each ends with 0 and
    // no request, so data of one place is never pulled on the strength of another's cursor.
    const std::tuple<QString, QString, std::optional<QString>> cursors[] = {
        {QStringLiteral("other-clinic"), locationId(), QStringLiteral("0")},
        {clinicId(), QStringLiteral("other-location"), QStringLiteral("0")},
        {clinicId(), locationId(), std::nullopt},
    };
    for (const auto &[clinicText, location, cursor] : cursors) {
        storeCursor(clinicText, location, cursor);
        EXPECT_EQ(await(transport->pullLatest()), 0);
    }
    EXPECT_TRUE(requestsTo(kFakeDeltaPath).empty());
}

TEST_F(SyncTransportTest, AnEmptyCursorPullsTheWholeClinicAndMovesTheCursorLast)
{
    connect();
    storeCursor(clinicId(), locationId(), QString());

    const qint64 pulled = await(transport->pullLatest());

    EXPECT_GT(pulled, 0);
    ASSERT_FALSE(mirror->pages.empty());
    // Written as i + 1 < size because size() - 1 would wrap around for an unsigned zero. Moving
    // the cursor on an earlier page would skip the remaining pages if the pull broke off there.
    for (std::size_t i = 0; i + 1 < mirror->pages.size(); ++i)
        EXPECT_FALSE(mirror->pages[i].advanceCursor) << i;
    EXPECT_TRUE(mirror->pages.back().advanceCursor);
    EXPECT_EQ(storedCursor(), QString::number(clinic->headRevision()));
    const auto requests = requestsTo(kFakeDeltaPath);
    // One request for each page written, and each repeats the cursor the pull began with, not the
    // one it is heading for.
    ASSERT_EQ(requests.size(), mirror->pages.size());
    for (const RecordedRequest &request : requests) {
        EXPECT_EQ(request.param("cursor"), "");
        EXPECT_EQ(request.param("scope"), "cold");
        EXPECT_EQ(request.param("limit"), "200");
        EXPECT_EQ(request.header("X-Device-Id"), workstation.deviceId);
    }
}

// Delta pages scripted page by page on the fake server.
class ScriptedDeltaTest : public SyncTransportFixture
{
public:
    // Serves the pages in order, one per request, and a new call replaces the script. The list
    // must not be empty, because the last index is computed as size() - 1.
    void script(std::vector<CannedReply> pages)
    {
        // The route handler is kept by the server after this function returns, so list, lock and
        // position are shared pointers that it captures by value.
        auto shared = std::make_shared<std::vector<CannedReply>>(std::move(pages));
        auto mutex = std::make_shared<std::mutex>();
        auto next = std::make_shared<std::size_t>(0);
        server.route("GET", kFakeDeltaPath, [=](const RecordedRequest &) {
            std::lock_guard lock(*mutex);
            // Past the end the last page is served again: with three pages the fourth request gets
            // min(3, 2) = 2.
            const std::size_t index = std::min(*next, shared->size() - 1);
            ++*next;
            return (*shared)[index];
        });
    }

    static json::Json page(const char *toCursor,
                           bool more,
                           std::optional<std::string> token,
                           json::Json upserts = json::Json::object(),
                           json::Json deletes = json::Json::array())
    {
        json::Json p{{"server_time", "2026-03-01T08:30:00Z"},
                     {"from_cursor", "c0"},
                     {"to_cursor", toCursor},
                     {"has_more", more},
                     {"upserts", upserts},
                     {"deletes", deletes}};
        // Left out entirely when absent, which lets a test build a page that claims more but gives
        // no way to fetch it.
        if (token)
            p["page_token"] = *token;
        return p;
    }

    void SetUp() override
    {
        // Each test starts connected at cursor c0, so a pull that moved the cursor (to c3) is easy
        // to tell from one that did not.
        connect();
        storeCursor(clinicId(), locationId(), QStringLiteral("c0"));
    }
};

TEST_F(ScriptedDeltaTest, PagesFollowTheirTokensAndOnlyTheLastMovesTheCursor)
{
    const json::Json tombstones
        = json::Json::array({json::Json{{"entity_type", "patient"},
                                        {"entity_id", "p-1"},
                                        {"deleted_at", "2026-03-01T08:00:00Z"}},
                             json::Json{{"entity_type", "patient"},
                                        {"entity_id", "p-2"},
                                        {"deleted_at", "2026-03-01T08:00:00Z"}}});
    script({CannedReply::data(page("c3",
                                   true,
                                   "t1",
                                   {{"patients", json::Json::array({{{"id", "a"}}, {{"id", "b"}}})},
                                    {"day_notes", json::Json::array({{{"id", "n"}}})},
                                    {"clinic", {{"id", "x"}}}},
                                   tombstones)),
            CannedReply::data(page("c3", true, "t2")),
            CannedReply::data(page("c3", false, std::nullopt))});

    // Two patients, one day note and two tombstones make 5. The clinic entry is a single object
    // and not an array, and it does not count; the other two pages are empty.
    EXPECT_EQ(await(transport->pullLatest()), 5);

    const auto requests = requestsTo(kFakeDeltaPath);
    ASSERT_EQ(requests.size(), 3u);
    // The first request has no token yet; each later one carries the token of the page before it.
    EXPECT_FALSE(requests[0].param("page_token"));
    EXPECT_EQ(requests[1].param("page_token"), "t1");
    EXPECT_EQ(requests[2].param("page_token"), "t2");
    for (const RecordedRequest &request : requests)
        EXPECT_EQ(request.param("cursor"), "c0");
    ASSERT_EQ(mirror->pages.size(), 3u);
    EXPECT_FALSE(mirror->pages[0].advanceCursor);
    EXPECT_FALSE(mirror->pages[1].advanceCursor);
    EXPECT_TRUE(mirror->pages[2].advanceCursor);
    EXPECT_EQ(storedCursor(), QStringLiteral("c3"));
}

TEST_F(ScriptedDeltaTest, APullThatStopsHalfWayKeepsTheCursorAndThePagesApplied)
{
    // The failing reply always comes third, after two good pages. protocolError tells a malformed
    // delta from a plain HTTP failure, and pagesApplied counts what the mirror had received by
    // then.
    struct Case
    {
        const char *name;
        CannedReply failing;
        bool protocolError;
        std::size_t pagesApplied;
    };
    const Case cases[] = {
        {"server error", CannedReply::apiError(500, "INTERNAL", "boom"), false, 2},
        {"no to_cursor", CannedReply::data(page("", false, std::nullopt)), true, 2},
        // The page itself is written; only the next one cannot be fetched.
        {"more without token", CannedReply::data(page("c3", true, std::nullopt)), true, 3},
    };
    for (const Case &c : cases) {
        // The mirror collects pages across pulls, so the previous case's pages would spoil the
        // count.
        mirror->pages.clear();
        script({CannedReply::data(page("c3", true, "t1")),
                CannedReply::data(page("c3", true, "t2")),
                c.failing});

        const auto outcome = runToEnd(transport->pullLatest());

        ASSERT_TRUE(outcome.failure) << c.name;
        EXPECT_EQ(bool(failureAs<DesktopSyncProtocolException>(outcome.failure)), c.protocolError)
            << c.name;
        EXPECT_EQ(mirror->pages.size(), c.pagesApplied) << c.name;
        // The cursor stays at c0 even where three pages were applied, so the next pull fetches
        // them again. Pages therefore have to bear being applied twice.
        EXPECT_EQ(storedCursor(), QStringLiteral("c0")) << c.name;
    }

    // The next pull starts again from the stored cursor and completes.
    server.clearRequests();
    script({CannedReply::data(page("c3", true, "t1")),
            CannedReply::data(page("c3", false, std::nullopt))});
    // The pages carry no upserts or deletes, so 0 is the count of a complete pull here; the moved
    // cursor is what shows its success.
    EXPECT_EQ(await(transport->pullLatest()), 0);
    const auto resumed = requestsTo(kFakeDeltaPath);
    ASSERT_EQ(resumed.size(), 2u);
    EXPECT_EQ(resumed[0].param("cursor"), "c0");
    EXPECT_EQ(storedCursor(), QStringLiteral("c3"));
}

// --- counter payments and reconcile ------------------------------------------------------------

TEST_F(SyncTransportTest, CounterPaymentsAreSettledFromTheServerBeforeItsPaymentsArrive)
{
    connect();
    // A counter payment the server settled, one it never saw, and a day note it never asks for.
    OutboxDraft pay
        = draft("RecordAppointmentCounterPayment", "payment", nullptr, "{}", deskScope());
    // Writes the row straight into the outbox table, already in the failed state, so the test
    // needs no failing push first. Only the action type is taken from the draft above.
    const auto payRows = [&](const char *id) {
        db::SyncOutboxCompanion row;
        row.clientActionId = QString::fromLatin1(id);
        row.clinicId = clinicId();
        row.locationId = locationId();
        row.deviceId = deviceId();
        row.actorUserId = QStringLiteral("u");
        row.actionType = pay.actionType;
        row.entityType = QStringLiteral("payment");
        row.payloadJson = QStringLiteral("{}");
        row.status = QStringLiteral("failed");
        row.createdAtLocal = clock->now();
        row.updatedAtLocal = clock->now();
        row.idempotencyKey = QString::fromLatin1(id) + u'k';
        row.dependsOnActionIdsJson = QStringLiteral("[]");
        row.localSummary = QStringLiteral("s");
        await(database->write([row](sql::Connection &c) { db::insert<Outbox>(c, row); }));
    };
    payRows("pay-settled");
    payRows("pay-unknown");
    // Only this id gets a scripted verdict; the other falls through to the fake clinic, which does
    // not know it.
    server.route("GET",
                 "/v1/desktop/offline/actions/pay-settled",
                 CannedReply::data({{"client_action_id", "pay-settled"},
                                    {"status", "accepted"},
                                    {"entity_type", "payment"}}));

    // The lookups are triggered by incoming payment records; the content of the record does not
    // matter here.
    await(transport->recoverCounterPayments(
        clinicId(), {{"payment_records", json::Json::array({{{"id", "x"}}})}}, deviceId()));

    ASSERT_EQ(mirror->applied.size(), 1u);
    EXPECT_EQ(mirror->applied[0].clientActionId, QStringLiteral("pay-settled"));
    // The unknown payment was asked about as well, but without a verdict nothing is applied for
    // it.
    EXPECT_EQ(requestsTo("/v1/desktop/offline/actions/pay-unknown").size(), 1u);

    server.clearRequests();
    // The unknown payment is still failed and could be asked about, so the silence comes from the
    // missing or empty payment_records. A value that is not an array raises an error instead of
    // counting as empty.
    for (const json::Json &collections :
         {json::Json::object(), json::Json{{"payment_records", json::Json::array()}}}) {
        await(transport->recoverCounterPayments(clinicId(), collections, deviceId()));
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(
        failureAs<json::JsonError>(runToEnd(transport->recoverCounterPayments(
                                                clinicId(), {{"payment_records", "x"}}, deviceId()))
                                       .failure));
}

TEST_F(SyncTransportTest, ReconcilePullsWithoutMovingTheCursorThenHandsOverTheManifest)
{
    connect();
    storeCursor(clinicId(), locationId(), QStringLiteral("5"));
    // Makes the mirror report three removed rows. That number is what reconcile returns, not the
    // count of records it pulled.
    mirror->manifestRemoves = 3;

    EXPECT_EQ(await(transport->reconcile()), 3);

    EXPECT_EQ(storedCursor(), QStringLiteral("5"));
    for (const auto &page : mirror->pages)
        EXPECT_FALSE(page.advanceCursor);
    const auto requests = requestsTo(kFakeDeltaPath);
    ASSERT_GE(requests.size(), 2u);
    // The pull inside reconcile ignores the stored cursor 5 and reads from the beginning; the
    // manifest is requested last, after those pages.
    EXPECT_EQ(requests.front().param("cursor"), "");
    EXPECT_EQ(requests.back().param("scope"), "reconcile");
    EXPECT_EQ(requests.back().param("cursor"), "");
    // The mirror gets one snapshot and one manifest for the whole run, however many pages the pull
    // needed.
    ASSERT_EQ(mirror->snapshots.size(), 1u);
    EXPECT_TRUE(mirror->snapshots[0].second.contains("permissions"));
    ASSERT_EQ(mirror->manifests.size(), 1u);
    EXPECT_FALSE(mirror->manifests[0].isEmpty());
}

}  // namespace
}  // namespace navira
