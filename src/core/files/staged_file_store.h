#pragma once

// Documents a receptionist adds are kept here, sealed, until the uploader has sent them: one file
// per document in the "staged_files" folder of the application support folder, named
// "<document id>.blob" and holding a 12-byte nonce, the 16-byte Poly1305 tag and the
// ChaCha20-Poly1305 ciphertext under a fixed associated-data label. The 32-byte key lives in the
// secret store under "staged_file_key_v1" as padded Base64url text.
//
// Only the store's own copies are ever read or deleted: a path is used only when it names a
// "<uuid>.blob" file (not a link) directly inside the store's folder once every link and ".." is
// resolved. Any other path counts as missing.

#include "core/errors/desk_exception.h"
#include "foundation/platform/secure_storage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

inline constexpr qint64 kStagedFileSizeLimit = 26'214'400;  // 25 MiB
inline constexpr qsizetype kStagedFileHeaderSize = 28;      // nonce and tag

// The result of sealing one document.
struct StagedBlob
{
    QString path;
    QString digest;  // SHA-256 of the plain bytes, lower-case hex
    qint64 length = 0;

    bool operator==(const StagedBlob &) const = default;
};

// A sealed copy that cannot be opened: "missing", "truncated" or "unsealable".
class StagedFileUnreadable : public DeskException
{
public:
    explicit StagedFileUnreadable(QString reason);
    const QString &reason() const { return message(); }
    // "StagedFileUnreadable(<reason>)".
    QString text() const;
};

class StagedFileStore
{
public:
    static constexpr const char *kFolderName = "staged_files";
    static constexpr const char *kKeyEntry = "staged_file_key_v1";
    // The associated data of every sealing; fixed for the life of the stored copies.
    static constexpr const char *kAssociatedData = "navira-desk-staged-file-v1";

    // `supportFolder` resolves the application support folder.
    StagedFileStore(std::function<QString()> supportFolder,
                    std::shared_ptr<platform::SecureStorage> secrets);

    // Seals `bytes` as "<id>.blob", replacing a copy of that name, and flushes it to disk. The id
    // must be a UUID text (std::invalid_argument otherwise). A stored key of the wrong length is
    // replaced first, and every earlier copy goes with it.
    QCoro::Task<StagedBlob> put(QString id, QByteArray bytes);
    // The plain bytes, or StagedFileUnreadable.
    QCoro::Task<QByteArray> read(QString path);
    // Deletes the copy when it is one of the store's own; file-system errors are ignored.
    QCoro::Task<> evict(QString path);
    // Deletes the folder and the key entry; logs its failures and never throws.
    QCoro::Task<> evictAll();
    // The folder, created with its parents when missing; refused (DeskStateException) when a link
    // or a file stands in its place.
    QString directory() const;

    // Whether `path` names one of the store's own sealed copies (see above).
    bool ownsPath(const QString &path) const;
    // The document identifiers of the copies in the folder, and where a document's copy is.
    QStringList copyIds() const;
    QString copyPath(const QString &id) const;

    // The accepted document types by the lower-cased extension of the file name: pdf, jpg, jpeg,
    // png, webp, heic, heif. None for any other extension and for a name without one (a leading
    // dot starts no extension).
    static std::optional<QString> mimeTypeFor(const QString &fileName);
    // Whether the first bytes of a document agree with its type: a PDF opens with "%PDF-" (after
    // at most a byte-order mark and white space), JPEG, PNG, WebP and HEIC/HEIF with their
    // signatures. Any other type never matches.
    static bool contentMatchesType(const QString &mimeType, const QByteArray &bytes);

private:
    QCoro::Task<QByteArray> obtainKey();
    QString folderPath() const;

    std::function<QString()> m_supportFolder;
    std::shared_ptr<platform::SecureStorage> m_secrets;
};

}  // namespace navira
