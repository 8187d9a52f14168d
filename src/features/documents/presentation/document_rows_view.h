#pragma once

// A painted list of documents (the dialog's picked files, the section's documents): per row a
// glyph, the name on one line, a detail line, an optional error line, and an optional action
// button at the row's end (remove, discard). No widget per row.

#include "core/widgets/nv_glyphs.h"
#include "features/documents/domain/patient_document.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace navira {

struct DocumentRowLine
{
    NvGlyphId glyph = NvGlyphId::FileText;
    // The colour of the glyph; the name too when `nameInColor`, the detail too when
    // `detailInColor`.
    DocumentStatusColor color = DocumentStatusColor::muted;
    bool nameInColor = false;
    bool detailInColor = false;
    QString name;
    QString detail;
    std::optional<QString> error;
    // The row's button: its glyph and tooltip; none without.
    std::optional<NvGlyphId> actionGlyph;
    QString actionTip;
    bool actionEnabled = true;

    bool operator==(const DocumentRowLine &) const = default;
};

class DocumentRowsView : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentRowsView(QWidget *parent = nullptr);

    void setRows(std::vector<DocumentRowLine> rows);
    const std::vector<DocumentRowLine> &rows() const { return m_rows; }
    // Where row `index`'s button is, in the view's coordinates (empty without one).
    QRect actionRect(int index) const;
    QRect rowRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void actionClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    int rowHeight(int index) const;
    int indexOfAction(const QPoint &at) const;

    std::vector<DocumentRowLine> m_rows;
    int m_pressed = -1;
    int m_hovered = -1;
};

}  // namespace navira
