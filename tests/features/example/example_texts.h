#pragma once

// The example feature's own Persian texts.

namespace navira::example_texts {

inline constexpr const char *kScreenTitle = "یادداشت\u200Cهای پیش رو";
inline constexpr const char *kEmpty = "یادداشتی ثبت نشده است.";
inline constexpr const char *kNewNote = "یادداشت تازه";
inline constexpr const char *kBody = "متن یادداشت";
inline constexpr const char *kBodyRequired = "متن یادداشت را بنویسید.";
inline constexpr const char *kDaysAhead = "چند روز بعد";
inline constexpr const char *kDaysAheadHint = "خالی: امروز";
inline constexpr const char *kSubmit = "ثبت";
inline constexpr const char *kCancel = "انصراف";
// The action's label: the undo toast's title and the outbox review's line.
inline constexpr const char *kAddNote = "ثبت یادداشت روز";

}  // namespace navira::example_texts
