/*
 * Controls the main window by sending named calls over the window-manager channel and decoding the
 * replies. The public methods are coroutines that go through call(), so a caller must await them
 * to learn the outcome. Queries pass the reply to the replies helpers together with a label that
 * says what was being read. In the other direction, one event listener, held from constructor to
 * destructor, turns the plug-in's close event into the closeRequested signal.
 */
#include "foundation/platform/window_manager.h"

#include "foundation/platform/channel_names.h"
#include "foundation/platform/reply_checks.h"

namespace navira::platform {

WindowManager::WindowManager(PlatformChannels &channels, QObject *parent)
    : QObject(parent), m_channels(channels)
{
    // The lambda captures a bare this, so the returned id is kept for the destructor to remove the
    // listener; an event arriving after that point would otherwise reach a destroyed object.
    m_listener = m_channels.addEventListener(kWindowManagerChannel,
                                             [this](const std::string &event, const Json &) {
                                                 if (event == kWindowCloseEvent) {
                                                     emit closeRequested();
                                                 }
                                             });
}

WindowManager::~WindowManager()
{
    m_channels.removeEventListener(m_listener);
}

QCoro::Task<Json> WindowManager::call(const char *method, Json arguments)
{
    // The method name is a plain pointer that may be used after a suspension, so pass a string
    // literal, as the callers here do.
    co_return co_await m_channels.invoke(kWindowManagerChannel, method, std::move(arguments));
}

QCoro::Task<> WindowManager::waitUntilReadyToShow()
{
    co_await call("waitUntilReadyToShow");
}

QCoro::Task<> WindowManager::setTitle(QString title)
{
    Json arguments = Json{{"title", title.toStdString()}};
    co_await call("setTitle", std::move(arguments));
}

QCoro::Task<QString> WindowManager::title()
{
    const Json reply = co_await call("getTitle");
    co_return QString::fromStdString(replies::toString(reply, "window title"));
}

QCoro::Task<> WindowManager::setSize(QSize size)
{
    Json arguments = Json{{"width", size.width()}, {"height", size.height()}};
    co_await call("setSize", std::move(arguments));
}

QCoro::Task<QSize> WindowManager::size()
{
    const Json reply = co_await call("getSize");
    constexpr const char *kWhat = "window size";
    // Both members are read under the same label, and the casts cut off any fraction: a width of
    // 1279.6 becomes 1279.
    co_return QSize(
        static_cast<int>(replies::toNumber(replies::member(reply, "width", kWhat), kWhat)),
        static_cast<int>(replies::toNumber(replies::member(reply, "height", kWhat), kWhat)));
}

QCoro::Task<> WindowManager::maximize()
{
    co_await call("maximize");
}

QCoro::Task<bool> WindowManager::isMaximized()
{
    const Json reply = co_await call("isMaximized");
    co_return replies::toBool(reply, "window isMaximized");
}

QCoro::Task<> WindowManager::show()
{
    co_await call("show");
}

QCoro::Task<> WindowManager::hide()
{
    co_await call("hide");
}

QCoro::Task<> WindowManager::focus()
{
    co_await call("focus");
}

QCoro::Task<bool> WindowManager::isVisible()
{
    const Json reply = co_await call("isVisible");
    co_return replies::toBool(reply, "window isVisible");
}

QCoro::Task<> WindowManager::setSkipTaskbar(bool skip)
{
    Json arguments = Json{{"isSkipTaskbar", skip}};
    co_await call("setSkipTaskbar", std::move(arguments));
}

QCoro::Task<> WindowManager::setPreventClose(bool prevent)
{
    Json arguments = Json{{"isPreventClose", prevent}};
    co_await call("setPreventClose", std::move(arguments));
}

QCoro::Task<bool> WindowManager::isPreventClose()
{
    const Json reply = co_await call("isPreventClose");
    co_return replies::toBool(reply, "window isPreventClose");
}

QCoro::Task<> WindowManager::close()
{
    co_await call("close");
}

QCoro::Task<> WindowManager::destroy()
{
    co_await call("destroy");
}

}  // namespace navira::platform
