/*
 * Turns document positions into display-line numbers and line numbers back into blocks, from a
 * cached line count per block and a running sum of those counts. Queries go through ensureLines,
 * which first checks that the block count and layout settings still match, then extends the valid
 * prefix of sums as far as needed. Edits arrive through contentsChange and shorten that prefix.
 * The caches are mutable, so const queries fill them.
 */
#include "linemap.h"

#include "blockcache.h"
#include "blockwalker.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace tovi {

LineMap::LineMap(QTextDocument *doc, QObject *parent) : QObject(parent), m_doc(doc)
{
    resetAll();
    connect(doc, &QTextDocument::contentsChange, this, &LineMap::contentsChange);
}

void LineMap::resetAll() const
{
    const auto n = size_t(m_doc->blockCount());
    m_lines.assign(n, -1);
    m_lineEnd.assign(n, 0);
    m_lineValid = 0;
}

void LineMap::contentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed)
    const std::optional<ChangedBlocks> changed = changedBlocks(m_doc, int(m_lines.size()), from, added);
    if (!changed) {
        resetAll();
        return;
    }
    markChanged(m_lines, *changed);
    // The ends from the first changed block on need no shifting: the prefix is cut there, and
    // entries beyond it are rewritten before they are read.
    m_lineEnd.resize(size_t(m_doc->blockCount()));
    m_lineValid = std::min(m_lineValid, changed->first);
}

void LineMap::checkLayout() const
{
    const LayoutKey key{m_doc->textWidth(), int(m_doc->defaultTextOption().wrapMode()), m_doc->defaultFont()};
    if (key == m_layoutKey) return;
    m_layoutKey = key;
    std::fill(m_lines.begin(), m_lines.end(), -1);
    m_lineValid = 0;
}

int LineMap::blockLines(const QTextBlock &block) const
{
    // A hidden block adds no lines, so its end equals the previous block's; a visible one counts
    // at least one, even without a layout.
    if (!block.isVisible()) return 0;
    const QTextLayout *layout = block.layout();
    return std::max(layout ? layout->lineCount() : 0, 1);
}

void LineMap::ensureLines(int blocks) const
{
    if (int(m_lines.size()) != m_doc->blockCount()) resetAll();
    checkLayout();
    if (m_lineValid >= blocks) return;
    // The document lays itself out lazily; asking for a block's rectangle lays out everything
    // up to it.
    if (QAbstractTextDocumentLayout *layout = m_doc->documentLayout())
        layout->blockBoundingRect(m_doc->findBlockByNumber(blocks - 1));
    BlockWalker walk(m_doc);
    // Counts of 2, 0 and 3 give ends 2, 2 and 5.
    int end = m_lineValid == 0 ? 0 : m_lineEnd[size_t(m_lineValid - 1)];
    for (int i = m_lineValid; i < blocks; ++i) {
        int &n = m_lines[size_t(i)];
        if (n < 0) n = blockLines(walk.at(i));
        end += n;
        m_lineEnd[size_t(i)] = end;
    }
    m_lineValid = blocks;
}

int LineMap::blockStartLine(int block) const
{
    if (block == 0) return 0;
    ensureLines(block);
    return m_lineEnd[size_t(block - 1)];
}

int LineMap::lineCount() const
{
    const int n = m_doc->blockCount();
    ensureLines(n);
    return std::max(m_lineEnd[size_t(n - 1)], 1);
}

int LineMap::lineOfDoc(int docPos) const
{
    const QTextBlock block = m_doc->findBlock(std::clamp(docPos, 0, m_doc->characterCount() - 1));
    const int b = block.blockNumber();
    ensureLines(b + 1);
    const int base = blockStartLine(b);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() <= 1) return base;
    // The last line that starts at or before the position.
    const int rel = docPos - block.position();
    int lo = 0, hi = layout->lineCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (layout->lineAt(mid).textStart() <= rel)
            lo = mid;
        else
            hi = mid - 1;
    }
    return base + lo;
}

QTextBlock LineMap::blockOfLine(int line, int *lineInBlock) const
{
    const int n = m_doc->blockCount();
    // Counted only as far as the line: after an open the layout of the rest may still be
    // running. A visible block has a line at least, so the guess never runs far past it.
    ensureLines(std::clamp(m_lineValid, 1, n));
    while (line >= 0 && m_lineValid < n && m_lineEnd[size_t(m_lineValid - 1)] <= line)
        ensureLines(std::min(n, m_lineValid + std::max(line - m_lineEnd[size_t(m_lineValid - 1)] + 1, 64)));
    const int known = m_lineValid;
    if (line < 0 || line >= m_lineEnd[size_t(known - 1)]) {
        // An empty document still shows one line.
        if (line == 0) {
            *lineInBlock = 0;
            return m_doc->firstBlock();
        }
        // lineInBlock is left unset here, so callers must test the block first.
        return {};
    }
    const int b =
        int(std::upper_bound(m_lineEnd.begin(), m_lineEnd.begin() + known, line) - m_lineEnd.begin());
    *lineInBlock = line - blockStartLine(b);
    return m_doc->findBlockByNumber(b);
}

} // namespace tovi
