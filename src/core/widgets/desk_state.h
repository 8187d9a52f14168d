#pragma once

// The two panels every list and screen shows when it has nothing to show or could not load.

#include "core/widgets/nv_glyphs.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace navira {

class DeskFilledButton;

enum class DeskStateTone { red, amber, slate, brand };

struct DeskStateAction
{
    QString label{};
    std::function<void()> onPressed{};
};

struct DeskStateToneColors
{
    QColor accent{};
    QColor soft{};
    bool liveRegion = false;
};

DeskStateToneColors deskStateToneColors(DeskStateTone tone, const QWidget *context);

// The shared body: a round tinted badge with a glyph, then caption, title, message, action and
// footnote, centred, at most 360 px wide.
class DeskStateBody : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString title;
        std::optional<QString> message;
        std::optional<QString> caption;
        NvGlyphId glyph = NvGlyphId::Inbox;
        DeskStateTone tone = DeskStateTone::slate;
        std::optional<QString> footnote;
        std::optional<DeskStateAction> action;
    };

    explicit DeskStateBody(Content content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    // Whether the panel's changes are announced (red and amber tones).
    bool isLiveRegion() const { return m_live; }
    DeskFilledButton *actionButton() const { return m_button; }
    // The shown texts from top to bottom (caption, title, message, action, footnote).
    QStringList shownTexts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Content m_content;
    bool m_live = false;
    DeskFilledButton *m_button = nullptr;
};

class DeskEmptyState : public DeskStateBody
{
    Q_OBJECT
public:
    explicit DeskEmptyState(Content content, QWidget *parent = nullptr);

    // A search or filter that matched nothing.
    static DeskEmptyState *noResults(std::function<void()> onClearFilters,
                                     QWidget *parent = nullptr);
};

// Always red with the alert glyph, always with its retry action.
class DeskErrorState : public DeskStateBody
{
    Q_OBJECT
public:
    // A load that reached the server or the mirror but got no data.
    static DeskErrorState *fetch(std::function<void()> onRetry,
                                 const QString &title,
                                 QWidget *parent = nullptr);
    static DeskErrorState *message(std::function<void()> onRetry,
                                   const QString &message,
                                   QWidget *parent = nullptr);

private:
    DeskErrorState(Content content, QWidget *parent);
};

}  // namespace navira
