#pragma once

#include "core/screen/desk_screen.h"
#include "features/example/domain/example_note.h"

#include <QDate>

#include <vector>

class QAbstractButton;
class QLabel;
class QListView;
class QStringListModel;

namespace navira {

// Everything the screen draws.
struct ExampleNotesView
{
    QDate from;
    std::vector<ExampleNote> notes;

    bool operator==(const ExampleNotesView &) const = default;
};

// The notes of a day and the days after it, with a button that opens the dialog for a new one.
class ExampleNotesScreen : public DeskScreen
{
    Q_OBJECT

public:
    ExampleNotesScreen(state::ProviderContainer &container, QDate from, QWidget *parent = nullptr);

    // Follows the day notes table: each committed write (an action, its undo, a sync) reloads.
    void bind();
    // Draws `view`; nothing when it is the one shown.
    void render(const ExampleNotesView &view);
    const ExampleNotesView &view() const { return m_view; }

    // Opens the dialog for a new note of the screen's day or a later one.
    void openNewNoteDialog();

    QAbstractButton *newNoteButton() const { return m_newNote; }
    QListView *list() const { return m_list; }
    QLabel *emptyLine() const { return m_empty; }

private:
    void reload();

    ExampleNotesView m_view;
    bool m_rendered = false;
    QAbstractButton *m_newNote = nullptr;
    QStringListModel *m_rows = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
};

}  // namespace navira
