#pragma once

// The four ways to start a new record from anywhere in the shell, in menu and key order.

#include "core/permissions/desk_permissions.h"
#include "core/widgets/nv_glyphs.h"

#include <QString>

#include <array>
#include <optional>

namespace navira {

enum class QuickCreateIntent { appointment, walkIn, blockTime, dayNote };

struct QuickCreateItem
{
    QuickCreateIntent intent;
    QString label;
    QString hint;
    NvGlyphId glyph;
    int key;  // a Qt::Key letter
    // The screen the person must be allowed to open; none for the day note.
    std::optional<ShellDestination> destination;
    // The outbox action the entry leads to, whose permission the person must hold.
    QString actionType;
    // A second action the entry also queues (the walk-in books as well as registers), whose
    // permission the person must hold too; empty for none.
    QString alsoActionType{};

    // The key as the menu's chip and the shortcuts help show it: "B", "W", "X" or "N".
    QString keyLabel() const;
};

const std::array<QuickCreateItem, 4> &quickCreateItems();
const QuickCreateItem &quickCreateItemFor(QuickCreateIntent intent);

}  // namespace navira
