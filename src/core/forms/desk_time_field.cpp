/*
 * Keeps a time of day in m_time and treats the visible text as a mere rendering of it. Keys are
 * turned into a new QTime and a new caret position by typeDigit(), step() or the Backspace branch,
 * and each passes them to show(), which stores the time, rewrites the text and signals a change.
 * Text changed by another route, such as the context menu, arrives in textWasChanged(), which
 * parses it or restores the old value. m_rewriting tells the two directions apart.
 */
#include "core/forms/desk_time_field.h"

#include "core/l10n/persian_numerals.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace navira {

namespace {

// Caret positions in "HH:MM".
constexpr int kHourTens = 0;
constexpr int kHourUnits = 1;
constexpr int kMinuteTens = 3;
constexpr int kMinuteUnits = 4;
constexpr int kEnd = 5;

// Exactly one character counts, so a key that yields longer text is not taken as a digit.
std::optional<int> digitOf(const QString &text)
{
    if (text.size() != 1)
        return std::nullopt;
    const QString latin = PersianNumerals::toLatin(text);
    const QChar c = latin.front();
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return std::nullopt;
    return c.unicode() - u'0';
}

bool isSectionKey(const QString &text)
{
    static const QString separators = QStringLiteral(":.\u066B\u060C ");
    return text.size() == 1 && separators.contains(text.front());
}

}  // namespace

DeskTimeField::DeskTimeField(QTime time, QWidget *parent) : QLineEdit(parent)
{
    // Numbers read left to right inside right-to-left text.
    setLayoutDirection(Qt::LeftToRight);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setInputMethodHints(Qt::ImhTime | Qt::ImhPreferNumbers);
    setDragEnabled(false);
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, &DeskTimeField::textWasChanged);
    // m_time is set before show() so that show() sees no change and emits no signal. Seconds are
    // dropped here, as in setTime(), because show() compares whole QTime values.
    m_time = time.isValid() ? QTime(time.hour(), time.minute()) : QTime(0, 0);
    show(m_time, 0);
}

QString DeskTimeField::format(QTime time)
{
    return PersianNumerals::toPersian(time.toString(QStringLiteral("HH:mm")));
}

// Digits are converted first because the patterns match ASCII only. "9:5" gives 09:05 and "1700"
// gives 17:00, while "930" fits neither pattern and "25:00" fits one but is no valid time; both
// give none.
std::optional<QTime> DeskTimeField::parse(const QString &text)
{
    static const QRegularExpression parts(QStringLiteral("^(\\d{1,2})[:.\u066B ](\\d{1,2})$"));
    static const QRegularExpression four(QStringLiteral("^(\\d{2})(\\d{2})$"));
    const QString latin = PersianNumerals::toLatin(text.trimmed());
    QRegularExpressionMatch match = parts.match(latin);
    if (!match.hasMatch())
        match = four.match(latin);
    if (!match.hasMatch())
        return std::nullopt;
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt());
    if (!time.isValid())
        return std::nullopt;
    return time;
}

void DeskTimeField::setTime(QTime time)
{
    if (!time.isValid())
        return;
    show(QTime(time.hour(), time.minute()), cursorPosition());
}

void DeskTimeField::setMinuteStep(int minutes)
{
    // A step of 0 would make the keys do nothing and a negative one would reverse them.
    m_minuteStep = std::clamp(minutes, 1, 60);
}

// The one place where time, text and caret change together. The caret is clamped to 0 through 5.
void DeskTimeField::show(QTime time, int caret)
{
    const bool changed = time != m_time;
    m_time = time;
    // setText() emits textChanged at once; without this flag textWasChanged() would parse the
    // field's own text and call show() again.
    m_rewriting = true;
    const QString text = format(time);
    if (QLineEdit::text() != text)
        setText(text);
    setCursorPosition(std::clamp(caret, 0, kEnd));
    m_rewriting = false;
    // Emitted last, with text, caret and flag settled, so that a slot may call setTime() from
    // here.
    if (changed)
        emit timeChanged(m_time);
}

void DeskTimeField::textWasChanged(const QString &text)
{
    // When parsing fails, m_time is unchanged but the text differs from it, so show() puts the old
    // text back without a signal.
    if (m_rewriting)
        return;
    // A paste or a drop from the context menu: the whole value, or back to what it was.
    show(parse(text).value_or(m_time), kEnd);
}

// With a selection, typing starts at its first character. Typing 1, 7, 3, 0 from the start over
// 09:45 gives 10:45, 17:45, 17:30 and 17:30, with the caret at 1, 3, 4 and 5.
void DeskTimeField::typeDigit(int digit)
{
    int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    if (caret == 2)
        caret = kMinuteTens;
    int hour = m_time.hour();
    int minute = m_time.minute();
    switch (caret) {
        case kHourTens:
            // No hour starts with a digit above 2, so 9 means 09 and the caret goes on to the
            // minutes.
            if (digit > 2) {
                show(QTime(digit, minute), kMinuteTens);
                return;
            }
            hour = digit * 10;
            show(QTime(hour, minute), kHourUnits);
            return;
        case kHourUnits:
            // Replaces the units and caps the hour: 2 followed by 7 would make 27 and becomes 23.
            hour = std::min(hour / 10 * 10 + digit, 23);
            show(QTime(hour, minute), kMinuteTens);
            return;
        case kMinuteTens:
            if (digit > 5) {
                show(QTime(hour, digit), kEnd);
                return;
            }
            show(QTime(hour, digit * 10), kMinuteUnits);
            return;
        case kMinuteUnits:
            show(QTime(hour, minute / 10 * 10 + digit), kEnd);
            return;
        // At the end of the text there is no digit left to overwrite.
        default:
            return;
    }
}

void DeskTimeField::step(int direction)
{
    const bool hours = cursorPosition() <= 2;
    const int minutes = hours ? 60 : m_minuteStep;
    const int caret = cursorPosition();
    // addSecs() wraps at midnight: Up on the hours turns 23:30 into 00:30. On the minutes with a
    // step of 15, 09:50 becomes 10:05.
    show(m_time.addSecs(direction * minutes * 60), caret);
}

void DeskTimeField::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Pasting is handled here, so that unreadable clipboard text leaves the value and caret alone.
    if (event == QKeySequence::Paste) {
        if (const std::optional<QTime> pasted = parse(QApplication::clipboard()->text()))
            show(*pasted, kEnd);
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            step(event->key() == Qt::Key_Up ? 1 : -1);
            event->accept();
            return;
        case Qt::Key_Backspace: {
            int caret = hasSelectedText() ? selectionEnd() : cursorPosition();
            // Steps over the colon, so Backspace at the start of the minutes clears the hour's
            // units.
            if (caret == kMinuteTens)
                caret = 2;
            if (caret > 0) {
                const int at = caret - 1;
                // Clearing sets a digit to zero, as the text always has four digits. From the end
                // of 17:45, repeated presses give 17:40, 17:00, 10:00 and 00:00.
                const int hour = at == kHourTens    ? m_time.hour() % 10
                                 : at == kHourUnits ? m_time.hour() / 10 * 10
                                                    : m_time.hour();
                const int minute = at == kMinuteTens    ? m_time.minute() % 10
                                   : at == kMinuteUnits ? m_time.minute() / 10 * 10
                                                        : m_time.minute();
                show(QTime(hour, minute), at);
            }
            event->accept();
            return;
        }
        // Swallowed, since the line edit would otherwise remove a character and break the fixed
        // positions.
        case Qt::Key_Delete:
            event->accept();
            return;
        default:
            break;
    }
    const bool plain
        = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Enter, Tab and shortcuts fail this test and reach QLineEdit, so returnPressed still works.
    // Printable keys stop here even when they mean nothing, so they never alter the text.
    if (plain && !event->text().isEmpty() && event->text().front().isPrint()) {
        if (const std::optional<int> digit = digitOf(event->text()))
            typeDigit(*digit);
        else if (isSectionKey(event->text()))
            setCursorPosition(kMinuteTens);
        // Nothing else is a part of a time.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DeskTimeField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Tabbed into, the field starts at the hours, ready to be typed over.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        setCursorPosition(0);
}

QSize DeskTimeField::sizeHint() const
{
    QSize size = QLineEdit::sizeHint();
    // Measured on a full sample time rather than the current one, so the width does not change
    // with the value.
    const int text = fontMetrics().horizontalAdvance(format(QTime(23, 59))) + 4;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QSize wanted
        = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, size.height()), this);
    size.setWidth(std::max(wanted.width(), 96));
    return size;
}

// The same as the preferred size, so that a layout does not squeeze the field until digits are cut
// off.
QSize DeskTimeField::minimumSizeHint() const
{
    return sizeHint();
}

}  // namespace navira
