#pragma once

#include "foundation/platform/platform_channels.h"

#include <QList>
#include <QObject>

namespace navira::platform {

// One entry of the platform's list of current connections; kNone means "no connection".
enum class ConnectionKind { None, Wifi, Ethernet, Mobile, Vpn, Bluetooth, Other };

ConnectionKind connectionKindFromName(const std::string &name);
const char *connectionKindName(ConnectionKind kind);

// The platform's connectivity monitoring: the current list of connection kinds and a signal
// for every change the plug-in reports.
class Connectivity : public QObject
{
    Q_OBJECT

public:
    explicit Connectivity(PlatformChannels &channels, QObject *parent = nullptr);
    ~Connectivity() override;

    QCoro::Task<QList<ConnectionKind>> current();

signals:
    void changed(const QList<navira::platform::ConnectionKind> &kinds);

private:
    PlatformChannels &m_channels;
    PlatformChannels::ListenerId m_listener = 0;
};

// Exposed for the plug-in fakes and tests; malformed entries become ConnectionKind::Other.
QList<ConnectionKind> connectionKindsFromJson(const Json &list);

}  // namespace navira::platform
