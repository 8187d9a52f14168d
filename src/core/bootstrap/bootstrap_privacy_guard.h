#pragma once

// Server payloads reach the reception desk only with the data the front desk needs. Every
// bootstrap package and delta page passes this check before anything of it is written: clinical
// records found anywhere in it refuse the whole payload.

#include "foundation/json/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace navira {

struct DesktopBootstrapPackage;

class DesktopBootstrapPrivacyGuard
{
public:
    // The package's `data`, by validatePayload.
    static void validate(const DesktopBootstrapPackage &package);
    // Throws DeskStateException naming the first forbidden key met depth first (keys compared
    // exactly, case-sensitive); logs the top-level collections it does not know.
    static void validatePayload(const json::Json &collections);

    // The first forbidden key of the value, depth first, or none.
    static std::optional<std::string> findForbiddenKey(const json::Json &value);
    static bool isAllowedCollection(std::string_view key);
};

}  // namespace navira
