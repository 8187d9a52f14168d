/*
 * Hands a URL to the url launcher channel and returns the plug-in's boolean answer.
 */
#include "foundation/platform/url_launcher.h"

#include "foundation/platform/channel_names.h"
#include "foundation/platform/reply_checks.h"

namespace navira::platform {

QCoro::Task<bool> UrlLauncher::launch(QUrl url)
{
    // FullyEncoded keeps the text percent-encoded: a space in the path travels as %20.
    Json arguments = Json{{"url", url.toString(QUrl::FullyEncoded).toStdString()}};
    const Json reply
        = co_await m_channels.invoke(kUrlLauncherChannel, "launch", std::move(arguments));
    co_return replies::toBool(reply, "url launcher launch");
}

}  // namespace navira::platform
