#include "sheetviewlayout.h"

#include "markup/sheetdrawing.h"
#include "richtext/blockcache.h"
#include "richtext/blockwalker.h"
#include "richtext/manuscript.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <limits>

namespace tovi {
namespace {

// Characters read past a line's last cell to settle it: the character after its last unit and
// the second half of a surrogate pair there, with room to spare.
constexpr int kLookahead = 4;
constexpr int kAllLines = std::numeric_limits<int>::max();

} // namespace

SheetViewLayout::SheetViewLayout(QTextDocument *document, SheetSize size, SheetRules rules, QObject *parent)
    : QObject(parent), m_doc(document), m_rules(rules)
{
    m_size.rows = std::max(size.rows, 1);
    m_size.columns = std::max(size.columns, 1);
    // A document without a layout reports no changes.
    document->documentLayout();
    resetAll();
    connect(document, &QTextDocument::contentsChange, this, &SheetViewLayout::contentsChange);
}

SheetViewLayout::SheetViewLayout(const Manuscript *manuscript, SheetSize size, SheetRules rules, QObject *parent)
    : SheetViewLayout(manuscript->document(), size, rules, parent)
{
}

void SheetViewLayout::setSize(SheetSize size)
{
    size.rows = std::max(size.rows, 1);
    size.columns = std::max(size.columns, 1);
    if (size == m_size) return;
    const bool relayout = size.columns != m_size.columns;
    m_size = size;
    if (relayout) invalidateLayouts();
    Q_EMIT changed(0);
}

void SheetViewLayout::setRules(SheetRules rules)
{
    if (rules == m_rules) return;
    m_rules = rules;
    invalidateLayouts();
    Q_EMIT changed(0);
}

QString SheetViewLayout::textOf(const QTextBlock &block) const
{
    // One paragraph's text is kept between calls: a keystroke asks for the caret's paragraph
    // several times (its place, the lines on screen), and a long one costs a copy each time.
    const int number = block.blockNumber();
    if (number != m_textBlock) {
        m_text = block.text();
        m_runs = annotation::uprightRunsOf(block);
        if (number == m_compBlock) {
            m_text.insert(m_compAt, m_compText);
            // What follows the composition moves on; a run it stands inside takes it in.
            SheetAnnotations::makeRoom(m_runs, m_compAt, int(m_compText.size()));
        }
        m_textBlock = number;
    }
    return m_text;
}

QList<annotation::Run> SheetViewLayout::runsOf(const QTextBlock &block) const
{
    textOf(block);
    return m_runs;
}

QList<annotation::Run> SheetViewLayout::paragraphUprightRuns(int block) const
{
    return runsOf(m_doc->findBlockByNumber(block));
}

QString SheetViewLayout::paragraphText(int block) const
{
    return textOf(m_doc->findBlockByNumber(block));
}

int SheetViewLayout::documentOffset(int block, int laidOut) const
{
    if (block != m_compBlock || laidOut < m_compAt) return laidOut;
    const int length = int(m_compText.size());
    return laidOut < m_compAt + length ? m_compAt : laidOut - length;
}

// The paragraph's laid-out text changed in [at, at + removed), now [at, at + added): its line
// starts follow where it is laid out, and the sums are redone from it.
void SheetViewLayout::edited(int block, int at, int removed, int added)
{
    if (block < 0 || block >= int(m_paragraphs.size())) return;
    Paragraph &p = m_paragraphs[size_t(block)];
    if (p.length >= 0) {
        const QString text = paragraphText(block);
        const QList<annotation::Run> runs = m_runs;
        const size_t lines = p.starts.size();
        if (!relayOut(p, text, runs, at, removed, added)) layOut(p, text, runs);
        if (p.starts.size() == lines) return;
    }
    m_valid = std::min(m_valid, block);
}

void SheetViewLayout::setComposition(int documentPosition, const QString &text)
{
    if (int(m_paragraphs.size()) != m_doc->blockCount()) resetAll();
    int block = -1, at = 0;
    if (!text.isEmpty()) {
        const QTextBlock b = m_doc->findBlock(std::clamp(documentPosition, 0, m_doc->characterCount() - 1));
        block = b.blockNumber();
        at = documentPosition - b.position();
    }
    if (block == m_compBlock && at == m_compAt && text == m_compText) return;
    m_textBlock = -1;
    int first = std::numeric_limits<int>::max();
    if (m_compBlock >= 0 && (block != m_compBlock || at != m_compAt)) {
        // The old composition goes from where it was.
        const int old = m_compBlock, oldLength = int(m_compText.size());
        m_compBlock = -1;
        m_compText.clear();
        m_textBlock = -1;
        edited(old, m_compAt, oldLength, 0);
        first = old;
    }
    if (block >= 0 || m_compBlock >= 0) {
        // Only what changed in the composition is laid out again.
        const int target = block >= 0 ? block : m_compBlock;
        const int targetAt = block >= 0 ? at : m_compAt;
        const QString old = m_compBlock == target ? m_compText : QString();
        qsizetype prefix = 0;
        while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix])
            ++prefix;
        m_compBlock = block;
        m_compAt = targetAt;
        m_compText = text;
        m_textBlock = -1;
        edited(target, targetAt + int(prefix), int(old.size() - prefix), int(text.size() - prefix));
        first = std::min(first, target);
    }
    if (m_compBlock < 0) m_compText.clear();
    if (first == std::numeric_limits<int>::max()) return;
    Q_EMIT changed(first == 0 ? 0 : (ensure(first), m_lineEnd[size_t(first - 1)]));
}

void SheetViewLayout::resetAll() const
{
    m_textBlock = -1;
    const auto n = size_t(m_doc->blockCount());
    m_paragraphs.assign(n, Paragraph());
    m_lineEnd.assign(n, 0);
    m_valid = 0;
}

void SheetViewLayout::invalidateLayouts() const
{
    for (Paragraph &p : m_paragraphs)
        p = Paragraph();
    m_valid = 0;
}

void SheetViewLayout::layOut(Paragraph &p, const QString &text, UprightRuns upright) const
{
    p.starts.clear();
    layoutParagraphLines(text, m_size.columns, m_rules, 0, kAllLines, nullptr, &p.starts, upright);
    p.starts.shrink_to_fit();
    p.length = int(text.size());
}

// The paragraph was p.length long and laid out; [at, at + removed) of it became [at, at + added)
// of `text`. Lays it out again from a line whose start the edit cannot have moved, until a new
// line starts where an old one did past the edit (moved by the edit's length): from a line's
// start the layout depends on the text after it alone, so the rest is the old layout moved.
// False when the report does not fit the paragraph.
bool SheetViewLayout::relayOut(Paragraph &p, const QString &text, UprightRuns upright, int at, int removed,
                               int added) const
{
    const int delta = added - removed;
    if (p.length < 0 || at < 0 || removed < 0 || added < 0 || at + removed > p.length ||
        p.length + delta != text.size() || p.starts.empty())
        return false;
    std::vector<int> &old = p.starts;
    // The last line whose start, and the next line's, lie well before the edit: what settles
    // a line's start is read before the next line's start and a few characters after it.
    size_t first = 0;
    {
        auto it = std::upper_bound(old.begin(), old.end(), at - kLookahead);
        const size_t below = size_t(it - old.begin()); // starts ≤ at − kLookahead
        first = below >= 2 ? below - 2 : 0;
    }
    const int oldEditEnd = at + removed;
    std::vector<int> fresh; // new starts from old[first] on, before the meeting point
    size_t meet = old.size(); // the old line the new layout meets, old.size() at the end
    int from = old[first];
    int chunk = 8;
    size_t probe = first; // old starts below this are before the new one being checked
    bool done = false;
    std::vector<int> starts;
    while (!done) {
        starts.clear();
        layoutParagraphLines(text, m_size.columns, m_rules, from, chunk, nullptr, &starts, upright);
        const bool stopped = int(starts.size()) > chunk; // the last entry is the next line's start
        const size_t laid = stopped ? starts.size() - 1 : starts.size();
        for (size_t i = 0; i < laid; ++i) {
            const int s = starts[i];
            const int oldS = s - delta;
            if (!fresh.empty() && s >= at + added && oldS >= oldEditEnd) {
                while (probe < old.size() && old[probe] < oldS)
                    ++probe;
                if (probe < old.size() && old[probe] == oldS) {
                    meet = probe;
                    done = true;
                    break;
                }
            }
            fresh.push_back(s);
        }
        if (done) break;
        if (!stopped) break; // laid out to the paragraph's end
        from = starts.back();
        chunk = std::min(chunk * 2, 4096);
    }
    // old[0, first) stay, fresh replaces old[first, meet), old[meet, end) move by delta.
    for (size_t i = meet; i < old.size(); ++i)
        old[i] += delta;
    const auto at1 = old.begin() + ptrdiff_t(first);
    const ptrdiff_t replaced = ptrdiff_t(meet - first);
    const ptrdiff_t common = std::min<ptrdiff_t>(replaced, ptrdiff_t(fresh.size()));
    std::copy(fresh.begin(), fresh.begin() + common, at1);
    if (ptrdiff_t(fresh.size()) > replaced)
        old.insert(at1 + common, fresh.begin() + common, fresh.end());
    else
        old.erase(at1 + common, at1 + replaced);
    p.length = int(text.size());
    return true;
}

void SheetViewLayout::contentsChange(int from, int removed, int added)
{
    Q_UNUSED(removed)
    m_textBlock = -1;
    if (m_compBlock >= 0) {
        // The text under a composition changed: the composition goes, and its paragraph is
        // laid out from the document's text.
        if (m_compBlock < int(m_paragraphs.size())) m_paragraphs[size_t(m_compBlock)] = Paragraph();
        m_valid = std::min(m_valid, m_compBlock);
        m_compBlock = -1;
        m_compText.clear();
    }
    const std::optional<ChangedBlocks> c = changedBlocks(m_doc, int(m_paragraphs.size()), from, added);
    if (!c) {
        resetAll();
        Q_EMIT changed(0);
        return;
    }
    if (c->first == c->last && c->oldLast == c->first) {
        // Within one paragraph: the long one need not be laid out afresh.
        Paragraph &p = m_paragraphs[size_t(c->first)];
        if (p.length >= 0) {
            const QTextBlock block = m_doc->findBlockByNumber(c->first);
            const QString text = block.text();
            const QList<annotation::Run> runs = annotation::uprightRunsOf(block);
            const int lines = int(p.starts.size());
            const int at = from - block.position();
            // A report may reach past the block (into its break): cut it to the block, and take
            // what was removed from the change in length, which the report may overstate.
            const int addedIn = std::min(added, int(text.size()) - at);
            const int removedIn = addedIn - (int(text.size()) - p.length);
            if (!relayOut(p, text, runs, at, removedIn, addedIn)) layOut(p, text, runs);
            if (int(p.starts.size()) != lines) m_valid = std::min(m_valid, c->first);
        }
    } else {
        const int oldSpan = c->oldLast - c->first + 1, newSpan = c->last - c->first + 1;
        // A paragraph split in two (Enter) or two joined (Backspace at a paragraph's start):
        // the old line starts still hold beyond the edit, so a long paragraph is laid out only
        // near it.
        const bool split = oldSpan == 1 && newSpan == 2 && m_paragraphs[size_t(c->first)].length >= 0;
        const bool join = oldSpan == 2 && newSpan == 1 && m_paragraphs[size_t(c->first)].length >= 0 &&
                          m_paragraphs[size_t(c->first) + 1].length >= 0;
        Paragraph oldA, oldB;
        if (split || join) oldA = m_paragraphs[size_t(c->first)];
        if (join) oldB = m_paragraphs[size_t(c->first) + 1];
        const auto at = m_paragraphs.begin() + c->first;
        if (oldSpan > newSpan) m_paragraphs.erase(at, at + (oldSpan - newSpan));
        else if (newSpan > oldSpan) m_paragraphs.insert(at, size_t(newSpan - oldSpan), Paragraph());
        for (int i = c->first; i <= c->last; ++i)
            m_paragraphs[size_t(i)] = Paragraph();
        if (split) splitLayout(c->first, from, added, std::move(oldA));
        if (join) joinLayout(c->first, from, added, std::move(oldA), std::move(oldB));
        m_lineEnd.resize(m_paragraphs.size());
        m_valid = std::min(m_valid, c->first);
    }
    const int firstLine = c->first == 0 ? 0 : (ensure(c->first), m_lineEnd[size_t(c->first - 1)]);
    Q_EMIT changed(firstLine);
}

// Paragraph `old` became the blocks `first` and `first` + 1, the document's text changed from
// `from` on for `added` characters (a report may say more than changed, which costs only
// layout). The first keeps the old text up to the edit; the second ends as the old one did.
void SheetViewLayout::splitLayout(int first, int from, int added, Paragraph old)
{
    const QTextBlock a = m_doc->findBlockByNumber(first);
    const QTextBlock b = a.next();
    const QString ta = a.text(), tb = b.text();
    const QList<annotation::Run> ra = annotation::uprightRunsOf(a), rb = annotation::uprightRunsOf(b);
    const int at = from - a.position();
    Paragraph &pa = m_paragraphs[size_t(first)];
    pa = old;
    if (at < 0 || at > pa.length || !relayOut(pa, ta, ra, at, pa.length - at, int(ta.size()) - at))
        layOut(pa, ta, ra);
    // The second begins with what was typed into it, then the old paragraph's end.
    const int typed = std::clamp(from + added - b.position(), 0, int(tb.size()));
    const int dropped = old.length + typed - int(tb.size()); // the old text before that end
    Paragraph &pb = m_paragraphs[size_t(first) + 1];
    pb = std::move(old);
    if (dropped < 0 || dropped > pb.length || !relayOut(pb, tb, rb, 0, dropped, typed)) layOut(pb, tb, rb);
}

// Paragraphs `a` and `b` became block `first`, changed from `from` on for `added` characters:
// their line starts, b's after a's and the break between them, are one paragraph's with an edit
// at the join.
void SheetViewLayout::joinLayout(int first, int from, int added, Paragraph a, Paragraph b)
{
    const QTextBlock block = m_doc->findBlockByNumber(first);
    const QString text = block.text();
    const QList<annotation::Run> runs = annotation::uprightRunsOf(block);
    const int at = from - block.position();
    Paragraph &p = m_paragraphs[size_t(first)];
    p.length = a.length + 1 + b.length;
    p.starts = std::move(a.starts);
    for (int s : b.starts)
        p.starts.push_back(s + a.length + 1);
    const int addedIn = std::clamp(std::min(added, int(text.size()) - at), 0, int(text.size()));
    const int removedIn = p.length - (int(text.size()) - addedIn);
    if (at < 0 || removedIn < 0 || !relayOut(p, text, runs, at, removedIn, addedIn)) layOut(p, text, runs);
}

const SheetViewLayout::Paragraph &SheetViewLayout::paragraph(int block) const
{
    if (int(m_paragraphs.size()) != m_doc->blockCount()) resetAll();
    Paragraph &p = m_paragraphs[size_t(block)];
    if (p.length < 0) {
        const QTextBlock b = m_doc->findBlockByNumber(block);
        const QString text = textOf(b);
        layOut(p, text, m_runs);
    }
    return p;
}

void SheetViewLayout::ensure(int blocks) const
{
    if (int(m_paragraphs.size()) != m_doc->blockCount()) resetAll();
    if (m_valid >= blocks) return;
    BlockWalker walk(m_doc);
    int lineEnd = m_valid == 0 ? 0 : m_lineEnd[size_t(m_valid - 1)];
    for (int i = m_valid; i < blocks; ++i) {
        Paragraph &p = m_paragraphs[size_t(i)];
        if (p.length < 0) {
            const QString text = textOf(walk.at(i));
            layOut(p, text, m_runs);
        }
        lineEnd += int(p.starts.size());
        m_lineEnd[size_t(i)] = lineEnd;
    }
    m_valid = blocks;
}

int SheetViewLayout::lines() const
{
    const int n = m_doc->blockCount();
    ensure(n);
    return m_lineEnd[size_t(n - 1)];
}

int SheetViewLayout::sheets() const
{
    return std::max(1, (lines() + m_size.rows - 1) / m_size.rows);
}

int SheetViewLayout::paragraphLines(int block) const
{
    if (block < 0 || block >= m_doc->blockCount()) return 0;
    return int(paragraph(block).starts.size());
}

int SheetViewLayout::firstLineOf(int block) const
{
    block = std::clamp(block, 0, m_doc->blockCount() - 1);
    if (block == 0) return 0;
    ensure(block);
    return m_lineEnd[size_t(block - 1)];
}

std::pair<int, int> SheetViewLayout::blockAndLineOf(int line) const
{
    const int n = m_doc->blockCount();
    ensure(n);
    if (line < 0 || line >= m_lineEnd[size_t(n - 1)]) return {-1, -1};
    const auto it = std::upper_bound(m_lineEnd.begin(), m_lineEnd.begin() + n, line);
    const int block = int(it - m_lineEnd.begin());
    return {block, line - (block == 0 ? 0 : m_lineEnd[size_t(block - 1)])};
}

QList<SheetCell> SheetViewLayout::lineCells(const QString &text, UprightRuns upright, const Paragraph &p,
                                            int line) const
{
    QList<SheetCell> cells;
    cells.reserve(m_size.columns + 2);
    layoutParagraphLines(text, m_size.columns, m_rules, p.starts[size_t(line)], 1, &cells, nullptr, upright);
    for (SheetCell &c : cells)
        c.line = line;
    return cells;
}

SheetPlace SheetViewLayout::placeOf(int documentPosition) const
{
    const int pos = std::clamp(documentPosition, 0, m_doc->characterCount() - 1);
    const QTextBlock block = m_doc->findBlock(pos);
    const int number = block.blockNumber();
    const Paragraph &p = paragraph(number);
    int rel = pos - block.position();
    // What follows a composition stands after it.
    if (number == m_compBlock && rel >= m_compAt) rel += int(m_compText.size());
    return placeIn(number, block, p, rel);
}

SheetPlace SheetViewLayout::compositionPlace(int index) const
{
    if (m_compBlock < 0) return placeOf(0);
    const QTextBlock block = m_doc->findBlockByNumber(m_compBlock);
    const Paragraph &p = paragraph(m_compBlock);
    return placeIn(m_compBlock, block, p, m_compAt + std::clamp(index, 0, int(m_compText.size())));
}

SheetPlace SheetViewLayout::placeIn(int number, const QTextBlock &block, const Paragraph &p, int rel) const
{
    // Lines hold the characters from their start to the next one's: the line of the character
    // after the caret, and at the paragraph's end or before a U+2028 the line that ends there.
    const int line = int(std::upper_bound(p.starts.begin(), p.starts.end(), rel) - p.starts.begin()) - 1;
    const QString text = textOf(block);
    const QList<annotation::Run> runs = m_runs;
    const QList<SheetCell> cells = lineCells(text, runs, p, line);
    SheetPlace place;
    const int at = firstLineOf(number) + line;
    place.sheet = at / m_size.rows;
    place.line = at % m_size.rows;
    place.column = 0;
    for (const SheetCell &c : cells) {
        if (rel >= c.start && rel < c.start + c.length) {
            place.column = c.column;
            place.hanging = c.hanging;
            return place;
        }
        if (!c.hanging) place.column = c.column + 1;
    }
    return place;
}

int SheetViewLayout::positionAt(SheetPlace place) const
{
    const long long line = (long long)place.sheet * m_size.rows + place.line;
    if (place.line < 0 || place.line >= m_size.rows) return -1;
    if (place.sheet < 0) return 0;
    if (line >= lines()) return m_doc->characterCount() - 1;
    const auto [number, paragraphLine] = blockAndLineOf(int(line));
    const QTextBlock block = m_doc->findBlockByNumber(number);
    const QString text = textOf(block);
    const QList<annotation::Run> runs = m_runs;
    const auto at = [&](int rel) { return block.position() + documentOffset(number, rel); };
    const Paragraph &p = paragraph(number);
    const QList<SheetCell> cells = lineCells(text, runs, p, paragraphLine);
    const SheetCell *hit = nullptr;
    for (const SheetCell &c : cells) {
        if (c.column != place.column) continue;
        if (!hit || (place.hanging && c.hanging)) hit = &c;
    }
    if (hit) return at(hit->start);
    if (place.column <= 0 && cells.isEmpty()) return at(p.starts[size_t(paragraphLine)]);
    if (place.column <= 0) return at(cells.front().start);
    // Past the line's last cell: the end of the line, the break or the paragraph's end where one
    // ends it.
    const int end = paragraphLine + 1 < int(p.starts.size()) ? p.starts[size_t(paragraphLine) + 1] : int(text.size());
    const bool broken = end > 0 && end <= text.size() && text[end - 1] == QChar::LineSeparator &&
                        (cells.isEmpty() || cells.back().start + cells.back().length <= end - 1);
    return at(broken ? end - 1 : end);
}

QList<SheetViewLine> SheetViewLayout::sheetLines(int sheet) const
{
    QList<SheetViewLine> out;
    const int total = lines();
    if (sheet < 0) return out;
    const long long firstLine = (long long)sheet * m_size.rows;
    if (firstLine >= total) return out;
    const int last = int(std::min<long long>(firstLine + m_size.rows, total));
    auto [number, paragraphLine] = blockAndLineOf(int(firstLine));
    QTextBlock block = m_doc->findBlockByNumber(number);
    QString text = textOf(block);
    QList<annotation::Run> runs = m_runs;
    for (int line = int(firstLine); line < last; ++line) {
        const Paragraph &p = paragraph(number);
        if (paragraphLine >= int(p.starts.size())) {
            ++number;
            paragraphLine = 0;
            block = block.next();
            text = textOf(block);
            runs = m_runs;
            --line;
            continue;
        }
        out.append({number, block.position(), paragraphLine, lineCells(text, runs, paragraph(number), paragraphLine)});
        ++paragraphLine;
    }
    return out;
}

} // namespace tovi
