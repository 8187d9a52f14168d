#include "foundation/crypto/constant_time.h"

#include <algorithm>

namespace navira::crypto {

bool constantTimeEquals(QByteArrayView a, QByteArrayView b) noexcept
{
    const qsizetype longer = std::max(a.size(), b.size());
    // Volatile, so the compiler cannot stop at the first difference it could prove.
    volatile unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < longer; ++i) {
        // A missing byte counts as zero; the length difference is already in the result.
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference = static_cast<unsigned char>(difference | (x ^ y));
    }
    return difference == 0;
}

}  // namespace navira::crypto
