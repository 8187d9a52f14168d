#pragma once

// What the close-out page reads and does: the report of the clinic's today, gathered from the
// day's schedule, today's payments, the day's notes, the outbox and sync; the latest save of the
// day; and the page's three actions (save, print, add a hand-off note).

#include "core/printing/private_print_service.h"
#include "features/day_notes/application/day_notes_repository.h"
#include "features/shift_closeout/data/shift_closeout_repository.h"
#include "features/shift_closeout/domain/shift_closeout_report.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/async_value.h"
#include "foundation/state/provider.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace navira {

using ShiftCloseoutReportValue = state::AsyncValue<ShiftCloseoutReport>;
using SavedShiftCloseoutNotifier = state::AsyncNotifier<std::optional<SavedShiftCloseout>>;

extern const state::Provider<std::shared_ptr<ShiftCloseoutRepository>>
    shiftCloseoutRepositoryProvider;

// The clinic's today; none until the clinic zone is known.
extern const state::Provider<std::optional<QDate>> closeoutDayProvider;

// The acting person's name: their own, else the name saved for them on this workstation, else "".
extern const state::Provider<QString> closeoutOperatorNameProvider;

// The report of the clinic's today, computed again whenever one of its inputs changes or the
// provider is invalidated (the page's refresh). Loading while an input loads; failed when one
// fails.
extern const state::Provider<ShiftCloseoutReportValue> shiftCloseoutReportProvider;

// The latest save of the clinic's today for the clinic of the active connection at each read;
// none before the first save or without a connection. Read again after every write to the saves,
// the clinic connections or the desk grants, so a clinic change is followed, not remembered.
extern const state::NotifierProvider<SavedShiftCloseoutNotifier> savedShiftCloseoutProvider;

// Resolves the active connection at this moment (never a remembered one), then saves. Fails
// without an active clinic.
QCoro::Task<SavedShiftCloseout> saveShiftCloseout(
    std::shared_ptr<ShiftCloseoutRepository> repository, ShiftCloseoutReport report);

// Hands the printed report to the private print service; the job's marker file.
QCoro::Task<QString> printShiftCloseout(std::shared_ptr<PrivatePrintService> service,
                                        ShiftCloseoutReport report);

// A hand-off note is an ordinary day note of the report's day, visible to the branch.
QCoro::Task<QString> addHandoffNote(std::shared_ptr<DayNotesRepository> notes,
                                    QString body,
                                    QDate day);

}  // namespace navira
