#pragma once

#include <QByteArrayView>

namespace navira::crypto {

// Equality whose running time does not depend on the contents of the inputs, for checking
// MACs, tags and password hashes. Inputs of different lengths are unequal, and the answer
// still comes only after every byte of the longer one was looked at, so the time tells no
// more than the longer length.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b) noexcept;

}  // namespace navira::crypto
