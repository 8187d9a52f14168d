#include "foundation/sql/connection.h"
#include "support/database/temp_encrypted_database.h"
#include "support/database/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace navira::sql {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;
const QString kMarker = QStringLiteral("NAVIRA-PLAINTEXT-MARKER بیمار ثبت\u200Cشده");

// Writes marked rows through the layer in WAL mode, as the application's mirror does.
void writeMarkedRows(Connection &db)
{
    EXPECT_EQ(db.queryValue("PRAGMA journal_mode = WAL")->toText(), QStringLiteral("wal"));
    db.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    db.transaction([](Connection &c) {
        for (int i = 0; i < 50; ++i)
            c.execute("INSERT INTO notes (body) VALUES (?)", kMarker + QString::number(i));
    });
}

TEST(SqlEncryption, NothingWrittenAppearsOnDiskInTheClear)
{
    testing::TempEncryptedDatabase encrypted;
    writeMarkedRows(encrypted.connection());

    // A control database without a key shows that the search below would find the text.
    testing::TempFolder plainFolder;
    const QString plainPath = plainFolder.filePath(QStringLiteral("plain.sqlite"));
    {
        Connection plain(plainPath);
        writeMarkedRows(plain);
        plain.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    QFile plainFile(plainPath);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(plainFile.readAll().contains(kMarker.toUtf8()));

    const QByteArray marker = kMarker.toUtf8();
    const QByteArray asciiMarker = QByteArrayLiteral("NAVIRA-PLAINTEXT-MARKER");
    const auto checkFiles = [&](const char *stage) {
        SCOPED_TRACE(stage);
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            QFile file(encrypted.path() + suffix);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            EXPECT_FALSE(bytes.contains(marker)) << qPrintable(suffix);
            EXPECT_FALSE(bytes.contains(asciiMarker)) << qPrintable(suffix);
            EXPECT_FALSE(bytes.startsWith("SQLite format 3")) << qPrintable(suffix);
        }
    };
    ASSERT_GT(QFile(encrypted.path() + QStringLiteral("-wal")).size(), 0);
    checkFiles("with the rows in the write-ahead log");
    // A full checkpoint copies the pages into the main file and leaves the log's frames in place,
    // so both files hold the rows' pages at once.
    encrypted.connection().queryValue("PRAGMA wal_checkpoint(FULL)");
    ASSERT_GT(QFile(encrypted.path()).size(), 4096);
    ASSERT_GT(QFile(encrypted.path() + QStringLiteral("-wal")).size(), 0);
    checkFiles("after a checkpoint");

    // And the data is there for the right key.
    Connection &reopened = encrypted.reopen();
    EXPECT_EQ(reopened.queryValue("SELECT count(*) FROM notes")->toInt64(), 50);
    EXPECT_EQ(reopened.queryValue("SELECT body FROM notes WHERE id = 1")->toText(),
              kMarker + QStringLiteral("0"));
}

// Points SQLite's temporary files at a folder of the test for the life of the object.
class TemporaryFilesRedirect
{
public:
    explicit TemporaryFilesRedirect(const QString &folder) : m_previous(sqlite3_temp_directory)
    {
        sqlite3_temp_directory
            = sqlite3_mprintf("%s", QDir(folder).canonicalPath().toUtf8().constData());
    }
    ~TemporaryFilesRedirect()
    {
        sqlite3_free(sqlite3_temp_directory);
        sqlite3_temp_directory = m_previous;
    }
    TemporaryFilesRedirect(const TemporaryFilesRedirect &) = delete;
    TemporaryFilesRedirect &operator=(const TemporaryFilesRedirect &) = delete;

private:
    char *m_previous;
};

// The files below a folder that hold the marker, and on Linux also the files the process has
// open there: SQLite removes a temporary file from its folder as soon as it has opened it, so
// only the open descriptor still shows what was written to it.
QStringList filesHoldingMarker(const QString &folder, const QByteArray &marker)
{
    QStringList found;
    const QString root = QDir(folder).canonicalPath();
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker))
            found << file.fileName();
    }
#ifdef Q_OS_LINUX
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
        const QString link = descriptors.filePath(fd);
        char target[4096];
        const ssize_t length
            = ::readlink(link.toLocal8Bit().constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const QString targetPath = QString::fromLocal8Bit(target, length);
        if (!targetPath.startsWith(root + QLatin1Char('/')))
            continue;
        QFile file(link);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker))
            found << targetPath;
    }
#endif
    return found;
}

// The cipher covers the main file and the write-ahead log only; a sort or an index build that
// outgrows memory must not spill the rows into a temporary file in the clear.
TEST(SqlEncryption, SpillingSortsAndIndexBuildsWriteNoClearTextAnywhere)
{
    testing::TempFolder temporaryFiles;
    const TemporaryFilesRedirect redirect(temporaryFiles.path());
    testing::TempEncryptedDatabase encrypted;
    Connection &db = encrypted.connection();
    const QByteArray marker = kMarker.toUtf8();

    // A small page cache keeps the sorter's memory budget small, so the sort would spill here
    // long before it does in the application.
    db.execute("PRAGMA cache_size = 32");
    db.exec("CREATE TABLE patients (id INTEGER PRIMARY KEY, full_name TEXT NOT NULL)");
    const QString padding(300, QLatin1Char('x'));
    db.transaction([&](Connection &c) {
        for (int i = 0; i < 6000; ++i)
            c.execute("INSERT INTO patients (full_name) VALUES (?)",
                      QString::number((i * 7919) % 6000) + kMarker + padding);
    });

    Statement sorted = db.query("SELECT full_name FROM patients ORDER BY full_name DESC");
    ASSERT_TRUE(sorted.step());
    // The sort has finished and its runs are open while the rows are read.
    const QStringList whileSorting = filesHoldingMarker(temporaryFiles.path(), marker);
    EXPECT_TRUE(whileSorting.isEmpty()) << whileSorting.join(u' ').toStdString();
    int rows = 1;
    while (sorted.step())
        ++rows;
    EXPECT_EQ(rows, 6000);

    db.exec("CREATE INDEX patients_by_name ON patients (full_name)");
    db.queryValue("PRAGMA wal_checkpoint(FULL)");
    for (const QString &folder : {temporaryFiles.path(), encrypted.folder().path()}) {
        const QStringList found = filesHoldingMarker(folder, marker);
        EXPECT_TRUE(found.isEmpty()) << found.join(u' ').toStdString();
    }
}

TEST(SqlEncryption, FailedKeyedOpensAreClearAndNeverShowTheKey)
{
    testing::TempEncryptedDatabase encrypted;
    encrypted.connection().exec("CREATE TABLE t (x)");
    encrypted.close();
    const QString wrongKey = testing::TempEncryptedDatabase::randomKey();
    testing::TempFolder folder;

    struct OpenCase
    {
        const char *name;
        QString path;
        QString key;
        int code;
        const char *messagePart;
    };
    const OpenCase cases[] = {
        {"wrong key", encrypted.path(), wrongKey, kSqliteNotADatabase, "key does not open"},
        {"folder that does not exist",
         folder.filePath(QStringLiteral("missing/db.sqlite")),
         wrongKey,
         kSqliteCantOpen,
         "cannot open"},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Connection db(c.path, c.key);
            ADD_FAILURE() << "opened";
        } catch (const SqlError &error) {
            EXPECT_EQ(error.primaryCode(), c.code) << error.what();
            EXPECT_THAT(error.what(), HasSubstr(c.messagePart));
            for (const QString &key : {c.key, encrypted.key()}) {
                EXPECT_THAT(error.what(), Not(HasSubstr(key.toStdString())));
                EXPECT_THAT(error.sql().toStdString(), Not(HasSubstr(key.toStdString())));
                EXPECT_THAT(error.message().toStdString(), Not(HasSubstr(key.toStdString())));
            }
        }
    }
    // A file opened without its key is not readable either.
    Connection unkeyed(encrypted.path());
    EXPECT_THROW(unkeyed.queryValue("SELECT count(*) FROM t"), SqlError);
}

TEST(SqlEncryption, KeysWithQuotesAreTakenLiterally)
{
    testing::TempFolder folder;
    const QString keys[] = {
        QStringLiteral("it's"),
        QStringLiteral("'; DROP TABLE t; --"),
        QStringLiteral("''"),
        QStringLiteral("کلید فارسی"),
    };
    int n = 0;
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QString path = folder.filePath(QStringLiteral("k%1.sqlite").arg(++n));
        {
            Connection db(path, key);
            db.exec("CREATE TABLE t (x)");
            db.execute("INSERT INTO t (x) VALUES (?)", key);
        }
        Connection again(path, key);
        EXPECT_EQ(again.queryValue("SELECT x FROM t")->toText(), key);
        // Only the exact key opens it: the same text without its quotes is another key.
        QString unquoted = key;
        unquoted.remove(QLatin1Char('\''));
        if (!unquoted.isEmpty() && unquoted != key) {
            EXPECT_THROW(Connection(path, unquoted), SqlError);
        }
    }
}

TEST(SqlEncryption, EmptyKeyIsRefused)
{
    testing::TempFolder folder;
    EXPECT_THROW(Connection(folder.filePath(QStringLiteral("e.sqlite")), QString()), SqlError);
}

TEST(SqlEncryption, ConnectionSettingsTakeEffect)
{
    testing::TempEncryptedDatabase encrypted;
    Connection &db = encrypted.connection();
    EXPECT_FALSE(db.queryValue("PRAGMA cipher")->toText().isEmpty());
    EXPECT_EQ(db.queryValue("PRAGMA journal_mode = WAL")->toText(), QStringLiteral("wal"));
    db.execute("PRAGMA synchronous = FULL");
    EXPECT_EQ(db.queryValue("PRAGMA synchronous")->toInt64(), 2);
    db.execute("PRAGMA foreign_keys = ON");
    EXPECT_EQ(db.queryValue("PRAGMA foreign_keys")->toInt64(), 1);

    // The journal mode is stored in the file; the other two belong to each connection.
    Connection &reopened = encrypted.reopen();
    EXPECT_EQ(reopened.queryValue("PRAGMA journal_mode")->toText(), QStringLiteral("wal"));
}

}  // namespace
}  // namespace navira::sql
