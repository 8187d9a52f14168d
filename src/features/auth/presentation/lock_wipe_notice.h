#pragma once

// The lock page's note after a wipe nobody pressed (an access change): what it took that the
// server did not have, money first with its count and amount, so the money can be given back.

#include "core/db/mirror_wipe_losses.h"

#include <QFrame>

#include <optional>
#include <vector>

class QLabel;

namespace navira {

// One line per kind the wipe took; none when it took nothing.
std::vector<QString> unaskedWipeNoticeLines(const db::MirrorWipeLosses &losses);

class LockWipeNotice : public QFrame
{
public:
    explicit LockWipeNotice(QWidget *parent = nullptr);

    // Hidden for none.
    void setLosses(const std::optional<db::MirrorWipeLosses> &losses);
    QString text() const;

private:
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
};

}  // namespace navira
