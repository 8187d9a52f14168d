/*
 * Lets the user choose a category, files and a note for one patient, and stages the files through
 * DocumentActions. Paths from the file picker and from the scanner folder meet in adopt, which
 * adds them to m_picked; showPicked rebuilds the rows and the state of the add button from that
 * list, so it has to run after each change to m_picked or m_busy. submit locks the form, runs
 * stageEach and then either closes the dialog or leaves the files not yet staged for another try.
 * m_added counts the staged files over all tries and is the dialog's result.
 */
#include "features/documents/presentation/add_document_dialog.h"

#include "core/config/secret_store.h"
#include "core/files/staged_file_store.h"
#include "core/forms/desk_submit_button.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "features/documents/application/document_providers.h"
#include "features/documents/documents_texts.h"
#include "features/documents/presentation/document_rows_view.h"
#include "foundation/platform/file_selector.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace navira {

namespace texts = documents_texts;

// How an adding run ended: the files staged, in order, and the failure that stopped it. Outside
// the anonymous namespace: the guarded task that carries it is a template of another module.
struct AddRunOutcome
{
    QStringList staged;
    // Null when every file was staged. Otherwise the file that failed and those after it are
    // missing from `staged`.
    std::exception_ptr failure;
};

namespace {

// In pixels; a longer list scrolls inside this height instead of stretching the dialog.
constexpr int kPickedListMaxHeight = 180;

// One category: filled in the accent colour when selected, quiet otherwise.
class DocumentCategoryChip : public QAbstractButton
{
public:
    // QAbstractButton draws nothing of its own: the text, font and checked state are read back by
    // sizeHint and paintEvent.
    DocumentCategoryChip(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(AppTheme::current().labelMedium.font());
    }

    QSize sizeHint() const override
    {
        // Leaves 12 pixels on each side of the text, so a label 50 wide makes a chip of 74 by 30.
        // The corner radius of 15 in paintEvent is half that height and gives round ends; change
        // them together.
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 24, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DeskColors colors(this);
        // Set before anything is drawn, because opacity affects what is painted after it.
        if (!isEnabled())
            painter.setOpacity(0.55);
        // A one-pixel outline is centred on its path. The half-pixel inset makes it cover whole
        // pixels and keeps it from being cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(isChecked() ? QPen(colors.deskAccent()) : QPen(colors.deskBorder()));
        painter.setBrush(isChecked() ? colors.deskAccent() : colors.deskSurfaceSubtle());
        painter.drawRoundedRect(box, 15, 15);
        painter.setPen(isChecked() ? colors.deskSurface() : colors.deskTextBody());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus())
            deskPaintFocusRing(painter, box, 15);
    }
};

QString categoryLabel(DeskDocumentCategory category)
{
    return documentCategoryLabel(documentCategoryCode(category));
}

// These just filter what the picker offers. DocumentActions::stage checks the type and the first
// bytes itself, so a file that gets past the filter is still refused there.
std::vector<QString> fileDialogExtensions()
{
    return {QStringLiteral("pdf"),
            QStringLiteral("jpg"),
            QStringLiteral("jpeg"),
            QStringLiteral("png"),
            QStringLiteral("webp"),
            QStringLiteral("heic"),
            QStringLiteral("heif")};
}

// Takes the selector by shared pointer so that the coroutine owns it while the system dialog is
// open; pickFiles, which made it, has returned by then.
QCoro::Task<QStringList> pickDocumentFiles(std::shared_ptr<platform::FileSelector> selector)
{
    platform::FileTypeGroup group;
    group.label = texts::kTypeGroup;
    for (const QString &extension : fileDialogExtensions())
        group.extensions << extension;
    std::vector<platform::FileTypeGroup> groups;
    groups.push_back(std::move(group));
    platform::FileDialogOptions options;
    co_return co_await selector->openFiles(std::move(groups), std::move(options));
}

QCoro::Task<std::optional<QString>> pickScanFolder(std::shared_ptr<platform::FileSelector> selector)
{
    platform::FileDialogOptions options;
    co_return co_await selector->pickFolder(std::move(options));
}

// Stages the files one after the other and stops at the first failure. It holds nothing of the
// dialog: closed meanwhile, the run still goes on to its end.
QCoro::Task<AddRunOutcome> stageEach(std::shared_ptr<DocumentActions> actions,
                                     DeskDocumentCategory category,
                                     QString note,
                                     QString patientId,
                                     QStringList paths)
{
    // With three files of which the second fails, `staged` holds the first, `failure` is set and
    // the third is not tried.
    AddRunOutcome outcome;
    for (const QString &path : paths) {
        try {
            co_await actions->stage(category, note, patientId, path);
        } catch (...) {
            // Kept as a value instead of thrown on, because an exception would lose the list of
            // files already staged, which submit needs.
            outcome.failure = std::current_exception();
            break;
        }
        outcome.staged << path;
    }
    co_return outcome;
}

}  // namespace

QStringList scannedDocumentsIn(const QString &folder)
{
    // Looks at the folder itself, not at its subfolders, and judges files by name alone; their
    // content is checked when they are staged.
    QStringList found;
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (StagedFileStore::mimeTypeFor(entry.fileName()))
            found << entry.absoluteFilePath();
    }
    // Plain text order of the full paths, so "scan10.pdf" comes before "scan2.pdf".
    std::sort(found.begin(), found.end());
    return found;
}

// Builds the form from top to bottom and connects the signals once the widgets exist. The closing
// setBusy(false) touches the chips, buttons, note and list, so it must stay last; it also leaves
// the add button disabled, as nothing is picked yet. A blank patient name is replaced by the
// fallback text.
AddDocumentDialog::AddDocumentDialog(state::ProviderContainer &container,
                                     QString patientId,
                                     QString patientName,
                                     QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_patientId(std::move(patientId))
    , m_patientName(patientName.trimmed().isEmpty() ? texts::kPatientFallback
                                                    : std::move(patientName))
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(texts::kAddDocument);
    setMaximumWidth(460);
    setMinimumWidth(420);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->addWidget(deskPlainLabel(texts::kAddDocument,
                                     deskStyleAt(theme.titleMedium, 15),
                                     &DeskColors::deskTextStrong,
                                     this));
    header->addStretch(1);
    auto *close = new DeskGlyphButton(NvGlyphId::Close, QString(), 18, this);
    close->setToolTip(texts::kClose);
    close->setAccessibleName(texts::kClose);
    m_close = close;
    header->addWidget(hostedGlyphButton(close));
    column->addLayout(header);
    column->addSpacing(4);
    QLabel *forLine = deskPlainLabel(texts::kForPrefix + m_patientName + texts::kForSuffix,
                                     theme.bodySmall,
                                     &DeskColors::deskTextMuted,
                                     this);
    forLine->setWordWrap(true);
    column->addWidget(forLine);
    column->addSpacing(14);

    column->addWidget(deskPlainLabel(
        texts::kDocumentType, deskStyleAt(theme.labelLarge, 13), &DeskColors::deskTextLabel, this));
    column->addSpacing(6);
    auto *chips = new QGridLayout;
    chips->setHorizontalSpacing(6);
    chips->setVerticalSpacing(6);
    auto *group = new QButtonGroup(this);
    // Checking one chip unchecks the others, and clicking the checked chip does not clear it, so
    // one category is always selected.
    group->setExclusive(true);
    int at = 0;
    for (const DeskDocumentCategory category : kDeskDocumentCategories) {
        auto *chip = new DocumentCategoryChip(categoryLabel(category), this);
        group->addButton(chip);
        // Four chips to a row: the sixth, with `at` at 5, lands in row 1, column 1.
        chips->addWidget(chip, at / 4, at % 4);
        // selectCategory finds a chip by its enum value, so kDeskDocumentCategories has to stay in
        // the order of the enum.
        m_chips.push_back(chip);
        connect(
            chip, &QAbstractButton::clicked, this, [this, category] { selectCategory(category); });
        ++at;
    }
    // Checks the chip without a `clicked` signal, so selectCategory does not run. The starting
    // value of m_category has to be this first category too.
    m_chips.front()->setChecked(true);
    column->addLayout(chips);
    column->addSpacing(14);

    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(8);
    auto *pickButton = new DeskGlyphButton(NvGlyphId::Attach, texts::kPickFiles, 16, this);
    pickButton->setProperty("deskOutlined", true);
    pickButton->setAccessibleName(texts::kPickFiles);
    m_pickFiles = pickButton;
    auto *scanButton = new DeskGlyphButton(NvGlyphId::FolderOpen, texts::kFromScanner, 16, this);
    scanButton->setProperty("deskOutlined", true);
    scanButton->setAccessibleName(texts::kFromScanner);
    m_scanner = scanButton;
    pickers->addWidget(hostedGlyphButton(pickButton), 1);
    pickers->addWidget(hostedGlyphButton(scanButton), 1);
    column->addLayout(pickers);
    column->addSpacing(8);

    m_error = deskPlainLabel(QString(), theme.bodySmall, &DeskColors::deskDanger, this);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    m_list = new DocumentRowsView;
    m_scroll = new QScrollArea(this);
    // The scroll area takes ownership of the list, which was made without a parent.
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumHeight(kPickedListMaxHeight);
    // The list sits on the dialog's card, not on a viewport of its own.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns this property on for the widget it is given.
    m_list->setAutoFillBackground(false);
    m_scroll->hide();
    column->addWidget(m_scroll);
    column->addSpacing(12);

    auto *noteCaption = new QHBoxLayout;
    noteCaption->addWidget(deskPlainLabel(
        texts::kNote, deskStyleAt(theme.labelLarge, 13), &DeskColors::deskTextLabel, this));
    noteCaption->addStretch(1);
    noteCaption->addWidget(
        deskPlainLabel(texts::kOptional, theme.bodySmall, &DeskColors::deskTextMuted, this));
    column->addLayout(noteCaption);
    column->addSpacing(6);
    m_note = new QPlainTextEdit(this);
    m_note->setAccessibleName(texts::kNote);
    // Tab moves on to the buttons instead of putting a tab character into the note.
    m_note->setTabChangesFocus(true);
    // The height follows the font, from one line to three: with a line spacing of 20 the field is
    // between 36 and 76 pixels high.
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(line + 16);
    m_note->setMaximumHeight(line * 3 + 16);
    column->addWidget(m_note);
    column->addSpacing(20);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    m_cancel = deskButton(texts::kCancel, DeskButtonKind::text, this);
    m_add = new DeskSubmitButton(texts::kAdd, "filled", this);
    m_add->setAccessibleName(texts::kAdd);
    footer->addWidget(m_cancel);
    footer->addWidget(m_add);
    column->addLayout(footer);

    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // Closing waits for a running add, whose files are not in m_added yet. Cancelling after a
        // partly failed try still reports the files that were staged.
        if (!m_busy)
            closeOverlay(m_added);
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            closeOverlay(m_added);
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] { submit(); });
    connect(pickButton, &QAbstractButton::clicked, this, [this] { pickFiles(); });
    connect(scanButton, &QAbstractButton::clicked, this, [this] { pickScannerFolder(); });
    connect(
        m_list, &DocumentRowsView::actionClicked, this, [this](int index) { removePicked(index); });
    setBusy(false);
}

QString AddDocumentDialog::errorLine() const
{
    // isHidden tells whether the label itself was hidden, so the line can be read even before the
    // dialog is on screen. isVisible would be false then.
    return m_error->isHidden() ? QString() : m_error->text();
}

void AddDocumentDialog::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void AddDocumentDialog::selectCategory(DeskDocumentCategory category)
{
    if (m_busy)
        return;
    m_category = category;
    // After a click the chip is already checked and this changes nothing; it matters when the
    // method is called directly.
    m_chips[std::size_t(category)]->setChecked(true);
}

void AddDocumentDialog::adopt(const QStringList &paths)
{
    // A new choice of files clears the message left by an earlier one.
    setError(QString());
    for (const QString &path : paths) {
        // Paths are compared as text, so the same file reached by another spelling is listed
        // twice. submit also tells files apart by this text.
        const bool known = std::any_of(
            m_picked.begin(), m_picked.end(), [&](const PickedFile &f) { return f.path == path; });
        if (known)
            continue;
        const QFileInfo info(path);
        // A path that is no longer a file is listed with size 0 and not dropped here; staging
        // refuses it with its own message.
        m_picked.push_back({path, info.fileName(), info.isFile() ? info.size() : 0});
    }
    showPicked();
}

void AddDocumentDialog::removePicked(int index)
{
    // Rows are built in the order of m_picked, so a row's index is also the file's index.
    if (m_busy || index < 0 || index >= int(m_picked.size()))
        return;
    m_picked.erase(m_picked.begin() + index);
    showPicked();
}

void AddDocumentDialog::showPicked()
{
    std::vector<DocumentRowLine> rows;
    rows.reserve(m_picked.size());
    for (const PickedFile &file : m_picked) {
        DocumentRowLine row;
        row.glyph = NvGlyphId::FileText;
        row.name = file.baseName;
        // A file of exactly the limit is not marked. The mark is information for the user: the
        // file stays in the list, the add button stays enabled, and refusing the file is left to
        // the staging.
        const bool over = file.sizeBytes > kStagedFileSizeLimit;
        row.detail = over ? texts::kOverLimit : formatFileSize(file.sizeBytes);
        row.color = over ? DocumentStatusColor::danger : DocumentStatusColor::muted;
        row.nameInColor = row.detailInColor = over;
        row.actionGlyph = NvGlyphId::Close;
        row.actionTip = texts::kRemoveFromList;
        row.actionEnabled = !m_busy;
        rows.push_back(std::move(row));
    }
    m_list->setRows(std::move(rows));
    m_scroll->setVisible(!m_picked.empty());
    // Measured after setRows, so that the hint is that of the new rows. A hint of 90 gives a
    // height of 92, while 300 is cut to 180 and scrolls.
    m_scroll->setFixedHeight(std::min(m_list->sizeHint().height() + 2, kPickedListMaxHeight));
    m_add->setEnabled(!m_busy && !m_picked.empty());
    updateGeometry();
}

void AddDocumentDialog::setBusy(bool busy)
{
    // Set first, because showPicked reads it for the remove buttons and for the add button.
    m_busy = busy;
    for (QAbstractButton *chip : m_chips)
        chip->setEnabled(!busy);
    m_pickFiles->setEnabled(!busy);
    m_scanner->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_close->setEnabled(!busy);
    m_note->setReadOnly(busy);
    m_add->setBusy(busy);
    // Comes last so that showPicked decides whether the add button is enabled: after a run it
    // needs both an idle dialog and at least one file.
    showPicked();
}

void AddDocumentDialog::pickFiles()
{
    if (m_busy)
        return;
    auto selector
        = std::make_shared<platform::FileSelector>(*container().read(platformChannelsProvider));
    // The picker does not make the dialog busy, so m_busy is tested again when the answer arrives.
    // Paths that come during an adding run are dropped, since the run has already taken its list.
    // An empty answer changes nothing.
    run(pickDocumentFiles(selector), [this](const QStringList &paths) {
        if (!paths.isEmpty() && !m_busy)
            adopt(paths);
    });
}

void AddDocumentDialog::pickScannerFolder()
{
    if (m_busy)
        return;
    auto selector
        = std::make_shared<platform::FileSelector>(*container().read(platformChannelsProvider));
    // The folder is checked again here because the answer comes later and the path may not be a
    // readable choice any more: none, an empty path or something that is not a folder is ignored.
    run(pickScanFolder(selector), [this](const std::optional<QString> &folder) {
        if (!folder || folder->isEmpty() || !QFileInfo(*folder).isDir() || m_busy)
            return;
        const QStringList found = scannedDocumentsIn(*folder);
        // Files picked before stay in the list when the folder has nothing to offer.
        if (found.isEmpty())
            setError(texts::kNoScannedFiles);
        else
            adopt(found);
    });
}

void AddDocumentDialog::submit()
{
    if (m_busy || m_picked.empty())
        return;
    QStringList paths;
    for (const PickedFile &file : m_picked)
        paths << file.path;
    // Locks the form before the run starts, so a second click ends at the check above and the
    // files are not staged twice.
    setBusy(true);
    run(stageEach(container().read(documentActionsProvider),
                  m_category,
                  m_note->toPlainText(),
                  m_patientId,
                  paths),
        [this](const AddRunOutcome &outcome) {
            // Added before the outcome is looked at, because a failed run may have staged some
            // files too. If a first try stages two of three files and a second the last one, the
            // toast and the result both say 3.
            m_added += int(outcome.staged.size());
            if (!outcome.failure) {
                DeskSaveToast::show(
                    this,
                    m_added == 1 ? texts::kAddedOne
                                 : PersianNumerals::toPersian(m_added) + texts::kAddedManySuffix);
                closeOverlay(m_added);
                return;
            }
            // What was staged leaves the list: trying again adds only the rest.
            std::erase_if(m_picked, [&](const PickedFile &file) {
                return outcome.staged.contains(file.path);
            });
            // Comes after the erase, because it redraws the list through showPicked; no separate
            // call is needed.
            setBusy(false);
            // The title goes by this try alone: a second try that stages nothing says so, even if
            // the first one added files.
            DeskSaveToast::showFailure(
                this,
                outcome.failure,
                outcome.staged.isEmpty() ? texts::kNotAdded : texts::kPartlyAdded);
        });
}

QCoro::Task<int> openAddDocumentDialog(QWidget *context,
                                       state::ProviderContainer &container,
                                       QString patientId,
                                       QString patientName)
{
    auto *dialog = new AddDocumentDialog(container, std::move(patientId), std::move(patientName));
    const QVariant result = co_await dialog->showDialog(context);
    // The result is the number of files staged over all tries. A dialog that ends without a result
    // counts as 0.
    co_return result.isValid() ? result.toInt() : 0;
}

}  // namespace navira
