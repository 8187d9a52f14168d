#include "features/shell/domain/shortcut_sections.h"

#include "features/shell/shell_texts.h"

namespace navira {

std::vector<ShortcutSection> shortcutSections(const std::vector<QuickCreateShortcut> &quickCreate)
{
    namespace t = shell_texts;
    std::vector<ShortcutSection> sections;
    sections.push_back({t::kSearchSection,
                        {{t::kOpenSearch,
                          // One cap for the chord: two caps in the right-to-left row read "K Ctrl".
                          {QStringLiteral("/"), t::kOr, t::kCtrlKCap},
                          std::nullopt}}});
    if (!quickCreate.empty()) {
        ShortcutSection section{t::kQuickCreateSection, {}};
        for (const QuickCreateShortcut &entry : quickCreate)
            section.rows.push_back({entry.label, {QString(entry.key.toUpper())}, entry.glyph});
        sections.push_back(std::move(section));
    }
    // In the right-to-left workspace the left arrow moves forward in time.
    sections.push_back({t::kDaySection,
                        {{t::kPreviousDay, {QStringLiteral("→")}, std::nullopt},
                         {t::kNextDay, {QStringLiteral("←")}, std::nullopt},
                         {t::kBackToToday, {QStringLiteral("Home")}, std::nullopt}}});
    return sections;
}

}  // namespace navira
