/*
 * Checks the conversions between UTF-16 and UTF-8 and the engine project built from a data folder.
 * The conversion cases pin down the edges: null, empty, malformed and overlong input. The project
 * test follows the paths from wide strings into the UTF-8 fields of the C structure that the view
 * exposes.
 */
#include "common/text_conversion.h"
#include "runner/engine_project.h"

#include <gtest/gtest.h>

namespace navira::host {
namespace {

// The name becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct Utf16Case
{
    const char *name;
    std::wstring text;
    std::string expected;
};

class Utf16ToUtf8Test : public testing::TestWithParam<Utf16Case>
{};

TEST_P(Utf16ToUtf8Test, Converts)
{
    EXPECT_EQ(Utf16ToUtf8(GetParam().text.c_str()), GetParam().expected);
}

// U+0628 needs two bytes, D8 A8. The pair D83D DE00 is one character, 0x10000 + 0x3D * 0x400 +
// 0x200 = U+1F600, and takes four. One unpaired surrogate empties the whole result, even with
// valid letters around it.
INSTANTIATE_TEST_SUITE_P(
    Texts,
    Utf16ToUtf8Test,
    testing::Values(Utf16Case{"empty", L"", ""},
                    Utf16Case{"latin", L"a", "a"},
                    Utf16Case{"persian", L"\u0628", "\xD8\xA8"},
                    Utf16Case{"product_name",
                              L"\u0646\u0627\u0648\u06CC\u0631\u0627",
                              "\xD9\x86\xD8\xA7\xD9\x88\xDB\x8C\xD8\xB1\xD8\xA7"},
                    Utf16Case{"surrogate_pair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
                    Utf16Case{"unpaired_high_surrogate", L"a\xD800z", ""},
                    Utf16Case{"unpaired_low_surrogate", L"\xDC00", ""}),
    [](const testing::TestParamInfo<Utf16Case> &info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, NoTextIsEmpty)
{
    EXPECT_EQ(Utf16ToUtf8(static_cast<const wchar_t *>(nullptr)), "");
}

TEST(Utf16ToUtf8, CutsAt32767Units)
{
    // Each x is one UTF-16 unit and one UTF-8 byte, so the byte count shows directly how many
    // units were converted.
    const std::wstring longText(40000, L'x');
    EXPECT_EQ(Utf16ToUtf8(longText.c_str()).size(), 32767u);
}

TEST(Utf8ToUtf16, RoundTripsAndRefusesInvalidBytes)
{
    EXPECT_EQ(Utf8ToUtf16("\xD8\xA8z"), L"\u0628z");
    // C3 opens a two-byte sequence, but the bracket is no continuation byte, so the whole text is
    // refused.
    EXPECT_EQ(Utf8ToUtf16("\xC3("), L"");
    EXPECT_EQ(Utf8ToUtf16(""), L"");
}

TEST(EngineProject, PointsIntoTheDataFolder)
{
    EngineProject project = BuildEngineProject(L"data");
    project.entrypointArguments = {"a", "\xD8\xA8"};
    EXPECT_EQ(project.assetsPath, L"data\\navira_assets");
    EXPECT_EQ(project.icuDataPath, L"data\\icudtl.dat");
    EXPECT_EQ(project.applicationLibraryPath, L"data\\app.so");
    EXPECT_TRUE(project.entrypoint.empty());

    const EngineProjectView view(project);
    const NaviraEngineProject *c = view.c();
    EXPECT_EQ(c->struct_size, sizeof(NaviraEngineProject));
    EXPECT_STREQ(c->assets_path, "data\\navira_assets");
    EXPECT_STREQ(c->icu_data_path, "data\\icudtl.dat");
    EXPECT_STREQ(c->application_library_path, "data\\app.so");
    // An empty entrypoint reaches the C side as a null pointer, not as an empty string.
    EXPECT_EQ(c->entrypoint, nullptr);
    // A fatal check, since the next lines index the argument array.
    ASSERT_EQ(c->entrypoint_argc, 2);
    EXPECT_STREQ(c->entrypoint_argv[0], "a");
    EXPECT_STREQ(c->entrypoint_argv[1], "\xD8\xA8");
}

}  // namespace
}  // namespace navira::host
