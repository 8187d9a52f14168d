#pragma once

#include <QString>

// Every Persian word of the status vocabularies and staff roles, in one place.
namespace navira::domain_texts {

// Appointment statuses.
inline const QString kScheduled = QStringLiteral("زمان\u200Cبندی شده");
inline const QString kConfirmed = QStringLiteral("تأیید شده");
inline const QString kCompleted = QStringLiteral("تکمیل شده");
inline const QString kNoShow = QStringLiteral("عدم حضور");
inline const QString kCancelledByPatient = QStringLiteral("لغو توسط مراجع");
inline const QString kCancelledByTherapist = QStringLiteral("لغو توسط درمانگر");
inline const QString kCancelledByClinic = QStringLiteral("لغو توسط کلینیک");
inline const QString kRescheduled = QStringLiteral("جابه\u200Cجا شده");
inline const QString kRefunded = QStringLiteral("مسترد شده");
// Status words of other records, and older appointment codes a server may still send.
inline const QString kStatusBooked = QStringLiteral("رزرو");
inline const QString kStatusCheckedIn = QStringLiteral("پذیرش\u200Cشده");
inline const QString kStatusCancelled = QStringLiteral("لغو\u200Cشده");
inline const QString kStatusSettled = QStringLiteral("تسویه\u200Cشده");
inline const QString kStatusVoid = QStringLiteral("باطل\u200Cشده");
inline const QString kStatusIssued = QStringLiteral("صادر\u200Cشده");
// A status or method code the desk does not know: never shown as the code itself.
inline const QString kUnknownCode = QStringLiteral("نامشخص");

// Payment methods.
inline const QString kMethodCash = QStringLiteral("نقد");
inline const QString kMethodCardTerminal = QStringLiteral("کارت\u200Cخوان");
inline const QString kMethodTransfer = QStringLiteral("انتقال بانکی");
inline const QString kMethodWallet = QStringLiteral("کیف پول");
inline const QString kMethodOnline = QStringLiteral("درگاه آنلاین");
inline const QString kMethodCredit = QStringLiteral("اعتبار مراجع");

// Patient statuses.
inline const QString kPatientActive = QStringLiteral("فعال");
inline const QString kPatientOnHold = QStringLiteral("تعلیق موقت");
inline const QString kPatientDischarged = QStringLiteral("ترخیص شده");
inline const QString kPatientArchived = QStringLiteral("بایگانی");
inline const QString kPatientTerminated = QStringLiteral("پایان");
// A patient status code the desk does not know.
inline const QString kPatientStatusUnknown = kUnknownCode;

// Staff roles.
inline const QString kRoleOwner = QStringLiteral("مالک");
inline const QString kRoleAdmin = QStringLiteral("مدیر");
inline const QString kRoleReceptionist = QStringLiteral("پذیرش");
inline const QString kRoleFrontDeskOperator = QStringLiteral("اپراتور پذیرش");
inline const QString kRoleTherapist = QStringLiteral("درمانگر");
inline const QString kRoleAccountant = QStringLiteral("حسابدار");
// Any other, or no, role.
inline const QString kRoleOperator = QStringLiteral("اپراتور");

}  // namespace navira::domain_texts
