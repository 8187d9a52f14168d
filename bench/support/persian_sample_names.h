#pragma once

// Persian first and last names for filling benchmark mirrors: 40 × 50 distinct display names
// whose prefixes are as common and as rare as a clinic's.

#include <QString>
#include <QStringList>

namespace navira::bench {

inline const QStringList kFirstNames = {
    "علی",   "محمد",  "حسین",  "رضا",   "مهدی",   "امیر",  "سارا", "مریم",  "زهرا",   "فاطمه",
    "نرگس",  "لیلا",  "پریسا", "شیما",  "نازنین", "کیان",  "آرش",  "بهرام", "داریوش", "یاسمن",
    "الهام", "سمیرا", "حمید",  "مجید",  "سعید",   "وحید",  "نیما", "پویا",  "رویا",   "مینا",
    "کاوه",  "بابک",  "شهرام", "فرهاد", "ژاله",   "گلناز", "هستی", "ترانه", "آیدا",   "دنیا",
};

inline const QStringList kLastNames = {
    "رضایی", "محمدی",  "حسینی",  "احمدی",   "کریمی",   "موسوی",  "جعفری",  "صادقی",  "رحیمی",
    "کاظمی", "قاسمی",  "نوری",   "عباسی",   "طاهری",   "شریفی",  "یزدانی", "ملکی",   "فراهانی",
    "اکبری", "سلطانی", "بهرامی", "نیکخواه", "زمانی",   "توکلی",  "پناهی",  "شجاعی",  "امینی",
    "خلیلی", "مرادی",  "حیدری",  "سبحانی",  "رستمی",   "اسدی",   "فتحی",   "غفاری",  "باقری",
    "یوسفی", "مهدوی",  "نادری",  "کامرانی", "اصفهانی", "شیرازی", "تهرانی", "کرمانی", "گیلانی",
    "ایزدی", "دلاوری", "افشار",  "وکیلی",   "هاشمی",
};

// The display name of the i-th sample person: every first name with the first last name, then
// with the second, and so on.
inline QString sampleDisplayName(int i)
{
    return kFirstNames[i % kFirstNames.size()] + QLatin1Char(' ')
           + kLastNames[(i / kFirstNames.size()) % kLastNames.size()];
}

}  // namespace navira::bench
