/*
 * Lets a form pick one patient, either by searching or by registering a new one, and shows the
 * pick as a card. Typing opens the dropdown in its loading state and starts a debounce timer,
 * whose search replaces the list model's rows. The open, loading, may-register and
 * register-current flags are shared by all paths, and refreshDropdown turns them into what is
 * visible. A choice, a clear or a finished registration only calls m_onChanged; the card and the
 * search field swap when the host answers with setSelected. Keyboard focus stays in the field, so
 * its event filter drives the rows.
 */
#include "features/schedule/presentation/patient_picker.h"

#include "core/forms/desk_form_field.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_elided_text.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/patient_picker_providers.h"
#include "features/schedule/schedule_texts.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <chrono>

namespace navira {

namespace {

using namespace std::chrono_literals;

// Caps the whole box, not the list alone. Four rows take 4 * 48 + 2 = 194 pixels, which with the
// dropdown's vertical margins of 4 and 1 makes 199 and still fits.
constexpr int kPickerDropdownMaxHeight = 220;
// Shared by the delegate's sizeHint and the list height computed in refreshDropdown; the two must
// agree or the last visible row is cut.
constexpr int kPickerRowHeight = 48;
constexpr auto kPickerDebounce = 250ms;
constexpr auto kPickerBlurDelay = 150ms;
const char *const kPickerCreateAction = "CreatePatient";

// A compact row per option: the name over its muted secondary line, the current row on the
// accent background.
class PatientOptionDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height ignores the index, which is what allows setUniformItemSizes on the list.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kPickerRowHeight};
    }

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const DeskColors colors(option.widget);
        const AppThemeData &theme = AppTheme::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A 48-pixel row leaves 44 for the highlight after the 2-pixel insets, and 36 for text
        // after the further 4-pixel ones, so the name and the secondary line get 18 each.
        const QRect area = option.rect.adjusted(4, 2, -4, -2);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(colors.deskAccentBg());
            painter->drawRoundedRect(area, 8, 8);
        }
        const QRect text = area.adjusted(10, 4, -10, -4);
        // The side is already chosen from the row's direction. AlignAbsolute stops Qt from
        // mirroring it a second time in a right-to-left layout, which would put the text on the
        // wrong edge.
        const Qt::Alignment align
            = Qt::AlignAbsolute | Qt::AlignVCenter
              | (option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        const DeskTextStyle titleStyle = deskStyleAt(theme.bodyMedium, 13, 600);
        const DeskTextStyle subtitleStyle = deskStyleAt(theme.labelMedium, 12);
        const QRect titleBox(text.left(), text.top(), text.width(), text.height() / 2);
        const QRect subtitleBox(
            text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
        // The font has to be set before elidedText runs, because painter->fontMetrics() measures
        // with the painter's current font. The same order holds for the secondary line below.
        painter->setFont(titleStyle.font());
        painter->setPen(colors.deskTextStrong());
        painter->drawText(
            titleBox,
            int(align),
            painter->fontMetrics().elidedText(
                index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->setFont(subtitleStyle.font());
        painter->setPen(colors.deskTextMuted());
        painter->drawText(subtitleBox,
                          int(align),
                          painter->fontMetrics().elidedText(
                              index.data(PatientOptionsModel::subtitleRole).toString(),
                              Qt::ElideRight,
                              text.width()));
        painter->restore();
    }
};

QIcon pickerGlyphIcon(NvGlyphId id, const QColor &color)
{
    // 36 device pixels at ratio 2 give an 18 by 18 logical canvas, which is why the glyph is
    // painted into an 18-unit rectangle. The ratio must be set before the painter is created for
    // those coordinates to apply.
    QPixmap pixmap(QSize(36, 36));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    nvPaintGlyph(painter, QRectF(0, 0, 18, 18), nvGlyph(id), color);
    return QIcon(pixmap);
}

}  // namespace

// The reset makes an attached view drop its current index, so a row highlighted among the old
// options does not carry over to a different patient at the same position.
void PatientOptionsModel::setOptions(std::vector<PatientOption> options)
{
    beginResetModel();
    m_options = std::move(options);
    endResetModel();
}

int PatientOptionsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_options.size());
}

QVariant PatientOptionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_options.size()))
        return {};
    const PatientOption &option = m_options[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return option.displayName;
        case subtitleRole:
            return patientOptionSubtitle(option);
        case Qt::AccessibleTextRole:
            // A screen reader gets both lines as one phrase, because the delegate paints the
            // secondary line itself and the display role holds the name alone.
            return option.displayName + QStringLiteral("، ") + patientOptionSubtitle(option);
        default:
            return {};
    }
}

// Builds both faces of the control, the search box and the card, and leaves the choice between
// them to setSelected at the end. The picker keeps a reference to the timer source, which
// therefore has to outlive it.
PatientPicker::PatientPicker(state::ProviderContainer &container,
                             std::optional<PatientOption> selected,
                             OnChanged onChanged,
                             QWidget *parent)
    : DeskScreen(container, parent)
    , m_onChanged(std::move(onChanged))
    , m_timers(*container.read(timerSourceProvider))
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Without a choice: the field and, while open, its dropdown right under it.
    m_searchBox = new QWidget(this);
    auto *searchColumn = new QVBoxLayout(m_searchBox);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(4);
    DeskFieldOptions fieldOptions;
    fieldOptions.placeholder = schedule_texts::kPatientSearchHint;
    m_field = new DeskFormField(schedule_texts::kPatientField, fieldOptions, m_searchBox);
    QAction *searchGlyph = m_field->input()->addAction(
        pickerGlyphIcon(NvGlyphId::Search, colors.deskTextMuted()), QLineEdit::LeadingPosition);
    // Focus changes and navigation keys reach eventFilter this way, without subclassing the line
    // edit.
    m_field->input()->installEventFilter(this);
    // textEdited fires for the user's edits and not for setText, so filling or emptying the field
    // from code does not open the dropdown.
    connect(m_field->input(), &QLineEdit::textEdited, this, &PatientPicker::onQueryChanged);
    searchColumn->addWidget(m_field);

    m_dropdown = new QFrame(m_searchBox);
    m_dropdown->setObjectName(QStringLiteral("patientPickerDropdown"));
    m_dropdown->setFrameShape(QFrame::StyledPanel);
    m_dropdown->setMaximumHeight(kPickerDropdownMaxHeight);
    auto *dropColumn = new QVBoxLayout(m_dropdown);
    dropColumn->setContentsMargins(1, 4, 1, 1);
    dropColumn->setSpacing(0);

    m_loadingRow = new QWidget(m_dropdown);
    auto *loadingLine = new QHBoxLayout(m_loadingRow);
    loadingLine->setContentsMargins(12, 10, 12, 10);
    loadingLine->setSpacing(8);
    loadingLine->addWidget(new DeskProgressRing(16, 2, m_loadingRow));
    QLabel *loading = deskPlainLabel(schedule_texts::kPatientLoading,
                                     deskStyleAt(theme.bodyMedium, 13),
                                     colors.deskTextMuted(),
                                     m_loadingRow);
    loadingLine->addWidget(loading, 1);
    dropColumn->addWidget(m_loadingRow);

    m_model = new PatientOptionsModel(this);
    m_list = new QListView(m_dropdown);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PatientOptionDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and reuse the size; valid as long as the delegate returns the
    // same height for every index.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field keeps the focus while a row is pressed, so the press is not a press outside.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAccessibleName(schedule_texts::kPatientField);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        chooseRow(index.row());
    });
    dropColumn->addWidget(m_list, 1);

    m_empty = deskPlainLabel(
        QString(), deskStyleAt(theme.bodyMedium, 13), colors.deskTextMuted(), m_dropdown);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(12, 14, 12, 14);
    dropColumn->addWidget(m_empty);

    auto *registerButton = new DeskGlyphButton(
        NvGlyphId::PatientAdd, schedule_texts::kPatientRegister, 18, m_dropdown);
    registerButton->setTextStyle(deskStyleAt(theme.bodyMedium, 13, 700));
    // As with the list, a press must not take the focus from the field: the blur timer could
    // otherwise close the dropdown while the button is still held, before its click arrives.
    registerButton->setFocusPolicy(Qt::NoFocus);
    registerButton->setCursor(Qt::PointingHandCursor);
    connect(registerButton, &QAbstractButton::clicked, this, &PatientPicker::startRegistration);
    auto *registerFrame = new QFrame(m_dropdown);
    registerFrame->setObjectName(QStringLiteral("patientPickerRegister"));
    auto *registerLine = new QHBoxLayout(registerFrame);
    registerLine->setContentsMargins(12, 8, 12, 8);
    registerLine->addWidget(hostedGlyphButton(registerButton));
    registerLine->addStretch(1);
    m_register = registerFrame;
    dropColumn->addWidget(m_register);
    searchColumn->addWidget(m_dropdown);
    column->addWidget(m_searchBox);

    // With a choice: the patient's card.
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("patientPickerCard"));
    auto *cardLine = new QHBoxLayout(m_card);
    cardLine->setContentsMargins(12, 10, 8, 10);
    cardLine->setSpacing(10);
    auto *cardIcon = new NvIcon(NvGlyphId::Patients, m_card);
    cardIcon->setIconSize(20);
    cardLine->addWidget(cardIcon, 0, Qt::AlignVCenter);
    auto *cardLines = new QVBoxLayout;
    cardLines->setSpacing(2);
    m_cardName = new DeskElidedText(
        QString(), deskStyleAt(theme.bodyMedium, 14, 700), colors.deskTextStrong(), m_card);
    m_cardSubtitle = new DeskElidedText(
        QString(), deskStyleAt(theme.labelMedium, 12), colors.deskTextMuted(), m_card);
    cardLines->addWidget(m_cardName);
    cardLines->addWidget(m_cardSubtitle);
    cardLine->addLayout(cardLines, 1);
    m_clear = new DeskGlyphButton(NvGlyphId::Close, QString(), 18, m_card);
    m_clear->setToolTip(schedule_texts::kPatientClear);
    m_clear->setAccessibleName(schedule_texts::kPatientClearLabel);
    m_clear->setCursor(Qt::PointingHandCursor);
    // m_selected is not touched here. The card stays until the host reacts to the empty choice by
    // calling setSelected with none.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_field->setValue(QString());
        setOpen(false);
        if (m_onChanged)
            m_onChanged(std::nullopt);
        // The button goes with the card: the keyboard goes to the search that takes its place,
        // never on to the next field of the form, where an arrow key would change a choice.
        queryField()->setFocus(Qt::OtherFocusReason);
    });
    cardLine->addWidget(hostedGlyphButton(m_clear), 0, Qt::AlignVCenter);
    column->addWidget(m_card);

    // The colours of the theme in force, again after a live switch: the card stayed light on the
    // dark panel.
    const auto restyle = [this, searchGlyph, loading, registerButton, registerFrame, cardIcon] {
        const DeskColors now(this);
        const AppThemeData &theme = AppTheme::current();
        searchGlyph->setIcon(pickerGlyphIcon(NvGlyphId::Search, now.deskTextMuted()));
        m_dropdown->setStyleSheet(
            QStringLiteral("#patientPickerDropdown { background: %1; border: 1px solid %2; "
                           "border-radius: 10px; }")
                .arg(now.deskSurface().name(QColor::HexArgb),
                     now.deskBorder().name(QColor::HexArgb)));
        deskStyleLabel(loading, deskStyleAt(theme.bodyMedium, 13), now.deskTextMuted());
        deskStyleLabel(m_empty, deskStyleAt(theme.bodyMedium, 13), now.deskTextMuted());
        registerButton->setColor(now.deskAccent());
        // The second rule matches the dynamic property that setRegisterCurrent writes, giving the
        // register row the accent background when the arrows reach it.
        registerFrame->setStyleSheet(
            QStringLiteral("#patientPickerRegister { border-top: 1px solid %1; }"
                           " #patientPickerRegister[current=\"true\"] { background: %2; }")
                .arg(now.deskBorderSoft().name(QColor::HexArgb),
                     now.deskAccentBg().name(QColor::HexArgb)));
        m_card->setStyleSheet(
            QStringLiteral("#patientPickerCard { background: %1; border: 1px solid %2; "
                           "border-radius: 10px; }")
                .arg(now.deskAccentBg().name(QColor::HexArgb),
                     now.deskAccentBorder().name(QColor::HexArgb)));
        cardIcon->setColor(now.deskAccent());
        m_cardName->setColor(now.deskTextStrong());
        m_cardSubtitle->setColor(now.deskTextMuted());
        m_clear->setColor(now.deskTextMuted());
    };
    // The first run supplies the style sheets and several of the glyph colours, which are set
    // nowhere else; later runs come from the theme listener.
    restyle();
    deskFollowTheme(this, restyle);

    // The read gives the starting value and the listener covers changes, so the register row
    // appears or disappears while the picker is on screen.
    m_mayRegister = container.read(deskMayProvider(QString::fromLatin1(kPickerCreateAction)));
    listen(deskMayProvider(QString::fromLatin1(kPickerCreateAction)), [this] {
        // this-> is needed because the constructor's parameter of the same name hides the
        // container() method, and the lambda does not capture that parameter.
        m_mayRegister
            = this->container().read(deskMayProvider(QString::fromLatin1(kPickerCreateAction)));
        refreshDropdown();
    });

    // Has to come after all widgets exist: setSelected writes to the card and, with a choice,
    // closes the dropdown through setOpen, which touches the list, the register row and the empty
    // line.
    setSelected(selected);
    refreshDropdown();
}

PatientPicker::~PatientPicker() = default;

QLineEdit *PatientPicker::queryField() const
{
    return m_field->input();
}

QWidget *PatientPicker::dropdown() const
{
    return m_dropdown;
}

QWidget *PatientPicker::registerRow() const
{
    return m_register;
}

QWidget *PatientPicker::card() const
{
    return m_card;
}

// Only displays what the host decided and does not call m_onChanged, so a host may call it from
// inside that callback without a loop. With none, the text in the search field is left as it is.
void PatientPicker::setSelected(const std::optional<PatientOption> &selected)
{
    m_selected = selected;
    if (m_selected) {
        m_cardName->setText(m_selected->displayName);
        m_cardSubtitle->setText(patientOptionSubtitle(*m_selected));
        setOpen(false);
    }
    m_searchBox->setVisible(!m_selected);
    m_card->setVisible(m_selected.has_value());
}

bool PatientPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->input()) {
        switch (event->type()) {
            case QEvent::FocusIn:
                // A quick return to the field drops the pending close, so the dropdown does not
                // vanish under a user who is typing again.
                m_blur.cancel();
                search(m_field->input()->text());
                break;
            case QEvent::FocusOut:
                // The close waits 150 ms rather than happening at once, and focusLeft then looks
                // at the focus again. Replacing m_blur leaves one pending close at most.
                m_blur = ScopedTimer(
                    m_timers, m_timers.singleShot(kPickerBlurDelay, [this] { focusLeft(); }));
                break;
            case QEvent::KeyPress: {
                // The rows, and after them the register row, answer the arrows and Enter while
                // the focus stays in the field.
                const auto *key = static_cast<QKeyEvent *>(event);
                const int count = m_model->rowCount();
                // Index of the last stop for the arrows. With three options it is 3 when
                // registration is allowed, the register row counting as row 3, and 2 when it is
                // not.
                const int last = m_mayRegister ? count : count - 1;
                // last is -1 when there are no options and no register row. The test keeps that
                // out of std::clamp, whose upper bound must not be below its lower one.
                if (m_open && !m_loading && last >= 0
                    && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
                    // With nothing current, the start lies just outside the range, so the first
                    // key lands on an end. For three options plus the register row, Down goes from
                    // -1 to 0 and Up from 4 to 3, the register row.
                    const int current = m_registerCurrent ? count
                                        : m_list->currentIndex().isValid()
                                            ? m_list->currentIndex().row()
                                            : (key->key() == Qt::Key_Down ? -1 : last + 1);
                    const int next
                        = std::clamp(current + (key->key() == Qt::Key_Down ? 1 : -1), 0, last);
                    // Exactly one of the two highlights is set: reaching the register row clears
                    // the list's current index, and going back to a row clears the register flag.
                    // Returning true keeps the key from the line edit.
                    m_list->setCurrentIndex(next < count ? m_model->index(next) : QModelIndex());
                    setRegisterCurrent(next == count);
                    return true;
                }
                // With no row and no register row current, Enter is not consumed and goes on to
                // the base class filter. While loading it is not consumed either, so an option of
                // the previous query cannot be chosen.
                if (m_open && !m_loading
                    && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                    if (m_registerCurrent) {
                        startRegistration();
                        return true;
                    }
                    if (m_list->currentIndex().isValid()) {
                        chooseRow(m_list->currentIndex().row());
                        return true;
                    }
                }
                // Consumed only while open: the first Escape closes the dropdown, and a second one
                // is left to whatever surrounds the field.
                if (m_open && key->key() == Qt::Key_Escape) {
                    setOpen(false);
                    return true;
                }
                break;
            }
            default:
                break;
        }
    }
    return DeskScreen::eventFilter(watched, event);
}

void PatientPicker::focusLeft()
{
    // The focus may have come back during the delay, so the current state decides and not the
    // event that started the timer.
    if (!m_field->input()->hasFocus())
        setOpen(false);
}

// Each keystroke restarts the 250 ms wait, so a fast typist triggers one search for the final
// text. The loading state is set now, before the timer fires, so the options of the old text are
// hidden at once.
void PatientPicker::onQueryChanged(const QString &text)
{
    m_debounce.cancel();
    setRegisterCurrent(false);
    m_loading = true;
    setOpen(true);
    // The text is captured by value, since the reference from the signal is gone by the time the
    // timer fires.
    m_debounce = ScopedTimer(m_timers,
                             m_timers.singleShot(kPickerDebounce, [this, text] { search(text); }));
}

// Reached from the debounce timer and directly when the field gains focus. It does not change
// m_open, so a result that arrives after the dropdown was closed updates the rows without showing
// them.
void PatientPicker::search(const QString &text)
{
    m_loading = true;
    refreshDropdown();
    const auto repository = container().read(patientPickerRepositoryProvider);
    run(
        repository->search(text),
        [this](std::vector<PatientOption> options) {
            // The rows are replaced before the loading flag falls, so refreshDropdown sizes the
            // list and picks the empty line from the new count. optionsLoaded comes last, when the
            // dropdown is already up to date.
            m_model->setOptions(std::move(options));
            m_loading = false;
            refreshDropdown();
            emit optionsLoaded();
        },
        [this](std::exception_ptr error) {
            // The previous options stay; the failure is told once, as every failed read.
            m_loading = false;
            refreshDropdown();
            showError(error);
        });
}

void PatientPicker::setOpen(bool open)
{
    m_open = open;
    // Closing forgets the highlight, so the next opening starts with nothing current and a stray
    // Enter does not choose a patient.
    if (!open) {
        m_list->setCurrentIndex({});
        setRegisterCurrent(false);
    }
    refreshDropdown();
}

void PatientPicker::setRegisterCurrent(bool current)
{
    if (current == m_registerCurrent)
        return;
    m_registerCurrent = current;
    // Drawn as a row of the list is when the arrows reach it.
    m_register->setProperty("current", current);
    // Qt does not re-evaluate a style sheet's property selectors when a dynamic property changes.
    // Unpolishing and polishing again makes the [current="true"] rule take or lose effect.
    m_register->style()->unpolish(m_register);
    m_register->style()->polish(m_register);
    m_register->update();
}

// The single place that maps the flags to visibility; code that changes m_loading, m_mayRegister
// or the rows calls it afterwards. While loading, the loading row stands alone; otherwise either
// the list or the empty line shows, with the register row if permitted.
void PatientPicker::refreshDropdown()
{
    const bool hasOptions = m_model->rowCount() > 0;
    m_dropdown->setVisible(m_open);
    m_loadingRow->setVisible(m_loading);
    m_list->setVisible(!m_loading && hasOptions);
    // The list scrolls inside the box: room for four rows, three beside the register row.
    const int shownRows = std::min(m_model->rowCount(), m_mayRegister ? 3 : 4);
    // Ten options give 3 * 48 + 2 = 146 pixels beside the register row and 194 without it; two
    // options give 98 in both cases.
    m_list->setFixedHeight(shownRows * kPickerRowHeight + 2);
    m_empty->setVisible(!m_loading && !hasOptions);
    // Blank input means no filter was typed, so an empty result is worded as having no patients
    // yet and not as a failed match.
    m_empty->setText(m_field->input()->text().trimmed().isEmpty()
                         ? schedule_texts::kPatientNoneYet
                         : schedule_texts::kPatientNoMatch);
    m_register->setVisible(!m_loading && m_mayRegister);
}

void PatientPicker::chooseRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, because m_onChanged runs host code and a later setOptions would invalidate a
    // reference into the model's vector.
    const PatientOption option = m_model->options()[std::size_t(row)];
    setOpen(false);
    if (m_onChanged)
        m_onChanged(option);
}

// Closes the dropdown, lets the opener collect the new patient, then reads that patient as an
// option from the repository and reports it like any other choice.
void PatientPicker::startRegistration()
{
    setOpen(false);
    const PatientRegisterOpener opener = container().read(patientRegisterOpenerProvider);
    const auto repository = container().read(patientPickerRepositoryProvider);
    PatientRegisterStart start;
    start.typed = queryField()->text();
    start.subtitle = m_registrationSubtitle;
    // The lambda captures nothing and takes everything as by-value parameters, which are kept in
    // the coroutine frame. Captures would live in the lambda object, which is destroyed when this
    // method returns while the coroutine may still be suspended.
    auto registration
        = [](PatientRegisterOpener opener,
             std::shared_ptr<PatientPickerRepository> repository,
             QPointer<QWidget> context,
             PatientRegisterStart start) -> QCoro::Task<std::optional<PatientOption>> {
        auto opened = opener(context.data(), std::move(start));
        const std::optional<QString> id = co_await std::move(opened);
        // No id means no patient came out of the registration, and a null context means the picker
        // was destroyed meanwhile. Both end without a choice, so the present selection stands.
        if (!id || !context)
            co_return std::nullopt;
        co_return co_await repository->option(*id);
    };
    run(registration(opener, repository, QPointer<QWidget>(this), std::move(start)),
        [this](std::optional<PatientOption> option) {
            // A patient the active clinic does not hold changes nothing.
            if (option && m_onChanged)
                m_onChanged(*option);
        });
}

}  // namespace navira
