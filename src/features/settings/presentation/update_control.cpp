/*
 * Draws the state of an application update as one row, with an optional notes line below, and
 * turns a click on its button into a check or an installation. State comes in through setState,
 * which rebuilds the whole content when the value differs; act reads the same stored state to
 * decide what the click means. Work goes out through the callbacks given at construction, and
 * their results are not written back here: the display changes only with the next setState. An
 * installation first passes through a coroutine that may stop to ask for confirmation.
 */
#include "features/settings/presentation/update_control.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_progress_ring.h"
#include "features/settings/domain/settings_rules.h"
#include "features/settings/settings_texts.h"
#include "foundation/state/guarded_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

namespace {

QString updateText(const char *text)
{
    return QString::fromUtf8(text);
}

// Asks first when unsent actions would wait for the restart; the context is used only before
// the question is answered.
QCoro::Task<> confirmAndInstall(QWidget *context,
                                qint64 pendingCount,
                                std::function<QCoro::Task<>()> installNow)
{
    // With no warning for this count the question is skipped and the installation starts straight
    // away.
    if (const auto warning = installUnsentWarning(pendingCount)) {
        DeskConfirmOptions options;
        options.description = updateText(settings_texts::kInstallDescription);
        options.tone = DeskConfirmTone::warning;
        options.warnings = {*warning};
        const bool confirmed = co_await DeskConfirm::show(context,
                                                          updateText(settings_texts::kInstall),
                                                          updateText(settings_texts::kInstallTitle),
                                                          std::move(options));
        if (!confirmed)
            co_return;
    }
    // An empty std::function throws when called, so a control built without this callback ends
    // here quietly.
    if (installNow)
        co_await installNow();
}

}  // namespace

UpdateControl::UpdateControl(UpdateControlActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    // The layout must exist before rebuild(), which adds the new content through layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void UpdateControl::setState(const UpdateUiState &state)
{
    // The constructor has already drawn the default state, so an equal value needs no work, and
    // the button on the page keeps its focus.
    if (state == m_state)
        return;
    m_state = state;
    rebuild();
}

// Gives a null string in the idle state, which draws a button and no status label.
QString UpdateControl::statusText() const
{
    return m_status ? m_status->text() : QString();
}

QString UpdateControl::notesText() const
{
    return m_notes ? m_notes->text() : QString();
}

bool UpdateControl::showsError() const
{
    return m_state.status == UpdateStatus::error;
}

void UpdateControl::rebuild()
{
    if (m_content) {
        // The old view may hold the button being clicked: it goes once the click has ended.
        m_content->hide();
        // Leaving the parent also takes the old content out of the layout at once, so the two
        // contents never share the space while the deletion is pending.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // These point into the content just dropped. Clearing them lets statusText() and notesText()
    // report only what the new state draws.
    m_status = nullptr;
    m_notes = nullptr;
    m_button = nullptr;
    m_spinner = nullptr;

    const AppThemeData &theme = AppTheme::current();
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);

    auto addStatus = [&](const QString &text, bool busy, DeskTone tone) {
        if (busy) {
            m_spinner = new DeskProgressRing(14, 1.75, m_content);
            // The theme callback captures this local pointer, not the member, because a later
            // rebuild points m_spinner elsewhere or clears it.
            DeskProgressRing *spinner = m_spinner;
            spinner->setColor(DeskColors(spinner).deskAccent());
            deskFollowTheme(spinner,
                            [spinner] { spinner->setColor(DeskColors(spinner).deskAccent()); });
            row->addWidget(m_spinner);
        }
        m_status = new QLabel(text, m_content);
        // Failure messages and versions come from the state; as plain text, any markup in them is
        // shown literally.
        m_status->setTextFormat(Qt::PlainText);
        m_status->setWordWrap(true);
        m_status->setObjectName(QStringLiteral("updateStatus"));
        deskStyleLabel(m_status, theme.bodyMedium, tone);
        row->addWidget(m_status, 1);
    };
    auto addButton = [&](const char *label, bool filled) {
        m_button = deskButton(updateText(label),
                              filled ? DeskButtonKind::filled : DeskButtonKind::outlined,
                              m_content);
        m_button->setObjectName(QStringLiteral("updateAction"));
        row->addWidget(m_button, 0);
        connect(m_button, &QAbstractButton::clicked, this, [this] { act(); });
    };

    switch (m_state.status) {
        case UpdateStatus::idle:
            addButton(settings_texts::kCheckUpdate, false);
            // With no status label to take the spare width, the stretch keeps the button at the
            // leading edge.
            row->addStretch(1);
            break;
        case UpdateStatus::checking:
            addStatus(updateText(settings_texts::kChecking), true, &DeskColors::deskTextBody);
            break;
        case UpdateStatus::upToDate:
            addStatus(updateText(settings_texts::kUpToDate), false, &DeskColors::deskTextBody);
            addButton(settings_texts::kCheckAgain, false);
            break;
        case UpdateStatus::available: {
            // A missing manifest or version leaves the middle empty; with "2.4.0" the label reads
            // prefix, 2.4.0, suffix.
            const QString version
                = m_state.manifest && m_state.manifest->version ? *m_state.manifest->version : "";
            addStatus(updateText(settings_texts::kReleasePrefix) + version
                          + updateText(settings_texts::kReleaseSuffix),
                      false,
                      &DeskColors::deskTextStrong);
            addButton(settings_texts::kUpdate, true);
            // Notes holding only spaces or line breaks trim to empty and get no label, so
            // notesText() stays null.
            const QString notes = m_state.manifest && m_state.manifest->notesFa
                                      ? m_state.manifest->notesFa->trimmed()
                                      : QString();
            if (!notes.isEmpty()) {
                m_notes = new QLabel(notes, m_content);
                m_notes->setTextFormat(Qt::PlainText);
                m_notes->setWordWrap(true);
                deskStyleLabel(m_notes, theme.bodySmall, &DeskColors::deskTextMuted);
                column->addWidget(m_notes);
            }
            break;
        }
        case UpdateStatus::downloading:
            addStatus(updateText(settings_texts::kDownloading), true, &DeskColors::deskTextBody);
            break;
        case UpdateStatus::installing:
            addStatus(updateText(settings_texts::kInstalling), true, &DeskColors::deskTextBody);
            break;
        case UpdateStatus::error: {
            // Trimming only tests for a blank message; one with content is shown as it came.
            const QString message = m_state.message && !m_state.message->trimmed().isEmpty()
                                        ? *m_state.message
                                        : updateText(settings_texts::kUpdateFailed);
            addStatus(message, false, &DeskColors::deskDanger);
            // addStatus has just set m_status, so it is not null here.
            m_status->setAccessibleDescription(message);
            addButton(settings_texts::kTryAgain, false);
            break;
        }
    }
    layout()->addWidget(m_content);
}

void UpdateControl::act()
{
    if (m_state.status == UpdateStatus::available) {
        // The count is read at the click, not when the button was drawn, so the question reflects
        // what is unsent now. Without the callback it counts as 0.
        const qint64 pending = m_actions.pendingCount ? m_actions.pendingCount() : 0;
        state::runGuarded(
            this,
            confirmAndInstall(this, pending, m_actions.installNow),
            [] {},
            [](std::exception_ptr) {});
        return;
    }
    // Idle, up to date and a failure (of a check or an installation) all start a fresh check.
    if (m_actions.check)
        state::runGuarded(
            this, m_actions.check(), [] {}, [](std::exception_ptr) {});
}

}  // namespace navira
