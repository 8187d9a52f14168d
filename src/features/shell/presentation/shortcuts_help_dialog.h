#pragma once

// The modal list of the desk's keyboard shortcuts.

#include "features/shell/domain/shortcut_sections.h"

#include <QWidget>

#include <vector>

namespace navira {

class DeskGlyphButton;
class DeskOverlayRoute;

// One key cap.
class KbdChip : public QWidget
{
    Q_OBJECT
public:
    explicit KbdChip(const QString &key, QWidget *parent = nullptr);
    QString key() const { return m_key; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
};

class ShortcutsHelpDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ShortcutsHelpDialog(std::vector<ShortcutSection> sections, QWidget *parent = nullptr);

    const std::vector<ShortcutSection> &sections() const { return m_sections; }
    DeskGlyphButton *closeButton() const { return m_close; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<ShortcutSection> m_sections;
    DeskGlyphButton *m_close = nullptr;
};

// Opens the help over `context`'s window, listing the quick-create actions the person may use
// now (the rows do not follow later changes). Returns at once.
DeskOverlayRoute *showShortcutsHelp(QWidget *context,
                                    const std::vector<QuickCreateShortcut> &enabledQuickCreate);

}  // namespace navira
