#pragma once

// What of a day still needs the desk: appointments that should have been decided by now, those
// completed without a recorded payment, and how many are decided.

#include "features/appointments/domain/appointment_demo.h"

#include <vector>

namespace navira {

// Scheduled or confirmed (by the stored status; by the workspace status when the stored one is
// not a known code).
bool appointmentIsActive(const AppointmentDemo &appointment);
// Cancelled, completed or no-show the same way. Rescheduled and refunded are neither.
bool appointmentIsDecided(const AppointmentDemo &appointment);

struct DayAttention
{
    std::vector<AppointmentDemo> overdue;  // active and already ended
    std::vector<AppointmentDemo> unpaid;   // completed, not paid (cash counts as not paid)
    int decided = 0;
    int total = 0;

    bool operator==(const DayAttention &) const = default;

    static DayAttention of(const std::vector<AppointmentDemo> &appointments, Instant now);
};

}  // namespace navira
