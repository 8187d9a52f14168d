/*
 * Turns the counts of a wipe's losses into Persian lines and shows them as a bulleted block in the
 * danger colours. The line builder touches no widget; the frame joins its result and is visible
 * only while there is at least one line.
 */
#include "features/auth/presentation/lock_wipe_notice.h"

#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "features/auth/presentation/lock_screen_texts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace navira {

// A kind with a zero count adds no line, so losses that are all zero give an empty list, which is
// what hides the notice. The order is fixed, with money first.
std::vector<QString> unaskedWipeNoticeLines(const db::MirrorWipeLosses &losses)
{
    std::vector<QString> lines;
    const db::MoneyToReturnTotal money = losses.money();
    if (money.count > 0)
        lines.push_back(
            PersianNumerals::toPersian(money.count) + QString::fromUtf8(lock_texts::kWipedMoney)
            + MoneyFormat::toman(money.amount) + QString::fromUtf8(lock_texts::kWipedMoneySuffix));
    // Three kinds share one line: 3 unsent, 1 conflict and 2 refused read as 6 actions.
    const qint64 actions = losses.unsentActions + losses.openConflicts + losses.refusedActions;
    if (actions > 0)
        lines.push_back(PersianNumerals::toPersian(actions)
                        + QString::fromUtf8(lock_texts::kWipedActions));
    if (losses.pendingMoneyRequests > 0)
        lines.push_back(PersianNumerals::toPersian(losses.pendingMoneyRequests)
                        + QString::fromUtf8(lock_texts::kWipedMoneyRequests));
    return lines;
}

LockWipeNotice::LockWipeNotice(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("lockWipeNotice"));
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    m_title = new QLabel(QString::fromUtf8(lock_texts::kWipedTitle), this);
    m_title->setWordWrap(true);
    deskStyleLabel(m_title, deskStyleAt(theme.bodyLarge, 14, 600), &DeskColors::deskDanger);
    column->addWidget(m_title);
    m_body = new QLabel(this);
    m_body->setObjectName(QStringLiteral("lockWipeNoticeLines"));
    m_body->setWordWrap(true);
    // Plain text keeps Qt from guessing at markup, so the newlines put in by setLosses stay line
    // breaks.
    m_body->setTextFormat(Qt::PlainText);
    deskStyleLabel(m_body, theme.bodyMedium, &DeskColors::deskTextStrong);
    column->addWidget(m_body);
    deskFillInTone(this, &DeskColors::deskDangerBg);
    // An explicit hide also holds when the parent is shown later; only setLosses brings the frame
    // up.
    hide();
}

void LockWipeNotice::setLosses(const std::optional<db::MirrorWipeLosses> &losses)
{
    // No value and a value without losses both end as an empty list, so one test below covers
    // them.
    const std::vector<QString> lines
        = losses ? unaskedWipeNoticeLines(*losses) : std::vector<QString>();
    QStringList shown;
    for (const QString &line : lines)
        shown << QStringLiteral("• ") + line;
    m_body->setText(shown.join(QLatin1Char('\n')));
    setVisible(!lines.empty());
}

QString LockWipeNotice::text() const
{
    // Reads the labels whether or not the frame is visible; without losses it is the title and an
    // empty line.
    return m_title->text() + QLatin1Char('\n') + m_body->text();
}

}  // namespace navira
