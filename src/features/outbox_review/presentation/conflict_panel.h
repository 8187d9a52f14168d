#pragma once

// The expanded body of a conflict: the sentence that explains it, the painted comparison of this
// workstation's version and the online one (differing fields first), and the buttons that settle
// it with the server's options or book the appointment again at another time. It computes and
// shows; its buttons call back into the screen, which runs the operations.

#include "core/permissions/desk_permissions.h"
#include "features/outbox_review/domain/conflict_diff.h"
#include "features/outbox_review/domain/outbox_review_model.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace navira {

// The comparison rows, painted: a label column, "نسخهٔ من" and "نسخهٔ آنلاین".
class ConflictDiffView : public QWidget
{
    Q_OBJECT

public:
    explicit ConflictDiffView(QWidget *parent = nullptr);

    void setRows(std::vector<ConflictFieldDiff> rows);
    const std::vector<ConflictFieldDiff> &rows() const { return m_rows; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int rowHeight() const;

    std::vector<ConflictFieldDiff> m_rows;
};

class ConflictPanel : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void(const OutboxResolutionOption &)> resolve;
        // None: no "انتخاب زمان دیگر" (no rebook loaded for the conflict).
        std::function<void()> pickNewTime;
        // A conflict whose options cannot be read offers these two instead.
        std::function<void()> discard;
        std::function<void()> copyDetails;
    };

    ConflictPanel(const OutboxConflictModel &conflict,
                  bool busy,
                  const OperatorPermissionSnapshot &permissions,
                  const ConflictNames &names,
                  Callbacks callbacks,
                  QWidget *parent = nullptr);

    // The options the acting person may choose, in the server's order.
    static std::vector<OutboxResolutionOption> permittedOptions(
        const OutboxConflictModel &conflict, const OperatorPermissionSnapshot &permissions);

    ConflictDiffView *diff() const { return m_diff; }
    const std::vector<QAbstractButton *> &optionButtons() const { return m_options; }
    QAbstractButton *pickNewTimeButton() const { return m_pick; }
    // Only for a conflict whose options cannot be read.
    QAbstractButton *discardButton() const { return m_discard; }
    QAbstractButton *copyButton() const { return m_copy; }
    QLabel *explanation() const { return m_explanation; }

private:
    ConflictDiffView *m_diff = nullptr;
    QLabel *m_explanation = nullptr;
    QLabel *m_noDetails = nullptr;
    std::vector<QAbstractButton *> m_options;
    QAbstractButton *m_pick = nullptr;
    QAbstractButton *m_discard = nullptr;
    QAbstractButton *m_copy = nullptr;
};

}  // namespace navira
