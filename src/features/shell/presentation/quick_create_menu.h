/*
 * Declares the menu and the two widgets its popup is made of. The menu holds the entries and the
 * subscriptions that renew them, and hands the entries to a fresh panel on each opening. Rows know
 * nothing of what an entry does; the panel turns their clicks into intents and the menu runs them.
 */
#pragma once

// The top bar's "جدید" button and its menu of the quick-create entries the person may use now.

#include "features/shell/domain/quick_create_item.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace navira {

// One entry with its glyph, label, hint and key chip, pressable as a whole.
class QuickCreateRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit QuickCreateRow(const QuickCreateItem &item, QWidget *parent = nullptr);
    const QuickCreateItem &item() const { return m_item; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QuickCreateItem m_item;
};

// The open menu: one row per enabled entry.
class QuickCreatePanel : public QWidget
{
    Q_OBJECT
public:
    explicit QuickCreatePanel(const std::vector<QuickCreateItem> &entries,
                              QWidget *parent = nullptr);
    // In the order of the entries given to the constructor.
    std::vector<QuickCreateRow *> rows() const { return m_rows; }

signals:
    void chosen(QuickCreateIntent intent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<QuickCreateRow *> m_rows;
};

class QuickCreateMenu : public QWidget
{
    Q_OBJECT
public:
    explicit QuickCreateMenu(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~QuickCreateMenu() override;

    QAbstractButton *button() const { return m_button; }
    const std::vector<QuickCreateItem> &entries() const { return m_entries; }
    QuickCreatePanel *panel() const { return m_panel; }
    void toggleMenu();

private:
    void refresh();

    state::ProviderContainer &m_container;
    std::vector<state::Subscription> m_watches;
    std::vector<QuickCreateItem> m_entries;
    QAbstractButton *m_button = nullptr;
    // Guarded, since the popup can be destroyed without the menu taking part; null means no menu
    // is open.
    QPointer<QWidget> m_popup;
    QPointer<QuickCreatePanel> m_panel;
};

}  // namespace navira
