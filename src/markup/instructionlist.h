#pragma once

#include <QObject>
#include <QString>
#include <vector>

class QTextDocument;

namespace tovi {

struct InstructionItem;
// What an item says: an instruction's text, or a grid's shape ("5行×16字").
QString itemContent(const InstructionItem &item);
// The kind as the user reads it: 指定 or 原稿用紙.
QString itemKindName(const InstructionItem &item);

// One typesetting instruction (red) or manuscript grid (blue) of a document.
struct InstructionItem {
    enum Kind { Instruction, Grid };
    Kind kind = Instruction;
    int position = 0;  // QTextDocument position of its first character
    int length = 0;    // characters, paragraph breaks inside a grid included
    int line = 0;      // the paragraph it starts in, from 1
    QString text;      // as it stands, "\n" between a grid's rows; at most kMaxText characters
    QString following; // what it stands before: the rest of its paragraph, up to the next
                       // instruction or grid, at most kFollowing characters
    static constexpr int kMaxText = 400;
    static constexpr int kFollowing = 20;
    friend bool operator==(const InstructionItem &, const InstructionItem &) = default;
};

// Every instruction and grid of a document in document order, kept up to date as it changes.
// An instruction is a run of text in the typesetting panel's red, a grid one in the grids'
// blue, whatever fragments of formatting it spans; a blue run goes on over a paragraph break,
// as a grid's rows do, except after the filled square that ends a grid.
// A change rescans only the paragraphs it touched (and one either side, where a run could
// join or part) and moves the items after them by arithmetic.
// Borrows the document, which must outlive the list.
class InstructionList : public QObject {
    Q_OBJECT
public:
    explicit InstructionList(QTextDocument *document, QObject *parent = nullptr);

    const std::vector<InstructionItem> &items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    // Scans the whole document afresh.
    void rescan();
    // The items of a document as it stands, without following it.
    static std::vector<InstructionItem> scan(const QTextDocument &document);

    // The kind of a character format's colour, if it is one of the two.
    static bool isInstructionColor(const QColor &c);
    static bool isGridColor(const QColor &c);

Q_SIGNALS:
    void changed(); // after a change of the items or of their places

private:
    void contentsChange(int from, int removed, int added);

    QTextDocument *m_doc;
    std::vector<InstructionItem> m_items;
    int m_blocks = 0; // the document's blocks and characters when last seen
    int m_characters = 0;
};

} // namespace tovi
