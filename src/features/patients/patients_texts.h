#pragma once

// The patients feature's own Persian texts.

namespace navira::patients_texts {

// The actions' labels: the undo toast's title and the outbox review's line.
inline constexpr const char *kRegisterPatient = "ثبت مراجع";
inline constexpr const char *kEditPatient = "ویرایش مراجع";
// Followed by the outcome's label.
inline constexpr const char *kLogCallPrefix = "ثبت تماس ⸱ ";

inline constexpr const char *kPatientNotHere = "این مراجع روی این دستگاه پیدا نشد.";
inline constexpr const char *kNegativeCallDuration = "مدت تماس نمی\u200Cتواند منفی باشد.";
inline constexpr const char *kBirthDateInvalid = "تاریخ تولد درست نیست؛ مثلاً ۱۳۷۰/۰۵/۱۲.";
inline constexpr const char *kBirthDateInFuture = "تاریخ تولد نمی\u200Cتواند در آینده باشد.";

// A failed request on the clinic credit (a deposit, or an appointment paid from the credit).
inline constexpr const char *kCreditOffline
    = "دستگاه آفلاین است و اعتبار فقط آنلاین ثبت می\u200Cشود؛ پس از اتصال دوباره تلاش کنید.";
inline constexpr const char *kCreditForbidden = "دسترسی ثبت اعتبار را ندارید.";
inline constexpr const char *kCreditFailed = "ثبت نشد. دوباره تلاش کنید.";

// Call outcomes.
inline constexpr const char *kCallReached = "صحبت شد";
inline constexpr const char *kCallNoAnswer = "پاسخ نداد";
inline constexpr const char *kCallVoicemail = "پیام صوتی";
inline constexpr const char *kCallWrongNumber = "شماره اشتباه";
inline constexpr const char *kCallCallbackRequested = "درخواست تماس مجدد";

// Referral sources.
inline constexpr const char *kReferralWalkIn = "مراجعه حضوری";
inline constexpr const char *kReferralInstagram = "اینستاگرام";
inline constexpr const char *kReferralTelegram = "تلگرام";
inline constexpr const char *kReferralWebsite = "وب\u200Cسایت";
inline constexpr const char *kReferralGoogle = "گوگل";
inline constexpr const char *kReferralSocialMedia = "شبکه اجتماعی";
inline constexpr const char *kReferralTherapist = "معرفی درمانگر";
inline constexpr const char *kReferralExternalTherapist = "درمانگر خارجی";
inline constexpr const char *kReferralPatient = "معرفی مراجع";
inline constexpr const char *kReferralClinic = "معرفی کلینیک";
inline constexpr const char *kReferralFriendFamily = "دوست و آشنا";
inline constexpr const char *kReferralAdvertisement = "تبلیغات";
inline constexpr const char *kReferralOther = "سایر";

}  // namespace navira::patients_texts
