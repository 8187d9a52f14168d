/*
 * Decides where navigation on the desk may go, as plain functions that keep no state. The route
 * table and the redirect draw on the same path constants, so a redirect target is also a listed
 * route. The lock is judged before the permissions: a locked desk gets its answer without the
 * permitted destinations being looked at.
 */
#include "core/navigation/desk_routes.h"

namespace navira {

namespace {

QString deskPathText(const char *path)
{
    return QString::fromLatin1(path);
}

}  // namespace

QList<router::Route> deskRoutes()
{
    QList<router::Route> routes;
    for (const char *path : {desk_paths::kLock,
                             desk_paths::kFrontDesk,
                             desk_paths::kSchedule,
                             desk_paths::kWaitlist,
                             desk_paths::kPatients,
                             desk_paths::kPayments,
                             desk_paths::kConflicts,
                             desk_paths::kShiftCloseout,
                             desk_paths::kSettings})
        routes.append({deskPathText(path)});
    return routes;
}

bool isOutsideShell(const QString &path)
{
    return path == QLatin1String(desk_paths::kLock);
}

std::optional<QString> deskRedirect(const QString &path,
                                    bool locked,
                                    const ShellDestinations &permitted)
{
    const bool onLock = path == QLatin1String(desk_paths::kLock);
    // The lock path itself gets no redirect here, otherwise the lock screen would be sent to
    // itself.
    if (locked)
        return onLock ? std::nullopt : std::optional(deskPathText(desk_paths::kLock));
    if (onLock)
        return deskPathText(permitted.contains(ShellDestination::frontDesk)
                                ? desk_paths::kFrontDesk
                                : desk_paths::kSettings);
    if (!permitted.contains(shellDestinationForPath(path)))
        return deskPathText(desk_paths::kSettings);
    return std::nullopt;
}

QString deskPageKeyOf(QStringView name, std::initializer_list<std::optional<QString>> values)
{
    QString key = name.toString();
    // An absent value keeps its place, so {none, "5"} after "front-desk" gives "front-desk-null-5"
    // and {"5", none} gives "front-desk-5-null".
    for (const std::optional<QString> &value : values)
        key += QLatin1Char('-') + value.value_or(QStringLiteral("null"));
    return key;
}

}  // namespace navira
