/*
 * Seals documents into files and opens them again, with a key fetched from the secret store for
 * each operation. put() gets the key, seals the bytes in memory and replaces the file in one step;
 * read() checks the path and size, loads the file and opens it with the same key and label.
 * ownsPath() guards reading and single deletion, while evictAll() removes the folder and the key
 * together. Obtaining a key can itself call evictAll(), so the folder may vanish during any call
 * that needs the key.
 */
#include "core/files/staged_file_store.h"

#include "core/platform/private_files.h"
#include "foundation/crypto/base64.h"
#include "foundation/crypto/chacha20_poly1305.h"
#include "foundation/crypto/crypto_error.h"
#include "foundation/crypto/secure_random.h"
#include "foundation/crypto/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>

#include <cctype>
#include <exception>
#include <stdexcept>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcStagedFiles, "navira.files.staged")

const QString kMissing = QStringLiteral("missing");
const QString kTruncated = QStringLiteral("truncated");
const QString kUnsealable = QStringLiteral("unsealable");

// The names the store gives its copies: a UUID (any version, lower or upper case) and ".blob".
bool isStagedCopyName(const QString &name)
{
    // \A and \z tie the pattern to the whole name; a "$" at the end would also accept a trailing
    // line break.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{"
                       "12}\\.blob\\z"));
    return pattern.match(name).hasMatch();
}

// Shares the file-name pattern, so an accepted id holds no separator or ".." and the path built
// from it stays inside the folder.
bool isDocumentId(const QString &id)
{
    return isStagedCopyName(id + QStringLiteral(".blob"));
}

void logStagedFailure(const char *prefix, const QString &reason)
{
    qCWarning(lcStagedFiles).noquote() << QString::fromLatin1(prefix) + reason;
}

QByteArrayView associatedData()
{
    return QByteArrayView(StagedFileStore::kAssociatedData);
}

// The sealing itself, kept out of the coroutine frame.
QByteArray sealedFileBytes(const QByteArray &key, const QByteArray &bytes)
{
    // A fresh nonce for each sealing: ChaCha20-Poly1305 loses its protection when one key and
    // nonce seal two different contents.
    const QByteArray nonce = crypto::secureRandomBytes(crypto::kChaCha20Poly1305NonceSize);
    const crypto::SealedBytes sealed
        = crypto::chacha20Poly1305Seal(key, nonce, bytes, associatedData());
    return nonce + sealed.tag + sealed.ciphertext;
}

// Needs at least kStagedFileHeaderSize bytes, which read() checks first. In a 100-byte file the
// nonce is bytes 0 to 11, the tag 12 to 27 and the ciphertext the remaining 72.
QByteArray openedFileBytes(const QByteArray &key, const QByteArray &file)
{
    const QByteArrayView all(file);
    return crypto::chacha20Poly1305Open(
        key,
        all.first(crypto::kChaCha20Poly1305NonceSize),
        all.sliced(kStagedFileHeaderSize),
        all.sliced(crypto::kChaCha20Poly1305NonceSize, crypto::kChaCha20Poly1305TagSize),
        associatedData());
}

void writeWholeFile(const QString &path, const QByteArray &content)
{
    // Written beside and renamed over the old copy; commit() flushes the file to the disk first.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DeskStateException(QStringLiteral("staged file: the copy could not be created"));
    platform::keepFilePrivate(file);
    // Throwing before a successful commit() drops the temporary file, so an earlier copy under
    // this name stays whole.
    if (file.write(content) != content.size() || !file.commit())
        throw DeskStateException(QStringLiteral("staged file: the copy could not be written"));
}

}  // namespace

StagedFileUnreadable::StagedFileUnreadable(QString reason)
    : DeskException("StagedFileUnreadable", std::move(reason))
{}

QString StagedFileUnreadable::text() const
{
    return QStringLiteral("StagedFileUnreadable(") + reason() + QLatin1Char(')');
}

StagedFileStore::StagedFileStore(std::function<QString()> supportFolder,
                                 std::shared_ptr<platform::SecureStorage> secrets)
    : m_supportFolder(std::move(supportFolder)), m_secrets(std::move(secrets))
{}

// Asks for the support folder on each call and creates nothing; directory() is the method that
// creates.
QString StagedFileStore::folderPath() const
{
    const QString support = m_supportFolder ? m_supportFolder() : QString();
    if (support.isEmpty())
        throw DeskStateException(QStringLiteral("staged file: no application support folder"));
    return QDir(support).filePath(QString::fromLatin1(kFolderName));
}

QString StagedFileStore::directory() const
{
    const QString folder = folderPath();
    if (!platform::makePrivateFolder(folder))
        throw DeskStateException(QStringLiteral("staged file: the folder could not be created"));
    // A link in the folder's place would put copies where the wipe never reaches and where the
    // store refuses to read them back.
    const QFileInfo info(folder);
    // isDir() follows links, so a link to a real folder would pass it; isSymLink() has to be asked
    // as well.
    if (info.isSymLink() || !info.isDir())
        throw DeskStateException(QStringLiteral("staged file: the folder is not a plain folder"));
    return folder;
}

// Compares the resolved parent of the path with the resolved store folder, so another spelling of
// the same folder is accepted. The file itself need not exist, which is why read() also asks
// isFile().
bool StagedFileStore::ownsPath(const QString &path) const
{
    if (path.isEmpty())
        return false;
    QString folder;
    try {
        folder = folderPath();
    } catch (const std::exception &) {
        return false;
    }
    const QFileInfo folderInfo(folder);
    const QFileInfo info(path);
    if (folderInfo.isSymLink() || !info.isAbsolute() || info.isSymLink()
        || !isStagedCopyName(info.fileName()))
        return false;
    const QString ownFolder = folderInfo.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist; without the first test two
    // missing folders would count as equal.
    return !ownFolder.isEmpty() && parent == ownFolder;
}

// An unresolved, missing or linked folder gives an empty list, not an error.
QStringList StagedFileStore::copyIds() const
{
    QStringList ids;
    QString folder;
    try {
        folder = folderPath();
    } catch (const std::exception &) {
        return ids;
    }
    if (QFileInfo(folder).isSymLink())
        return ids;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        if (isStagedCopyName(entry.fileName()))
            ids << entry.completeBaseName();
    }
    return ids;
}

QString StagedFileStore::copyPath(const QString &id) const
{
    return QDir(folderPath()).filePath(id + QStringLiteral(".blob"));
}

// The key is read from the secret store on every sealing and opening, never kept: the sign-out
// wipe deletes it through a store object of its own, and a copy must never be sealed under a key
// that is no longer stored.
QCoro::Task<QByteArray> StagedFileStore::obtainKey()
{
    // Three outcomes: a stored key of the right length is returned, a missing or empty entry leads
    // to a new key, and a key of another length clears the store before a new one is made.
    const std::optional<std::string> entry = co_await m_secrets->read(kKeyEntry);
    if (entry && !entry->empty()) {
        const std::optional<QByteArray> key
            = crypto::fromBase64Url(QByteArrayView(entry->data(), qsizetype(entry->size())));
        // Text that does not decode stops the operation and leaves the entry and the copies
        // untouched.
        if (!key)
            throw DeskStateException(QStringLiteral("staged file: the stored key is not readable"));
        if (key->size() == crypto::kChaCha20Poly1305KeySize)
            co_return *key;
        // A key of the wrong length can open nothing: every copy sealed so far goes with it.
        co_await evictAll();
    }
    const QByteArray key = crypto::secureRandomBytes(crypto::kChaCha20Poly1305KeySize);
    // Stored before it is returned: if the write throws, put() ends before anything is sealed
    // under a key that was not saved. The 32 bytes become 44 characters, padding included.
    co_await m_secrets->write(kKeyEntry,
                              crypto::toBase64Url(key, crypto::Base64Padding::Keep).toStdString());
    co_return key;
}

QCoro::Task<StagedBlob> StagedFileStore::put(QString id, QByteArray bytes)
{
    if (!isDocumentId(id))
        throw std::invalid_argument("staged file: the document id is not a UUID");
    // The key must come before directory() below. obtainKey() may delete the whole folder, and
    // directory() then creates it again for the new copy.
    const QByteArray key = co_await obtainKey();
    const QByteArray content = sealedFileBytes(key, bytes);
    StagedBlob blob;
    blob.digest = QString::fromLatin1(crypto::sha256(bytes).toHex());
    // Counts the plain bytes; the file is 28 bytes longer, so a document of 1,000 bytes takes
    // 1,028 on disk.
    blob.length = bytes.size();
    blob.path = QDir(directory()).filePath(id + QStringLiteral(".blob"));
    writeWholeFile(blob.path, content);
    co_return blob;
}

QCoro::Task<QByteArray> StagedFileStore::read(QString path)
{
    if (!ownsPath(path) || !QFileInfo(path).isFile())
        throw StagedFileUnreadable(kMissing);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StagedFileUnreadable(kMissing);
    // A copy is never longer than the largest document and its header.
    if (file.size() > kStagedFileSizeLimit + kStagedFileHeaderSize)
        throw StagedFileUnreadable(kUnsealable);
    const QByteArray content = file.readAll();
    file.close();
    // Exactly 28 bytes is allowed: that is the sealed form of an empty document.
    if (content.size() < kStagedFileHeaderSize)
        throw StagedFileUnreadable(kTruncated);
    std::exception_ptr failure;
    QByteArray plain;
    try {
        // When no key of the right length is stored, this makes a new one. It cannot open the old
        // content, so the tag check fails and the caller gets "unsealable".
        const QByteArray key = co_await obtainKey();
        plain = openedFileBytes(key, content);
    } catch (const StagedFileUnreadable &) {
        throw;
    } catch (...) {
        // Failures of the secret store, the key text and the tag check all end as the same reason,
        // so callers handle a single exception type.
        failure = std::current_exception();
    }
    if (failure)
        throw StagedFileUnreadable(kUnsealable);
    co_return plain;
}

QCoro::Task<> StagedFileStore::evict(QString path)
{
    if (ownsPath(path))
        QFile::remove(path);
    co_return;
}

QCoro::Task<> StagedFileStore::evictAll()
{
    // The folder and the key are handled in separate try blocks, so a failure with one does not
    // keep the other. If the folder stays, removing the key still leaves its copies impossible to
    // open.
    try {
        const QString folder = folderPath();
        const QFileInfo info(folder);
        // A link in the folder's place loses only the link, never what it points to.
        const bool removed = info.isSymLink() || info.isFile() ? QFile::remove(folder)
                             : info.exists()                   ? QDir(folder).removeRecursively()
                                                               : true;
        if (!removed)
            logStagedFailure("staged file eviction failed: ", QStringLiteral("the folder stayed"));
    } catch (const std::exception &error) {
        logStagedFailure("staged file eviction failed: ", QString::fromUtf8(error.what()));
    }
    std::exception_ptr failure;
    try {
        co_await m_secrets->remove(kKeyEntry);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Rethrown only to tell a std::exception, whose text can be logged, from anything else;
        // nothing leaves this block.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            logStagedFailure("staged file key deletion failed: ", QString::fromUtf8(error.what()));
        } catch (...) {
            logStagedFailure("staged file key deletion failed: ", QStringLiteral("unknown"));
        }
    }
}

std::optional<QString> StagedFileStore::mimeTypeFor(const QString &fileName)
{
    // Directories are dropped first, so a dot in a folder name is not taken for an extension:
    // "a.b/scan" has none.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both -1, no dot at all, and 0, a name such as ".pdf".
    if (dot <= 0)
        return std::nullopt;
    // The dot is kept, as in the table: "Scan.PDF" gives ".pdf".
    const QString extension = name.mid(dot).toLower();
    static const std::pair<const char *, const char *> kTypes[] = {
        {".pdf", "application/pdf"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".heic", "image/heic"},
        {".heif", "image/heif"},
    };
    for (const auto &[known, type] : kTypes) {
        if (extension == QLatin1String(known))
            return QString::fromLatin1(type);
    }
    return std::nullopt;
}

bool StagedFileStore::contentMatchesType(const QString &mimeType, const QByteArray &bytes)
{
    if (mimeType == u"application/pdf") {
        // The header opens the file; only a byte-order mark and white space may come before it,
        // never other content that would make the file something else as well.
        QByteArrayView rest(bytes);
        if (rest.startsWith(QByteArrayView("\xEF\xBB\xBF")))
            rest = rest.sliced(3);
        qsizetype at = 0;
        // Skips at most 1,024 bytes of white space. The cast matters because std::isspace is
        // undefined for negative char values, which bytes above 0x7F can be.
        while (at < rest.size() && at < 1024 && std::isspace(static_cast<unsigned char>(rest[at])))
            ++at;
        return rest.sliced(at).startsWith(QByteArrayView("%PDF-"));
    }
    if (mimeType == u"image/jpeg")
        return bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"));
    if (mimeType == u"image/png")
        return bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1A\n"));
    // Bytes 4 to 7 hold the RIFF size and are not compared; the form name starts at byte 8.
    if (mimeType == u"image/webp")
        return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
    if (mimeType == u"image/heic" || mimeType == u"image/heif") {
        // An ISO media file: a box size, "ftyp", then a major brand of the HEIF family.
        static const char *const kBrands[]
            = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"};
        if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
            return false;
        // Only the major brand is compared, and both MIME types share one list, so a "mif1" file
        // passes as either.
        const QByteArray brand = bytes.mid(8, 4);
        for (const char *known : kBrands) {
            if (brand == known)
                return true;
        }
        return false;
    }
    return false;
}

}  // namespace navira
