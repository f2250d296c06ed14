/*
 * Converts between document positions, code page 932 byte positions and display lines, using a
 * measured value per block and running sums over them. An edit marks the touched blocks unmeasured
 * and lowers the count of valid sums; the next query then extends the sums as far as it needs.
 * Queries are const yet fill these shared caches, so even reading changes state. A block count
 * that differs from the cache's size discards everything, and a new width, wrap mode or default
 * font discards the line counts.
 */
#include "bytemap.h"

#include "blockcache.h"

#include "base/cp932.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace tovi {
namespace {

// Blocks by number, cheaply when they are asked for in order.
class BlockWalker {
public:
    explicit BlockWalker(const QTextDocument *doc) : m_doc(doc) {}
    // The number after the previous one is reached by stepping to the next block; any other, the
    // first call included, is looked up. The kept block is only good while the document does not
    // change.
    QTextBlock at(int number)
    {
        m_block = m_number >= 0 && number == m_number + 1 ? m_block.next() : m_doc->findBlockByNumber(number);
        m_number = number;
        return m_block;
    }

private:
    const QTextDocument *m_doc;
    QTextBlock m_block;
    int m_number = -1;
};

} // namespace

ByteMap::ByteMap(QTextDocument *doc) : m_doc(doc)
{
    // The caches are filled before the signal is connected, because contentsChange takes the size
    // of m_bytes as the old block count.
    resetAll();
    connect(doc, &QTextDocument::contentsChange, this, &ByteMap::contentsChange);
}

// The extra one per line separator has to agree with docOf, which counts a separator as two bytes.
int ByteMap::textBytes(QStringView text)
{
    return cp932::width(text) + int(text.count(QChar::LineSeparator));
}

// The zeros in the sums are placeholders: with both valid counts at 0 they are not read before
// being computed.
void ByteMap::resetAll() const
{
    const auto n = size_t(m_doc->blockCount());
    m_bytes.assign(n, -1);
    m_byteEnd.assign(n, 0);
    m_byteValid = 0;
    m_lines.assign(n, -1);
    m_lineEnd.assign(n, 0);
    m_lineValid = 0;
}

// Splitting block 3 of a 10-block document gives first 3, last 4 and oldLast 4 - (11 - 10) = 3:
// one entry is inserted, blocks 3 and 4 become unmeasured, and sums stay valid for blocks 0 to 2
// at most.
void ByteMap::contentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed)
    const std::optional<ChangedBlocks> changed = changedBlocks(m_doc, int(m_bytes.size()), from, added);
    if (!changed) {
        resetAll();
        return;
    }
    markChanged(m_bytes, *changed);
    markChanged(m_lines, *changed);
    const auto newCount = size_t(m_doc->blockCount());
    m_byteEnd.resize(newCount);
    m_lineEnd.resize(newCount);
    // The minimum matters: the valid count may already be lower, and raising it would admit sums
    // that were never computed.
    m_byteValid = std::min(m_byteValid, changed->first);
    m_lineValid = std::min(m_lineValid, changed->first);
}

void ByteMap::ensureBytes(int blocks) const
{
    // Catches a query made while the block count has changed but contentsChange has not yet
    // brought the caches in line.
    if (int(m_bytes.size()) != m_doc->blockCount()) resetAll();
    if (m_byteValid >= blocks) return;
    // Only unmeasured blocks are looked up; the rest of the sum runs over the cache.
    BlockWalker walk(m_doc);
    int end = m_byteValid == 0 ? 0 : m_byteEnd[size_t(m_byteValid - 1)];
    for (int i = m_byteValid; i < blocks; ++i) {
        int &w = m_bytes[size_t(i)];
        if (w < 0) w = textBytes(walk.at(i).text());
        // Two bytes for the break after the block, the last block included: "ab" and "c" end at 4
        // and 7, and totalBytes takes the last two off again, giving 5.
        end += w + 2;
        m_byteEnd[size_t(i)] = end;
    }
    m_byteValid = blocks;
}

int ByteMap::blockStartBytes(int block) const
{
    if (block == 0) return 0;
    // A block starts where the one before it ends, so the block itself need not be measured.
    ensureBytes(block);
    return m_byteEnd[size_t(block - 1)];
}

int ByteMap::totalBytes() const
{
    const int n = m_doc->blockCount();
    ensureBytes(n);
    return m_byteEnd[size_t(n - 1)] - 2;
}

int ByteMap::bytesOf(int docPos) const
{
    const QTextBlock block = m_doc->findBlock(std::clamp(docPos, 0, m_doc->characterCount() - 1));
    const int start = blockStartBytes(block.blockNumber());
    // Uses the unclamped position: a negative one gives the start of the text, and one past the
    // end takes the whole last block.
    const int rel = docPos - block.position();
    if (rel <= 0) return start;
    return start + textBytes(QStringView(block.text()).left(rel));
}

int ByteMap::docOf(int bytePos) const
{
    const int n = m_doc->blockCount();
    ensureBytes(n);
    if (bytePos <= 0) return 0;
    if (bytePos >= m_byteEnd[size_t(n - 1)] - 2) return m_doc->characterCount() - 1;
    // The first block that ends after the byte. With ends 4 and 7, byte 3 falls in block 0 and
    // byte 4 in block 1.
    const int b = int(std::upper_bound(m_byteEnd.begin(), m_byteEnd.begin() + n, bytePos) -
                      m_byteEnd.begin());
    const QTextBlock block = m_doc->findBlockByNumber(b);
    const QString text = block.text();
    int rel = bytePos - blockStartBytes(b);
    // At the end of the text or inside the break: both go to the position before the break.
    if (rel >= m_bytes[size_t(b)]) return block.position() + int(text.size());
    const char16_t *p = QStringView(text).utf16();
    const qsizetype len = text.size();
    for (qsizetype i = 0; i < len;) {
        char32_t c = p[i];
        qsizetype units = 1;
        if (QChar::isHighSurrogate(p[i]) && i + 1 < len && QChar::isLowSurrogate(p[i + 1])) {
            c = QChar::surrogateToUcs4(p[i], p[i + 1]);
            units = 2;
        }
        const int w = c == QChar::LineSeparator ? 2 : cp932::charWidth(c);
        // In "aあ" byte 2 leaves rel 1 at the second character, which is 2 wide, so its start is
        // returned. A surrogate pair is stepped over as one, so the result never splits it.
        if (rel < w) return block.position() + int(i);
        rel -= w;
        i += units;
    }
    return block.position() + int(len);
}

void ByteMap::checkLayout() const
{
    // The key's default values match no real document, so the first check always stores a key.
    // Byte widths do not depend on layout and are kept.
    const LayoutKey key{m_doc->textWidth(), int(m_doc->defaultTextOption().wrapMode()),
                        m_doc->defaultFont()};
    if (key == m_layoutKey) return;
    m_layoutKey = key;
    std::fill(m_lines.begin(), m_lines.end(), -1);
    m_lineValid = 0;
}

int ByteMap::blockLines(const QTextBlock &block) const
{
    // A hidden block takes no line, while a visible one counts at least one even without laid-out
    // lines. The block must be laid out before this is asked, which ensureLines sees to.
    if (!block.isVisible()) return 0;
    const QTextLayout *layout = block.layout();
    return std::max(layout ? layout->lineCount() : 0, 1);
}

void ByteMap::ensureLines(int blocks) const
{
    if (int(m_lines.size()) != m_doc->blockCount()) resetAll();
    // Has to come before the early return, since it may set m_lineValid back to 0.
    checkLayout();
    if (m_lineValid >= blocks) return;
    // The document lays itself out lazily; asking for a block's rectangle lays out everything
    // up to it.
    if (QAbstractTextDocumentLayout *layout = m_doc->documentLayout())
        layout->blockBoundingRect(m_doc->findBlockByNumber(blocks - 1));
    BlockWalker walk(m_doc);
    int end = m_lineValid == 0 ? 0 : m_lineEnd[size_t(m_lineValid - 1)];
    for (int i = m_lineValid; i < blocks; ++i) {
        int &n = m_lines[size_t(i)];
        if (n < 0) n = blockLines(walk.at(i));
        end += n;
        m_lineEnd[size_t(i)] = end;
    }
    m_lineValid = blocks;
}

int ByteMap::blockStartLine(int block) const
{
    if (block == 0) return 0;
    ensureLines(block);
    return m_lineEnd[size_t(block - 1)];
}

int ByteMap::lineCount() const
{
    const int n = m_doc->blockCount();
    ensureLines(n);
    // The sum is 0 when every block is hidden; callers still get one line.
    return std::max(m_lineEnd[size_t(n - 1)], 1);
}

int ByteMap::lineOfDoc(int docPos) const
{
    const QTextBlock block = m_doc->findBlock(std::clamp(docPos, 0, m_doc->characterCount() - 1));
    const int b = block.blockNumber();
    // Includes the block itself, not just those before it, because its line starts are read from
    // its layout below.
    ensureLines(b + 1);
    const int base = blockStartLine(b);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() <= 1) return base;
    // The last line that starts at or before the position.
    const int rel = docPos - block.position();
    int lo = 0, hi = layout->lineCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (layout->lineAt(mid).textStart() <= rel) lo = mid;
        else hi = mid - 1;
    }
    return base + lo;
}

QTextBlock ByteMap::blockOfLine(int line, int *lineInBlock) const
{
    const int n = m_doc->blockCount();
    // Counted only as far as the line: after an open the layout of the rest may still be
    // running. A visible block has a line at least, so the guess never runs far past it.
    ensureLines(std::clamp(m_lineValid, 1, n));
    while (line >= 0 && m_lineValid < n && m_lineEnd[size_t(m_lineValid - 1)] <= line)
        ensureLines(std::min(n, m_lineValid + std::max(line - m_lineEnd[size_t(m_lineValid - 1)] + 1, 64)));
    // Sums from here on may be stale, so the test and the search below stop at this count. When an
    // invalid block is returned, lineInBlock is left unwritten.
    const int known = m_lineValid;
    if (line < 0 || line >= m_lineEnd[size_t(known - 1)]) {
        // An empty document still shows one line.
        if (line == 0) {
            *lineInBlock = 0;
            return m_doc->firstBlock();
        }
        return {};
    }
    const int b = int(std::upper_bound(m_lineEnd.begin(), m_lineEnd.begin() + known, line) -
                      m_lineEnd.begin());
    *lineInBlock = line - blockStartLine(b);
    return m_doc->findBlockByNumber(b);
}

} // namespace tovi
