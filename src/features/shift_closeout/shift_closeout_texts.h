#pragma once

// The shift close-out's own Persian texts: the verdict's labels and disclosures, the printed shift
// report and the close-out page.

namespace navira::shift_closeout_texts {

// The verdict.
inline constexpr const char *kLabelNeedsAttention = "نیازمند رسیدگی";
inline constexpr const char *kLabelReadyAwaitingSync = "آمادهٔ تحویل — در انتظار همگام\u200Cسازی";
inline constexpr const char *kLabelReady = "آمادهٔ تحویل";
// The strongest of the three disclosures: it says the report is not final and sends the reader to
// the outbox, so it belongs to conflicted or rejected actions, not to ones merely waiting.
inline constexpr const char *kDisclosureConflicted
    = "هشدار: اقدام\u200Cهای تعارض\u200Cدار یا ردشده وجود دارد. این گزارش نهایی نیست؛ در «صندوق "
      "ارسال» رسیدگی کنید.";
inline constexpr const char *kDisclosurePending
    = "این گزارش پیش از تکمیل همگام\u200Cسازی گرفته شده است: اقدام\u200Cهایی هنوز در صف ارسال "
      "هستند و ارقام ممکن است تغییر کند.";
// States that every action of this device is synced, which is true only when nothing is queued, in
// conflict or rejected.
inline constexpr const char *kDisclosureSettled
    = "همه\u200Cی اقدام\u200Cهای این دستگاه همگام شده است.";

// The printed report.
inline constexpr const char *kReportTitle = "گزارش بستن شیفت";
inline constexpr const char *kHandedOverBy = "تحویل\u200Cدهنده: ";
inline constexpr const char *kVerdictPrefix = "وضعیت: ";
// The count goes after the colon and space: with three queued actions the line ends in ": 3". The
// conflict and rejected prefixes below work the same way.
inline constexpr const char *kPrintQueued = "در صف ارسال: ";
inline constexpr const char *kPrintConflicts = "تعارض باز: ";
inline constexpr const char *kPrintRejected = "ردشده: ";
inline constexpr const char *kPrintLastSync = "آخرین همگام\u200Cسازی: ";
inline constexpr const char *kReceiptsToday = "دریافتی\u200Cهای امروز";
inline constexpr const char *kColumnMethod = "روش";
inline constexpr const char *kColumnAmount = "مبلغ";
inline constexpr const char *kPrintNoReceipts = "دریافتی ثبت نشده است.";
inline constexpr const char *kGrandTotal = "جمع کل";
// The leading space separates the sentence from the count before it, so two unsynced receipts read
// as "2", a space, then the text.
inline constexpr const char *kPrintUnsyncedReceipts = " رسید هنوز با سرور همگام نشده است.";
inline constexpr const char *kOpenWork = "کارهای باز";
inline constexpr const char *kColumnItem = "مورد";
inline constexpr const char *kColumnCount = "تعداد";
inline constexpr const char *kRowOverdue = "نوبت گذشته و بدون تعیین وضعیت";
inline constexpr const char *kRowUnpaid = "نوبت انجام\u200Cشدهٔ پرداخت\u200Cنشده";
inline constexpr const char *kRowConflicts = "تعارض باز در صندوق ارسال";
inline constexpr const char *kRowRejected = "اقدام ردشده";
inline constexpr const char *kRowMoneyToReturn = "وجه پرداخت ردشده که باید برگردد";
inline constexpr const char *kOverdueHeading = "نوبت\u200Cهای بدون تعیین وضعیت";
inline constexpr const char *kUnpaidHeading = "انجام\u200Cشده\u200Cهای پرداخت\u200Cنشده";
inline constexpr const char *kColumnTime = "ساعت";
inline constexpr const char *kColumnPatient = "مراجع";
inline constexpr const char *kNothingOpen = "کاری باز نمانده است.";
inline constexpr const char *kHandoff = "یادداشت تحویل";
inline constexpr const char *kPrintNoNotes = "یادداشتی ثبت نشده است.";
inline constexpr const char *kPreparedAt = "تهیه\u200Cشده در ";
// A dash that stands where a time would be when there is none to show.
inline constexpr const char *kNoTime = "—";

// The page.
inline constexpr const char *kPageTitle = "بستن شیفت";
inline constexpr const char *kSave = "ذخیره";
inline constexpr const char *kPrint = "چاپ گزارش";
inline constexpr const char *kRefresh = "به\u200Cروزرسانی";
inline constexpr const char *kReportFailed = "گزارش شیفت آماده نشد";
// Same wording as the printed prefixes but separate constants, so a change to the paper report
// does not reach the page, and a change meant for both has to be made twice.
inline constexpr const char *kBandQueued = "در صف ارسال: ";
inline constexpr const char *kBandConflicts = "تعارض باز: ";
inline constexpr const char *kBandRejected = "ردشده: ";
inline constexpr const char *kLastSave = "آخرین ذخیره";
inline constexpr const char *kProvisional = "موقت تا همگام\u200Cسازی";
inline constexpr const char *kSavedTotal = "جمع ذخیره\u200Cشده";
// This suffix and the four after it follow a number, hence the leading space; without it the
// digits would run into the word.
inline constexpr const char *kSavedReceipts = " دریافتی";
inline constexpr const char *kSavedOpen = " کار باز";
inline constexpr const char *kSavedQueued = " در صف ارسال";
inline constexpr const char *kSavedConflicts = " تعارض باز";
inline constexpr const char *kSavedRejected = " ردشده";
inline constexpr const char *kNoReceipts = "دریافتی ثبت نشده.";
// Names the amount's unit as toman, so a figure shown with it must already be in toman and not in
// rial.
inline constexpr const char *kUnit = " تومان";
inline constexpr const char *kUnsyncedReceipts
    = " رسید هنوز همگام نشده است؛ جمع کل ممکن است پس از همگام\u200Cسازی تغییر کند.";
inline constexpr const char *kConflictRow = " تداخل باز";
inline constexpr const char *kRejectedRow = " اقدام ردشده";
inline constexpr const char *kReviewInOutbox = "رسیدگی در صندوق ارسال";
inline constexpr const char *kOverdueRow = "گذشته و بدون تعیین وضعیت";
inline constexpr const char *kUnpaidRow = "انجام\u200Cشدهٔ پرداخت\u200Cنشده";
// Joins two counts into one sentence with the constant below: with 5 of 8 appointments decided,
// the order is 5, this text, 8, then the ending.
inline constexpr const char *kDecidedOf = " از ";
inline constexpr const char *kDecidedEnd = " نوبت امروز تعیین\u200Cتکلیف شده است.";
inline constexpr const char *kNoNotesToday = "یادداشتی برای امروز ثبت نشده.";
inline constexpr const char *kHandoffHint = "چه چیزی را باید به شیفت بعد بگویید؟";
inline constexpr const char *kHandoffSubmit = "ثبت";

// Toasts.
inline constexpr const char *kNoteAdded = "یادداشت تحویل ثبت شد";
inline constexpr const char *kNoteFailed = "یادداشت تحویل ثبت نشد";
inline constexpr const char *kSaved = "بستن شیفت ذخیره شد";
inline constexpr const char *kSaveFailed = "بستن شیفت ذخیره نشد";
// Claims only that the report is ready for printing, not that paper came out.
inline constexpr const char *kPrinted = "گزارش شیفت آمادهٔ چاپ شد";
inline constexpr const char *kPrintFailed = "گزارش چاپ نشد";

}  // namespace navira::shift_closeout_texts
