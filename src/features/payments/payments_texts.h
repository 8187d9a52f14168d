#pragma once

// The payments feature's own Persian texts.

namespace navira::payments_texts {

// The save states of a payment.
inline constexpr const char *kStateSynced = "همگام";
// State labels are a word or a short phrase, and the matching kDetail text is a full explanation.
inline constexpr const char *kStatePending = "در انتظار ارسال";
inline constexpr const char *kStateNeedsReview = "نیاز به بررسی";
inline constexpr const char *kDetailNeedsReview = "این پرداخت با نسخهٔ آنلاین تعارض دارد.";
// Says both that the payment is recorded on this device and that it is queued, so staff do not
// take waiting for loss.
inline constexpr const char *kDetailPending = "روی این دستگاه ثبت شد؛ در صف ارسال";
// A counter payment the server refused, its conflict closed with the server's version: the money
// taken is still at the desk.
inline constexpr const char *kStateToReturn = "وجه برگشتی";
inline constexpr const char *kDetailToReturn
    = "سرور این پرداخت را نپذیرفت؛ وجه دریافتی باید به مراجع برگردانده شود.";
inline constexpr const char *kMarkReturned = "وجه برگردانده شد";
// The confirmation before the money is marked given back: the payment then leaves the list.
inline constexpr const char *kMarkReturnedTitle = "وجه به مراجع برگردانده شد؟";
// Adjacent literals are joined with nothing between them, so the space before a closing quote is
// what separates the last word of one line from the first of the next.
inline constexpr const char *kMarkReturnedDescription
    = "این پرداخت از فهرست وجه\u200Cهای برگشتی بیرون می\u200Cرود. فقط وقتی تأیید کنید که وجه "
      "را به مراجع پس داده\u200Cاید.";
inline constexpr const char *kMarkReturnedPatient = "مراجع";
inline constexpr const char *kMarkReturnedAmount = "مبلغ";
inline constexpr const char *kMarkedReturned = "برگرداندن وجه ثبت شد";
inline constexpr const char *kMarkReturnedFailed = "برگرداندن وجه ثبت نشد";
// A counter payment the server refused, and one whose sending stopped before its answer was
// known: neither is money received until the review settles it.
inline constexpr const char *kStateRefused = "ردشده";
// Says outright that the server refused and that the amount is not among the receipts, then sends
// the reader to the outbox to settle it.
inline constexpr const char *kDetailRefused
    = "سرور این پرداخت را نپذیرفت؛ جزو دریافتی\u200Cها نیست. در «صندوق ارسال» رسیدگی کنید.";
inline constexpr const char *kStateStopped = "ارسال متوقف";
// Must not claim a refusal: whether the server recorded the payment is unknown, so the text says
// just that and keeps the amount out of the receipts until it is settled.
inline constexpr const char *kDetailStopped
    = "ارسال این پرداخت متوقف شد و ثبت آن در سرور روشن نیست؛ تا رسیدگی در «صندوق ارسال» جزو "
      "دریافتی\u200Cها نیست.";
// Followed by the receipt reference.
inline constexpr const char *kDetailReceiptPrefix = "رسید ";

// The payment methods.
inline constexpr const char *kMethodCash = "نقد";
inline constexpr const char *kMethodCardTerminal = "کارت\u200Cخوان";
inline constexpr const char *kMethodTransfer = "انتقال بانکی";
inline constexpr const char *kMethodWallet = "کیف پول";
inline constexpr const char *kMethodOnline = "درگاه آنلاین";
inline constexpr const char *kMethodCredit = "اعتبار مراجع";
// The method filter names the wallet together with the credit it may draw on.
inline constexpr const char *kFilterMethodWallet = "کیف پول یا اعتبار مراجع";
// Stands in for a missing value, such as the patient name in a row of the reconciliation.
inline constexpr const char *kNone = "—";

// What a payment is linked to.
inline constexpr const char *kLinkedCreditDeposit = "افزودن اعتبار";
// This and kLinkedInvoice are the values of the receipt's kRowLinked row, where the appointment is
// preferred when a payment has both.
inline constexpr const char *kLinkedAppointment = "نوبت";
inline constexpr const char *kLinkedInvoice = "فاکتور";
inline constexpr const char *kLinkedPatient = "مراجع";

// Printing.
inline constexpr const char *kPrintTitleFinal = "رسید پرداخت";
// The provisional title avoids the word for receipt, in step with kDisclosureProvisional, which
// says that the sheet is not one.
inline constexpr const char *kPrintTitleProvisional = "ثبت موقت پرداخت";
inline constexpr const char *kDisclosureFinal = "این رسید را ناویرا صادر کرده است.";
// Tells the holder to print the receipt after synchronisation, so this wording belongs to a
// payment that has not yet been synchronised.
inline constexpr const char *kDisclosureProvisional
    = "این برگه موقت است و رسید پرداخت نیست. پس از همگام\u200Cسازی، رسید را چاپ کنید.";
inline constexpr const char *kReferenceLabelFinal = "شناسه";
// Names an action's identifier, where the final label names just an identifier. Neither carries a
// colon, because the receipt builder adds ": " after the label.
inline constexpr const char *kReferenceLabelProvisional = "شناسهٔ اقدام";
// Travels as the message of the exception that refuses a print; the comment on
// buildPaymentReceiptHtml quotes it word for word and has to change with it.
inline constexpr const char *kNotPrintable = "این پرداخت قابل چاپ نیست.";
inline constexpr const char *kRowMethod = "روش پرداخت";
inline constexpr const char *kRowReceivedAt = "زمان دریافت";
inline constexpr const char *kRowReceiver = "دریافت\u200Cکننده";
inline constexpr const char *kRowPatient = "مراجع";
inline constexpr const char *kRowLinked = "مرتبط با";
// A complete sentence without amounts, used when credit equals the amount; the three parts below
// serve a smaller credit.
inline constexpr const char *kCreditWhole
    = "تمام این مبلغ از اعتبار مراجع نزد همین کلینیک برداشته شد.";
// "شامل " + credit + unit + " از اعتبار مراجع؛ " + rest + unit + " " + method + " دریافت شد."
inline constexpr const char *kCreditPartStart = "شامل ";
// Needs a space at both ends, as it sits directly between two formatted amounts.
inline constexpr const char *kCreditPartMiddle = " از اعتبار مراجع؛ ";
// Starts with a space because the method's label comes right before it.
inline constexpr const char *kCreditPartEnd = " دریافت شد.";
inline constexpr const char *kPrintedAt = "تاریخ چاپ: ";
inline constexpr const char *kAmountReceived = "مبلغ دریافتی";
inline constexpr const char *kNoteSection = "یادداشت";
inline constexpr const char *kProofSection = "گواهی پرداخت";
inline constexpr const char *kTrackingCode = "کد پیگیری: ";
// The asterisks are fixed text and the last four digits follow, so a card ending in 1234 reads as
// the mask, a space and ۱۲۳۴.
inline constexpr const char *kCardPrefix = "کارت **** ";
inline constexpr const char *kReconciliationTitle = "گزارش تطبیق پرداخت";
// Ends in a space for the date that follows, while kPaymentsUnit starts with one for the count
// before it.
inline constexpr const char *kPreparedAt = "تهیه\u200Cشده در ";
inline constexpr const char *kPaymentsUnit = " پرداخت";
// The truncation band: start, 10000, middle, the total count, end.
inline constexpr const char *kBandStart = "فهرست تا ";
// For a clinic with 12,500 payments the band reads: the list covers the latest 10000 payments;
// this clinic has 12500 recorded.
inline constexpr const char *kBandMiddle = " پرداخت اخیر را پوشش می\u200Cدهد؛ این کلینیک ";
// Speaks of the sums below, so the band has to stay above the totals table.
inline constexpr const char *kBandEnd
    = " پرداخت ثبت\u200Cشده دارد. جمع\u200Cهای زیر فقط همین بخش را نشان می\u200Cدهند.";
inline constexpr const char *kByMethod = "جمع به تفکیک روش";
inline constexpr const char *kColumnMethod = "روش";
inline constexpr const char *kColumnAmount = "مبلغ";
// Passes through QString::arg together with the column span, so a percent sign followed by a digit
// in this text would be taken for a placeholder.
inline constexpr const char *kNoPayments = "پرداختی ثبت نشده است.";
inline constexpr const char *kGrandTotal = "جمع کل";
inline constexpr const char *kDetails = "ریز پرداخت\u200Cها";
inline constexpr const char *kColumnTime = "زمان";
inline constexpr const char *kColumnPatient = "مراجع";
inline constexpr const char *kColumnState = "وضعیت";
inline constexpr const char *kColumnLinked = "مرتبط با";
// Describes the report as the list for the range or filter on the payments page, which holds as
// long as the caller passes the filtered items.
inline constexpr const char *kReconciliationFooter
    = "این گزارش فهرست پرداخت\u200Cهای همین بازه/فیلتر روی صفحهٔ پرداخت\u200Cها است.";

// The payments screen.
inline constexpr const char *kPageTitle = "پرداخت\u200Cها";
inline constexpr const char *kTabAll = "همه\u200Cی پرداخت\u200Cها";
inline constexpr const char *kTabToday = "پرداخت\u200Cهای امروز";
inline constexpr const char *kListFailed = "فهرست پرداخت\u200Cها بارگذاری نشد";
inline constexpr const char *kNoticeStart = "فهرست تا ";
inline constexpr const char *kNoticeMiddle = " پرداخت اخیر خوانده شده است؛ این کلینیک ";
// The screen's counterpart of the printed band. It warns that filters, too, cover just the part
// that was read, which the printout does not mention.
inline constexpr const char *kNoticeEnd
    = " پرداخت ثبت\u200Cشده دارد. فیلترها، و جمع کل فقط همین بخش را پوشش می\u200Cدهند.";
inline constexpr const char *kSearchHint = "جست\u200Cوجو در پرداخت\u200Cها…";
// Starts with a space, as it is worded to follow a figure, and it speaks of successful payments in
// the filter rather than of all that are listed.
inline constexpr const char *kTotalInFilter = " موفق در این فیلتر";
inline constexpr const char *kPrintReport = "چاپ گزارش";
inline constexpr const char *kAllStates = "همه\u200Cی وضعیت\u200Cها";
inline constexpr const char *kAllMethods = "همه\u200Cی روش\u200Cها";
inline constexpr const char *kSortNewest = "جدیدترین";
inline constexpr const char *kSortOldest = "قدیمی\u200Cترین";
inline constexpr const char *kSortAmountDesc = "بیشترین مبلغ";
inline constexpr const char *kSortAmountAsc = "کمترین مبلغ";
inline constexpr const char *kSortReceiver = "دریافت\u200Cکننده";
inline constexpr const char *kFromDate = "از تاریخ";
inline constexpr const char *kToDate = "تا تاریخ";
inline constexpr const char *kClearPrefix = "پاک کردن ";
// Says that nothing was found in the part read, not that no payment exists; kEmptyTitle makes the
// plain statement.
inline constexpr const char *kEmptyTruncatedTitle = "در بخش خوانده\u200Cشده پرداختی نبود";
inline constexpr const char *kEmptyTruncatedStart = "فهرست تا ";
inline constexpr const char *kEmptyTruncatedMiddle
    = " پرداخت اخیر خوانده می\u200Cشود و این کلینیک ";
// Offers two ways to reach older payments: a shorter date range or a search in the web version.
inline constexpr const char *kEmptyTruncatedEnd
    = " پرداخت ثبت\u200Cشده دارد. برای پرداخت\u200Cهای قدیمی\u200Cتر، بازهٔ تاریخ را "
      "کوتاه\u200Cتر کنید یا در نسخهٔ وب جست\u200Cوجو کنید.";
inline constexpr const char *kEmptyTitle = "پرداختی پیدا نشد";
inline constexpr const char *kEmptyMessage = "پرداخت\u200Cها پس از ثبت اینجا می\u200Cآیند.";
inline constexpr const char *kPerPage = "در هر صفحه";
inline constexpr const char *kPreviousPage = "صفحهٔ قبل";
inline constexpr const char *kNextPage = "صفحهٔ بعد";
// Joined with kOfWord around two numbers: page 2 of 5 reads "صفحه ۲ از ۵".
inline constexpr const char *kPageWord = "صفحه ";
inline constexpr const char *kOfWord = " از ";
inline constexpr const char *kReconciliationPrinted = "گزارش تطبیق آمادهٔ چاپ شد";
inline constexpr const char *kReconciliationFailed = "گزارش تطبیق چاپ نشد";

// Today's payments.
inline constexpr const char *kTodayFailed = "پرداخت\u200Cها بارگذاری نشد";
inline constexpr const char *kRefresh = "به\u200Cروزرسانی";
inline constexpr const char *kTransactions = "تراکنش\u200Cها";
inline constexpr const char *kTodayEmptyTitle = "امروز پرداختی ثبت نشده";
inline constexpr const char *kTodayEmptyMessage
    = "پرداخت\u200Cهای امروز پس از ثبت اینجا می\u200Cآیند.";
inline constexpr const char *kColumnReference = "شناسه";
// The compact amount column names its unit: "مبلغ (تومان)".
inline constexpr const char *kColumnAmountOpen = "مبلغ (";
inline constexpr const char *kColumnAmountClose = ")";
inline constexpr const char *kColumnReceiver = "دریافت\u200Cکننده";
inline constexpr const char *kStateSpokenPrefix = "وضعیت: ";

// The payment detail.
inline constexpr const char *kDetailTitle = "پرداخت";
inline constexpr const char *kDetailFailed = "پرداخت بارگذاری نشد";
inline constexpr const char *kDetailMissing = "پرداختی پیدا نشد";
inline constexpr const char *kIdentifierPrefix = "شناسه: ";
inline constexpr const char *kAmountCaption = "مبلغ";
// Goes further than the receipt's kCreditWhole: it also tells staff that nothing was received in
// the till.
inline constexpr const char *kDetailCreditWhole
    = "تمام این مبلغ از اعتبار مراجع نزد همین کلینیک "
      "برداشته شده است؛ چیزی در صندوق دریافت نشد.";
// "از این مبلغ، " + credit + " از اعتبار مراجع برداشته شده و " + rest + " " + method + " …"
inline constexpr const char *kDetailCreditStart = "از این مبلغ، ";
// With amount 12,000 and credit 3,000, the 3,000 comes before this part and the remaining 9,000
// after it, followed by the method and kDetailCreditEnd.
inline constexpr const char *kDetailCreditMiddle = " از اعتبار مراجع برداشته شده و ";
inline constexpr const char *kDetailCreditEnd = " دریافت شده است.";
inline constexpr const char *kAllocation = "تخصیص";
// A whole phrase that stands alone, whereas kLinkedAppointment is one word meant to sit beside a
// label.
inline constexpr const char *kLinkedToAppointment = "مرتبط با نوبت";
inline constexpr const char *kLinkedToInvoice = "مرتبط با فاکتور";
inline constexpr const char *kPatientPrefix = "مراجع: ";
inline constexpr const char *kStatusChanges = "تغییرات وضعیت";
inline constexpr const char *kReceivedAtPrefix = "تاریخ دریافت: ";
inline constexpr const char *kReceiverPrefix = "دریافت\u200Cکننده: ";
// States that no proof is recorded; the printed receipt instead leaves its proof section out when
// it has neither a tracking code nor card digits.
inline constexpr const char *kNoProof = "گواهی پرداختی ثبت نشده";
inline constexpr const char *kPrintReceipt = "چاپ رسید";
inline constexpr const char *kPrintProvisional = "چاپ موقت";
inline constexpr const char *kClose = "بستن";

// The receipt panel.
inline constexpr const char *kReceiptLoading = "در حال بارگذاری…";
// Same words as kDetailFailed but with a full stop, as a sentence; kReceiptMissing and
// kDetailMissing differ in the same way.
inline constexpr const char *kReceiptFailed = "پرداخت بارگذاری نشد.";
inline constexpr const char *kReceiptMissing = "پرداختی پیدا نشد.";
// Gives the reason why the receipt cannot be printed, where kNotPrintable states the refusal
// alone.
inline constexpr const char *kReceiptNeedsReview
    = "این پرداخت نیاز به بررسی دارد و رسید آن قابل چاپ نیست.";
inline constexpr const char *kPrint = "چاپ";
// Follows the receipt's title.
inline constexpr const char *kReadyToPrint = " آمادهٔ چاپ شد";
inline constexpr const char *kReceiptPrintFailed = "رسید چاپ نشد";

}  // namespace navira::payments_texts
