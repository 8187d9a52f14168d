#include "core/navigation/desk_routes.h"

namespace navira {

namespace {

QString deskPathText(const char *path)
{
    return QString::fromLatin1(path);
}

QString pageKeyPart(const router::RouteMatch &match, const char *key)
{
    return match.queryParameter(QString::fromLatin1(key)).value_or(QStringLiteral("null"));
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

QString deskPageKey(const router::RouteMatch &match)
{
    const QString &path = match.location.path();
    if (path == QLatin1String(desk_paths::kFrontDesk))
        return QStringLiteral("front-desk-") + pageKeyPart(match, "action") + QLatin1Char('-')
               + pageKeyPart(match, "date") + QLatin1Char('-') + pageKeyPart(match, "n");
    if (path == QLatin1String(desk_paths::kSchedule)) {
        const QString day
            = match.queryParameter(QStringLiteral("date")).value_or(pageKeyPart(match, "day"));
        return QStringLiteral("schedule-") + pageKeyPart(match, "action") + QLatin1Char('-') + day
               + QLatin1Char('-') + pageKeyPart(match, "n");
    }
    if (path == QLatin1String(desk_paths::kPatients))
        return QStringLiteral("patients-")
               + match.queryParameter(QStringLiteral("q")).value_or(QString());
    // Every other page keeps one identity whatever its query; the payments screen renews itself
    // when its search changes.
    return match.pattern.isEmpty() ? path : match.pattern;
}

}  // namespace navira
