/*
 * Turns a failure notice into an error toast, passing the request identifier along in the toast's
 * options.
 */
#include "core/screen/desk_toast_sink.h"

#include "core/widgets/desk_toast.h"

namespace navira {

void AppToastSink::showError(const QString &message, const std::optional<QString> &requestId)
{
    DeskToastOptions options;
    options.requestId = requestId;
    DeskToastController::app().show(message, DeskToastVariant::error, std::move(options));
}

}  // namespace navira
