/*
 * Decides from a set of permission keys which parts of the shell open and which actions are
 * allowed. Keys are dotted text such as "patient.create", compared case-sensitively. Destinations
 * are chosen by broad prefixes, so any key of an area opens its page, while an action needs its
 * exact key, an area wildcard or "*". An action is checked in two steps: deskActionPermissionKey
 * gives the key for its type, and the snapshot's holds() tests that key against the grants.
 */
#include "core/permissions/desk_permissions.h"

#include <QStringList>

#include <utility>

namespace navira {

namespace {

// The prefixes passed in end with a dot, which keeps areas apart: "patient." matches
// "patient.view" and "patient.*" but not "patients.view".
bool keyFallsUnder(const QString &key, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes)
        if (key.startsWith(prefix) || key == prefix)
            return true;
    return false;
}

bool anyKeyFallsUnder(const PermissionSet &permissions, const QStringList &prefixes)
{
    for (const QString &key : permissions)
        if (keyFallsUnder(key, prefixes))
            return true;
    return false;
}

// A two-part key naming an area the desk changes offline and a verb that changes it; wildcards
// and deeper keys do not count.
bool hasOfflineMutationPermission(const PermissionSet &permissions)
{
    static const QStringList areas{QStringLiteral("appointment"),
                                   QStringLiteral("availability"),
                                   QStringLiteral("patient"),
                                   QStringLiteral("day_note"),
                                   QStringLiteral("waitlist"),
                                   QStringLiteral("billing"),
                                   QStringLiteral("clinic")};
    static const QStringList verbs{QStringLiteral("create"),
                                   QStringLiteral("update"),
                                   QStringLiteral("delete"),
                                   QStringLiteral("archive"),
                                   QStringLiteral("close"),
                                   QStringLiteral("execute"),
                                   QStringLiteral("manage")};
    for (const QString &key : permissions) {
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        // Skips keys with no dot (index -1), a leading dot or a trailing dot, so both halves below
        // are non-empty.
        if (dot <= 0 || dot == key.size() - 1)
            continue;
        // The split is at the first dot. "billing.invoice.create" leaves "invoice.create" as the
        // verb and "patient.*" leaves "*", and neither is in the list.
        if (areas.contains(key.left(dot)) && verbs.contains(key.mid(dot + 1)))
            return true;
    }
    return false;
}

}  // namespace

// The size must be raised with each added row, or the initializer no longer compiles. Each key
// here pairs an area and a verb listed in hasOfflineMutationPermission, so a user granted one of
// them by name also gets the conflicts page; a new key outside those lists would break that. The
// verb does not always follow the action's name: confirming, checking in and rescheduling need
// "appointment.close", while swapping the therapist needs "appointment.update".
const std::array<DeskActionPermission, 27> kDeskActionPermissions{{
    {"ArchiveDayNote", "day_note.update"},
    {"BulkShiftAppointments", "appointment.close"},
    {"CancelAppointment", "appointment.close"},
    {"CancelWaitlistEntry", "waitlist.update"},
    {"CheckInAppointment", "appointment.close"},
    {"CompleteAppointment", "appointment.close"},
    {"ConfirmAppointment", "appointment.close"},
    {"ConvertWaitlistEntry", "waitlist.execute"},
    {"CreateAppointment", "appointment.create"},
    {"CreateAvailabilityException", "availability.create"},
    {"CreateDayNote", "day_note.create"},
    {"CreatePatient", "patient.create"},
    {"CreatePatientCall", "patient.create"},
    {"CreateWaitlistEntry", "waitlist.create"},
    {"DeclineWaitlistEntry", "waitlist.update"},
    {"LogWaitlistContact", "waitlist.update"},
    {"NoShowAppointment", "appointment.close"},
    {"OfferWaitlistSlot", "waitlist.update"},
    {"RecordAppointmentCounterPayment", "billing.create"},
    {"RegisterPatientFile", "patient.create"},
    {"RequeueWaitlistEntry", "waitlist.update"},
    {"RescheduleAppointment", "appointment.close"},
    {"SwapAppointmentTherapist", "appointment.update"},
    {"TransitionAppointment", "appointment.update"},
    {"UndoCheckInAppointment", "appointment.close"},
    {"UpdateDayNote", "day_note.update"},
    {"UpdatePatient", "patient.update"},
}};

ShellDestination shellDestinationForPath(const QString &path)
{
    static const std::array<std::pair<const char *, ShellDestination>, 7> kPageRules{{
        {"/front-desk", ShellDestination::frontDesk},
        {"/waitlist", ShellDestination::frontDesk},
        {"/schedule", ShellDestination::schedule},
        {"/patients", ShellDestination::patients},
        {"/payments", ShellDestination::payments},
        {"/shift-closeout", ShellDestination::payments},
        {"/conflicts", ShellDestination::conflicts},
    }};
    // Matches whole paths only, so "/patients/12" or "/patients/" falls through to settings like
    // any unknown path.
    for (const auto &[page, destination] : kPageRules)
        if (path == QLatin1String(page))
            return destination;
    return ShellDestination::settings;
}

ShellDestinations permissionsToDestinations(const PermissionSet &permissions)
{
    if (permissions.isEmpty())
        return {ShellDestination::settings};
    // Handled on its own because "*" starts with none of the prefixes below and would otherwise
    // open settings alone.
    if (permissions.contains(QStringLiteral("*")))
        return {ShellDestination::frontDesk,
                ShellDestination::schedule,
                ShellDestination::patients,
                ShellDestination::payments,
                ShellDestination::conflicts,
                ShellDestination::settings};
    // Settings is open to everyone; the rest is added by area. For example, "waitlist.update" with
    // "billing.view" gives settings, front desk, schedule and payments, plus conflicts because of
    // the update.
    ShellDestinations out{ShellDestination::settings};
    static const QStringList scheduling{QStringLiteral("appointment."),
                                        QStringLiteral("availability."),
                                        QStringLiteral("time_slot."),
                                        QStringLiteral("waitlist.")};
    if (anyKeyFallsUnder(permissions, scheduling)) {
        out.insert(ShellDestination::frontDesk);
        out.insert(ShellDestination::schedule);
    }
    if (anyKeyFallsUnder(permissions, {QStringLiteral("patient.")}))
        out.insert(ShellDestination::patients);
    if (anyKeyFallsUnder(permissions, {QStringLiteral("billing.")}))
        out.insert(ShellDestination::payments);
    // Viewing rights are not enough here: "appointment.view" opens the schedule but not conflicts.
    // Nor does "time_slot.update", whose area is not among those changed offline.
    if (hasOfflineMutationPermission(permissions))
        out.insert(ShellDestination::conflicts);
    return out;
}

bool holdsPermission(const PermissionSet &permissions, const QString &key)
{
    // This test comes before the blank-key one, so an empty set holds nothing, while any other set
    // holds a blank key.
    if (permissions.isEmpty())
        return false;
    if (key.trimmed().isEmpty())
        return true;
    if (permissions.contains(QStringLiteral("*")))
        return true;
    for (const QString &granted : permissions) {
        if (granted == key)
            return true;
        // Dropping only the star keeps the dot: "patient.*" becomes "patient.", which covers
        // "patient.create" and deeper keys such as "patient.file.view", but not "patients.create".
        if (granted.endsWith(QLatin1String(".*")) && key.startsWith(granted.chopped(1)))
            return true;
    }
    return false;
}

bool OperatorPermissionSnapshot::holds(const QString &key) const
{
    // Invalid grants refuse every key, a blank one and those covered by "*" included.
    return grantsValid && holdsPermission(permissions, key);
}

std::optional<QString> deskActionPermissionKey(const QString &actionType)
{
    // An action type without a row yields no key, which differs from a blank key: holdsPermission
    // would accept a blank one, so callers must handle the empty result themselves.
    for (const DeskActionPermission &row : kDeskActionPermissions)
        if (actionType == QLatin1String(row.actionType))
            return QString::fromLatin1(row.key);
    return std::nullopt;
}

}  // namespace navira
