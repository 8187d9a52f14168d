/*
 * Converts a Display to JSON and back with the same keys on both sides, and fetches the primary
 * one through the channel. Each of those keys must be present in a reply: a missing or mistyped
 * member ends the conversion with a PlatformError, and no partly filled Display is returned.
 */
#include "foundation/platform/screen_retriever.h"

#include "foundation/platform/channel_names.h"
#include "foundation/platform/reply_checks.h"

namespace navira::platform {

namespace {

// Sends the size and not the right and bottom edges, so the QRect constructor in rectFromJson
// restores the same rectangle.
Json rectToJson(const QRect &rect)
{
    return Json{
        {"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

QRect rectFromJson(const Json &object, const char *what)
{
    // Real numbers are accepted and cut toward zero: 10.9 gives 10 and -10.9 gives -10.
    const auto part = [&](const char *key) {
        return static_cast<int>(replies::toNumber(replies::member(object, key, what), what));
    };
    return QRect(part("x"), part("y"), part("width"), part("height"));
}

}  // namespace

Json displayToJson(const Display &display)
{
    return Json{{"id", display.id.toStdString()},
                {"name", display.name.toStdString()},
                {"geometry", rectToJson(display.geometry)},
                {"workArea", rectToJson(display.workArea)},
                {"scaleFactor", display.scaleFactor}};
}

Display displayFromJson(const Json &object)
{
    constexpr const char *kWhat = "screen retriever display";
    Display display;
    display.id
        = QString::fromStdString(replies::toString(replies::member(object, "id", kWhat), kWhat));
    display.name
        = QString::fromStdString(replies::toString(replies::member(object, "name", kWhat), kWhat));
    display.geometry = rectFromJson(replies::member(object, "geometry", kWhat), kWhat);
    display.workArea = rectFromJson(replies::member(object, "workArea", kWhat), kWhat);
    // The struct's default of 1.0 is no fallback here; a reply without scaleFactor is refused.
    display.scaleFactor = replies::toNumber(replies::member(object, "scaleFactor", kWhat), kWhat);
    return display;
}

QCoro::Task<Display> ScreenRetriever::primaryDisplay()
{
    const Json reply = co_await m_channels.invoke(kScreenRetrieverChannel, "getPrimaryDisplay");
    co_return displayFromJson(reply);
}

}  // namespace navira::platform
