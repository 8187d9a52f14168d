/*
 * Checks the protected key and value file: entries come back as written, neither key nor secret
 * can be read in it, and a damaged file is refused and left as it was. The file is a header line
 * with the format name and the user's SID, followed by the protected content. The refusal tests
 * write a good file, damage one part of it, found from the end of the header, and run the same
 * operations on each result.
 */
#include "plugins/support/protected_store_file.h"
#include "tests/support/windows_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace navira::plugins {
namespace {

using wintest::ReadFileBytes;
using wintest::ScratchFolder;
using wintest::WriteFileBytes;

// The ASCII start is what the search for clear text looks for; the Persian digits after it show
// that UTF-8 bytes survive the round trip.
constexpr const char *kSecret = "pin-\xDB\xB1\xDB\xB2\xDB\xB3\xDB\xB4";

// Fails when nothing is thrown and also when a PluginError carries another code.
void expectStorageError(const std::function<void()> &operation)
{
    try {
        operation();
        ADD_FAILURE() << "the operation was not refused";
    } catch (const PluginError &error) {
        EXPECT_EQ(error.code(), ProtectedStoreFile::kErrorStorage);
    }
}

TEST(ProtectedStoreFile, RoundTripsThroughDataProtection)
{
    ScratchFolder folder;
    // These subfolders are not created by the test, so the first Write has to make them. Until
    // then the store counts as empty, not as broken.
    ProtectedStoreFile store(folder.Path() + L"\\support\\Navira");
    EXPECT_EQ(store.Read("session"), std::nullopt);
    EXPECT_FALSE(store.ContainsKey("session"));

    store.Write("session", kSecret);
    store.Write("device", "d-1");
    EXPECT_EQ(store.Read("session"), kSecret);
    EXPECT_TRUE(store.ContainsKey("device"));

    // A second reader (another process would do the same) sees what was written.
    EXPECT_EQ(ProtectedStoreFile(folder.Path() + L"\\support\\Navira").Read("device"), "d-1");

    const std::string bytes = ReadFileBytes(store.FilePath());
    // A search limited to position 0 tests that the file starts with this header, newline
    // included.
    EXPECT_EQ(
        bytes.rfind("navira-secure-storage 1 " + ProtectedStoreFile::CurrentUserSid() + "\n", 0),
        0u);
    EXPECT_EQ(bytes.find("pin-"), std::string::npos) << "the secret is stored in clear";
    EXPECT_EQ(bytes.find("session"), std::string::npos) << "the key is stored in clear";

    store.Remove("session");
    // Removing a key that was never written is not an error, and the other entry must outlast both
    // removals.
    store.Remove("never-written");
    EXPECT_EQ(store.Read("session"), std::nullopt);
    EXPECT_EQ(store.Read("device"), "d-1");
}

TEST(ProtectedStoreFile, WithoutAFolderNothingIsReadOrWritten)
{
    ProtectedStoreFile store(L"");
    expectStorageError([&] { store.Read("session"); });
    expectStorageError([&] { store.Write("session", "x"); });
    expectStorageError([&] { store.Remove("session"); });
}

// The function gets the whole file and the index of the newline that ends the header, and returns
// the content to write back. The name becomes part of the test's name.
struct DamageCase
{
    const char *name;
    std::function<std::string(const std::string &bytes, size_t headerEnd)> damage;
};

class ProtectedStoreFileRefusal : public testing::TestWithParam<DamageCase>
{};

TEST_P(ProtectedStoreFileRefusal, RefusesAndNeverOverwrites)
{
    ScratchFolder folder;
    ProtectedStoreFile store(folder.Path());
    store.Write("session", kSecret);
    const std::string original = ReadFileBytes(store.FilePath());
    const std::string damaged = GetParam().damage(original, original.find('\n'));
    WriteFileBytes(store.FilePath(), damaged);

    expectStorageError([&] { store.Read("session"); });
    // Must throw and not answer false, or a damaged store would look like one without the key.
    expectStorageError([&] { store.ContainsKey("session"); });
    // An unrelated key is refused too, because saving it would replace the file and lose what it
    // still holds.
    expectStorageError([&] { store.Write("other", "x"); });
    expectStorageError([&] { store.Remove("session"); });
    EXPECT_EQ(ReadFileBytes(store.FilePath()), damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Files,
    ProtectedStoreFileRefusal,
    testing::Values(DamageCase{"another_user",
                               [](const std::string &bytes, size_t headerEnd) {
                                   // The rest is taken from the newline on, so the user changes
                                   // while the protected content stays intact.
                                   return "navira-secure-storage 1 S-1-5-21-1000-2000-3000-1001"
                                          + bytes.substr(headerEnd);
                               }},
                    DamageCase{"flipped_byte",
                               [](const std::string &bytes, size_t headerEnd) {
                                   std::string damaged = bytes;
                                   // Picks a byte in the middle of the content: with headerEnd 60
                                   // and 260 bytes in all, index 61 + 100 = 161. XOR with a value
                                   // other than zero is sure to change it.
                                   damaged[headerEnd + 1 + (bytes.size() - headerEnd) / 2] ^= 0x5A;
                                   return damaged;
                               }},
                    DamageCase{"cut_short",
                               [](const std::string &bytes, size_t headerEnd) {
                                   // Keeps the header and about a third of the content; with the
                                   // same sizes, 61 + 66 = 127 bytes.
                                   return bytes.substr(
                                       0, headerEnd + 1 + (bytes.size() - headerEnd) / 3);
                               }},
                    DamageCase{"no_blob",
                               [](const std::string &bytes, size_t headerEnd) {
                                   // The newline is kept, so the header is complete and just the
                                   // content is gone.
                                   return bytes.substr(0, headerEnd + 1);
                               }},
                    DamageCase{"no_header",
                               [](const std::string &bytes, size_t headerEnd) {
                                   return bytes.substr(headerEnd + 1);
                               }},
                    DamageCase{"plain_json",
                               [](const std::string &, size_t) {
                                   // Readable JSON without header or protection must not be
                                   // accepted as a store.
                                   return std::string("{\"session\":\"x\"}");
                               }}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::plugins
