#pragma once

#include "core/session/session_record_store.h"

#include <QString>

#include <QCoroTask>

#include <memory>

namespace navira {

// Removes saved accounts whose token version went stale. Works on the stored objects as they
// are, so keys this desk does not know survive its rewrite; writes only when it removed one.
class OfflineCredentialStore
{
public:
    explicit OfflineCredentialStore(std::shared_ptr<platform::SecureStorage> storage);

    // Removes the account of `userId` unless it was saved with `tokenVersion` (an account
    // without a version is stale). Nothing stored is nothing to remove; a list that is not a
    // JSON array fails with StoredRecordException and stays as stored. True when it removed.
    QCoro::Task<bool> invalidate(QString userId, qint64 tokenVersion);

private:
    SessionRecordStore m_records;
};

}  // namespace navira
