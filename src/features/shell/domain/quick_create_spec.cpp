/*
 * Holds a fixed table of quick-create specs, one per intent, each with its texts, glyph, key,
 * destination and a single action type. The table is built on the first call, and callers get
 * references into it that stay valid until the program ends.
 */
#include "features/shell/domain/quick_create_spec.h"

#include "features/shell/shell_texts.h"

namespace navira {

QString QuickCreateSpec::keyLabel() const
{
    // The key code of a Latin letter is its capital ASCII code, so Qt::Key_W (87) reads "W".
    return QString(QChar(key)).toUpper();
}

const std::array<QuickCreateSpec, 4> &quickCreateSpecs()
{
    namespace t = shell_texts;
    static const std::array<QuickCreateSpec, 4> kSpecs{{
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
         QStringLiteral("CreatePatient")},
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

const QuickCreateSpec &quickCreateSpecFor(QuickCreateIntent intent)
{
    // Looks up by position: dayNote has the value 3 and must stay the fourth row. A new intent
    // needs its row at the matching place.
    return quickCreateSpecs()[std::size_t(intent)];
}

}  // namespace navira
