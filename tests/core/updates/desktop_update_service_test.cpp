/*
 * Runs the desktop update service against a fake clinic server, first the check that reads the
 * manifest, then the download that verifies the package and hands it to the installer. The fixture
 * builds the service as an installed 2.0.0+8, and publish() puts release 2.1.0 build 12 on the
 * server and returns its manifest. Tests alter that manifest and either publish it again or pass
 * it straight to the service. Results are judged by the returned outcome, the server's request
 * log, the files in the updates folder and the starts recorded by the launcher.
 */
#include "core/updates/desktop_update_service.h"
#include "core/updates/update_test_fixture.h"
#include "foundation/http/http_error.h"
#include "support/task_outcome.h"

#include <QFile>

namespace navira {
namespace {

using testing::UpdateServiceTest;

// Parses a manifest without a request, so a test can give the service an altered one while the
// server still holds the published one.
UpdateInfo infoFrom(const nlohmann::ordered_json &manifest)
{
    return UpdateInfo::fromJson(manifest);
}

TEST_F(UpdateServiceTest, CheckOffersNewerReleaseAndSendsTheChannel)
{
    publish();
    const UpdateInfo info = testing::waitForTask(service->checkForUpdate());
    EXPECT_TRUE(info.updateAvailable);
    EXPECT_EQ(info.version, QStringLiteral("2.1.0"));
    EXPECT_EQ(info.build, 12);
    EXPECT_TRUE(info.isInstallable());
    // The check is the last thing that talked to the server, so back() is the manifest query.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    const auto &sent = requests.back();
    EXPECT_EQ(sent.path, "/v1/desktop/updates/manifest");
    EXPECT_EQ(sent.param("channel"), "stable");
    EXPECT_EQ(sent.param("platform"), "windows");
    EXPECT_EQ(sent.param("current"), "2.0.0+8");
}

TEST_F(UpdateServiceTest, ServerFlagAloneNeverOffersAnOlderRelease)
{
    // The version is compared before the build: 1.9.9 is below the installed 2.0.0, so build 100
    // against 8 does not count.
    auto manifest = publish();
    manifest["version"] = "1.9.9";
    manifest["build"] = 100;
    clinic.publishRelease(manifest);
    EXPECT_FALSE(testing::waitForTask(service->checkForUpdate()).updateAvailable);
}

TEST_F(UpdateServiceTest, ManifestWithoutEnvelopeAndFractionalBuildIsRead)
{
    // The routed reply has its members at the top level. Build 9.7 is cut to 9, which beats the
    // installed build 8 at the same version 2.0.0, so the update is offered.
    server.route("GET",
                 "/v1/desktop/updates/manifest",
                 test::CannedReply::json(
                     200, {{"update_available", true}, {"version", "2.0.0"}, {"build", 9.7}}));
    const UpdateInfo info = testing::waitForTask(service->checkForUpdate());
    EXPECT_EQ(info.build, 9);
    EXPECT_TRUE(info.updateAvailable);
    // Available and installable are separate answers: this reply has no url, sha256 or signature,
    // so there is nothing to download or verify.
    EXPECT_FALSE(info.isInstallable());
}

TEST_F(UpdateServiceTest, CheckFailsOnWrongMemberTypeAndHttpError)
{
    // A number where the version text belongs must fail the whole check, not count as a missing
    // version.
    auto manifest = publish();
    manifest["version"] = 210;
    clinic.publishRelease(manifest);
    EXPECT_TRUE(testing::failureAs<UpdateManifestException>(
        testing::runToEnd(service->checkForUpdate()).failure));

    // The HTTP failure has to come through as HttpError, so that callers can tell a server problem
    // from a bad manifest.
    server.route("GET",
                 "/v1/desktop/updates/manifest",
                 test::CannedReply::apiError(503, "UNAVAILABLE", "down"));
    EXPECT_TRUE(
        testing::failureAs<http::HttpError>(testing::runToEnd(service->checkForUpdate()).failure));
}

TEST_F(UpdateServiceTest, VerifiedPackageIsHandedOffUnderTheFixedName)
{
    const UpdateInfo info = infoFrom(publish());
    EXPECT_EQ(testing::waitForTask(service->downloadVerifyAndInstall(info)),
              UpdateInstallOutcome::installing);

    // The name is a fixed stem plus the extension of the published file, so navira-2.1.0.msix is
    // stored as navira-desk-update.msix.
    const QString package
        = QDir(updatesFolder()).filePath(QStringLiteral("navira-desk-update.msix"));
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("signed package bytes"));

    // Version and build are both part of the script names: 2.1.0 build 12 gives install-2.1.0-12.
    const QString stem = QDir(updatesFolder()).filePath(QStringLiteral("install-2.1.0-12"));
    // Explorer gets a single argument, the .vbs launcher; the .ps1 and .json beside it are checked
    // on disk below.
    ASSERT_EQ(launcher->starts.size(), 1U);
    EXPECT_EQ(launcher->starts[0].first, QStringLiteral("C:\\Windows\\explorer.exe"));
    EXPECT_EQ(launcher->starts[0].second, QStringList{stem + QStringLiteral(".vbs")});
    for (const char *extension : {".ps1", ".json", ".vbs"})
        EXPECT_TRUE(QFile::exists(stem + QLatin1String(extension))) << extension;
}

TEST_F(UpdateServiceTest, PackageThatDoesNotVerifyIsDeletedAndNeverHandedOff)
{
    // An alteration may act on the manifest in hand or on the server's package; the manifest
    // argument is left unused in the second case.
    struct Forgery
    {
        const char *name;
        std::function<void(nlohmann::ordered_json &)> alter;
    };
    const std::vector<Forgery> forgeries = {
        {"package bytes changed on the server",
         [this](nlohmann::ordered_json &) {
             // The changed payload has the same length as the signed one, so a size comparison
             // could not tell them apart; the digest has to.
             clinic.publishPackage("navira-2.1.0.msix", "signed package bytez");
         }},
        {"signature made over another address",
         [](nlohmann::ordered_json &m) {
             // Signed with the accepted key over the right version, build and digest. The address
             // alone differs from the manifest's, so this case fails only if the address is part
             // of the signed text.
             m["signature"] = test::ReleaseSigner().signRelease(
                 "2.1.0", 12, m["sha256"].get<std::string>(), "https://elsewhere.example/p.msix");
         }},
        {"signature not Base64",
         [](nlohmann::ordered_json &m) {
             m["signature"] = "***";
         }},
    };
    for (const Forgery &forgery : forgeries) {
        // Publishing again in each round puts the good package bytes back, so a later forgery
        // fails through its own alteration and not through the first one.
        auto manifest = publish();
        forgery.alter(manifest);
        EXPECT_EQ(testing::waitForTask(service->downloadVerifyAndInstall(infoFrom(manifest))),
                  UpdateInstallOutcome::verificationFailed)
            << forgery.name;
        // Checked inside the loop, because a package left by one forgery could be overwritten in
        // the next round and go unnoticed.
        EXPECT_TRUE(QDir(updatesFolder()).isEmpty()) << forgery.name;
    }
    EXPECT_TRUE(launcher->starts.empty());
}

TEST_F(UpdateServiceTest, UpperCaseDigestVerifies)
{
    const std::string payload = "signed package bytes";
    clinic.publishPackage("navira-2.1.0.msix", payload);
    const std::string url = clinic.packageUrl("navira-2.1.0.msix");
    // The digest is put in upper case before signing. The service must ignore case when it
    // compares the digest with the bytes, yet check the signature against the text as written.
    std::string digest = test::ReleaseSigner::sha256Hex(payload);
    for (char &c : digest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto manifest = test::ReleaseSigner().manifest("2.1.0", 12, payload, url);
    manifest["sha256"] = digest;
    // The signature from manifest() covers the lower-case digest, so the release has to be signed
    // again after the change.
    manifest["signature"] = test::ReleaseSigner().signRelease("2.1.0", 12, digest, url);
    EXPECT_EQ(testing::waitForTask(service->downloadVerifyAndInstall(infoFrom(manifest))),
              UpdateInstallOutcome::installing);
}

TEST_F(UpdateServiceTest, IncompleteOrOlderManifestDownloadsNothing)
{
    const auto manifest = publish();
    // The first four cuts remove a member the install needs. The last keeps the manifest complete
    // but names 2.0.0 build 8, which equals the installed version and so is not newer.
    const std::vector<std::function<void(nlohmann::ordered_json &)>> cuts = {
        [](auto &m) { m.erase("signature"); },
        [](auto &m) { m.erase("sha256"); },
        [](auto &m) { m.erase("url"); },
        [](auto &m) { m.erase("build"); },
        [](auto &m) { m["build"] = 8, m["version"] = "2.0.0"; },
    };
    // Empties the log so that the zero expected at the end covers just the attempts in the loop.
    server.clearRequests();
    for (const auto &cut : cuts) {
        // Each cut works on a fresh copy; otherwise the removals would add up and hide which
        // member was refused.
        auto altered = manifest;
        cut(altered);
        EXPECT_EQ(testing::waitForTask(service->downloadVerifyAndInstall(infoFrom(altered))),
                  UpdateInstallOutcome::invalidManifest);
    }
    EXPECT_EQ(server.requestCount(), 0U);
}

TEST_F(UpdateServiceTest, AddressNeverChoosesWhereThePackageGoes)
{
    const QString folder = updatesFolder();
    // The address contributes at most a known package extension, in lower case. Encoded separators
    // such as %5C and %2F must not lead out of the folder, .MSIXBUNDLE becomes .msixbundle, and
    // .exe or a missing file name gives the bare stem.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"https://h.example/p/..%5C..%5CUsers%5Cdesk%5Cnotes.msix", "navira-desk-update.msix"},
        {"https://h.example/p/..%2F..%2Fevil.appx", "navira-desk-update.appx"},
        {"https://h.example/p/release.MSIXBUNDLE", "navira-desk-update.msixbundle"},
        {"https://h.example/", "navira-desk-update"},
        {"https://h.example/p/setup.exe", "navira-desk-update"},
    };
    for (const auto &[url, name] : cases)
        EXPECT_EQ(service->packagePath(QString::fromUtf8(url)),
                  QDir(folder).filePath(QString::fromUtf8(name)))
            << url;
}

TEST_F(UpdateServiceTest, RefusedHandOffLeavesNoScriptBehind)
{
    // Makes the launcher throw when the hand-off tries to start the installer, after the package
    // has been verified.
    launcher->refuse = true;
    const auto outcome = testing::runToEnd(service->downloadVerifyAndInstall(infoFrom(publish())));
    EXPECT_TRUE(testing::failureAs<UpdateInstallUnsupportedException>(outcome.failure));
    // The pattern matches the script, configuration and launcher files but not the package, whose
    // name starts with navira-desk-update.
    const QStringList left = QDir(updatesFolder()).entryList({QStringLiteral("install-*")});
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

TEST_F(UpdateServiceTest, DownloadClientCarriesNoApiHeaders)
{
    // Puts a credential on the shared API client. The package is fetched through the separate
    // client from makeUpdateDownloadClient, and that request must arrive without it.
    api->setDefaultHeader("Authorization", "Bearer secret-token");
    ASSERT_EQ(testing::waitForTask(service->downloadVerifyAndInstall(infoFrom(publish()))),
              UpdateInstallOutcome::installing);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // Confirms that the last request is the package download, so the header check below looks at
    // the right one.
    EXPECT_EQ(requests.back().path, "/v1/desktop/updates/packages/navira-2.1.0.msix");
    EXPECT_FALSE(requests.back().header("Authorization").has_value());
}

}  // namespace
}  // namespace navira
