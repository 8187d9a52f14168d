#pragma once

#include "core/printing/private_print_service.h"
#include "features/appointments/domain/appointment_demo.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

// Prints the day's schedule through the private print service: the job's page file, or none
// (and nothing printed) for a day without appointments. The service's failure reaches the caller.
QCoro::Task<std::optional<QString>> printDailySchedule(std::shared_ptr<PrivatePrintService> service,
                                                       std::vector<AppointmentDemo> appointments,
                                                       QString zone,
                                                       QDate day,
                                                       QString locationName,
                                                       std::map<QString, QString> therapistNames);

}  // namespace navira
