#pragma once

#include "foundation/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace navira {

// A draft that the action contract refuses. The message is an English diagnostic (features and
// tests match it); it names fields and rules, never payload values. Only the unknown action type
// carries the offending value, which is a type name and not data.
class DesktopActionContractError : public std::invalid_argument
{
public:
    explicit DesktopActionContractError(const std::string &message,
                                        std::optional<QString> argumentName = std::nullopt,
                                        std::optional<QString> invalidValue = std::nullopt);

    const std::optional<QString> &argumentName() const { return m_argumentName; }
    const std::optional<QString> &invalidValue() const { return m_invalidValue; }

private:
    std::optional<QString> m_argumentName;
    std::optional<QString> m_invalidValue;
};

// The fixed contract of the offline actions the workstation may queue for the server. Pure: it
// reads no database and keeps no state.
class DesktopActionContract
{
public:
    // Returns when the draft conforms; throws DesktopActionContractError at the first violation,
    // checked in a fixed order: action type, entity type, unexpected fields (in payload order),
    // missing fields, the action type's value rules, then the notification options.
    static void validate(const QString &actionType,
                         const QString &entityType,
                         const json::Json &payload);

    // Whether the action makes a new record and names it as its own entity, the one record a
    // server's identifier map may re-key for it.
    static bool createsItsEntity(const QString &actionType);
    // Those action types.
    static const QStringList &creatingActionTypes();

    // The entity type an action type acts on; none for an unknown action type.
    static std::optional<QString> entityTypeOf(const QString &actionType);

    // Shape checks of the two nested objects; both accept a missing or null value.
    static void validateOverride(const json::Json *value);
    static void validateNotifications(const json::Json *value);

    // Present: not null and, for text, not blank after trimming white space.
    static bool present(const json::Json *value);
};

}  // namespace navira
