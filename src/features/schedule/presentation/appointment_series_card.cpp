/*
 * Draws the panel section for a treatment course or a family visit and runs the cancelling of a
 * course. The constructor shows a loading bar, bind() starts the load, and the answer reaches
 * render(), which either switches the two cancel buttons in place or has rebuild() make the
 * content anew. What is shown lives in m_view: the callbacks copy it, change the copy and hand
 * that to render(), which compares it with the old one. A cancel goes through a confirmation, a
 * busy view, the server call and, after success, a second load.
 */
#include "features/schedule/presentation/appointment_series_card.h"

#include "core/errors/desk_error_message.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/schedule/application/appointment_series_providers.h"
#include "features/schedule/domain/series_summaries.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/series_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

// What the section loaded (outside the unnamed namespace: a coroutine frame holds it).
struct SeriesFamilyData
{
    // Filled for a series, while family is filled for a family visit; the other one stays at its
    // default.
    Json series;
    std::vector<Json> family;
};

namespace {

// The server's answer, or the mirror's own rows when the server could not be asked or answered
// anything unexpected. A failure of the mirror as well ends the task with it.
QCoro::Task<SeriesFamilyData> loadSeriesFamily(std::shared_ptr<AppointmentSeriesApi> api,
                                               SeriesFamilyCardInput input)
{
    SeriesFamilyData data;
    // The flag carries the outcome out of the handler because C++ allows no co_await inside a
    // catch block, so the local read has to wait until after it.
    bool fromServer = false;
    try {
        if (input.isSeries())
            data.series = co_await api->getSeries(*input.seriesId);
        else
            data.family = co_await api->linked(input.linkGroupId.value_or(QString()));
        fromServer = true;
    } catch (...) {
        fromServer = false;
    }
    if (fromServer)
        co_return data;
    // Outside the try on purpose: an exception from here leaves the coroutine and reaches the
    // failure callback in load().
    if (input.isSeries())
        data.series = co_await api->localSeries(*input.seriesId);
    else
        data.family = co_await api->localLinked(input.linkGroupId.value_or(QString()));
    co_return data;
}

// Holds the service for the whole call.
QCoro::Task<AppointmentSeriesCancelResult> cancelSeriesOn(std::shared_ptr<AppointmentSeriesApi> api,
                                                          QString seriesId,
                                                          std::optional<Instant> from)
{
    // The parameters are taken by value and so live in the coroutine frame until the call ends. An
    // empty from stands for the whole course.
    co_return co_await api->cancel(std::move(seriesId), from);
}

}  // namespace

std::optional<SeriesFamilyCardInput> seriesFamilyCardInputOf(const db::Appointment &row)
{
    // An empty text counts as missing. A row with seriesId "" and linkGroupId "g1" is therefore a
    // family visit, not a series without an id.
    const auto present = [](const std::optional<QString> &text) {
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    SeriesFamilyCardInput input;
    input.appointmentId = row.id;
    input.seriesId = present(row.seriesId);
    input.linkGroupId = present(row.linkGroupId);
    // A missing index stays missing instead of turning into 0.
    if (row.seriesIndex)
        input.seriesIndex = int(*row.seriesIndex);
    input.startAt = row.startAt;
    if (!input.seriesId && !input.linkGroupId)
        return std::nullopt;
    return input;
}

AppointmentSeriesCard::AppointmentSeriesCard(state::ProviderContainer &container,
                                             SeriesFamilyCardInput input,
                                             QWidget *parent)
    : DeskScreen(container, parent), m_input(std::move(input))
{
    // The layout has to exist before rebuild() runs, since that adds its content to layout().
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Draws the default view, the loading bar. m_rendered stays false here, so the first render()
    // goes through even with a view equal to the default one.
    rebuild();
}

void AppointmentSeriesCard::bind()
{
    load();
}

void AppointmentSeriesCard::load()
{
    // Each load takes the next number and its callbacks compare it with the latest one. If load 1
    // is still under way when a finished cancel starts load 2, the late answer sees 1 against 2
    // and is dropped, so old rows never replace newer ones.
    const quint64 generation = ++m_generation;
    run(
        loadSeriesFamily(container().read(appointmentSeriesApiProvider), m_input),
        [this, generation](SeriesFamilyData data) {
            if (generation != m_generation)
                return;
            // Starts from the current view, not from an empty one, so a busy flag set by a cancel
            // during the load is kept.
            SeriesFamilyCardView next = m_view;
            next.loaded = true;
            next.failed = false;
            next.series = std::move(data.series);
            next.family = std::move(data.family);
            render(next);
        },
        [this, generation](std::exception_ptr) {
            if (generation != m_generation)
                return;
            // Rows of an earlier load stay in the view, but rebuild() checks failed first and
            // shows no more than the heading.
            SeriesFamilyCardView next = m_view;
            next.loaded = true;
            next.failed = true;
            render(next);
        });
}

void AppointmentSeriesCard::render(const SeriesFamilyCardView &view)
{
    // An equal view changes nothing, except the first time, when there is no rendered view to
    // compare with yet.
    if (m_rendered && view == m_view)
        return;
    // Evens out the busy flag in a copy and compares the rest: if that is equal, busy is the one
    // thing that changed and the widgets can stay.
    const bool onlyBusy = m_rendered && [&] {
        SeriesFamilyCardView same = view;
        same.busy = m_view.busy;
        return same == m_view;
    }();
    m_rendered = true;
    m_view = view;
    if (onlyBusy) {
        // Both pointers are null in the loading, failed and family states, which have no cancel
        // buttons.
        for (QAbstractButton *button : {m_cancelFromHere, m_cancelWhole}) {
            if (button)
                button->setEnabled(!m_view.busy);
        }
        return;
    }
    rebuild();
}

void AppointmentSeriesCard::rebuild()
{
    if (m_content) {
        // deleteLater() waits for the event loop, so a button whose click is still being handled
        // is not destroyed under its own signal. Hiding comes first because the old content would
        // otherwise stand beside the new until then.
        m_content->hide();
        m_content->deleteLater();
    }
    // The button pointers lead into the content that is about to go, so they are reset before
    // anything new is built. The early returns below rely on this: they leave the lists empty and
    // the cancel buttons null.
    m_heading.clear();
    m_lines.clear();
    m_bold.clear();
    m_memberButtons.clear();
    m_cancelFromHere = nullptr;
    m_cancelWhole = nullptr;

    const AppThemeData &theme = AppTheme::current();
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);

    if (!m_view.loaded) {
        auto *bar = new QProgressBar(m_content);
        // A range of 0 to 0 makes the bar an endless busy indicator, as there is no progress to
        // measure.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        outer->addWidget(bar);
        return;
    }
    const DeskTextStyle headingStyle = deskStyleAt(theme.labelMedium, 13, 700);
    if (m_view.failed) {
        // Built from the input alone, since no loaded rows can be relied on here.
        m_heading = m_input.isSeries() ? seriesCourseHeading(m_input.seriesIndex, 0)
                                       : series_texts::kFamilyVisit;
        outer->addWidget(deskPlainLabel(m_heading, headingStyle, &DeskColors::deskTextStrong));
        return;
    }

    auto *card = new QFrame(m_content);
    // The sheet selects by this name. A plain QFrame rule would also reach the labels inside, as
    // QLabel is a QFrame, and draw a border around each line.
    card->setObjectName(QStringLiteral("seriesFamilyCard"));
    // The accent tint in the theme in force, also after a live switch.
    const auto tintCard = [card] {
        const DeskColors colors(card);
        // HexArgb keeps the alpha of the tint, which the plain name() would drop.
        card->setStyleSheet(
            QStringLiteral(
                "#seriesFamilyCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                .arg(colors.deskAccentBg().name(QColor::HexArgb),
                     colors.deskAccentBorder().name(QColor::HexArgb)));
    };
    tintCard();
    deskFollowTheme(card, tintCard);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    if (!m_input.isSeries()) {
        m_heading = series_texts::kFamilyVisit;
        column->addWidget(deskPlainLabel(m_heading, headingStyle, &DeskColors::deskTextStrong));
        for (const LinkedVisitEntry &entry :
             linkedVisitEntriesOf(m_view.family, m_input.appointmentId)) {
            auto *button = new DeskGlyphButton(NvGlyphId::External, entry.line, 14);
            button->setTone(&DeskColors::deskAccent);
            button->setAccessibleName(entry.line);
            // An entry without an id still shows its line, but its button opens nothing.
            if (entry.appointmentId) {
                // The id is copied into the handler because entry refers to a list that is gone
                // once the loop ends.
                connect(button, &QAbstractButton::clicked, this, [this, id = *entry.appointmentId] {
                    openAppointmentSlideover(this, container(), id);
                });
            }
            m_lines << entry.line;
            m_memberButtons.push_back(button);
            column->addWidget(hostedGlyphButton(button), 0, Qt::AlignLeading);
        }
        // Ends the family case here, so cancelFromHereButton() and cancelWholeButton() return null
        // for it.
        return;
    }

    const SeriesCourseCard course = seriesCourseCardOf(m_view.series, m_input.seriesIndex);
    m_heading = course.heading;
    m_lines = course.lines;
    m_bold = course.bold;
    column->addWidget(deskPlainLabel(m_heading, headingStyle, &DeskColors::deskTextStrong));
    for (qsizetype i = 0; i < course.lines.size(); ++i) {
        // bold runs parallel to lines: entry i belongs to line i, so it needs at least as many
        // entries as there are lines.
        const bool bold = course.bold[std::size_t(i)];
        QLabel *line
            = deskPlainLabel(course.lines[i],
                             bold ? deskStyleAt(theme.bodySmall, 12, 700) : theme.bodySmall,
                             bold ? &DeskColors::deskTextStrong : &DeskColors::deskTextBody);
        column->addWidget(line);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton *fromHere = deskButton(series_texts::kCancelFromHere, DeskButtonKind::outlined);
    QPushButton *whole = deskButton(series_texts::kCancelWhole, DeskButtonKind::outlined);
    connect(fromHere, &QAbstractButton::clicked, this, [this] { cancelSeries(true); });
    connect(whole, &QAbstractButton::clicked, this, [this] { cancelSeries(false); });
    // A load may answer while a cancel is running. The buttons made then must start disabled,
    // because render() sets them in place only when nothing but busy changed.
    fromHere->setEnabled(!m_view.busy);
    whole->setEnabled(!m_view.busy);
    buttons->addWidget(fromHere, 1);
    buttons->addWidget(whole, 1);
    column->addLayout(buttons);
    m_cancelFromHere = fromHere;
    m_cancelWhole = whole;
    QLabel *hint = deskPlainLabel(
        series_texts::kCourseHint, deskStyleAt(theme.labelMedium, 12), &DeskColors::deskTextMuted);
    hint->setWordWrap(true);
    column->addWidget(hint);
}

// Works in two nested steps: the confirmation first, then the server call from inside its
// callback. Both end in callbacks on this card, so the method itself returns at once.
void AppointmentSeriesCard::cancelSeries(bool fromThisSession)
{
    // The series check also covers the dereference of seriesId further down.
    if (!m_input.isSeries() || m_view.busy)
        return;
    DeskConfirmOptions options;
    options.description = series_texts::kCancelText;
    options.tone = DeskConfirmTone::danger;
    run(DeskConfirm::show(
            this,
            series_texts::kCancelConfirm,
            fromThisSession ? series_texts::kCancelFromHereTitle : series_texts::kCancelWholeTitle,
            options),
        [this, fromThisSession](bool confirmed) {
            // A second confirmation while a cancel runs is ignored.
            if (!confirmed || m_view.busy)
                return;
            // Rendering the busy view disables both buttons and makes the check above turn away a
            // second confirmation until the call has ended.
            SeriesFamilyCardView busy = m_view;
            busy.busy = true;
            render(busy);
            // Cancelling from here on passes this appointment's own start as the lower limit;
            // cancelling the whole course passes none.
            const std::optional<Instant> from
                = fromThisSession ? std::optional<Instant>(m_input.startAt) : std::nullopt;
            run(
                cancelSeriesOn(
                    container().read(appointmentSeriesApiProvider), *m_input.seriesId, from),
                [this, fromThisSession](AppointmentSeriesCancelResult result) {
                    refreshScheduleProviders(container());
                    // Copies the view again instead of reusing the busy copy, because a load may
                    // have replaced the rows while the server was working.
                    SeriesFamilyCardView done = m_view;
                    done.busy = false;
                    render(done);
                    // Also raises the generation, so an answer asked for before the cancel can no
                    // longer be shown. The old lines stay visible until the new ones arrive, since
                    // loaded remains true.
                    load();
                    DeskToast::notify(
                        this,
                        seriesCancelSummary(result.cancelledCount, result.untouchedCount),
                        fromThisSession ? series_texts::kRestCancelled
                                        : series_texts::kCourseCancelled,
                        DeskToastVariant::success);
                },
                [this](std::exception_ptr error) {
                    // Only the busy flag is taken back: the buttons work again for another try and
                    // the rows stay as they were.
                    SeriesFamilyCardView done = m_view;
                    done.busy = false;
                    render(done);
                    DeskToast::notify(this,
                                      isOfflineError(error) ? series_texts::kNeedsInternet
                                                            : deskErrorMessage(error),
                                      series_texts::kCancelFailed,
                                      DeskToastVariant::error);
                });
        });
}

}  // namespace navira
