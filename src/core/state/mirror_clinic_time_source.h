#pragma once

// The clinic time source over the local mirror: the clinic connection rows and the reference
// cache the bootstrap and the delta pages write.

#include "core/db/local_database.h"
#include "core/time/clinic_time.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// Announces connectionsChanged() after each committed change of clinic_connections (a sign-in,
// a workstation set up, a sign-out) and referenceRefreshed() after each sync run that reached
// the server, so the clinic zone and the clock offset follow what the mirror learns.
class MirrorClinicTimeSource : public ClinicTimeSource
{
    Q_OBJECT

public:
    explicit MirrorClinicTimeSource(std::shared_ptr<db::LocalDatabase> database);

    QCoro::Task<std::optional<ClinicConnectionScope>> activeConnection() override;
    QCoro::Task<std::optional<ClinicConnectionScope>> latestConnection() override;
    QCoro::Task<std::optional<QString>> readReferenceCache(ClinicConnectionScope scope,
                                                           QString key) override;

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

// The source for clinicTimeSourceProvider: the container's mirror, made again with it, raising
// referenceRefreshed() with the sync refresh counter.
std::shared_ptr<ClinicTimeSource> makeMirrorClinicTimeSource(state::Ref &ref);

}  // namespace navira
