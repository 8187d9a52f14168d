/*
 * Turns the platform's list of connections into one online flag, emitted on change and answered on
 * request through the same test.
 */
#include "core/sync_engine/sync_connectivity.h"

namespace navira {

DeviceSyncConnectivity::DeviceSyncConnectivity(platform::Connectivity &connectivity,
                                               QObject *parent)
    : SyncConnectivity(parent), m_connectivity(connectivity)
{
    // Nothing filters repeats here: two changes that both read as up emit true twice.
    connect(
        &m_connectivity,
        &platform::Connectivity::changed,
        this,
        [this](const QList<platform::ConnectionKind> &kinds) { emit onlineChanged(isUp(kinds)); });
}

bool DeviceSyncConnectivity::isUp(const QList<platform::ConnectionKind> &kinds)
{
    return !kinds.isEmpty() && !kinds.contains(platform::ConnectionKind::None);
}

QCoro::Task<bool> DeviceSyncConnectivity::isOnline()
{
    try {
        co_return isUp(co_await m_connectivity.current());
    } catch (...) {
        // A throw would end the controller's initialise() before it schedules a run.
        co_return true;
    }
}

}  // namespace navira
