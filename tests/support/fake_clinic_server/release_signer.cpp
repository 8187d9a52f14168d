/*
 * Signs release texts with Ed25519 through OpenSSL and builds the update manifests that tests
 * publish. The key pair is rebuilt from one fixed seed on each use, so public key and signatures
 * agree across calls and instances; the label is the only state an instance holds. manifest()
 * hashes the payload and gives the digest to signRelease(), which joins the fields into one text
 * for sign(). Failures in the key, signature and digest steps are thrown as std::runtime_error.
 */
#include "support/fake_clinic_server/release_signer.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace navira::test {

namespace {

// A fixture key, made for these tests and trusted by nothing else.
constexpr std::array<unsigned char, 32> kTestReleaseSeed = {
    0x52, 0xa8, 0xbc, 0x9c, 0x8f, 0x6a, 0x02, 0x69, 0x72, 0xcf, 0xde, 0xf6, 0xea, 0x3e, 0x68, 0x77,
    0xf2, 0x6a, 0xc1, 0x1d, 0xc4, 0x7d, 0xd6, 0x11, 0x22, 0x7a, 0x46, 0xa3, 0xbf, 0x8f, 0xe7, 0xfc};

using PkeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

PkeyHandle testReleaseKey()
{
    PkeyHandle key(EVP_PKEY_new_raw_private_key(
                       EVP_PKEY_ED25519, nullptr, kTestReleaseSeed.data(), kTestReleaseSeed.size()),
                   &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("test release key");
    return key;
}

std::string standardBase64(const unsigned char *bytes, std::size_t size)
{
    // Rounds up to whole groups of three bytes, four characters each: a 32-byte key gives 44
    // characters, a 64-byte signature 88. EVP_EncodeBlock also writes a closing NUL, which lands
    // on the string's own terminator and is not counted in its result.
    std::string out(4 * ((size + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(
        reinterpret_cast<unsigned char *>(out.data()), bytes, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

ReleaseSigner::ReleaseSigner(std::string label) : m_label(std::move(label)) {}

std::string ReleaseSigner::publicKeyBase64()
{
    const PkeyHandle key = testReleaseKey();
    std::array<unsigned char, 32> raw{};
    // Goes in as the room in `raw` and comes back as the key's length.
    std::size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &size) != 1)
        throw std::runtime_error("test release public key");
    return standardBase64(raw.data(), size);
}

std::string ReleaseSigner::sign(std::string_view text) const
{
    const PkeyHandle key = testReleaseKey();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    std::array<unsigned char, 64> signature{};
    std::size_t size = signature.size();
    // Ed25519 does its own hashing, so the digest argument must stay null, and OpenSSL signs the
    // whole text in one call instead of in pieces.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(),
                          signature.data(),
                          &size,
                          reinterpret_cast<const unsigned char *>(text.data()),
                          text.size())
               != 1)
        throw std::runtime_error("test release signature");
    return standardBase64(signature.data(), size);
}

std::string ReleaseSigner::signRelease(const std::string &version,
                                       std::int64_t build,
                                       const std::string &sha256,
                                       const std::string &url) const
{
    // Version 2.0.0, build 8 and the default label give "navira-release", "2.0.0", "8", the digest
    // and the URL, one per line with no newline at the end. A verifier must join the same fields
    // in the same order, or the signature will not match.
    return sign(m_label + "\n" + version + "\n" + std::to_string(build) + "\n" + sha256 + "\n"
                + url);
}

std::string ReleaseSigner::sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("test release digest");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, so 0xa8 becomes "a8"; the 32 bytes of a SHA-256 give 64 characters.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0f];
    }
    return out;
}

nlohmann::ordered_json ReleaseSigner::manifest(const std::string &version,
                                               std::int64_t build,
                                               std::string_view payload,
                                               const std::string &url) const
{
    // Computed once, so the digest in the manifest and the one under the signature cannot differ.
    const std::string digest = sha256Hex(payload);
    return {{"update_available", true},
            {"version", version},
            {"build", build},
            {"url", url},
            {"sha256", digest},
            {"signature", signRelease(version, build, digest, url)},
            {"notes_fa", "بهبود پایداری"}};
}

}  // namespace navira::test
