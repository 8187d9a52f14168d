#include "foundation/platform/channel_names.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/linux_plugins.h"

#include <QNetworkInformation>
#include <QObject>

namespace navira::plugins {

namespace {

// Connectivity over Qt's network information. Without a backend, or while the backend does
// not know, the desk counts as online: a broken check must never hold sync back; the server's
// reachability then decides.
//
// The backend (a plug-in library and, on most desktops, the D-Bus system bus) is loaded at the
// first check rather than at registration, so that start-up does not wait for it. Changes are
// reported from then on: a listener learns the state from a check before a change means anything.
class ConnectivityPlugin : public ChannelPlugin
{
public:
    explicit ConnectivityPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kConnectivityChannel)
    {}

    ~ConnectivityPlugin() override
    {
        for (const auto &connection : m_connections) {
            QObject::disconnect(connection);
        }
    }

protected:
    QCoro::Task<Json> handle(std::string method, Json) override
    {
        if (method == "check") {
            ensureBackend();
            co_return kinds();
        }
        notImplemented(method);
    }

private:
    // Tried once: a platform without a backend answers "other" from then on.
    void ensureBackend()
    {
        if (m_backendTried) {
            return;
        }
        m_backendTried = true;
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            return;
        }
        QNetworkInformation *information = QNetworkInformation::instance();
        const auto reportChange = [this] {
            sendEvent(platform::kConnectivityChangedEvent, kinds());
        };
        m_connections.push_back(
            QObject::connect(information, &QNetworkInformation::reachabilityChanged, reportChange));
        m_connections.push_back(QObject::connect(
            information, &QNetworkInformation::transportMediumChanged, reportChange));
    }

    static Json kinds()
    {
        const QNetworkInformation *information = QNetworkInformation::instance();
        if (!information) {
            return Json::array({"other"});
        }
        if (information->reachability() == QNetworkInformation::Reachability::Disconnected) {
            return Json::array({"none"});
        }
        switch (information->transportMedium()) {
            case QNetworkInformation::TransportMedium::Ethernet:
                return Json::array({"ethernet"});
            case QNetworkInformation::TransportMedium::WiFi:
                return Json::array({"wifi"});
            case QNetworkInformation::TransportMedium::Cellular:
                return Json::array({"mobile"});
            case QNetworkInformation::TransportMedium::Bluetooth:
                return Json::array({"bluetooth"});
            default:
                return Json::array({"other"});
        }
    }

    bool m_backendTried = false;
    std::vector<QMetaObject::Connection> m_connections;
};

}  // namespace

void registerConnectivityPlugin(NaviraPluginRegistrarRef registrar)
{
    ChannelPlugin::install(new ConnectivityPlugin(registrar));
}

}  // namespace navira::plugins
