#pragma once

// The top bar's sync strip, attention and shift close-out buttons, and the banners under it.
// None keeps state: each shows what it is given or what its provider holds now.

#include "core/db/mirror_wipe_losses.h"
#include "core/sync_engine/sync_snapshot.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/nv_glyphs.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace navira {

class NvHost;
class ShellIconButton;
class DeskElidedText;

struct SyncVisual
{
    QString label;
    QColor dot;
    QColor text;
    QColor background;

    bool operator==(const SyncVisual &) const = default;
};

// The strip's look for a snapshot in the theme in force for `context`.
SyncVisual syncVisual(const QWidget *context, const SyncSnapshot &snapshot);

// The pill with the state's dot, label and age, and the sync button beside it.
class SyncStatusStrip : public QWidget
{
    Q_OBJECT
public:
    explicit SyncStatusStrip(std::function<void()> syncNow, QWidget *parent = nullptr);
    // The age is worked out against `now` here and not refreshed until the next snapshot.
    void setSnapshot(const SyncSnapshot &snapshot, Instant now);

    QString label() const;
    // None in the conflict state and before the first successful sync.
    std::optional<QString> age() const;
    QWidget *pill() const { return m_pill; }
    ShellIconButton *syncButton() const { return m_syncButton; }
    // The colours the chip draws with now.
    const SyncVisual &visual() const { return m_visual; }

private:
    QWidget *m_pill = nullptr;
    QWidget *m_dot = nullptr;
    DeskElidedText *m_label = nullptr;
    DeskElidedText *m_age = nullptr;
    ShellIconButton *m_syncButton = nullptr;
    SyncVisual m_visual;
    SyncSnapshot m_snapshot;
    Instant m_now;
};

// Under the top bar while the workstation is offline; takes no space otherwise.
class OfflineBanner : public QWidget
{
    Q_OBJECT
public:
    explicit OfflineBanner(QWidget *parent = nullptr);
    void setSnapshot(const SyncSnapshot &snapshot);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text = nullptr;
};

// A band under the top bar that says something until a person has read it: a glyph and the
// text in the band's tone, and «متوجه شدم». Hidden while it has nothing to say.
class AcknowledgedShellBanner : public QWidget
{
    Q_OBJECT
public:
    QString text() const;
    QAbstractButton *acknowledgeButton() const { return m_acknowledge; }
    virtual void acknowledge() = 0;

protected:
    AcknowledgedShellBanner(state::ProviderContainer &container,
                            NvGlyphId glyph,
                            DeskTone tone,
                            DeskTone background,
                            QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    // Shown with this text; hidden for none.
    void say(const QString &text);

    state::ProviderContainer &m_container;
    state::Subscription m_watch;

private:
    DeskTone m_background;
    QLabel *m_text = nullptr;
    QAbstractButton *m_acknowledge = nullptr;
};

// Under the top bar after a rebuild of the mirror that lost unsent changes, until acknowledged.
class MirrorRebuiltBanner : public AcknowledgedShellBanner
{
    Q_OBJECT
public:
    explicit MirrorRebuiltBanner(state::ProviderContainer &container, QWidget *parent = nullptr);
    void acknowledge() override;

private:
    void refresh();
};

// Under the top bar after a wipe nobody pressed took what the server never had: each payment
// by patient and amount, then the other losses by count, until a person has read it.
class UnaskedWipeBanner : public AcknowledgedShellBanner
{
    Q_OBJECT
public:
    explicit UnaskedWipeBanner(state::ProviderContainer &container, QWidget *parent = nullptr);
    void acknowledge() override;

private:
    void refresh();
};

// The lines of the banner above; none when the wipes took nothing.
QStringList unaskedWipeBannerLines(const db::MirrorWipeLosses &losses);

// The outbox button with the count of open conflicts and rejected actions; hidden at zero.
class OutboxAttention : public QWidget
{
    Q_OBJECT
public:
    OutboxAttention(state::ProviderContainer &container,
                    std::function<void(const QString &)> go,
                    QWidget *parent = nullptr);
    ShellIconButton *button() const { return m_button; }
    qint64 count() const { return m_count; }

private:
    void refresh();

    state::ProviderContainer &m_container;
    state::Subscription m_watch;
    ShellIconButton *m_button = nullptr;
    qint64 m_count = 0;
};

// The shift close-out button, shown while its page may be opened.
class ShiftCloseoutButton : public QWidget
{
    Q_OBJECT
public:
    ShiftCloseoutButton(state::ProviderContainer &container,
                        std::function<void(const QString &)> go,
                        QWidget *parent = nullptr);
    QAbstractButton *button() const { return m_button; }

private:
    void refresh();

    state::ProviderContainer &m_container;
    state::Subscription m_watch;
    QAbstractButton *m_button = nullptr;
};

}  // namespace navira
