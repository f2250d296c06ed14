/*
 * Counts the manuscript lines and characters of a text document and turns them into sheet numbers
 * and caret places. Edits and setting changes only mark cached per-block counts as stale and
 * announce the change; the measuring waits until a number is asked for. Each query first has the
 * running sums extended as far as it needs, then reads one sum. Results hold for the document as
 * it is at the call.
 */
#include "sheetcounter.h"

#include "richtext/blockcache.h"
#include "richtext/blockwalker.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace tovi {

SheetCounter::SheetCounter(QTextDocument *document, QObject *parent) : QObject(parent), m_doc(document)
{
    // A document without a layout reports no changes.
    document->documentLayout();
    resetAll();
    connect(document, &QTextDocument::contentsChange, this, &SheetCounter::contentsChange);
}

void SheetCounter::setSize(SheetSize size)
{
    // Rows divide in sheets() and sheetAndLine(), so a zero must not reach m_size.
    size.rows = std::max(size.rows, 1);
    size.columns = std::max(size.columns, 1);
    if (size == m_size) return;
    // Only the columns decide where a paragraph breaks. A change of rows just divides the same
    // lines differently, so the cache stays.
    const bool relayout = size.columns != m_size.columns;
    m_size = size;
    if (relayout) {
        std::fill(m_lines.begin(), m_lines.end(), -1);
        m_valid = 0;
    }
    Q_EMIT changed();
}

void SheetCounter::setRules(SheetRules rules)
{
    if (rules == m_rules) return;
    m_rules = rules;
    // The rules affect line breaking only, so the character counts are kept.
    std::fill(m_lines.begin(), m_lines.end(), -1);
    m_valid = 0;
    Q_EMIT changed();
}

void SheetCounter::resetAll() const
{
    const auto n = size_t(m_doc->blockCount());
    m_lines.assign(n, -1);
    m_chars.assign(n, -1);
    m_lineEnd.assign(n, 0);
    m_charEnd.assign(n, 0);
    m_valid = 0;
}

void SheetCounter::contentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed)
    if (const std::optional<ChangedBlocks> changed = changedBlocks(m_doc, int(m_lines.size()), from, added)) {
        markChanged(m_lines, *changed);
        markChanged(m_chars, *changed);
        const auto newCount = size_t(m_doc->blockCount());
        m_lineEnd.resize(newCount);
        m_charEnd.resize(newCount);
        // An earlier edit may already have lowered m_valid further, and its stale sums must not
        // become valid again.
        m_valid = std::min(m_valid, changed->first);
    } else {
        resetAll();
    }
    Q_EMIT changed();
}

void SheetCounter::ensure(int blocks) const
{
    // The loop below indexes the caches by block number, so their size has to match the document
    // first.
    if (int(m_lines.size()) != m_doc->blockCount()) resetAll();
    if (m_valid >= blocks) return;
    // Only unmeasured blocks are looked up; the rest of the sum runs over the cache.
    BlockWalker walk(m_doc);
    int lineEnd = m_valid == 0 ? 0 : m_lineEnd[size_t(m_valid - 1)];
    int charEnd = m_valid == 0 ? 0 : m_charEnd[size_t(m_valid - 1)];
    for (int i = m_valid; i < blocks; ++i) {
        int &lines = m_lines[size_t(i)];
        int &chars = m_chars[size_t(i)];
        // The two can be stale separately: after a new column count, the lines are −1 while the
        // characters still hold.
        if (lines < 0 || chars < 0) {
            const QTextBlock block = walk.at(i);
            const QString text = block.text();
            if (lines < 0) {
                // A 縦中横 run takes one cell; ruby takes none, being no text.
                const QList<annotation::Run> upright = annotation::uprightRunsOf(block);
                lines = paragraphLines(text, m_size.columns, m_rules, upright);
            }
            if (chars < 0) chars = sheetCharacters(text);
        }
        lineEnd += lines;
        charEnd += chars;
        m_lineEnd[size_t(i)] = lineEnd;
        m_charEnd[size_t(i)] = charEnd;
    }
    m_valid = blocks;
}

int SheetCounter::blockStartLine(int block) const
{
    if (block == 0) return 0;
    ensure(block);
    return m_lineEnd[size_t(block - 1)];
}

int SheetCounter::lines() const
{
    const int n = m_doc->blockCount();
    ensure(n);
    return m_lineEnd[size_t(n - 1)];
}

int SheetCounter::sheets() const
{
    // Rounds up: 41 lines on 20 rows give 60 / 20 = 3 sheets.
    return std::max(1, (lines() + m_size.rows - 1) / m_size.rows);
}

int SheetCounter::characters() const
{
    const int n = m_doc->blockCount();
    ensure(n);
    return m_charEnd[size_t(n - 1)];
}

std::pair<int, int> SheetCounter::sheetAndLine(int documentPosition) const
{
    // characterCount() includes the final paragraph separator, so the last position that lies in a
    // block is one less.
    const int pos = std::clamp(documentPosition, 0, m_doc->characterCount() - 1);
    const QTextBlock block = m_doc->findBlock(pos);
    const int line = blockStartLine(block.blockNumber()) +
                     paragraphLineOf(block.text(), m_size.columns, m_rules, pos - block.position(),
                                     annotation::uprightRunsOf(block));
    return {line / m_size.rows + 1, line % m_size.rows + 1};
}

} // namespace tovi
