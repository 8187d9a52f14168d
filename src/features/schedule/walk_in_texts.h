#pragma once

// The Persian texts of the walk-in slide-over and the block-time dialog.

#include "core/l10n/l10n_texts.h"

#include <QString>

namespace navira::walk_in_texts {

// The panel.
inline const QString kTitle = QStringLiteral("مراجع جدید");
inline const QString kSubtitle = QStringLiteral("ثبت مراجع و اولین نوبت");
inline const QString kStepRegister = QStringLiteral("ثبت مراجع");
inline const QString kStepBook = QStringLiteral("رزرو نوبت");
inline const QString kStepDone = QStringLiteral("پایان");
// Ends in a space, so whatever is appended stands apart from the word.
inline const QString kStepPrefix = QStringLiteral("مرحله ");
// Opens with the Persian comma and no space before it, so it attaches directly to the text it
// follows.
inline const QString kStepCurrent = QStringLiteral("، مرحله فعلی");

// The patient's fields.
inline const QString kFirstName = QStringLiteral("نام");
inline const QString kLastName = QStringLiteral("نام خانوادگی");
inline const QString kFirstNameRequired = QStringLiteral("نام الزامی است.");
inline const QString kLastNameRequired = QStringLiteral("نام خانوادگی الزامی است.");
inline const QString kMobile = QStringLiteral("موبایل");
inline const QString kMobileCaption = QStringLiteral("مثلاً ۰۹۱۲۱۲۳۴۵۶۷");
// Latin digits here and Persian digits in the caption above show the same shape: eleven digits
// beginning with 09.
inline const QString kMobileHint = QStringLiteral("09xxxxxxxxx");
inline const QString kMobileInvalid = QStringLiteral("شماره تلفن معتبر نیست");
inline const QString kNationalId = QStringLiteral("کد ملی");
inline const QString kOptional = QStringLiteral("اختیاری");
inline const QString kFileNumber = QStringLiteral("شماره پرونده");
// Promises that an empty file number is filled from the clinic's pattern, so an empty field must
// stay acceptable as long as this text stands.
inline const QString kFileNumberCaption
    = QStringLiteral("اختیاری. اگر خالی بماند، طبق الگوی کلینیک ساخته می\u200Cشود.");
inline const QString kIsMinor = QStringLiteral("کودک؟");
inline const QString kBirthDate = QStringLiteral("تاریخ تولد");
// States the limit of 1500 to the reader; if the reading of years changes, this wording has to
// change with it.
inline const QString kBirthDateCaption
    = QStringLiteral("اختیاری. سال زیر ۱۵۰۰ شمسی خوانده می\u200Cشود.");
// The year 1370 lies below 1500, so by the caption's rule the example is a Solar Hijri date, in
// 1991 of the Gregorian calendar.
inline const QString kBirthDateHint = QStringLiteral("۱۳۷۰/۰۵/۱۲");
inline const QString kGender = QStringLiteral("جنسیت");
// Means that nothing was recorded, which is not the same as the answer below of preferring not to
// say.
inline const QString kGenderNone = QStringLiteral("ثبت نشده");
inline const QString kGenderFemale = QStringLiteral("زن");
inline const QString kGenderMale = QStringLiteral("مرد");
inline const QString kGenderUnsaid = QStringLiteral("ترجیح می\u200Cدهم نگویم");
inline const QString kGuardianName = QStringLiteral("نام سرپرست");
inline const QString kGuardianPhone = QStringLiteral("تلفن سرپرست");
inline const QString kReferralSource = QStringLiteral("منبع مراجعه");
inline const QString kReferralNote = QStringLiteral("توضیح منبع");
inline const QString kReferralNoteHint = QStringLiteral("مثال: نام درمانگر یا فرد معرف");
inline const QString kPatientNotes = QStringLiteral("یادداشت داخلی");
inline const QString kPatientNotesCaption
    = QStringLiteral("اختیاری. فقط کارکنان کلینیک می\u200Cبینند.");

// Step buttons and outcomes.
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kRegisterAndContinue = QStringLiteral("ثبت و ادامه");
inline const QString kWithoutAppointment = QStringLiteral("بدون نوبت");
inline const QString kBook = QStringLiteral("ثبت نوبت");
inline const QString kClose = QStringLiteral("بستن");
inline const QString kOpenAppointment = QStringLiteral("باز کردن نوبت");
inline const QString kRegistered = QStringLiteral("مراجع ثبت شد");
inline const QString kAlreadyRegistered = QStringLiteral("این مراجع از قبل ثبت شده بود");
inline const QString kRegisterFailedTitle = QStringLiteral("مراجع ثبت نشد");
// The same words as the title above with a full stop, as a sentence in its own right; a change to
// one belongs in both.
inline const QString kRegisterFailed = QStringLiteral("مراجع ثبت نشد.");
inline const QString kBookFailedTitle = QStringLiteral("نوبت ثبت نشد");
inline const QString kBookFailed = QStringLiteral("نوبت ثبت نشد.");
// The leading space lets this follow a name directly.
inline const QString kBannerRegistered = QStringLiteral(" ثبت شد");
inline const QString kBannerFile = QStringLiteral("پرونده ");
inline const QString kDoneTitle = QStringLiteral("کامل شد");
// The plural verb covers both patient and appointment, so it fits only an outcome where both were
// recorded.
inline const QString kDoneLine = QStringLiteral("مراجع و نوبت ثبت شدند.");

// The block-time dialog.
inline const QString kBlockTitle = QStringLiteral("بلاک کردن زمان");
inline const QString kBlockTherapist = QStringLiteral("درمانگر");
inline const QString kBlockDate = QStringLiteral("تاریخ");
inline const QString kBlockAllDay = QStringLiteral("کل روز");
inline const QString kBlockAllDayLabel = QStringLiteral("بلاک کل روز");
inline const QString kBlockFrom = QStringLiteral("از ساعت");
inline const QString kBlockTo = QStringLiteral("تا ساعت");
// The wording asks for an end after the start, so a range with equal times falls under it too.
inline const QString kBlockRangeInvalid = QStringLiteral("ساعت پایان باید بعد از ساعت شروع باشد.");
// A range that has gone by, wholly or in part, on the clinic's clock.
inline const QString kBlockWhollyPast = QStringLiteral("این بازه گذشته است.");
inline const QString kBlockPartlyPast = QStringLiteral("بخشی از این بازه گذشته است.");
inline const QString kBlockReason = QStringLiteral("دلیل");
inline const QString kBlockReasonHint = QStringLiteral("مثلاً: مرخصی");
inline const QString kBlockSeparator = l10n_texts::kJoin;
inline const QString kBlockAllDaySuffix = QStringLiteral(" کل روز");
// Spaces on both sides, as it stands between two times: "۱۰:۰۰ تا ۱۱:۰۰".
inline const QString kBlockUntil = QStringLiteral(" تا ");
// Only the end of a sentence: the subject, what is being blocked, has to come before it.
inline const QString kBlockConsequence
    = QStringLiteral(" بسته می\u200Cشود و نوبت تازه نمی\u200Cپذیرد.");
inline const QString kBlockPrimary = QStringLiteral("بلاک");
inline const QString kBlocked = QStringLiteral("زمان بلاک شد");
inline const QString kBlockFailedTitle = QStringLiteral("زمان بلاک نشد");
// A wall time the clinic's clock skips on that day (a daylight-saving change).
inline const QString kBlockWallTimeMissing
    = QStringLiteral("این ساعت در این تاریخ در منطقهٔ زمانی کلینیک وجود ندارد.");

}  // namespace navira::walk_in_texts
