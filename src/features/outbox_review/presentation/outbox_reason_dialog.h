#pragma once

// The short dialog that asks why before an action is closed or a conflict settled: answers the
// trimmed text, or nothing when cancelled. "ثبت" with only blanks in the field keeps the dialog
// open and says under the field that a short note is needed.

#include "core/screen/desk_overlay_screen.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace navira {

class OutboxReasonDialog : public DeskOverlayScreen
{
    Q_OBJECT

public:
    enum class Kind {
        // "توضیح کوتاه", two to four lines, under the given title.
        note,
        // "دلیل" on one line with its hint, titled "این مورد بسته شود؟".
        reason,
    };

    OutboxReasonDialog(state::ProviderContainer &container,
                       Kind kind,
                       const QString &title,
                       QWidget *parent = nullptr);

    QString text() const;
    QAbstractButton *submitButton() const { return m_submit; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QWidget *field() const;
    // The refusal under the field; hidden while there is none.
    QLabel *errorLine() const { return m_error; }

private:
    void submit();
    void clearError();

    QPlainTextEdit *m_note = nullptr;
    QLineEdit *m_line = nullptr;
    QLabel *m_error = nullptr;
    QAbstractButton *m_submit = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

}  // namespace navira
