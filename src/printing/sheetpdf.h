#pragma once

#include "markup/sheetdrawing.h"

#include <QByteArray>
#include <QPointF>
#include <vector>

namespace tovi {

// The text of 原稿用紙 sheets, written into a PDF that Qt has drawn the rest of (the grid, the
// margin, ruby and marks as outlines): each sheet's text glyphs in reading order, in the font
// they were shaped with, embedded as a subset (HarfBuzz) and written with PoDoFo. A column of
// 縦書き is one run of a vertical-mode font (Identity-V, the glyphs' vertical metrics in W2) and
// a line of 横書き one run whose advance is the cell's, so that readers join a line's
// characters into words; every glyph maps back to its characters through the font's
// ToUnicode, vertical forms included (a glyph standing for two texts, or placed two ways,
// goes into a second font over the same embedded program).
struct SheetPdfText {
    const SheetGlyphs *glyphs = nullptr; // the font, as placed
    double fontPixels = 0;                // the em, in the sheets' device pixels
    double pointsPerPixel = 1;            // device pixels to PDF points
    QPointF offset;                       // where device (0, 0) lies from the page's top left, in points
    int firstSheet = 0;                   // the sheet on the PDF's first page
    const std::vector<SheetGlyphs::Output> *sheets = nullptr;
};

// The PDF with the sheets' text added; throws streamReadFailed() for a PDF it cannot read.
QByteArray addSheetText(const QByteArray &pdf, const SheetPdfText &text);

} // namespace tovi
