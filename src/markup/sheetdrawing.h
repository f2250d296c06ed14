#pragma once

#include "markup/sheetlayout.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace tovi {

// Where the cells of a 原稿用紙 sheet lie: lines of cells with a strip between two lines and, on
// a 20-line sheet, the centre fold (柱) between its halves. In 縦書き the lines are columns from
// right to left. One geometry for the screen and the printer, so the two place every cell alike.
struct SheetGeometry {
    SheetSize size;
    bool vertical = true;
    double cell = 0;   // a cell's side
    QPointF origin;    // the grid's top left

    // The strip between two lines and the fold, in cells.
    static constexpr double kGapCells = 0.3;
    static constexpr double kFoldCells = 1.0;

    // The grid's extent in cells, fold included.
    static QSizeF gridCells(SheetSize size, bool vertical);
    double gap() const { return cell * kGapCells; }
    double fold() const { return size.rows == 20 ? cell * kFoldCells : 0; }
    QRectF gridRect() const;
    // The cell at line and column (both from 0).
    QRectF cellRect(int line, int column) const;
};

// How heavy the grid is drawn: the cells' lines, the frame around them, and the room between
// the grid and the frame.
struct SheetPens {
    double line = 1;
    double frame = 1;
    double pad = 0;
};

// The cells' light green.
QColor sheetGridColour();
// The grid of one sheet: each line's sides and the dividers between its cells, the frame, and
// the fold's marks.
void paintSheetGrid(QPainter &painter, const SheetGeometry &geometry, const SheetPens &pens,
                    const QColor &colour = sheetGridColour());

// The glyphs that put characters in their cells: each centred in its cell in a mincho font; in
// 縦書き the font's vertical form where it has one (shaped with HarfBuzz and the OpenType
// vert/vrt2 features); runs of one or two half-width characters upright side by side in a
// cell, longer ones turned a quarter right; characters sharing a cell (。」, a hanging mark)
// each kept inside its share. The glyphs come from the font Qt draws with, so a PDF keeps them
// as text.
class SheetGlyphs {
public:
    // Glyphs of one colour drawn through one transform (identity for most).
    struct Run {
        QColor colour;
        QTransform transform;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    // A character the font has no glyph for, drawn as text in whatever font Qt finds.
    struct Fallback {
        QColor colour;
        QRectF box;
        QString text;
    };
    // What one piece of the sheet draws. Upright glyphs of a colour share one run.
    struct Output {
        std::vector<Run> runs;
        std::vector<Fallback> fallbacks;
        void addUpright(const QColor &colour, const QList<quint32> &glyphs, const QList<QPointF> &positions);
    };

    SheetGlyphs();
    ~SheetGlyphs();
    SheetGlyphs(const SheetGlyphs &) = delete;
    SheetGlyphs &operator=(const SheetGlyphs &) = delete;

    // The cell size and direction the glyphs are placed for.
    void setGeometry(const SheetGeometry &geometry);
    const QRawFont &font() const;
    double fontPixels() const;

    // Places the characters of cells, which are cells of `text` (one paragraph) as the sheet
    // layout gives them, in the boxes that boxOf gives (an empty box skips the cell), into the
    // output that outputOf gives. Only [from, to) of the paragraph is shaped, with the text
    // around it as context, so a few lines of a long paragraph cost a few lines.
    void place(QStringView text, int from, int to, const QList<SheetCell> &cells,
               const std::function<QRectF(const SheetCell &)> &boxOf,
               const std::function<QColor(int position)> &colourAt,
               const std::function<Output &(const SheetCell &)> &outputOf);

    // Draws an output: its runs, and its fallbacks in the font's family.
    void paint(QPainter &painter, const Output &output) const;

private:
    struct Shaper;
    std::unique_ptr<Shaper> m_shaper;
    SheetGeometry m_geometry;
    double m_fontPixels = 0;
};

} // namespace tovi
