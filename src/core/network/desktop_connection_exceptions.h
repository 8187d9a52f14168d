#pragma once

#include "core/errors/desk_exception.h"

#include <exception>
#include <string>

namespace navira {

// The server revoked this workstation's device, or the local connection is marked revoked or
// inactive. `wipeRequired` is the server's demand to wipe the local data.
class DesktopDeviceRevokedException : public DeskException
{
public:
    explicit DesktopDeviceRevokedException(bool wipeRequired);

    bool wipeRequired() const { return m_wipeRequired; }
    // "DesktopDeviceRevokedException(wipeRequired: true|false)"
    const char *what() const noexcept override { return m_text.c_str(); }

    friend bool operator==(const DesktopDeviceRevokedException &a,
                           const DesktopDeviceRevokedException &b)
    {
        return a.m_wipeRequired == b.m_wipeRequired;
    }

private:
    bool m_wipeRequired;
    std::string m_text;
};

// The user's access to the clinic changed; the local data must be rebuilt after an online
// sign-in. A constant value: every instance is the same.
class DesktopAccessChangedException : public DeskException
{
public:
    DesktopAccessChangedException();
    const char *what() const noexcept override { return "DesktopAccessChangedException"; }
};

// The session cannot be renewed or the permission snapshot is not valid; an online sign-in is
// required. A constant value: every instance is the same.
class DesktopSignInRequiredException : public DeskException
{
public:
    DesktopSignInRequiredException();
    const char *what() const noexcept override { return "DesktopSignInRequiredException"; }
};

// True when the error is a DesktopSignInRequiredException, or an HTTP failure of the client
// whose cause is one.
bool isSignInRequired(const std::exception_ptr &error);

}  // namespace navira
