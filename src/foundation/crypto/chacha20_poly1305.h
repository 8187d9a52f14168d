#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace navira::crypto {

inline constexpr qsizetype kChaCha20Poly1305KeySize = 32;
inline constexpr qsizetype kChaCha20Poly1305NonceSize = 12;
inline constexpr qsizetype kChaCha20Poly1305TagSize = 16;

// The two halves of a sealing. Stored formats keep them apart (and in different orders), so
// they are returned apart; combined() gives the common "ciphertext then tag" layout.
struct SealedBytes
{
    QByteArray ciphertext;  // exactly as long as the plaintext
    QByteArray tag;         // kChaCha20Poly1305TagSize bytes

    QByteArray combined() const { return ciphertext + tag; }
};

// ChaCha20-Poly1305 as in RFC 8439. A nonce must never be used twice under one key; callers
// draw a fresh one from secureRandomBytes() for every sealing.
//
// A key or nonce of the wrong size is a programming error: std::invalid_argument. Sizes read
// from stored files are the caller's to check before calling.
SealedBytes chacha20Poly1305Seal(QByteArrayView key,
                                 QByteArrayView nonce,
                                 QByteArrayView plaintext,
                                 QByteArrayView associatedData = {});

// Returns the plaintext only when the tag verifies over ciphertext and associated data;
// otherwise throws AuthenticationFailed, also for a tag of the wrong length.
QByteArray chacha20Poly1305Open(QByteArrayView key,
                                QByteArrayView nonce,
                                QByteArrayView ciphertext,
                                QByteArrayView tag,
                                QByteArrayView associatedData = {});

// Opens SealedBytes::combined() output; input shorter than a tag is AuthenticationFailed.
QByteArray chacha20Poly1305OpenCombined(QByteArrayView key,
                                        QByteArrayView nonce,
                                        QByteArrayView sealed,
                                        QByteArrayView associatedData = {});

}  // namespace navira::crypto
