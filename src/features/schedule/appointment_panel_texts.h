#pragma once

// The Persian texts of the appointment panel, its context menu, its money card and outcome
// banner, its two histories and the dialogs it opens (no-show, cancel with the refund outlook,
// reschedule, change of therapist, the take-payment panel).

#include "core/domain/domain_texts.h"
#include "core/l10n/l10n_texts.h"

#include <QString>

namespace navira::appointment_panel_texts {

// The panel.
inline const QString kPanelTitleFallback = QStringLiteral("نوبت");
inline const QString kPatientFallback = QStringLiteral("مراجع");
inline const QString kNotLoaded = QStringLiteral("نوبت بارگذاری نشد");
// Says that the appointment is no longer active in the clinic, which is a different case from the
// failed load above.
inline const QString kLeftScope = QStringLiteral("این نوبت دیگر در کلینیک فعال نیست.");
inline const QString kOffSchedule = QStringLiteral("خارج از برنامه");
inline const QString kOffScheduleLabel = QStringLiteral("خارج از برنامهٔ معمول درمانگر ثبت شده");
// This text and the next end in a space because the time follows directly; the longer one already
// contains the word for the hour, so 09:30 is added bare.
inline const QString kCheckedInBadge = QStringLiteral("پذیرش شده ");
inline const QString kCheckedInLabel = QStringLiteral("مراجع پذیرش شده، ساعت ");
// Starts with a space, so it goes straight after the number: 45 becomes "45 دقیقه".
inline const QString kMinutesSuffix = QStringLiteral(" دقیقه");
inline const QString kChild = QStringLiteral("کودک");
inline const QString kAdult = QStringLiteral("بزرگسال");
inline const QString kPatientFile = QStringLiteral("پروندهٔ مراجع");
inline const QString kConflictTitle = QStringLiteral("تداخل زمان\u200Cبندی فعال");
// Names both possible causes, another appointment or a room, so it holds whichever of them
// overlaps.
inline const QString kConflictFallback
    = QStringLiteral("این نوبت با نوبت یا اتاق دیگری هم\u200Cپوشانی دارد.");
inline const QString kRoom = QStringLiteral("اتاق");
inline const QString kSessionGoal = QStringLiteral("هدف جلسه");
inline const QString kNotes = QStringLiteral("یادداشت");

// The appointment types.
inline const QString kTypeInPerson = QStringLiteral("حضوری");
inline const QString kTypeOnline = QStringLiteral("آنلاین");
inline const QString kTypePhone = QStringLiteral("تلفنی");
inline const QString kTypeHomeVisit = QStringLiteral("در منزل");
inline const QString kTypeGroup = QStringLiteral("گروهی");

// The commands of the panel's buttons and of the context menu.
inline const QString kCheckIn = QStringLiteral("ثبت ورود");
inline const QString kUndoCheckIn = QStringLiteral("برگرداندن ورود");
inline const QString kConfirm = QStringLiteral("تأیید");
inline const QString kComplete = QStringLiteral("تکمیل");
inline const QString kNoShow = QStringLiteral("عدم حضور");
inline const QString kReschedule = QStringLiteral("تغییر زمان");
inline const QString kSwapTherapist = QStringLiteral("تغییر درمانگر");
// Cancels the appointment itself. Leaving a dialog has another word, booking_time_texts::kCancel,
// and the two must not be swapped.
inline const QString kCancel = QStringLiteral("لغو");
inline const QString kAddDocument = QStringLiteral("افزودن سند");
inline const QString kTakePayment = QStringLiteral("دریافت پرداخت");
inline const QString kHistory = QStringLiteral("تاریخچه");
inline const QString kCommandFailed = QStringLiteral("انجام نشد");

// The money card.
inline const QString kUnpaid = QStringLiteral("پرداخت نشده");
inline const QString kPaid = QStringLiteral("پرداخت شد");
// A part received: what is still due follows, then kRemaining.
inline const QString kPartlyPaid = QStringLiteral("بخشی پرداخت شده");
inline const QString kRemaining = QStringLiteral(" مانده");
// Stands between two amounts and so has a space on both sides; kReceived closes the phrase. With
// 300,000 received of 500,000 it reads "300,000 از 500,000 دریافت شده".
inline const QString kReceivedOf = QStringLiteral(" از ");
inline const QString kReceived = QStringLiteral(" دریافت شده");
// A counter payment the server refused, or whose sending stopped, still open in the review: the
// visit is not paid by it.
inline const QString kPaymentRefused = QStringLiteral("پرداخت ثبت نشد");
// Sends the reader to the outbox by its quoted name, so a renamed outbox page needs this sentence
// changed too.
inline const QString kPaymentRefusedDetail = QStringLiteral(
    "سرور این پرداخت را نپذیرفت یا ارسال آن متوقف شد؛ در «صندوق ارسال» رسیدگی کنید.");
// Money taken for the visit by a payment the server never accepted; the amount follows.
inline const QString kMoneyToReturnPrefix = QStringLiteral("وجه برگشتی: ");
// Prefix, amount and suffix form one sentence. The prefix ends with a space and the suffix starts
// with one, so the amount is inserted without any.
inline const QString kMoneyToReturnSuffix
    = QStringLiteral(" از پرداخت ردشدهٔ این نوبت باید به مراجع برگردانده شود.");

// The payment methods.
inline const QString kMethodCash = domain_texts::kMethodCash;
// The method names come from the domain texts instead of being written again, so a change of
// wording there reaches this panel too.
inline const QString kMethodCardTerminal = domain_texts::kMethodCardTerminal;
inline const QString kMethodTransfer = domain_texts::kMethodTransfer;

// The outcome banner.
inline const QString kLateCancellation = QStringLiteral("لغو پس از مهلت");
inline const QString kCancelledAt = QStringLiteral("زمان لغو: ");
inline const QString kRescheduledLine = QStringLiteral("این نوبت به زمان دیگری منتقل شده است.");
inline const QString kRefundedLine = QStringLiteral("وجه این نوبت مسترد شده است.");
inline const QString kCompletedAt = QStringLiteral("تکمیل در ");
// The new appointment is the one that kRescheduledLine says this one was moved to.
inline const QString kOpenSuccessor = QStringLiteral("مشاهدهٔ نوبت جدید");

// The two histories.
inline const QString kServerHistory = QStringLiteral("تاریخچهٔ وضعیت");
inline const QString kLocalTrail = QStringLiteral("تاریخچه محلی");
// Tells the local trail apart from the server's status history: this one lists the actions
// recorded on the appointment.
inline const QString kLocalTrailSubtitle
    = QStringLiteral("اقدام\u200Cهای ثبت\u200Cشده روی این نوبت");
inline const QString kNoTrail = QStringLiteral("تغییری ثبت نشده.");
inline const QString kTrailSynced = QStringLiteral("همگام شد");
inline const QString kTrailReview = QStringLiteral("نیاز به بررسی");
inline const QString kTrailFailed = QStringLiteral("ناموفق");
inline const QString kTrailQueued = QStringLiteral("در صف");
inline const QString kTrailStatePrefix = QStringLiteral("وضعیت همگام\u200Cسازی: ");
// Points the way the line reads: U+203A is mirrored in right-to-left text, and unlike an arrow
// the desk's own font draws it.
inline const QString kHistoryArrow = QStringLiteral(" \u203A ");
inline const QString kColumnAction = QStringLiteral("اقدام");
inline const QString kColumnState = QStringLiteral("وضعیت");
inline const QString kColumnTime = QStringLiteral("زمان");

// The no-show dialog.
inline const QString kNoShowTitle = QStringLiteral("ثبت عدم حضور");
inline const QString kReason = QStringLiteral("دلیل");
inline const QString kOtherReasonHint = QStringLiteral("دلیل دیگر…");
// Says that the no-show may affect the payment or deposit, not that it will, so it makes no
// promise about money.
inline const QString kNoShowNote = QStringLiteral(
    "در تاریخچهٔ نوبت می\u200Cماند؛ ممکن است روی پرداخت یا بیعانهٔ نوبت اثر بگذارد.");
inline const QString kSave = QStringLiteral("ثبت");
inline const QString kNoShowSaved = QStringLiteral("عدم حضور ثبت شد");
inline const QString kNoShowReasonNoAnswer = QStringLiteral("تماس پاسخ نداد");
inline const QString kNoShowReasonForgot = QStringLiteral("فراموش کرد");
inline const QString kNoShowReasonLate = QStringLiteral("دیر رسید");

// The cancel dialog.
inline const QString kCancelTitle = QStringLiteral("لغو نوبت");
inline const QString kCancelledBy = QStringLiteral("لغوکننده");
inline const QString kActorPatient = QStringLiteral("مراجع");
inline const QString kActorTherapist = QStringLiteral("درمانگر");
// Clinic and therapist together are the side that kConsequenceProviderBefore speaks of, whose
// cancellation is refunded in full; the patient's falls under the policy sentences.
inline const QString kActorClinic = QStringLiteral("کلینیک");
inline const QString kCancelReason = QStringLiteral("دلیل لغو");
inline const QString kReasonIllness = QStringLiteral("بیماری");
inline const QString kReasonTravel = QStringLiteral("مسافرت");
inline const QString kReasonWork = QStringLiteral("تداخل کاری");
inline const QString kReasonCost = QStringLiteral("هزینه");
inline const QString kPickReason = QStringLiteral("یک دلیل انتخاب کنید.");
inline const QString kCancelled = QStringLiteral("نوبت لغو شد");
// Holds the place while the policy is being read, before one of the outcome sentences below can be
// chosen.
inline const QString kRefundLoading = QStringLiteral("در حال خواندن سیاست بازپرداخت این نوبت…");

// The refund outlook's sentences.
inline const QString kConsequenceUnpaid
    = QStringLiteral("این نوبت پرداخت نشده است — چیزی برای بازپرداخت وجود ندارد.");
inline const QString kConsequenceProviderBefore
    = QStringLiteral("لغو از سمت کلینیک یا درمانگر — بازپرداخت کامل ");
// Opens with the full stop that ends the sentence begun by kConsequenceProviderBefore, so the
// amount goes between them with no punctuation of its own.
inline const QString kConsequenceProviderAfter
    = QStringLiteral(". این بازپرداخت به سیاست لغو ربطی ندارد و هیچ تنظیمی آن را کم نمی\u200Cکند.");
// Offline, the cancellation is still recorded and the decision follows on reconnection. Since the
// outcome is not known yet, the text asks the desk not to quote a refund to the patient.
inline const QString kConsequenceOffline = QStringLiteral(
    "دستگاه آفلاین است و سیاست بازپرداخت این نوبت خوانده نشد. لغو ثبت می\u200Cشود و پس از اتصال "
    "همان تصمیم آنلاین گرفته می\u200Cشود؛ مبلغ بازگشتی را فعلاً به مراجع نگویید.");
// Kept apart from the offline case because the device is connected here and the server did not
// send the policy; the advice not to quote an amount is the same.
inline const QString kConsequenceServerError = QStringLiteral(
    "سرور سیاست بازپرداخت این نوبت را نفرستاد. لغو ثبت می\u200Cشود و تصمیم مالی با سرور است؛ "
    "مبلغ بازگشتی را فعلاً به مراجع نگویید.");
// Unlike the two sentences above, this one asks for the payment to be checked before the
// cancellation is confirmed.
inline const QString kConsequenceUnknown = QStringLiteral(
    "پیامد مالی این لغو مشخص نشد. پیش از تأیید، وضعیت پرداخت این نوبت را در بخش "
    "مالی بررسی کنید.");
// The earlier clinic rule has a penalty percentage, so a partial refund is possible here.
// kConsequenceWindowAfter rules partial refunds out, so the two must not be shown for the same
// appointment.
inline const QString kConsequenceLegacy = QStringLiteral(
    "این نوبت پیش از تعیین سیاست بازپرداخت پرداخت شده است، پس قاعدهٔ قبلی کلینیک (پنجرهٔ لغو و "
    "درصد جریمه) روی آن اعمال می\u200Cشود.");
inline const QString kConsequenceNotRefundable
    = QStringLiteral("این نوبت غیرقابل بازپرداخت رزرو شده است — بدون بازپرداخت.");
// Has no space at its end because kConsequenceWindowAfter starts with one. The two can be joined
// directly, and anything put between them needs its own leading space.
inline const QString kConsequenceWindowBefore = QStringLiteral("مهلت لغو");
inline const QString kConsequenceWindowAfter = QStringLiteral(
    " گذشته است — بدون بازپرداخت. بازپرداخت کامل است یا هیچ؛ درصد جزئی وجود ندارد.");
inline const QString kConsequenceRefundableBefore = QStringLiteral("مراجع پیش از پایان مهلت لغو");
// Continues kConsequenceRefundableBefore and ends in a space, ready for the refunded amount.
inline const QString kConsequenceRefundableMiddle
    = QStringLiteral(" لغو می\u200Cکند — بازپرداخت کامل ");
// The destination texts are sentences of their own, with a leading space to follow a finished
// sentence. kConsequenceProviderAfter already ends in a full stop; an amount after
// kConsequenceRefundableMiddle still needs one.
inline const QString kDestinationClinicCredit
    = QStringLiteral(" این مبلغ به اعتبار مراجع نزد همین کلینیک برمی\u200Cگردد، نه از صندوق.");
inline const QString kDestinationWallet
    = QStringLiteral(" این مبلغ به کیف پول مراجع در ناویرا برمی\u200Cگردد.");
// Splits the refund by how the money came in: of 300,000 paid online and 200,000 paid on site,
// 300,000 goes back to the wallet and 200,000 becomes credit at the clinic.
inline const QString kDestinationMixed = QStringLiteral(
    " آنچه آنلاین پرداخت شده به کیف پول مراجع در ناویرا برمی\u200Cگردد و آنچه در "
    "محل پرداخت شده به اعتبار مراجع نزد همین کلینیک.");

// The reschedule dialog.
inline const QString kRescheduleTitle = QStringLiteral("تغییر زمان نوبت");
inline const QString kCurrent = QStringLiteral("فعلی");
inline const QString kLength = QStringLiteral("مدت (دقیقه)");
inline const QString kRescheduleReasonHint = QStringLiteral("مثلاً: درخواست مراجع");
inline const QString kMovesFrom = QStringLiteral("زمان از ");
inline const QString kMovesTo = QStringLiteral(" به ");
inline const QString kMovesEnd = QStringLiteral(" می\u200Cرود.");
inline const QString kSaveNewTime = QStringLiteral("ثبت زمان جدید");
inline const QString kRescheduled = QStringLiteral("نوبت جابه\u200Cجا شد");
inline const QString kPickDate = QStringLiteral("تاریخ");
inline const QString kPickTime = QStringLiteral("ساعت");

// The change of therapist.
inline const QString kSwapTitle = QStringLiteral("تغییر درمانگر");
inline const QString kNewTherapist = QStringLiteral("درمانگر جدید");
inline const QString kNoOtherTherapist = QStringLiteral("درمانگر دیگری برای انتخاب نیست.");
inline const QString kSwapConfirmTitle = QStringLiteral("درمانگر نوبت تغییر کند؟");
inline const QString kSwapConfirmLabel = QStringLiteral("تغییر");
inline const QString kSwapped = QStringLiteral("درمانگر نوبت تغییر کرد");

// The take-payment panel.
inline const QString kTakePaymentTitle = QStringLiteral("دریافت پرداخت") + l10n_texts::kJoin;
inline const QString kCreditBalance = QStringLiteral("اعتبار مراجع: ");
inline const QString kCreditSwitchOff = QStringLiteral("برای تسویه با اعتبار، روشن کنید.");
// Tells the desk to take no cash, since credit pays for the whole visit.
inline const QString kCreditCoversAll
    = QStringLiteral("تمام مبلغ از اعتبار برداشته می\u200Cشود؛ نقد دریافت نکنید.");
inline const QString kCreditPartMiddle = QStringLiteral(" از اعتبار و ");
inline const QString kCreditPartEnd = QStringLiteral(" نقد دریافت می\u200Cشود.");
// States the rule that a payment from credit is recorded online only and does not wait in the
// outbox as other payments can.
inline const QString kCreditOnlineNote
    = QStringLiteral("پرداخت از اعتبار فقط آنلاین ثبت می\u200Cشود، نه در صف ارسال.");
inline const QString kMethod = QStringLiteral("روش پرداخت");
inline const QString kAmount = QStringLiteral("مبلغ");
inline const QString kAmountHint = QStringLiteral("مبلغ (تومان)");
// Leaves no room for a partial sum: 400,000 for a visit of 500,000 does not meet it.
inline const QString kAmountMustBeFull = QStringLiteral("مبلغ باید برابر مبلغ کامل نوبت باشد.");
// Zero is refused as well as a negative amount.
inline const QString kAmountMustBePositive = QStringLiteral("مبلغ باید بیشتر از صفر باشد.");
inline const QString kCounterMustBeFull
    = QStringLiteral("پرداخت حضوری باید برابر مبلغ کامل نوبت باشد.");
// Ends in the shared joiner so that the amount can follow at once, as kTakePaymentTitle does for
// its own continuation.
inline const QString kFullAmountChip = QStringLiteral("مبلغ کامل نوبت") + l10n_texts::kJoin;
inline const QString kNote = QStringLiteral("یادداشت");
// The remainder is written as a fixed zero, so this suffix is true only when the recorded payment
// settles the visit in full.
inline const QString kRecordedSuffix = QStringLiteral(" ثبت می\u200Cشود. مانده: ۰.");
inline const QString kFromCreditAll
    = QStringLiteral(" از اعتبار مراجع کم می\u200Cشود؛ نقدی دریافت نمی\u200Cشود.");
// Ends in "and", so it cannot stand last. A cash amount with kRecordedSuffix can complete it,
// while kFromCreditAll is a finished sentence.
inline const QString kFromCreditPart = QStringLiteral(" از اعتبار مراجع کم می\u200Cشود و ");
inline const QString kSubmitPrefix = QStringLiteral("ثبت ");
inline const QString kPaymentFailed = QStringLiteral("ثبت پرداخت نشد");
inline const QString kPaymentSaved = QStringLiteral("پرداخت ثبت شد");

}  // namespace navira::appointment_panel_texts
