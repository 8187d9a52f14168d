/*
 * Reports the kinds of network in use, on request through "check" and as an event when Windows
 * announces a change. Both paths end in Kinds, which asks the network list manager whether there
 * is any connection and, unless it clearly says no, lists the adapters that are up. The
 * constructor subscribes this object as the event sink and the destructor ends the subscription.
 * If COM gives no manager, requests are still answered from the adapters alone, but no events
 * come.
 */
#include "foundation/platform/channel_names.h"
#include "plugins/plugin_entry_points.h"
#include "plugins/support/channel_plugin.h"

#include <winsock2.h>
#include <ws2ipdef.h>

#include <iphlpapi.h>
#include <netlistmgr.h>
#include <ocidl.h>

#include <vector>

namespace navira::plugins {

namespace {

// Interface types the cross compiler's headers do not all name.
constexpr IFTYPE kEthernetInterface = 6;
constexpr IFTYPE kWifiInterface = 71;
constexpr IFTYPE kMobileBroadbandGsm = 243;
constexpr IFTYPE kMobileBroadbandCdma = 244;

const char *kindOfInterface(IFTYPE type)
{
    // Interface types without a case of their own still count as a connection, under "other".
    switch (type) {
        case kEthernetInterface:
            return "ethernet";
        case kWifiInterface:
            return "wifi";
        case kMobileBroadbandGsm:
        case kMobileBroadbandCdma:
            return "mobile";
        default:
            return "other";
    }
}

// The kinds of the interfaces that are up, loopback and tunnels left out.
Json kindsOfInterfacesUp()
{
    ULONG size = 16 * 1024;
    std::vector<char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // When the buffer is too small the call writes the needed size to `size`, and the next round
    // allocates that much. Adapters can appear between two calls, hence more than one retry, with
    // an end after three.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(
            AF_UNSPEC,
            GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr,
            reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()),
            &size);
    }
    Json kinds = Json::array();
    // Failure gives an empty list, the same as no adapter up; Kinds turns both into "other".
    if (result != NO_ERROR) {
        return kinds;
    }
    for (auto *adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter;
         adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK
            || adapter->IfType == IF_TYPE_TUNNEL) {
            continue;
        }
        const Json kind = kindOfInterface(adapter->IfType);
        // Each kind is listed once, in the order first met: two Ethernet adapters and one Wi-Fi
        // adapter give two entries.
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

// Connectivity from the network list manager (INetworkListManager). A broken check counts as
// online: it must never hold sync back; the server's reachability then decides.
class ConnectivityPlugin : public ChannelPlugin, public INetworkListManagerEvents
{
public:
    explicit ConnectivityPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kConnectivityChannel)
    {
        if (FAILED(CoCreateInstance(CLSID_NetworkListManager,
                                    nullptr,
                                    CLSCTX_ALL,
                                    IID_INetworkListManager,
                                    reinterpret_cast<void **>(&m_manager)))) {
            m_manager = nullptr;
            return;
        }
        IConnectionPointContainer *container = nullptr;
        if (SUCCEEDED(m_manager->QueryInterface(IID_IConnectionPointContainer,
                                                reinterpret_cast<void **>(&container)))) {
            // Two steps, find and then subscribe. If subscribing fails the connection point is
            // dropped again, so a non-null m_connectionPoint means there is a subscription for the
            // destructor to end with m_cookie.
            if (SUCCEEDED(container->FindConnectionPoint(IID_INetworkListManagerEvents,
                                                         &m_connectionPoint))
                && FAILED(m_connectionPoint->Advise(static_cast<INetworkListManagerEvents *>(this),
                                                    &m_cookie))) {
                m_connectionPoint->Release();
                m_connectionPoint = nullptr;
            }
            // The connection point holds its own reference, so the container is no longer needed.
            container->Release();
        }
    }

    ~ConnectivityPlugin() override
    {
        // The subscription ends before the object goes, as the manager would otherwise keep a
        // pointer to a dead sink.
        if (m_connectionPoint) {
            m_connectionPoint->Unadvise(m_cookie);
            m_connectionPoint->Release();
        }
        if (m_manager) {
            m_manager->Release();
        }
    }

    // The sink lives as long as the plug-in; the registrar owns both.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        // No reference is added here, as COM counting does not govern this object's life.
        if (id == IID_IUnknown || id == IID_INetworkListManagerEvents) {
            *object = static_cast<INetworkListManagerEvents *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: COM's Release must never delete the plug-in, whose owner does that.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY) override
    {
        // The state passed in is ignored and read afresh, so an event has the same form as the
        // answer to "check".
        SendEvent(platform::kConnectivityChangedEvent, Kinds());
        return S_OK;
    }

protected:
    Json Handle(const std::string &method, const Json &) override
    {
        if (method == "check") {
            return Kinds();
        }
        NotImplemented(method);
    }

private:
    Json Kinds() const
    {
        NLM_CONNECTIVITY connectivity = NLM_CONNECTIVITY_DISCONNECTED;
        // "none" needs a successful answer that says disconnected. The variable starts with that
        // very value, so without the SUCCEEDED test a failed call would read as offline.
        if (m_manager && SUCCEEDED(m_manager->GetConnectivity(&connectivity))
            && connectivity == NLM_CONNECTIVITY_DISCONNECTED) {
            return Json::array({"none"});
        }
        Json kinds = kindsOfInterfacesUp();
        // The list is never empty: with no adapter found, the answer is "other", which still means
        // online.
        return kinds.empty() ? Json::array({"other"}) : kinds;
    }

    INetworkListManager *m_manager = nullptr;
    IConnectionPoint *m_connectionPoint = nullptr;
    DWORD m_cookie = 0;
};

}  // namespace

}  // namespace navira::plugins

void NaviraConnectivityPluginRegister(NaviraPluginRegistrarRef registrar)
{
    using navira::plugins::ChannelPlugin;
    ChannelPlugin::Install(new navira::plugins::ConnectivityPlugin(registrar));
}
