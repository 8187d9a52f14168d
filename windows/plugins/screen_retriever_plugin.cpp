/*
 * Answers a call for the primary display with its id, name, bounds, work area and scale. The
 * handler runs a monitor enumeration whose callback stores the primary's handle in a local
 * variable of the handler, then queries that handle for the reply. Nothing is kept between calls,
 * so each reply reflects the display setup at that moment.
 */
#include "common/text_conversion.h"
#include "foundation/platform/channel_names.h"
#include "plugins/plugin_entry_points.h"
#include "plugins/support/channel_plugin.h"

namespace navira::plugins {

namespace {

Json rectangleJson(const RECT &rectangle)
{
    // The right and bottom edges are exclusive, so plain differences give the size: left 60 and
    // right 1920 give x 60 and width 1860.
    return Json{{"x", rectangle.left},
                {"y", rectangle.top},
                {"width", rectangle.right - rectangle.left},
                {"height", rectangle.bottom - rectangle.top}};
}

BOOL CALLBACK findPrimaryMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM found)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY)) {
        *reinterpret_cast<HMONITOR *>(found) = monitor;
        // FALSE ends the enumeration early. Handle therefore judges the outcome by the stored
        // handle, which stays null when no monitor matched.
        return FALSE;
    }
    return TRUE;
}

class ScreenRetrieverPlugin : public ChannelPlugin
{
public:
    explicit ScreenRetrieverPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kScreenRetrieverChannel)
    {}

protected:
    Json Handle(const std::string &method, const Json &) override
    {
        if (method != "getPrimaryDisplay") {
            NotImplemented(method);
        }
        HMONITOR primary = nullptr;
        EnumDisplayMonitors(
            nullptr, nullptr, &findPrimaryMonitor, reinterpret_cast<LPARAM>(&primary));
        MONITORINFOEXW info{};
        info.cbSize = sizeof(info);
        if (!primary || !GetMonitorInfoW(primary, &info)) {
            throw PluginError("no_display", "there is no screen");
        }
        const std::string id = host::Utf16ToUtf8(info.szDevice);
        DISPLAY_DEVICEW device{};
        device.cb = sizeof(device);
        std::string name = id;
        // Index 0 asks for the first monitor on this adapter. If the lookup fails or its text is
        // empty, the device id stays as the name.
        if (EnumDisplayDevicesW(info.szDevice, 0, &device, 0) && device.DeviceString[0]) {
            name = host::Utf16ToUtf8(device.DeviceString);
        }
        // Dividing by 96.0 keeps the fraction of the scale: 144 dpi gives 1.5, where whole-number
        // division would give 1.
        return Json{{"id", id},
                    {"name", name},
                    {"geometry", rectangleJson(info.rcMonitor)},
                    {"workArea", rectangleJson(info.rcWork)},
                    {"scaleFactor", navira_get_dpi_for_monitor(primary) / 96.0}};
    }
};

}  // namespace

}  // namespace navira::plugins

void NaviraScreenRetrieverPluginRegister(NaviraPluginRegistrarRef registrar)
{
    using navira::plugins::ChannelPlugin;
    ChannelPlugin::Install(new navira::plugins::ScreenRetrieverPlugin(registrar));
}
