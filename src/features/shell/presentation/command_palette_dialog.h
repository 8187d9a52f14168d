#pragma once

// The command palette: a search box over the current screen listing the permitted pages, the
// recent searches and, from two characters on, the matching patients, appointments and payments.

#include "core/screen/desk_overlay_screen.h"
#include "features/shell/application/palette_search_session.h"
#include "features/shell/application/shell_hooks.h"
#include "features/shell/data/palette_search_repository.h"
#include "features/shell/data/search_recents_store.h"
#include "features/shell/domain/palette_view.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace navira {

class PaletteResultRow;
class PaletteSpinner;

class CommandPaletteDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    // Takes `session` as its child; loads the recents once (a palette without a store keeps
    // none).
    CommandPaletteDialog(state::ProviderContainer &container,
                         PaletteSearchSession *session,
                         std::shared_ptr<SearchRecentsStore> recents,
                         CommandPaletteHooks hooks,
                         QWidget *parent = nullptr);
    ~CommandPaletteDialog() override;

    QLineEdit *searchField() const { return m_field; }
    PaletteSearchSession *session() const { return m_session; }
    const std::vector<PaletteGroup> &groups() const { return m_groups; }
    const std::vector<PaletteHit> &flatHits() const { return m_flat; }
    int highlighted() const { return m_highlighted; }
    const QStringList &recents() const { return m_recents; }
    // Whether the recents were read (or there is no store to read them from).
    bool recentsReady() const { return m_recentsReady; }
    PaletteEmptyView emptyView() const;
    // The recent searches on show (at most five), for tests.
    std::vector<QWidget *> recentRows() const { return m_recentRows; }
    std::vector<PaletteResultRow *> resultRows() const { return m_rows; }

    // Down (+1) and Up (-1).
    void moveHighlight(int step);
    void setHighlighted(int index);
    // Chooses the hit at `index` of the flat list: stores the query as a recent search, then
    // closes and opens what it names. Nothing happens for an index outside the list.
    void choose(int index);
    void useRecent(const QString &text);

    QSize sizeHint() const override;

signals:
    // The recents were read (or found unreadable).
    void recentsLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void applyHighlight();
    void act(const PaletteHit &hit, const QString &query);
    void closePalette();

    PaletteSearchSession *m_session = nullptr;
    std::shared_ptr<SearchRecentsStore> m_recentsStore;
    CommandPaletteHooks m_hooks;
    QStringList m_recents;
    std::vector<PaletteGroup> m_groups;
    std::vector<PaletteHit> m_flat;
    int m_highlighted = 0;
    bool m_choosing = false;
    bool m_recentsReady = false;

    QLineEdit *m_field = nullptr;
    PaletteSpinner *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_results = nullptr;
    std::vector<PaletteResultRow *> m_rows;
    std::vector<QWidget *> m_recentRows;
};

// Opens the palette over `context`'s window with the database, clock and sync refresh counter of
// `container`; completes when it closes.
DeskOverlayRoute *pushCommandPalette(QWidget *context,
                                     state::ProviderContainer &container,
                                     CommandPaletteHooks hooks,
                                     PaymentMethodLabel methodLabel = {});
QCoro::Task<> showCommandPalette(QWidget *context,
                                 state::ProviderContainer &container,
                                 CommandPaletteHooks hooks,
                                 PaymentMethodLabel methodLabel = {});

}  // namespace navira
