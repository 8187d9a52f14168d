/*
 * Reads the local mirror of appointments, patients and reference entries and turns it into a day
 * snapshot, a range snapshot or per-date status counts. The public loads turn clinic dates into a
 * half-open window of instants, then run the matching static function inside a database read. That
 * function takes the active connection's location first and gives back an empty result without
 * one. The day load then merges three therapist sources, weakest first, and derives the columns
 * from the result and the day's rows. Rows are decoded by column position, so the SELECT lists and
 * the decoding class must change together.
 */
#include "features/appointments/data/front_desk_cache_repository.h"

#include "core/db/reference_cache_repository.h"
#include "core/db/utc_iso_text.h"
#include "core/l10n/file_number_format.h"
#include "features/appointments/domain/appointments_texts.h"
#include "foundation/json/json.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace navira {

namespace {

// The clinics of active connections: every statement reads only their rows.
#define NAVIRA_ACTIVE_CLINICS "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1)"

// Looked up together with the clinic and the location, so loadIn reads the entry of the active
// connection's own scope.
const QString kTherapistsCacheKey = QStringLiteral("therapists");

// The active row of clinic_connections, not a database connection. Null columns arrive here as
// empty texts, so callers test for emptiness only.
struct Connection
{
    QString clinicId;
    QString locationId;
    QString locationName;
};

// Gives nothing when no connection is active. The columns are read by position and must stay in
// the order of kActiveConnection.
std::optional<Connection> activeConnection(sql::Connection &c)
{
    sql::Statement row = c.query(FrontDeskSnapshotStatements::kActiveConnection);
    if (!row.step())
        return std::nullopt;
    return Connection{row.isNull(0) ? QString() : row.text(0),
                      row.isNull(1) ? QString() : row.text(1),
                      row.isNull(2) ? QString() : row.text(2)};
}

// An empty id in the result tells loadIn that there is nothing to read, whether the connection or
// just its location is absent. A blank name is replaced by the placeholder, while any other keeps
// its spaces as stored.
FrontDeskLocation locationOf(const std::optional<Connection> &connection)
{
    if (!connection)
        return {QString(), appointments_texts::kNoLocation};
    return {connection->locationId,
            connection->locationName.trimmed().isEmpty() ? appointments_texts::kNoLocation
                                                         : connection->locationName};
}

// Keeps null apart from empty text, which lets each caller decide whether an empty value deserves
// its fallback.
std::optional<QString> optionalText(const sql::Statement &row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return row.text(column);
}

// Null counts as false and any integer other than 0 as true.
bool flag(const sql::Statement &row, int column)
{
    return !row.isNull(column) && row.int64(column) != 0;
}

// A stored instant is whole Unix seconds; anything else (a row written by hand or by an older
// build) reads as an empty text, which the row model treats as unreadable.
QString isoOfSeconds(const sql::Statement &row, int column)
{
    // The stored type is tested before the value is converted, so a text in the column is never
    // turned into some number and shown as a date.
    const sql::Value value = row.value(column);
    if (value.type() != sql::Value::Type::Integer)
        return QString();
    return db::utcIsoText(Instant::fromUnixSeconds(value.toInt64()));
}

// A window's rows as the row model. The week reads the columns of kRangeAppointmentsInWindow; the
// day reads those and, after them in kAppointmentsInWindow, its own: location, file number, visit
// type and end. A window repeats a handful of resource summaries, so each is read once per load.
class AppointmentRows
{
public:
    // Must match the statement that is stepped: week uses columns 0 to 20, day also 22 to 26.
    // Column 21, the therapist's stored name, is left to loadRangeIn.
    enum class Columns { week, day };

    explicit AppointmentRows(Columns columns) : m_columns(columns) {}

    AppointmentDemo of(const sql::Statement &row)
    {
        // The positions below follow NAVIRA_WEEK_COLUMNS counted from 0. A column put in the
        // middle of that list shifts every later index here, without a compile error.
        AppointmentDemo a;
        a.id = row.text(0);
        a.therapistId = row.text(1);
        a.startAt = isoOfSeconds(row, 2);
        // Both null and empty names become the placeholder, unlike the session goal below, where
        // an empty stored text is kept.
        const std::optional<QString> patientName = optionalText(row, 3);
        a.patientName = patientName && !patientName->isEmpty()
                            ? *patientName
                            : appointments_texts::kUnnamedPatient;
        a.sessionGoal = optionalText(row, 4).value_or(appointments_texts::kSession);
        a.durationMin = int(row.int64(5));
        a.rawStatus = row.text(6);
        a.status = appointmentStatusDemoOf(a.rawStatus);
        // The shown sync state is derived from two columns, sync_state and local_conflict_level,
        // so both have to stay in the SELECT list.
        a.sync = localSyncDemoOf(row.text(7), row.text(8));
        a.payment = paymentStateDemoOf(flag(row, 9), optionalText(row, 10));
        // patientIsMinor stays unset when the column is null, which keeps "unknown" apart from
        // "no"; isMinor folds the unknown into false.
        if (!row.isNull(11))
            a.patientIsMinor = row.int64(11) != 0;
        a.isMinor = a.patientIsMinor.value_or(false);
        if (!row.isNull(12))
            a.room = roomOf(row.text(12));
        a.isEvaluation = flag(row, 13);
        a.hasActiveConflict = flag(row, 14);
        a.conflictSummary = optionalText(row, 15);
        a.timeSlotId = optionalText(row, 16);
        // Unset means that no check-in is stored; a null read as 0 would instead show a check-in
        // at the Unix epoch.
        if (!row.isNull(17))
            a.checkedInAt = Instant::fromUnixSeconds(row.int64(17));
        a.seriesId = optionalText(row, 18);
        if (!row.isNull(19))
            a.seriesIndex = int(row.int64(19));
        a.linkGroupId = optionalText(row, 20);
        // The week's statement ends at column 21, so these reads are valid for a day row only.
        // With week columns the fields keep their defaults.
        if (m_columns == Columns::day) {
            a.locationId = row.isNull(22) ? QString() : row.text(22);
            // The display form is built from the file number and the patient id, with nulls passed
            // as empty texts. The placeholder appears when the formatter gives nothing back.
            a.fileNumber = FileNumberFormat::display(optionalText(row, 23).value_or(QString()),
                                                     optionalText(row, 24).value_or(QString()))
                               .value_or(appointments_texts::kNoFileNumber);
            a.type = row.text(25);
            a.endAt = isoOfSeconds(row, 26);
        }
        return a;
    }

private:
    const std::optional<QString> &roomOf(const QString &summary)
    {
        // A summary without a room is remembered too, as an empty optional, so it is also parsed
        // once. The returned reference points into the hash and may not outlive the next
        // insertion; the caller copies it straight into the row.
        auto room = m_roomOfSummary.constFind(summary);
        if (room == m_roomOfSummary.cend())
            room = m_roomOfSummary.insert(summary, roomOfResourceSummary(summary));
        return *room;
    }

    Columns m_columns;
    // Grows with the distinct summaries of one load and goes away with the AppointmentRows object,
    // so no room is carried over to a later load.
    QHash<QString, std::optional<QString>> m_roomOfSummary;
};

// Binds ?1 location, ?2 from and ?3 until. The parameters are numbered, so this order holds
// although the SQL text mentions ?2 first.
sql::Statement windowQuery(sql::Connection &c,
                           const char *statement,
                           const QString &locationId,
                           const ClinicDayWindow &window)
{
    return c.query(
        statement, locationId, window.from.toUnixSeconds(), window.until.toUnixSeconds());
}

// An empty list with room for the window's rows, counted first. A week's list grown row by row
// moved every appointment into fresh memory at each doubling, which cost several times the
// reading; a day's is small enough to grow for less than the count costs.
std::vector<AppointmentDemo> reservedForWindow(sql::Connection &c,
                                               const QString &locationId,
                                               const ClinicDayWindow &window)
{
    std::vector<AppointmentDemo> appointments;
    sql::Statement count = windowQuery(
        c, FrontDeskSnapshotStatements::kAppointmentCountInWindow, locationId, window);
    // The count only sizes the memory: the list could still grow past it, and without a row
    // nothing is reserved.
    if (count.step())
        appointments.reserve(std::size_t(std::max<qint64>(0, count.int64(0))));
    return appointments;
}

// The window's appointments.
std::vector<AppointmentDemo> appointmentsIn(sql::Connection &c,
                                            const QString &locationId,
                                            const ClinicDayWindow &window)
{
    std::vector<AppointmentDemo> appointments;
    // The day columns go with kAppointmentsInWindow below; the range statement has no columns 22
    // to 26 to read.
    AppointmentRows rows(AppointmentRows::Columns::day);
    sql::Statement row
        = windowQuery(c, FrontDeskSnapshotStatements::kAppointmentsInWindow, locationId, window);
    while (row.step())
        appointments.push_back(rows.of(row));
    return appointments;
}

// What one source knows of a therapist. An unset color means that columnsOf takes the palette
// color of the identifier.
struct CatalogItem
{
    QString name;
    std::optional<QString> room;
    std::optional<std::uint32_t> color;
};

// Identifiers in the order they were first put; a later put replaces the entry in place.
class TherapistCatalog
{
public:
    void put(const QString &id, CatalogItem item)
    {
        // Putting A, then B, then A again leaves the order A, B with A's second item. Only a new
        // identifier enters m_order, so the vector and the hash hold the same identifiers and none
        // appears twice.
        auto found = m_items.find(id);
        if (found == m_items.end()) {
            m_order.push_back(id);
            m_items.insert(id, std::move(item));
        } else {
            *found = std::move(item);
        }
    }
    bool contains(const QString &id) const { return m_items.contains(id); }
    const std::vector<QString> &order() const { return m_order; }
    // The identifier must be in the catalog, since the lookup result is dereferenced without a
    // test. Callers take it from order(), which guarantees that.
    const CatalogItem &at(const QString &id) const { return *m_items.find(id); }

private:
    std::vector<QString> m_order;
    QHash<QString, CatalogItem> m_items;
};

// Null, empty and all-space names become the generic therapist title; other names are returned
// trimmed.
QString nameOr(const std::optional<QString> &name)
{
    const QString trimmed = name.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? appointments_texts::kTherapist : trimmed;
}

// Rows of (identifier, name[, resource summary]) in their first-seen order: the first row of a
// trimmed identifier wins within the source.
TherapistCatalog sourceOf(sql::Connection &c,
                          const char *statement,
                          const QString &locationId,
                          bool withRoom)
{
    // withRoom may be true only for a statement that selects a third column. kPatientTherapists
    // has two, so its items carry no room.
    TherapistCatalog source;
    sql::Statement row = c.query(statement, locationId);
    while (row.step()) {
        // Trimming can make two rows equal, for example "t1" and " t1". The test below keeps the
        // first, because put would otherwise replace it with the second.
        const QString id = row.isNull(0) ? QString() : row.text(0).trimmed();
        if (id.isEmpty() || source.contains(id))
            continue;
        source.put(id,
                   {nameOr(optionalText(row, 1)),
                    withRoom ? roomOfResourceSummary(optionalText(row, 2)) : std::nullopt,
                    std::nullopt});
    }
    return source;
}

// A cached text field: text or null, anything else spoils the whole source.
struct WrongKind
{};

// A missing key and a JSON null both read as no text. A number, object or other kind throws
// WrongKind, which cachedSource catches.
std::optional<QString> cachedText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw WrongKind{};
    return json::qstring(found->get<std::string>());
}

// Stops at the first key that holds a text, even an empty one, so the keys after it are neither
// used nor checked for their kind. With display_name "A" and name 5, the result is "A" and nothing
// is thrown.
std::optional<QString> firstCachedText(const Json &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (auto text = cachedText(object, key))
            return text;
    return std::nullopt;
}

// The "therapists" reference entry; anything malformed empties this source only.
TherapistCatalog cachedSource(const std::optional<QString> &payload)
{
    TherapistCatalog source;
    if (!payload || payload->trimmed().isEmpty())
        return source;
    // A payload that does not parse, or whose top level is not an array, gives an empty catalog,
    // and the merged columns then rest on the other two sources.
    const std::optional<Json> value = json::tryParse(json::utf8(*payload));
    if (!value || !value->is_array())
        return source;
    try {
        for (const Json &element : *value) {
            // An element that is not an object is passed over and the rest are still read; a field
            // of the wrong kind inside an object is what rejects the whole entry.
            if (!element.is_object())
                continue;
            const QString id = cachedText(element, "id").value_or(QString()).trimmed();
            CatalogItem item;
            item.name = firstCachedText(element, {"display_name", "name"})
                            .value_or(appointments_texts::kTherapist);
            item.room = firstCachedText(element, {"room_label", "room", "resource_label"});
            // Without a color_hex the item has no color of its own and gets the palette's in
            // columnsOf.
            if (const auto hex = cachedText(element, "color_hex"))
                item.color = parseColorHex(*hex);
            (void)firstCachedText(element, {"short_name", "first_name"});
            // Only the kind is tested, as with the short names read above: a missing key, null,
            // true and false all pass, and the value does not filter the therapist.
            if (const auto active = element.find("is_active");
                active != element.end() && !active->is_null() && !active->is_boolean())
                throw WrongKind{};
            // Tested after the fields, so an element without an identifier still has its kinds
            // checked. A repeated identifier replaces the earlier item here, whereas sourceOf
            // keeps the first.
            if (!id.isEmpty())
                source.put(id, std::move(item));
        }
    } catch (const WrongKind &) {
        // Returns a fresh catalog rather than the partly filled one, so elements read before the
        // bad field are dropped too.
        return {};
    }
    return source;
}

// The later source wins for the whole item, not field by field: a cached therapist without a room
// replaces one that had a room from an appointment. Places already taken stay, and new identifiers
// go to the end.
void mergeInto(TherapistCatalog &catalog, const TherapistCatalog &source)
{
    for (const QString &id : source.order())
        catalog.put(id, source.at(id));
}

// Catalog therapists come first in catalog order, then those found only in the day's rows, in the
// order of their first appointment. Every appointment of the day thus has a column with its
// therapistId.
std::vector<TherapistDemo> columnsOf(const TherapistCatalog &catalog,
                                     const std::vector<AppointmentDemo> &day)
{
    std::vector<TherapistDemo> columns;
    for (const QString &id : catalog.order()) {
        const CatalogItem &item = catalog.at(id);
        columns.push_back(
            {id, item.name, item.room, item.color.value_or(therapistPaletteColor(id))});
    }
    // Keeps a therapist with several appointments from getting several columns. A blank
    // identifier, which sourceOf skips, is one that reaches this loop without being in the
    // catalog.
    QSet<QString> extra;
    for (const AppointmentDemo &a : day) {
        if (catalog.contains(a.therapistId) || extra.contains(a.therapistId))
            continue;
        extra.insert(a.therapistId);
        columns.push_back({a.therapistId,
                           appointments_texts::kTherapist,
                           std::nullopt,
                           therapistPaletteColor(a.therapistId)});
    }
    return columns;
}

}  // namespace

// Picks one row for the location, whereas NAVIRA_ACTIVE_CLINICS accepts the clinics of all active
// connections.
const char *const FrontDeskSnapshotStatements::kActiveConnection
    = "SELECT clinic_id, location_id, location_name FROM clinic_connections "
      "WHERE is_active = 1 LIMIT 1";

// The window's appointments of the location, in a stable order; the snapshots and the day counts
// read the same rows.
#define NAVIRA_APPOINTMENTS_IN_WINDOW                              \
    "FROM appointments "                                           \
    "WHERE start_at >= ?2 AND start_at < ?3 AND location_id = ?1 " \
    "AND server_deleted_at IS NULL AND clinic_id IN " NAVIRA_ACTIVE_CLINICS

// rowid settles equal starts, so two appointments at the same minute do not swap places between
// loads. The leading space separates it from the text it is pasted to.
#define NAVIRA_IN_ORDER " ORDER BY start_at, rowid"

// What the week view reads of a row, and the therapist's stored name; the day reads these first.
#define NAVIRA_WEEK_COLUMNS                                                                   \
    "id, therapist_profile_id, start_at, patient_display_name, session_goal, "                \
    "session_length_min, status, sync_state, local_conflict_level, is_paid, payment_method, " \
    "patient_is_minor, resource_summary_json, is_evaluation, has_active_conflict, "           \
    "conflict_summary, time_slot_id, checked_in_at, series_id, series_index, link_group_id, " \
    "therapist_display_name"

// The five day columns follow the shared ones and take positions 22 to 26. New day columns belong
// after end_at, so that the existing positions hold.
const char *const FrontDeskSnapshotStatements::kAppointmentsInWindow
    = "SELECT " NAVIRA_WEEK_COLUMNS
      ", location_id, patient_file_number, patient_id, type, "
      "end_at " NAVIRA_APPOINTMENTS_IN_WINDOW NAVIRA_IN_ORDER;

// Ends with therapist_display_name at position 21, which loadRangeIn reads itself.
const char *const FrontDeskSnapshotStatements::kRangeAppointmentsInWindow
    = "SELECT " NAVIRA_WEEK_COLUMNS " " NAVIRA_APPOINTMENTS_IN_WINDOW NAVIRA_IN_ORDER;

// The order by start is what lets loadDayCountsIn handle each date as one unbroken run of rows.
const char *const FrontDeskSnapshotStatements::kAppointmentStartsInWindow
    = "SELECT start_at, status " NAVIRA_APPOINTMENTS_IN_WINDOW NAVIRA_IN_ORDER;

// Shares the window's conditions with the row statements, so inside one read the count equals the
// number of rows that follow.
const char *const FrontDeskSnapshotStatements::kAppointmentCountInWindow
    = "SELECT count(*) " NAVIRA_APPOINTMENTS_IN_WINDOW;

#undef NAVIRA_WEEK_COLUMNS
#undef NAVIRA_IN_ORDER
#undef NAVIRA_APPOINTMENTS_IN_WINDOW

// The same hop along the patients' primary-therapist index: each therapist's first patient row
// at the location, in the order those rows were written.
const char *const FrontDeskSnapshotStatements::kPatientTherapists
    = "WITH RECURSIVE therapist(id) AS ("
      " SELECT MIN(primary_therapist_profile_id) FROM patients"
      " UNION ALL"
      " SELECT (SELECT MIN(primary_therapist_profile_id) FROM patients"
      "  WHERE primary_therapist_profile_id > therapist.id)"
      " FROM therapist WHERE therapist.id IS NOT NULL) "
      "SELECT p.primary_therapist_profile_id, p.primary_therapist_name "
      "FROM therapist JOIN patients AS p ON p.rowid = ("
      " SELECT q.rowid FROM patients AS q"
      " WHERE q.primary_therapist_profile_id = therapist.id AND q.location_id = ?1"
      " AND q.server_deleted_at IS NULL AND q.clinic_id IN " NAVIRA_ACTIVE_CLINICS
      " ORDER BY q.rowid LIMIT 1) "
      "ORDER BY p.rowid";

// Hops from one therapist identifier to the next along the therapist index, then takes each
// one's earliest appointment at the location: a few index seeks per therapist, whatever the
// number of appointments. The index holds equal starts in rowid order, so walking it gives the
// first of them; naming rowid in that ORDER BY would make SQLite sort every row of the therapist.
const char *const FrontDeskSnapshotStatements::kAppointmentTherapists
    = "WITH RECURSIVE therapist(id) AS ("
      " SELECT MIN(therapist_profile_id) FROM appointments"
      " UNION ALL"
      " SELECT (SELECT MIN(therapist_profile_id) FROM appointments"
      "  WHERE therapist_profile_id > therapist.id)"
      " FROM therapist WHERE therapist.id IS NOT NULL) "
      "SELECT a.therapist_profile_id, a.therapist_display_name, a.resource_summary_json "
      "FROM therapist JOIN appointments AS a ON a.rowid = ("
      " SELECT b.rowid FROM appointments AS b"
      " WHERE b.therapist_profile_id = therapist.id AND b.location_id = ?1"
      " AND b.server_deleted_at IS NULL AND b.clinic_id IN " NAVIRA_ACTIVE_CLINICS
      " ORDER BY b.start_at LIMIT 1) "
      "ORDER BY a.start_at, a.rowid";

#undef NAVIRA_ACTIVE_CLINICS

// The time may be null: each load then falls back to the process-wide server time.
MirrorFrontDeskCacheRepository::MirrorFrontDeskCacheRepository(
    std::shared_ptr<db::LocalDatabase> database, std::shared_ptr<const ServerTime> time)
    : m_database(std::move(database)), m_time(std::move(time))
{}

QCoro::Task<FrontDeskSnapshotPtr> MirrorFrontDeskCacheRepository::load(std::optional<QDate> day)
{
    const ServerTime &time = m_time ? *m_time : ServerTime::process();
    // Today is taken from the server time when the load is called, and the window runs from that
    // date up to the start of the next.
    const QDate date = day.value_or(time.serverNow().date());
    const ClinicDayWindow window = clinicDayWindow(time, date, date.addDays(1));
    // The window is captured by value because the job can run after this function's locals are
    // gone.
    return m_database->read([window](sql::Connection &c) { return loadIn(c, window); });
}

QCoro::Task<ScheduleRangeSnapshotPtr> MirrorFrontDeskCacheRepository::loadRange(QDate start,
                                                                                QDate end)
{
    const ServerTime &time = m_time ? *m_time : ServerTime::process();
    // The end date is exclusive: a week from the 1st is asked for with the 8th as its end.
    const ClinicDayWindow window = clinicDayWindow(time, start, end);
    return m_database->read([window](sql::Connection &c) { return loadRangeIn(c, window); });
}

// Runs inside one read, so the rows, the therapist sources and the cached entry are taken from the
// same job. The window must already be in instants, since no zone is applied here.
FrontDeskSnapshotPtr MirrorFrontDeskCacheRepository::loadIn(sql::Connection &c,
                                                            const ClinicDayWindow &window)
{
    const std::optional<Connection> connection = activeConnection(c);
    FrontDeskLocation location = locationOf(connection);
    // Past this test the connection is known to exist, because locationOf gives a non-empty id
    // only with one; the clinicId access further down relies on that.
    if (location.id.isEmpty())
        return std::make_shared<const FrontDeskSnapshot>(FrontDeskSnapshot::empty(location));
    std::vector<AppointmentDemo> day = appointmentsIn(c, location.id, window);
    // Sources go from weakest to strongest. If patients give A, B, appointments B, C and the cache
    // C, A, the columns come out as A, B, C, with A and C described by the cache and B by the
    // appointments.
    TherapistCatalog catalog
        = sourceOf(c, FrontDeskSnapshotStatements::kPatientTherapists, location.id, false);
    mergeInto(catalog,
              sourceOf(c, FrontDeskSnapshotStatements::kAppointmentTherapists, location.id, true));
    mergeInto(catalog,
              cachedSource(db::ReferenceCacheRepository::readIn(
                  c, kTherapistsCacheKey, connection->clinicId, location.id)));
    // Has to come before the snapshot is built, which moves the day's list and the location away.
    std::vector<TherapistDemo> columns = columnsOf(catalog, day);
    return std::make_shared<const FrontDeskSnapshot>(
        FrontDeskSnapshot{std::move(location), std::move(columns), std::move(day)});
}

QCoro::Task<ScheduleDayCountsPtr> MirrorFrontDeskCacheRepository::loadDayCounts(QDate start,
                                                                                QDate end)
{
    const ServerTime &time = m_time ? *m_time : ServerTime::process();
    const ClinicDayWindow window = clinicDayWindow(time, start, end);
    // The zone name is copied into the job along with the window, so the job does not hold on to
    // the local reference to the server time.
    return m_database->read([window, zone = time.zoneName()](sql::Connection &c) {
        return loadDayCountsIn(c, window, zone);
    });
}

ScheduleDayCountsPtr MirrorFrontDeskCacheRepository::loadDayCountsIn(sql::Connection &c,
                                                                     const ClinicDayWindow &window,
                                                                     const QString &zone)
{
    auto counts = std::make_shared<ScheduleDayCounts>();
    const std::optional<Connection> connection = activeConnection(c);
    // Without an active connection or a location the counts stay empty but the pointer is not
    // null.
    if (!connection || connection->locationId.isEmpty())
        return counts;
    sql::Statement row = c.query(FrontDeskSnapshotStatements::kAppointmentStartsInWindow,
                                 connection->locationId,
                                 window.from.toUnixSeconds(),
                                 window.until.toUnixSeconds());
    ClinicDateOfInstants dates(zone);
    // Points at the counts of the current date. It is set anew whenever byStatus gains or looks up
    // an entry, so it never outlives a change of that container.
    std::map<QString, int> *day = nullptr;
    QDate dayDate;
    while (row.step()) {
        // A start that is not whole seconds has no readable start in a snapshot either.
        const sql::Value start = row.value(0);
        if (start.type() != sql::Value::Type::Integer)
            continue;
        const QDate date = dates.dateOf(Instant::fromUnixSeconds(start.toInt64()));
        // Looks up the map only when the date changes: three starts on one day and two on the next
        // cost two lookups instead of five. The null test covers the first row.
        if (!day || date != dayDate) {
            day = &counts->byStatus[date];
            dayDate = date;
        }
        // A status seen for the first time on a date starts from 0, so the raw status needs no
        // list of known values.
        ++(*day)[row.text(1)];
    }
    return counts;
}

ScheduleRangeSnapshotPtr MirrorFrontDeskCacheRepository::loadRangeIn(sql::Connection &c,
                                                                     const ClinicDayWindow &window)
{
    const std::optional<Connection> connection = activeConnection(c);
    if (!connection || connection->locationId.isEmpty())
        return ScheduleRangeSnapshot::empty();
    auto range = std::make_shared<ScheduleRangeSnapshot>();
    // Counted in the same read as the rows below, with the same location and window.
    range->appointments = reservedForWindow(c, connection->locationId, window);
    AppointmentRows rows(AppointmentRows::Columns::week);
    sql::Statement row = windowQuery(
        c, FrontDeskSnapshotStatements::kRangeAppointmentsInWindow, connection->locationId, window);
    // Each therapist's latest stored name that is not blank (rows come by start): kept per row
    // in a hash, put into the ordered maps once per therapist.
    QHash<QString, QString> latestName;
    while (row.step()) {
        range->appointments.push_back(rows.of(row));
        // Refers into the element just appended and is used only until the next push_back, which
        // may move the list.
        const QString &id = range->appointments.back().therapistId;
        // An entry is made even when no name is stored, so that the loop at the end still gives
        // this therapist a color.
        auto name = latestName.find(id);
        if (name == latestName.end())
            name = latestName.insert(id, QString());
        if (row.isNull(21))
            continue;
        // Rows come by start, so a later name overwrites an earlier one and a blank leaves it
        // alone: "A", blank, "B" ends as "B", and "A", blank ends as "A".
        if (const QString stored = row.text(21).trimmed(); !stored.isEmpty())
            *name = stored;
    }
    // A therapist whose names were all null or blank is left out of therapistNames but still gets
    // a palette color. The hash has no fixed order, which does no harm as the target maps sort by
    // key.
    for (auto it = latestName.cbegin(); it != latestName.cend(); ++it) {
        if (!it.value().isEmpty())
            range->therapistNames.emplace(it.key(), it.value());
        range->therapistColors.emplace(it.key(), therapistPaletteColor(it.key()));
    }
    return range;
}

}  // namespace navira
