#pragma once

#include "markup/sheetdrawing.h"
#include "markup/sheetlayout.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace tovi {

// 原稿用紙 sheets: a document laid out cell by cell with the sheet layout's line rules, each
// character centred in its cell in a mincho font, in the document's colours. In 縦書き the
// lines are columns from right to left and every character takes the font's vertical form
// where it has one (shaped with the OpenType vert/vrt2 features); runs of one or two half-width
// characters stand upright side by side in a cell, longer ones are turned a quarter right.
//
// The glyphs are drawn from the font Qt itself uses, so that a PDF keeps them as text.
class SheetPrinter {
public:
    struct Options {
        SheetSize size;
        SheetRules rules;
        bool vertical = true;
        QString fileName; // shown in the margin of each sheet; empty shows none
    };

    SheetPrinter();
    ~SheetPrinter();
    SheetPrinter(const SheetPrinter &) = delete;
    SheetPrinter &operator=(const SheetPrinter &) = delete;

    // Lays document out on sheets whose grid, frame and margin line fit into area (device
    // pixels), whatever the size; the margin's words take the size they have on a 20×20 sheet
    // in the same area, and the frame and the lines are never heavier than there. progress,
    // when given, hears (paragraphs done, paragraphs) now and then; false cancels the layout and
    // leaves no sheets. Returns false when cancelled.
    bool layout(const QTextDocument &document, const Options &options, const QRectF &area,
                const std::function<bool(int, int)> &progress = {});

    // ⌈lines ÷ rows⌉ and at least 1 after a layout, the same as the 原稿用紙 count.
    int sheetCount() const { return m_sheetCount; }
    // The sheet (from 1) that the character at a document position is written on in the last
    // layout; 0 before one.
    int sheetOfPosition(int position) const;

    // Sheet (from 0) in the layout's device coordinates. With the text apart, the manuscript's
    // characters are left for withText to write, and ruby and marks are drawn as outlines.
    void paintSheet(QPainter &painter, int sheet, SheetGlyphs::Text text = SheetGlyphs::Text::Drawn) const;

    // A PDF whose pages are the sheets from firstSheet on, painted with the text apart, with the
    // text written in: device pixels are pointsPerPixel points, device (0, 0) lies offset
    // (points) from a page's top left.
    QByteArray withText(const QByteArray &pdf, double pointsPerPixel, QPointF offset, int firstSheet) const;
    // Whether withText can write the text: the font is a TrueType one (glyf outlines), whose
    // glyph indexes a PDF can use as CIDs. Otherwise the sheets are painted with their text.
    bool writesPdfText() const;

    // The cell at line and column (both from 0) of every sheet.
    QRectF cellRect(int line, int column) const;
    QRectF gridRect() const { return m_grid; }

private:
    void paintMargin(QPainter &painter, int sheet) const;

    Options m_options;
    QRectF m_grid;    // the whole grid, fold included
    double m_cell = 0; // a cell's side
    SheetGeometry m_geometry;
    // What keeps the usual sheet's size when the cells are larger: the room between the grid and
    // its frame, the width of the cells' lines and of the frame, the margin's words.
    SheetPens m_pens;
    double m_labelPixels = 0;
    QRectF m_area; // the area of the last layout
    QRectF m_band; // the margin line under the frame, across the whole area
    int m_sheetCount = 0;
    std::unique_ptr<SheetGlyphs> m_glyphs;
    std::vector<SheetGlyphs::Output> m_sheets; // what each sheet draws
    // Where lines start: the document position of each paragraph's start and of each line's
    // first cell, with the document line (from 0) there, in document order.
    struct LineStart {
        int position;
        int line;
    };
    std::vector<LineStart> m_lineStarts;
};

} // namespace tovi
