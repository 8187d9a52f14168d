#pragma once

#include "foundation/state/provider_container.h"

#include <QString>

#include <memory>
#include <optional>

namespace navira {

// Where screens post their failure notices. The application's toast controller stands behind it;
// tests put a recording fake here. Null until one is provided: notices are then dropped.
class DeskToastSink
{
public:
    virtual ~DeskToastSink() = default;
    // An error notice with its Persian message and, when the server gave one, the request
    // identifier the user can copy for support.
    virtual void showError(const QString &message, const std::optional<QString> &requestId) = 0;
};

inline const state::Provider<std::shared_ptr<DeskToastSink>> deskToastSinkProvider{
    "deskToastSinkProvider", [](state::Ref &) {
        return std::shared_ptr<DeskToastSink>();
    }};

}  // namespace navira
