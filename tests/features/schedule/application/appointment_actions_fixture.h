#pragma once

#include "core/actions/desk_action_fixture.h"
#include "core/time/server_time.h"
#include "features/appointments/application/appointment_actions.h"

#include <chrono>
#include <map>
#include <memory>

namespace navira {

// The action fixture's gated mirror and pipeline with an active connection, the actor's valid
// grants and the appointment service over them. The server clock runs 90 seconds ahead of the
// workstation, so every stamp shows which clock it was read from.
class AppointmentActionsFixture : public DeskActionFixture
{
public:
    static constexpr std::chrono::seconds kServerAhead{90};

    AppointmentActionsFixture()
    {
        serverTime->configureServerClock(kServerAhead);
        // The base fixture's repository was made over the database object it replaced.
        repository = std::make_shared<DeskActorRepository>(database, clock);
        addConnection("device-1", "clinic-1", "user-1", snapshot(), true, "location-1");
        await(repository->captureGrants("clinic-1", snapshot(), "reception", "user-1"));
        makeActions();
    }

    void makeActions()
    {
        AppointmentActions::Collaborators with;
        with.database = database;
        with.pipeline = pipeline;
        with.clock = clock;
        with.serverTime = serverTime;
        with.creditApi = creditApi;
        with.therapistName = [this](const QString &id) {
            const auto found = therapistNames.find(id);
            return found == therapistNames.end() ? QString() : found->second;
        };
        with.syncRequest = [this] {
            return countPipelineSync(&syncRequests);
        };
        with.newId = [this] {
            return QStringLiteral("new-%1").arg(++madeIds);
        };
        actions = std::make_shared<AppointmentActions>(std::move(with));
    }

    Instant serverNowStamp() const { return clock->now() + kServerAhead; }

    // A stored appointment of the active clinic, synced, at server revision 7.
    db::Appointment seed(const char *id, const std::function<void(db::Appointment &)> &change = {})
    {
        db::Appointment row = testing::AppointmentRowBuilder{}
                                  .id(QString::fromLatin1(id))
                                  .clinicId(QStringLiteral("clinic-1"))
                                  .locationId(QStringLiteral("location-1"))
                                  .serverRevision(7)
                                  .serverUpdatedAt(testing::kRowBuilderInstant)
                                  .timeSlotId(QStringLiteral("slot-1"))
                                  .syncState(QStringLiteral("clean"))
                                  .build();
        if (change)
            change(row);
        await(database->write([row](sql::Connection &c) { db::insert<Appointments>(c, row); }));
        return row;
    }

    std::optional<db::SyncOutboxData> onlyAction()
    {
        const auto all = rows();
        return all.size() == 1 ? std::optional<db::SyncOutboxData>(all[0]) : std::nullopt;
    }

    std::shared_ptr<ServerTime> serverTime = std::make_shared<ServerTime>(clock);
    std::shared_ptr<AppointmentCreditPaymentApi> creditApi;
    std::map<QString, QString> therapistNames{
        {QStringLiteral("therapist-2"), QStringLiteral("دکتر سارا رحیمی")}};
    std::shared_ptr<AppointmentActions> actions;
    int madeIds = 0;
};

}  // namespace navira
