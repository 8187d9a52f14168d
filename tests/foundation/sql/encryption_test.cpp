#include "foundation/sql/connection.h"
#include "support/database/temp_encrypted_database.h"
#include "support/database/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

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
