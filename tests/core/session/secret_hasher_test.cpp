/*
 * Checks that a secret is hashed to salt and key text and verified against it, with the slow
 * derivation kept off the calling thread. A counting wrapper around the real derivation is handed
 * to the hasher, so tests can see both the result and whether, and where, derivation ran. The salt
 * source can also be supplied, which makes one exact output predictable. Damaged stored values are
 * built from a known good salt and key.
 */
#include "core/session/secret_hasher.h"

#include "foundation/crypto/base64.h"
#include "foundation/crypto/pbkdf2.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace navira {
namespace {

using testing::waitForTask;

// The real derivation, counted, and noting whether it ever ran on the calling thread.
struct CountedDerivation
{
    // Shared pointers let the copy of the callable held by the hasher update the same counters the
    // test reads; atomics are needed because derivation may run on another thread.
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> onCallingThread = std::make_shared<std::atomic<bool>>(false);

    SecretDerivation derivation() const
    {
        // The calling thread is recorded when derivation() is called, not when the callable runs,
        // so call it on the thread that must stay free.
        return [runs = runs, onCallingThread = onCallingThread, caller = QThread::currentThread()](
                   const QByteArray &secret, const QByteArray &salt) {
            ++*runs;
            if (QThread::currentThread() == caller)
                *onCallingThread = true;
            return deriveSecretKey(secret, salt);
        };
    }
};

QString storedBase64Url(const QByteArray &bytes)
{
    return crypto::toBase64Url(bytes, crypto::Base64Padding::Keep);
}

TEST(SecretHasherTest, HashIsSaltDotKeyWithTheStoredParameters)
{
    // A fixed salt makes the whole stored text comparable; the source returns as many of its bytes
    // as the hasher requests.
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    CountedDerivation counted;
    const SecretHasher hasher([&](qsizetype count) { return salt.left(count); },
                              counted.derivation());

    const QString stored = waitForTask(hasher.hash(QStringLiteral("۱۲۳۴pin")));

    // Workstations already hold hashes in exactly this form.
    const QByteArray key
        = crypto::pbkdf2HmacSha256(QStringLiteral("۱۲۳۴pin").toUtf8(), salt, 120000, 32);
    EXPECT_EQ(stored, storedBase64Url(salt) + "." + storedBase64Url(key));
    // With padding kept, 16 salt bytes take 24 characters and 32 key bytes take 44; the point
    // makes 69.
    EXPECT_EQ(stored.size(), 69);
    EXPECT_FALSE(*counted.onCallingThread) << "derivation must stay off the UI thread";
}

TEST(SecretHasherTest, EveryHashHasItsOwnSaltAndBothVerify)
{
    CountedDerivation counted;
    const SecretHasher hasher({}, counted.derivation());

    const QString first = waitForTask(hasher.hash(QStringLiteral("482913")));
    const QString second = waitForTask(hasher.hash(QStringLiteral("482913")));

    EXPECT_NE(first, second);
    EXPECT_TRUE(waitForTask(hasher.verify(QStringLiteral("482913"), first)));
    EXPECT_TRUE(waitForTask(hasher.verify(QStringLiteral("482913"), second)));
    EXPECT_FALSE(waitForTask(hasher.verify(QStringLiteral("482914"), first)));
    EXPECT_FALSE(*counted.onCallingThread);
}

struct StoredHashCase
{
    const char *name;
    QString stored;
    // Whether verification gets as far as deriving a key before it refuses.
    bool derives;
};

TEST(SecretHasherTest, MalformedStoredHashesNeverVerify)
{
    const QByteArray salt(16, 'S');
    const QByteArray key = deriveSecretKey("482913", salt);
    // Broken structure or encoding is refused without the cost of a derivation. A key of 31 or 33
    // bytes still decodes, so it is refused only after one run, and a matching prefix is not
    // enough.
    const std::vector<StoredHashCase> cases{
        {"empty", QString(), false},
        {"no_point", storedBase64Url(salt) + storedBase64Url(key), false},
        {"two_points", storedBase64Url(salt) + "." + storedBase64Url(key) + ".", false},
        {"not_base64url", QStringLiteral("+/+/.") + storedBase64Url(key), false},
        {"key_of_31_bytes", storedBase64Url(salt) + "." + storedBase64Url(key.left(31)), true},
        {"key_of_33_bytes", storedBase64Url(salt) + "." + storedBase64Url(key + 'x'), true},
    };
    for (const StoredHashCase &c : cases) {
        CountedDerivation counted;
        const SecretHasher hasher({}, counted.derivation());
        EXPECT_FALSE(waitForTask(hasher.verify(QStringLiteral("482913"), c.stored))) << c.name;
        EXPECT_EQ(*counted.runs, c.derives ? 1 : 0) << c.name;
    }
    // The well-formed original does verify, so the cases above fail for their fault alone.
    EXPECT_TRUE(waitForTask(SecretHasher().verify(
        QStringLiteral("482913"), storedBase64Url(salt) + "." + storedBase64Url(key))));
}

}  // namespace
}  // namespace navira
