#pragma once

#include "core/time/server_time.h"
#include "foundation/time/clock.h"
#include "foundation/time/instant.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace navira::time_test {

// An instant from a strict ISO text; a typo in a fixture fails loudly.
inline Instant at(const char *iso)
{
    const std::optional<Instant> instant = Instant::parseIso(QString::fromLatin1(iso));
    if (!instant)
        ADD_FAILURE() << "bad fixture instant " << iso;
    return instant.value_or(Instant());
}

inline std::vector<QString> isoList(const std::vector<Instant> &instants)
{
    std::vector<QString> texts;
    for (const Instant &i : instants)
        texts.push_back(i.toIso());
    return texts;
}

inline std::vector<QString> isoList(std::initializer_list<const char *> texts)
{
    std::vector<QString> out;
    for (const char *t : texts)
        out.push_back(QString::fromLatin1(t));
    return out;
}

// A fresh server time (Tehran, zero offset, a manual clock) installed for the plain server-time
// functions during one test; the process's default instance is never touched, so tests do not
// leak into each other.
class ServerTimeFixture : public ::testing::Test
{
protected:
    void SetUp() override { serverTime.install(); }

    std::shared_ptr<ManualClock> clockHolder
        = std::make_shared<ManualClock>(at("2025-03-20T20:30:00Z"));
    ManualClock &clock = *clockHolder;
    ServerTime serverTime{clockHolder};
};

}  // namespace navira::time_test

// Readable QString output in gtest failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
