/*
 * Shows a code as a row of one-digit line edits and keeps a shared LockTextInput in step with
 * them. An edit or paste goes through onChanged, which cleans the digits, fills cells and moves
 * the focus, then publish writes the joined code to the input and reports completion. In the other
 * direction only an emptied input is followed.
 */
#include "features/auth/presentation/otp_pin_input.h"

#include "core/l10n/persian_numerals.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace navira {
namespace {

// Persian digits become Latin ones first, then everything else is dropped: "۱۲-۳" gives "123".
QString otpLatinDigitsOf(const QString &text)
{
    const QString latin = PersianNumerals::toLatin(text);
    QString digits;
    for (const QChar c : latin) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

}  // namespace

// The input may be null; the cells then still work and report completion, but nothing is stored
// outside them.
OtpPinInput::OtpPinInput(LockTextInput *input,
                         std::function<void()> onCompleted,
                         bool obscured,
                         bool autofocus,
                         QWidget *parent)
    : QWidget(parent), m_input(input), m_onCompleted(std::move(onCompleted)), m_autofocus(autofocus)
{
    setObjectName(QStringLiteral("otpPinInput"));
    // A code reads left to right in Persian text too.
    setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (int i = 0; i < kCells; ++i) {
        auto *cell = new QLineEdit(this);
        cell->setObjectName(QStringLiteral("otpCell%1").arg(i));
        cell->setAlignment(Qt::AlignCenter);
        cell->setFixedSize(44, 48);
        cell->setInputMethodHints(Qt::ImhDigitsOnly);
        cell->setLayoutDirection(Qt::LeftToRight);
        if (obscured)
            cell->setEchoMode(QLineEdit::Password);
        QFont font = cell->font();
        font.setPixelSize(18);
        font.setWeight(QFont::DemiBold);
        cell->setFont(font);
        cell->installEventFilter(this);
        // textChanged also fires for setText, so m_writing keeps the widget's own writes out of
        // onChanged. The cell has no maximum length, which lets a pasted code arrive here whole.
        connect(cell, &QLineEdit::textChanged, this, [this, i](const QString &text) {
            if (!m_writing)
                onChanged(i, text);
        });
        m_cells[i] = cell;
        row->addWidget(cell);
    }
    row->addStretch(1);
    setTabOrder(m_cells[0], m_cells[1]);

    // Emptied from outside (the "edit" button, a cleared field): the cells follow.
    if (m_input) {
        // When the user deletes the last digit, publish's own write comes back here, but the cells
        // are already empty and the second test ends it.
        connect(m_input, &LockTextInput::changed, this, [this](const QString &text) {
            if (text.isEmpty() && !digits().isEmpty()) {
                for (int i = 0; i < kCells; ++i)
                    setCellText(i, QString());
                m_completionRan = false;
            }
        });
    }
}

// Empty cells add nothing, so 1, blank, 3 reads "13"; the length reaches kCells only when every
// cell is filled.
QString OtpPinInput::digits() const
{
    QString joined;
    for (QLineEdit *cell : m_cells)
        joined += cell->text();
    return joined;
}

void OtpPinInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_autofocus && !m_autofocusDone) {
        // Only the first show takes the focus; showing the widget again leaves it where it is.
        m_autofocusDone = true;
        m_cells[0]->setFocus(Qt::OtherFocusReason);
    }
}

void OtpPinInput::setCellText(int index, const QString &text)
{
    m_writing = true;
    m_cells[index]->setText(text);
    m_writing = false;
}

void OtpPinInput::focusCell(int index)
{
    // A digit in the last cell asks for the index after it, and the clamp keeps the focus on the
    // last cell.
    QLineEdit *cell = m_cells[std::clamp(index, 0, kCells - 1)];
    cell->setFocus(Qt::OtherFocusReason);
    // The next key replaces what the cell holds.
    cell->selectAll();
}

void OtpPinInput::focusFirst()
{
    focusCell(0);
}

void OtpPinInput::onChanged(int index, const QString &text)
{
    const QString digits = otpLatinDigitsOf(text);
    // Covers a deletion and a typed letter alike: the cell ends up empty and the focus stays.
    if (digits.isEmpty()) {
        setCellText(index, QString());
    } else if (digits.size() == 1) {
        // Written back so that a typed "۵" is shown and stored as "5".
        setCellText(index, digits);
        focusCell(index + 1);
    } else {
        // A pasted code: from the first cell, whatever cell it went into.
        const int count = std::min<int>(digits.size(), kCells);
        for (int i = 0; i < kCells; ++i)
            setCellText(i, i < count ? QString(digits.at(i)) : QString());
        // After a short paste the focus goes to the first empty cell: "123" leads to index 3. A
        // full code ends on the last cell.
        focusCell(count < kCells ? count : kCells - 1);
    }
    publish();
}

void OtpPinInput::publish()
{
    const QString joined = digits();
    // The input is written before the callback runs, so the callback can read the full code from
    // it.
    if (m_input && m_input->text() != joined)
        m_input->setText(joined);
    if (joined.size() < kCells) {
        // Dropping below the full length arms the completion again; overwriting one digit of a
        // full code does not.
        m_completionRan = false;
        return;
    }
    if (m_completionRan)
        return;
    // Set before the call, because a callback that empties the input resets this flag, and setting
    // it afterwards would undo that.
    m_completionRan = true;
    if (m_onCompleted)
        m_onCompleted();
}

bool OtpPinInput::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace) {
            // Starts at 1, as the first cell has none before it. Backspace in a filled cell isn't
            // caught and deletes that cell's digit as usual.
            for (int i = 1; i < kCells; ++i) {
                if (watched == m_cells[i] && m_cells[i]->text().isEmpty()) {
                    setCellText(i - 1, QString());
                    m_cells[i - 1]->setFocus(Qt::OtherFocusReason);
                    // setCellText keeps onChanged silent, so the shorter code has to be published
                    // here.
                    publish();
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace navira
