#pragma once

#include "core/printing/private_print_service.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The process's private printing: jobs under the application support folder, opened through
// the URL launcher plug-in. Start-up calls clearPrivatePrintJobs(supportFolder) and sign-out
// clearPrivatePrintJobs().
extern const state::Provider<std::shared_ptr<PrivatePrintService>> privatePrintServiceProvider;

}  // namespace navira
