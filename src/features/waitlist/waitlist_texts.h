#pragma once

// The Persian texts of the waitlist: its vocabularies, the screen, the entry form, the detail
// panel and its dialogs.

#include "core/l10n/l10n_texts.h"

#include <QString>

namespace navira::waitlist_texts {

// Priorities.
inline const QString kPriorityUrgent = QStringLiteral("فوری");
inline const QString kPriorityHigh = QStringLiteral("بالا");
inline const QString kPriorityNormal = QStringLiteral("عادی");
inline const QString kPriorityLow = QStringLiteral("پایین");

// Statuses.
inline const QString kStatusActive = QStringLiteral("فعال");
inline const QString kStatusContacted = QStringLiteral("تماس گرفته شده");
inline const QString kStatusOffered = QStringLiteral("پیشنهاد داده شده");
inline const QString kStatusBooked = QStringLiteral("رزرو شده");
// The same words as kSyncRefused, and both can appear in the status column. The sync badge differs
// by its dot and danger colours, so the two meanings stay apart.
inline const QString kStatusDeclined = QStringLiteral("رد شده");
inline const QString kStatusExpired = QStringLiteral("منقضی");
inline const QString kStatusCancelled = QStringLiteral("لغو شده");

// Sources.
inline const QString kSourcePhone = QStringLiteral("تلفنی");
inline const QString kSourceWebsite = QStringLiteral("سایت");
inline const QString kSourceInPerson = QStringLiteral("حضوری");
inline const QString kSourceReferral = QStringLiteral("ارجاع");
inline const QString kSourceSocial = QStringLiteral("شبکه اجتماعی");
inline const QString kSourceOther = QStringLiteral("سایر");

// Contact channels.
inline const QString kChannelPhone = QStringLiteral("تلفن");
inline const QString kChannelSms = QStringLiteral("پیامک");
inline const QString kChannelEmail = QStringLiteral("ایمیل");
inline const QString kChannelInApp = QStringLiteral("در برنامه");
inline const QString kChannelPush = QStringLiteral("اعلان");

// Contact outcomes.
inline const QString kOutcomeReached = QStringLiteral("صحبت شد");
inline const QString kOutcomeNoAnswer = QStringLiteral("پاسخ نداد");
inline const QString kOutcomeVoicemail = QStringLiteral("پیام صوتی");
inline const QString kOutcomeCallback = QStringLiteral("درخواست تماس مجدد");
inline const QString kOutcomeWrongNumber = QStringLiteral("شماره اشتباه");
// kDeclinedNeedsReason quotes this label word for word, so change the two together.
inline const QString kOutcomeDeclined = QStringLiteral("رد کرد");

// Undo toast titles where they differ from the action's label.
inline const QString kUndoAdd = QStringLiteral("ثبت در لیست انتظار");
inline const QString kUndoOffer = QStringLiteral("پیشنهاد نوبت به مراجع");
// Names the action being undone, where the button text kDecline states what the patient did.
inline const QString kUndoDecline = QStringLiteral("رد پیشنهاد نوبت");

// Weekday abbreviations, Saturday first.
inline const QString kSaturday = QStringLiteral("ش");
inline const QString kSunday = QStringLiteral("ی");
// Monday and Tuesday take two letters and the other days one, so a layout must not count on single
// characters.
inline const QString kMonday = QStringLiteral("دو");
inline const QString kTuesday = QStringLiteral("سه");
inline const QString kWednesday = QStringLiteral("چ");
inline const QString kThursday = QStringLiteral("پ");
inline const QString kFriday = QStringLiteral("ج");

// Summaries and separators.
inline const QString kSummarySeparator = l10n_texts::kJoin;
// The Persian comma with its space included, so items are joined without adding another.
inline const QString kListSeparator = QStringLiteral("، ");
inline const QString kOfferPrefix = QStringLiteral("پیشنهاد: ");
inline const QString kTherapistPrefix = QStringLiteral("درمانگر: ");
inline const QString kDaysPrefix = QStringLiteral("روزها: ");
// Goes before a clock time and ends with a space. kHours is the same word as a unit after a number
// and begins with one; swapping them would misplace the space.
inline const QString kHoursPrefix = QStringLiteral("ساعت ");
inline const QString kUntilWord = QStringLiteral(" تا ");
// For a span with only an end, so the space is on the right-hand side of the join alone.
// kUntilWord stands between two values, as in 9 to 12, and has a space on both sides.
inline const QString kUntilPrefix = QStringLiteral("تا ");
inline const QString kNoPreferredTherapist = QStringLiteral("بدون درمانگر ترجیحی");
inline const QString kLastContact = QStringLiteral("آخرین تماس: ");
inline const QString kDash = QStringLiteral("—");
// The dash with spaces, for joining two parts; kDash is the bare sign.
inline const QString kDateTimeJoin = QStringLiteral(" — ");
// Takes the place of a blank display name in the table and in the cancel question, so a name of
// two spaces gives a title with this word between the quotation marks.
inline const QString kPatient = QStringLiteral("مراجع");
inline const QString kWaitlistPatient = QStringLiteral("مراجع لیست انتظار");

// The screen.
inline const QString kTitle = QStringLiteral("لیست انتظار");
inline const QString kSubtitle = QStringLiteral("به ترتیب اولویت.");
inline const QString kAdd = QStringLiteral("افزودن به لیست انتظار");
inline const QString kEmpty = QStringLiteral("هنوز مراجعی در لیست انتظار نیست");
inline const QString kNotSent = QStringLiteral("در صف ارسال");
// The spoken forms put "sync status" before the visible label, since the label alone would not
// tell a listener what it describes. Each repeats its visible text, so reword both together.
inline const QString kNotSentSpoken = QStringLiteral("وضعیت همگام\u200Cسازی: در صف ارسال");
// A row whose change the server refused, or which conflicts with the server's copy, says so as
// the outbox does, until the change is closed there.
inline const QString kSyncRefused = QStringLiteral("رد شده");
inline const QString kSyncRefusedSpoken = QStringLiteral("وضعیت همگام\u200Cسازی: رد شده");
inline const QString kSyncConflicted = QStringLiteral("تداخل");
inline const QString kSyncConflictedSpoken = QStringLiteral("وضعیت همگام\u200Cسازی: تداخل");
// Serves as the semantic label of the cancel mark, which has no visible text.
inline const QString kCancelTooltip = QStringLiteral("لغو از لیست انتظار");
// The patient's name goes between this and kCancelTitleClose with no added spaces, because the
// quotation marks must touch it.
inline const QString kCancelTitleOpen = QStringLiteral("«");
inline const QString kCancelTitleClose = QStringLiteral("» از لیست انتظار لغو شود؟");
inline const QString kCancelPermanent = QStringLiteral("لغو دائمی است.");
inline const QString kCancelReason = QStringLiteral("دلیل لغو");
// Confirms that the entry is to be cancelled, whereas kCancel backs out of a dialog. Using one for
// the other would reverse what a button says.
inline const QString kCancelConfirm = QStringLiteral("لغو");
inline const QString kCancelled = QStringLiteral("از لیست انتظار لغو شد.");
// The table's column order is set in WaitlistTable::columnsFor(), not by the order of these
// constants. Its cancel and chevron columns have empty headings.
inline const QString kColumnPriority = QStringLiteral("اولویت");
inline const QString kColumnPatient = QStringLiteral("مراجع");
inline const QString kColumnPhone = QStringLiteral("تلفن");
inline const QString kColumnPreferences = QStringLiteral("ترجیح\u200Cها");
inline const QString kColumnStatus = QStringLiteral("وضعیت");
// A text character, not a drawn glyph. Unicode mirrors it in right-to-left runs, so the way it
// points depends on the text direction.
inline const QString kChevron = QStringLiteral("‹");

// The entry form.
inline const QString kFormSubtitle = QStringLiteral("برای نوبت آزاد بعدی");
inline const QString kPreferredTherapist = QStringLiteral("درمانگر ترجیحی");
inline const QString kNoPreference = QStringLiteral("بدون ترجیح");
inline const QString kSource = QStringLiteral("منبع");
inline const QString kPriority = QStringLiteral("اولویت");
inline const QString kPreferredDays = QStringLiteral("روزهای ترجیحی");
inline const QString kPreferredRange = QStringLiteral("بازهٔ ترجیحی روز");
inline const QString kMorning = QStringLiteral("صبح");
inline const QString kMidday = QStringLiteral("ظهر");
inline const QString kEvening = QStringLiteral("عصر");
inline const QString kExactRange = QStringLiteral("بازهٔ دقیق…");
inline const QString kDayParts = QStringLiteral("بازهٔ روز");
inline const QString kTimeFrom = QStringLiteral("از ساعت");
inline const QString kTimeTo = QStringLiteral("تا ساعت");
inline const QString kRemove = QStringLiteral("حذف");
inline const QString kWantedUntil = QStringLiteral("حداکثر تا تاریخ");
inline const QString kOptional = QStringLiteral("اختیاری");
inline const QString kNotes = QStringLiteral("یادداشت");
inline const QString kSubmit = QStringLiteral("ثبت");
// Says only that the entry is on the list, not that it was sent; until then its row carries
// kNotSent.
inline const QString kAdded = QStringLiteral("به لیست انتظار اضافه شد.");

// The detail panel.
inline const QString kDetailSubtitle = QStringLiteral("مورد لیست انتظار");
inline const QString kNoLongerActive = QStringLiteral("این مورد دیگر در لیست انتظار فعال نیست.");
inline const QString kPendingHeading = QStringLiteral("در انتظار ارسال");
// Adjacent literals form one string, so the space at the end of a piece is what keeps the words on
// either side of the break apart.
inline const QString kPendingNote = QStringLiteral(
    "این تصمیم\u200Cها هنوز ثبت نشده و مراجع خبر ندارد. پیامک و نگه\u200Cداشتن نوبت پس از "
    "اتصال انجام می\u200Cشود.");
inline const QString kStateQueued = QStringLiteral("در صف");
inline const QString kStatePushing = QStringLiteral("در حال ارسال");
// Reads as "trying again", not as a final failure; kStateBlocked is the one that asks the user to
// step in.
inline const QString kStateFailed = QStringLiteral("تلاش دوباره");
inline const QString kStateBlocked = QStringLiteral("متوقف، بررسی کنید");
inline const QString kOfferedSlot = QStringLiteral("نوبت پیشنهاد\u200Cشده");
// A booked entry: the appointment it became, and the way to it.
inline const QString kBookedSlot = QStringLiteral("نوبت رزروشده");
inline const QString kBookedNote
    = QStringLiteral("این درخواست به نوبت تبدیل شد و از لیست انتظار بیرون رفت.");
inline const QString kOpenAppointment = QStringLiteral("باز کردن نوبت");
inline const QString kOfferedTimeUnknown = QStringLiteral("زمان پیشنهاد\u200Cشده در دسترس نیست.");
inline const QString kDeadlinePassed = QStringLiteral("مهلت گذشته");
// A prefix that needs a time after its trailing space, while kDeadlinePassed stands alone.
inline const QString kDeadlineUntil = QStringLiteral("مهلت تا ");
// Points the user to the way out, returning the patient to the list, so it should stay in step
// with the wording of kRequeue.
inline const QString kExpiredNote = QStringLiteral(
    "مهلت این پیشنهاد گذشته و ثبت نوبت روی آن ممکن نیست. مراجع را به لیست برگردانید و زمان "
    "دیگری پیشنهاد کنید.");
inline const QString kBook = QStringLiteral("ثبت نوبت");
inline const QString kConvertTitle = QStringLiteral("تبدیل به نوبت");
inline const QString kConvertDescription = QStringLiteral(
    "نوبتِ پیشنهاد\u200Cشده برای مراجع ثبت می\u200Cشود و مورد از صف انتظار خارج "
    "می\u200Cشود.");
// Says that the booking is queued for sending, not that it is done. The other messages about
// queued decisions keep the same distinction.
inline const QString kConvertQueued = QStringLiteral("ثبت نوبت در صف ارسال قرار گرفت.");
inline const QString kRequeue = QStringLiteral("بازگرداندن به لیست");
inline const QString kRequeueTitle = QStringLiteral("بازگرداندن به لیست انتظار؟");
inline const QString kRequeueMessage
    = QStringLiteral("نوبت نگه\u200Cداشته\u200Cشده آزاد می\u200Cشود و مراجع در لیست می\u200Cماند.");
inline const QString kReason = QStringLiteral("دلیل");
inline const QString kRequeueConfirm = QStringLiteral("بازگرداندن");
inline const QString kRequeueQueued = QStringLiteral("بازگرداندن به لیست در صف ارسال قرار گرفت.");
inline const QString kDecline = QStringLiteral("مراجع رد کرد");
inline const QString kDeclineTitle = QStringLiteral("ثبت رد پیشنهاد؟");
// Declining takes the patient off the list, while kRequeueMessage says the patient stays on it.
// Both free the held slot, so the difference lies in that one clause.
inline const QString kDeclineMessage = QStringLiteral(
    "مراجع از لیست انتظار خارج می\u200Cشود و نوبت نگه\u200Cداشته\u200Cشده آزاد "
    "می\u200Cشود.");
inline const QString kDeclineReason = QStringLiteral("دلیل رد");
inline const QString kDeclineQueued = QStringLiteral("رد پیشنهاد در صف ارسال قرار گرفت.");
inline const QString kCandidatesHeading = QStringLiteral("نوبت\u200Cهای قابل پیشنهاد");
inline const QString kLogContact = QStringLiteral("ثبت تماس");
inline const QString kCandidatesNote
    = QStringLiteral("مطابق ترجیح\u200Cهای مراجع: درمانگر، روزها، ساعت و مهلت.");
inline const QString kNearMisses = QStringLiteral("خارج از ترجیح\u200Cها");
// Limits the statement to the synced range, so it does not claim that no free slot exists beyond
// it.
inline const QString kNoCandidates
    = QStringLiteral("در بازهٔ همگام\u200Cشده نوبت آزادی برای این مراجع نیست.");
// For a therapist who cannot be named; kMismatchTherapist means a different one from the
// preferred.
inline const QString kUnknownTherapist = QStringLiteral("درمانگر نامشخص");
inline const QString kMismatchTherapist = QStringLiteral("درمانگر دیگر");
inline const QString kMismatchType = QStringLiteral("نوع جلسهٔ متفاوت");
inline const QString kMismatchWeekday = QStringLiteral("خارج از روزهای ترجیحی");
inline const QString kMismatchTime = QStringLiteral("خارج از ساعت ترجیحی");
inline const QString kOfferThis = QStringLiteral("پیشنهاد این زمان");
// The confirmations title the undo offer their action raised; a line says what is still to come.
inline const QString kOfferQueued = QStringLiteral("پیشنهاد در صف ارسال قرار گرفت.");
// Tells the user that the hold and the SMS follow only after sending, so the patient must not be
// taken as informed yet.
inline const QString kOfferQueuedLine = QStringLiteral("نگه\u200Cداشتن نوبت و پیامک پس از ارسال.");
inline const QString kContactLogged = QStringLiteral("تماس ثبت شد و برای ارسال در صف قرار گرفت.");
inline const QString kContactHistory = QStringLiteral("تاریخچه تماس\u200Cها");
inline const QString kNoContacts = QStringLiteral("هنوز تماسی ثبت نشده");
inline const QString kColumnTime = QStringLiteral("زمان");
inline const QString kColumnAction = QStringLiteral("اقدام");
inline const QString kColumnTherapist = QStringLiteral("درمانگر");
inline const QString kColumnMismatch = QStringLiteral("تفاوت");
inline const QString kColumnOutcome = QStringLiteral("نتیجه");
inline const QString kColumnChannel = QStringLiteral("کانال");
inline const QString kColumnBy = QStringLiteral("ثبت\u200Cکننده");
inline const QString kColumnNote = QStringLiteral("یادداشت");

// The offer dialog.
inline const QString kOfferTitle = QStringLiteral("پیشنهاد نوبت");
inline const QString kResponseDeadline = QStringLiteral("مهلت پاسخ");
inline const QString kHours = QStringLiteral(" ساعت");
// Follows another text, hence the leading space, and explains that the deadline ends when the slot
// itself starts.
inline const QString kCappedAtStart = QStringLiteral(" (تا شروع خود نوبت)");
// The names go between this and kContendersTail, whose plural verb refers to them. The spaces at
// the inner ends already separate the names from the sentence.
inline const QString kContendersLead
    = QStringLiteral("این مراجع جلوتر از نوبت خود قرار می\u200Cگیرد: ");
inline const QString kContendersTail
    = QStringLiteral(" در لیست بالاترند و همین زمان برایشان مناسب است.");
inline const QString kOfferNote = QStringLiteral(
    "نوبت نگه\u200Cداشته و به مراجع خبر داده می\u200Cشود؛ اگر دستگاه آفلاین باشد، پس از "
    "اتصال.");
inline const QString kOffer = QStringLiteral("پیشنهاد");
inline const QString kCancel = QStringLiteral("انصراف");

// The log-contact dialog.
inline const QString kChannel = QStringLiteral("کانال");
inline const QString kOutcome = QStringLiteral("نتیجه");
// Repeats kOutcomeDeclined inside its quotation marks, so that the user can match the message to
// the chosen outcome.
inline const QString kDeclinedNeedsReason = QStringLiteral("برای «رد کرد» دلیل لازم است");

}  // namespace navira::waitlist_texts
