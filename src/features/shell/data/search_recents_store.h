#pragma once

// The last searches of this workstation: one row of the reference cache ("search_recents"), a
// JSON array of texts, newest first. The row belongs to the workstation, not to a clinic: it is
// read by its key alone and keeps the clinic and location of its first write.

#include "core/db/local_database.h"
#include "foundation/sql/connection.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace navira {

inline const QString kSearchRecentsKey = QStringLiteral("search_recents");
inline constexpr int kSearchRecentsLimit = 8;

class SearchRecentsStore
{
public:
    SearchRecentsStore(std::shared_ptr<db::LocalDatabase> database,
                       std::shared_ptr<const Clock> clock);

    // The stored list; a missing or damaged row reads as empty.
    QCoro::Task<QStringList> load();
    // Stores the trimmed query as the newest entry (moving it to the front when present, at most
    // eight) and returns the new list. A blank query writes nothing. A failing write throws.
    QCoro::Task<QStringList> push(QString query);

    static QStringList loadIn(sql::Connection &connection);
    static QStringList pushIn(sql::Connection &connection, const QString &query, Instant now);
    // The entries of a stored payload: the strings of a JSON array, in order.
    static QStringList parseRecents(const QString &payload);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
};

}  // namespace navira
