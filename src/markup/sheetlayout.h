#pragma once

#include "richtext/annotations.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <span>
#include <vector>

namespace tovi {

// A manuscript sheet: `rows` lines of `columns` cells (20×20, 20×10, 40×30, or any).
struct SheetSize {
    int rows = 20;
    int columns = 20;
    bool operator==(const SheetSize &) const = default;
};

// The usual sheets, in the order the menus offer them: 20×20, 20×10, 40×30.
std::span<const SheetSize> usualSheetSizes();
// Characters by lines, as a writer names a sheet: "20×10".
QString sheetSizeText(SheetSize size);
// The same with what it holds: "20×10（200字詰め）".
QString sheetSizeCaption(SheetSize size);

// `strict` adds small kana, ー and ・ to the characters that may not start a line, and pulls the
// character before them down to the next line instead. `halfWidthPairs` puts two half-width
// letters or digits in one cell; without it each takes a cell.
struct SheetRules {
    bool strict = false;
    bool halfWidthPairs = true;
    bool operator==(const SheetRules &) const = default;
};

// One cell of a laid-out paragraph: the characters [start, start + length) of the paragraph
// (UTF-16 positions) in line `line` (from 0), column `column` (from 0). A full line's hanging
// 、。 or closing bracket gets an entry of its own in the line's last cell (column == columns - 1,
// `hanging` true), after the entry of the character it shares that cell with. One mark hangs
// in a line (、」 and 。」 as one); when a second follows, the line's last character that may
// start a line comes down with the marks, and they start the next line only where none may.
struct SheetCell {
    int line;
    int column;
    int start;
    int length;
    bool hanging = false;
    bool operator==(const SheetCell &) const = default;
};

// The 縦中横 runs of a paragraph (annotation::uprightRunsOf), in order and apart. A run of at
// most kUprightCellWidth half-width characters (a full-width one counts two) is one cell that no
// line break splits; a longer one does not fit a cell and is laid out as the text it holds.
using UprightRuns = std::span<const annotation::Run>;
constexpr int kUprightCellWidth = 4;
// Whether the run [start, start + length) of the paragraph fits one cell.
bool uprightRunFitsCell(QStringView paragraph, int start, int length);

// A paragraph's cells in reading order. U+2028 (a line break inside the paragraph) takes no cell
// and starts a new line. Columns below 1 count as 1.
QList<SheetCell> layoutParagraph(QStringView paragraph, int columns, const SheetRules &rules,
                                 UprightRuns upright = {});
// The number of lines of the paragraph; an empty paragraph is one empty line.
int paragraphLines(QStringView paragraph, int columns, const SheetRules &rules, UprightRuns upright = {});
// Part of the layout: at most `maxLines` lines from `from`, which is 0 or where one of the
// paragraph's lines starts, with the cells and line numbers layoutParagraph gives them less the
// lines before (a line's start alone decides the lines after it). `lineStarts` gets where each
// of them starts and, where it stops before the paragraph's end, where the next one does. Returns
// the lines laid out.
int layoutParagraphLines(QStringView paragraph, int columns, const SheetRules &rules, int from, int maxLines,
                         QList<SheetCell> *cells, std::vector<int> *lineStarts, UprightRuns upright = {});
// The line (from 0) of a caret at `position` (UTF-16, 0…size) in the paragraph: the line of the
// character after it, or at the end of the paragraph or before a U+2028, the line it ends.
int paragraphLineOf(QStringView paragraph, int columns, const SheetRules &rules, int position,
                    UprightRuns upright = {});
// Characters of a piece of text as a writer counts them: a surrogate pair is one, blanks
// (space, 　, tab), U+2028 and marks that join the character before (variation selectors,
// combining voiced marks) are none.
int sheetCharacters(QStringView text);

} // namespace tovi
