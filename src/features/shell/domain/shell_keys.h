#pragma once

// What a key pressed inside the shell does, decided apart from the widgets that deliver it.

#include "features/shell/domain/quick_create_item.h"

#include <QString>
#include <Qt>

#include <optional>

namespace navira {

enum class ShellKeyAction { ignored, commandPalette, shortcutsHelp, quickCreate };

struct ShellKeyPress
{
    int key = 0;
    QString text;
    Qt::KeyboardModifiers modifiers;
    // A key held down repeats; only the first press counts.
    bool autoRepeat = false;
    // Where the key sits on the keyboard (QKeyEvent::nativeVirtualKey / nativeScanCode): under a
    // Persian layout a letter key brings a Persian letter, and the single-letter shortcuts go by
    // the key's place instead.
    quint32 nativeVirtualKey = 0;
    quint32 nativeScanCode = 0;
};

// The Latin letter key (Qt::Key_A..Key_Z) at the pressed key's place under any layout, or the
// key itself when it is no letter key.
int shellLetterKeyOf(const ShellKeyPress &press);

struct ShellKeyDecision
{
    ShellKeyAction action = ShellKeyAction::ignored;
    std::optional<QuickCreateIntent> intent;

    bool handled() const { return action != ShellKeyAction::ignored; }
    bool operator==(const ShellKeyDecision &) const = default;
};

// Ctrl or Meta with K opens the palette everywhere, also in a text field; with Ctrl or Meta any
// other key is left alone. While a text field has the focus no single key acts. Otherwise "?",
// "؟" (Shift+/ on a Persian layout) and Shift+/ open the help, "/" the palette, and the letters of
// the quick-create entries start their entry - consumed even when the entry is disabled, which
// the caller decides.
ShellKeyDecision handleShellKey(const ShellKeyPress &press, bool editableHasFocus);

}  // namespace navira
