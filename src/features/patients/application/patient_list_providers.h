#pragma once

// What the patient screens read of the mirror. The list is queried in SQL a page at a time (the
// filters, the search, the sort and the page run in the statement), so no screen holds every
// patient of the clinic in memory; the slide-over and the copy of a selection's file numbers
// read their patients by identifier. Each reloads after every committed write that may have
// changed what it shows and after every sync refresh, keeping its last value meanwhile.

#include "features/appointments/domain/appointment_demo.h"
#include "features/patients/data/patient_list_repository.h"
#include "features/patients/domain/patient_list.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/async_value.h"
#include "foundation/state/provider.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

using PatientListNotifier = state::AsyncNotifier<PatientListPage>;
using PatientCountNotifier = state::AsyncNotifier<int>;
using PatientItemNotifier = state::AsyncNotifier<std::optional<PatientListItem>>;
using CanonicalPatientIdNotifier = state::AsyncNotifier<QString>;
using PatientTherapistRoster = state::AsyncValue<std::vector<TherapistDemo>>;

// The list query over the container's database.
extern const state::Provider<std::shared_ptr<PatientListRepository>> patientListRepositoryProvider;

// The page of the patients list that a query asks for, read ahead of its count
// (PatientListRepository::pageAhead): a full page comes uncounted, and patientsCountProvider
// gives its total. Reloads after a write to the patients, their receivable summaries or the
// clinic connections; a retry invalidates it. Members end when no screen follows them.
extern const state::AutoDisposeNotifierFamily<PatientListNotifier, PatientListQuery>
    patientsListProvider;

// How many patients pass a query's filters and search; keyed by patientListCountQuery(query), so
// that the pages and orders of one search share their count. Reloads after the same writes as
// the page, keeping its last value meanwhile.
extern const state::AutoDisposeNotifierFamily<PatientCountNotifier, PatientListQuery>
    patientsCountProvider;

// One patient as the list shows it, or none when it is not listable (deleted, of another clinic,
// not on this workstation). Reloads only after writes that may touch that patient, or any
// receivable summary or clinic connection.
extern const state::AutoDisposeNotifierFamily<PatientItemNotifier, QString> patientListItemProvider;

// The identifier a patient is known by now: the server's once sync has mapped an identifier made
// on this workstation, else the identifier itself. A panel opened on a new patient keeps finding
// it after the map arrives.
extern const state::AutoDisposeNotifierFamily<CanonicalPatientIdNotifier, QString>
    canonicalPatientIdProvider;

// The therapists the list can be filtered by: today's schedule columns in their order, one per
// therapist. Loading, failed or kept as today's snapshot is.
extern const state::Provider<PatientTherapistRoster> patientTherapistRosterProvider;

// The schedule's columns with each therapist's first column only, in their order.
std::vector<TherapistDemo> patientTherapistRoster(const std::vector<TherapistDemo> &columns);

}  // namespace navira
