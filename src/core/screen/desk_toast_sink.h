#pragma once

#include "foundation/state/provider_container.h"

#include <QString>

#include <memory>
#include <optional>

namespace navira {

// Where screens post their failure notices. By default the application's toast controller
// stands behind it; tests put a recording fake here.
class DeskToastSink
{
public:
    virtual ~DeskToastSink() = default;
    // An error notice with its Persian message and, when the server gave one, the request
    // identifier the user can copy for support.
    virtual void showError(const QString &message, const std::optional<QString> &requestId) = 0;
};

// Error toasts on the application's one toast controller.
class AppToastSink : public DeskToastSink
{
public:
    void showError(const QString &message, const std::optional<QString> &requestId) override;
};

inline const state::Provider<std::shared_ptr<DeskToastSink>> deskToastSinkProvider{
    "deskToastSinkProvider", [](state::Ref &) -> std::shared_ptr<DeskToastSink> {
        return std::make_shared<AppToastSink>();
    }};

}  // namespace navira
