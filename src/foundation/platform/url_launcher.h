#pragma once

#include "foundation/platform/platform_channels.h"

#include <QUrl>

namespace navira::platform {

// Opens a web address with the system's default handler.
class UrlLauncher
{
public:
    explicit UrlLauncher(PlatformChannels &channels) : m_channels(channels) {}

    // True when the system took the address. Plug-ins accept only http and https addresses and
    // the print service's own launcher pages.
    QCoro::Task<bool> launch(QUrl url);

private:
    PlatformChannels &m_channels;
};

}  // namespace navira::platform
