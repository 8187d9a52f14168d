#pragma once

// The rules of the patients screen around its list query: the chips of the active filters, the
// selection that outlives pages, and the text a copy of the selected file numbers puts on the
// clipboard.

#include "features/appointments/domain/appointment_demo.h"
#include "features/patients/domain/patient_list.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace navira {

enum class PatientFilterKind { status, age, therapist, source, balance };

struct PatientFilterChip
{
    PatientFilterKind kind;
    QString text;

    bool operator==(const PatientFilterChip &) const = default;
};

// One chip per active filter, in the row's order. The therapist chip names the roster's
// therapist, else the identifier; a status or source without a label shows its code.
std::vector<PatientFilterChip> patientFilterChips(const PatientListQuery &query,
                                                  const std::vector<TherapistDemo> &roster);
// "پاک کردن همه" stands beside two chips or more.
bool patientFilterChipsOfferClearAll(const std::vector<PatientFilterChip> &chips);
// The query without that one filter; the page is left as it is.
PatientListQuery withoutPatientFilter(const PatientListQuery &query, PatientFilterKind kind);
// Every filter cleared and page 1; search, page size and sort kept.
PatientListQuery withoutPatientFilters(const PatientListQuery &query);

// The selected patients in the order they were selected.
class PatientSelection
{
public:
    const QStringList &ids() const { return m_ids; }
    bool isEmpty() const { return m_ids.isEmpty(); }
    int size() const { return int(m_ids.size()); }
    bool contains(const QString &id) const { return m_ids.contains(id); }
    void set(const QString &id, bool selected);
    void clear() { m_ids.clear(); }
    // Whether the page has rows and every one is selected (the header checkbox).
    bool holdsAll(const QStringList &pageIds) const;
    // The header checkbox: a page wholly selected is removed, else its missing rows are added
    // at the end (rows already selected keep their place).
    void togglePage(const QStringList &pageIds);

    bool operator==(const PatientSelection &) const = default;

private:
    QStringList m_ids;
};

// One line per selected identifier, in selection order: the trimmed file number of a listed
// patient when it is not blank, else the identifier itself; joined by "\n" without a last one.
QString selectedFileNumbersText(const QStringList &selected,
                                const QHash<QString, QString> &fileNumbersById);

}  // namespace navira
