#pragma once

#include "foundation/platform/platform_channels.h"

#include <QRect>
#include <QString>

namespace navira::platform {

struct Display
{
    QString id;
    QString name;
    QRect geometry;
    // The part of the display not taken by task bars and panels.
    QRect workArea;
    double scaleFactor = 1.0;
};

Json displayToJson(const Display &display);
Display displayFromJson(const Json &object);

class ScreenRetriever
{
public:
    explicit ScreenRetriever(PlatformChannels &channels) : m_channels(channels) {}

    QCoro::Task<Display> primaryDisplay();

private:
    PlatformChannels &m_channels;
};

}  // namespace navira::platform
