#pragma once

#include "foundation/platform/connectivity.h"

#include <QCoroTask>
#include <QObject>

namespace navira {

// Whether the workstation has a network at all (not whether the server answers).
class SyncConnectivity : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SyncConnectivity() override = default;

    virtual QCoro::Task<bool> isOnline() = 0;

signals:
    void onlineChanged(bool online);
};

// Over the platform's connectivity plug-in: the network is up when the list of connections is
// not empty and none of them says there is no connection. A failing check answers up, so a
// broken plug-in never holds sync back; the server's reachability decides then.
class DeviceSyncConnectivity final : public SyncConnectivity
{
    Q_OBJECT

public:
    explicit DeviceSyncConnectivity(platform::Connectivity &connectivity,
                                    QObject *parent = nullptr);

    QCoro::Task<bool> isOnline() override;

    static bool isUp(const QList<platform::ConnectionKind> &kinds);

private:
    platform::Connectivity &m_connectivity;
};

}  // namespace navira
