#pragma once

#include "markup/sheetlayout.h"
#include "richtext/annotations.h"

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
class QTextBlock;
struct hb_face_t;

namespace tovi {

// The colours a paragraph's characters are drawn in: the foreground of their format, black
// where they have none. Only the fragments that reach into [from, to) (positions in the
// paragraph) are kept; positions asked for in order cost a step each.
class SheetColours {
public:
    SheetColours(const QTextBlock &block, int from, int to);
    QColor at(int position);

private:
    struct Stretch {
        int end;
        QColor colour;
    };
    std::vector<Stretch> m_stretches;
    size_t m_next = 0;
};

// What the sheets draw beside and in the cells of one paragraph: ruby beside its base, 縦中横
// runs upright in one cell, 傍点 beside each character. Positions are the paragraph's, as the
// text given to SheetGlyphs::place has them.
struct SheetAnnotations {
    QList<annotation::Ruby> rubies;
    QList<annotation::Run> upright;
    QList<annotation::EmphasisRun> emphasis;

    static SheetAnnotations of(const QTextBlock &block);
    bool isEmpty() const { return rubies.isEmpty() && upright.isEmpty() && emphasis.isEmpty(); }
    // The same for the text with `length` characters put in at `at` (an input method's
    // composition): what follows moves on, and a run that `at` lies inside takes them in.
    void makeRoom(int at, int length);
    // The same for runs alone.
    static void makeRoom(QList<annotation::Run> &runs, int at, int length);
};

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
    // The part of a cell a character takes: all of it, or for a full line's hanging mark the
    // far half along the line, beside the character it shares the cell with.
    QRectF ownPart(const QRectF &cell, bool hanging) const;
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
//
// Annotations: a 縦中横 cell's characters stand upright side by side, squeezed across to the
// em where they are wider. Ruby goes into the strip beside its base's cells — right of the
// column in 縦書き, above the line in 横書き: each ruby character has half a cell along the line
// (a half-size ruby, its em half the base's), and is narrowed across to the strip, which is
// narrower than that. A group ruby shorter than its base is spread over it as its alignment
// says (1-2-1 the usual), a mono ruby is centred on each base character; a longer one is
// centred on its base and overhangs onto kana beside it by up to half a cell on each side,
// and where that is not room enough it is squeezed along the line to the room there is. A base
// broken over two lines shares its reading in the proportion of its characters. The 傍点 mark
// sits in the same strip beside each character's cell (UnderDot on the other side, and so
// does any mark on a character with ruby), at half the base's size, or smaller where its ink
// would not fit the strip across.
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
    // A glyph of the manuscript's own text, kept apart from the ruby and the marks when the
    // glyphs keep text (setKeepsText), so that a PDF can carry the characters it stands for in
    // reading order. Ruby and 傍点 stay in the runs: they are not the text one reads or copies.
    struct TextGlyph {
        quint32 glyph = 0;
        QPointF origin;       // where it is drawn from, through transform, as in a Run
        QTransform transform; // identity for most
        QColor colour;
        QString text;         // the characters it stands for; a ligature's first glyph holds all
        // Set down a column (縦書き, upright): offset is where the pen stands down the column
        // from the glyph's origin, in font units (x right, y up), the same for every use of the
        // glyph. Otherwise the glyph runs along a baseline, advance (font units) at a time.
        bool vertical = false;
        QPointF offset;
        int advance = 0;
    };
    // What one piece of the sheet draws. Upright glyphs of a colour share one run.
    struct Output {
        std::vector<Run> runs;
        std::vector<Fallback> fallbacks;
        std::vector<TextGlyph> text; // in reading order
        void addUpright(const QColor &colour, const QList<quint32> &glyphs, const QList<QPointF> &positions);
        // Glyphs drawn through a transform, into the run that has the same colour and transform.
        void add(const QColor &colour, const QTransform &transform, const QList<quint32> &glyphs,
                 const QList<QPointF> &positions);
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
    // around it as context, so a few lines of a long paragraph cost a few lines. `annotations`,
    // when given, are the paragraph's, and `cells` must then be laid out with its 縦中横 runs;
    // a ruby is drawn for the part of its base in cells, so cells should hold whole lines.
    void place(QStringView text, int from, int to, const QList<SheetCell> &cells,
               const std::function<QRectF(const SheetCell &)> &boxOf,
               const std::function<QColor(int position)> &colourAt,
               const std::function<Output &(const SheetCell &)> &outputOf,
               const SheetAnnotations *annotations = nullptr);

    // Whether place() puts the text's own glyphs into Output::text (for a printer) or into the
    // runs with everything else (for the screen, which only draws). Off at first.
    void setKeepsText(bool keeps) { m_keepsText = keeps; }
    // Draws an output: its runs, the text glyphs kept apart, and its fallbacks in the font's
    // family. With the text apart, the kept text is left for whoever writes it, and the runs
    // (ruby and marks) are filled as outlines, so that they are no text a reader finds.
    enum class Text { Drawn, Apart };
    void paint(QPainter &painter, const Output &output, Text text = Text::Drawn) const;
    // The font's face for HarfBuzz, as the glyphs were shaped with it, and its units per em.
    hb_face_t *face() const;
    double unitsPerEm() const;
    // Whether the font is a TrueType one (its outlines in a glyf table).
    bool hasGlyphOutlines() const;

private:
    struct Shaper;
    std::unique_ptr<Shaper> m_shaper;
    SheetGeometry m_geometry;
    double m_fontPixels = 0;
    bool m_keepsText = false;
};

} // namespace tovi
