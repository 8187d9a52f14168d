#pragma once

#include "core/errors/desk_exception.h"
#include "foundation/json/json.h"

#include <QString>

#include <optional>

namespace navira {

// A manifest member of the wrong type: the whole manifest is refused.
class UpdateManifestException : public DeskException
{
public:
    explicit UpdateManifestException(QString message)
        : DeskException("UpdateManifestException", std::move(message))
    {}
};

// The release manifest as the server sends it. Untrusted: nothing in it is acted on before the
// package it names has been verified.
struct UpdateInfo
{
    bool updateAvailable = false;
    std::optional<QString> version;
    std::optional<qint64> build;
    std::optional<QString> url;
    std::optional<QString> sha256;
    std::optional<QString> signature;
    std::optional<QString> notesFa;

    // Throws UpdateManifestException naming the member whose type is wrong.
    static UpdateInfo fromJson(const Json &manifest);

    // Every member an installation needs is present.
    bool isInstallable() const { return version && build && url && sha256 && signature; }

    friend bool operator==(const UpdateInfo &, const UpdateInfo &) = default;
};

enum class UpdateInstallOutcome { installing, verificationFailed, invalidManifest };

}  // namespace navira
