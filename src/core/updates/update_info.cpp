/*
 * Turns the server's JSON manifest into an UpdateInfo. Absent and null members stay empty, while a
 * version, build, address, digest, signature or note of the wrong type throws. Whether the values
 * suffice for an installation is left to the callers.
 */
#include "core/updates/update_info.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace navira {

namespace {

std::optional<QString> manifestText(const Json &manifest, const char *member)
{
    const auto found = manifest.find(member);
    if (found == manifest.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw UpdateManifestException(
            QStringLiteral("manifest member %1 is not a text").arg(QLatin1String(member)));
    return json::qstring(found->get<std::string>());
}

std::optional<qint64> manifestBuild(const Json &manifest)
{
    const auto found = manifest.find("build");
    if (found == manifest.end() || found->is_null())
        return std::nullopt;
    // Tested before the signed conversion, which cannot represent anything above
    // 9223372036854775807.
    if (found->is_number_unsigned()
        && found->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        throw UpdateManifestException(QStringLiteral("manifest member build is out of range"));
    // True for signed and unsigned integers alike. Negative builds pass here and are refused by
    // the version comparison.
    if (found->is_number_integer())
        return found->get<qint64>();
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // A value no build number can have is as wrong as a text.
        if (!std::isfinite(value) || std::abs(value) >= 9.0e18)
            throw UpdateManifestException(QStringLiteral("manifest member build is out of range"));
        // The fraction is dropped, so 12.0 and 12.9 both give 12. The 9.0e18 limit lies below the
        // qint64 maximum, which keeps this cast defined.
        return static_cast<qint64>(std::trunc(value));
    }
    throw UpdateManifestException(QStringLiteral("manifest member build is not a number"));
}

}  // namespace

UpdateInfo UpdateInfo::fromJson(const Json &manifest)
{
    if (!manifest.is_object())
        throw UpdateManifestException(QStringLiteral("manifest is not an object"));
    UpdateInfo info;
    const auto flag = manifest.find("update_available");
    // Unlike the other members, a flag of the wrong type does not throw: anything but a true
    // boolean means no update.
    info.updateAvailable = flag != manifest.end() && flag->is_boolean() && flag->get<bool>();
    info.version = manifestText(manifest, "version");
    info.build = manifestBuild(manifest);
    info.url = manifestText(manifest, "url");
    info.sha256 = manifestText(manifest, "sha256");
    info.signature = manifestText(manifest, "signature");
    info.notesFa = manifestText(manifest, "notes_fa");
    return info;
}

}  // namespace navira
