/*
 * Turns the patients screen's query into filter chips, gives back queries with one filter or the
 * whole set cleared, keeps the ticked rows, and builds the text for copied file numbers. Each chip
 * carries the kind of its filter, and that kind is what withoutPatientFilter takes to drop the
 * filter again. The query functions return changed copies, so a caller has to put the result in
 * place of its own query. PatientSelection holds identifiers alone; which of them are on the page
 * is passed in with the call.
 */
#include "features/patients/domain/patient_list_screen.h"

#include "core/domain/patient_status_ui.h"
#include "features/patients/domain/patient_registration.h"
#include "features/patients/patients_texts.h"

namespace navira {

namespace texts = patients_texts;

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

}  // namespace

std::vector<PatientFilterChip> patientFilterChips(const PatientListQuery &query,
                                                  const std::vector<TherapistDemo> &roster)
{
    std::vector<PatientFilterChip> chips;
    if (query.status) {
        // A code that parsePatientStatus does not know still gets a chip, with the raw code as its
        // text, so the filter can be seen and removed.
        const std::optional<PatientStatusUi> status = parsePatientStatus(*query.status);
        chips.push_back(
            {PatientFilterKind::status,
             utf8(texts::kStatusChipPrefix) + (status ? labelOf(*status) : *query.status)});
    }
    if (query.age != PatientAgeFilter::all) {
        chips.push_back(
            {PatientFilterKind::age,
             utf8(query.age == PatientAgeFilter::minor ? texts::kMinor : texts::kAdult)});
    }
    if (query.therapistId) {
        // The identifier stands until the roster gives a name, so a therapist missing from it
        // keeps a chip.
        QString name = *query.therapistId;
        for (const TherapistDemo &therapist : roster) {
            if (therapist.id == *query.therapistId) {
                name = therapist.name;
                break;
            }
        }
        chips.push_back({PatientFilterKind::therapist, utf8(texts::kTherapistChipPrefix) + name});
    }
    if (query.referralSource) {
        chips.push_back(
            {PatientFilterKind::source,
             utf8(texts::kSourceChipPrefix) + patientReferralLabelFa(*query.referralSource)});
    }
    if (query.balance != PatientBalanceFilter::all) {
        // kSettled is what remains after the other two, so a new PatientBalanceFilter value would
        // be labelled settled until it has a branch here.
        const char *label = query.balance == PatientBalanceFilter::hasBalance ? texts::kHasBalance
                            : query.balance == PatientBalanceFilter::overdue  ? texts::kOverdue
                                                                              : texts::kSettled;
        chips.push_back({PatientFilterKind::balance, utf8(label)});
    }
    return chips;
}

bool patientFilterChipsOfferClearAll(const std::vector<PatientFilterChip> &chips)
{
    return chips.size() >= 2;
}

PatientListQuery withoutPatientFilter(const PatientListQuery &query, PatientFilterKind kind)
{
    PatientListQuery next = query;
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a kind is added.
    switch (kind) {
        case PatientFilterKind::status:
            next.status.reset();
            break;
        case PatientFilterKind::age:
            next.age = PatientAgeFilter::all;
            break;
        case PatientFilterKind::therapist:
            next.therapistId.reset();
            break;
        case PatientFilterKind::source:
            next.referralSource.reset();
            break;
        case PatientFilterKind::balance:
            next.balance = PatientBalanceFilter::all;
            break;
    }
    return next;
}

PatientListQuery withoutPatientFilters(const PatientListQuery &query)
{
    PatientListQuery next = query;
    next.status.reset();
    next.therapistId.reset();
    next.referralSource.reset();
    next.age = PatientAgeFilter::all;
    next.balance = PatientBalanceFilter::all;
    next.page = 1;
    return next;
}

void PatientSelection::set(const QString &id, bool selected)
{
    // A second add of the same identifier is skipped: it keeps its first place, and size() goes on
    // counting patients.
    if (selected && !m_ids.contains(id))
        m_ids.append(id);
    else if (!selected)
        m_ids.removeAll(id);
}

bool PatientSelection::holdsAll(const QStringList &pageIds) const
{
    // Without this test an empty page would pass the loop and count as wholly selected.
    if (pageIds.isEmpty())
        return false;
    for (const QString &id : pageIds) {
        if (!m_ids.contains(id))
            return false;
    }
    return true;
}

void PatientSelection::togglePage(const QStringList &pageIds)
{
    // Read once before the loop, because set() changes the answer. With b selected, a page of a,
    // b, c gives b, a, c; a second call removes the three.
    const bool remove = holdsAll(pageIds);
    for (const QString &id : pageIds)
        set(id, !remove);
}

QString selectedFileNumbersText(const QStringList &selected,
                                const QHash<QString, QString> &fileNumbersById)
{
    QStringList lines;
    lines.reserve(selected.size());
    for (const QString &id : selected) {
        // value() gives an empty string for an identifier the hash lacks, so an unlisted patient
        // and a blank number take the same path.
        const QString fileNumber = fileNumbersById.value(id).trimmed();
        lines.append(fileNumber.isEmpty() ? id : fileNumber);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace navira
