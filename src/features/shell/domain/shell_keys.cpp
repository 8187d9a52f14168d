/*
 * Decides what a key press in the shell does. shellLetterKeyOf first maps the press to a Latin
 * letter by the key's place, and handleShellKey then tests the shortcuts in a fixed order and
 * returns the first match, or an ignored decision.
 */
#include "features/shell/domain/shell_keys.h"

#include <array>

namespace navira {

int shellLetterKeyOf(const ShellKeyPress &press)
{
    if (press.key >= Qt::Key_A && press.key <= Qt::Key_Z)
        return press.key;
#if defined(Q_OS_WIN)
    // Windows keeps the US virtual keys of the letter keys under a Persian layout.
    if (press.nativeVirtualKey >= 'A' && press.nativeVirtualKey <= 'Z')
        return Qt::Key_A + int(press.nativeVirtualKey - 'A');
#else
    // X11 numbers the keys by their place (evdev codes + 8): the three letter rows.
    struct Row
    {
        quint32 first;
        const char *letters;
    };
    static constexpr std::array<Row, 3> kRows{
        {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}}};
    for (const Row &row : kRows) {
        // Scan code 45 lies in the row that starts at 38, at offset 7, which is K, so the press
        // counts as Qt::Key_K.
        const quint32 length = quint32(std::char_traits<char>::length(row.letters));
        if (press.nativeScanCode >= row.first && press.nativeScanCode < row.first + length)
            return Qt::Key_A + (row.letters[press.nativeScanCode - row.first] - 'A');
    }
#endif
    return press.key;
}

ShellKeyDecision handleShellKey(const ShellKeyPress &press, bool editableHasFocus)
{
    if (press.autoRepeat)
        return {};
    const bool command = press.modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const int letter = shellLetterKeyOf(press);
    // This test stands before the focus test so that the chord also works while someone types in a
    // text field.
    if (command && letter == Qt::Key_K)
        return {ShellKeyAction::commandPalette, std::nullopt};
    if (command || editableHasFocus)
        return {};
    const bool shift = press.modifiers & Qt::ShiftModifier;
    // Shift with / must be caught here, before the plain slash test below, which does not look at
    // Shift and would open the palette.
    if (press.text == QStringLiteral("?") || press.text == QStringLiteral("؟")
        || press.key == Qt::Key_Question || (press.key == Qt::Key_Slash && shift))
        return {ShellKeyAction::shortcutsHelp, std::nullopt};
    if (press.key == Qt::Key_Slash)
        return {ShellKeyAction::commandPalette, std::nullopt};
    for (const QuickCreateItem &item : quickCreateItems())
        if (letter == item.key)
            return {ShellKeyAction::quickCreate, item.intent};
    return {};
}

}  // namespace navira
