// The sealed staged-file store on a real folder and the fake secret store: the layout of a
// sealed copy, what a changed or cut copy opens to, what becomes of the copies when the key is
// of the wrong length or gone, the type table, and that nothing outside the store's own folder
// is ever read or deleted.

#include "core/files/staged_file_store.h"

#include "foundation/crypto/base64.h"
#include "foundation/crypto/sha256.h"
#include "foundation/platform/platform_channels.h"
#include "support/database/temp_folder.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace navira {
namespace {

// Two ids in UUID form that differ in the last digit. The store uses an id as the file name of the
// copy, with ".blob" added.
constexpr const char *kIdA = "01900000-0000-7000-8000-00000000000a";
constexpr const char *kIdB = "01900000-0000-7000-8000-00000000000b";

// Gives each test a store over an empty folder and a fake secret store. The tests reach behind the
// store on both sides: they change the copies on disk and edit or erase the key in secrets.values,
// then watch what the next call makes of it.
class StagedFileStoreTest : public ::testing::Test
{
public:
    // Each call gives a separate store object over the same folder and the same secrets, much as
    // after a restart. Whatever two such objects agree on must have come from the disk or the
    // secret store.
    std::shared_ptr<StagedFileStore> makeStore()
    {
        return std::make_shared<StagedFileStore>(
            [path = folder.path()] { return path; },
            std::make_shared<platform::SecureStorage>(channels));
    }

    // Runs the sealing to its end. A failure comes out of this call as an exception, which the
    // EXPECT_THROW tests depend on.
    StagedBlob put(const char *id, const QByteArray &bytes)
    {
        return testing::waitForTask(store->put(QString::fromLatin1(id), bytes));
    }

    // The reason `path` cannot be opened, or "opened".
    QString readReason(const QString &path)
    {
        // The failure is kept as a value here instead of being thrown, so that its reason can be
        // compared. An exception of another type becomes "other failure" and cannot pass for one
        // of the store's reasons.
        const auto outcome = testing::runToEnd(store->read(path));
        if (!outcome.failure)
            return QStringLiteral("opened");
        const auto unreadable = outcome.error<StagedFileUnreadable>();
        return unreadable ? unreadable->reason() : QStringLiteral("other failure");
    }

    QByteArray readBytes(const QString &path) { return testing::waitForTask(store->read(path)); }

    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // ASSERT leaves only this helper, not the test that called it, and it needs a function
        // returning void. Truncate matters where the new content is shorter than the old, which
        // would otherwise leave its tail behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QString stagedFolder() const { return folder.filePath(QStringLiteral("staged_files")); }

    // Members are built in this order: the fake and the store both need the channels, and
    // makeStore also reads the folder, so the store has to stay last.
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    testing::TempFolder folder;
    std::shared_ptr<StagedFileStore> store = makeStore();
};

TEST_F(StagedFileStoreTest, ACopyIsTheNonceTheTagAndTheCiphertextOfThePlainBytes)
{
    // Covers nothing, one byte and a longer text. A copy is 12 bytes of nonce, 16 of tag and as
    // many of ciphertext as there were plain bytes, so the three files have 28, 29 and 4124 bytes.
    // Both ids are used again in each round, so a put under a known id replaces the earlier copy.
    for (const qsizetype n : {qsizetype(0), qsizetype(1), qsizetype(4096)}) {
        const QByteArray plain(n, 'x');
        const StagedBlob a = put(kIdA, plain);
        const QByteArray firstCopy = fileBytes(a.path);
        const StagedBlob b = put(kIdB, plain);
        EXPECT_EQ(firstCopy.size(), n + 28) << n;
        EXPECT_EQ(a.length, n);
        EXPECT_EQ(a.path, QDir(stagedFolder()).filePath(QStringLiteral("%1.blob").arg(kIdA)));
        EXPECT_EQ(a.digest, QString::fromLatin1(crypto::sha256(plain).toHex()));
        EXPECT_NE(firstCopy.left(12), fileBytes(b.path).left(12)) << "a fresh nonce per copy";
        // Short texts cannot be checked this way: an empty one is contained in any array, and a
        // single byte may turn up among the sealed bytes by chance.
        if (n >= 16) {
            EXPECT_FALSE(firstCopy.contains(plain)) << "no clear bytes in the copy";
        }
        EXPECT_EQ(readBytes(a.path), plain);
    }
    const std::string key = secrets.values.at(StagedFileStore::kKeyEntry);
    // The key is stored as padded base64: 32 bytes make 11 groups of four characters, the last one
    // padded, hence 44.
    EXPECT_EQ(key.size(), 44u);
    EXPECT_EQ(crypto::fromBase64Url(QByteArray::fromStdString(key))->size(), 32);
}

TEST_F(StagedFileStoreTest, AChangedByteAnywhereLeavesTheCopyUnsealable)
{
    const QByteArray plain("scanned consent form, page 1");
    const StagedBlob blob = put(kIdA, plain);
    const QByteArray sealed = fileBytes(blob.path);
    struct Case
    {
        const char *part;
        qsizetype offset;
    };
    // The first and last byte of each part. The nonce covers 0 to 11, the tag 12 to 27, and the
    // ciphertext the rest; the plain text has 28 bytes, so the last offset is 55.
    const Case cases[] = {{"nonce start", 0},
                          {"nonce end", 11},
                          {"tag start", 12},
                          {"tag end", 27},
                          {"ciphertext start", 28},
                          {"ciphertext end", sealed.size() - 1}};
    for (const Case &c : cases) {
        QByteArray changed = sealed;
        // Flipping a bit changes the byte whatever its value was. Each round starts from the
        // untouched copy, so exactly one byte differs.
        changed[c.offset] = char(changed[c.offset] ^ 0x01);
        writeBytes(blob.path, changed);
        EXPECT_EQ(readReason(blob.path), QStringLiteral("unsealable")) << c.part;
    }
    // With the original bytes back the copy opens again, so the failed openings neither deleted it
    // nor replaced the key.
    writeBytes(blob.path, sealed);
    EXPECT_EQ(readBytes(blob.path), plain);
}

TEST_F(StagedFileStoreTest, TwentySevenBytesAreTruncatedAndTwentyEightOpenToNothing)
{
    const StagedBlob empty = put(kIdA, QByteArray());
    // A copy of nothing is still nonce plus tag, which makes 28 the shortest complete length. One
    // byte less cannot hold both parts and is reported as "truncated", not as "unsealable".
    ASSERT_EQ(fileBytes(empty.path).size(), 28);
    EXPECT_EQ(readReason(empty.path), QStringLiteral("opened"));
    EXPECT_TRUE(readBytes(empty.path).isEmpty());
    // The argument is read in full before writeBytes truncates the same file.
    writeBytes(empty.path, fileBytes(empty.path).left(27));
    EXPECT_EQ(readReason(empty.path), QStringLiteral("truncated"));
    EXPECT_EQ(readReason(QDir(stagedFolder()).filePath(QStringLiteral("%1.blob").arg(kIdB))),
              QStringLiteral("missing"));
    const StagedFileUnreadable failure(QStringLiteral("missing"));
    EXPECT_EQ(failure.text(), QStringLiteral("StagedFileUnreadable(missing)"));
}

TEST_F(StagedFileStoreTest, AKeyOfTheWrongLengthEvictsEveryCopyBeforeTheNextSealing)
{
    const StagedBlob earlier = put(kIdA, QByteArray("earlier document"));
    // Well-formed base64, but 16 bytes where the store needs 32. The same store object goes on
    // working, so it must notice the change and not rely on a key it has used before.
    secrets.values[StagedFileStore::kKeyEntry]
        = crypto::toBase64Url(QByteArray(16, '\x07'), crypto::Base64Padding::Keep).toStdString();
    // This put meets the unusable key, removes the earlier copies, stores a new key and seals
    // under it. The removal has to come before the sealing, or it would take the new copy along.
    const StagedBlob next = put(kIdB, QByteArray("next document"));
    EXPECT_EQ(readReason(earlier.path), QStringLiteral("missing"));
    EXPECT_EQ(readBytes(next.path), QByteArray("next document"));
    EXPECT_EQ(crypto::fromBase64Url(
                  QByteArray::fromStdString(secrets.values.at(StagedFileStore::kKeyEntry)))
                  ->size(),
              32);
}

TEST_F(StagedFileStoreTest, AKeyOfTheWrongLengthFoundByAnOpeningLeavesThatCopyUnsealable)
{
    const StagedBlob first = put(kIdA, QByteArray("first"));
    const StagedBlob second = put(kIdB, QByteArray("second"));
    secrets.values[StagedFileStore::kKeyEntry]
        = crypto::toBase64Url(QByteArray(31, '\x01'), crypto::Base64Padding::Keep).toStdString();
    // Here an opening, not a sealing, finds the bad key of 31 bytes. The copy that was asked for
    // answers "unsealable" and not "missing", while the second one, which nobody opened, is gone
    // afterwards. The 44 characters below show that a key of the right length has already been
    // stored.
    EXPECT_EQ(readReason(first.path), QStringLiteral("unsealable"));
    EXPECT_FALSE(QFileInfo::exists(second.path)) << "every copy goes with the unusable key";
    EXPECT_EQ(secrets.values.at(StagedFileStore::kKeyEntry).size(), 44u);
}

TEST_F(StagedFileStoreTest, ADeletedKeyIsReplacedAndEarlierCopiesNoLongerOpen)
{
    const StagedBlob earlier = put(kIdA, QByteArray("before the key went"));
    // A key that is gone is treated differently from one of the wrong length: the next put makes a
    // new key but leaves the earlier copies on disk. That is why the earlier one reads as
    // "unsealable" below and not as "missing".
    secrets.values.erase(StagedFileStore::kKeyEntry);
    store = makeStore();
    const StagedBlob later = put(kIdB, QByteArray("after"));
    EXPECT_TRUE(secrets.values.count(StagedFileStore::kKeyEntry));
    EXPECT_EQ(readReason(earlier.path), QStringLiteral("unsealable"));
    EXPECT_EQ(readBytes(later.path), QByteArray("after"));
}

TEST_F(StagedFileStoreTest, AWipeByAnotherStoreObjectIsNeverSealedAroundByThisOne)
{
    put(kIdA, QByteArray("one"));
    // The wipe goes through a second object, so the fixture's store is not told that the folder
    // and the key it has used are gone.
    const std::shared_ptr<StagedFileStore> wipe = makeStore();
    testing::waitForTask(wipe->evictAll());
    EXPECT_FALSE(QFileInfo::exists(stagedFolder()));
    EXPECT_FALSE(secrets.values.count(StagedFileStore::kKeyEntry));
    // The application's store seals the next document under a key that is stored again.
    const StagedBlob next = put(kIdB, QByteArray("two"));
    ASSERT_TRUE(secrets.values.count(StagedFileStore::kKeyEntry));
    // Read by yet another store, which has only the stored key to go by. Had the document been
    // sealed under a key remembered from before the wipe, it would not open here.
    EXPECT_EQ(testing::waitForTask(makeStore()->read(next.path)), QByteArray("two"));
}

TEST_F(StagedFileStoreTest, EvictingEverythingOnANewWorkstationLeavesNoFolder)
{
    // With no folder and no key yet, wiping must succeed and must not create the folder on the
    // way. Listing the copies then gives an empty list, not a failure.
    testing::waitForTask(store->evictAll());
    EXPECT_FALSE(QFileInfo::exists(stagedFolder()));
    EXPECT_TRUE(store->copyIds().isEmpty());
}

TEST_F(StagedFileStoreTest, OnlyTheStoresOwnCopiesAreReadOrDeleted)
{
    const QByteArray secret("not a document of the store");
    const StagedBlob own = put(kIdA, QByteArray("own"));
    // A sealed-looking file outside the folder, and links to it inside.
    const QString outside = folder.filePath(QStringLiteral("%1.blob").arg(kIdB));
    // The outside file holds the bytes of a real copy, so its refusal can rest only on where it
    // lies.
    writeBytes(outside, fileBytes(own.path));
    const QString link = QDir(stagedFolder()).filePath(QStringLiteral("%1.blob").arg(kIdB));
    ASSERT_TRUE(QFile::link(outside, link));
    // In order: the file outside, a path inside that climbs out to it, a relative path to the
    // store's own copy, a link inside under a valid name, and a name that is no copy's. All of
    // them read as "missing", and evicting them quietly does nothing.
    const QString cases[] = {
        outside,
        QDir(stagedFolder()).filePath(QStringLiteral("../%1.blob").arg(kIdB)),
        QStringLiteral("staged_files/%1.blob").arg(kIdA),
        link,
        QDir(stagedFolder()).filePath(QStringLiteral("notes.txt")),
    };
    for (const QString &path : cases) {
        EXPECT_FALSE(store->ownsPath(path)) << path.toStdString();
        EXPECT_EQ(readReason(path), QStringLiteral("missing")) << path.toStdString();
        testing::waitForTask(store->evict(path));
    }
    // Checked after all the evictions: the outside file and the link are still there, and so is
    // the store's own copy, which the relative path named. The link's id is not listed either.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(store->copyIds(), QStringList{QString::fromLatin1(kIdA)});
    // Its own copy through a path with ".." that resolves into the folder is still its own.
    const QString roundabout
        = QDir(stagedFolder()).filePath(QStringLiteral("../staged_files/%1.blob").arg(kIdA));
    EXPECT_TRUE(store->ownsPath(roundabout));
    testing::waitForTask(store->evict(roundabout));
    EXPECT_FALSE(QFileInfo::exists(own.path));
    EXPECT_THROW(put("../escape", QByteArray("x")), std::invalid_argument);
}

TEST(StagedFileTypes, TheTypeTableGoesByTheLowerCasedLastExtension)
{
    struct Case
    {
        const char *name;
        const char *type;  // nullptr: none
    };
    // Only the part after the last dot of the file name counts, so "archive.pdf.tiff" is a TIFF
    // and has no type here. A dot in a folder name does not make an extension, nor does the
    // leading dot of ".pdf", which is the whole name. Spaces and a drive letter in the path change
    // nothing.
    const Case cases[] = {{"scan.pdf", "application/pdf"},
                          {"SCAN.PDF", "application/pdf"},
                          {"photo.JPG", "image/jpeg"},
                          {"photo.jpeg", "image/jpeg"},
                          {"card.png", "image/png"},
                          {"card.webp", "image/webp"},
                          {"iphone.HEIC", "image/heic"},
                          {"iphone.heif", "image/heif"},
                          {"archive.pdf.tiff", nullptr},
                          {"scan.tiff", nullptr},
                          {"README", nullptr},
                          {".pdf", nullptr},
                          {"folder.pdf/scan", nullptr},
                          {"C:/scans/insurance card.PNG", "image/png"}};
    for (const Case &c : cases) {
        const std::optional<QString> type = StagedFileStore::mimeTypeFor(QString::fromUtf8(c.name));
        // The absence of a type needs its own check: a QString made from nullptr is still a value
        // and would not equal an empty optional.
        if (c.type) {
            EXPECT_EQ(type, QString::fromLatin1(c.type)) << c.name;
        } else {
            EXPECT_FALSE(type) << c.name;
        }
    }
}

TEST_F(StagedFileStoreTest, AFolderThatIsALinkOrAFileIsRefusedBeforeAnythingIsWritten)
{
    // A link to a folder elsewhere: nothing lands there (the store would never read it back, and
    // the wipe removes only the link).
    testing::TempFolder elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), stagedFolder()));
    EXPECT_THROW(put(kIdA, QByteArray("document")), DeskStateException);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_TRUE(store->copyIds().isEmpty());
    // Removes the link itself and leaves the folder it points to.
    ASSERT_TRUE(QFile::remove(stagedFolder()));

    writeBytes(stagedFolder(), QByteArray("a file in the folder's place"));
    EXPECT_THROW(put(kIdA, QByteArray("document")), DeskStateException);
    // The refusal must not cost the obstacle its content, so the file is compared byte for byte.
    EXPECT_EQ(fileBytes(stagedFolder()), QByteArray("a file in the folder's place"));
    ASSERT_TRUE(QFile::remove(stagedFolder()));

    // The same store object works as soon as the way is clear, so neither refusal left a lasting
    // state behind.
    EXPECT_EQ(readBytes(put(kIdA, QByteArray("document")).path), QByteArray("document"));
}

// Compares the first bytes of a file with the type its name claims. For a PDF, white space and a
// UTF-8 byte order mark may stand before the header, but nothing else. WebP needs both RIFF at the
// start and WEBP at byte 8, since WAV files share the RIFF. HEIC and HEIF are told by the brand
// after "ftyp": heic, heix and mif1 pass in these rows, isom does not. TIFF is not among the
// store's types and fails even with its genuine header.
TEST(StagedFileTypes, EveryTypeMustBeginAsWhatItIsNamed)
{
    struct Case
    {
        const char *type;
        QByteArray head;
        bool matches;
    };
    // The heads that contain zero bytes are given with their length, as a C string would end at
    // the first zero. Their literals are split after \x18 because the "f" of "ftyp" is a hex digit
    // and would be read as part of the escape. Four bytes of size, four of "ftyp" and four of
    // brand make the 12.
    const Case cases[] = {
        {"application/pdf", QByteArrayLiteral("%PDF-1.7\n"), true},
        {"application/pdf", QByteArray(100, ' ') + QByteArrayLiteral("%PDF-1.4"), true},
        {"application/pdf", QByteArrayLiteral("\xEF\xBB\xBF\r\n\t%PDF-1.4"), true},
        {"application/pdf", QByteArrayLiteral("\x89PNG\r\n\x1A\n"), false},
        // A header further in makes a file that opens as something else as well.
        {"application/pdf", QByteArrayLiteral("<html><!-- %PDF-1.4 -->"), false},
        {"application/pdf", QByteArrayLiteral("\x89PNG\r\n\x1A\n%PDF-1.4"), false},
        {"application/pdf", QByteArrayLiteral("%PD"), false},
        {"image/jpeg", QByteArrayLiteral("\xFF\xD8\xFF\xE0JFIF"), true},
        {"image/jpeg", QByteArrayLiteral("%PDF-1.7"), false},
        {"image/png", QByteArrayLiteral("\x89PNG\r\n\x1A\nIHDR"), true},
        {"image/png", QByteArrayLiteral("GIF89a"), false},
        {"image/webp", QByteArrayLiteral("RIFF....WEBPVP8 "), true},
        {"image/webp", QByteArrayLiteral("RIFF....WAVEfmt "), false},
        {"image/webp", QByteArrayLiteral("%PDF-1.7 named webp"), false},
        {"image/heic",
         QByteArray("\0\0\0\x18"
                    "ftypheic",
                    12),
         true},
        {"image/heic",
         QByteArray("\0\0\0\x18"
                    "ftypmif1",
                    12),
         true},
        {"image/heif",
         QByteArray("\0\0\0\x18"
                    "ftypheix",
                    12),
         true},
        {"image/heic",
         QByteArray("\0\0\0\x18"
                    "ftypisom",
                    12),
         false},
        {"image/heic", QByteArrayLiteral("%PDF-1.7 named heic"), false},
        {"image/heif", QByteArrayLiteral("ftyp"), false},
        {"image/tiff", QByteArray("II*\0", 4), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StagedFileStore::contentMatchesType(QString::fromLatin1(c.type), c.head),
                  c.matches)
            << c.type << " " << c.head.toStdString();
}

}  // namespace
}  // namespace navira
