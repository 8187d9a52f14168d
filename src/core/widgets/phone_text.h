#pragma once

// A phone number shown the way the desk shows numbers (national form, Persian digits, left to
// right inside right-to-left text) that copies its ASCII form on a click.

#include "core/theme/app_theme.h"
#include "foundation/time/timer_source.h"

#include <QAbstractButton>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace navira {

class PhoneText : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCopiedFor{1500};

    PhoneText(const std::optional<QString> &phone,
              const DeskTextStyle &style,
              QWidget *parent = nullptr);
    ~PhoneText() override;

    bool isEmptyPhone() const { return m_trimmed.isEmpty(); }
    bool isJustCopied() const { return m_justCopied; }
    // What is drawn: "—" for no phone, else the display form.
    const QString &shownText() const { return m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void copy();
    void setJustCopied(bool copied);

    QString m_trimmed;
    QString m_shown;
    DeskTextStyle m_style;
    bool m_justCopied = false;
    std::vector<TimerId> m_timers;
};

}  // namespace navira
