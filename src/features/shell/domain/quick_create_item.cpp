/*
 * Holds the fixed table of quick-create entries with their texts, glyph, key, required destination
 * and outbox actions. The table is built on the first call and shared by reference afterwards;
 * handleShellKey walks it to match a pressed letter.
 */
#include "features/shell/domain/quick_create_item.h"

#include "features/shell/shell_texts.h"

namespace navira {

QString QuickCreateItem::keyLabel() const
{
    // Qt's letter key codes equal the capital ASCII letters, so Qt::Key_B (66) becomes "B".
    return QString(QChar(key)).toUpper();
}

const std::array<QuickCreateItem, 4> &quickCreateItems()
{
    namespace t = shell_texts;
    static const std::array<QuickCreateItem, 4> kSpecs{{
        {QuickCreateIntent::appointment,
         t::kNewAppointment,
         t::kNewAppointmentHint,
         NvGlyphId::Booked,
         Qt::Key_B,
         ShellDestination::schedule,
         QStringLiteral("CreateAppointment")},
        {QuickCreateIntent::walkIn,
         t::kNewWalkIn,
         t::kNewWalkInHint,
         NvGlyphId::PatientAdd,
         Qt::Key_W,
         ShellDestination::schedule,
         QStringLiteral("CreatePatient"),
         QStringLiteral("CreateAppointment")},
        {QuickCreateIntent::blockTime,
         t::kBlockTime,
         t::kBlockTimeHint,
         NvGlyphId::Block,
         Qt::Key_X,
         ShellDestination::schedule,
         QStringLiteral("CreateAvailabilityException")},
        {QuickCreateIntent::dayNote,
         t::kDayNote,
         t::kDayNoteHint,
         NvGlyphId::Note,
         Qt::Key_N,
         std::nullopt,
         QStringLiteral("CreateDayNote")},
    }};
    return kSpecs;
}

const QuickCreateItem &quickCreateItemFor(QuickCreateIntent intent)
{
    // The enum value is the index, so the table rows must keep the order of QuickCreateIntent; a
    // row moved alone would return another intent's entry.
    return quickCreateItems()[std::size_t(intent)];
}

}  // namespace navira
