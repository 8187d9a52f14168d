/*
 * Holds fixed Persian wording as narrow string constants; the code that shows them has to read the
 * bytes as UTF-8, as the wipe notice does with QString::fromUtf8. A sentence with a value inside
 * is stored in pieces around that value, so spaces, quotation marks and punctuation at the edge of
 * a piece belong to the text and must survive an edit. Being inline, each constant stays one
 * object however many sources include this header.
 */
#pragma once

// The lock screen's Persian texts, kept together.
namespace navira::lock_texts {

inline constexpr const char *kDeskSubtitle = "دسکتاپ پذیرش";

// Revocation card.
inline constexpr const char *kRevokedNotice
    = "دسترسی این دستگاه لغو شده است. اطلاعات محلی با ادامه پاک می\u200Cشود.";
inline constexpr const char *kRevokedClear = "پاک کردن";
inline constexpr const char *kRestartSetup = "راه\u200Cاندازی دوباره";

// After a wipe nobody pressed: what it took that the server did not have.
inline constexpr const char *kWipedTitle
    = "اطلاعات این دستگاه پاک شد و این موارد هنوز به سرور نرسیده بود:";
// "۲ پرداخت به مبلغ ۸۰۰٬۰۰۰ تومان …": the count, then the amount as the desk writes it.
inline constexpr const char *kWipedMoney = " پرداخت به مبلغ ";
// Begins with the Persian semicolon and no space, because it closes up directly behind the
// formatted amount.
inline constexpr const char *kWipedMoneySuffix
    = "؛ وجه آن در صندوق است: به مراجع برگردانید یا پس از ورود دوباره ثبت کنید.";
// The leading space parts the words from the count before them. Persian keeps a noun singular
// after a number, so the same text serves 1 and 12.
inline constexpr const char *kWipedActions
    = " اقدام ارسال‌نشده، ردشده یا دارای تداخل";
// Counted on a line of its own: the outcome of these requests is unknown, so they are neither
// payments taken nor refused actions.
inline constexpr const char *kWipedMoneyRequests = " درخواست مالی با نتیجهٔ نامعلوم";

// Before a wipe a person presses, when it would take what the server does not have.
inline constexpr const char *kWipeConfirmTitle = "اطلاعات این دستگاه پاک شود؟";
// The two literals are joined with nothing between them; the space before the first closing quote
// keeps the words apart.
inline constexpr const char *kWipeConfirmDescription
    = "این موارد هنوز به سرور نرسیده است و با پاک شدن اطلاعات این دستگاه از بین "
      "می‌رود.";
// Names both effects of the press, the wipe and the step that follows, so the label alone tells
// what is agreed to.
inline constexpr const char *kWipeConfirmChooseClinic = "پاک شود و ادامه";

// Loading pane.
inline constexpr const char *kLoadingTitle = "در حال آماده\u200Cسازی ایستگاه آفلاین";
// Ends with an opening quotation mark that kLoadingLocationSuffix closes, so the two pieces are
// only usable together, with the name between them.
inline constexpr const char *kLoadingLocationPrefix = "دریافت اطلاعات کلینیک و نوبت\u200Cهای «";
inline constexpr const char *kLoadingLocationSuffix = "»…";
// A complete sentence with no gap for a name, for a load that has no location to show.
inline constexpr const char *kLoadingGeneric = "خواندن تنظیمات دستگاه و دریافت اطلاعات…";

// Headings and subheadings.
inline constexpr const char *kOfflinePasswordTitle = "تکمیل ورود آفلاین";
inline constexpr const char *kOfflinePasswordSubtitle
    = "برای ورود آفلاین، رمز این حساب را ذخیره کنید.";
inline constexpr const char *kClinicTitle = "انتخاب کلینیک";
// Tells the user that only clinics they own or manage can be picked, so it has to change along
// with that rule.
inline constexpr const char *kClinicSubtitle = "کلینیکی را انتخاب کنید که مالک یا مدیر آن هستید.";
inline constexpr const char *kLocationTitle = "انتخاب شعبه";
inline constexpr const char *kLocationSubtitle = "این دستگاه فقط روی یک شعبه کار می\u200Cکند.";
// The six is written into the words here and in the other PIN texts, so a different PIN length
// means editing each of them.
inline constexpr const char *kSetupPinTitle = "تنظیم رمز ۶ رقمی دستگاه";
inline constexpr const char *kSetupPinSubtitle
    = "رمز ۶ رقمی این دستگاه را بسازید؛ ورود آفلاین هم با آن است.";
inline constexpr const char *kPinTitle = "ورود با رمز ۶ رقمی";
inline constexpr const char *kPinSubtitle = "رمز ۶ رقمی دستگاه را وارد کنید.";
inline constexpr const char *kOfflineTitle = "ورود آفلاین";
inline constexpr const char *kOfflineSubtitle = "حسابی را انتخاب کنید که قبلاً آنلاین وارد شده است.";
inline constexpr const char *kUnlockedTitle = "ورود موفق";
// Unlocked while the person's grants are still on their way from the server.
inline constexpr const char *kAwaitingGrants = "در حال دریافت دسترسی\u200Cها…";

// Online sign-in.
inline constexpr const char *kMethodPassword = "رمز عبور";
inline constexpr const char *kMethodCode = "کد یک\u200Cبارمصرف";
inline constexpr const char *kIdentifierLabel = "شماره موبایل یا ایمیل";
// Shows both accepted forms, since one field takes either a mobile number or an email.
inline constexpr const char *kIdentifierHint = "09123456789 یا name@clinic.example";
inline constexpr const char *kPasswordLabel = "رمز عبور";
inline constexpr const char *kShowPassword = "نمایش رمز عبور";
inline constexpr const char *kHidePassword = "پنهان کردن رمز عبور";
inline constexpr const char *kSignIn = "ورود";
inline constexpr const char *kSendCode = "ارسال کد";
// Worded as a condition: a code is sent if the number or email is registered. It therefore doesn't
// tell the reader whether an account exists.
inline constexpr const char *kCodeSentToast = "در صورت ثبت شماره یا ایمیل، کد ارسال خواهد شد";
// The identifier goes between this and kCodeSentSuffix; the spaces inside the two quotes set it
// off from the words on both sides.
inline constexpr const char *kCodeSentPrefix = "کد به ";
inline constexpr const char *kCodeSentSuffix = " ارسال شد.";
inline constexpr const char *kEdit = "ویرایش";
inline constexpr const char *kRegister = "ثبت\u200Cنام";
inline constexpr const char *kForgotPassword = "فراموشی رمز";
inline constexpr const char *kOfflineSignIn = "ورود آفلاین";
// States the precondition for offline sign-in: one earlier online sign-in with the password, not
// with a code.
inline constexpr const char *kOfflineNeedsOnline
    = "ورود آفلاین پس از یک بار ورود آنلاین با رمز عبور ممکن است.";
inline constexpr const char *kTerms
    = "با ادامه، شرایط استفاده و حریم خصوصی ناویرا را می\u200Cپذیرید.";

// Offline password after a code sign-in.
inline constexpr const char *kOfflinePasswordLabel = "رمز عبور برای ورود آفلاین";
inline constexpr const char *kOfflinePasswordNote
    = "رمز به\u200Cصورت امن روی دستگاه ذخیره می\u200Cشود تا آفلاین هم کار کند.";
inline constexpr const char *kContinue = "ادامه";

// PIN.
inline constexpr const char *kPinCaption = "رمز ۶ رقمی دستگاه";
inline constexpr const char *kFinishSetup = "تکمیل راه\u200Cاندازی";
// Three pieces hold two names: this one opens the first quotation, the middle closes it and opens
// the second, and the suffix closes that.
inline constexpr const char *kSetupDonePrefix = "ناویرا دسکتاپ برای «";
// The location's name says "branch" itself.
inline constexpr const char *kSetupDoneMiddle = "»، «";
inline constexpr const char *kSetupDoneSuffix = "»، راه\u200Cاندازی شد.";
// Names the Windows and the macOS feature together, so the label needs no choice by platform.
inline constexpr const char *kBiometric = "ورود با Windows Hello / Touch ID";
inline constexpr const char *kOfflineWithSavedAccount = "ورود آفلاین با حساب ذخیره\u200Cشده";
inline constexpr const char *kOnlineSignIn = "ورود آنلاین";

// Offline sign-in.
inline constexpr const char *kSavedAccount = "حساب ذخیره\u200Cشده";
inline constexpr const char *kAccountPassword = "رمز عبور حساب";

// Sync line.
inline constexpr const char *kNeverSynced = "هنوز همگام نشده";
inline constexpr const char *kSynced = "همگام";
// Follows a count, as kNeedsReviewSuffix does, so both start with a space: 3 gives "۳ تغییر در
// انتظار ارسال".
inline constexpr const char *kPendingSuffix = " تغییر در انتظار ارسال";
inline constexpr const char *kNeedsReviewSuffix = " مورد نیازمند بررسی";

}  // namespace navira::lock_texts
