// A sync run stopped at a chosen point and started again from the files on disk: whatever the
// point, every queued action is judged once on the server and settled once in the mirror.
//
// The stop is the mirror refusing every commit after the chosen one, which leaves the files as a
// process that ended there would; then every object of the run is thrown away and built anew
// over the same folder and key store. The fake server may also apply a push and drop the
// connection. Rounds accumulate on one workstation, so later rounds also pull earlier rounds'
// changes back in several small delta pages.

#include "support/sync/sync_end_to_end_fixture.h"

#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/patient_tables.h"
#include "foundation/sql/sql_error.h"
#include "support/database/commit_budget.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace navira {
namespace {

using json::Json;

// Rounds per seed; NAVIRA_SYNC_RESTART_ROUNDS asks for a longer run. With six, each seed stops its
// runs at least 18 times, in each of the three places (72 stops or more over the four seeds).
constexpr int kDefaultRounds = 6;
constexpr char kRoundsVariable[] = "NAVIRA_SYNC_RESTART_ROUNDS";
// Stops in one round: the first run, and then the runs resumed after each restart.
constexpr unsigned kMostStopsPerRound = 10;
// How much further on (in commits) a resumed run is stopped again, at most. A run commits a
// handful of times (a page of the pull, a batch's claim, a batch's verdicts), so most resumed
// runs are stopped again before they end.
constexpr unsigned kMostCommitsBetweenStops = 4;
// Runs after the last restart that must bring every action to its verdict.
constexpr int kSettleRuns = 8;

int restartRounds()
{
    const QByteArray text = qgetenv(kRoundsVariable);
    bool ok = false;
    const int rounds = text.toInt(&ok);
    return ok && rounds > 0 ? rounds : kDefaultRounds;
}

using testing::CommitBudget;

enum class Verdict { Accepted, Rejected, Conflicted };

// Where a stopped run was: storing a delta page of its pull, before it (looking up interrupted
// actions), claiming a push batch (one transaction for the batch), storing a batch's verdicts
// (one transaction for the batch), or after a batch was settled (the next claim or retry).
enum class StopPoint { NotReached, InPull, BeforePush, InClaim, InVerdicts, AfterPush };

const char *stopPointName(StopPoint point)
{
    switch (point) {
        case StopPoint::NotReached:
            return "ended first";
        case StopPoint::InPull:
            return "in the pull";
        case StopPoint::BeforePush:
            return "before the push";
        case StopPoint::InClaim:
            return "claiming a batch";
        case StopPoint::InVerdicts:
            return "storing a batch's verdicts";
        case StopPoint::AfterPush:
            return "after a batch";
    }
    return "";
}

struct QueuedAction
{
    const char *what;
    QString clientActionId;
    Verdict expected;
};

// The actions queued offline in one round, and what identifies their records.
struct RoundMix
{
    std::string patientLocalId;
    std::string appointmentLocalId;
    std::string phone;
    std::string firstName;
    std::string startAt;
    std::string noteBody;
    std::vector<QueuedAction> actions;
};

bool matchesVerdict(Verdict expected, const QString &outboxStatus)
{
    switch (expected) {
        case Verdict::Accepted:
            return outboxStatus == QLatin1String("accepted")
                   || outboxStatus == QLatin1String("adjusted");
        case Verdict::Rejected:
            return outboxStatus == QLatin1String("rejected");
        case Verdict::Conflicted:
            return outboxStatus == QLatin1String("conflicted");
    }
    return false;
}

bool serverJudged(Verdict expected, const std::string &status)
{
    switch (expected) {
        case Verdict::Accepted:
            return status == "accepted" || status == "accepted_with_server_adjustment";
        case Verdict::Rejected:
            return status.rfind("rejected_", 0) == 0;
        case Verdict::Conflicted:
            return status == "conflict";
    }
    return false;
}

// The result application of the run, noting whether a batch's transaction was refused.
class WatchedResultWriter final : public SyncPushResultWriter
{
public:
    WatchedResultWriter(std::shared_ptr<OutboxRepository> outbox, std::shared_ptr<bool> refused)
        : m_inner(std::move(outbox)), m_refused(std::move(refused))
    {}
    QCoro::Task<> applyPushResult(SyncPushResult result) override
    {
        co_await m_inner.applyPushResult(std::move(result));
    }
    QCoro::Task<> applyPushBatch(SyncPushBatchOutcome outcome) override
    {
        std::exception_ptr refused;
        try {
            co_await m_inner.applyPushBatch(std::move(outcome));
        } catch (const sql::SqlError &) {
            refused = std::current_exception();
        }
        if (refused) {
            *m_refused = true;
            std::rethrow_exception(refused);
        }
    }

private:
    OutboxSyncPushResultWriter m_inner;
    std::shared_ptr<bool> m_refused;
};

class SyncRestartTest : public SyncEndToEndFixture, public ::testing::WithParamInterface<unsigned>
{
public:
    SyncRestartTest()
    {
        // The database object of the base fixture was never opened; the gated one replaces it.
        await(database->close());
        database = openGatedDatabase();
        remakeOutbox();
        buildWatchedStack();
    }

    void buildWatchedStack()
    {
        buildSyncStack();
        engine = std::make_shared<SyncEngine>(
            realOutbox,
            std::make_shared<WatchedResultWriter>(realOutbox, m_batchRefused),
            realTransport,
            clock,
            [](bool) -> QCoro::Task<> { co_return; });
    }

    void SetUp() override
    {
        SyncEndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const Json &appointment : bootstrappedAppointments) {
            if (appointment.value("status", "") == "SCHEDULED"
                || appointment.value("status", "") == "CONFIRMED") {
                busyAppointment = appointment;
                break;
            }
        }
        ASSERT_FALSE(busyAppointment.is_null()) << "the demo clinic has a booked appointment";
        // Pulls come in several pages, so runs also stop between pages.
        clinic->setDeltaPageLimit(2);
    }

    std::shared_ptr<db::LocalDatabase> openGatedDatabase()
    {
        return openDatabase([budget = m_budget](sql::Connection &connection) {
            db::migrateSchema(connection);
            connection.setCommitGate([budget] { return budget->admit(); });
        });
    }

    // Everything of the run is dropped and built again from the files on disk.
    void restart()
    {
        engine.reset();
        realTransport.reset();
        realOutbox.reset();
        repository.reset();
        outbox.reset();
        await(database->close());
        database = openGatedDatabase();
        remakeOutbox();
        buildWatchedStack();
    }

    RoundMix queueRound(int round)
    {
        const std::string tag = std::to_string(GetParam()) + "-" + std::to_string(round);
        RoundMix mix;
        mix.patientLocalId = "local-patient-" + tag;
        mix.appointmentLocalId = "local-appt-" + tag;
        mix.phone = QString::asprintf("0999%07d", round).toStdString();
        mix.firstName = "Renamed " + tag;
        // A day of its own for each round's booking, far from the demo clinic's bookings.
        const qint64 start
            = Instant::parseIso(QStringLiteral("2031-03-01T05:30:00Z"))->toUnixSeconds()
              + qint64(round) * 86'400;
        mix.startAt = Instant::fromUnixSeconds(start).toIso().toStdString();
        const std::string endAt = Instant::fromUnixSeconds(start + 2700).toIso().toStdString();
        mix.noteBody = "note " + tag;

        const QString patient = queuePatient(mix.patientLocalId.c_str(), mix.phone.c_str());
        mix.actions.push_back({"patient created offline", patient, Verdict::Accepted});
        mix.actions.push_back(
            {"booking of that patient",
             queueBooking(
                 mix.appointmentLocalId.c_str(), mix.patientLocalId, {patient}, mix.startAt, endAt),
             Verdict::Accepted});
        mix.actions.push_back({"confirmation of that booking",
                               queueConfirmation(mix.appointmentLocalId.c_str()),
                               Verdict::Accepted});
        OutboxDraft rename
            = draft("UpdatePatient", "patient", mix.patientLocalId.c_str(), "{}", deskScope());
        rename.payload = Json{{"first_name", mix.firstName}};
        mix.actions.push_back({"update of that patient", enqueue(rename), Verdict::Accepted});
        mix.actions.push_back({"day note", queueDayNote(mix.noteBody.c_str()), Verdict::Accepted});
        const std::string gone = "gone-appt-" + tag;
        mix.actions.push_back(
            {"confirmation of an appointment the server does not know",
             enqueue(draft("ConfirmAppointment", "appointment", gone.c_str(), "{}", deskScope())),
             Verdict::Rejected});
        const std::string clashId = "local-clash-" + tag;
        OutboxDraft clash
            = draft("CreateAppointment", "appointment", clashId.c_str(), "{}", deskScope());
        clash.payload = Json{{"therapist_profile_id", busyAppointment["therapist_profile_id"]},
                             {"patient_id", patientId},
                             {"start_at", busyAppointment["start_at"]},
                             {"end_at", busyAppointment["end_at"]},
                             {"type", "IN_PERSON"}};
        mix.actions.push_back(
            {"booking over a booked appointment", enqueue(clash), Verdict::Conflicted});
        return mix;
    }

    // One run that the mirror stops after `commits` commits, then the restart; where the run
    // was when it stopped, judged by what it had asked the server.
    StopPoint runStoppedAfter(int commits)
    {
        const qint64 headBefore = clinic->headRevision();
        server.clearRequests();
        *m_batchRefused = false;
        m_budget->allow(commits);
        try {
            await(engine->syncNow());
        } catch (const std::exception &) {
            if (!m_budget->spent())
                throw;
        }
        const bool stopped = m_budget->spent();
        m_budget->unlimited();
        restart();
        if (!stopped)
            return StopPoint::NotReached;
        bool pulled = false;
        bool pushed = false;
        for (const test::RecordedRequest &request : server.requests()) {
            pulled = pulled || request.path == kFakeDeltaPath;
            if (request.path == kFakePushPath) {
                pushed = true;
                expectBatchWholeOrNotAtAll(request);
            }
        }
        if (pushed)
            return *m_batchRefused ? StopPoint::InVerdicts : StopPoint::AfterPush;
        // The cursor moves only with the last page: behind the head, the pull was cut short.
        if (pulled && storedCursor() < headBefore)
            return StopPoint::InPull;
        // The pull was stored whole and nothing was sent: the next commit was a batch's claim.
        if (pulled)
            return StopPoint::InClaim;
        return StopPoint::BeforePush;
    }

    // A batch the server received is, in the files, either still wholly claimed (its verdicts
    // not stored: the next run looks each action up) or wholly settled; never split.
    void expectBatchWholeOrNotAtAll(const test::RecordedRequest &request)
    {
        const auto body = json::tryParse(QByteArray::fromStdString(request.body));
        ASSERT_TRUE(body && body->contains("actions"));
        int claimed = 0;
        int total = 0;
        for (const Json &action : (*body)["actions"]) {
            const auto stored
                = row(QString::fromStdString(action.value("client_action_id", std::string())));
            ASSERT_TRUE(stored.has_value());
            ++total;
            claimed += stored->status == QLatin1String("pushing") ? 1 : 0;
        }
        EXPECT_TRUE(claimed == 0 || claimed == total)
            << claimed << " of the batch's " << total << " actions are still claimed";
    }
    qint64 storedCursor()
    {
        using Cursors = db::SyncCursorsTable;
        const auto cursor = await(database->read([](sql::Connection &c) {
            return db::selectOne<Cursors>(
                c, db::Where<Cursors>::eq(Cursors::scopeKey, QStringLiteral("bootstrap")));
        }));
        return cursor && cursor->cursor ? cursor->cursor->toLongLong() : 0;
    }
    int takeCommits() { return m_budget->takeAdmitted(); }

    qint64 unsettledRows()
    {
        qint64 count = 0;
        for (const auto &r : rows()) {
            const QString &status = r.status;
            count += status == QLatin1String("queued") || status == QLatin1String("failed")
                             || status == QLatin1String("pushing")
                             || status == QLatin1String("blocked")
                         ? 1
                         : 0;
        }
        return count;
    }

    // Runs until nothing is left to send, moving the clock to the end of any retry wait.
    void settle()
    {
        for (int run = 0; run < kSettleRuns && unsettledRows() > 0; ++run) {
            for (const auto &r : rows()) {
                if (r.status == QLatin1String("failed") && r.nextRetryAt
                    && clock->now() < *r.nextRetryAt)
                    clock->set(*r.nextRetryAt);
            }
            await(engine->syncNow());
        }
    }

    template<class Table>
    std::optional<typename Table::Row> mirrored(const QString &id)
    {
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Table>(c, db::Where<Table>::eq(Table::id, id));
        }));
    }

    qint64 conflictsOf(const QString &clientActionId)
    {
        using Conflicts = db::SyncConflictsTable;
        return qint64(await(database->read([=](sql::Connection &c) {
                          return db::select<Conflicts>(
                              c,
                              db::Where<Conflicts>::eq(Conflicts::clientActionId, clientActionId));
                      })).size());
    }

    // The server's records whose field holds the value (and whose second field holds its own).
    std::size_t serverRecordsWhere(const std::string &collection,
                                   const std::string &field,
                                   const std::string &value,
                                   const std::string &andField = {},
                                   const std::string &andValue = {})
    {
        std::size_t count = 0;
        for (const Json &record : clinic->records(collection))
            count += record.value(field, Json()) == value
                             && (andField.empty() || record.value(andField, Json()) == andValue)
                         ? 1
                         : 0;
        return count;
    }

    void expectRoundSettled(const RoundMix &mix)
    {
        for (const QueuedAction &action : mix.actions) {
            SCOPED_TRACE(action.what);
            const auto stored = row(action.clientActionId);
            ASSERT_TRUE(stored.has_value()) << "the action is still in the outbox";
            EXPECT_TRUE(matchesVerdict(action.expected, stored->status))
                << "outbox status " << stored->status.toStdString();
            const auto judged = clinic->actionVerdict(action.clientActionId.toStdString());
            ASSERT_TRUE(judged.has_value()) << "the server judged the action";
            EXPECT_TRUE(serverJudged(action.expected, judged->value("status", "")))
                << "server verdict " << judged->value("status", "");
            if (action.expected == Verdict::Conflicted) {
                EXPECT_EQ(conflictsOf(action.clientActionId), 1) << "one conflict to review";
            }
        }

        // Nothing doubled on the server.
        EXPECT_EQ(serverRecordsWhere("patients", "phone", mix.phone), 1u);
        EXPECT_EQ(serverRecordsWhere("appointments", "start_at", mix.startAt), 1u);
        EXPECT_EQ(serverRecordsWhere("day_notes", "body", mix.noteBody), 1u);
        // Another therapist may well be booked at the same time: the clash is the busy one's.
        EXPECT_EQ(serverRecordsWhere("appointments",
                                     "start_at",
                                     busyAppointment["start_at"].get<std::string>(),
                                     "therapist_profile_id",
                                     busyAppointment["therapist_profile_id"].get<std::string>()),
                  1u)
            << "the clashing bookings were never applied";

        // The verdicts came back into the mirror under the server's identifiers.
        const auto patientMap = idMapOf(QString::fromStdString(mix.patientLocalId));
        const auto appointmentMap = idMapOf(QString::fromStdString(mix.appointmentLocalId));
        ASSERT_TRUE(patientMap.has_value());
        ASSERT_TRUE(appointmentMap.has_value());
        const auto patient = mirrored<db::PatientsTable>(patientMap->serverId);
        ASSERT_TRUE(patient.has_value());
        EXPECT_EQ(patient->firstName.toStdString(), mix.firstName);
        const auto appointment = mirrored<db::AppointmentsTable>(appointmentMap->serverId);
        ASSERT_TRUE(appointment.has_value());
        EXPECT_EQ(appointment->patientId, patientMap->serverId);
        EXPECT_EQ(appointment->status, QStringLiteral("CONFIRMED"));
        const auto onServer
            = clinic->record("appointments", appointmentMap->serverId.toStdString());
        ASSERT_TRUE(onServer.has_value());
        EXPECT_EQ((*onServer)["patient_id"], patientMap->serverId.toStdString());
        EXPECT_EQ((*onServer)["status"], "CONFIRMED");
    }

    json::Json busyAppointment;

protected:
    std::shared_ptr<CommitBudget> m_budget = std::make_shared<CommitBudget>();

private:
    std::shared_ptr<bool> m_batchRefused = std::make_shared<bool>(false);
};

TEST_P(SyncRestartTest, EveryActionIsSettledOnceWhereverTheRunStops)
{
    std::mt19937 random(GetParam());
    const int rounds = restartRounds();
    // The commits of a whole round, from the round before: stops are drawn below it.
    int roundCommits = 16;
    std::map<StopPoint, int> stopsAt;
    int dropsArmed = 0;
    for (int round = 0; round < rounds; ++round) {
        const RoundMix mix = queueRound(round);
        takeCommits();
        if (random() % 2 == 0) {
            clinic->failNextPush(test::PushFault::DropAfterApplying);
            ++dropsArmed;
        }
        std::string stoppedAfter;
        for (unsigned stop = 0; stop < kMostStopsPerRound; ++stop) {
            // The first stop anywhere in the round; then each resumed run is stopped a few
            // commits further on, until one ends on its own.
            const unsigned range = stop == 0 ? unsigned(roundCommits) : kMostCommitsBetweenStops;
            const int commits = int(random() % range);
            const StopPoint point = runStoppedAfter(commits);
            ++stopsAt[point];
            stoppedAfter
                += (stop ? ", " : "") + std::to_string(commits) + " (" + stopPointName(point) + ")";
            if (point == StopPoint::NotReached)
                break;
        }
        settle();
        roundCommits = std::max(8, takeCommits());

        SCOPED_TRACE("seed " + std::to_string(GetParam()) + ", round " + std::to_string(round)
                     + ", stopped after commits " + stoppedAfter);
        ASSERT_EQ(unsettledRows(), 0) << "nothing is left queued, failed, blocked or pushing";
        expectRoundSettled(mix);
        if (HasFailure())
            return;
    }
    const int stopsMade = stopsAt[StopPoint::InPull] + stopsAt[StopPoint::BeforePush]
                          + stopsAt[StopPoint::InClaim] + stopsAt[StopPoint::InVerdicts]
                          + stopsAt[StopPoint::AfterPush];
    RecordProperty("stops", stopsMade);
    RecordProperty("stops_in_pull", stopsAt[StopPoint::InPull]);
    RecordProperty("stops_before_push", stopsAt[StopPoint::BeforePush]);
    RecordProperty("stops_in_claim", stopsAt[StopPoint::InClaim]);
    RecordProperty("stops_in_verdicts", stopsAt[StopPoint::InVerdicts]);
    RecordProperty("stops_after_push", stopsAt[StopPoint::AfterPush]);
    RecordProperty("drops_armed", dropsArmed);
    EXPECT_GE(stopsMade, 3 * rounds) << "most runs were stopped before they ended";
    EXPECT_GT(stopsAt[StopPoint::InPull], 0) << "some runs stopped between delta pages";
    EXPECT_GT(stopsAt[StopPoint::BeforePush] + stopsAt[StopPoint::InClaim], 0)
        << "some runs stopped before their push";
    EXPECT_GT(stopsAt[StopPoint::InClaim], 0) << "some runs stopped claiming a batch";
    EXPECT_GT(stopsAt[StopPoint::InVerdicts], 0) << "some runs stopped storing a batch's verdicts";
    EXPECT_GT(stopsAt[StopPoint::InVerdicts] + stopsAt[StopPoint::AfterPush], 0)
        << "some runs stopped after the server applied";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncRestartTest, ::testing::Values(11u, 23u, 37u, 41u));

// The desk ends while the server applies a new patient's registration: the verdict is never
// stored and the action stays claimed. Started again, the unlock's download brings the server's
// copy of the patient first; the run then looks the registration up, and the server's verdict on
// the desk's own action maps the desk's copy onto the server's. The booking queued for the new
// patient, which named only the patient, waits for the registration and reaches the server under
// the server's id, from a server that refuses any action still naming a local id it has mapped.
class SyncInterruptedRegistrationTest : public SyncRestartTest
{};

TEST_F(SyncInterruptedRegistrationTest, ItsLookedUpVerdictMapsThePatientAndTheBookingBehindIt)
{
    clinic->refuseStaleLocalIds(true);
    const QString local = QStringLiteral("local-patient-cut");
    addLocalRow("patients", patientId, local);
    const QString patient = queuePatient("local-patient-cut", "09120000931");
    const QString booking = queueBooking("local-appt-cut", "local-patient-cut");
    ASSERT_TRUE(row(booking).has_value());
    EXPECT_EQ(OutboxRepository::decodeDependencyIds(row(booking)->dependsOnActionIdsJson),
              QStringList{patient})
        << "the booking waits for the registration of the patient it names";

    // The server applies the push and the connection closes unanswered, and the desk ends right
    // there: nothing of the answer is stored.
    clinic->failNextPush(test::PushFault::DropAfterApplying);
    clinic->setRequestGate([budget = m_budget](const test::RecordedRequest &request) {
        if (request.path == kFakePushPath)
            budget->allow(0);
    });
    try {
        await(engine->syncNow());
    } catch (const std::exception &) {
    }
    clinic->setRequestGate({});
    ASSERT_TRUE(m_budget->spent()) << "the run was ended as the server answered";
    m_budget->unlimited();
    restart();
    ASSERT_EQ(row(patient)->status, QStringLiteral("pushing"));
    ASSERT_TRUE(clinic->actionVerdict(patient.toStdString()).has_value())
        << "the server applied the registration";

    // Started again: the download first, then the runs.
    await(realTransport->pullLatest());
    settle();

    EXPECT_EQ(row(patient)->status, QStringLiteral("accepted"));
    const auto mapped = idMapOf(local);
    ASSERT_TRUE(mapped.has_value()) << "the looked-up verdict maps the desk's copy";
    EXPECT_FALSE(mirrorValue("patients", "id", local)) << "the mirror holds the patient once";
    EXPECT_EQ(mirrorValue("patients", "sync_state", mapped->serverId), QStringLiteral("clean"));
    const QString booked = row(booking)->status;
    EXPECT_TRUE(booked == u"accepted" || booked == u"adjusted") << booked.toStdString();
    const auto appointment = idMapOf(QStringLiteral("local-appt-cut"));
    ASSERT_TRUE(appointment.has_value());
    const auto stored = clinic->record("appointments", appointment->serverId.toStdString());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["patient_id"], mapped->serverId.toStdString());
    EXPECT_EQ(mirrorValue("appointments", "patient_id", appointment->serverId), mapped->serverId);
    EXPECT_EQ(serverRecordsWhere("patients", "phone", "09120000931"), 1u);
    int bookingSent = 0;
    for (const test::RecordedRequest &push : server.requests()) {
        if (push.path != kFakePushPath)
            continue;
        const auto body = json::tryParse(QByteArray::fromStdString(push.body));
        ASSERT_TRUE(body && body->contains("actions"));
        for (const Json &action : (*body)["actions"])
            bookingSent += action.value("client_action_id", std::string()) == booking.toStdString();
    }
    EXPECT_EQ(bookingSent, 1) << "the booking is sent once";
}

}  // namespace
}  // namespace navira
