/*
 * Drives a version 7 UUID generator with a clock and a random source supplied by the test, so that
 * exact values can be expected. Each call reads the clock, and the generator remembers the last
 * timestamp and counter to keep its output strictly increasing. Within one millisecond the counter
 * climbs; when it is full, the timestamp moves ahead of the clock. The final tests use the
 * process-wide generator with its real clock, where results can only be bounded and compared.
 */
#include "foundation/uuid/uuid_v7_generator.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace navira {
namespace {

// Takes the byte first and the count second, the reverse of QByteArray's own constructor.
QByteArray filledWith(char byte, qsizetype count)
{
    return QByteArray(count, byte);
}

// A generator over a clock the test sets and a random source the test chooses.
class UuidV7GeneratorTest : public testing::Test
{
protected:
    UuidV7Generator makeGenerator(UuidV7Generator::RandomSource random)
    {
        // The clock lambda reads m_now at every call, so assigning m_now moves time for a
        // generator that already exists. It holds a pointer to the fixture, so the generator must
        // not outlive the test.
        return UuidV7Generator([this] { return m_now; }, std::move(random));
    }
    static UuidV7Generator::RandomSource seededRandom(unsigned seed)
    {
        // The engine lives inside the lambda, and mutable lets it advance from call to call. The
        // same seed therefore gives the same byte sequence on every run.
        return [engine = std::mt19937(seed)](qsizetype count) mutable {
            QByteArray bytes(count, Qt::Uninitialized);
            for (char &b : bytes)
                b = char(engine() & 0xFF);
            return bytes;
        };
    }
    static UuidV7Generator::RandomSource constantRandom(char byte)
    {
        return [byte](qsizetype count) {
            return filledWith(byte, count);
        };
    }

    qint64 m_now = 1734185522123;  // 2024-12-14 14:12:02.123 UTC
};

TEST_F(UuidV7GeneratorTest, LaysOutTimestampVersionCounterVariantAndRandomBits)
{
    // The fixed 7 is the version, and [89ab] are the four digits whose top two bits are 10, the
    // variant.
    static const QRegularExpression kV7Text(
        "^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    struct Case
    {
        const char *name;
        char randomByte;
        const char *text;
    };
    // For 0x5a, the counter keeps the low 11 bits of 0x5a5a, which is 0x25a, and follows the
    // version digit as "725a". The next byte keeps its low six bits, 0x1a, and gains the variant
    // bits 0x80, which makes 0x9a.
    const Case cases[] = {
        // Counter seed 0x000, rand_b all zero but for the variant.
        {"all random bits clear", '\x00', "0193c583-13cb-7000-8000-000000000000"},
        // Counter seed 0x7ff (top bit kept clear), rand_b all one but for the variant.
        {"all random bits set", '\xff', "0193c583-13cb-77ff-bfff-ffffffffffff"},
        {"alternating bits", '\x5a', "0193c583-13cb-725a-9a5a-5a5a5a5a5a5a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new generator: with the clock standing still, a used one would count
        // on from its last value instead of taking a seed from the new random bytes.
        UuidV7Generator generator = makeGenerator(constantRandom(c.randomByte));
        const QString text = generator.generate();
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_TRUE(kV7Text.match(text).hasMatch());
        const Uuid uuid = *Uuid::fromString(text);
        EXPECT_EQ(uuid.version(), 7);
        EXPECT_TRUE(uuid.isRfc9562Variant());
    }

    UuidV7Generator generator = makeGenerator(seededRandom(7));
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(kV7Text.match(generator.generate()).hasMatch());
}

TEST_F(UuidV7GeneratorTest, CarriesTheClockReadingAsItsTimestamp)
{
    // The list is built before the loop body first runs, so its m_now entry is still the fixture's
    // initial time although the body overwrites the member.
    for (const qint64 ms : {qint64(0), qint64(1), qint64(1645557742000), m_now, Uuid::kMaxUnixMs}) {
        SCOPED_TRACE(ms);
        m_now = ms;
        UuidV7Generator generator = makeGenerator(seededRandom(1));
        const QString text = generator.generate();
        EXPECT_EQ(Uuid::fromString(text)->unixTimestampMs(), ms);
        // Reads the timestamp straight from the text, without Uuid's own accessor: the first 12
        // hex digits are the 48-bit millisecond count, so a reading of 1 gives 000000000001.
        EXPECT_EQ(QString(text).remove(u'-').left(12),
                  QString::number(ms, 16).rightJustified(12, u'0'));
    }
}

TEST_F(UuidV7GeneratorTest, KeepsStrictOrderForManyValuesInOneMillisecond)
{
    UuidV7Generator generator = makeGenerator(seededRandom(42));
    std::vector<QString> texts;
    std::vector<Uuid> values;
    for (int i = 0; i < 10000; ++i) {
        // Text and value come from the same call, so both orders are checked on the same sequence.
        texts.push_back(generator.generate());
        values.push_back(*Uuid::fromString(texts.back()));
    }
    EXPECT_EQ(values.front().unixTimestampMs(), m_now);
    for (std::size_t i = 1; i < values.size(); ++i) {
        ASSERT_LT(values[i - 1], values[i]) << "at " << i;
        ASSERT_LT(texts[i - 1], texts[i]) << "at " << i;
        // Timestamps may repeat or grow but not shrink. They do grow here although the clock
        // stands still, because 10000 values do not fit in one millisecond's counter.
        ASSERT_GE(*values[i].unixTimestampMs(), *values[i - 1].unixTimestampMs());
    }
    EXPECT_EQ(std::set<QString>(texts.begin(), texts.end()).size(), texts.size());
    // 10000 values need at most five counter runs of at least 2048 each.
    EXPECT_LE(*values.back().unixTimestampMs(), m_now + 4);
}

TEST_F(UuidV7GeneratorTest, NeverGoesBackWhenTheClockDoes)
{
    UuidV7Generator generator = makeGenerator(seededRandom(3));
    const qint64 start = m_now;
    Uuid previous = generator.next();
    // The steps back are one millisecond, one second and one day, each measured from the start and
    // not from the previous step.
    for (const qint64 stepBack : {1, 1000, 86400000}) {
        SCOPED_TRACE(stepBack);
        m_now = start - stepBack;
        const Uuid uuid = generator.next();
        EXPECT_LT(previous, uuid);
        // The timestamp stays at the latest one used, so the counter alone has to make the new
        // value larger.
        EXPECT_EQ(uuid.unixTimestampMs(), start);
        previous = uuid;
    }
    m_now = start + 1;
    const Uuid caughtUp = generator.next();
    EXPECT_LT(previous, caughtUp);
    EXPECT_EQ(caughtUp.unixTimestampMs(), start + 1);
}

// With every random bit set the counter starts at 0x7ff, so the 2050th value of a millisecond
// is the first that does not fit.
TEST_F(UuidV7GeneratorTest, MovesTheTimestampAheadWhenTheCounterRunsOut)
{
    UuidV7Generator generator = makeGenerator(constantRandom('\xff'));
    const qint64 start = m_now;
    Uuid previous = generator.next();
    // The first value has counter 0x7ff, and 2048 more bring it to 0xfff, the largest that 12 bits
    // hold. All 2049 share the starting millisecond.
    for (int i = 1; i < 2049; ++i) {
        const Uuid uuid = generator.next();
        ASSERT_LT(previous, uuid) << "at " << i;
        ASSERT_EQ(uuid.unixTimestampMs(), start) << "at " << i;
        previous = uuid;
    }
    // Position 14 is where the third group starts, after 8 + 1 + 4 + 1 characters. Its four digits
    // are the version 7 followed by the counter.
    EXPECT_EQ(previous.toString().mid(14, 4), "7fff");

    const Uuid overflowed = generator.next();
    EXPECT_LT(previous, overflowed);
    EXPECT_EQ(overflowed.unixTimestampMs(), start + 1);
    // The borrowed millisecond starts from a fresh seed, 0x7ff again, rather than from zero.
    EXPECT_EQ(overflowed.toString().mid(14, 4), "77ff");

    // The clock reaching the borrowed millisecond continues the counter rather than reseeding.
    m_now = start + 1;
    const Uuid sameMillisecond = generator.next();
    EXPECT_LT(overflowed, sameMillisecond);
    EXPECT_EQ(sameMillisecond.unixTimestampMs(), start + 1);

    m_now = start + 2;
    EXPECT_EQ(generator.next().unixTimestampMs(), start + 2);
}

TEST_F(UuidV7GeneratorTest, RefusesClockReadingsATimestampCannotHold)
{
    // The bounds are one below zero and one above the largest 48-bit count. The generator is built
    // outside the expectation because the refusal belongs to next(), not to construction.
    for (const qint64 ms : {qint64(-1), Uuid::kMaxUnixMs + 1, std::numeric_limits<qint64>::min()}) {
        SCOPED_TRACE(ms);
        m_now = ms;
        UuidV7Generator generator = makeGenerator(seededRandom(5));
        EXPECT_THROW(generator.next(), std::out_of_range);
    }

    // At the last representable millisecond the 2049 values from 0x7ff to 0xfff still fit. The
    // next one would have to borrow a millisecond that does not exist, so it throws instead of
    // wrapping round.
    m_now = Uuid::kMaxUnixMs;
    UuidV7Generator generator = makeGenerator(constantRandom('\xff'));
    for (int i = 0; i < 2049; ++i)
        generator.next();
    EXPECT_THROW(generator.next(), std::out_of_range);
}

TEST_F(UuidV7GeneratorTest, RefusesARandomSourceThatDeliversTheWrongAmount)
{
    // The source ignores the count it is asked for, so nothing, too little and too much are each
    // tried.
    for (const qsizetype delivered : {0, 9, 11}) {
        SCOPED_TRACE(delivered);
        UuidV7Generator generator
            = makeGenerator([delivered](qsizetype) { return filledWith('\x01', delivered); });
        EXPECT_THROW(generator.next(), std::logic_error);
    }
}

TEST(UuidV7GeneratorDefaults, UsesTheSystemClockAndSecureRandomness)
{
    UuidV7Generator &generator = UuidV7Generator::shared();
    // The two clock readings bracket both calls. The upper bound also needs the shared generator
    // not to have run ahead of the clock through earlier use.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const Uuid first = generator.next();
    const Uuid second = generator.next();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(*first.unixTimestampMs(), before);
    EXPECT_LE(*first.unixTimestampMs(), after);
    EXPECT_LT(first, second);
    // 62 fresh random bits each: equal tails would mean no randomness at all.
    EXPECT_NE(first.toRfc4122().right(8), second.toRfc4122().right(8));
}

// Every part of the application that makes identifiers gets the same generator, so values made
// alternately from two places still sort in the order they were made.
TEST(UuidV7SharedGenerator, IsOneGeneratorForTheWholeProcess)
{
    UuidV7Generator &outbox = UuidV7Generator::shared();
    UuidV7Generator &documents = UuidV7Generator::shared();
    EXPECT_EQ(&outbox, &documents);

    // A null string sorts before any text that has characters, so the first comparison holds
    // without a special case.
    QString previous;
    for (int i = 0; i < 2000; ++i) {
        const QString value = (i % 2 ? outbox : documents).generate();
        ASSERT_LT(previous, value) << "at " << i;
        previous = value;
    }
}

}  // namespace
}  // namespace navira
