#pragma once

// The sentence the user reads when a request on a patient's clinic credit fails: a deposit at the
// desk, or a payment of an appointment drawn from the credit. Both read the same texts.

#include "foundation/http/http_error.h"

#include <QString>

namespace navira {

// First that applies: no answer (time-out, connection or transport failure) says the desk is
// offline; the server's own non-blank message, trimmed; 403 says the permission is missing;
// otherwise the generic failure.
QString creditRefusalMessage(const http::HttpError &error);

}  // namespace navira
