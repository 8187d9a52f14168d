/*
 * Checks the chain from a person's granted keys to what the desk shows and allows. Keys are
 * matched against a required key, mapped to shell destinations, and looked up per action type
 * through a table. The acting person becomes a snapshot of keys plus a validity flag, and the
 * providers answer from that snapshot. Wherever the permissions are unknown, failed, empty or
 * expired, the expected answer is the settings page alone and no action.
 */
#include "core/permissions/permission_providers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <set>

namespace navira {
namespace {

using D = ShellDestination;
using Snapshot = state::AsyncValue<OperatorPermissionSnapshot>;

// Builds a set from literals without trimming or changing case, so the tables below can hold
// deliberately odd keys.
PermissionSet keys(std::initializer_list<const char *> list)
{
    PermissionSet out;
    for (const char *key : list)
        out.insert(QString::fromUtf8(key));
    return out;
}

TEST(DeskPermissionsTest, HoldsPermission)
{
    struct Case
    {
        PermissionSet permissions;
        const char *key;
        bool held;
    };
    // A blank requirement is met by any non-empty set, yet an empty set does not meet even that. A
    // wildcard covers what follows its dot at any depth: "billing.*" holds
    // "billing.payment.create", but "appointment.*" holds neither "appointments.create" nor
    // "appointment". Comparison is case-sensitive, and a granted key with a leading space matches
    // nothing. A bare "billing" is no wildcard.
    const Case cases[] = {
        {keys({}), "", false},
        {keys({}), "appointment.create", false},
        {keys({"patient.read"}), "", true},
        {keys({"patient.read"}), "   ", true},
        {keys({"*"}), "billing.create", true},
        {keys({"appointment.*"}), "appointment.create", true},
        {keys({"appointment.*"}), "appointment.close", true},
        {keys({"appointment.*"}), "appointments.create", false},
        {keys({"appointment.*"}), "appointment", false},
        {keys({"appointment.create"}), "appointment.create", true},
        {keys({"appointment.create"}), "Appointment.create", false},
        {keys({" appointment.create"}), "appointment.create", false},
        {keys({"billing.*"}), "billing.payment.create", true},
        {keys({"billing"}), "billing.create", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(holdsPermission(c.permissions, QString::fromUtf8(c.key)), c.held);
    }
}

TEST(DeskPermissionsTest, PermissionsToDestinations)
{
    struct Case
    {
        PermissionSet permissions;
        ShellDestinations expected;
    };
    // Settings is present in each row, even for an empty set. An area prefix with its dot is
    // enough to open the area's pages, which is why "time_slot." works like a full key. Conflicts
    // follows narrower rules: "availability.create", "billing.create" and "clinic.manage" open it,
    // while "appointment.*" and "billing.payment.create" do not. So a wildcard for one area should
    // not be assumed to open conflicts, although "*" does.
    const Case cases[] = {
        {keys({}), {D::settings}},
        {keys({"*"}),
         {D::frontDesk, D::schedule, D::patients, D::payments, D::conflicts, D::settings}},
        {keys({"appointment.*"}), {D::settings, D::frontDesk, D::schedule}},
        {keys({"time_slot."}), {D::settings, D::frontDesk, D::schedule}},
        {keys({"waitlist.read"}), {D::settings, D::frontDesk, D::schedule}},
        {keys({"availability.create"}), {D::settings, D::frontDesk, D::schedule, D::conflicts}},
        {keys({"clinic.manage"}), {D::settings, D::conflicts}},
        {keys({"patient.read"}), {D::settings, D::patients}},
        {keys({"billing.payment.create"}), {D::settings, D::payments}},
        {keys({"billing.create"}), {D::settings, D::payments, D::conflicts}},
        {keys({"day_note.archive"}), {D::settings, D::conflicts}},
        {keys({".create"}), {D::settings}},
        {keys({"appointment."}), {D::settings, D::frontDesk, D::schedule}},
        {keys({"patient.*"}), {D::settings, D::patients}},
        {keys({"report.create"}), {D::settings}},
    };
    for (const Case &c : cases) {
        // Names the failing row by its keys, since the assertion line is shared by the whole
        // table.
        SCOPED_TRACE(
            QStringList(c.permissions.begin(), c.permissions.end()).join(',').toStdString());
        EXPECT_EQ(permissionsToDestinations(c.permissions), c.expected);
    }
}

TEST(DeskPermissionsTest, TheActionTableHas27DistinctTypesEachUnderItsArea)
{
    std::set<QString> types;
    for (const DeskActionPermission &row : kDeskActionPermissions) {
        types.insert(QString::fromLatin1(row.actionType));
        // Looking a row up by its own type must give back its own key, so a second row with the
        // same type and another key would fail here.
        EXPECT_EQ(deskActionPermissionKey(QString::fromLatin1(row.actionType)),
                  QString::fromLatin1(row.key));
    }
    // The set drops repeats, so a duplicated type would bring the size below 27.
    EXPECT_EQ(types.size(), 27u);

    // The verb in a type does not determine its key: ArchiveDayNote needs "day_note.update" and
    // BulkShiftAppointments needs "appointment.close". Adding an action therefore means choosing
    // its key explicitly.
    const std::pair<const char *, const char *> samples[] = {
        {"ArchiveDayNote", "day_note.update"},
        {"BulkShiftAppointments", "appointment.close"},
        {"ConvertWaitlistEntry", "waitlist.execute"},
        {"CreatePatientCall", "patient.create"},
        {"RecordAppointmentCounterPayment", "billing.create"},
        {"RegisterPatientFile", "patient.create"},
        {"SwapAppointmentTherapist", "appointment.update"},
        {"UpdatePatient", "patient.update"},
    };
    for (const auto &[type, key] : samples)
        EXPECT_EQ(deskActionPermissionKey(QString::fromLatin1(type)), QString::fromLatin1(key));
    // Unknown types have no key at all, and the lookup is case-sensitive.
    EXPECT_EQ(deskActionPermissionKey(QStringLiteral("DeletePatient")), std::nullopt);
    EXPECT_EQ(deskActionPermissionKey(QStringLiteral("createpatient")), std::nullopt);
}

TEST(DeskPermissionsTest, EachPageHasOneRule)
{
    // Paths are matched whole, so "/front-desk/x" does not inherit the rule of "/front-desk".
    // Anything unknown falls back to settings, the destination that needs no permission.
    const std::pair<const char *, D> cases[] = {
        {"/front-desk", D::frontDesk},
        {"/waitlist", D::frontDesk},
        {"/schedule", D::schedule},
        {"/patients", D::patients},
        {"/payments", D::payments},
        {"/shift-closeout", D::payments},
        {"/conflicts", D::conflicts},
        {"/settings", D::settings},
        {"/lock", D::settings},
        {"/nowhere", D::settings},
        {"/front-desk/x", D::settings},
    };
    for (const auto &[path, destination] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(shellDestinationForPath(QString::fromLatin1(path)), destination);
    }
}

DeskActor actorWith(PermissionSet permissions, bool grantsValid)
{
    DeskActor actor;
    actor.userId = QStringLiteral("u1");
    actor.permissions = std::move(permissions);
    actor.grantsValid = grantsValid;
    return actor;
}

TEST(DeskPermissionsTest, TheSnapshotFollowsTheDeskActor)
{
    // A default actor means it is not yet known who acts, which is loading. Once that is known and
    // nobody acts, the answer is a finished, empty snapshot.
    EXPECT_TRUE(operatorPermissionsOf(ActiveDeskActor{}).isLoading());
    EXPECT_EQ(operatorPermissionsOf(ActiveDeskActor{true, std::nullopt}),
              Snapshot::data(OperatorPermissionSnapshot::empty()));
    // Expired grants keep their keys in the snapshot; the flag alone takes away their effect.
    EXPECT_EQ(operatorPermissionsOf(ActiveDeskActor{true, actorWith(keys({"*"}), false)}),
              Snapshot::data(OperatorPermissionSnapshot{keys({"*"}), false}));

    const OperatorPermissionSnapshot expired{keys({"*"}), false};
    // Even "*" holds nothing while the flag is false, because validity outranks the keys.
    EXPECT_FALSE(expired.holds(QStringLiteral("patient.read")));
    EXPECT_FALSE(OperatorPermissionSnapshot::empty().holds(QString()));
}

// The providers over each state of the acting person's permissions.
TEST(DeskPermissionsTest, ProvidersAnswerFromTheSnapshot)
{
    struct Case
    {
        const char *name;
        Snapshot snapshot;
        ShellDestinations destinations;
        std::vector<std::pair<const char *, bool>> may;
    };
    // The failed case carries an earlier snapshot with "*" and valid grants, and must still allow
    // nothing: an old value is not to be used after an error. DeletePatient stays false even for
    // "*" because that type has no key in the action table. ConvertWaitlistEntry is allowed by
    // "waitlist.*" through its key "waitlist.execute".
    const Case cases[] = {
        {"loading", Snapshot::loading(), {D::settings}, {{"CreatePatient", false}}},
        {"failed",
         Snapshot::error(std::make_exception_ptr(std::runtime_error("x")),
                         OperatorPermissionSnapshot{keys({"*"}), true}),
         {D::settings},
         {{"CreatePatient", false}}},
        {"nobody acts", Snapshot::data({}), {D::settings}, {{"CreatePatient", false}}},
        {"everything but expired",
         Snapshot::data({keys({"*"}), false}),
         {D::settings},
         {{"CreatePatient", false}, {"CancelAppointment", false}}},
        {"everything",
         Snapshot::data({keys({"*"}), true}),
         {D::frontDesk, D::schedule, D::patients, D::payments, D::conflicts, D::settings},
         {{"CreatePatient", true},
          {"RecordAppointmentCounterPayment", true},
          {"DeletePatient", false}}},
        {"reads patients",
         Snapshot::data({keys({"patient.read"}), true}),
         {D::settings, D::patients},
         {{"CreatePatient", false}, {"UpdatePatient", false}}},
        {"manages waitlist",
         Snapshot::data({keys({"waitlist.*"}), true}),
         {D::settings, D::frontDesk, D::schedule},
         {{"ConvertWaitlistEntry", true}, {"CreateAppointment", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh container for each case keeps provider values cached for one snapshot from
        // answering for the next.
        state::ProviderContainer container;
        container.overrideWithValue(operatorPermissionsProvider, c.snapshot);
        EXPECT_EQ(container.read(shellPermissionsProvider), c.destinations);
        for (const auto &[type, expected] : c.may) {
            SCOPED_TRACE(type);
            EXPECT_EQ(container.read(deskMayProvider(QString::fromLatin1(type))), expected);
        }
    }
}

}  // namespace
}  // namespace navira
