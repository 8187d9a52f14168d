#pragma once

#include "core/screen/desk_overlay_screen.h"

#include <QDate>

class QAbstractButton;

namespace navira {

class DeskForm;
class DeskFormField;
class DeskSubmitButton;

// A new day note: its text (required) and how many days after `today` it is for (empty: today).
// Closes with true once the note was written; a failure stays open with the error toast.
class ExampleNoteDialog : public DeskOverlayScreen
{
    Q_OBJECT

public:
    ExampleNoteDialog(state::ProviderContainer &container, QDate today, QWidget *parent = nullptr);

    DeskForm *form() const { return m_form; }
    DeskFormField *bodyField() const { return m_body; }
    DeskFormField *daysField() const { return m_days; }
    DeskSubmitButton *submitButton() const { return m_submit; }

private:
    void submit();

    QDate m_today;
    DeskForm *m_form = nullptr;
    DeskFormField *m_body = nullptr;
    DeskFormField *m_days = nullptr;
    DeskSubmitButton *m_submit = nullptr;
};

}  // namespace navira
