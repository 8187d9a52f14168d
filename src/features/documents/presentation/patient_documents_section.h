#pragma once

// The documents block of the patient panel: the patient's documents still on this workstation
// (with where each stands, its failure and a way to discard one not sent yet) followed by the
// documents the clinic server holds for the patient, and "افزودن سند" for those who may add.

#include "core/screen/desk_screen.h"
#include "features/documents/domain/patient_document.h"

#include <QString>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace navira {

class DocumentRowsView;

enum class ClinicDocumentsRead { loading, loaded, failed };

struct PatientDocumentsView
{
    // None until the local list has answered.
    std::optional<std::vector<PatientDocument>> local;
    ClinicDocumentsRead clinicRead = ClinicDocumentsRead::loading;
    std::vector<PatientDocument> clinic;
    bool mayAdd = false;

    bool operator==(const PatientDocumentsView &) const = default;
};

// The rows the section shows: the local documents not uploaded, then the clinic's not archived.
std::vector<PatientDocument> patientDocumentRows(const PatientDocumentsView &view);

class PatientDocumentsSection : public DeskScreen
{
    Q_OBJECT

public:
    PatientDocumentsSection(state::ProviderContainer &container,
                            QString patientId,
                            QString patientName,
                            QWidget *parent = nullptr);

    void bind();
    void render(const PatientDocumentsView &view);
    const PatientDocumentsView &view() const { return m_view; }
    // The rows as shown, in order.
    const std::vector<PatientDocument> &shownDocuments() const { return m_shown; }

    QAbstractButton *addButton() const { return m_add; }
    DocumentRowsView *rowsView() const { return m_rows; }
    // The muted line without rows, or the warning line under them (null when not shown).
    QLabel *noteLabel() const { return m_note; }
    QLabel *blockedLabel() const { return m_blocked; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applySources();
    void discardAt(int index);
    // Whether the panel it sits in has closed: its window may be going away.
    bool panelClosed() const;

    QString m_patientId;
    QString m_patientName;
    PatientDocumentsView m_view;
    bool m_rendered = false;
    std::vector<PatientDocument> m_shown;
    QVBoxLayout *m_column = nullptr;
    QAbstractButton *m_add = nullptr;
    DocumentRowsView *m_rows = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_blocked = nullptr;
    bool m_followsPanel = false;
};

}  // namespace navira
