#pragma once

#include <QByteArray>

namespace navira::crypto::test {

// Published test vectors are written in hex; spaces and colons as in the RFCs are allowed.
inline QByteArray hexBytes(const char *hex)
{
    QByteArray compact(hex);
    compact.replace(' ', QByteArray()).replace(':', QByteArray()).replace('\n', QByteArray());
    return QByteArray::fromHex(compact);
}

}  // namespace navira::crypto::test
