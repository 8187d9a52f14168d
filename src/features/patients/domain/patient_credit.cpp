/*
 * Picks what the credit row shows; the error is tested first, so a failed read is unreadable even
 * when a value is held.
 */
#include "features/patients/domain/patient_credit.h"

namespace navira {

PatientCreditShown patientCreditShown(const state::AsyncValue<PatientCredit> &credit)
{
    if (credit.hasError())
        return PatientCreditShown::unreadable;
    if (!credit.value())
        return PatientCreditShown::loading;
    if (!credit.value()->balance)
        return PatientCreditShown::unreadable;
    return *credit.value()->balance > 0 ? PatientCreditShown::positive : PatientCreditShown::none;
}

}  // namespace navira
