#pragma once

// The flows the front desk starts but another feature owns: a new booking, a walk-in and the
// bulk shift. The schedule feature binds them (DeskFeatureRegistry::addProviderSetup); until it
// does, a booking and a walk-in fall back to the quick-create entries of the same name, on
// today's date.

#include "features/front_desk/domain/appointment_demo.h"
#include "foundation/state/provider.h"

#include <QDate>

#include <functional>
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
};

struct FrontDeskFlows
{
    std::function<void(const FrontDeskFlowStart &)> createAppointment;
    std::function<void(const FrontDeskFlowStart &)> walkIn;
    std::function<void(const FrontDeskFlowStart &)> bulkShift;
};

extern const state::Provider<FrontDeskFlows> frontDeskFlowsProvider;

enum class FrontDeskFlow { createAppointment, walkIn, bulkShift };
// Starts the flow through its binding, else through quick create (booking and walk-in only).
// False when nothing could start it.
bool startFrontDeskFlow(FrontDeskFlow flow, const FrontDeskFlowStart &start);

}  // namespace navira
