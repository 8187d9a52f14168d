#pragma once

#include "core/errors/desk_exception.h"
#include "foundation/time/instant.h"

#include <QSet>
#include <QString>

#include <optional>

namespace navira {

// What the desk actor reads of a desk_actor_grants row.
struct GrantRecord
{
    QString userId;
    QString clinicId;
    QString displayName;
    QString role;
    QString permissionsJson;
    bool isActiveActor = false;
    std::optional<Instant> activeSince;
    bool tookOverOffline = false;
};

// What the desk actor reads of a clinic_connections row.
struct ConnectionRecord
{
    QString id;
    QString clinicId;
    QString locationId;
    QString userId;
    QString role;
    QString permissionsJson;
};

// The person acting at the desk, with the grants captured for them.
struct DeskActor
{
    QString userId;
    QString displayName;
    QString role;
    // The snapshot's keys when it is valid; empty otherwise.
    QSet<QString> permissions;
    bool tookOverOffline = false;
    bool grantsValid = false;
    // Set also when the snapshot is invalid for another reason.
    std::optional<Instant> grantsExpireAt;

    static DeskActor fromRow(const GrantRecord &row, Instant now);
    // Without a name and never taken over offline.
    static DeskActor fromConnection(const ConnectionRecord &connection, Instant now);

    bool operator==(const DeskActor &) const = default;
};

// Whom and where every local action is recorded for.
struct DeskActionContext
{
    QString clinicId;
    QString locationId;
    QString connectionId;
    QString actorUserId;

    bool operator==(const DeskActionContext &) const = default;
};

// The user has no valid captured grants here; the action writes nothing.
class DeskActorGrantsMissingException : public DeskException
{
public:
    explicit DeskActorGrantsMissingException(QString userId);

    const QString &userId() const { return m_userId; }
    // "No captured grants for user <id>".
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_userId;
    std::string m_text;
};

}  // namespace navira
