#pragma once

// Server payloads reach the reception desk only with the data the front desk needs. Every
// bootstrap package, delta page and push verdict passes this check before anything of it is
// written: clinical records found anywhere in it refuse the whole payload.

#include "foundation/json/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace navira {

struct DesktopBootstrapPackage;
struct SyncPushResult;

class DesktopBootstrapPrivacyGuard
{
public:
    // The package's `data`, by validatePayload.
    static void validate(const DesktopBootstrapPackage &package);
    // Throws DeskStateException naming the first forbidden key met depth first (keys compared
    // exactly, case-sensitive); logs the top-level collections it does not know.
    static void validatePayload(const json::Json &collections);
    // The same for everything of a push verdict that is stored: its server snapshot, result
    // data, conflict snapshots and the raw verdict. What the desk sent itself (a top-level field
    // of `sentPayload` echoed back with its value, anywhere in the verdict) is not server data
    // and is not held against it.
    static void validatePushResult(const SyncPushResult &result, const json::Json &sentPayload);

    // The first forbidden key of the value, depth first, or none.
    static std::optional<std::string> findForbiddenKey(const json::Json &value);
    static bool isAllowedCollection(std::string_view key);
};

}  // namespace navira
