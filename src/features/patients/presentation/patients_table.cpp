/*
 * Shows one page of patients as a table and turns clicks on it into signals. The model takes rows,
 * selection and sort together in setPage(), and the header and delegate read them back from it
 * whenever they paint. Each row's status, selection and hover give a target look, which the view
 * blends per patient id, so a blend carries over to a new page that still lists the patient.
 * Clicks change neither selection nor sort here: the view emits the request, and the table shows
 * the outcome once setPage() is called again. The surrounding frame stacks the view with an
 * optional empty state.
 */
#include "features/patients/presentation/patients_table.h"

#include "core/l10n/file_number_format.h"

#include "core/domain/patient_status_ui.h"
#include "core/l10n/money_format.h"
#include "core/l10n/phone_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "features/patients/patients_texts.h"
#include "features/patients/presentation/patient_badges.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextOption>

namespace navira {

namespace texts = patients_texts;

namespace {

constexpr int kCheckboxSize = 16;
// A discharged or archived patient's row, unless the pointer is over it.
constexpr double kDimmedOpacity = 0.55;

// The order must match PatientsTableModel::Column, because header and delegate index this vector
// by section number: phone is 3, so its entry stands fourth. A new column needs a place in both
// and a case in cell().
std::vector<DeskListColumn> tablePatientColumns()
{
    const auto flex = [](const char *label, int share, bool ltr = false) {
        DeskListColumn column;
        column.label = texts::text(label);
        column.flex = share;
        column.ltr = ltr;
        return column;
    };
    // A null label leaves the head's text empty, as for the checkbox column, where the header
    // paints a box instead.
    const auto fixed = [](const char *label, int width) {
        DeskListColumn column;
        column.label = label ? texts::text(label) : QString();
        column.width = width;
        return column;
    };
    return {fixed(nullptr, 32),
            flex(texts::kHeadFileNumber, 2, true),
            flex(texts::kHeadName, 3),
            flex(texts::kHeadPhone, 2, true),
            fixed(texts::kHeadAge, 108),
            flex(texts::kHeadTherapist, 2),
            fixed(texts::kHeadStatus, 134),
            flex(texts::kHeadBalance, 2),
            flex(texts::kHeadLastAppointment, 2, true),
            flex(texts::kHeadNextAppointment, 2, true),
            flex(texts::kHeadCreatedAt, 2, true),
            fixed(texts::kHeadSync, 96)};
}

// Trims only for the test and returns the text as it came: three spaces become the dash, while a
// name with a trailing space keeps it.
QString tableOrDash(const QString &text)
{
    return text.trimmed().isEmpty() ? texts::text(texts::kDash) : text;
}

QString tableInstantText(const std::optional<Instant> &at)
{
    return at ? PersianDateTime::jalaliDateTimeIsolated(*at) : texts::text(texts::kDash);
}

// A code that parses to no status equals neither value, so such a row keeps its full opacity.
bool tableIsDimmedStatus(const QString &code)
{
    const std::optional<PatientStatusUi> status = parsePatientStatus(code);
    return status == PatientStatusUi::discharged || status == PatientStatusUi::archived;
}

// A square checkbox in the theme's colours, ticked or not.
void tablePaintCheckbox(
    QPainter &p, const QRect &box, bool checked, bool enabled, const DeskColors &colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplies the painter's current opacity instead of replacing it, so fading adds to what the
    // caller has set: 1.0 becomes 0.4.
    if (!enabled)
        p.setOpacity(p.opacity() * 0.4);
    const QRectF square = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.deskAccent());
        p.drawRoundedRect(square, 4, 4);
        nvPaintGlyph(
            p, square.adjusted(1, 1, -1, -1), nvGlyph(NvGlyphId::Check), colors.deskSurface());
    } else {
        p.setPen(QPen(colors.deskBorderStrong(), 1.5));
        p.setBrush(colors.deskSurface());
        p.drawRoundedRect(square, 4, 4);
    }
    p.restore();
}

// QRect::center() rounds down for even sizes, and the + 1 makes up for it. In a 32 px span from 0
// the centre is 15, so the box starts at 15 - 8 + 1 = 8 and leaves 8 px on both sides.
QRect tableCheckboxIn(const QRect &cell)
{
    return QRect(cell.center().x() - kCheckboxSize / 2 + 1,
                 cell.center().y() - kCheckboxSize / 2 + 1,
                 kCheckboxSize,
                 kCheckboxSize);
}

// Paints all heads itself from the model's columns and sort, and takes only the section geometry
// from QHeaderView. The view is also its parent, so the kept pointer lives as long as the header
// does.
class PatientsHeader : public QHeaderView
{
public:
    explicit PatientsHeader(PatientsTableView *view)
        : QHeaderView(Qt::Horizontal, view), m_view(view)
    {
        // A header created by hand is not clickable by default, and without this sectionClicked,
        // which drives sorting and the page checkbox, would not be emitted.
        setSectionsClickable(true);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setMouseTracking(true);
    }
    QSize sizeHint() const override
    {
        return {QHeaderView::sizeHint().width(), m_view->headerHeight()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        QPainter p(viewport());
        p.fillRect(QRect(0, viewport()->height() - 1, viewport()->width(), 1),
                   colors.deskBorderSoft());
        const PatientsTableModel *model = m_view->patientsModel();
        DeskTextStyle style = AppTheme::current().labelMedium;
        style.axisWeight = 580;
        for (int section = 0; section < count(); ++section) {
            // The viewport position already accounts for scrolling and for a right-to-left layout,
            // so no mirroring is needed here.
            const QRect cell(sectionViewportPosition(section), 0, sectionSize(section), height());
            // The same inset the delegate uses for the cells, which keeps the heads in line with
            // the values below them.
            const QRect box = m_view->cellContentRect(cell, section);
            if (section == PatientsTableModel::check) {
                // Ticked only when the whole page is selected, so a partial selection looks
                // unticked. With no rows the box is faded, and a click on it is ignored.
                tablePaintCheckbox(
                    p, tableCheckboxIn(box), model->pageSelected(), model->rowCount() > 0, colors);
                continue;
            }
            const DeskListColumn &column = model->columns()[std::size_t(section)];
            const std::optional<PatientSortField> field = PatientsTableModel::sortFieldOf(section);
            // Each sortable column has a field of its own, so at most one head is active.
            const bool active = field && model->sort() && model->sort()->field == *field;
            DeskTextStyle shown = style;
            if (active)
                shown.axisWeight = 700;
            p.setFont(shown.font());
            p.setPen(active ? colors.deskAccent() : colors.deskTextMuted());
            QRect textBox = box;
            if (field) {
                // The glyph at the head's end: an arrow for the active sort, else the neutral one.
                const NvGlyphId glyph = !active ? NvGlyphId::Select
                                        : model->sort()->direction == SortDirection::asc
                                            ? NvGlyphId::ArrowUp
                                            : NvGlyphId::ArrowDown;
                const int size = 14;
                // Measured with the painter's current font, so setFont() has to come first: the
                // active head's heavier weight changes the width.
                const int textWidth = p.fontMetrics().horizontalAdvance(column.label);
                const bool rtl = layoutDirection() == Qt::RightToLeft;
                // Puts the glyph 4 px past the label, but never beyond the box. Left to right, in
                // a box from 0 to 99, a 40 px label gives min(85, 44) = 44 and a 90 px one min(85,
                // 94) = 85. Right to left, the 40 px label gives max(0, 99 - 40 - 4 - 14) = 41.
                const int x = rtl ? std::max(box.left(), box.right() - textWidth - 4 - size)
                                  : std::min(box.right() - size, box.left() + textWidth + 4);
                nvPaintGlyph(p,
                             QRectF(x, box.center().y() - size / 2.0, size, size),
                             nvGlyph(glyph),
                             active ? colors.deskAccent() : colors.deskTextMuted());
                // The ltr flag is meant for the column's values, not for its label. It is cleared
                // on a copy, since the rows still read the model's column.
                DeskListColumn plain = column;
                plain.ltr = false;
                paintDeskListText(p, textBox, column.label, plain, layoutDirection());
                continue;
            }
            DeskListColumn plain = column;
            plain.ltr = false;
            paintDeskListText(p, textBox, column.label, plain, layoutDirection());
        }
    }

private:
    PatientsTableView *m_view;
};

// Paints cell by cell, and each cell fills its own piece of the row's tint. The look therefore
// depends on the row alone, never on the column, or the row would show in patches.
class PatientsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // Hover, layout direction and row looks all come from the view, so on another kind of
        // widget nothing is painted.
        const auto *view = qobject_cast<const PatientsTableView *>(option.widget);
        if (!view)
            return;
        const PatientsTableModel *model = view->patientsModel();
        const PatientListItem &item = model->rows()[std::size_t(index.row())];
        const DeskColors colors(view);
        const QRect cell = option.rect;
        const bool hovered = index.row() == view->hoveredRow();
        const std::optional<PatientStatusUi> status = parsePatientStatus(item.status);
        // The first match wins: selection, then hover, then status. A selected terminated row
        // shows the accent, not the danger colour; a row matching none keeps the look's default
        // background.
        DeskRowLook target;
        if (model->isSelected(index.row()))
            target.background = colors.deskAccentBg();
        else if (hovered)
            target.background = colors.deskHover();
        else if (status == PatientStatusUi::terminated)
            target.background = colors.deskDangerBg();
        else if (status == PatientStatusUi::onHold)
            target.background = colors.deskCautionBg();
        // Hover lifts the dimming but selection does not: a selected archived row has the accent
        // background with its contents at 0.55.
        if (tableIsDimmedStatus(item.status) && !hovered)
            target.opacity = kDimmedOpacity;
        // Each cell of a row asks with the same target, and gets back the blended look of the
        // moment, not necessarily the target itself.
        const DeskRowLook look = view->rowLook(index.row(), target);
        p->save();
        if (look.background.isValid())
            p->fillRect(cell, look.background);
        p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), colors.deskBorder());
        // Set only after the background and the bottom line are filled, so the dimming touches the
        // cell's contents and not the tint or the grid.
        p->setOpacity(look.opacity);
        const DeskListColumn &column = model->columns()[std::size_t(index.column())];
        const QRect box = view->cellContentRect(cell, index.column());
        if (index.column() == PatientsTableModel::check) {
            tablePaintCheckbox(
                *p, tableCheckboxIn(box), model->isSelected(index.row()), true, colors);
            p->restore();
            return;
        }
        const DeskListCell content = model->cell(index.row(), index.column());
        if (content.badgeLook) {
            // A badge larger than the cell is cut to it: 200 by 24 in a box of 120 by 30 becomes
            // 120 by 24, placed at the leading edge.
            const QSize size = DeskBadge::sizeFor(*content.badgeLook).boundedTo(box.size());
            const QRect badge = QStyle::alignedRect(
                view->layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter, size, box);
            DeskBadge::paint(*p, badge, *content.badgeLook, view->layoutDirection());
            p->restore();
            return;
        }
        // Recognises an empty value by comparing with the dash text, so cell() must use that same
        // text. A balance that reaches this line is the plain "no balance" text, since amounts
        // owed are badges and have returned above.
        const bool dim = content.text == texts::text(texts::kDash)
                         || (index.column() == PatientsTableModel::balance && item.balance <= 0);
        // The bundled font's digits are of one width already, so file numbers line up.
        p->setFont(AppTheme::current().bodyMedium.font());
        p->setPen(dim ? colors.deskTextDim() : colors.deskTextBody());
        paintDeskListText(*p, box, content.text, column, view->layoutDirection());
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const auto *view = qobject_cast<const DeskListView *>(option.widget);
        // The width is left at 0 because columns get theirs from the column list; only the height
        // counts.
        return {0, view ? view->rowHeight() : 46};
    }
};

}  // namespace

PatientsTableModel::PatientsTableModel(QObject *parent)
    : DeskListModel(tablePatientColumns(), parent)
{}

// All three parts change inside one reset, so no listener sees new rows with the old selection.
// The reset also makes the view forget the looks of patients who left the page.
void PatientsTableModel::setPage(std::vector<PatientListItem> rows,
                                 QStringList selected,
                                 std::optional<PatientSort> sort)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_selected = std::move(selected);
    m_sort = sort;
    endResetModel();
}

bool PatientsTableModel::isSelected(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_selected.contains(m_rows[std::size_t(row)].id);
}

bool PatientsTableModel::pageSelected() const
{
    // Without this an empty page would pass the loop below and count as fully selected.
    if (m_rows.empty())
        return false;
    for (const PatientListItem &item : m_rows) {
        if (!m_selected.contains(item.id))
            return false;
    }
    return true;
}

// The table is flat, so a valid parent, which would be a cell, has no children.
int PatientsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Both the header's sort glyph and the click handling ask here, so a column added to this switch
// gets both at once.
std::optional<PatientSortField> PatientsTableModel::sortFieldOf(int column)
{
    switch (column) {
        case balance:
            return PatientSortField::balance;
        case lastAppointment:
            return PatientSortField::lastAppointment;
        case nextAppointment:
            return PatientSortField::nextAppointment;
        case createdAt:
            return PatientSortField::createdAt;
        default:
            return std::nullopt;
    }
}

// The row is not checked against the page, so callers must pass one below rowCount(). An unknown
// column gives an empty cell.
DeskListCell PatientsTableModel::cell(int row, int column) const
{
    const PatientListItem &item = m_rows[std::size_t(row)];
    switch (column) {
        case check:
            return DeskListCell(isSelected(row) ? texts::text(texts::kSelectRow) : QString());
        case fileNumber:
            return tableOrDash(
                FileNumberFormat::display(item.fileNumber, item.id).value_or(QString()));
        case name:
            return tableOrDash(item.displayName);
        case phone:
            // The same test as in cellClicked(), so a phone shown as a dash is never copied.
            return item.phone && !item.phone->trimmed().isEmpty()
                       ? PhoneFormat::display(item.phone->trimmed())
                       : texts::text(texts::kDash);
        case age:
            return DeskListCell::badge(patientAgeBadgeLook(item.isMinor, nullptr));
        case therapist:
            return tableOrDash(item.primaryTherapistName.value_or(QString()));
        case status:
            return DeskListCell::badge(patientStatusBadgeLook(item.status, nullptr));
        case balance: {
            // The overflow flag outranks the number, which can't be relied on then: 0 or -5 gives
            // the "no balance" text, but -5 with the flag set gives a badge whose sum is formatted
            // from no value.
            if (item.balance <= 0 && !item.balanceOverflowed)
                return texts::text(texts::kNoBalance);
            DeskBadge::Look look;
            look.label = MoneyFormat::groupedSum(
                item.balanceOverflowed ? std::nullopt : std::optional<qint64>(item.balance));
            const DeskColors colors(nullptr);
            look.color = colors.deskCaution();
            look.background = colors.deskCautionBg();
            return DeskListCell::badge(look);
        }
        case lastAppointment:
            return tableInstantText(item.lastAppointmentAt);
        case nextAppointment:
            return tableInstantText(item.nextAppointmentAt);
        case createdAt:
            return tableInstantText(item.createdAt);
        case sync:
            return DeskListCell::badge(DeskSyncBadge::lookOf(item.syncState));
        default:
            return DeskListCell();
    }
}

QVariant PatientsTableModel::data(const QModelIndex &index, int role) const
{
    // Adds the tick to the roles of the base model for code that asks through data(); the delegate
    // calls isSelected() directly.
    if (index.isValid() && index.column() == check && role == Qt::CheckStateRole)
        return isSelected(index.row()) ? Qt::Checked : Qt::Unchecked;
    return DeskListModel::data(index, role);
}

// Installs the header and delegate, then connects model resets and clicks. Row looks repaint the
// whole viewport while they blend, because they are kept by patient id and not by position.
PatientsTableView::PatientsTableView(PatientsTableModel *model, QWidget *parent)
    : DeskListView(parent), m_model(model)
{
    auto *header = new PatientsHeader(this);
    setHorizontalHeader(header);
    header->setFixedHeight(headerHeight());
    setItemDelegate(new PatientsDelegate(this));
    setListModel(model);
    m_looks = std::make_unique<DeskRowLooks>([this] { viewport()->update(); }, 160, deskEaseOut);
    // A new page keeps the changes of the patients still on it.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // Going from patients A, B, C to B, D keeps only B's look, so the store does not grow with
        // each page visited.
        QSet<QString> shown;
        for (const PatientListItem &item : m_model->rows())
            shown.insert(item.id);
        m_looks->keepOnly(shown);
    });
    connect(this, &QAbstractItemView::clicked, this, &PatientsTableView::cellClicked);
    // Signals carry only what was clicked: pageToggled() has no new state and sortClicked() no
    // direction, so the receiver works those out.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == PatientsTableModel::check) {
            if (m_model->rowCount() > 0)
                emit pageToggled();
            return;
        }
        if (const std::optional<PatientSortField> field = PatientsTableModel::sortFieldOf(section))
            emit sortClicked(*field);
    });
}

QRect PatientsTableView::cellRect(int row, int column) const
{
    return visualRect(m_model->index(row, column));
}

// A row outside the page gets its target back at once and leaves no entry among the looks.
DeskRowLook PatientsTableView::rowLook(int row, const DeskRowLook &target) const
{
    if (row < 0 || row >= int(m_model->rows().size()))
        return target;
    return m_looks->lookOf(m_model->rows()[std::size_t(row)].id, target);
}

std::optional<DeskRowLook> PatientsTableView::shownRowLook(int row) const
{
    if (row < 0 || row >= int(m_model->rows().size()))
        return std::nullopt;
    return m_looks->shownLook(m_model->rows()[std::size_t(row)].id);
}

QRect PatientsTableView::checkboxRect(int row) const
{
    return tableCheckboxIn(
        cellContentRect(cellRect(row, PatientsTableModel::check), PatientsTableModel::check));
}

// Repeats the geometry of the header's paintEvent(), so a change to where the box is painted has
// to be made in both.
QRect PatientsTableView::headerCheckboxRect() const
{
    const QHeaderView *header = horizontalHeader();
    const QRect cell(header->sectionViewportPosition(PatientsTableModel::check),
                     0,
                     header->sectionSize(PatientsTableModel::check),
                     header->height());
    return tableCheckboxIn(cellContentRect(cell, PatientsTableModel::check));
}

void PatientsTableView::cellClicked(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= int(m_model->rows().size()))
        return;
    // Taken by value: a slot connected to the signals below may call setPage(), which replaces the
    // rows and would leave a reference dangling.
    const PatientListItem item = m_model->rows()[std::size_t(index.row())];
    if (index.column() == PatientsTableModel::check) {
        // Sends the state wanted, not the present one: a click on a selected row emits false.
        emit rowToggled(item.id, !m_model->isSelected(index.row()));
        return;
    }
    if (index.column() == PatientsTableModel::phone && item.phone
        && !item.phone->trimmed().isEmpty()) {
        // The cell shows PhoneFormat::display(), while the clipboard and the signal both get the
        // ascii() form.
        const QString ascii = PhoneFormat::ascii(item.phone->trimmed());
        deskClipboard().setText(ascii);
        emit phoneCopied(ascii);
        return;
    }
    emit opened(item.id);
}

// The view's constructor takes the model, which works because m_model is declared before m_view
// and members are initialised in that order.
PatientsTable::PatientsTable(QWidget *parent)
    : QFrame(parent)
    , m_model(new PatientsTableModel(this))
    , m_view(new PatientsTableView(m_model, this))
    , m_stack(new QStackedLayout(this))
{
    // Leaves the outermost pixel free, where paintEvent() draws the border; the view would cover
    // it otherwise.
    m_stack->setContentsMargins(1, 1, 1, 1);
    m_stack->addWidget(m_view);
    setAutoFillBackground(false);
}

// Takes over the widget: the next call removes it and schedules its deletion, so callers must not
// use it after that. Null brings the table back.
void PatientsTable::setEmptyState(QWidget *empty)
{
    if (m_empty) {
        m_stack->removeWidget(m_empty);
        // Deferred to the event loop, so a handler of the empty state's own button can still be
        // running when it is replaced.
        m_empty->deleteLater();
    }
    m_empty = empty;
    if (m_empty) {
        m_stack->addWidget(m_empty);
        // The layout keeps its current widget when another is added, so the switch has to be
        // explicit.
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_view);
    }
}

bool PatientsTable::showsEmptyState() const
{
    return m_empty && m_stack->currentWidget() == m_empty;
}

void PatientsTable::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel inset puts a 1 px pen exactly on the edge pixels: at a width of 200 the path
    // runs from 0.5 to 199.5 and the stroke fills 0 to 1 and 199 to 200.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(frame, colors.deskSurface());
    p.setPen(QPen(colors.deskBorder(), 1));
    p.drawPath(frame);
}

}  // namespace navira
