// The demo clinic's own answers, fetched over HTTP from the fake clinic server, written into the
// mirror: what the server sends must pass the privacy guard and land in the tables it names.

#include "bootstrap_fixture.h"

#include "core/connection/desktop_connection_api.h"
#include "core/network/api_client.h"
#include "core/network/api_session_store.h"
#include "core/network/wire_protocol.h"
#include "support/fake_clinic_server/fake_clinic.h"

#include <httplib.h>

#include <QUrl>

namespace navira {
namespace {

using json::Json;

// Sent both by the plain HTTP calls of the set-up and by the client, so the server sees one
// version throughout.
constexpr char kDemoAppVersion[] = "2.0.0+8";

// Starts a fake clinic server on the local machine and signs a workstation in to it before the
// test body runs. The repository and clock come from BootstrapFixture; the token and the device,
// clinic and location ids collected here identify the requests made later.
class DemoClinicMirrorTest : public BootstrapFixture
{
public:
    void SetUp() override
    {
        test::FakeClinicOptions options;
        // The server takes its time from the fixture's clock, so a single clock->advance moves the
        // server's time and the mirror's together.
        options.clock = [this] {
            return test::ServerInstant(std::chrono::milliseconds(clock->now().toMillis()));
        };
        clinic = std::make_unique<test::FakeClinic>(server, options);
        ASSERT_TRUE(server.start());
        // Needs the started server, because it signs in over HTTP, and leaves token and deviceId
        // filled for later requests.
        registerWorkstation();
        client = makeApiClient(
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArray(kDemoAppVersion),
                              QStringLiteral("desk-test")},
            std::make_shared<InMemoryApiSessionStore>(),
            []() -> QCoro::Task<void> { co_return; });
        api = std::make_shared<DesktopConnectionApi>(client, QByteArray(kDemoAppVersion), clock);
        clinicId = QString::fromStdString(clinic->clinicId());
        locationId = QString::fromStdString(clinic->locationId());
    }
    void TearDown() override
    {
        client.reset();
        server.stop();
    }

    // Sign-in and device registration are the set-up here, not what is tested.
    void registerWorkstation()
    {
        // SetUp builds client only after this helper, so the two calls go out through plain
        // httplib.
        httplib::Client http("127.0.0.1", server.port());
        const httplib::Headers headers{{"X-Client-Type", "desktop_windows"},
                                       {"X-App-Version", kDemoAppVersion},
                                       {"Idempotency-Key", "desk-pw-1"}};
        const Json login{{"action", "login"},
                         {"method", "password"},
                         {"identifier", clinic->receptionist().phone},
                         {"password", test::kDemoPassword}};
        const auto signedIn = http.Post("/v1/auth", headers, login.dump(), "application/json");
        ASSERT_TRUE(signedIn);
        token = Json::parse(signedIn->body)["data"]["tokens"]["access_token"];
        // Registration is authorised by the bearer token parsed from the sign-in answer, so the
        // two posts cannot change places.
        httplib::Headers authorised{{"X-Client-Type", "desktop_windows"},
                                    {"X-App-Version", kDemoAppVersion},
                                    {"Authorization", "Bearer " + token}};
        const auto device = http.Post(
            "/v1/auth/devices",
            authorised,
            defaultDeviceRegistrationRequest("installation-1", "reception-1", kDemoAppVersion)
                .toJson()
                .dump(),
            "application/json");
        ASSERT_TRUE(device);
        deviceId = QString::fromStdString(Json::parse(device->body)["data"]["id"]);
    }

    // One answer of the delta route, unwrapped.
    Json fetchDelta(const QString &cursor, const QString &scope)
    {
        // The answer depends on the cursor passed in: the test gives the bootstrap's cursor to get
        // the changes since then, and an empty one with the reconcile scope to get the manifest.
        http::Request request = http::Request::get(wire::kOfflineDeltaPath);
        request.withQuery(wire::kClinicIdParam, clinicId)
            .withQuery(wire::kLocationIdParam, locationId)
            .withQuery(wire::kScopeParam, scope)
            .withQuery(wire::kCursorParam, cursor)
            .withQuery(wire::kLimitParam, QStringLiteral("200"));
        request.headers = wire::desktopHeaders(
            {deviceId, QByteArray(kDemoAppVersion), clinicId, {}, QString::fromStdString(token)});
        http::Response response = await(client->send(std::move(request)));
        return wire::extractData(std::move(response.json));
    }

    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    std::shared_ptr<http::HttpClient> client;
    std::shared_ptr<DesktopConnectionApi> api;
    std::string token;
    QString deviceId;
    QString clinicId;
    QString locationId;
};

// Runs in three stages on one database: the bootstrap fills the tables, a delta marks one
// appointment deleted and rewrites a note, and the manifest then removes the marked row for good.
TEST_F(DemoClinicMirrorTest, BootstrapDeltaAndManifestOfTheDemoClinicReachTheMirror)
{
    DesktopBootstrapPackage package = await(
        api->bootstrap(QString::fromStdString(token),
                       deviceId,
                       DesktopBootstrapRequest::defaultReception(clinicId, locationId, *clock)));
    // Sizes, ids and the cursor are copied out now because the package is moved into
    // applyBootstrap further down.
    const std::size_t appointments = package.data["appointments"].size();
    const std::size_t patients = package.data["patients"].size();
    ASSERT_GT(appointments, 0u);
    const std::string appointmentId = package.data["appointments"][0]["id"];
    // A copy of a whole server record; only its body changes, so the injected upsert still carries
    // the other fields and the same id.
    Json note = package.data["day_notes"][0];
    const QString bootstrapCursor = package.cursor;

    await(repository->applyBootstrap(std::move(package), deviceId, locationId));
    EXPECT_EQ(rows<db::AppointmentsTable>().size(), appointments);
    EXPECT_EQ(rows<db::PatientsTable>().size(), patients);
    EXPECT_TRUE(rows<db::ClinicConnectionsTable>().front().isActive);

    // Another workstation's changes come back as an upsert and a tombstone.
    note["body"] = "یادداشت تازه";
    clinic->injectUpsert("day_notes", note);
    clinic->injectDeletion("appointments", appointmentId);
    clock->advance(std::chrono::minutes(1));
    DesktopDeltaPackage page
        = DesktopDeltaPackage::fromJson(fetchDelta(bootstrapCursor, QStringLiteral("cold")), now());
    // Read before page is moved into applyDelta; the stored cursor must end up equal to it.
    const QString toCursor = page.toCursor;
    await(repository->applyDelta(!page.hasMore, clinicId, std::move(page), locationId));

    const QString deletedId = QString::fromStdString(appointmentId);
    // A tombstone does not remove the row but sets its state, which is why the row can still be
    // read here and is looked up again after the reconcile.
    EXPECT_EQ(row<db::AppointmentsTable>(deletedId)->syncState, "deleted");
    EXPECT_EQ(row<db::DayNotesTable>(QString::fromStdString(note["id"]))->body, "یادداشت تازه");
    EXPECT_EQ(cursor()->cursor, toCursor);

    // The manifest no longer names the deleted appointment; everything else stays.
    const Json answer = fetchDelta(QString(), QStringLiteral("reconcile"));
    await(repository->applyPermissionSnapshot(clinicId, answer["permission_snapshot"]));
    // The result is the number of rows removed, here the one appointment already marked deleted.
    // With ten appointments at the start, nine would stay.
    EXPECT_EQ(await(repository->reconcileFromManifest(answer["manifest"])), 1);
    EXPECT_FALSE(row<db::AppointmentsTable>(deletedId));
    EXPECT_EQ(rows<db::AppointmentsTable>().size(), appointments - 1);
    EXPECT_EQ(rows<db::PatientsTable>().size(), patients);
}

}  // namespace
}  // namespace navira
