#include "bytemap.h"

#include "blockcache.h"
#include "blockwalker.h"

#include "base/cp932.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace tovi {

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

void ByteMap::resetAll() const
{
    const auto n = size_t(m_doc->blockCount());
    m_bytes.assign(n, -1);
    m_byteEnd.assign(n, 0);
    m_byteValid = 0;
}

void ByteMap::contentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed)
    const std::optional<ChangedBlocks> changed = changedBlocks(m_doc, int(m_bytes.size()), from, added);
    if (!changed) {
        resetAll();
        return;
    }
    markChanged(m_bytes, *changed);
    m_byteEnd.resize(size_t(m_doc->blockCount()));
    m_byteValid = std::min(m_byteValid, changed->first);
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

} // namespace tovi
