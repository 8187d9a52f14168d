/*
 * Defines the texts as inline constants, so every source that includes the header shares one
 * object per text and no separate definition is needed. Some are whole sentences or labels; others
 * are fragments that a number, name or time completes, and those carry the joining space
 * themselves. outbox_review_model.cpp chooses the entity, stall, hint and chip texts from stored
 * codes, so a changed wording there needs no change in the logic. A few texts quote the label of a
 * control and have to be kept in step with it.
 */
#pragma once

// The Persian texts of the outbox review: the page, its sections and rows, the refusals of its
// operations, the conflict comparison and the dialog that picks a new time.

#include "core/l10n/l10n_texts.h"

#include <QString>

namespace navira::outbox_texts {

// Page.
inline const QString kPageTitle = QStringLiteral("صندوق ارسال");
inline const QString kPageLine
    = QStringLiteral("تغییراتی از این دستگاه که هنوز همگام نشده\u200Cاند.");
inline const QString kSyncNow = QStringLiteral("همگام\u200Cسازی");
inline const QString kReadFailed = QStringLiteral("خواندن موارد ممکن نشد.");
inline const QString kAllSynced = QStringLiteral("همه\u200Cچیز همگام است.");
inline const QString kNothingWaiting = QStringLiteral("تغییری در انتظار ارسال نیست.");

// Sections.
inline const QString kConflicts = QStringLiteral("تداخل");
// Heads the group that outboxGroupFor() gives to "blocked" rows. Its wording asks for action,
// unlike that of the waiting section.
inline const QString kStuck = QStringLiteral("متوقف\u200Cشده، نیازمند اقدام");
inline const QString kRejected = QStringLiteral("رد شده");
inline const QString kSyncingNow = QStringLiteral("در حال ارسال");
// Covers queued and failed rows alike, and also rows whose status is not recognised.
inline const QString kWaiting = QStringLiteral("در انتظار ارسال");
// The word for today is kept true by OutboxSnapshot::fromItems(), which drops accepted and
// adjusted items last updated on another day.
inline const QString kSyncedToday = QStringLiteral("همگام شده امروز");
inline const QString kShow = QStringLiteral("نمایش");
inline const QString kHide = QStringLiteral("پنهان کردن");

// Row and card controls.
inline const QString kSendAgain = QStringLiteral("ارسال دوباره");
inline const QString kClose = QStringLiteral("بستن");
inline const QString kCopyDetails = QStringLiteral("کپی جزئیات");
// Quoted word for word in the refusal kPaymentNotLookedUp, and in part in the payment notes below;
// a new wording here has to be carried over there.
inline const QString kCloseItem = QStringLiteral("بستن مورد");
// On the card of a counter payment the server never accepted, before it is closed.
inline const QString kPaymentToReturn = QStringLiteral(
    "این پرداخت در سرور ثبت نشد. وجه آن در دست شماست: با بستن مورد، در صفحهٔ مالی «وجه برگشتی» "
    "می\u200Cماند تا به مراجع برگردانده و علامت زده شود.");
// On the conflict card of a counter payment, before the server's version is kept.
inline const QString kPaymentKeptServerToReturn = QStringLiteral(
    "این پرداخت در سرور ثبت نشد. وجه آن در دست شماست: با نگه\u200Cداشتن نسخهٔ سرور، در صفحهٔ مالی "
    "«وجه برگشتی» می\u200Cماند تا به مراجع برگردانده و علامت زده شود.");
// On the card of a stopped counter payment whose answers were lost, until the server is asked.
inline const QString kPaymentMaybeOnServer = QStringLiteral(
    "ممکن است این پرداخت به سرور رسیده باشد. با بستن مورد، اول از سرور پرسیده می\u200Cشود؛ فقط "
    "اگر سرور آن را نداشته باشد در صفحهٔ مالی «وجه برگشتی» می\u200Cماند.");
inline const QString kColumnItem = QStringLiteral("مورد");
inline const QString kColumnDetail = QStringLiteral("جزئیات");
inline const QString kColumnState = QStringLiteral("وضعیت");
inline const QString kColumnAttempts = QStringLiteral("تلاش");

// Toasts.
inline const QString kRequeuedCountSuffix = QStringLiteral(" مورد دوباره در صف ارسال قرار گرفت.");
// Complete without a number. The text above starts with a space and needs a count in front of it.
inline const QString kRequeued = QStringLiteral("دوباره در صف ارسال قرار گرفت.");
// Says that the local change was undone. The next text says the opposite, that the change stays on
// this device until the server's version arrives, so the two must not be swapped.
inline const QString kClosedReverted
    = QStringLiteral("مورد بسته شد و تغییر آن روی این دستگاه برگردانده شد.");
inline const QString kClosedKept = QStringLiteral(
    "مورد بسته شد؛ تغییر آن روی این دستگاه برنگشت و تا رسیدن نسخهٔ سرور می\u200Cماند.");
inline const QString kCopied = QStringLiteral("جزئیات کپی شد.");
inline const QString kRecorded = QStringLiteral("ثبت شد");

// Reason dialogs.
inline const QString kCloseThisItem = QStringLiteral("این مورد بسته شود؟");
inline const QString kRecordThisChoice = QStringLiteral("این تصمیم ثبت شود؟");
inline const QString kShortNote = QStringLiteral("توضیح کوتاه");
inline const QString kReason = QStringLiteral("دلیل");
// An example of what to write, introduced by the word for "for example"; it is not meant as a
// default reason.
inline const QString kReasonHint = QStringLiteral("مثلاً: دستی ثبت شد");
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kSubmit = QStringLiteral("ثبت");

// Entity types.
inline const QString kEntityAppointment = QStringLiteral("نوبت");
inline const QString kEntityPatient = QStringLiteral("مراجع");
inline const QString kEntityPayment = QStringLiteral("پرداخت");
inline const QString kEntityFile = QStringLiteral("سند");
inline const QString kEntityDayNote = QStringLiteral("یادداشت روز");
// Shown for the entity type "availability_exception"; the text speaks of a blocked time instead.
inline const QString kEntityBlock = QStringLiteral("بلاک زمان");
inline const QString kEntityPreferences = QStringLiteral("تنظیمات میزکار");
inline const QString kEntityWaitlist = QStringLiteral("فهرست انتظار");
// The fallback of outboxEntityLabel(), so it has to suit a record of an unknown type.
inline const QString kEntityOther = QStringLiteral("مورد");

// Detail lines.
inline const QString kSeparator = l10n_texts::kJoin;
inline const QString kByYou = QStringLiteral("توسط شما");
// Ends with a space because a name follows it.
inline const QString kWaitingForSignIn = QStringLiteral("در انتظار ورود ");
// Complete in itself, for when there is no name to put after the text above: an item's authorName
// may be none.
inline const QString kWaitingForAuthor = QStringLiteral("در انتظار ورود کاربر ثبت\u200Cکننده");
// The colon and the space at the end belong to the text; the change is appended directly.
inline const QString kOnlineChange = QStringLiteral("تغییر آنلاین: ");
// A time follows the trailing space. The next text is the wording that needs no time, as nextRetry
// may be none.
inline const QString kNextAttempt = QStringLiteral("تلاش بعدی ");
inline const QString kOnNextSend = QStringLiteral("در ارسال بعدی");
// Starts with a space, as it follows a number. Persian keeps the noun singular after a number, so
// one suffix serves 1 and 5 alike.
inline const QString kAttemptsSuffix = QStringLiteral(" تلاش");

// Why an action stopped.
inline const QString kStallAttemptLimit = QStringLiteral("پس از چند تلاش بی\u200Cنتیجه متوقف شد.");
// Said when the action this one depends on ended without success ("dependency_terminal_state").
// The next text is for one that could not be found at all ("dependency_missing").
inline const QString kStallDependencyFailed = QStringLiteral("اقدام پیش\u200Cنیازش انجام نشد.");
inline const QString kStallDependencyMissing = QStringLiteral("اقدام پیش\u200Cنیاز آن پیدا نشد.");
inline const QString kStallNetwork = QStringLiteral("اتصال برقرار نبود.");
// Chosen by prefix, so it has to stay general enough for any reason that begins with
// "transport_error".
inline const QString kStallTransport = QStringLiteral("ارتباط قطع شد.");
inline const QString kStallNoAnswer = QStringLiteral("پاسخی نرسید.");

// What to do about a rejected action.
inline const QString kHintDuplicatePatient = QStringLiteral(
    "این مراجع از قبل ثبت شده است. پرونده\u200Cاش را از «مراجعان» باز کنید و این مورد را ببندید.");
inline const QString kHintForbidden = QStringLiteral(
    "دسترسی این کار را ندارید. این مورد را ببندید و از مدیر کلینیک بخواهید انجامش دهد یا به شما "
    "دسترسی بدهد.");
// Neighbouring literals are joined into one text with nothing between them, so each piece carries
// its own space at the end. Without it two words would run together.
inline const QString kHintTherapistUnavailable = QStringLiteral(
    "درمانگر در آن زمان آزاد نیست. این مورد را ببندید و نوبت را با زمان یا درمانگر دیگری دوباره "
    "ثبت "
    "کنید.");
// Tells the user that nothing more is needed, because the appointment had already reached a final
// state.
inline const QString kHintAlreadyTerminal
    = QStringLiteral("این نوبت قبلاً نهایی شده بود. اقدام دیگری لازم نیست.");
inline const QString kHintStaleStatus = QStringLiteral(
    "وضعیت نوبت در این فاصله تغییر کرده بود. نوبت را در تقویم ببینید و اگر هنوز لازم است، دوباره "
    "انجامش دهید.");
// The quoted words name the button for taking a payment. They have to match its label, or the user
// will look for a button that is not there.
inline const QString kHintAmountMismatch = QStringLiteral(
    "مبلغ با باقی\u200Cماندهٔ نوبت یکسان نبود. این مورد را ببندید و پرداخت را از روی خود نوبت "
    "(دکمهٔ «دریافت پرداخت») دوباره ثبت کنید.");
// The server already holds this action with other content, so the advice is to look at the present
// state before recording anything again.
inline const QString kHintBodyMismatch = QStringLiteral(
    "این اقدام قبلاً با محتوای دیگری ثبت شده است. وضعیت فعلی را ببینید و اگر لازم است، دوباره ثبت "
    "کنید.");
// Shared by two codes, "BAD_REQUEST" and "VALIDATION_FAILED", so it speaks of incomplete
// information without naming a field.
inline const QString kHintIncomplete = QStringLiteral(
    "اطلاعات این اقدام ناقص بود. این مورد را ببندید و از ابتدا با اطلاعات کامل ثبت کنید.");
// Given for an unknown code and also when the response carried no code. It quotes the text of
// kCopyDetails, so the two have to change together.
inline const QString kHintOther = QStringLiteral(
    "این مورد را ببندید و اگر لازم است دوباره انجامش دهید. اگر باز رد شد، «کپی جزئیات» را برای "
    "پشتیبانی بفرستید.");

// Status chip.
inline const QString kChipConflicts = QStringLiteral(" تداخل");
// Follows the sum of stuck and rejected actions, so the wording has to fit both: it says "not
// sent" and does not speak of a refusal.
inline const QString kChipUnsent = QStringLiteral(" ارسال نشد");
inline const QString kChipConflictsTip
    = QStringLiteral("تداخل در صندوق ارسال \u2014 برای رسیدگی باز کنید.");
inline const QString kChipUnsentTip
    = QStringLiteral("ارسال نشده در صندوق ارسال \u2014 برای رسیدگی باز کنید.");

// Refusals of the review operations.
inline const QString kNeedShortNote = QStringLiteral("توضیح کوتاه لازم است.");
inline const QString kCannotClose = QStringLiteral("این مورد بسته نمی\u200Cشود.");
// A stopped counter payment whose answers were lost: the server may hold it.
inline const QString kPaymentNotLookedUp = QStringLiteral(
    "معلوم نیست سرور این پرداخت را دارد یا نه؛ وقتی دستگاه به سرور وصل است دوباره «بستن مورد» را "
    "بزنید تا از سرور پرسیده شود.");
// Stands among the refusals but reports a good outcome: the server has the payment, it was entered
// among the receipts, and no money is to be given back.
inline const QString kPaymentOnServer
    = QStringLiteral("سرور این پرداخت را دارد و در دریافتی\u200Cها ثبت شد؛ وجهی برنمی\u200Cگردد.");
inline const QString kCannotRequeue = QStringLiteral("این مورد دوباره ارسال نمی\u200Cشود.");
inline const QString kInvalidOption = QStringLiteral("گزینهٔ رفع تداخل نامعتبر است.");
inline const QString kNoActiveClinic = QStringLiteral("کلینیک فعال پیدا نشد.");
// Says that the decision could not be recorded. The next text says that it was not applied and
// that the conflict is still open.
inline const QString kChoiceNotRecorded = QStringLiteral("ثبت تصمیم ممکن نشد.");
inline const QString kChoiceRefused = QStringLiteral("این تصمیم اعمال نشد؛ تداخل همچنان باز است.");
// Worded as a reason, not as a refusal: it says that reception picked a new time.
inline const QString kRebookReason = QStringLiteral("انتخاب زمان جدید توسط پذیرش");

// Conflict comparison.
inline const QString kMine = QStringLiteral("نسخهٔ من");
inline const QString kOnline = QStringLiteral("نسخهٔ آنلاین");
inline const QString kNoDetails = QStringLiteral("جزئیات تغییر در دسترس نیست.");
inline const QString kPickAnotherTime = QStringLiteral("انتخاب زمان دیگر");
// Stands in for a name that is not known, whereas kNoDetails above says that the details of the
// change are not available.
inline const QString kUnknownName = QStringLiteral("نامشخص");
inline const QString kYes = QStringLiteral("بله");
inline const QString kNo = QStringLiteral("خیر");
inline const QString kDash = QStringLiteral("\u2014");
inline const QString kFieldTherapist = QStringLiteral("درمانگر");
inline const QString kFieldStart = QStringLiteral("زمان شروع");
inline const QString kFieldEnd = QStringLiteral("زمان پایان");
// The plain word for time, beside the separate labels for the start and the end.
inline const QString kFieldTime = QStringLiteral("زمان");
inline const QString kFieldLocation = QStringLiteral("شعبه");
inline const QString kFieldStatus = QStringLiteral("وضعیت");
inline const QString kFieldAmount = QStringLiteral("مبلغ");
inline const QString kFieldPaymentMethod = QStringLiteral("روش پرداخت");
inline const QString kFieldNote = QStringLiteral("یادداشت");
inline const QString kFieldPaid = QStringLiteral("پرداخت شد");

// The other fields an action may carry, as the comparison names them.
inline const QString kFieldType = QStringLiteral("نوع جلسه");
inline const QString kFieldEvaluation = QStringLiteral("جلسهٔ ارزیابی");
inline const QString kFieldDuration = QStringLiteral("مدت جلسه");
inline const QString kFieldOnlineReservation = QStringLiteral("رزرو آنلاین");
inline const QString kFieldTentative = QStringLiteral("نوبت موقت");
// This literal holds the zero-width non-joiner itself, not its escape. It is invisible in an
// editor and easily lost when the text is retyped.
inline const QString kFieldDeskSlot
    = QStringLiteral("بازهٔ ساخته‌شده روی این دستگاه");
inline const QString kFieldTimeZone = QStringLiteral("منطقهٔ زمانی");
inline const QString kFieldOverride = QStringLiteral("ثبت با وجود تداخل");
inline const QString kFieldMaxParticipants = QStringLiteral("حداکثر شرکت‌کننده");
// Percentage and amount have separate labels, so that a discount of 10 percent cannot be read as a
// sum of 10.
inline const QString kFieldDiscountPercent = QStringLiteral("درصد تخفیف");
inline const QString kFieldDiscountAmount = QStringLiteral("مبلغ تخفیف");
inline const QString kFieldReason = QStringLiteral("دلیل");
inline const QString kFieldNotifications = QStringLiteral("اطلاع‌رسانی");
inline const QString kFieldCheckedInAt = QStringLiteral("زمان پذیرش");
// Says "new status", to keep the status an action asks for apart from the present one under
// kFieldStatus.
inline const QString kFieldTargetStatus = QStringLiteral("وضعیت جدید");
inline const QString kFieldAppointments = QStringLiteral("نوبت‌ها");
inline const QString kFieldShift = QStringLiteral("جابه‌جایی");
inline const QString kFieldDate = QStringLiteral("تاریخ");
inline const QString kFieldFullDay = QStringLiteral("تمام روز");
// This pair bounds hours of the day. kFieldWantedFrom and kFieldWantedUntil bound dates, so the
// two pairs cannot stand in for each other.
inline const QString kFieldFromTime = QStringLiteral("از ساعت");
inline const QString kFieldToTime = QStringLiteral("تا ساعت");
inline const QString kFieldWeekdays = QStringLiteral("روزهای دلخواه");
inline const QString kFieldPreferredType = QStringLiteral("نوع جلسهٔ دلخواه");
inline const QString kFieldPriority = QStringLiteral("اولویت");
inline const QString kFieldSource = QStringLiteral("راه درخواست");
inline const QString kFieldExpiresAt = QStringLiteral("انقضا");
inline const QString kFieldWantedFrom = QStringLiteral("از تاریخ");
inline const QString kFieldWantedUntil = QStringLiteral("تا تاریخ");
inline const QString kFieldChannel = QStringLiteral("راه تماس");
inline const QString kFieldOutcome = QStringLiteral("نتیجهٔ تماس");
inline const QString kFieldContactAt = QStringLiteral("زمان تماس");
inline const QString kFieldOfferExpiresAt = QStringLiteral("مهلت پیشنهاد");
inline const QString kFieldCallDuration = QStringLiteral("مدت تماس");
inline const QString kFieldFollowUpAt = QStringLiteral("زمان پیگیری");
inline const QString kFieldFollowUpNote = QStringLiteral("یادداشت پیگیری");
inline const QString kFieldBody = QStringLiteral("متن");
// Worded as "shown to", so that the values kVisibleToBranch and kVisibleToAuthor read on from it.
inline const QString kFieldVisibility = QStringLiteral("نمایش برای");
inline const QString kFieldFileName = QStringLiteral("نام فایل");
inline const QString kFieldContentType = QStringLiteral("نوع فایل");
inline const QString kFieldFileSize = QStringLiteral("حجم فایل");
inline const QString kFieldCategory = QStringLiteral("دسته");
inline const QString kFieldPhone = QStringLiteral("تلفن");
inline const QString kFieldFirstName = QStringLiteral("نام");
inline const QString kFieldLastName = QStringLiteral("نام خانوادگی");
inline const QString kFieldFileNumber = QStringLiteral("شماره پرونده");
inline const QString kFieldMinor = QStringLiteral("کودک");
inline const QString kFieldBirthDate = QStringLiteral("تاریخ تولد");
inline const QString kFieldGender = QStringLiteral("جنسیت");
inline const QString kFieldReferral = QStringLiteral("منبع مراجعه");
inline const QString kFieldReferralNote = QStringLiteral("توضیح منبع");
inline const QString kFieldSessionRate = QStringLiteral("نرخ جلسه");

// The values of those fields.
inline const QString kMinutesSuffix = QStringLiteral(" دقیقه");
// Like the other suffixes here it starts with a space, so the number goes directly in front.
inline const QString kSecondsSuffix = QStringLiteral(" ثانیه");
inline const QString kBytesSuffix = QStringLiteral(" بایت");
inline const QString kAppointmentsSuffix = QStringLiteral(" نوبت");
// The Arabic percent sign, a different character from the Latin "%", which goes with Persian
// digits. It has no leading space, unlike the suffixes above.
inline const QString kPercentSign = QStringLiteral("٪");
inline const QString kNotifyPatients = QStringLiteral("مراجع");
inline const QString kNotifyTherapists = QStringLiteral("درمانگر");
inline const QString kNotifyNobody = QStringLiteral("بدون اطلاع‌رسانی");
inline const QString kCallAnswered = QStringLiteral("پاسخ داد");
inline const QString kGenderFemale = QStringLiteral("زن");
inline const QString kGenderMale = QStringLiteral("مرد");
// An answer in its own right, that the person prefers not to say; it does not mean that the value
// is missing.
inline const QString kGenderUnsaid = QStringLiteral("ترجیح می\u200Cدهم نگویم");
inline const QString kVisibleToBranch = QStringLiteral("همهٔ همکاران شعبه");
inline const QString kVisibleToAuthor = QStringLiteral("فقط نویسنده");

// The states of a bookable slot and of a waitlist entry, as a conflict may show them.
inline const QString kSlotFree = QStringLiteral("آزاد");
// Held for an offer, so neither free nor booked yet.
inline const QString kSlotHeld = QStringLiteral("نگه\u200Cداشته برای پیشنهاد");
inline const QString kSlotBooked = QStringLiteral("رزرو شده");
inline const QString kSlotBlocked = QStringLiteral("بسته");
inline const QString kWaitlistActive = QStringLiteral("در فهرست انتظار");
inline const QString kWaitlistContacted = QStringLiteral("تماس گرفته شده");
inline const QString kWaitlistOffered = QStringLiteral("پیشنهاد داده شده");
// The same words as the section title kRejected, but about a waitlist entry. Separate names let
// either wording change alone.
inline const QString kWaitlistDeclined = QStringLiteral("رد شده");
inline const QString kWaitlistExpired = QStringLiteral("منقضی");

// Why the server did not take an action as it was.
inline const QString kWhyTimeOverlap = QStringLiteral("درمانگر در این بازه نوبت دیگری دارد.");
// The room is taken, whereas the text above says that the therapist has another appointment; the
// user has to change a different thing in each case.
inline const QString kWhyResourceOverlap = QStringLiteral("اتاق در این بازه قبلاً رزرو شده.");
inline const QString kWhyOutsideHours = QStringLiteral("این زمان خارج از ساعات کاری کلینیک است.");
inline const QString kWhyStaleStatus
    = QStringLiteral("این مورد هم\u200Cزمان توسط کاربر دیگری تغییر کرده است.");
inline const QString kWhyAlreadyTerminal
    = QStringLiteral("این نوبت قبلاً نهایی شده و دیگر قابل تغییر نیست.");
// Ends by asking for another time, so it suits a conflict that a new time can settle. The offer
// texts below send the user to the waitlist instead.
inline const QString kWhySlotTaken
    = QStringLiteral("این بازه هم\u200Cزمان برای نوبت دیگری رزرو شد. زمان دیگری انتخاب کنید.");
inline const QString kWhySlotRegenerated = QStringLiteral(
    "برنامهٔ درمانگر تغییر کرده و این بازه دیگر آزاد نیست. زمان دیگری انتخاب کنید.");
// An offer from the waitlist has no new time to pick here: it is made again from the waitlist.
inline const QString kWhyOfferSlotTaken = QStringLiteral(
    "این بازه هم\u200Cزمان به نوبت یا پیشنهاد دیگری داده شد و پیشنهاد ثبت نشد. نسخهٔ آنلاین را "
    "نگه دارید و از صفحهٔ فهرست انتظار بازهٔ آزاد دیگری به این مراجع پیشنهاد دهید.");
// The counterpart of kWhySlotRegenerated for an offer: the cause is the same changed schedule, but
// the advice is to keep the online version and offer another free slot from the waitlist.
inline const QString kWhyOfferSlotRegenerated = QStringLiteral(
    "برنامهٔ درمانگر تغییر کرده و این بازه دیگر آزاد نیست. نسخهٔ آنلاین را نگه دارید و از "
    "صفحهٔ فهرست انتظار بازهٔ آزاد دیگری به این مراجع پیشنهاد دهید.");
// States plainly that no appointment was moved: one that cannot move stops the whole group, so the
// user need not look for a half-shifted day.
inline const QString kWhyBulkShiftBlocked = QStringLiteral(
    "جابه\u200Cجایی گروهی انجام نشد: دست\u200Cکم یکی از نوبت\u200Cها جابه\u200Cجا نمی\u200Cشد. "
    "هیچ نوبتی جابه\u200Cجا نشده و برنامهٔ روز دست\u200Cنخورده است.");
// Here the shift can still go ahead once it is approved despite the conflict, whereas the text
// above reports that it was not done. Both say that nothing has moved so far.
inline const QString kWhyBulkShiftOverride = QStringLiteral(
    "جابه\u200Cجایی گروهی به تداخل خورد و برای اعمال، تأیید با وجود تداخل لازم است؛ تا آن موقع "
    "هیچ نوبتی جابه\u200Cجا نشده است.");
// Names the cause alone. For a rejected action, kHintAmountMismatch also says what to do about it.
inline const QString kWhyAmountMismatch
    = QStringLiteral("مبلغ ثبت\u200Cشده با مبلغ نوبت یکی نیست.");
inline const QString kWhyInvoiceSettled
    = QStringLiteral("این صورتحساب قبلاً تسویه یا بسته شده است.");
inline const QString kWhyPermissionRevoked
    = QStringLiteral("دسترسی شما برای این تغییر عوض شده است.");
// General wording that names no cause, so it fits a conflict that none of the texts above
// describes.
inline const QString kWhyOther = QStringLiteral("تداخل عملیاتی پیدا شد.");
// Matches OutboxConflictModel::optionsUnreadable, where no option can be offered: what remains is
// to copy the details or close the item.
inline const QString kOptionsUnreadable = QStringLiteral(
    "گزینه\u200Cهای رفع این تداخل خوانا نیست؛ جزئیات را کپی کنید یا مورد را ببندید.");

// Pick-new-time dialog.
inline const QString kPreviousTime = l10n_texts::kJoin + QStringLiteral("زمان قبلی ");
// Says that loading failed. kNoFreeTime below says that the day was looked up and has no free
// slot; mixing them up would make a failure look like a full day.
inline const QString kSlotsFailed = QStringLiteral("بازه\u200Cهای آزاد بارگذاری نشد.");
// Warns that a time picked here is not final, as conflicts are checked after the next sync.
inline const QString kCheckedAfterSync
    = QStringLiteral("تداخل پس از همگام\u200Cسازی بررسی می\u200Cشود.");
inline const QString kNoFreeTime = QStringLiteral("بازهٔ آزادی برای این روز پیدا نشد.");
inline const QString kSaveNewTime = QStringLiteral("ثبت زمان جدید");

}  // namespace navira::outbox_texts
