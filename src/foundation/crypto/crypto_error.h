#pragma once

#include "foundation/errors/foundation_error.h"

namespace navira::crypto {

// The cryptographic library itself failed (no memory, no entropy). Never caused by the data
// handed in, so callers may report it but should not treat it as tampering.
class CryptoError : public FoundationError
{
public:
    using FoundationError::FoundationError;
};

// Sealed bytes did not authenticate: wrong key, nonce or associated data, or bytes that were
// changed or cut short. Nothing of the plaintext is ever released with this error.
class AuthenticationFailed : public CryptoError
{
public:
    AuthenticationFailed() : CryptoError("sealed data failed authentication") {}
};

}  // namespace navira::crypto
