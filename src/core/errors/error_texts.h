/*
 * Holds the fixed Persian sentences for failures: one for a lost connection, one general, and one
 * for each HTTP status named below. They are inline constants, so all sources that include this
 * header share one object of each.
 */
#pragma once

#include <QString>

// Every Persian sentence that turns a failure into a message, in one place.
namespace navira::error_texts {

inline const QString kInternetDown = QStringLiteral("اینترنت قطع است");
inline const QString kGeneric = QStringLiteral("خطایی رخ داد");

// By HTTP status.
inline const QString kHttp400 = QStringLiteral("درخواست نامعتبر است");
inline const QString kHttp401 = QStringLiteral("برای این عملیات ابتدا وارد شوید");
// The escape is a combining hamza that attaches to the letter before it, so the two must stay
// together.
inline const QString kHttp403 = QStringLiteral("اجازه\u0654 این کار را ندارید");
inline const QString kHttp404 = QStringLiteral("مورد پیدا نشد");
inline const QString kHttp409 = QStringLiteral("این تغییر با اطلاعات فعلی تداخل دارد");
inline const QString kHttp422 = QStringLiteral("اطلاعات واردشده معتبر نیست");
inline const QString kHttp429
    = QStringLiteral("تعداد درخواست\u200Cها بیش از حد مجاز است. کمی بعد تلاش کنید");
inline const QString kHttp500 = QStringLiteral("خطایی پیش آمد");
inline const QString kHttp502 = QStringLiteral("سرویس در دسترس نیست");
inline const QString kHttp503 = QStringLiteral("سرویس موقتا\u064B در دسترس نیست");
inline const QString kHttp504 = QStringLiteral("پاسخی نرسید. دوباره تلاش کنید");

}  // namespace navira::error_texts
