#include "plugins/support/dialog_inputs.h"

#include <gtest/gtest.h>

namespace navira::plugins {
namespace {

struct UrlCase
{
    const char *url;
    bool launchable;
};

class LaunchableUrlTest : public testing::TestWithParam<UrlCase>
{};

TEST_P(LaunchableUrlTest, OnlyWebAddressesWithAHost)
{
    EXPECT_EQ(IsLaunchableUrl(GetParam().url), GetParam().launchable) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Addresses,
                         LaunchableUrlTest,
                         testing::Values(UrlCase{"https://clinic.example/help", true},
                                         UrlCase{"http://127.0.0.1:8080/", true},
                                         UrlCase{"HTTPS://clinic.example", true},
                                         UrlCase{"https://user@clinic.example/x?y#z", true},
                                         UrlCase{"https://[::1]:443/", true},
                                         UrlCase{"https://", false},
                                         UrlCase{"https:///path", false},
                                         UrlCase{"https://:80/", false},
                                         UrlCase{"file:///C:/Windows/system32/calc.exe", false},
                                         UrlCase{"javascript:alert(1)", false},
                                         UrlCase{"ms-settings://display", false},
                                         UrlCase{"C:\\Windows\\notepad.exe", false},
                                         UrlCase{"https://clinic.example/a b", false},
                                         UrlCase{"https://clinic.example/\r\nx", false},
                                         UrlCase{"", false}));

TEST(FileDialogFilters, BuildsOnePatternPerGroup)
{
    const Json arguments = Json::parse(R"({"acceptedTypeGroups": [
        {"label": "تصویر", "extensions": ["png", "JPG"]},
        {"label": "همه", "extensions": []}]})");
    const std::vector<FileTypeFilter> filters = FileDialogFilters(arguments);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].label, L"\u062A\u0635\u0648\u06CC\u0631");
    EXPECT_EQ(filters[0].pattern, L"*.png;*.JPG");
    EXPECT_EQ(filters[1].pattern, L"*");
    EXPECT_TRUE(FileDialogFilters(Json::object()).empty());
}

TEST(FileDialogFilters, RefusesExtensionsThatChangeThePattern)
{
    for (const char *extension : {"pdf;*.exe", "*", "p df", "", "..\\x"}) {
        const Json arguments
            = Json{{"acceptedTypeGroups",
                    Json::array({Json{{"label", "x"}, {"extensions", {extension}}}})}};
        try {
            FileDialogFilters(arguments);
            ADD_FAILURE() << "accepted " << extension;
        } catch (const PluginError &error) {
            EXPECT_EQ(error.code(), kErrorInvalidArgument);
        }
    }
}

}  // namespace
}  // namespace navira::plugins
