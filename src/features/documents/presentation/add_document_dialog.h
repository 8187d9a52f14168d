#pragma once

// The add-document dialog of one patient: a category (one of eight chips), files picked through
// the system's file dialog or all documents of a scanner's folder at once, an optional note, and
// "افزودن", which stages each file in turn. A run that fails part way keeps the dialog open with
// what is still to be added; the files already staged leave the list, so trying again does not
// add them twice.

#include "core/screen/desk_overlay_screen.h"
#include "features/documents/domain/patient_document.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace navira {

class DeskSubmitButton;
class DocumentRowsView;

// One row of the picked list: the size is read when the file joins the list (0 when it is gone).
struct PickedFile
{
    QString path;
    QString baseName;
    qint64 sizeBytes = 0;

    bool operator==(const PickedFile &) const = default;
};

class AddDocumentDialog : public DeskOverlayScreen
{
    Q_OBJECT

public:
    AddDocumentDialog(state::ProviderContainer &container,
                      QString patientId,
                      QString patientName,
                      QWidget *parent = nullptr);

    DeskDocumentCategory category() const { return m_category; }
    const std::vector<PickedFile> &picked() const { return m_picked; }
    bool isBusy() const { return m_busy; }
    QString errorLine() const;
    // The documents added so far by this dialog.
    int added() const { return m_added; }

    // Appends the paths not in the list yet, in order, and clears the error line.
    void adopt(const QStringList &paths);
    void removePicked(int index);
    void selectCategory(DeskDocumentCategory category);

    const std::vector<QAbstractButton *> &categoryChips() const { return m_chips; }
    QAbstractButton *pickFilesButton() const { return m_pickFiles; }
    QAbstractButton *scannerButton() const { return m_scanner; }
    DeskSubmitButton *addButton() const { return m_add; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QPlainTextEdit *noteEdit() const { return m_note; }
    DocumentRowsView *pickedView() const { return m_list; }
    QLabel *errorLabel() const { return m_error; }

    // What the two pickers do with the system's dialogs.
    void pickFiles();
    void pickScannerFolder();
    void submit();

private:
    void setBusy(bool busy);
    void showPicked();
    void setError(const QString &text);

    QString m_patientId;
    QString m_patientName;
    DeskDocumentCategory m_category = DeskDocumentCategory::identity;
    std::vector<PickedFile> m_picked;
    bool m_busy = false;
    int m_added = 0;
    std::vector<QAbstractButton *> m_chips;
    QAbstractButton *m_pickFiles = nullptr;
    QAbstractButton *m_scanner = nullptr;
    QAbstractButton *m_close = nullptr;
    QLabel *m_error = nullptr;
    QScrollArea *m_scroll = nullptr;
    DocumentRowsView *m_list = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QAbstractButton *m_cancel = nullptr;
    DeskSubmitButton *m_add = nullptr;
};

// The documents of a scanner folder: the files directly in it whose extension is an accepted
// type, in ascending order of their paths.
QStringList scannedDocumentsIn(const QString &folder);

// Opens the dialog over `context`'s window; completes with the number of documents added, 0 when
// it closed without adding.
QCoro::Task<int> openAddDocumentDialog(QWidget *context,
                                       state::ProviderContainer &container,
                                       QString patientId,
                                       QString patientName);

}  // namespace navira
