#pragma once

#include "core/sync_engine/sync_snapshot.h"
#include "foundation/state/state_notifier.h"
#include "foundation/state/subscription.h"

#include <QWidget>

namespace navira::app {

// Covers whatever is shown (the shell included) with a full notice while the first clinic
// download after an unlock runs, so no screen is used on an empty mirror. The notice takes every
// pointer event; the keyboard focus stays where it was.
class DeskSyncGate : public QWidget
{
    Q_OBJECT

public:
    explicit DeskSyncGate(QWidget *parent = nullptr);

    // The page under the gate; the gate owns it. Null: an empty box.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    void follow(const state::StateNotifier<SyncSnapshot> &sync);
    void setActivity(DeskSyncActivity activity);
    bool isCovering() const;
    QWidget *notice() const { return m_notice; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_page = nullptr;
    QWidget *m_notice = nullptr;
    state::Subscription m_subscription;
};

}  // namespace navira::app
