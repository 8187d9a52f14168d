#pragma once

// The toolbar's filters button ("فیلترها", with the number of kinds set) and the panel it opens,
// which edits the workspace's filters live: every choice is handed on at once, with no apply or
// cancel.

#include "core/screen/desk_overlay_screen.h"
#include "features/front_desk/domain/workspace_prefs.h"

#include <QAbstractButton>
#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QPushButton;

namespace navira {

// "فیلترها", or "فیلترها (<count in Persian digits>)" when any kind is set.
QString filtersButtonLabel(const FrontDeskFilters &filters);

class FrontDeskFiltersPanel : public DeskOverlayScreen
{
    Q_OBJECT

public:
    static const QStringList &statusCodes();

    FrontDeskFiltersPanel(state::ProviderContainer &container,
                          FrontDeskFilters filters,
                          std::vector<TherapistDemo> therapists,
                          QStringList rooms,
                          std::function<void(const FrontDeskFilters &)> onChanged,
                          QWidget *parent = nullptr);

    const FrontDeskFilters &filters() const { return m_filters; }
    QComboBox *therapistBox() const { return m_therapist; }
    QComboBox *roomBox() const { return m_room; }
    QAbstractButton *statusChip(const QString &code) const;
    QAbstractButton *ageSegment(std::optional<bool> minor) const;
    QAbstractButton *clearAllButton() const { return m_clearAll; }

private:
    void change(const FrontDeskFilters &next);
    void showFilters();

    FrontDeskFilters m_filters;
    std::vector<TherapistDemo> m_therapists;
    QStringList m_rooms;
    std::function<void(const FrontDeskFilters &)> m_onChanged;
    QComboBox *m_therapist = nullptr;
    QComboBox *m_room = nullptr;
    std::vector<QPushButton *> m_statuses;
    QPushButton *m_ageAll = nullptr;
    QPushButton *m_ageAdult = nullptr;
    QPushButton *m_ageChild = nullptr;
    QPushButton *m_clearAll = nullptr;
    bool m_showing = false;
};

class FrontDeskFiltersButton : public QAbstractButton
{
    Q_OBJECT

public:
    FrontDeskFiltersButton(state::ProviderContainer &container, QWidget *parent = nullptr);

    void render(const FrontDeskFilters &filters,
                const std::vector<TherapistDemo> &therapists,
                const QStringList &rooms);
    std::function<void(const FrontDeskFilters &)> onChanged;

    FrontDeskFiltersPanel *openPanel();
    QSize sizeHint() const override;
    // Compact: the glyph alone, its words in the tooltip, where the toolbar is short of room.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    int fullWidth() const;
    static constexpr int kCompactWidth = 36;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    state::ProviderContainer &m_container;
    FrontDeskFilters m_filters;
    std::vector<TherapistDemo> m_therapists;
    QStringList m_rooms;
    bool m_compact = false;
};

}  // namespace navira
