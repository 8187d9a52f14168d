// What the day notes bring to the application when it starts: quick create's day-note entry.
#include "features/day_notes/day_notes_feature.h"

#include "features/day_notes/presentation/day_note_modal.h"
#include "features/shell/application/quick_create.h"

namespace navira {

void registerDeskFeature_features_day_notes(DeskFeatureRegistry &registry)
{
    registry.addQuickCreate(
        {quickCreateIntentName(QuickCreateIntent::dayNote), [](const DeskQuickCreateStart &start) {
             // The note is for the day the front desk shows, today elsewhere.
             (new DayNoteModal(start.container, start.shownDay.value_or(start.now.date())))
                 ->openDialog(start.context);
         }});
}

}  // namespace navira
