/*
 * Builds the exceptions that stop normal desk work, and finds a sign-in demand inside a captured
 * error by rethrowing it and catching by type.
 */
#include "core/network/desktop_connection_exceptions.h"

#include "foundation/http/http_error.h"

namespace navira {

// The text is composed once and kept as a member, so the noexcept what() only hands out a pointer,
// valid while the exception lives.
DesktopDeviceRevokedException::DesktopDeviceRevokedException(bool wipeRequired)
    : DeskException("DesktopDeviceRevokedException", QString())
    , m_wipeRequired(wipeRequired)
    , m_text(std::string("DesktopDeviceRevokedException(wipeRequired: ")
             + (wipeRequired ? "true" : "false") + ")")
{}

DesktopAccessChangedException::DesktopAccessChangedException()
    : DeskException("DesktopAccessChangedException", QString())
{}

DesktopSignInRequiredException::DesktopSignInRequiredException()
    : DeskException("DesktopSignInRequiredException", QString())
{}

bool isSignInRequired(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const DesktopSignInRequiredException &) {
        return true;
    } catch (const http::HttpError &failure) {
        if (!failure.cause())
            return false;
        // This needs its own try, because the sibling handlers below do not catch what is thrown
        // inside this one. Only one level is opened: an HTTP failure caused by another HTTP
        // failure gives false.
        try {
            std::rethrow_exception(failure.cause());
        } catch (const DesktopSignInRequiredException &) {
            return true;
        } catch (...) {
            return false;
        }
    } catch (...) {
        return false;
    }
}

}  // namespace navira
