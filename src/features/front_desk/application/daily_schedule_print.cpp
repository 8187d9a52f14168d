/*
 * Renders a day's appointments as an HTML page, hands it to the private print service and passes
 * the service's answer back to the caller.
 */
#include "features/front_desk/application/daily_schedule_print.h"

#include "features/front_desk/domain/daily_schedule_page.h"

namespace navira {

// Everything is taken by value, so the coroutine frame owns it while the print is awaited.
QCoro::Task<std::optional<QString>> printDailySchedule(std::shared_ptr<PrivatePrintService> service,
                                                       std::vector<AppointmentDemo> appointments,
                                                       QString zone,
                                                       QDate day,
                                                       QString locationName,
                                                       std::map<QString, QString> therapistNames)
{
    if (appointments.empty())
        co_return std::nullopt;
    co_return co_await service->openPrivatePrintHtml(
        dailyScheduleHtml(appointments, zone, day, locationName, therapistNames));
}

}  // namespace navira
