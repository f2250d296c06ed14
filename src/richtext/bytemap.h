#pragma once

#include <QObject>
#include <QStringView>
#include <vector>

class QTextDocument;

namespace tovi {

// Maps QTextDocument positions to code page 932 byte positions and back. Every block's byte
// width is cached; a change recomputes only the blocks it touched, and the running sums are
// rebuilt lazily from the first changed block, so a lookup is a binary search plus the prefix
// of one block. Bytes need no layout: display lines are the view's (LineMap).
class ByteMap : public QObject {
public:
    explicit ByteMap(QTextDocument *doc);

    // Bytes of a piece of block text: code page 932 widths, a line separator counting two
    // like the paragraph break it stands for.
    static int textBytes(QStringView text);

    int bytesOf(int docPos) const;
    // A byte position inside a double-byte character (or inside a break) goes to its start;
    // positions past the end go to the end.
    int docOf(int bytePos) const;
    int totalBytes() const;

private:
    void contentsChange(int from, int removed, int added);
    void resetAll() const;
    void ensureBytes(int blocks) const; // sums valid for the first `blocks` blocks
    int blockStartBytes(int block) const;

    QTextDocument *m_doc;
    // Per block: the byte width of its text without the break, −1 when not yet measured;
    // m_byteEnd[i] is the byte position after block i and its break, valid below m_byteValid.
    mutable std::vector<int> m_bytes;
    mutable std::vector<int> m_byteEnd;
    mutable int m_byteValid = 0;
};

} // namespace tovi
