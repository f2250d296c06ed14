#include "instructionlist.h"

#include "grids.h"
#include "instruction.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace tovi {
namespace {

using Kind = InstructionItem::Kind;

// The filled square that ends every grid: a blue run stops after it, so that two grids one
// under the other stay two.
constexpr QChar kGridEnd = u'■';

bool sameColor(const QColor &c, TColor wanted)
{
    return c.isValid() && c.alpha() == 255 && fromQColor(c) == wanted;
}

std::optional<Kind> kindOf(const QTextCharFormat &f)
{
    if (!f.hasProperty(QTextFormat::ForegroundBrush)) return std::nullopt;
    const QBrush brush = f.foreground();
    if (brush.style() == Qt::NoBrush) return std::nullopt;
    if (sameColor(brush.color(), kInstructionColor)) return InstructionItem::Instruction;
    if (sameColor(brush.color(), kGridColor)) return InstructionItem::Grid;
    return std::nullopt;
}

void appendBounded(QString &text, const QString &more)
{
    const qsizetype room = InstructionItem::kMaxText - text.size();
    if (room > 0) text += more.left(room);
}

int endOf(const InstructionItem &item)
{
    return item.position + item.length;
}

// The items of the blocks [first, last], in order. overran, when given, is set when a grid of
// the last block goes on into the block after it.
std::vector<InstructionItem> scanBlocks(const QTextDocument *doc, int first, int last, bool *overran)
{
    std::vector<InstructionItem> out;
    // The end of the run being gathered, −1 when none is.
    int openEnd = -1;
    int number = first;
    for (QTextBlock b = doc->findBlockByNumber(first); b.isValid(); b = b.next(), ++number) {
        const int start = b.position();
        // A grid that filled the paragraph before to its end may go on in this one.
        const bool mayContinue = openEnd >= 0 && openEnd == start - 1 &&
                                 out.back().kind == InstructionItem::Grid &&
                                 !out.back().text.endsWith(kGridEnd);
        if (!mayContinue) openEnd = -1;
        if (number > last) {
            // Past the blocks asked for, only a run going on from them matters: it means they
            // were not all the blocks that changed.
            if (mayContinue && overran) {
                const QTextBlock::iterator it = b.begin();
                if (!it.atEnd() && it.fragment().position() == start &&
                    kindOf(it.fragment().charFormat()) == Kind::Grid)
                    *overran = true;
            }
            break;
        }
        const size_t endingHere = out.size() - (mayContinue ? 1 : 0);
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const std::optional<Kind> kind = kindOf(f.charFormat());
            if (!kind) {
                openEnd = -1;
                continue;
            }
            const int pos = f.position();
            const bool joins = openEnd >= 0 && out.back().kind == *kind &&
                               (openEnd == pos || (mayContinue && openEnd == start - 1 && pos == start));
            if (joins) {
                InstructionItem &item = out.back();
                if (openEnd != pos) {
                    appendBounded(item.text, QStringLiteral("\n"));
                    item.length += 1;
                }
                appendBounded(item.text, f.text());
                item.length += f.length();
            } else {
                InstructionItem item;
                item.kind = *kind;
                item.position = pos;
                item.length = f.length();
                item.line = number + 1;
                item.text = f.text().left(InstructionItem::kMaxText);
                out.push_back(std::move(item));
            }
            openEnd = pos + f.length();
        }
        if (out.size() == endingHere) continue;
        // What each run of the paragraph stands before: the text after it up to the next run,
        // within the paragraph.
        const QString text = b.text();
        for (size_t i = endingHere; i < out.size(); ++i) {
            const int from = endOf(out[i]) - start;
            if (from < 0) continue; // a grid that might have gone on here, and did not
            const int to = i + 1 < out.size() ? out[i + 1].position - start : int(text.size());
            out[i].following = text.mid(from, std::min(to - from, InstructionItem::kFollowing));
        }
    }
    return out;
}

} // namespace

QString itemContent(const InstructionItem &item)
{
    if (item.kind == InstructionItem::Instruction) return item.text;
    const qsizetype firstBreak = item.text.indexOf(u'\n');
    const qsizetype columns = firstBreak < 0 ? item.text.size() : firstBreak;
    const qsizetype rows = item.text.count(u'\n') + 1;
    return QStringLiteral("%1行×%2字").arg(rows).arg(columns);
}

QString itemKindName(const InstructionItem &item)
{
    return item.kind == InstructionItem::Instruction ? QStringLiteral("指定") : QStringLiteral("原稿用紙");
}

std::vector<InstructionItem> InstructionList::scan(const QTextDocument &document)
{
    return scanBlocks(&document, 0, document.blockCount() - 1, nullptr);
}

bool InstructionList::isInstructionColor(const QColor &c)
{
    return sameColor(c, kInstructionColor);
}
bool InstructionList::isGridColor(const QColor &c)
{
    return sameColor(c, kGridColor);
}

InstructionList::InstructionList(QTextDocument *document, QObject *parent) : QObject(parent), m_doc(document)
{
    // A document without a layout reports no changes.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, &InstructionList::contentsChange);
    m_items = scanBlocks(m_doc, 0, m_doc->blockCount() - 1, nullptr);
    m_blocks = m_doc->blockCount();
    m_characters = m_doc->characterCount();
}

void InstructionList::rescan()
{
    m_items = scanBlocks(m_doc, 0, m_doc->blockCount() - 1, nullptr);
    m_blocks = m_doc->blockCount();
    m_characters = m_doc->characterCount();
    Q_EMIT changed();
}

void InstructionList::contentsChange(int from, int removed, int added)
{
    const int blocks = m_doc->blockCount();
    const int characters = m_doc->characterCount();
    const int delta = characters - m_characters;
    const int blockDelta = blocks - m_blocks;
    const bool placeable = added - removed == delta && from >= 0 && from + added <= characters;
    if (!placeable) {
        rescan();
        return;
    }
    const auto blockAt = [&](int pos) {
        return m_doc->findBlock(std::clamp(pos, 0, characters - 1)).blockNumber();
    };
    // The changed blocks and one either side, where a run could join the changed text or part
    // from it; widened until no old item reaches out of them.
    int first = std::max(blockAt(from) - 1, 0);
    int last = std::min(blockAt(from + added) + 1, blocks - 1);
    const auto byEnd = [](const InstructionItem &item, int pos) { return endOf(item) <= pos; };
    const auto byStart = [](int pos, const InstructionItem &item) { return pos < item.position; };
    std::vector<InstructionItem>::iterator lo, hi;
    for (;;) {
        const QTextBlock lastBlock = m_doc->findBlockByNumber(last);
        const int start = m_doc->findBlockByNumber(first).position(); // before the change: the same then
        const int oldEnd = lastBlock.position() + lastBlock.length() - delta;
        lo = std::lower_bound(m_items.begin(), m_items.end(), start, byEnd);
        hi = std::upper_bound(lo, m_items.end(), oldEnd - 1, byStart);
        bool widened = false;
        if (lo != hi && lo->position < start) {
            first = blockAt(lo->position);
            widened = true;
        }
        if (lo != hi && endOf(*(hi - 1)) > oldEnd) {
            last = blockAt(endOf(*(hi - 1)) + delta - 1);
            widened = true;
        }
        if (!widened) break;
    }
    bool overran = false;
    std::vector<InstructionItem> fresh = scanBlocks(m_doc, first, last, &overran);
    if (overran) {
        rescan();
        return;
    }
    const bool same = std::equal(lo, hi, fresh.begin(), fresh.end());
    const bool moved = hi != m_items.end() && (delta != 0 || blockDelta != 0);
    if (!same) {
        const auto at = lo - m_items.begin();
        const auto kept = hi - lo;
        const auto common = std::min<std::ptrdiff_t>(kept, std::ptrdiff_t(fresh.size()));
        std::move(fresh.begin(), fresh.begin() + common, lo);
        if (kept > common)
            m_items.erase(lo + common, hi);
        else
            m_items.insert(lo + common, std::make_move_iterator(fresh.begin() + common),
                           std::make_move_iterator(fresh.end()));
        hi = m_items.begin() + at + std::ptrdiff_t(fresh.size());
    }
    if (moved) {
        for (auto it = hi; it != m_items.end(); ++it) {
            it->position += delta;
            it->line += blockDelta;
        }
    }
    m_blocks = blocks;
    m_characters = characters;
    if (!same || moved) Q_EMIT changed();
}

} // namespace tovi
