/*
 * Turns the connectivity plug-in's replies and events into lists of ConnectionKind. Connectivity
 * subscribes in its constructor and unsubscribes in its destructor, so the PlatformChannels it
 * refers to must outlive it. Pushed lists end in the changed signal and requested ones in the
 * result of current(); both decode through connectionKindsFromJson, so odd entries are treated
 * alike.
 */
#include "foundation/platform/connectivity.h"

#include "foundation/platform/channel_names.h"
#include "foundation/platform/reply_checks.h"

#include <array>
#include <utility>

namespace navira::platform {

namespace {

// Both lookups below scan this one table, which keeps the two directions in step; a new enumerator
// needs a row here and a larger array size.
constexpr std::array<std::pair<ConnectionKind, const char *>, 7> kConnectionKindNames{{
    {ConnectionKind::None, "none"},
    {ConnectionKind::Wifi, "wifi"},
    {ConnectionKind::Ethernet, "ethernet"},
    {ConnectionKind::Mobile, "mobile"},
    {ConnectionKind::Vpn, "vpn"},
    {ConnectionKind::Bluetooth, "bluetooth"},
    {ConnectionKind::Other, "other"},
}};

}  // namespace

ConnectionKind connectionKindFromName(const std::string &name)
{
    for (const auto &[kind, kindName] : kConnectionKindNames) {
        if (name == kindName) {
            return kind;
        }
    }
    return ConnectionKind::Other;
}

const char *connectionKindName(ConnectionKind kind)
{
    for (const auto &[candidate, name] : kConnectionKindNames) {
        if (candidate == kind) {
            return name;
        }
    }
    return "other";
}

QList<ConnectionKind> connectionKindsFromJson(const Json &list)
{
    // Only the outer shape can fail: ["wifi", 5] gives Wifi and Other, while an empty list stays
    // empty and is not turned into None.
    if (!list.is_array()) {
        throw PlatformError(kErrorInvalidReply, "connectivity: expected a list of kinds");
    }
    QList<ConnectionKind> kinds;
    for (const Json &item : list) {
        kinds.append(item.is_string() ? connectionKindFromName(item.get<std::string>())
                                      : ConnectionKind::Other);
    }
    return kinds;
}

Connectivity::Connectivity(PlatformChannels &channels, QObject *parent)
    : QObject(parent), m_channels(channels)
{
    m_listener = m_channels.addEventListener(kConnectivityChannel,
                                             [this](const std::string &event, const Json &payload) {
                                                 if (event != kConnectivityChangedEvent) {
                                                     return;
                                                 }
                                                 // Without the catch the error would travel up
                                                 // through sendEvent and keep the event from the
                                                 // listeners still waiting for it.
                                                 try {
                                                     emit changed(connectionKindsFromJson(payload));
                                                 } catch (const PlatformError &) {
                                                     // A malformed event carries no usable state;
                                                     // the next check will tell.
                                                 }
                                             });
}

Connectivity::~Connectivity()
{
    m_channels.removeEventListener(m_listener);
}

QCoro::Task<QList<ConnectionKind>> Connectivity::current()
{
    const Json reply = co_await m_channels.invoke(kConnectivityChannel, "check");
    co_return connectionKindsFromJson(reply);
}

}  // namespace navira::platform
