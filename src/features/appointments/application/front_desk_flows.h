#pragma once

// The flows the front desk starts but another feature owns: a new booking, a walk-in and the
// bulk shift. The schedule feature binds them (DeskFeatureRegistry::addProviderSetup); until it
// does, a booking and a walk-in fall back to the quick-create entries of the same name, on
// today's date. A flow's task ends when the flow has (its slide-over answered and its write
// made); the toolbar lets it run on by itself, the empty-slot menu waits for it.

#include "features/appointments/domain/appointment_demo.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QDate>
#include <QTime>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace navira {

namespace state {
class ProviderContainer;
}

struct FrontDeskFlowStart
{
    state::ProviderContainer &container;
    QWidget *context = nullptr;
    QDate day;
    std::vector<TherapistDemo> therapists;
    // The bulk shift's: every appointment of the day and the filters' therapist, if any.
    std::vector<AppointmentDemo> appointments;
    std::optional<QString> therapistId;
    // A booking or walk-in started from a free place of the day grid: its column's therapist
    // and its quarter hour, chosen in the slide-over as it opens.
    std::optional<QString> initialTherapistId;
    std::optional<QTime> initialTime;
};

struct FrontDeskFlows
{
    using Flow = std::function<QCoro::Task<>(const FrontDeskFlowStart &)>;
    Flow createAppointment;
    Flow walkIn;
    Flow bulkShift;
    // A block of the therapist's time from a free quarter hour (the block-time dialog).
    Flow blockTime;
};

extern const state::Provider<FrontDeskFlows> frontDeskFlowsProvider;

enum class FrontDeskFlow { createAppointment, walkIn, bulkShift, blockTime };
// Starts the flow through its binding, else through quick create (booking and walk-in only); the
// task ends when the flow has, at once when nothing could start it.
QCoro::Task<> startFrontDeskFlow(FrontDeskFlow flow, const FrontDeskFlowStart &start);

}  // namespace navira
