#include "features/shell/domain/shell_keys.h"

namespace navira {

ShellKeyDecision handleShellKey(const ShellKeyPress &press, bool editableHasFocus)
{
    if (press.autoRepeat)
        return {};
    const bool command = press.modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (command && press.key == Qt::Key_K)
        return {ShellKeyAction::commandPalette, std::nullopt};
    if (command || editableHasFocus)
        return {};
    const bool shift = press.modifiers & Qt::ShiftModifier;
    if (press.text == QStringLiteral("?") || press.text == QStringLiteral("؟")
        || press.key == Qt::Key_Question || (press.key == Qt::Key_Slash && shift))
        return {ShellKeyAction::shortcutsHelp, std::nullopt};
    if (press.key == Qt::Key_Slash)
        return {ShellKeyAction::commandPalette, std::nullopt};
    for (const QuickCreateItem &item : quickCreateItems())
        if (press.key == item.key)
            return {ShellKeyAction::quickCreate, item.intent};
    return {};
}

}  // namespace navira
