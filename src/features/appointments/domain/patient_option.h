#pragma once

// The small record of a patient that the pickers hand out and the booking flows pass around.

#include <QString>

#include <optional>

namespace navira {

struct PatientOption
{
    QString id;
    QString displayName;
    QString fileNumber;
    std::optional<QString> phone;
    bool isMinor = false;

    bool operator==(const PatientOption &) const = default;
};

// The secondary line of a patient in the pickers: the file number in Persian digits, then "، "
// and the phone as the desk shows it when there is one.
QString patientOptionSubtitle(const PatientOption &option);

}  // namespace navira
