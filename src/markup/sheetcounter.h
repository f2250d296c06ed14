#pragma once

#include "markup/sheetlayout.h"

#include <QObject>
#include <utility>
#include <vector>

class QTextDocument;

namespace tovi {

// The 原稿用紙 count of a document: lines, sheets and the writer's character count, kept up to
// date as the document changes. Each block's lines and characters are cached; a change marks
// only the blocks it touched, and the running sums are rebuilt lazily from the first changed
// block, so a count after a keystroke lays out one paragraph.
// Borrows the document, which must outlive the counter.
class SheetCounter : public QObject {
    Q_OBJECT
public:
    explicit SheetCounter(QTextDocument *document, QObject *parent = nullptr);

    // Rows and columns below 1 count as 1.
    void setSize(SheetSize size);
    SheetSize size() const { return m_size; }
    void setRules(SheetRules rules);
    SheetRules rules() const { return m_rules; }

    int lines() const;  // all paragraphs' lines
    int sheets() const; // ⌈lines ÷ rows⌉, at least 1
    // The sheet (from 1) and the line on that sheet (from 1) of a QTextDocument position, such
    // as the caret's.
    std::pair<int, int> sheetAndLine(int documentPosition) const;
    int characters() const; // without paragraph breaks and blanks

Q_SIGNALS:
    void changed(); // after a change that may alter the numbers

private:
    void contentsChange(int from, int removed, int added);
    void resetAll() const;
    void ensure(int blocks) const; // sums valid for the first `blocks` blocks
    int blockStartLine(int block) const;

    QTextDocument *m_doc;
    SheetSize m_size;
    SheetRules m_rules;
    // Per block: its lines and characters, −1 when not yet measured; m_lineEnd[i] and
    // m_charEnd[i] are the sums up to and including block i, valid below m_valid.
    mutable std::vector<int> m_lines;
    mutable std::vector<int> m_chars;
    mutable std::vector<int> m_lineEnd;
    mutable std::vector<int> m_charEnd;
    mutable int m_valid = 0;
};

} // namespace tovi
