#pragma once

// What a user typed on the lock screen may be sent to the sign-in calls only when these rules
// accept it. A refusal is one fixed Persian message for the lock screen; nothing is sent then.

#include <QString>

#include <optional>

namespace navira {

inline constexpr int kMinPasswordLength = 8;
inline constexpr int kMaxPasswordLength = 128;

// The text, trimmed, looks like an e-mail address.
bool isEmailIdentifier(const QString &text);

// The identifier as the server receives it: an e-mail address trimmed with its letter case kept,
// else a phone number in E.164 ("+98" and ten digits for an Iranian number), else the typed text
// normalised (which no identifier check accepts).
QString normalizeLoginIdentifier(const QString &text);

// For password sign-in, on the normalised identifier: an e-mail address or any phone number.
std::optional<QString> loginIdentifierError(const QString &identifier);

// A phone number that can receive a one-time code: Iranian mobiles ("+989…") and foreign
// numbers; Iranian landlines cannot.
bool isOtpMobile(const QString &identifier);

// For requesting and using a one-time code, on the normalised identifier.
std::optional<QString> otpIdentifierError(const QString &identifier);

// Six digits (Persian and Arabic-Indic digits count), blanks around them ignored.
std::optional<QString> otpCodeError(const QString &code);

// The code as it is sent: digits made ASCII, trimmed.
QString normalizeOtpCode(const QString &code);

// "email" for an e-mail address, else "phone".
QString otpChannelFor(const QString &identifier);

// The account password, taken exactly as typed, must be 8 to 128 UTF-16 code units long.
std::optional<QString> passwordLengthError(const QString &password);

}  // namespace navira
