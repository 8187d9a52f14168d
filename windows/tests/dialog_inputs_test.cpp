/*
 * Checks which inputs the dialog helpers accept and which they refuse: web addresses to launch,
 * file type groups and the addresses of print launcher pages. The address cases are a table run
 * through one parameterised test. The print tests build a real support folder for each test, turn
 * its paths into file addresses with Address and pass them to PrintLauncherPath, which has to
 * return a path for the genuine launcher and nothing for its neighbours.
 */
#include "plugins/support/dialog_inputs.h"

#include "common/text_conversion.h"
#include "tests/support/windows_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <filesystem>
#include <fstream>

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
    // The label arrives as UTF-8 and must come out as UTF-16; the escapes spell the same word as
    // the JSON above.
    EXPECT_EQ(filters[0].label, L"\u062A\u0635\u0648\u06CC\u0631");
    EXPECT_EQ(filters[0].pattern, L"*.png;*.JPG");
    // A group without extensions stands for all files. Without any groups in the arguments, the
    // list is empty instead.
    EXPECT_EQ(filters[1].pattern, L"*");
    EXPECT_TRUE(FileDialogFilters(Json::object()).empty());
}

TEST(FileDialogFilters, RefusesExtensionsThatChangeThePattern)
{
    // Put behind "*.", the first of these would read "*.pdf;*.exe" and let in a second type. The
    // others bring in a wildcard, a space, an empty name and a path.
    for (const char *extension : {"pdf;*.exe", "*", "p df", "", "..\\x"}) {
        const Json arguments
            = Json{{"acceptedTypeGroups",
                    Json::array({Json{{"label", "x"}, {"extensions", {extension}}}})}};
        try {
            FileDialogFilters(arguments);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "accepted " << extension;
        } catch (const PluginError &error) {
            EXPECT_EQ(error.code(), kErrorInvalidArgument);
        }
    }
}

// The print service's jobs in a support folder of their own (its name not plain ASCII, as a
// user's folder may be): one real job with its launcher page, and beside it what must not pass
// for one.
class PrintLauncherPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t longPath[MAX_PATH];
        // The temporary folder may be given in its short 8.3 form. The long form is used
        // throughout, so that the expected path can be compared with the one found.
        ASSERT_GT(GetLongPathNameW(m_scratch.Path().c_str(), longPath, MAX_PATH), 0u);
        m_support = std::wstring(longPath) + L"\\\u067E\u0634\u062A\u06CC\u0628\u0627\u0646 desk";
        m_jobs = m_support + L"\\print_jobs";
        // CreateDirectoryW makes one level at a time, so parents must stand before their children;
        // the empty entry is the support folder itself.
        for (const wchar_t *folder : {L"",
                                      L"\\print_jobs",
                                      L"\\print_jobs\\job-a1B2c3",
                                      L"\\print_jobs\\other",
                                      L"\\print_jobs\\job-hard",
                                      L"\\elsewhere",
                                      L"\\elsewhere\\job-zzzzzz"}) {
            ASSERT_TRUE(CreateDirectoryW((m_support + folder).c_str(), nullptr));
        }
        for (const wchar_t *file : {L"\\print_jobs\\job-a1B2c3\\open.html",
                                    L"\\print_jobs\\job-a1B2c3\\print.html",
                                    L"\\print_jobs\\other\\open.html",
                                    L"\\elsewhere\\job-zzzzzz\\open.html"}) {
            std::ofstream(std::filesystem::path(m_support + file)) << "<html></html>";
        }
        // The name and the place are those of a genuine launcher, but the file is the one in
        // "elsewhere" under a second name. The path alone does not show this.
        ASSERT_TRUE(CreateHardLinkW((m_jobs + L"\\job-hard\\open.html").c_str(),
                                    (m_support + L"\\elsewhere\\job-zzzzzz\\open.html").c_str(),
                                    nullptr));
    }

    // The file:/// address of a path, as the desk writes it: forward slashes, every byte of
    // the UTF-8 outside plain letters and digits escaped.
    static std::string Address(const std::wstring &path)
    {
        std::string address = "file:///";
        // Goes through bytes, not characters. They are unsigned because std::isalnum is undefined
        // for negative values other than EOF.
        for (const unsigned char c : host::Utf16ToUtf8(path)) {
            if (c == '\\') {
                address += '/';
            } else if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == ':') {
                address += static_cast<char>(c);
            } else {
                static const char kHex[] = "0123456789ABCDEF";
                // A space becomes "%20"; U+067E, two bytes in UTF-8, becomes "%D9%BE".
                address += {'%', kHex[c >> 4], kHex[c & 15]};
            }
        }
        return address;
    }

    wintest::ScratchFolder m_scratch;
    std::wstring m_support;
    std::wstring m_jobs;
};

TEST_F(PrintLauncherPathTest, OnlyALauncherOfTheJobsFolderIsOpened)
{
    const std::wstring launcher = m_jobs + L"\\job-a1B2c3\\open.html";
    const auto found = PrintLauncherPath(Address(launcher), m_support);
    ASSERT_TRUE(found.has_value());
    // The final TRUE ignores case, as Windows file names do, so a path returned in another case
    // still counts as the same.
    EXPECT_EQ(CompareStringOrdinal(found->c_str(), -1, launcher.c_str(), -1, TRUE), CSTR_EQUAL)
        << host::Utf16ToUtf8(*found);

    const std::string real = Address(launcher);
    const std::string jobs = Address(m_jobs);
    const std::vector<std::string> refused{
        "file:///C:/windows/system32/notepad.exe",
        Address(m_support + L"\\elsewhere\\job-zzzzzz\\open.html"),
        jobs + "/other/open.html",
        jobs + "/job-a1B2c3/print.html",
        jobs + "/job-hard/open.html",
        jobs + "/job-hard/../job-a1B2c3/open.html",
        jobs + "/job-a1B2c3/./open.html",
        jobs + "//job-a1B2c3/open.html",
        jobs + "/job-a1B2c3%5Copen.html",
        jobs + "/job-a1B2c3/open.html:stream",
        real + "?x=1",
        real + "#top",
        "file://server/" + real.substr(8),
        "file:///" + real.substr(8, 2) + real.substr(10) + "%",
        "https://clinic.example/open.html",
    };
    for (const std::string &address : refused) {
        EXPECT_FALSE(PrintLauncherPath(address, m_support).has_value()) << address;
    }
    // Another support folder has no jobs of this one.
    EXPECT_FALSE(PrintLauncherPath(real, m_support + L"\\elsewhere").has_value());
    // An empty support folder must match nothing, even for an address that is otherwise genuine.
    EXPECT_FALSE(PrintLauncherPath(real, L"").has_value());
}

// A job folder or launcher that is a link leads elsewhere: refused, even where it leads to a
// launcher-like page.
TEST_F(PrintLauncherPathTest, LinksInTheJobsFolderAreRefused)
{
    const std::wstring outside = m_support + L"\\elsewhere\\job-zzzzzz";
    const bool folderLinked = CreateSymbolicLinkW(
        (m_jobs + L"\\job-linked").c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    // Here the folder is real and only the page inside it is a link; the case above has it the
    // other way round.
    ASSERT_TRUE(CreateDirectoryW((m_jobs + L"\\job-filelink").c_str(), nullptr));
    const bool fileLinked = CreateSymbolicLinkW(
        (m_jobs + L"\\job-filelink\\open.html").c_str(), (outside + L"\\open.html").c_str(), 0);
    // Windows may refuse symbolic links to an ordinary account. One link is enough to go on, and
    // each check below runs only if its own link was made; with none, the test fails instead of
    // passing without having checked anything.
    ASSERT_TRUE(folderLinked || fileLinked) << "this system makes no links: " << GetLastError();
    if (folderLinked) {
        EXPECT_FALSE(PrintLauncherPath(Address(m_jobs + L"\\job-linked\\open.html"), m_support));
    }
    if (fileLinked) {
        EXPECT_FALSE(PrintLauncherPath(Address(m_jobs + L"\\job-filelink\\open.html"), m_support));
    }
}

}  // namespace
}  // namespace navira::plugins
