#pragma once

#include "core/screen/desk_overlay_screen.h"
#include "core/widgets/desk_buttons.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace navira {

class DeskSubmitButton;

// The dialog that adds a day note: its clinic date (today's at first), its text (at most
// kDayNoteBodyMaxLength characters, the count shown under the field) and who may read it. It
// saves through DayNotesRepository::addDayNote and closes; a failure keeps what was typed.
class DayNoteModal : public DeskOverlayScreen
{
    Q_OBJECT

public:
    DayNoteModal(state::ProviderContainer &container, QDate today, QWidget *parent = nullptr);

    QDate day() const { return m_day; }
    QString visibility() const { return m_visibility; }
    bool isSaving() const { return m_saving; }

    QPlainTextEdit *bodyEdit() const { return m_body; }
    QLabel *errorLine() const { return m_error; }
    QLabel *countLine() const { return m_count; }
    QAbstractButton *dateBox() const { return m_dateBox; }
    QAbstractButton *branchSegment() const { return m_branch; }
    QAbstractButton *privateSegment() const { return m_private; }
    DeskSubmitButton *addButton() const { return m_add; }
    QAbstractButton *cancelButton() const { return m_cancel; }

    void setDay(QDate day);
    void submit();

private:
    void setVisibility(const QString &visibility);
    void setSaving(bool saving);
    void showCount();
    void pickDay();

    QDate m_day;
    QString m_visibility;
    bool m_saving = false;
    QPlainTextEdit *m_body = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_count = nullptr;
    DeskGlyphButton *m_dateBox = nullptr;
    QAbstractButton *m_branch = nullptr;
    QAbstractButton *m_private = nullptr;
    DeskSubmitButton *m_add = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_close = nullptr;
};

// Opens the dialog over `context`'s window, on the clinic's date today; completes when it closes.
QCoro::Task<> showDayNoteModal(state::ProviderContainer &container, QWidget *context);

}  // namespace navira
