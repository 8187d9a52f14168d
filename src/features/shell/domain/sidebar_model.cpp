/*
 * Works out the sidebar's content from plain values: the clinic and location names, the initials,
 * the count badges and the navigation entries. Names come from the active connection first, and
 * the workstation set-up fills in when that gives the unset pair. Navigation entries are filtered
 * by the permitted destinations, and the conflicts entry then gets its badge from the mirror's
 * figures.
 */
#include "features/shell/domain/sidebar_model.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/persian_numerals.h"
#include "core/navigation/desk_routes.h"
#include "features/shell/shell_texts.h"

#include <QRegularExpression>

namespace navira {

ShellClinicLocation ShellClinicLocation::unset()
{
    return {shell_texts::kUnsetClinic, shell_texts::kUnsetLocation};
}

ShellClinicLocation toClinicLocation(const std::optional<ClinicConnectionNames> &connection)
{
    if (!connection)
        return ShellClinicLocation::unset();
    return {connection->clinicName, connection->locationName};
}

ShellClinicLocation displayClinicLocation(const ShellClinicLocation &location,
                                          const std::optional<WorkstationSetup> &setup)
{
    // Both names must equal the unset texts for the set-up to step in; a pair with one real name
    // is shown as it is.
    if (location == ShellClinicLocation::unset() && setup)
        return {setup->clinicName, setup->locationName};
    return location;
}

QString initials(const QString &name)
{
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    // Runs of spaces count as one separator, and a blank name gives no words, so the placeholder
    // below is returned.
    const QStringList words = name.trimmed().split(kSpaces, Qt::SkipEmptyParts);
    const QString out = BidiText::initials(words);
    return out.isEmpty() ? shell_texts::kNoInitials : out;
}

std::optional<QString> countBadge(qint64 count)
{
    if (count <= 0)
        return std::nullopt;
    return PersianNumerals::toPersian(count);
}

QString attentionBadge(qint64 count)
{
    // 9 still shows as its own digit, while 10 and above share the capped text.
    return count <= 9 ? PersianNumerals::toPersian(count) : PersianNumerals::toPersian("9+");
}

std::vector<NavItemData> sidebarNavItems(const ShellDestinations &permitted,
                                         const std::optional<SidebarMeta> &meta)
{
    namespace t = shell_texts;
    namespace p = desk_paths;
    const NavItemData all[] = {
        {t::kNavFrontDesk, QString::fromLatin1(p::kFrontDesk), NvGlyphId::FrontDesk, {}, false},
        {t::kNavPatients, QString::fromLatin1(p::kPatients), NvGlyphId::Patients, {}, false},
        {t::kNavWaitlist, QString::fromLatin1(p::kWaitlist), NvGlyphId::Waitlist, {}, false},
        {t::kNavFinance, QString::fromLatin1(p::kPayments), NvGlyphId::Finance, {}, false},
        {t::kNavOutbox, QString::fromLatin1(p::kConflicts), NvGlyphId::Outbox, {}, true},
        {t::kNavSettings, QString::fromLatin1(p::kSettings), NvGlyphId::Settings, {}, false},
    };
    std::vector<NavItemData> items;
    // Each entry is copied because the source array is const and the badge is filled in on the
    // copy.
    for (NavItemData item : all) {
        if (!permitted.contains(shellDestinationForPath(item.route)))
            continue;
        // Without figures the badge stays empty, and countBadge also leaves it empty for zero open
        // conflicts, so the two cases look the same.
        if (item.route == QLatin1String(p::kConflicts) && meta)
            item.badge = countBadge(meta->openConflicts);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace navira
