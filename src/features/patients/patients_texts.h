/*
 * Holds the Persian wording of the patients feature as UTF-8 string constants, which become
 * QString where they are used, through text() or QString::fromUtf8. Being inline constexpr, they
 * can be included in many sources and used in constant tables such as the referral sources. Some
 * are whole sentences, others are pieces that callers join to a value, so a space at the start or
 * end of a literal is part of the text. Invisible or combining characters are written as escapes
 * to keep them visible in an editor.
 */
#pragma once

// The patients feature's own Persian texts.

#include "features/appointments/domain/appointments_texts.h"

#include <QString>

namespace navira::patients_texts {

// Shared with the appointments core, which owns them.
using appointments_texts::kCreditFailed;
using appointments_texts::kCreditForbidden;
using appointments_texts::kCreditOffline;

// A text of this file as a QString.
inline QString text(const char *utf8)
{
    // The literals hold UTF-8 bytes; reading them as Latin-1 would turn each Persian letter into
    // two wrong characters.
    return QString::fromUtf8(utf8);
}

// The actions' labels: the undo toast's title and the outbox review's line.
inline constexpr const char *kRegisterPatient = "ثبت مراجع";
// Same words as kEditTitle, but kept apart so that the action's label and the form's title can
// change separately.
inline constexpr const char *kEditPatient = "ویرایش مراجع";

inline constexpr const char *kPatientNotHere = "این مراجع روی این دستگاه پیدا نشد.";
inline constexpr const char *kNegativeCallDuration = "مدت تماس نمی\u200Cتواند منفی باشد.";
// validateBirthDateInput returns this both for text that does not parse and for a date more than
// 130 years back. The example has to stay one the parser accepts: 1370 is below 1500, so it reads
// as Jalali, month 5, day 12.
inline constexpr const char *kBirthDateInvalid = "تاریخ تولد درست نیست؛ مثلاً ۱۳۷۰/۰۵/۱۲.";
// Returned for a date after today in the clinic's zone; today itself passes.
inline constexpr const char *kBirthDateInFuture = "تاریخ تولد نمی\u200Cتواند در آینده باشد.";

// Call outcomes.
inline constexpr const char *kCallReached = "صحبت شد";
inline constexpr const char *kCallNoAnswer = "پاسخ نداد";
// An outcome apart from no answer, so the two need wordings a reader can tell from each other.
inline constexpr const char *kCallVoicemail = "پیام صوتی";
inline constexpr const char *kCallWrongNumber = "شماره اشتباه";
inline constexpr const char *kCallCallbackRequested = "درخواست تماس مجدد";

// Referral sources.
inline constexpr const char *kReferralWalkIn = "مراجعه حضوری";
// The referral labels are paired with their codes in kReferralSources. The payload carries the
// code, so rewording a label leaves stored data alone.
inline constexpr const char *kReferralInstagram = "اینستاگرام";
inline constexpr const char *kReferralTelegram = "تلگرام";
inline constexpr const char *kReferralWebsite = "وب\u200Cسایت";
inline constexpr const char *kReferralGoogle = "گوگل";
inline constexpr const char *kReferralSocialMedia = "شبکه اجتماعی";
inline constexpr const char *kReferralTherapist = "معرفی درمانگر";
// Stands for EXTERNAL_THERAPIST, while the label above it stands for THERAPIST_REFERRAL; the
// wording has to keep the two apart in a list.
inline constexpr const char *kReferralExternalTherapist = "درمانگر خارجی";
inline constexpr const char *kReferralPatient = "معرفی مراجع";
inline constexpr const char *kReferralClinic = "معرفی کلینیک";
inline constexpr const char *kReferralFriendFamily = "دوست و آشنا";
inline constexpr const char *kReferralAdvertisement = "تبلیغات";
// The label of the listed code OTHER, which is a real choice and not the fallback for an unknown
// code.
inline constexpr const char *kReferralOther = "سایر";
// A stored source this desk's list does not name, shown when the server gave no label for it.
inline constexpr const char *kReferralStoredUnlisted = "منبع ثبت\u200Cشده (خارج از فهرست)";

// The patients screen.
inline constexpr const char *kPatientsTitle = "مراجعان";
// Has no space of its own, unlike kSelectedSuffix, so a count placed before it needs one added.
inline constexpr const char *kCountUnit = "مورد";
inline constexpr const char *kSearchHint = "جست\u200Cوجو…";
// The same words as kRegisterPatient, held separately because one names a button and the other a
// recorded action.
inline constexpr const char *kRegisterButton = "ثبت مراجع";
inline constexpr const char *kLoadFailedTitle = "بارگذاری نشد";
inline constexpr const char *kLoadFailedMessage = "مراجعان بارگذاری نشد.";
inline constexpr const char *kRetry = "تلاش دوباره";
// Wording for the state without a status filter. patientFilterChips makes no chip for that state,
// so this text does not appear among the chips.
inline constexpr const char *kAllStatuses = "همه\u200Cی وضعیت\u200Cها";
inline constexpr const char *kAdultAndMinor = "بزرگسال و کودک";
// The age chip shows this or kMinor without a prefix, so each has to make sense alone.
inline constexpr const char *kAdult = "بزرگسال";
inline constexpr const char *kMinor = "کودک";
inline constexpr const char *kAllTherapists = "همه\u200Cی درمانگران";
inline constexpr const char *kAllSources = "همه\u200Cی منابع";
inline constexpr const char *kAllBalances = "همه\u200Cی وضعیت\u200Cهای مالی";
// The three balance texts also stand alone on their chip, with no prefix to say what they are
// about.
inline constexpr const char *kHasBalance = "بدهکار";
inline constexpr const char *kOverdue = "سررسید گذشته";
inline constexpr const char *kSettled = "تسویه";
inline constexpr const char *kFilters = "فیلترها:";
// The status label, or the raw code, is appended directly, so the space after the colon has to
// stay. The same goes for the therapist and source prefixes.
inline constexpr const char *kStatusChipPrefix = "وضعیت: ";
inline constexpr const char *kTherapistChipPrefix = "درمانگر: ";
inline constexpr const char *kSourceChipPrefix = "منبع: ";
// Ends in a space for the name of the filter that follows.
inline constexpr const char *kRemoveFilterPrefix = "حذف فیلتر ";
inline constexpr const char *kClearAll = "پاک کردن همه";
// Starts with a space because the number goes in front of it: 3 gives "3 مورد انتخاب شده".
inline constexpr const char *kSelectedSuffix = " مورد انتخاب شده";
inline constexpr const char *kCopyFileNumbers = "کپی شماره پرونده\u200Cها";
inline constexpr const char *kCopied = "کپی شد";
inline constexpr const char *kClearSelection = "لغو انتخاب";
inline constexpr const char *kHeadFileNumber = "شماره پرونده";
inline constexpr const char *kHeadName = "نام";
inline constexpr const char *kHeadPhone = "تلفن";
inline constexpr const char *kHeadAge = "سن";
inline constexpr const char *kHeadTherapist = "درمانگر";
inline constexpr const char *kHeadStatus = "وضعیت";
inline constexpr const char *kHeadBalance = "مانده";
inline constexpr const char *kHeadLastAppointment = "آخرین نوبت";
inline constexpr const char *kHeadNextAppointment = "نوبت بعدی";
inline constexpr const char *kHeadCreatedAt = "تاریخ ثبت";
inline constexpr const char *kHeadSync = "همگام";
inline constexpr const char *kSelectAllOnPage = "انتخاب همه\u200Cی این صفحه";
// The single-row counterpart of kSelectAllOnPage, whose wording limits it to the page shown, as
// PatientSelection::togglePage does.
inline constexpr const char *kSelectRow = "انتخاب";
inline constexpr const char *kNoPatientFound = "مراجعی پیدا نشد";
// Says that nothing is owed, which differs from kDash.
inline constexpr const char *kNoBalance = "بدون مانده";
// The sign PatientListItem names for a balance that left the integer range, where a number would
// mislead.
inline constexpr const char *kDash = "—";
inline constexpr const char *kPerPage = "در هر صفحه";
inline constexpr const char *kNextPage = "صفحه\u0654 بعد";
inline constexpr const char *kPreviousPage = "صفحه\u0654 قبل";
// Carries its spaces on both sides, so page 2 of 5 reads "2 / 5" without more padding.
inline constexpr const char *kPageSeparator = " / ";
// The status chip does not use this: patientFilterChips shows the unknown code itself.
inline constexpr const char *kUnknownStatus = "نامشخص";

// The patient form.
inline constexpr const char *kRegisterTitle = "ثبت مراجع جدید";
// Title and subtitle together set this form apart from booking, where an appointment is made as
// well.
inline constexpr const char *kRegisterSubtitle = "بدون رزرو نوبت";
inline constexpr const char *kEditTitle = "ویرایش مراجع";
// Ends in a space for the file number. patientFileLine is described with the same opening word, so
// the two should be changed together.
inline constexpr const char *kFilePrefix = "پرونده ";
inline constexpr const char *kFirstName = "نام";
inline constexpr const char *kLastName = "نام خانوادگی";
// First and last name each have their own message, so a form can mark the field that is empty.
inline constexpr const char *kFirstNameRequired = "نام الزامی است.";
inline constexpr const char *kLastNameRequired = "نام خانوادگی الزامی است.";
inline constexpr const char *kMobile = "موبایل";
inline constexpr const char *kMobileCaption = "مثلاً ۰۹۱۲۱۲۳۴۵۶۷";
// Written in ASCII digits, while the caption above shows its example in Persian ones.
inline constexpr const char *kMobileHint = "09xxxxxxxxx";
inline constexpr const char *kMobileInvalid = "شماره تلفن معتبر نیست";
inline constexpr const char *kNationalId = "کد ملی";
inline constexpr const char *kOptional = "اختیاری";
inline constexpr const char *kFileNumber = "شماره پرونده";
// Matches the registration rules: a blank number is left out of the payload, and the server
// numbers the patient.
inline constexpr const char *kFileNumberCaption
    = "اختیاری. اگر خالی بماند، طبق الگوی کلینیک ساخته می\u200Cشود.";
// The answer decides whether guardian texts count, since patientGuardianSummaryJson drops them for
// an adult.
inline constexpr const char *kIsMinorQuestion = "کودک؟";
inline constexpr const char *kBirthDate = "تاریخ تولد";
// Repeats the limit in parseBirthDateInput, so a change to 1500 there has to be made here too.
inline constexpr const char *kBirthDateCaption = "اختیاری. سال زیر ۱۵۰۰ شمسی خوانده می\u200Cشود.";
// Shown in Persian digits, while formatBirthDateInput fills in ASCII ones; the parser reads both.
inline constexpr const char *kBirthDateHint = "۱۳۷۰/۰۵/۱۲";
inline constexpr const char *kGender = "جنسیت";
// Means that no answer is stored, and the payload then has no gender key. kGenderUnsaid is an
// answer of its own, so the two must not be merged.
inline constexpr const char *kGenderNone = "ثبت نشده";
inline constexpr const char *kGenderFemale = "زن";
inline constexpr const char *kGenderMale = "مرد";
inline constexpr const char *kGenderUnsaid = "ترجیح می\u200Cدهم نگویم";
inline constexpr const char *kGuardianName = "نام سرپرست";
inline constexpr const char *kGuardianPhone = "تلفن سرپرست";
inline constexpr const char *kReferralSource = "منبع مراجعه";
inline constexpr const char *kReferralNote = "توضیح منبع";
// Shows what the note is for: naming the person behind a referral, which the source code alone
// does not tell.
inline constexpr const char *kReferralNoteHint = "مثال: نام درمانگر یا فرد معرف";
inline constexpr const char *kInternalNote = "یادداشت داخلی";
inline constexpr const char *kInternalNoteCaption = "اختیاری. فقط کارکنان کلینیک می\u200Cبینند.";
inline constexpr const char *kPrimaryTherapist = "درمانگر اولیه";
// The choice for an unset therapist, which leaves the therapist key out of the payload.
inline constexpr const char *kNoPrimaryTherapist = "بدون درمانگر اولیه";
inline constexpr const char *kResponsibleTherapist = "درمانگر مسئول";
inline constexpr const char *kNoResponsibleTherapist = "بدون درمانگر مسئول";
inline constexpr const char *kCancel = "انصراف";
inline constexpr const char *kPatientRegistered = "مراجع ثبت شد";
// Wording for the case PatientRegistrationResult marks with reusedExisting, where no new patient
// was made.
inline constexpr const char *kPatientAlreadyRegistered = "این مراجع از قبل ثبت شده بود";
inline constexpr const char *kRegisterFailed = "ثبت مراجع نشد";
// Adjacent literals are joined with nothing between them, so the space at the end of a piece is
// what separates the words across the break.
inline constexpr const char *kEditNote
    = "موبایل و کد ملی از اینجا تغییر نمی\u200Cکنند: موبایل شناسه\u0654 ورود مراجع در همه\u200Cی "
      "کلینیک\u200Cهاست و کد ملی روی این دستگاه نگهداری نمی\u200Cشود. برای اصلاحشان از نسخه\u0654 "
      "وب استفاده کنید.";
inline constexpr const char *kSaveEdit = "ذخیره ویرایش";
// Neither a success nor a failure: it tells the user that the form held no change, so it stays
// apart from the two texts below.
inline constexpr const char *kNothingToSave = "تغییری برای ذخیره نبود";
inline constexpr const char *kPatientSaved = "مراجع ذخیره شد";
inline constexpr const char *kPatientNotSaved = "مراجع ذخیره نشد";

// The call dialog.
inline constexpr const char *kCallTitle = "ثبت تماس";
inline constexpr const char *kCallSubtitle = "نتیجه و یادداشت در تاریخچه\u0654 مراجع می\u200Cماند.";
inline constexpr const char *kCallOutcome = "نتیجه\u0654 تماس";
inline constexpr const char *kCallNoteHint = "نتیجه و گام بعدی";
// Names minutes as the unit, so a value kept in another unit has to be converted around this
// field.
inline constexpr const char *kCallDuration = "مدت (دقیقه)";
inline constexpr const char *kFollowUp = "یادآوری پیگیری";
inline constexpr const char *kFollowUpNote = "یادداشت پیگیری";
inline constexpr const char *kRemove = "حذف";
inline constexpr const char *kSubmitCall = "ثبت";
inline constexpr const char *kCallLogged = "تماس ثبت شد";
inline constexpr const char *kCallFailed = "ثبت نشد";

// The patient slide-over.
inline constexpr const char *kPatientFallbackTitle = "مراجع";
inline constexpr const char *kPatientMissing = "مراجع پیدا نشد.";
inline constexpr const char *kBook = "رزرو نوبت";
inline constexpr const char *kLogCall = "ثبت تماس";
inline constexpr const char *kEdit = "ویرایش";
// The same words as kResponsibleTherapist, here as the title of a row and there as the label of a
// form field.
inline constexpr const char *kRowTherapist = "درمانگر مسئول";
inline constexpr const char *kRowPhone = "تلفن";
inline constexpr const char *kRowAge = "سن";
inline constexpr const char *kRowBirthDate = "تاریخ تولد";
inline constexpr const char *kRowGuardians = "والدین / سرپرست";
inline constexpr const char *kRowCreatedAt = "ثبت پرونده";
inline constexpr const char *kRowReferral = "منبع معرفی";
inline constexpr const char *kRowBalance = "مانده حساب";
inline constexpr const char *kRowCredit = "اعتبار کلینیک";
inline constexpr const char *kRowLastAppointment = "آخرین نوبت";
inline constexpr const char *kRowNextAppointment = "نوبت بعدی";
// Fits a row whose guardian summary is "[]", which patientGuardianSummaryJson writes for an adult
// or a minor without guardian texts.
inline constexpr const char *kNoGuardians = "سرپرستی ثبت نشده";
// Starts with a space, as the number of people comes before it.
inline constexpr const char *kPeopleSuffix = " نفر";
// The credit row has separate texts for a read under way, a failed read and no credit. A failure
// worded as no credit would hide money the patient may have.
inline constexpr const char *kCreditLoading = "…";
inline constexpr const char *kCreditUnreadable = "خوانده نشد";
inline constexpr const char *kNoCredit = "بدون اعتبار";
inline constexpr const char *kCreditHowToUse = "برای تسویه با اعتبار، پرداخت نوبت را باز کنید.";
inline constexpr const char *kAddCredit = "افزودن اعتبار";
inline constexpr const char *kNotesTitle = "یادداشت";
inline constexpr const char *kDocumentsTitle = "اسناد";
inline constexpr const char *kNoDocuments = "سندی ثبت نشده است.";
// The Persian question mark, a different character from the ASCII one.
inline constexpr const char *kUnknownInitials = "؟";

// Guardian relations.
inline constexpr const char *kRelationMother = "مادر";
inline constexpr const char *kRelationFather = "پدر";
inline constexpr const char *kRelationStepMother = "نامادری";
inline constexpr const char *kRelationStepFather = "ناپدری";
inline constexpr const char *kRelationLegalGuardian = "سرپرست قانونی";
inline constexpr const char *kRelationSpouse = "همسر";
inline constexpr const char *kRelationPartner = "شریک زندگی";
inline constexpr const char *kRelationBrother = "برادر";
inline constexpr const char *kRelationSister = "خواهر";
// Persian names the side of the family in a second word, so the four grandparents need four texts
// and not two.
inline constexpr const char *kRelationPaternalGrandfather = "پدربزرگ پدری";
inline constexpr const char *kRelationPaternalGrandmother = "مادربزرگ پدری";
inline constexpr const char *kRelationMaternalGrandfather = "پدربزرگ مادری";
inline constexpr const char *kRelationMaternalGrandmother = "مادربزرگ مادری";
inline constexpr const char *kRelationFosterParent = "سرپرست پرورشی";
// Kept apart from the legal guardian and the foster parent above, since the three describe
// different standings towards the patient.
inline constexpr const char *kRelationCourtGuardian = "سرپرست منصوب دادگاه";
inline constexpr const char *kRelationSocialWorker = "مددکار اجتماعی";
inline constexpr const char *kRelationCaretaker = "پرستار";
inline constexpr const char *kRelationOther = "سایر";

// The clinic-credit deposit.
inline constexpr const char *kDepositOfflineBanner
    = "دستگاه آفلاین است و اعتبار فقط آنلاین ثبت می\u200Cشود. پول را نگیرید تا اتصال برگردد، یا "
      "پرداخت را روی نوبت ثبت کنید.";
inline constexpr const char *kDepositMethod = "روش دریافت";
// The three methods are short nouns for choices placed beside each other under kDepositMethod.
inline constexpr const char *kMethodCash = "نقد";
inline constexpr const char *kMethodCard = "کارت\u200Cخوان";
inline constexpr const char *kMethodTransfer = "انتقال بانکی";
inline constexpr const char *kDepositAmount = "مبلغ";
inline constexpr const char *kDepositNote = "توضیح";
// The example shows a prepayment for ten sessions, the kind of detail the amount alone does not
// tell.
inline constexpr const char *kDepositNoteHint = "مثال: پیش\u200Cپرداخت دوره\u0654 ۱۰ جلسه";
inline constexpr const char *kDepositSubmit = "ثبت اعتبار";
inline constexpr const char *kDepositBusy = "در حال ثبت…";
inline constexpr const char *kDepositRetry = "تلاش دوباره";
inline constexpr const char *kDepositDone = "اعتبار افزوده شد";
// Ends in a space so that the new balance can follow; kDepositDone is the form without a balance.
inline constexpr const char *kDepositDoneBalance = "اعتبار افزوده شد — مانده ";
// An unknown outcome is not a failure: the deposit may have been recorded. The wording therefore
// says the result is unclear and does not say that nothing was saved.
inline constexpr const char *kDepositUnknownNoData = "نتیجه\u0654 ثبت مشخص نیست. دوباره تلاش کنید.";
inline constexpr const char *kDepositUnknown
    = "نتیجه\u0654 ثبت مشخص نیست. همین پرداخت را دوباره بررسی کنید.";
// A deposit belongs to a clinic, so without an active one the user is told what is missing.
inline constexpr const char *kNoActiveClinic = "کلینیک فعالی انتخاب نشده است.";
// Shown when a deposit whose outcome stayed unknown is waiting for this patient.
inline constexpr const char *kDepositPendingRetry
    = "نتیجه\u0654 پرداخت قبلی این مراجع مشخص نشد. همان پرداخت با همان شناسه دوباره فرستاده "
      "می\u200Cشود تا دوبار ثبت نشود.";
// Shown when a colleague's deposit for this patient is still waiting for its outcome.
inline constexpr const char *kDepositOthersAwaiting
    = "پرداخت دیگری که همکار شما برای این مراجع ثبت کرده هنوز در انتظار نتیجه است. پیش از "
      "پرداخت تازه با او هماهنگ کنید تا مبلغ دوبار ثبت نشود.";

}  // namespace navira::patients_texts
