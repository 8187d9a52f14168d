#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace navira::test {

// The release signer of the test set-up: an Ed25519 key pair that exists only here, so a test
// can publish releases that verify (with publicKeyBase64() as the trusted key) and forge ones
// that must not.
class ReleaseSigner
{
public:
    // The label that opens every signed text; the desk's own label unless a test says otherwise.
    explicit ReleaseSigner(std::string label = "navira-release");

    // Standard Base64 of the 32-byte public key.
    static std::string publicKeyBase64();
    // Standard Base64 of the Ed25519 signature of `text`.
    std::string sign(std::string_view text) const;
    // The signature over a release as the desk checks it.
    std::string signRelease(const std::string &version,
                            std::int64_t build,
                            const std::string &sha256,
                            const std::string &url) const;

    // A complete manifest offering `payload` at `url`: its lower-case SHA-256 and the signature.
    nlohmann::ordered_json manifest(const std::string &version,
                                    std::int64_t build,
                                    std::string_view payload,
                                    const std::string &url) const;

    static std::string sha256Hex(std::string_view bytes);

private:
    std::string m_label;
};

}  // namespace navira::test
