#pragma once

#include <QFont>
#include <QObject>
#include <QTextBlock>
#include <vector>

class QTextDocument;

namespace tovi {

// Display lines of a document's layout: maps QTextDocument positions to line numbers and
// lines to blocks. Every block's display-line count is cached; a change or a new layout
// (width, wrapping, font) recounts only what it touched, the running sums rebuilt lazily from
// the first changed block.
class LineMap : public QObject {
public:
    explicit LineMap(QTextDocument *doc, QObject *parent = nullptr);

    int lineCount() const;
    int lineOfDoc(int docPos) const;
    // The block holding a display line and the line's index inside it; an invalid block
    // for a line that does not exist.
    QTextBlock blockOfLine(int line, int *lineInBlock) const;

private:
    struct LayoutKey {
        qreal textWidth = -2;
        int wrapMode = -1;
        QFont font;
        bool operator==(const LayoutKey &) const = default;
    };

    void contentsChange(int from, int removed, int added);
    void resetAll() const;
    void ensureLines(int blocks) const; // sums valid for the first `blocks` blocks
    void checkLayout() const;
    int blockLines(const QTextBlock &block) const;
    int blockStartLine(int block) const;

    QTextDocument *m_doc;
    // Per block: its display lines, −1 when not yet counted; m_lineEnd[i] is the line after
    // block i, valid below m_lineValid.
    mutable std::vector<int> m_lines;
    mutable std::vector<int> m_lineEnd;
    mutable int m_lineValid = 0;
    mutable LayoutKey m_layoutKey;
};

} // namespace tovi
