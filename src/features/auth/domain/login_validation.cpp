/*
 * Checks and normalises what a user types to sign in. The error functions return nothing for
 * accepted input and a ready message otherwise. An e-mail address is recognised first and the rest
 * is left to PhoneFormat, so an address never goes through the phone rules.
 */
#include "features/auth/domain/login_validation.h"

#include "core/l10n/persian_numerals.h"
#include "core/l10n/phone_format.h"
#include "features/auth/auth_texts.h"

#include <QRegularExpression>

namespace navira {

namespace {

const QRegularExpression &loginEmailPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]{2,}$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString loginText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

bool isEmailIdentifier(const QString &text)
{
    return loginEmailPattern().match(text.trimmed()).hasMatch();
}

QString normalizeLoginIdentifier(const QString &text)
{
    if (isEmailIdentifier(text))
        return text.trimmed();
    if (const auto e164 = PhoneFormat::toE164(text))
        return *e164;
    return PhoneFormat::normalize(text);
}

std::optional<QString> loginIdentifierError(const QString &identifier)
{
    if (isEmailIdentifier(identifier) || PhoneFormat::isPhone(identifier))
        return std::nullopt;
    return loginText(auth_texts::kInvalidIdentifier);
}

bool isOtpMobile(const QString &identifier)
{
    const auto e164 = PhoneFormat::toE164(identifier);
    if (!e164)
        return false;
    // +98912... passes, +9821... fails, and +44... passes because the mobile rule applies to +98
    // numbers only.
    return !e164->startsWith(QLatin1String("+98")) || e164->startsWith(QLatin1String("+989"));
}

std::optional<QString> otpIdentifierError(const QString &identifier)
{
    if (isEmailIdentifier(identifier) || isOtpMobile(identifier))
        return std::nullopt;
    return loginText(auth_texts::kInvalidIdentifier);
}

QString normalizeOtpCode(const QString &code)
{
    return PersianNumerals::toLatin(code).trimmed();
}

std::optional<QString> otpCodeError(const QString &code)
{
    // ASCII digits only: \d would also take digits of other scripts.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    // Digits are converted before matching, so a code typed on a Persian keyboard passes the ASCII
    // pattern.
    if (sixDigits.match(normalizeOtpCode(code)).hasMatch())
        return std::nullopt;
    return loginText(auth_texts::kIncompleteOtpCode);
}

QString otpChannelFor(const QString &identifier)
{
    return isEmailIdentifier(identifier) ? QStringLiteral("email") : QStringLiteral("phone");
}

std::optional<QString> passwordLengthError(const QString &password)
{
    // QString::size() counts UTF-16 code units, as the rule does.
    if (password.size() < kMinPasswordLength)
        return loginText(auth_texts::kPasswordTooShort);
    if (password.size() > kMaxPasswordLength)
        return loginText(auth_texts::kPasswordTooLong);
    return std::nullopt;
}

}  // namespace navira
