#pragma once

// The toolbar chip of the outbox: while conflicts wait it counts them in the danger colours,
// else it counts the stopped and rejected actions in the warning colours; with neither it takes
// no space. Pressing it opens "/conflicts". It follows the outbox review's snapshot.

#include "features/outbox_review/domain/outbox_review_model.h"
#include "foundation/state/provider_container.h"

#include <QAbstractButton>

class QLabel;

namespace navira {

class NvIcon;

class OutboxStatusChip : public QAbstractButton
{
    Q_OBJECT

public:
    // Without a container the chip only shows what render() gives it (the gallery).
    explicit OutboxStatusChip(state::ProviderContainer *container, QWidget *parent = nullptr);
    ~OutboxStatusChip() override;

    void render(const OutboxChipState &state);
    const OutboxChipState &state() const { return m_state; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    state::ProviderContainer *m_container = nullptr;
    state::Subscription m_subscription;
    OutboxChipState m_state;
    NvIcon *m_icon = nullptr;
    QLabel *m_label = nullptr;
};

}  // namespace navira
