#pragma once

#include "markup/sheetlayout.h"

#include <QList>
#include <QObject>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace tovi {

class Manuscript;

// Where a caret or a character stands on the sheets: sheet (from 0), line on the sheet (from 0)
// and cell (column, from 0). `hanging` marks a full line's hanging mark, which shares the last
// cell. A caret at the end of a paragraph or before a U+2028 stands in the cell after the line's
// last one (column may then equal the sheet's columns).
struct SheetPlace {
    int sheet = 0;
    int line = 0;
    int column = 0;
    bool hanging = false;
    bool operator==(const SheetPlace &) const = default;
};

// One line of a sheet: the paragraph (block number and its document position), the line within
// the paragraph and its cells as layoutParagraph gives them (positions within the paragraph).
struct SheetViewLine {
    int block = 0;
    int blockPosition = 0;
    int paragraphLine = 0;
    QList<SheetCell> cells;
};

// The layout of a document on 原稿用紙 sheets with the rules of the count and the sheet printer,
// for the sheet view. Per paragraph it keeps where each of its lines starts, laid out when first
// asked for and kept until the paragraph changes; a line's cells are laid out again from its
// start when asked for, so no cell is kept. The lines of the paragraphs before one come from
// running sums, rebuilt lazily from the first changed paragraph. An edit inside one paragraph
// lays it out again from shortly before the edit only until its line starts meet the old ones
// (moved by the edit's length), so a keystroke in a long paragraph costs a few lines.
// Borrows the document, which must outlive the layout.
class SheetViewLayout : public QObject {
    Q_OBJECT
public:
    SheetViewLayout(QTextDocument *document, SheetSize size, SheetRules rules, QObject *parent = nullptr);
    SheetViewLayout(const Manuscript *manuscript, SheetSize size, SheetRules rules, QObject *parent = nullptr);

    QTextDocument *document() const { return m_doc; }
    // Rows and columns below 1 count as 1.
    void setSize(SheetSize size);
    SheetSize size() const { return m_size; }
    void setRules(SheetRules rules);
    SheetRules rules() const { return m_rules; }

    int lines() const;  // all paragraphs' lines
    int sheets() const; // ⌈lines ÷ rows⌉, at least 1
    int paragraphLines(int block) const;
    int firstLineOf(int block) const; // the line (from 0, over all sheets) a paragraph starts in
    // Where a line (from 0, over all sheets) is: its block and the line within it; {-1, -1} past
    // the last line.
    std::pair<int, int> blockAndLineOf(int line) const;

    // The place of a document position: the cell of the character after it, as the count
    // places the caret (paragraphLineOf). Positions are clamped to the document.
    SheetPlace placeOf(int documentPosition) const;
    // The document position of the character in a place, or of the nearest caret position: the
    // line's end for a cell past its last one (the start of the next line where the line is
    // full), the document's end past the last line and its start before the first sheet; −1 for
    // a line outside the sheet. A place with `hanging` set takes the line's hanging mark where
    // it has one.
    int positionAt(SheetPlace place) const;

    // The lines of one sheet (from 0) with their cells, at most `rows` of them; none past the
    // last sheet. Cells are positions in paragraphText.
    QList<SheetViewLine> sheetLines(int sheet) const;

    // The input method's composition, laid out inside its paragraph as if typed at the
    // document position, the text after it moved on; an empty text ends it, and so does any
    // change to the document. Only the changed part of the paragraph is laid out again.
    void setComposition(int documentPosition, const QString &text);
    bool composing() const { return m_compBlock >= 0; }
    int compositionBlock() const { return m_compBlock; }
    int compositionStart() const { return m_compAt; } // within its paragraph
    int compositionLength() const { return int(m_compText.size()); }
    // Where the composition's unit `index` stands (its length: the place after it).
    SheetPlace compositionPlace(int index) const;
    // A paragraph's text as laid out: the document's, with a composition in it.
    QString paragraphText(int block) const;
    // Its 縦中横 runs, which the layout sets one to a cell, in positions of that text (a run
    // with the composition inside it holds the composition too).
    QList<annotation::Run> paragraphUprightRuns(int block) const;
    // A position of a paragraph's laid-out text as a position in its document text; inside
    // the composition, where the composition stands.
    int documentOffset(int block, int laidOut) const;

Q_SIGNALS:
    // After a change to the document or the layout. From `line` (over all sheets) on the
    // lines may have moved; the lines before are as they were.
    void changed(int line);

private:
    // One paragraph: its length (−1 when not yet laid out) and where each of its lines starts.
    struct Paragraph {
        int length = -1;
        std::vector<int> starts;
    };

    void contentsChange(int from, int removed, int added);
    void resetAll() const;
    void invalidateLayouts() const;
    void ensure(int blocks) const; // sums valid for the first `blocks` blocks
    const Paragraph &paragraph(int block) const;
    void layOut(Paragraph &p, const QString &text, UprightRuns upright) const;
    bool relayOut(Paragraph &p, const QString &text, UprightRuns upright, int at, int removed, int added) const;
    QList<SheetCell> lineCells(const QString &text, UprightRuns upright, const Paragraph &p, int line) const;
    QString textOf(const QTextBlock &block) const;
    QList<annotation::Run> runsOf(const QTextBlock &block) const;
    SheetPlace placeIn(int number, const QTextBlock &block, const Paragraph &p, int rel) const;
    void edited(int block, int at, int removed, int added);
    void splitLayout(int first, int from, int added, Paragraph old);
    void joinLayout(int first, int from, int added, Paragraph a, Paragraph b);

    QTextDocument *m_doc;
    SheetSize m_size;
    SheetRules m_rules;
    mutable std::vector<Paragraph> m_paragraphs;
    // m_lineEnd[i]: the lines of blocks 0…i, valid below m_valid.
    mutable std::vector<int> m_lineEnd;
    mutable int m_valid = 0;
    // The composition: its paragraph (−1: none), where in it, and its text.
    int m_compBlock = -1;
    int m_compAt = 0;
    QString m_compText;
    // The text of one paragraph as laid out, kept until the document or the composition changes.
    mutable int m_textBlock = -1;
    mutable QString m_text;
    mutable QList<annotation::Run> m_runs; // its 縦中横 runs
};

} // namespace tovi
