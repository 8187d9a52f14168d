#pragma once

#include <QString>

namespace navira {

// A clinic offered for workstation set-up; `roles` are the user's roles there as the server
// lists them, joined by "," without spaces.
struct ClinicSummary
{
    QString id;
    QString name;
    QString roles;

    bool operator==(const ClinicSummary &) const = default;
};

// An active location of the chosen clinic.
struct LocationSummary
{
    QString id;
    QString name;

    bool operator==(const LocationSummary &) const = default;
};

}  // namespace navira
