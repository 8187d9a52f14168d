/*
 * Reads the resources of the built Navira.exe without running it: the version block, the icon
 * group and the manifest. The version tests load the block into memory in SetUp and query values
 * inside it. The icon and manifest tests get their resource as raw bytes from programResource and
 * look into those bytes directly.
 */
#include "runner/host_start.h"
#include "tests/support/windows_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace navira::wintest {
namespace {

std::wstring hostPath()
{
    return ProgramFolder() + L"\\Navira.exe";
}

// The version block of Navira.exe.
class ProgramVersionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DWORD handle = 0;
        // The size is zero when the program has no version block, and the assertion then stops the
        // test before anything is read.
        const DWORD size = GetFileVersionInfoSizeW(hostPath().c_str(), &handle);
        ASSERT_GT(size, 0u);
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(hostPath().c_str(), 0, size, m_block.data()));
    }

    // The path names language 0409 and code page 04E4, the same pair the translation test expects;
    // the two must change together. An absent entry gives "<missing>", which tells it apart from
    // an empty one.
    std::wstring Text(const wchar_t *name)
    {
        void *value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
        if (!VerQueryValueW(m_block.data(), path.c_str(), &value, &length) || !value) {
            return L"<missing>";
        }
        return static_cast<const wchar_t *>(value);
    }

    // VerQueryValueW returns pointers into this buffer, so it must stay unchanged while they are
    // in use.
    std::vector<char> m_block;
};

TEST_F(ProgramVersionTest, HoldsThePersianNameAsUtf16)
{
    // windres must have read the resource script as UTF-8.
    EXPECT_EQ(Text(L"ProductName"), host::kMainWindowTitle);
    EXPECT_EQ(Text(L"FileDescription"), host::kMainWindowTitle);
    EXPECT_EQ(Text(L"FileVersion"), L"2.0.0+8");
    EXPECT_EQ(Text(L"ProductVersion"), L"2.0.0+8");
    EXPECT_EQ(Text(L"InternalName"), L"Navira");
    EXPECT_EQ(Text(L"OriginalFilename"), L"Navira.exe");
    EXPECT_NE(Text(L"CompanyName"), L"<missing>");
    EXPECT_NE(Text(L"LegalCopyright"), L"<missing>");
}

TEST_F(ProgramVersionTest, HasTheFixedVersionAndTranslation)
{
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(0, 2)));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(8, 0)));
    EXPECT_EQ(fixed->dwProductVersionMS, DWORD(MAKELONG(0, 2)));
    EXPECT_EQ(fixed->dwProductVersionLS, DWORD(MAKELONG(8, 0)));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileFlags, 0u);

    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(m_block.data(),
                               L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translation),
                               &length));
    // Four bytes are one pair of language and code page, so reading two words stays within the
    // value.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);
}

// A resource of Navira.exe as bytes.
std::string programResource(const wchar_t *type, int id)
{
    // Mapped as data, so none of the program's code runs and its libraries are not loaded.
    HMODULE program = LoadLibraryExW(
        hostPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!program) {
        // An absent program and an absent resource both give an empty string, which the callers'
        // checks then reject.
        return {};
    }
    std::string bytes;
    if (HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), type)) {
        const void *data = LockResource(LoadResource(program, found));
        // Copied out here because the data belongs to the mapped file and is gone after
        // FreeLibrary.
        bytes.assign(static_cast<const char *>(data), SizeofResource(program, found));
    }
    FreeLibrary(program);
    return bytes;
}

TEST(ProgramResources, IconGroupHoldsEightSquareTrueColourImages)
{
    const std::string group = programResource(RT_GROUP_ICON, 101);
    ASSERT_GE(group.size(), 6u);
    // Joins two bytes with the low one first, so 20 00 reads as 32. The unsigned casts keep bytes
    // from 0x80 up from turning negative.
    const auto word = [&](size_t at) {
        return int(static_cast<unsigned char>(group[at]))
               | int(static_cast<unsigned char>(group[at + 1])) << 8;
    };
    ASSERT_EQ(word(4), 8);
    // A 6-byte header, whose last word is the image count, and 14 bytes per image: 6 + 8 * 14 =
    // 118.
    ASSERT_EQ(group.size(), 6u + 8 * 14);
    std::vector<int> edges;
    for (int i = 0; i < 8; ++i) {
        const size_t entry = 6 + size_t(i) * 14;
        const int width = static_cast<unsigned char>(group[entry]);
        EXPECT_EQ(width, static_cast<unsigned char>(group[entry + 1]));
        EXPECT_EQ(word(entry + 6), 32) << "bits per pixel";
        // A width is stored in one byte, which cannot hold 256, so the icon format writes 0 for
        // it.
        edges.push_back(width == 0 ? 256 : width);
    }
    // Sorted so that the order of the images in the program does not matter.
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(edges, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
}

TEST(ProgramResources, ManifestAsksForPerMonitorDpiAndCommonControls6)
{
    const std::string manifest = programResource(RT_MANIFEST, 1);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    // The program runs with the rights of whoever starts it and asks for no elevation.
    EXPECT_NE(manifest.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
}

}  // namespace
}  // namespace navira::wintest
