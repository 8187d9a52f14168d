/*
 * Keeps the picker's and the dialog frame's wording as inline constants with one definition across
 * the program. Whole sentences stand beside fragments meant to follow a number or a label, so the
 * spaces and commas at their edges are part of the text.
 */
#pragma once

// The Persian texts of the booking time picker and of the appointment dialogs' shared frame.

#include "core/l10n/l10n_texts.h"

#include <QString>

namespace navira::booking_time_texts {

// A start time that the clinic's clock skips (a daylight-saving gap).
inline const QString kWallTimeMissing = QStringLiteral("این ساعت در این تاریخ وجود ندارد.");

// The mode switch.
inline const QString kModeSlot = QStringLiteral("از برنامه\u200Cی درمانگر");
inline const QString kModeFree = QStringLiteral("زمان دلخواه");

// Says that availability may be out of date, not that it is wrong.
inline const QString kStaleAvailability
    = QStringLiteral("ظرفیت نوبت\u200Cها ممکن است به\u200Cروز نباشد.");
inline const QString kFreeModeTitle = QStringLiteral("زمان خارج از برنامهٔ درمانگر");
// Warns that a freely chosen time may overlap other appointments, and names the off-schedule mark
// it will carry.
inline const QString kFreeModeText = QStringLiteral(
    "این نوبت روی برنامه\u200Cی معمول ثبت می\u200Cشود و ممکن است با نوبت\u200Cهای دیگر "
    "هم\u200Cپوشانی داشته باشد. همه\u200Cجا با نشان «خارج از برنامه» دیده می\u200Cشود.");

// The mini calendar.
inline const QString kPreviousMonth = QStringLiteral("ماه قبل");
inline const QString kNextMonth = QStringLiteral("ماه بعد");
inline const QString kToday = QStringLiteral("امروز");
// Follows a count directly: 3 becomes "3 آزاد".
inline const QString kFreeSuffix = QStringLiteral(" آزاد");
inline const QString kFull = QStringLiteral("پر");
inline const QString kFreeSlotsSuffix = QStringLiteral(" نوبت آزاد");

// The slot panel.
inline const QString kNoScheduleFree
    = QStringLiteral("برنامه\u200Cای برای این روز تعریف نشده؛ زمان دلخواه را وارد کنید.");
inline const QString kNoFreeTime = QStringLiteral("این روز زمان آزادی ندارد.");
// Explains that the offered times are derived from the therapist's weekly schedule because the day
// lies outside the scheduled range.
inline const QString kWindowDerived = QStringLiteral(
    "خارج از بازهٔ زمان\u200Cبندی\u200Cشده؛ زمان\u200Cهای پیشنهادی بر پایهٔ برنامهٔ هفتگی "
    "درمانگر.");
inline const QString kLegendFree = QStringLiteral("آزاد");
inline const QString kLegendBooked = QStringLiteral("رزرو");
inline const QString kLegendHeld = QStringLiteral("در حال رزرو");
inline const QString kStatusFree = QStringLiteral("آزاد");
inline const QString kStatusHeld = QStringLiteral("در حال رزرو");
inline const QString kStatusBooked = QStringLiteral("رزرو شده");
inline const QString kStatusBlocked = QStringLiteral("مسدود");
inline const QString kStatusUnknown = QStringLiteral("نامشخص");
// This text and the next begin with the Persian comma, so they are appended to a chip's
// description without a separator.
inline const QString kChipSelected = QStringLiteral("، انتخاب\u200Cشده");
inline const QString kChipNotPickable = QStringLiteral("، غیرقابل انتخاب");

// The free-time fields.
inline const QString kEndPrefix = QStringLiteral("پایان: ");
inline const QString kLengthLabel = QStringLiteral("مدت (دقیقه)");
inline const QString kCustomLength = QStringLiteral("دلخواه");
// Has no leading space, unlike the appointment panel's suffix of the same name, so a number before
// it needs its own.
inline const QString kMinutesSuffix = QStringLiteral("دقیقه");
inline const QString kStartTime = QStringLiteral("ساعت شروع");
inline const QString kChoose = QStringLiteral("انتخاب");

// The appointment dialogs' frame.
inline const QString kClose = QStringLiteral("بستن");
// Means leaving the dialog, not cancelling the appointment.
inline const QString kCancel = QStringLiteral("انصراف");
// The two leading spaces set the mark off from the label it follows.
inline const QString kOptional = QStringLiteral("  اختیاری");

// One-line summaries join their parts with this.
inline const QString kJoin = l10n_texts::kJoin;

}  // namespace navira::booking_time_texts
