#include "foundation/crypto/constant_time.h"

#include "foundation/crypto/internal/openssl_support.h"

#include <openssl/crypto.h>

namespace navira::crypto {

bool constantTimeEquals(QByteArrayView a, QByteArrayView b) noexcept
{
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(detail::bytesOf(a), detail::bytesOf(b), size_t(a.size())) == 0;
}

}  // namespace navira::crypto
