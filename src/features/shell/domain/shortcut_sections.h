#pragma once

// The rows of the shortcuts help: how to open the search, the single keys of the quick-create
// actions the person may use now, and the keys that move the day.

#include "core/widgets/nv_glyphs.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace navira {

// A quick-create action as the help lists it; the caller passes only the enabled ones.
struct QuickCreateShortcut
{
    QString label;
    NvGlyphId glyph;
    QChar key;
};

struct ShortcutRow
{
    QString description;
    QStringList keys;  // the text "یا" joins two keys and is not a key itself
    std::optional<NvGlyphId> glyph;

    bool operator==(const ShortcutRow &) const = default;
};

struct ShortcutSection
{
    QString title;
    std::vector<ShortcutRow> rows;

    bool operator==(const ShortcutSection &) const = default;
};

std::vector<ShortcutSection> shortcutSections(const std::vector<QuickCreateShortcut> &quickCreate);

}  // namespace navira
