#pragma once

// The workspace's row models: one appointment of the mirror as the views show it, one therapist
// column, and the immutable day and range snapshots built from them.

#include "core/domain/appointment_status_ui.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

enum class AppointmentStatusDemo { confirmed, done, noShow, cancelled };
enum class LocalSyncDemo { synced, pending, conflict };
enum class PaymentStateDemo { paid, cash, unpaid };

// The workspace status of a stored status code; unknown codes read as confirmed.
AppointmentStatusDemo appointmentStatusDemoOf(const QString &status);
// The server status a workspace status stands for: confirmed, completed, no-show, and a
// cancellation (by the clinic, as one that names nobody).
AppointmentStatusUi standInStatusOf(AppointmentStatusDemo status);
// Any conflict level but "NONE" is a conflict; otherwise the sync state decides.
LocalSyncDemo localSyncDemoOf(const QString &syncState, const QString &conflictLevel);
PaymentStateDemo paymentStateDemoOf(bool isPaid, const std::optional<QString> &paymentMethod);
// The room label of a resource summary (a JSON object, or a list whose first object with a
// label gives it); none for anything unreadable.
std::optional<QString> roomOfResourceSummary(const std::optional<QString> &json);

// Fallback length of an appointment whose own length is unknown.
inline constexpr int kDefaultSessionMinutes = 45;

struct AppointmentDemo
{
    QString locationId;
    QString id;
    QString therapistId;
    QString startAt;  // UTC ISO-8601 with milliseconds and "Z"
    QString patientName;
    QString fileNumber;
    QString sessionGoal;
    int durationMin = 0;
    AppointmentStatusDemo status = AppointmentStatusDemo::confirmed;
    LocalSyncDemo sync = LocalSyncDemo::synced;
    PaymentStateDemo payment = PaymentStateDemo::unpaid;
    QString rawStatus;
    bool isMinor = false;
    QString type;
    std::optional<QString> room;
    QString endAt;
    bool isEvaluation = false;
    bool hasActiveConflict = false;
    std::optional<QString> conflictSummary;
    std::optional<bool> patientIsMinor;
    std::optional<QString> timeSlotId;
    std::optional<Instant> checkedInAt;
    std::optional<QString> seriesId;
    std::optional<int> seriesIndex;
    std::optional<QString> linkGroupId;

    bool operator==(const AppointmentDemo &) const = default;

    std::optional<Instant> startInstant() const;
    // endAt, else the start plus the length (45 minutes when the length is not positive).
    std::optional<Instant> endInstant() const;
    // The start's minute of the day, its "HH:MM" and its "YYYY-MM-DD" in a zone; none when the
    // start cannot be read.
    std::optional<int> clinicMinuteOfDay(const QString &zone) const;
    std::optional<QString> clinicStartHm(const QString &zone) const;
    std::optional<QString> clinicDateIso(const QString &zone) const;
};

struct TherapistDemo
{
    QString id;
    QString name;
    std::optional<QString> room;
    std::uint32_t color = 0;  // ARGB

    bool operator==(const TherapistDemo &) const = default;
};

struct FrontDeskLocation
{
    QString id;
    QString name;

    bool operator==(const FrontDeskLocation &) const = default;
};

struct FrontDeskSnapshot
{
    FrontDeskLocation location;
    std::vector<TherapistDemo> therapists;
    std::vector<AppointmentDemo> appointments;  // by start

    bool operator==(const FrontDeskSnapshot &) const = default;

    static FrontDeskSnapshot empty(FrontDeskLocation location)
    {
        return {std::move(location), {}, {}};
    }
};

// The clinic date in a zone of instants that mostly come in order: the zone is asked once per
// day instead of once per instant.
class ClinicDateOfInstants
{
public:
    explicit ClinicDateOfInstants(QString zone);
    QDate dateOf(Instant instant);

private:
    QString m_zone;
    QTimeZone m_location;
    QDate m_day;
    Instant m_dayStart;
    Instant m_dayEnd;
};

struct ScheduleRangeSnapshot
{
    std::vector<AppointmentDemo> appointments;  // by start
    std::map<QString, QString> therapistNames;
    std::map<QString, std::uint32_t> therapistColors;

    bool operator==(const ScheduleRangeSnapshot &) const = default;

    // Appointments per clinic date in `zone`, of those `filter` accepts (all without one).
    std::map<QDate, int> countByDay(const QString &zone,
                                    const std::function<bool(const AppointmentDemo &)> &filter
                                    = {}) const;

    // The one shared empty range.
    static const std::shared_ptr<const ScheduleRangeSnapshot> &empty();
};

// A run of days counted without building its appointments: the appointments per clinic date and
// raw status, what the month view shows.
struct ScheduleDayCounts
{
    std::map<QDate, std::map<QString, int>> byStatus;

    bool operator==(const ScheduleDayCounts &) const = default;

    // What ScheduleRangeSnapshot::countByDay gives for the same range and zone with a filter
    // that keeps the appointments whose raw status is in `statuses` (all when it is empty).
    std::map<QDate, int> countByDay(const QSet<QString> &statuses = {}) const;
};

// Snapshots are shared, never changed after they are made.
using FrontDeskSnapshotPtr = std::shared_ptr<const FrontDeskSnapshot>;
using ScheduleRangeSnapshotPtr = std::shared_ptr<const ScheduleRangeSnapshot>;
using ScheduleDayCountsPtr = std::shared_ptr<const ScheduleDayCounts>;

// The five colours a therapist without a colour of its own is drawn in.
inline constexpr std::uint32_t kTherapistPalette[5]
    = {0xFF14B8A6u, 0xFF3B82F6u, 0xFFF97316u, 0xFF8B5CF6u, 0xFF22C55Eu};
// The palette colour of a therapist identifier: the same in every snapshot and every run.
std::uint32_t therapistPaletteColor(const QString &therapistId);
// A cached "color_hex": "#RRGGBB" (opaque) or "AARRGGBB", "#" optional; none otherwise.
std::optional<std::uint32_t> parseColorHex(const QString &text);

// The sync badge of a row: synced reads "همگام" (success), pending "محلی" (caution), conflict
// "نیاز به بررسی" (danger).
enum class SyncBadgeTone { success, caution, danger };
struct SyncBadgeMark
{
    QString label;
    SyncBadgeTone tone = SyncBadgeTone::success;
    QString accessibleName;

    bool operator==(const SyncBadgeMark &) const = default;
};
SyncBadgeMark appointmentSyncBadgeMark(LocalSyncDemo sync);

}  // namespace navira
