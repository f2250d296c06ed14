#pragma once

#include "markup/sheetdrawing.h"
#include "richtext/editor.h"
#include "sheetviewlayout.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <memory>

namespace tovi {

class Manuscript;

// The 原稿用紙 view: the manuscript on sheets, cell for cell as the count and the sheet printer
// lay it out, in 縦書き (columns from right to left) or 横書き, one sheet under the other.
// It shows the page view's model and follows its one selection; what it types (keys that
// edit, the input method's commits) goes through the page view's typing, so every rule of it
// holds here too, and every command that works on the selection works from here. Moving the
// caret (keys, mouse), the composition shown in the cells, zoom and the input method's queries
// are its own.
// Owns: its layout, zoom, composition and caret blink. Borrows: the page view.
class SheetView : public QAbstractScrollArea, public DisplayLines {
    Q_OBJECT
public:
    explicit SheetView(Editor *pageView, QWidget *parent = nullptr);
    ~SheetView() override;

    Editor *pageView() const { return m_pageView; }
    Manuscript *manuscript() const { return m_model; }
    const SheetViewLayout &sheetLayout() const { return *m_layout; }

    bool vertical() const { return m_vertical; }
    void setVertical(bool vertical);
    void setSheetSize(SheetSize size);
    void setRules(SheetRules rules);
    void setImeColors(const ImeColors &colors) { m_imeColors = colors; }

    // 1.0 shows a cell of kCellPixels; Ctrl with the wheel, Ctrl++ and Ctrl+− step it.
    static constexpr double kCellPixels = 26;
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 4.0;
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();

    // Document positions throughout.
    int caretPosition() const;
    SheetPlace caretPlace() const;
    // "2枚 5行 12字": the caret's sheet, line and cell, each from 1.
    QString placeText() const;
    // The cell of the character at a document position, in viewport coordinates (the caret's
    // cell for the document's end); empty where the position takes no cell (a paragraph's
    // end, a break).
    QRectF characterRect(int position) const;
    // A cell of a sheet in viewport coordinates (column may be the one past the line's last,
    // where a caret at a full line's end stands).
    QRectF cellRect(SheetPlace place) const;
    // The caret: a bar across the line at the edge of the cell before which it stands.
    QRectF caretRect() const;
    // The caret position nearest a viewport point.
    int positionAt(const QPointF &point) const;
    void ensureCaretVisible();
    // The sheets shown now, first and last (from 0).
    std::pair<int, int> visibleSheets() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // Sheet lines, numbered over all sheets, for the commands that speak of lines.
    int lineCount() const override;
    QString lineText(int line) const override;
    int lineFromChar(int pos) const override;
    int lineIndex(int line) const override;
    QString caretPlaceText() const override { return placeText(); }

Q_SIGNALS:
    // The caret or the selection moved, or the text around the caret changed.
    void caretMoved();
    void zoomChanged(double zoom);
    void filesDropped(const QStringList &paths);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    void timerEvent(QTimerEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    // What one sheet draws, laid out once and kept until its lines change.
    struct SheetPaint {
        SheetGlyphs::Output glyphs;
    };

    double cell() const { return kCellPixels * m_zoom; }
    SheetGeometry geometryAt(QPointF origin) const;
    QSizeF sheetSize() const;   // one sheet with its margins and label
    double sheetPitch() const;  // from one sheet's top to the next one's
    QPointF sheetOrigin(int sheet) const; // the grid's top left, in viewport coordinates
    void updateScrollBars();
    void layoutChanged(int line);
    void selectionChanged();
    const SheetPaint &sheetPaint(int sheet);
    void paintSheet(QPainter &painter, int sheet, const QRectF &clip);
    void paintSelection(QPainter &painter, int sheet, const QList<SheetViewLine> &lines, const QPointF &origin);
    // Fills the cells of [start, end) on the lines of a sheet; false when the range begins after
    // the last of them.
    bool paintRange(QPainter &painter, const QList<SheetViewLine> &lines, const QPointF &origin, int start, int end,
                    const QColor &colour);
    void paintComposition(QPainter &painter, const QList<SheetViewLine> &lines, const QPointF &origin);
    // The cells of the composition's characters, laid out where it is typed.
    QList<QRectF> compositionCells() const;
    int compositionKind(int index) const; // of the composition's unit index, into ImeColors
    void moveCaret(int position, bool extend);
    void moveAcross(int lines, bool extend); // to another line, at the same cell
    void restartBlink();
    QString documentText(int from, int to) const; // within one paragraph

    Editor *m_pageView;
    Manuscript *m_model;
    std::unique_ptr<SheetViewLayout> m_layout;
    std::unique_ptr<SheetGlyphs> m_glyphs;
    QHash<int, SheetPaint> m_paints;
    bool m_vertical = true;
    double m_zoom = 1.0;
    ImeColors m_imeColors{};
    // The composition.
    QString m_preedit;
    std::vector<ImeSegment> m_preeditSegments;
    int m_preeditCursor = 0;
    // Moving across lines keeps to the cell where the first such move began.
    int m_goalColumn = -1;
    bool m_caretShown = true;
    int m_blinkTimer = 0;
    bool m_dragging = false;
};

} // namespace tovi
