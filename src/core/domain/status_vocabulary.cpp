/*
 * Maps the server's codes for appointments, patients, payments and staff roles to Persian labels,
 * colour roles and flags through static tables. The two status enums index their tables directly,
 * and parsing walks the list of enum values comparing codes, so enum, list and table must change
 * together. Payment methods and the statuses of other records have no enum and go through wordFor,
 * while roles are found by a contained word. A code that matches nothing gives an empty optional
 * or a fallback word.
 */
#include "core/domain/appointment_status_ui.h"
#include "core/domain/domain_texts.h"
#include "core/domain/patient_status_ui.h"
#include "core/domain/payment_method_label.h"
#include "core/domain/role_label.h"

#include <utility>

namespace navira {

namespace {

struct AppointmentStatusRow
{
    const char *code;
    // A reference to the string in domain_texts, not a copy, so the string must outlive the table.
    const QString &label;
    StatusColorRole role;
    bool terminal;
};

// Indexed by AppointmentStatusUi.
const AppointmentStatusRow &appointmentRow(AppointmentStatusUi status)
{
    static const AppointmentStatusRow rows[] = {
        {"SCHEDULED", domain_texts::kScheduled, StatusColorRole::neutral, false},
        {"CONFIRMED", domain_texts::kConfirmed, StatusColorRole::primary, false},
        {"COMPLETED", domain_texts::kCompleted, StatusColorRole::success, true},
        {"NO_SHOW", domain_texts::kNoShow, StatusColorRole::warning, true},
        {"CANCELLED_BY_PATIENT", domain_texts::kCancelledByPatient, StatusColorRole::neutral, true},
        {"CANCELLED_BY_THERAPIST",
         domain_texts::kCancelledByTherapist,
         StatusColorRole::neutral,
         true},
        {"CANCELLED_BY_CLINIC", domain_texts::kCancelledByClinic, StatusColorRole::neutral, true},
        {"RESCHEDULED", domain_texts::kRescheduled, StatusColorRole::neutral, true},
        {"REFUNDED", domain_texts::kRefunded, StatusColorRole::neutral, true},
    };
    // Nothing checks the index. A row out of place would give a status another one's code, label,
    // colour and end flag: refunded is 8 and must be the ninth row.
    return rows[static_cast<int>(status)];
}

struct PatientStatusRow
{
    const char *code;
    const QString &label;
    StatusColorRole role;
};

// Indexed by PatientStatusUi.
const PatientStatusRow &patientRow(PatientStatusUi status)
{
    static const PatientStatusRow rows[] = {
        {"ACTIVE", domain_texts::kPatientActive, StatusColorRole::success},
        {"ON_HOLD", domain_texts::kPatientOnHold, StatusColorRole::warning},
        {"DISCHARGED", domain_texts::kPatientDischarged, StatusColorRole::neutral},
        {"ARCHIVED", domain_texts::kPatientArchived, StatusColorRole::neutral},
        {"TERMINATED", domain_texts::kPatientTerminated, StatusColorRole::error},
    };
    // The same unchecked index: terminated is 4 and reads the fifth row.
    return rows[static_cast<int>(status)];
}

// The word of a code (trimmed, any letter case) in a table of code words; "نامشخص" for any other.
template<std::size_t N>
QString wordFor(const std::pair<const char *, const QString &> (&table)[N], const QString &code)
{
    // Only the input is folded, so the table's words must be written in upper case. " cash "
    // becomes "CASH" and matches; an empty text matches no word.
    const QString upper = code.trimmed().toUpper();
    for (const auto &[word, label] : table) {
        if (upper == QLatin1String(word))
            return label;
    }
    return domain_texts::kUnknownCode;
}

}  // namespace

std::optional<AppointmentStatusUi> parseAppointmentStatus(const QString &code)
{
    for (AppointmentStatusUi status : kAllAppointmentStatuses) {
        // Compared as received, without trimming or folding: "NO_SHOW" is found, "no_show" is not.
        if (code == QLatin1String(appointmentRow(status).code))
            return status;
    }
    return std::nullopt;
}

std::optional<AppointmentStatusUi> parseAppointmentStatus(const std::optional<QString> &code)
{
    return code ? parseAppointmentStatus(*code) : std::nullopt;
}

QString statusCodeLabel(const QString &code)
{
    // Appointment codes are tried first and exactly; whatever fails there goes to the second
    // table, which ignores case and outer spaces. So "cancelled" still finds its word, and both
    // spellings of it share one label.
    if (const auto status = parseAppointmentStatus(code))
        return labelOf(*status);
    static const std::pair<const char *, const QString &> kOthers[] = {
        {"BOOKED", domain_texts::kStatusBooked},
        {"CHECKED_IN", domain_texts::kStatusCheckedIn},
        {"CANCELLED", domain_texts::kStatusCancelled},
        {"CANCELED", domain_texts::kStatusCancelled},
        {"SETTLED", domain_texts::kStatusSettled},
        {"VOID", domain_texts::kStatusVoid},
        {"ISSUED", domain_texts::kStatusIssued},
    };
    return wordFor(kOthers, code);
}

QString codeOf(AppointmentStatusUi status)
{
    return QLatin1String(appointmentRow(status).code);
}

QString labelOf(AppointmentStatusUi status)
{
    return appointmentRow(status).label;
}

StatusColorRole colorRoleOf(AppointmentStatusUi status)
{
    return appointmentRow(status).role;
}

bool isCancelled(AppointmentStatusUi status)
{
    // Decided by the code's prefix, not by a flag in the row, so changing a code in the table can
    // change this answer.
    return codeOf(status).startsWith(QLatin1String("CANCELLED"));
}

bool isTerminal(AppointmentStatusUi status)
{
    return appointmentRow(status).terminal;
}

std::optional<PatientStatusUi> parsePatientStatus(const QString &code)
{
    for (PatientStatusUi status : kAllPatientStatuses) {
        if (code == QLatin1String(patientRow(status).code))
            return status;
    }
    return std::nullopt;
}

std::optional<PatientStatusUi> parsePatientStatus(const std::optional<QString> &code)
{
    return code ? parsePatientStatus(*code) : std::nullopt;
}

QString codeOf(PatientStatusUi status)
{
    return QLatin1String(patientRow(status).code);
}

QString labelOf(PatientStatusUi status)
{
    return patientRow(status).label;
}

StatusColorRole colorRoleOf(PatientStatusUi status)
{
    return patientRow(status).role;
}

QString patientStatusLabel(const std::optional<PatientStatusUi> &status)
{
    return status ? labelOf(*status) : domain_texts::kPatientStatusUnknown;
}

StatusColorRole patientStatusColorRole(const std::optional<PatientStatusUi> &status)
{
    // Neutral matches the unknown label of patientStatusLabel, so an unrecognised code is not
    // coloured as good or bad.
    return status ? colorRoleOf(*status) : StatusColorRole::neutral;
}

namespace {

// Label and flag sit in one row, so roleLabelFa and isOwnerOrAdminRole decide by the same matched
// word.
struct StaffRoleWord
{
    const char *word;
    const QString &label;
    bool runsTheClinic;
};

// The known role words, most senior first: the first one a role text holds decides.
const StaffRoleWord *staffRoleWordOf(const QString &role)
{
    static const StaffRoleWord kWords[] = {
        {"OWNER", domain_texts::kRoleOwner, true},
        {"ADMIN", domain_texts::kRoleAdmin, true},
        {"RECEPTIONIST", domain_texts::kRoleReceptionist, false},
        {"OPERATOR", domain_texts::kRoleFrontDeskOperator, false},
        {"THERAPIST", domain_texts::kRoleTherapist, false},
        {"ACCOUNTANT", domain_texts::kRoleAccountant, false},
    };
    // Words are sought anywhere in the text, so the table's order settles compound names:
    // "owner_therapist" holds both OWNER and THERAPIST and stops at OWNER. An empty or unknown
    // role reaches the null return. The pointer stays valid because the table is static.
    const QString upper = role.trimmed().toUpper();
    for (const StaffRoleWord &w : kWords) {
        if (upper.contains(QLatin1String(w.word)))
            return &w;
    }
    return nullptr;
}

}  // namespace

QString paymentMethodLabelFa(const std::optional<QString> &code)
{
    static const std::pair<const char *, const QString &> kMethods[] = {
        {"CASH", domain_texts::kMethodCash},
        {"CARD_TERMINAL", domain_texts::kMethodCardTerminal},
        {"TRANSFER", domain_texts::kMethodTransfer},
        {"WALLET", domain_texts::kMethodWallet},
        {"ONLINE", domain_texts::kMethodOnline},
        {"CREDIT", domain_texts::kMethodCredit},
    };
    // No code becomes an empty text, which matches no word and gives the unknown label.
    return wordFor(kMethods, code.value_or(QString()));
}

QString roleLabelFa(const QString &role)
{
    const StaffRoleWord *word = staffRoleWordOf(role);
    // A role holding OPERATOR takes the front desk label from the table; the plain operator label
    // is for roles with no known word.
    return word ? word->label : domain_texts::kRoleOperator;
}

QString actingRole(const QString &actorRole, const QString &connectionRole)
{
    // An actor role of spaces counts as none. When both are blank the result is empty, which
    // roleLabelFa reads as a plain operator.
    return actorRole.trimmed().isEmpty() ? connectionRole.trimmed() : actorRole.trimmed();
}

bool isOwnerOrAdminRole(const QString &role)
{
    const StaffRoleWord *word = staffRoleWordOf(role);
    return word && word->runsTheClinic;
}

}  // namespace navira
