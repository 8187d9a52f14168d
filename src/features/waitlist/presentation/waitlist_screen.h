#pragma once

// The waitlist page: the active entries in priority order as a painted table (the priority, the
// patient, the preferences, the status or "not sent", a cancel mark), the add button that opens
// the entry form, and a click on a row that opens the entry's panel.

#include "core/screen/desk_screen.h"
#include "core/widgets/desk_table.h"
#include "features/waitlist/domain/waitlist_entry.h"

#include <vector>

class QAbstractButton;
class QStackedWidget;

namespace navira {

struct WaitlistScreenView
{
    std::vector<WaitlistEntry> entries;
    bool mayCreate = false;
    bool mayCancel = false;

    bool operator==(const WaitlistScreenView &) const = default;
};

class WaitlistTable;

class WaitlistScreen : public DeskScreen
{
    Q_OBJECT
public:
    enum Column { priority, patient, phone, preferences, status, cancel, chevron };

    explicit WaitlistScreen(state::ProviderContainer &container, QWidget *parent = nullptr);

    void bind();
    void render(const WaitlistScreenView &view);
    const WaitlistScreenView &view() const { return m_view; }

    DeskTable<WaitlistEntry> *table() const;
    QAbstractButton *addButton() const { return m_add; }
    bool showsEmptyState() const;

    // The flows a row starts.
    void openEntry(const WaitlistEntry &entry);
    void cancelEntry(const WaitlistEntry &entry);

private:
    void applySources();

    WaitlistScreenView m_view;
    bool m_rendered = false;
    QStackedWidget *m_stack = nullptr;
    WaitlistTable *m_table = nullptr;
    QWidget *m_empty = nullptr;
    QAbstractButton *m_add = nullptr;
};

}  // namespace navira
