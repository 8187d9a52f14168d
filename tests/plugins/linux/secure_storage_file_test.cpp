/*
 * Tests a key-value store for secrets that is kept as one JSON file in a given folder. The file is
 * the shared state: separate store objects on the same folder see each other's writes and
 * removals, also across threads. The tests cover its permissions, the handling of damaged content
 * and of a symbolic link in its place, and a store without a folder. Failures arrive as platform
 * errors, and a refused operation must leave what is on disk untouched.
 */
#include "plugins/linux/secure_storage_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace navira::plugins {
namespace {

// Returns the permission bits alone: the mask drops the file type, so 0100600 becomes 0600. If
// stat fails, the zeroed struct gives 0 and the failure is recorded.
mode_t fileMode(const QString &path)
{
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat status
    {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_mode & 0777;
}

using StorageOperations = std::vector<std::pair<const char *, std::function<void()>>>;

// Each operation fails with the storage's own error code.
void expectStorageErrorFromEach(const StorageOperations &operations)
{
    for (const auto &[operation, run] : operations) {
        SCOPED_TRACE(operation);
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const platform::PlatformError &error) {
            EXPECT_EQ(error.code(), SecureStorageFile::kErrorStorage);
        }
    }
}

class SecureStorageFileTest : public ::testing::Test
{
protected:
    // Must be declared before the storage, whose initialiser asks it for a path. Members are
    // destroyed in reverse order, so the folder is deleted last.
    QTemporaryDir folder;
    // A folder that does not exist yet: the first write creates it.
    SecureStorageFile storage{folder.filePath(QStringLiteral("support/Navira"))};
};

TEST_F(SecureStorageFileTest, ValuesRoundTripAndSurviveANewStoreObject)
{
    EXPECT_FALSE(storage.read("desk_setup_v2"));
    EXPECT_FALSE(storage.containsKey("desk_setup_v2"));
    storage.write("desk_setup_v2", R"({"pin":"x"})");
    storage.write("staged_file_key_v1", "کلید");
    storage.write("desk_setup_v2", "replaced");

    const SecureStorageFile again(folder.filePath(QStringLiteral("support/Navira")));
    EXPECT_EQ(again.read("desk_setup_v2"), "replaced");
    EXPECT_EQ(again.read("staged_file_key_v1"), "کلید");
    EXPECT_TRUE(again.containsKey("staged_file_key_v1"));

    storage.remove("desk_setup_v2");
    // Removing a key that is already gone is not an error.
    storage.remove("desk_setup_v2");
    // This object was made before the removal and still notices it, so reads must reflect the file
    // and not a copy taken at construction.
    EXPECT_FALSE(again.read("desk_setup_v2"));
    EXPECT_EQ(again.read("staged_file_key_v1"), "کلید");
}

TEST_F(SecureStorageFileTest, TheFileIsReadableByItsOwnerOnly)
{
    storage.write("k", "v");
    EXPECT_EQ(fileMode(storage.filePath()), 0600u);

    // A file whose permissions were widened is narrowed again by the next write.
    ASSERT_TRUE(QFile::setPermissions(storage.filePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // The file now has mode 0644, so this write must set the mode again and not merely keep what
    // it finds.
    storage.write("k", "w");
    EXPECT_EQ(fileMode(storage.filePath()), 0600u);
}

TEST_F(SecureStorageFileTest, RemovingFromAnEmptyStoreWritesNothing)
{
    storage.remove("absent");
    EXPECT_FALSE(QFile::exists(storage.filePath()));
}

// A damaged file fails every operation and is left as it is: no secret is silently dropped.
TEST_F(SecureStorageFileTest, ADamagedFileIsReportedAndKept)
{
    // The last entry passes its length because the constructor would otherwise stop at the first
    // NUL. The 13 bytes are ten of valid JSON, the NUL, the brace and the literal's own
    // terminator.
    const std::vector<std::pair<const char *, QByteArray>> cases{
        {"not JSON", "{\"k\": "},
        {"not an object", "[\"k\"]"},
        {"a value that is not text", "{\"k\": 1}"},
        {"nested past the parser's depth", QByteArray(100000, '[')},
        {"text after a NUL byte", QByteArray("{\"k\": \"v\"}\0{", 13)},
    };
    for (const auto &[name, content] : cases) {
        SCOPED_TRACE(name);
        // A good write first creates the folder and the file, which the damaged content then
        // replaces.
        storage.write("k", "v");
        QFile file(storage.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the buffered bytes, so the store reads the damaged content in full.
        file.close();

        const StorageOperations operations{
            {"read",
             [&] {
                 storage.read("k");
             }},
            {"containsKey",
             [&] {
                 storage.containsKey("k");
             }},
            {"write",
             [&] {
                 storage.write("other", "x");
             }},
            {"remove",
             [&] {
                 storage.remove("k");
             }},
        };
        expectStorageErrorFromEach(operations);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content);
        file.close();
        // Without this the next round's first write would meet the damaged file and throw.
        ASSERT_TRUE(QFile::remove(storage.filePath()));
    }
}

// Two writers with their own store objects, as two threads (or the desk and a helper process)
// would have: without a lock across load-modify-save, one's save drops the other's keys.
TEST_F(SecureStorageFileTest, ConcurrentWritersKeepEveryKey)
{
    constexpr int kKeysPerWriter = 60;
    const QString path = folder.filePath(QStringLiteral("support/Navira"));
    // Each thread builds its own store object, so nothing in memory is shared but the path, which
    // outlives both threads because they are joined below.
    auto writeKeys = [&path](const char *prefix) {
        SecureStorageFile own(path);
        for (int i = 0; i < kKeysPerWriter; ++i)
            own.write(prefix + std::to_string(i), "v");
    };
    std::thread first(writeKeys, "a");
    std::thread second(writeKeys, "b");
    // Both writers must finish before the keys are looked up, or late ones would seem lost.
    first.join();
    second.join();

    for (const char *prefix : {"a", "b"}) {
        for (int i = 0; i < kKeysPerWriter; ++i) {
            SCOPED_TRACE(prefix + std::to_string(i));
            EXPECT_TRUE(storage.containsKey(prefix + std::to_string(i)));
        }
    }
}

// A link at the file's name would carry the secrets to wherever it points.
TEST_F(SecureStorageFileTest, ASymbolicLinkAtTheFileNameIsRefused)
{
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.txt"));
    {
        QFile target(elsewhere);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        // An empty object would be a valid store, so the errors below must come from the link and
        // not from the content behind it.
        target.write("{}");
    }
    // No write has created the folder yet, and the link needs it.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("support/Navira"))));
    ASSERT_TRUE(QFile::link(elsewhere, storage.filePath()));

    const StorageOperations operations{
        {"write",
         [&] {
             storage.write("k", "secret");
         }},
        {"remove",
         [&] {
             storage.remove("k");
         }},
        {"read",
         [&] {
             (void)storage.read("k");
         }},
    };
    expectStorageErrorFromEach(operations);
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("{}"));
    // The link itself must survive too: a save that renamed a new file over it would leave the
    // target intact but replace the link.
    EXPECT_TRUE(QFileInfo(storage.filePath()).isSymLink());
}

TEST(SecureStorageFileWithoutFolderTest, EveryOperationFails)
{
    // Braces keep this a variable; with parentheses it would declare a function. Construction
    // succeeds without a folder, and the error comes with the first use.
    SecureStorageFile storage{QString()};
    EXPECT_THROW(storage.read("k"), platform::PlatformError);
    EXPECT_THROW(storage.write("k", "v"), platform::PlatformError);
}

}  // namespace
}  // namespace navira::plugins
