/*
 * Checks how the app's configuration is picked and validated: which server addresses a release
 * build accepts, and how version, device label and server address are chosen from several
 * candidate strings. The address table runs through one parameterised test that builds a config by
 * hand and has it check itself. The resolver tests pass literals to static functions, so their
 * results do not hang on the build or the machine. The last two tests read the tests build's real
 * configuration, and one of them sets a process-wide environment variable for a moment and then
 * unsets it.
 */
#include "core/config/app_config.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

// One address and the exact refusal text expected for it. Comparing the text, and not just the
// throw, tells a malformed address apart from one that points at a local machine.
struct AddressCase
{
    const char *url;
    const char *message;  // nullptr: accepted
};

class ProductionSafeTest : public ::testing::TestWithParam<AddressCase>
{};

// Sets just the two fields these tests need and leaves the others at their defaults.
// OtherBuildsAcceptTheLocalServer starts from the same config and turns the release flag off
// again.
AppConfig releaseConfigFor(const char *url)
{
    AppConfig config;
    config.apiBaseUrl = QString::fromUtf8(url);
    config.releaseBuild = true;
    return config;
}

TEST_P(ProductionSafeTest, ReleaseBuildChecksTheServerAddress)
{
    const AddressCase &c = GetParam();
    const AppConfig config = releaseConfigFor(c.url);
    // Accepted rows must leave here, because the checks below build strings from the message and a
    // null pointer would be undefined behaviour there.
    if (!c.message) {
        EXPECT_NO_THROW(config.assertProductionSafe());
        return;
    }
    // Written out by hand because the text of the exception is compared too. FAIL() records the
    // failure and returns from the test; it throws nothing that the handler below could catch.
    try {
        config.assertProductionSafe();
        FAIL() << "accepted " << c.url;
    } catch (const AppConfigValidationException &error) {
        EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
        // message() is the bare text, while what() puts the class name and a colon before it.
        EXPECT_EQ(std::string(error.what()),
                  std::string("AppConfigValidationException: ") + c.message);
    }
}

// Taken from AppConfig itself, so rewording a message does not break the rows, but swapping the
// two kinds of refusal does.
constexpr const char *kInvalid = AppConfig::kInvalidUrlMessage;
constexpr const char *kLocal = AppConfig::kLocalHostMessage;

// Scheme and host are compared without regard to case, and a port, a longer path or a query is no
// obstacle. The same host without /v1 is invalid, and so is plain http. Local names are refused on
// any port shown. The last row guards against matching too much: "local" at the start of
// local.clinic.example is fine, while desk-server.local is refused for its ending.
INSTANTIATE_TEST_SUITE_P(
    Addresses,
    ProductionSafeTest,
    ::testing::Values(AddressCase{"https://api.clinic.example/v1", nullptr},
                      AddressCase{"HTTPS://api.clinic.example/v1/extra?x=1", nullptr},
                      AddressCase{"https://api.clinic.example:8443/v1", nullptr},
                      AddressCase{"https://api.clinic.example", kInvalid},
                      AddressCase{"http://api.clinic.example/v1", kInvalid},
                      AddressCase{"not a url", kInvalid},
                      AddressCase{"", kInvalid},
                      AddressCase{"https://LocalHost/v1", kLocal},
                      AddressCase{"https://localhost:8443/v1", kLocal},
                      AddressCase{"https://127.0.0.1/v1", kLocal},
                      AddressCase{"https://127.0.0.1:9999/v1", kLocal},
                      AddressCase{"https://[::1]/v1", kLocal},
                      AddressCase{"https://dev.navira.test/v1", kLocal},
                      AddressCase{"https://desk-server.local/v1", kLocal},
                      AddressCase{"https://printer.office.LOCAL/v1", kLocal},
                      AddressCase{"https://local.clinic.example/v1", nullptr}),
    [](const auto &info) { return testing::caseName(info.index, info.param.url); });

// This address would fail a release build twice over, as plain http and as a loopback host, so the
// flag alone makes the difference.
TEST(AppConfigTest, OtherBuildsAcceptTheLocalServer)
{
    AppConfig config = releaseConfigFor("http://127.0.0.1:8787/v1");
    config.releaseBuild = false;
    EXPECT_NO_THROW(config.assertProductionSafe());
}

// A full version that is not blank wins. Otherwise name and number are trimmed and joined, so
// "2.0.0" and "8" give "2.0.0+8", and a blank number drops the plus sign too. A number without a
// name is not enough and gives "dev".
TEST(AppConfigTest, VersionResolution)
{
    struct Case
    {
        const char *full, *name, *number, *expected;
    };
    for (const Case &c : {Case{"2.0.0+8", "1.0.0", "1", "2.0.0+8"},
                          Case{"  ", "2.0.0", "8", "2.0.0+8"},
                          Case{"", " 2.0.0 ", " ", "2.0.0"},
                          Case{"", "", "8", "dev"},
                          Case{"", "", "", "dev"}}) {
        EXPECT_EQ(AppConfig::resolveAppVersion(QString::fromLatin1(c.full),
                                               QString::fromLatin1(c.name),
                                               QString::fromLatin1(c.number)),
                  QString::fromLatin1(c.expected))
            << c.full << "|" << c.name << "|" << c.number;
    }
}

// The configured label comes first, then the host name, then a fixed text. Each is trimmed before
// it is judged, so a label of spaces counts as absent.
TEST(AppConfigTest, DeviceLabelResolution)
{
    EXPECT_EQ(AppConfig::resolveDeviceLabel(" front-desk ", "host"), "front-desk");
    EXPECT_EQ(AppConfig::resolveDeviceLabel("  ", " reception-pc "), "reception-pc");
    EXPECT_EQ(AppConfig::resolveDeviceLabel("", "   "), "desktop-workstation");
}

// The override counts only outside a release build and only when it is not blank. With nothing
// usable left the production address is the fallback, as in the last row, where a release build
// has no built-in address and still ignores the override.
TEST(AppConfigTest, ServerAddressResolution)
{
    struct Case
    {
        const char *builtIn, *developmentOverride;
        bool releaseBuild;
        const char *expected;
    };
    for (const Case &c :
         {Case{"http://127.0.0.1:8787/v1",
               " http://127.0.0.1:40123/v1 ",
               false,
               "http://127.0.0.1:40123/v1"},
          Case{" http://127.0.0.1:8787/v1 ", "  ", false, "http://127.0.0.1:8787/v1"},
          Case{"", "", false, AppConfig::kProductionApiBaseUrl},
          // A release build keeps its built-in address whatever the environment says.
          Case{"https://api.clinic.example/v1",
               "http://127.0.0.1:40123/v1",
               true,
               "https://api.clinic.example/v1"},
          Case{"", "http://127.0.0.1:40123/v1", true, AppConfig::kProductionApiBaseUrl}}) {
        EXPECT_EQ(AppConfig::resolveApiBaseUrl(QString::fromLatin1(c.builtIn),
                                               QString::fromLatin1(c.developmentOverride),
                                               c.releaseBuild),
                  QString::fromLatin1(c.expected))
            << c.builtIn << "|" << c.developmentOverride << "|" << c.releaseBuild;
    }
}

// What `./dev run` relies on: the tests build (not a release build) takes the server address
// from the environment when it starts.
TEST(AppConfigTest, ThisBuildTakesTheDevelopmentServerFromTheEnvironment)
{
    const char *variable = AppConfig::kDevelopmentApiBaseUrlVariable;
    // The test ends by unsetting the variable, not by restoring it, so it must start unset. A
    // value already there would also end up in builtIn and make the last comparison meaningless.
    ASSERT_FALSE(qEnvironmentVariableIsSet(variable));
    const QString builtIn = AppConfig::fromEnvironment().apiBaseUrl;
    qputenv(variable, "http://127.0.0.1:40123/v1");
    // Read into a local so the variable can be unset before anything is checked. The call after
    // that must see the built-in address again, which shows that fromEnvironment() reads the
    // variable anew and keeps no earlier result.
    const AppConfig overridden = AppConfig::fromEnvironment();
    qunsetenv(variable);
    EXPECT_EQ(overridden.apiBaseUrl, "http://127.0.0.1:40123/v1");
    EXPECT_EQ(AppConfig::fromEnvironment().apiBaseUrl, builtIn);
}

TEST(AppConfigTest, ThisBuildsConfiguration)
{
    const AppConfig &config = appConfig();
    // appConfig() hands out one shared object, so callers get the same address on both calls.
    EXPECT_EQ(&config, &appConfig());
    // A literal, so raising the version of the tests build means changing this line too.
    EXPECT_EQ(config.appVersion, "2.0.0+8");
    EXPECT_FALSE(config.apiBaseUrl.isEmpty());
    EXPECT_TRUE(config.registrationUrl.startsWith("https://"));
    EXPECT_TRUE(config.registrationUrl.endsWith("/register"));
    EXPECT_FALSE(config.deviceLabel.isEmpty());
    EXPECT_FALSE(config.defaultStartWithOs);
    EXPECT_FALSE(config.defaultLaunchMinimized);
    // The tests build is never a release build, so the local fake server is accepted.
    EXPECT_FALSE(config.releaseBuild);
    EXPECT_NO_THROW(config.assertProductionSafe());
}

}  // namespace
}  // namespace navira
