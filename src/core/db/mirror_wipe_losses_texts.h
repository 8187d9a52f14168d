#pragma once

// What a wipe of this workstation's data would take, as the confirmation before it and the notice
// after it name it.

namespace navira::db::wipe_texts {

// "۲ پرداخت … به مبلغ ۸۰۰٬۰۰۰ تومان …": the count, then the amount as the desk writes it.
inline constexpr const char *kAmountJoin = " به مبلغ ";
inline constexpr const char *kUnsentPayments = " پرداخت دریافت\u200Cشده";
inline constexpr const char *kUnsentPaymentsSuffix
    = " هنوز به سرور نرسیده است و با پاک شدن اطلاعات این دستگاه از بین می\u200Cرود؛ اول "
      "همگام\u200Cسازی کنید.";
inline constexpr const char *kStuckPayments = " پرداخت ردشده یا متوقف";
inline constexpr const char *kStuckPaymentsSuffix
    = " به سرور نمی\u200Cرسد و وجه آن در صندوق است؛ با پاک شدن اطلاعات این دستگاه سابقهٔ آن پاک "
      "می\u200Cشود. اول آن را در صندوق ارسال بررسی کنید و وجه را برگردانید.";
inline constexpr const char *kMoneyToReturn = " پرداخت ردشده";
inline constexpr const char *kMoneyToReturnSuffix
    = " هنوز باید به مراجع برگردد و با پاک شدن اطلاعات این دستگاه سابقهٔ آن پاک می\u200Cشود؛ "
      "اول وجه را برگردانید و در صفحهٔ مالی «وجه برگردانده شد» را بزنید.";
// Whom money is owed back to, when the mirror no longer names the patient.
inline constexpr const char *kPatient = "مراجع";
inline constexpr const char *kPendingMoneySuffix
    = " درخواست مالی (واریز یا پرداخت از اعتبار) هنوز نتیجهٔ معلومی ندارد و با پاک شدن اطلاعات "
      "این دستگاه پیگیری آن پاک می\u200Cشود؛ اول نتیجه\u200Cاش را بررسی کنید.";
inline constexpr const char *kConflictsSuffix
    = " تداخل هنوز بررسی نشده است و پاک می\u200Cشود؛ اول آن را در صندوق ارسال بررسی کنید.";
inline constexpr const char *kRefusedSuffix
    = " اقدام ردشده هنوز بسته نشده است و پاک می\u200Cشود؛ اول آن را در صندوق ارسال بررسی کنید.";
inline constexpr const char *kUnsentSuffix
    = " اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک می\u200Cشوند؛ اول همگام\u200Cسازی کنید.";

}  // namespace navira::db::wipe_texts
