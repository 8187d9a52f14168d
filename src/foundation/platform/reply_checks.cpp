/*
 * Converts plug-in replies to C++ values after testing their JSON kind, so a mismatch surfaces as
 * a PlatformError and not as an nlohmann exception. The what text names the call in each message;
 * the offending value is left out, since a reply may be a stored secret.
 */
#include "foundation/platform/reply_checks.h"

namespace navira::platform::replies {

namespace {

[[noreturn]] void throwInvalidReply(const char *what, const char *expected)
{
    throw PlatformError(kErrorInvalidReply, std::string(what) + ": expected " + expected);
}

}  // namespace

bool toBool(const Json &reply, const char *what)
{
    if (!reply.is_boolean()) {
        throwInvalidReply(what, "a boolean");
    }
    return reply.get<bool>();
}

std::string toString(const Json &reply, const char *what)
{
    if (!reply.is_string()) {
        throwInvalidReply(what, "a string");
    }
    return reply.get<std::string>();
}

std::optional<std::string> toOptionalString(const Json &reply, const char *what)
{
    // Only null means absent; "" comes back as a present, empty string.
    if (reply.is_null()) {
        return std::nullopt;
    }
    return toString(reply, what);
}

std::vector<std::string> toStringList(const Json &reply, const char *what)
{
    if (!reply.is_array()) {
        throwInvalidReply(what, "a list of strings");
    }
    std::vector<std::string> list;
    list.reserve(reply.size());
    for (const Json &item : reply) {
        // One element of another kind fails the whole list; nothing is skipped.
        list.push_back(toString(item, what));
    }
    return list;
}

// The result refers into object, so object must outlive it. A key holding null counts as present
// and is left to the caller's own kind check.
const Json &member(const Json &object, const char *key, const char *what)
{
    if (!object.is_object() || !object.contains(key)) {
        throw PlatformError(kErrorInvalidReply, std::string(what) + ": missing " + key);
    }
    return object.at(key);
}

double toNumber(const Json &reply, const char *what)
{
    if (!reply.is_number()) {
        throwInvalidReply(what, "a number");
    }
    // Integers and reals both pass; an integer beyond 2^53 may lose its lowest digits.
    return reply.get<double>();
}

}  // namespace navira::platform::replies
