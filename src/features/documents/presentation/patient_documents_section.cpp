/*
 * Shows one patient's documents, merging the locally staged ones with the clinic's list, and lets
 * the user add or discard. The provider listeners lead to one function that reads the sources
 * afresh into a view value, and rendering rebuilds the widgets when that value differs from the
 * last one drawn. The shown documents are kept beside the painted rows in the same order, which is
 * how a clicked row index finds its document. Once the surrounding panel closes, the subscriptions
 * end and late answers are ignored.
 */
#include "features/documents/presentation/patient_documents_section.h"

#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "features/documents/application/document_providers.h"
#include "features/documents/documents_texts.h"
#include "features/documents/presentation/add_document_dialog.h"
#include "features/documents/presentation/document_rows_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace navira {

namespace texts = documents_texts;

namespace {

// The permission is listened to and read through this same key, so a change to it reaches the add
// button.
const QString kRegisterFile = QStringLiteral("RegisterPatientFile");

// A failed delivery gets the alert, one still on its way (local or staged) the clock, and the
// remaining states the plain file glyph.
NvGlyphId documentGlyph(const PatientDocument &document)
{
    if (document.delivery == DeskDocumentDelivery::failed)
        return NvGlyphId::Alert;
    if (document.delivery == DeskDocumentDelivery::local
        || document.delivery == DeskDocumentDelivery::staged)
        return NvGlyphId::Time;
    return NvGlyphId::FileText;
}

DocumentRowLine documentRowLine(const PatientDocument &document)
{
    const DocumentStatus status = documentStatusOf(document);
    DocumentRowLine row;
    row.glyph = documentGlyph(document);
    row.color = status.color;
    row.name = document.fileName;
    QStringList parts{documentCategoryLabel(document.categoryCode),
                      formatFileSize(document.sizeBytes),
                      PersianDateTime::jalaliDate(document.createdAt)};
    // The status text is optional; adding it only when present avoids a dangling separator at the
    // end of the detail line.
    if (status.text)
        parts << *status.text;
    row.detail = parts.join(texts::kJoin);
    row.error = document.errorText;
    // Leaving the glyph unset is what keeps the row without a button, so documents that cannot be
    // discarded offer none.
    if (document.canDiscard()) {
        row.actionGlyph = NvGlyphId::Delete;
        row.actionTip = texts::kDiscard;
    }
    return row;
}

// Gives the awaited discard a bool result for the caller's success callback. The id is taken by
// value because the coroutine may outlive the caller's string; the container is a reference and
// must stay alive until it completes.
QCoro::Task<bool> discardDocument(state::ProviderContainer &container, QString documentId)
{
    co_await discardPatientDocument(container, std::move(documentId));
    co_return true;
}

}  // namespace

// Puts local documents first, then the clinic's. Uploaded local ones are skipped, so a document
// that is in both lists after its upload is not shown twice. Clinic rows count only once that list
// has loaded, and archived ones are left out. With one staged and one uploaded local document and
// two clinic ones, one of them archived, the result has two rows.
std::vector<PatientDocument> patientDocumentRows(const PatientDocumentsView &view)
{
    std::vector<PatientDocument> rows;
    if (view.local) {
        for (const PatientDocument &document : *view.local) {
            if (document.delivery != DeskDocumentDelivery::uploaded)
                rows.push_back(document);
        }
    }
    if (view.clinicRead == ClinicDocumentsRead::loaded) {
        for (const PatientDocument &document : view.clinic) {
            if (!document.archived)
                rows.push_back(document);
        }
    }
    return rows;
}

PatientDocumentsSection::PatientDocumentsSection(state::ProviderContainer &container,
                                                 QString patientId,
                                                 QString patientName,
                                                 QWidget *parent)
    : DeskScreen(container, parent)
    , m_patientId(std::move(patientId))
    , m_patientName(patientName.trimmed().isEmpty() ? texts::kPatientFallback
                                                    : std::move(patientName))
{
    setAccessibleName(texts::kDocuments);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    // Draws the header and a line of text at once, before any source has been read.
    render(PatientDocumentsView{});
}

void PatientDocumentsSection::bind()
{
    listen(stagedPatientDocumentsProvider(m_patientId), [this](auto &&...) { applySources(); });
    listen(clinicPatientDocumentsProvider(m_patientId), [this](auto &&...) { applySources(); });
    listen(deskMayProvider(kRegisterFile), [this](auto &&...) { applySources(); });
    // Draws what the providers already hold, without waiting for a first change.
    applySources();
}

void PatientDocumentsSection::showEvent(QShowEvent *event)
{
    // The section's subscriptions are its own, not its panel's: they end as the panel closes, so
    // the clinic's list answered late (while the panel slides away, or its window is being torn
    // down) rebuilds nothing.
    if (!m_followsPanel) {
        if (DeskOverlayRoute *route = DeskOverlayRoute::of(this)) {
            m_followsPanel = true;
            // The route may outlive the section, so the callback holds a guarded pointer and does
            // nothing once the section is gone.
            route->onClosed([self = QPointer<PatientDocumentsSection>(this)](const QVariant &) {
                if (self)
                    self->end();
            });
        }
    }
    DeskScreen::showEvent(event);
}

bool PatientDocumentsSection::panelClosed() const
{
    const DeskOverlayRoute *route = DeskOverlayRoute::of(this);
    return route && route->isClosed();
}

// Reads all the sources whichever one changed, so the view is always built from their current
// state.
void PatientDocumentsSection::applySources()
{
    if (panelClosed())
        return;
    PatientDocumentsView next;
    const state::AsyncValue<std::vector<PatientDocument>> &local
        = container().read(stagedPatientDocumentsProvider(m_patientId));
    if (local.value())
        next.local = *local.value();
    const state::AsyncValue<std::vector<PatientDocument>> &clinic
        = container().read(clinicPatientDocumentsProvider(m_patientId));
    // An error is checked first and wins even if a value is present. A value whose provider is
    // still loading is not taken either, and the read state then keeps its default.
    if (clinic.hasError()) {
        next.clinicRead = ClinicDocumentsRead::failed;
    } else if (clinic.value() && !clinic.isLoading()) {
        next.clinicRead = ClinicDocumentsRead::loaded;
        next.clinic = *clinic.value();
    }
    next.mayAdd = container().read(deskMayProvider(kRegisterFile));
    render(next);
}

void PatientDocumentsSection::render(const PatientDocumentsView &view)
{
    // An equal view keeps the existing widgets. The flag lets the very first call through, when
    // the view may equal the default one.
    if (m_rendered && view == m_view)
        return;
    m_view = view;
    m_rendered = true;
    // Taking an item out of the layout leaves its widget alive, so both are disposed of
    // separately. The widget is deleted later because this may run inside one of its own signals,
    // and hidden now so that it does not linger on screen until then.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These pointed at widgets now due for deletion, and not each of them is created again below.
    m_add = nullptr;
    m_rows = nullptr;
    m_note = m_blocked = nullptr;
    const AppThemeData &theme = AppTheme::current();

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(
        deskPlainLabel(texts::kDocuments, theme.labelLarge, &DeskColors::deskTextLabel, header));
    headerRow->addStretch(1);
    if (view.mayAdd) {
        auto *add = new DeskGlyphButton(NvGlyphId::Plus, texts::kAddDocument, 16, header);
        add->setAccessibleName(texts::kAddDocument);
        m_add = add;
        headerRow->addWidget(hostedGlyphButton(add));
        connect(add, &QAbstractButton::clicked, this, [this] {
            // The number of added documents is not needed here, hence the empty callback.
            run(openAddDocumentDialog(this, container(), m_patientId, m_patientName), [](int) {});
        });
    }
    m_column->addWidget(header);

    // Must be stored together with the rows built from it below, since a clicked index is looked
    // up in this list.
    m_shown = patientDocumentRows(view);
    if (m_shown.empty()) {
        // A failed clinic read is reported first, then reading while either source is outstanding.
        // "No documents" appears only when both have answered and nothing is left to show.
        const QString line = view.clinicRead == ClinicDocumentsRead::failed
                                 ? texts::kClinicListFailed
                             : view.clinicRead == ClinicDocumentsRead::loading || !view.local
                                 ? texts::kReading
                                 : texts::kNoDocuments;
        m_note = deskPlainLabel(line, theme.bodySmall, &DeskColors::deskTextMuted, this);
        m_column->addWidget(m_note);
        return;
    }
    std::vector<DocumentRowLine> lines;
    lines.reserve(m_shown.size());
    bool waiting = false;
    for (const PatientDocument &document : m_shown) {
        lines.push_back(documentRowLine(document));
        // One waiting document is enough for the line below the list, which is shown once however
        // many there are.
        waiting = waiting || document.waitingBehindFailures;
    }
    m_rows = new DocumentRowsView(this);
    m_rows->setRows(std::move(lines));
    connect(
        m_rows, &DocumentRowsView::actionClicked, this, [this](int index) { discardAt(index); });
    m_column->addWidget(m_rows);
    if (waiting) {
        m_blocked
            = deskPlainLabel(texts::kBlockedLine, theme.bodySmall, &DeskColors::deskWarn, this);
        m_blocked->setWordWrap(true);
        m_column->addWidget(m_blocked);
    }
    // Local documents stay visible when the clinic's list fails, so the failure is noted beneath
    // them.
    if (view.clinicRead == ClinicDocumentsRead::failed) {
        m_note = deskPlainLabel(
            texts::kClinicListFailedBeside, theme.bodySmall, &DeskColors::deskWarn, this);
        m_note->setWordWrap(true);
        m_column->addWidget(m_note);
    }
}

// Checks the index and the permission to discard again against the current list, and ignores the
// click if either does not hold.
void PatientDocumentsSection::discardAt(int index)
{
    if (index < 0 || index >= int(m_shown.size()) || !m_shown[std::size_t(index)].canDiscard())
        return;
    run(
        discardDocument(container(), m_shown[std::size_t(index)].id),
        [](bool) {},
        [this](std::exception_ptr failure) {
            // Success needs no message of its own; a failure is shown as a toast and the rows are
            // left as they are.
            DeskSaveToast::showFailure(this, failure, texts::kDiscardFailed);
        });
}

}  // namespace navira
