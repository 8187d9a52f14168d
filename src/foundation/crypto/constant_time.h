#pragma once

#include <QByteArrayView>

namespace navira::crypto {

// Equality whose running time does not depend on where two equal-length inputs first differ,
// for checking MACs, tags and password hashes. Inputs of different lengths are unequal; a
// length is never the secret here (digests and tags have fixed sizes), so that answer may come
// at once.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b) noexcept;

}  // namespace navira::crypto
