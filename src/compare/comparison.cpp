#include "comparison.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFragment>

#include <dtl/dtl.hpp>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tovi {

namespace {

// A paragraph break is a unit of its own; no grapheme has this key, since a block's text never
// holds the paragraph separator.
constexpr int kBreakKey = 0x2029;
// Graphemes of more than one code point get keys above every code point.
constexpr int kFirstClusterKey = 0x110000;

// Work done by the diff is counted in element comparisons. A comparison of two texts that share
// little costs the square of their length; past this many comparisons a run is compared in
// smaller pieces (see compareRun), so that the time stays bounded whatever the texts.
constexpr long long kRunBudget = 40'000'000;
constexpr long long kTotalBudget = 300'000'000;

// One unit of comparison: a grapheme, or a paragraph break.
struct Unit {
    int pos = 0;     // QTextDocument position
    int len = 0;     // in UTF-16 units (1 for a break)
    int key = 0;     // the interned grapheme, folded as the options say
    int format = -1; // the interned colour, weight and size; -1 for a break
};

struct Paragraph {
    int first = 0; // index of its first unit
    int count = 0; // units, its break included
    int id = 0;    // equal ids: equal keys
};

// What is compared of a character's format where the text is the same.
struct Look {
    QRgb color;
    bool bold;
    qreal size;
    bool operator==(const Look &o) const { return color == o.color && bold == o.bold && size == o.size; }
};

enum LookDifference { ColorDiffers = 1, BoldDiffers = 2, SizeDiffers = 4 };

// One document as the comparison sees it.
struct Side {
    QString text;                    // indexed by document position; every block separator '\n'
    std::vector<int> blockStarts;    // position of each block
    std::vector<Unit> units;         // the units compared (ignored ones left out)
    std::vector<Paragraph> paragraphs;
};

class Interner {
public:
    explicit Interner(const CompareOptions &options) : m_options(options) {}

    // The key of one grapheme, or -1 when the options ignore it.
    int key(QStringView g)
    {
        if (g.size() == 1) {
            const char16_t u = g.front().unicode();
            if (m_options.ignoreBlanks && (u == u' ' || u == u'\t' || u == 0x3000)) return -1;
            if (m_options.ignoreLineBreaks && u == 0x2028) return -1;
            if (!m_options.ignoreWidth || u < 0x3000) return u;
        }
        QString folded;
        if (m_options.ignoreWidth) {
            // Width folding from Unicode's own data: a full-width form decomposes <wide> to its
            // ASCII letter, a half-width one <narrow> to its full form; ｶﾞ becomes カ with a
            // combining voiced mark, which composes to ガ.
            bool changed = false;
            for (char32_t c : g.toUcs4()) {
                const QChar::Decomposition tag = QChar::decompositionTag(c);
                if (tag == QChar::Wide || tag == QChar::Narrow) {
                    folded += QChar::decomposition(c);
                    changed = true;
                } else {
                    folded += QString::fromUcs4(&c, 1);
                }
            }
            if (changed) folded = folded.normalized(QString::NormalizationForm_C);
        } else {
            folded = g.toString();
        }
        if (m_options.ignoreBlanks && (folded == u" " || folded == u"\t")) return -1;
        if (folded.size() == 1) return folded.front().unicode();
        if (folded.size() == 2 && folded.front().isHighSurrogate() && folded.back().isLowSurrogate())
            return int(QChar::surrogateToUcs4(folded.front(), folded.back()));
        const auto it = m_clusters.constFind(folded);
        if (it != m_clusters.constEnd()) return *it;
        const int k = kFirstClusterKey + int(m_clusters.size());
        m_clusters.insert(folded, k);
        return k;
    }

    int look(const QTextCharFormat &f, qreal defaultSize)
    {
        const QBrush brush = f.foreground();
        // No colour of its own is the text colour, black on the page.
        const QRgb color = brush.style() == Qt::NoBrush ? QColor(Qt::black).rgba() : brush.color().rgba();
        const qreal size = f.fontPointSize() > 0 ? f.fontPointSize() : defaultSize;
        const Look l{color, f.fontWeight() > QFont::Medium, size};
        for (size_t i = 0; i < m_looks.size(); ++i)
            if (m_looks[i] == l) return int(i);
        m_looks.push_back(l);
        return int(m_looks.size() - 1);
    }

    int difference(int a, int b) const
    {
        if (a == b || a < 0 || b < 0) return 0;
        const Look &x = m_looks[size_t(a)], &y = m_looks[size_t(b)];
        return (x.color != y.color ? ColorDiffers : 0) | (x.bold != y.bold ? BoldDiffers : 0) |
               (x.size != y.size ? SizeDiffers : 0);
    }

private:
    const CompareOptions &m_options;
    QHash<QString, int> m_clusters;
    std::vector<Look> m_looks; // few: a linear search is quicker than a hash
};

Side readSide(const QTextDocument &doc, Interner &interner)
{
    Side s;
    const int count = doc.characterCount();
    s.text.resize(std::max(0, count - 1), u'\n');
    s.units.reserve(size_t(std::max(0, count)));
    const qreal defaultSize = doc.defaultFont().pointSizeF();
    const QTextBlock last = doc.lastBlock();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int start = block.position();
        const QString text = block.text();
        s.blockStarts.push_back(start);
        std::copy(text.cbegin(), text.cend(), s.text.begin() + start);
        Paragraph p;
        p.first = int(s.units.size());
        QTextBlock::iterator fragment = block.begin();
        int fragmentEnd = -1, look = -1;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype from = 0;
        for (qsizetype to = graphemes.toNextBoundary(); to > 0; from = to, to = graphemes.toNextBoundary()) {
            const int key = interner.key(QStringView(text).mid(from, to - from));
            if (key < 0) continue;
            while (start + from >= fragmentEnd && !fragment.atEnd()) {
                const QTextFragment f = fragment.fragment();
                fragmentEnd = f.position() + f.length();
                look = interner.look(f.charFormat(), defaultSize);
                ++fragment;
            }
            s.units.push_back(Unit{int(start + from), int(to - from), key, look});
        }
        if (block != last) s.units.push_back(Unit{start + block.length() - 1, 1, kBreakKey, -1});
        p.count = int(s.units.size()) - p.first;
        s.paragraphs.push_back(p);
    }
    return s;
}

// Paragraphs interned by their keys, so that the paragraph sequences compare as integers.
struct ParagraphKey {
    const Side *side;
    int index;
};

void internParagraphs(Side &older, Side &newer)
{
    auto keysOf = [](const ParagraphKey &k) {
        const Paragraph &p = k.side->paragraphs[size_t(k.index)];
        return std::pair(k.side->units.begin() + p.first, k.side->units.begin() + p.first + p.count);
    };
    auto hash = [&](const ParagraphKey &k) {
        size_t h = 1469598103934665603ull;
        const auto [b, e] = keysOf(k);
        for (auto it = b; it != e; ++it) h = (h ^ size_t(unsigned(it->key))) * 1099511628211ull;
        return h;
    };
    auto equal = [&](const ParagraphKey &x, const ParagraphKey &y) {
        const auto [xb, xe] = keysOf(x);
        const auto [yb, ye] = keysOf(y);
        return std::equal(xb, xe, yb, ye, [](const Unit &a, const Unit &b) { return a.key == b.key; });
    };
    std::unordered_map<ParagraphKey, int, decltype(hash), decltype(equal)> ids(
        older.paragraphs.size() + newer.paragraphs.size(), hash, equal);
    for (Side *s : {&older, &newer})
        for (size_t i = 0; i < s->paragraphs.size(); ++i)
            s->paragraphs[i].id = ids.try_emplace(ParagraphKey{s, int(i)}, int(ids.size())).first->second;
}

// The library's comparison, counting the work: once the budget is spent it answers "equal",
// which ends the library's search at once (every diagonal runs to the end); the caller then
// throws that answer away.
class BudgetedCompare final : public dtl::Compare<int> {
public:
    explicit BudgetedCompare(long long *left) : m_left(left) {}
    bool impl(const int &a, const int &b) const override
    {
        if (*m_left <= 0) return true;
        --*m_left;
        return a == b;
    }

private:
    long long *m_left;
};

enum class Step { Common, Delete, Add };

// The shortest edit script from a to b as steps, or nothing when it would cost more than the
// budget (which is charged with what was spent).
std::optional<std::vector<Step>> editScript(const std::vector<int> &a, const std::vector<int> &b, long long &budget)
{
    std::vector<Step> steps;
    if (a.empty() || b.empty()) {
        steps.assign(a.size(), Step::Delete);
        steps.insert(steps.end(), b.size(), Step::Add);
        return steps;
    }
    if (budget <= 0) return std::nullopt;
    long long left = std::min(budget, kRunBudget);
    const long long given = left;
    dtl::Diff<int, std::vector<int>, BudgetedCompare> diff(a, b, BudgetedCompare(&left));
    diff.compose();
    budget -= given - left;
    if (left <= 0) return std::nullopt;
    const auto ses = diff.getSes().getSequence();
    steps.reserve(ses.size());
    for (const auto &e : ses)
        steps.push_back(e.second.type == dtl::SES_COMMON   ? Step::Common
                        : e.second.type == dtl::SES_DELETE ? Step::Delete
                                                           : Step::Add);
    return steps;
}

// Turns the walk through both unit sequences into changes: deletions and insertions between two
// common units become one change; common units whose looks differ, runs of Formatting changes.
class ChangeBuilder {
public:
    ChangeBuilder(const Side &older, const Side &newer, const Interner &interner, bool formats)
        : m_old(older), m_new(newer), m_interner(interner), m_formats(formats)
    {
    }

    void common(int o, int n)
    {
        flushText();
        const Unit &a = m_old.units[size_t(o)], &b = m_new.units[size_t(n)];
        const int difference = m_formats ? m_interner.difference(a.format, b.format) : 0;
        if (m_look.difference &&
            (difference != m_look.difference || o != m_look.oldLast + 1 || n != m_look.newLast + 1))
            flushLook();
        if (difference) {
            if (!m_look.difference) {
                m_look.difference = difference;
                m_look.oldFirst = o;
                m_look.newFirst = n;
            }
            m_look.oldLast = o;
            m_look.newLast = n;
        }
        m_oldCursor = a.pos + a.len;
        m_newCursor = b.pos + b.len;
    }
    void remove(int o)
    {
        flushLook();
        const Unit &a = m_old.units[size_t(o)];
        if (m_text.oldFirst < 0) m_text.oldFirst = o;
        m_text.oldLast = o;
        m_oldCursor = a.pos + a.len;
    }
    void add(int n)
    {
        flushLook();
        const Unit &b = m_new.units[size_t(n)];
        if (m_text.newFirst < 0) m_text.newFirst = n;
        m_text.newLast = n;
        m_newCursor = b.pos + b.len;
    }
    QList<TextChange> finish()
    {
        flushText();
        flushLook();
        return std::move(m_changes);
    }

private:
    struct Pending {
        int oldFirst = -1, oldLast = -1, newFirst = -1, newLast = -1;
        int difference = 0;
    };

    void flushText()
    {
        if (m_text.oldFirst < 0 && m_text.newFirst < 0) return;
        TextChange c;
        c.kind = m_text.oldFirst < 0   ? TextChange::Insertion
                 : m_text.newFirst < 0 ? TextChange::Deletion
                                       : TextChange::Replacement;
        span(m_old, m_text.oldFirst, m_text.oldLast, insertionCursorOld(), c.oldStart, c.oldLength);
        span(m_new, m_text.newFirst, m_text.newLast, insertionCursorNew(), c.newStart, c.newLength);
        record(c);
        m_text = Pending();
    }
    void flushLook()
    {
        if (!m_look.difference) return;
        TextChange c;
        c.kind = TextChange::Formatting;
        span(m_old, m_look.oldFirst, m_look.oldLast, 0, c.oldStart, c.oldLength);
        span(m_new, m_look.newFirst, m_look.newLast, 0, c.newStart, c.newLength);
        QStringList what;
        if (m_look.difference & ColorDiffers) what << QStringLiteral("色");
        if (m_look.difference & BoldDiffers) what << QStringLiteral("太字");
        if (m_look.difference & SizeDiffers) what << QStringLiteral("文字サイズ");
        c.formatting = what.join(u'、');
        record(c);
        m_look = Pending();
    }
    // Where an insertion goes in the older text (a deletion was in the newer one): after the
    // last unit met before the change.
    int insertionCursorOld() const { return m_text.oldFirst < 0 ? m_oldCursor : 0; }
    int insertionCursorNew() const { return m_text.newFirst < 0 ? m_newCursor : 0; }

    static void span(const Side &s, int first, int last, int cursor, int &start, int &length)
    {
        if (first < 0) {
            start = cursor;
            length = 0;
            return;
        }
        start = s.units[size_t(first)].pos;
        length = s.units[size_t(last)].pos + s.units[size_t(last)].len - start;
    }

    void record(TextChange &c)
    {
        c.oldText = m_old.text.mid(c.oldStart, c.oldLength);
        c.newText = m_new.text.mid(c.newStart, c.newLength);
        locate(c);
        const QString &t = m_new.text;
        qsizetype b = c.newStart;
        for (int i = 0; i < 10 && b > 0; ++i) {
            --b;
            if (b > 0 && t[b].isLowSurrogate() && t[b - 1].isHighSurrogate()) --b;
        }
        c.before = t.mid(b, c.newStart - b);
        qsizetype e = c.newStart + c.newLength;
        for (int i = 0; i < 10 && e < t.size(); ++i) {
            if (e + 1 < t.size() && t[e].isHighSurrogate() && t[e + 1].isLowSurrogate()) ++e;
            ++e;
        }
        c.after = t.mid(c.newStart + c.newLength, e - c.newStart - c.newLength);
        m_changes.append(std::move(c));
    }

    // The paragraph and the code point of newStart; changes come in the newer text's order, so
    // the count goes on from the last change in the same paragraph.
    void locate(TextChange &c)
    {
        const auto &starts = m_new.blockStarts;
        const size_t block = size_t(std::upper_bound(starts.begin(), starts.end(), c.newStart) - starts.begin()) - 1;
        if (block != m_lineBlock || c.newStart < m_linePos) {
            m_lineBlock = block;
            m_linePos = starts[block];
            m_lineColumn = 1;
        }
        const QString &t = m_new.text;
        for (; m_linePos < c.newStart; ++m_linePos)
            if (!(t[m_linePos].isLowSurrogate() && m_linePos > 0 && t[m_linePos - 1].isHighSurrogate())) ++m_lineColumn;
        c.line = int(block) + 1;
        c.column = m_lineColumn;
    }

    const Side &m_old, &m_new;
    const Interner &m_interner;
    const bool m_formats;
    Pending m_text, m_look;
    int m_oldCursor = 0, m_newCursor = 0;
    size_t m_lineBlock = size_t(-1);
    int m_linePos = 0, m_lineColumn = 1;
    QList<TextChange> m_changes;
};

class Comparer {
public:
    Comparer(Side &older, Side &newer, const Interner &interner, bool formats)
        : m_old(older), m_new(newer), m_out(older, newer, interner, formats)
    {
    }

    QList<TextChange> run()
    {
        const auto &pa = m_old.paragraphs, &pb = m_new.paragraphs;
        size_t head = 0, tail = 0;
        while (head < pa.size() && head < pb.size() && pa[head].id == pb[head].id) ++head;
        while (tail < pa.size() - head && tail < pb.size() - head &&
               pa[pa.size() - 1 - tail].id == pb[pb.size() - 1 - tail].id)
            ++tail;
        for (size_t i = 0; i < head; ++i) commonParagraph(int(i), int(i));
        std::vector<int> a, b;
        for (size_t i = head; i < pa.size() - tail; ++i) a.push_back(pa[i].id);
        for (size_t i = head; i < pb.size() - tail; ++i) b.push_back(pb[i].id);
        // Paragraphs that are the same text are common; what lies between is compared by units.
        int o = int(head), n = int(head);
        const auto steps = editScript(a, b, m_budget);
        if (steps) {
            int runOld = o, runNew = n;
            for (Step s : *steps) {
                if (s == Step::Common) {
                    compareRun(runOld, o, runNew, n);
                    commonParagraph(o++, n++);
                    runOld = o;
                    runNew = n;
                } else if (s == Step::Delete) {
                    ++o;
                } else {
                    ++n;
                }
            }
            compareRun(runOld, o, runNew, n);
        } else {
            compareRun(o, int(pa.size() - tail), n, int(pb.size() - tail));
        }
        for (size_t i = tail; i > 0; --i) commonParagraph(int(pa.size() - i), int(pb.size() - i));
        return m_out.finish();
    }

private:
    void commonParagraph(int o, int n)
    {
        const Paragraph &a = m_old.paragraphs[size_t(o)], &b = m_new.paragraphs[size_t(n)];
        for (int i = 0; i < a.count; ++i) m_out.common(a.first + i, b.first + i);
    }

    // Old paragraphs [o0, o1) became new paragraphs [n0, n1).
    void compareRun(int o0, int o1, int n0, int n1)
    {
        if (o0 == o1 && n0 == n1) return;
        const int ua = unitAt(m_old, o0), ub = unitAt(m_old, o1);
        const int va = unitAt(m_new, n0), vb = unitAt(m_new, n1);
        if (compareUnits(ua, ub, va, vb, false)) return;
        // Too costly as a whole (texts that share little): paragraph against paragraph in
        // order, each a replacement of its own when still too costly.
        const int pairs = std::min(o1 - o0, n1 - n0);
        for (int i = 0; i < pairs; ++i)
            compareUnits(unitAt(m_old, o0 + i), unitAt(m_old, o0 + i + 1), unitAt(m_new, n0 + i),
                         unitAt(m_new, n0 + i + 1), true);
        compareUnits(unitAt(m_old, o0 + pairs), ub, unitAt(m_new, n0 + pairs), vb, true);
    }

    static int unitAt(const Side &s, int paragraph)
    {
        return paragraph < int(s.paragraphs.size()) ? s.paragraphs[size_t(paragraph)].first : int(s.units.size());
    }

    // Units [a0, a1) of the older text against [b0, b1) of the newer. Without a fallback, false
    // (and nothing reported) when the budget does not reach; with one, a replacement instead.
    bool compareUnits(int a0, int a1, int b0, int b1, bool fallback)
    {
        const auto &ua = m_old.units, &ub = m_new.units;
        int head = 0;
        while (a0 + head < a1 && b0 + head < b1 && ua[size_t(a0 + head)].key == ub[size_t(b0 + head)].key) ++head;
        int tail = 0;
        while (a1 - tail > a0 + head && b1 - tail > b0 + head && ua[size_t(a1 - tail - 1)].key == ub[size_t(b1 - tail - 1)].key)
            ++tail;
        std::vector<int> a, b;
        a.reserve(size_t(a1 - a0 - head - tail));
        b.reserve(size_t(b1 - b0 - head - tail));
        for (int i = a0 + head; i < a1 - tail; ++i) a.push_back(ua[size_t(i)].key);
        for (int i = b0 + head; i < b1 - tail; ++i) b.push_back(ub[size_t(i)].key);
        auto steps = editScript(a, b, m_budget);
        if (!steps) {
            if (!fallback) return false;
            steps.emplace(a.size(), Step::Delete);
            steps->insert(steps->end(), b.size(), Step::Add);
        }
        for (int i = 0; i < head; ++i) m_out.common(a0 + i, b0 + i);
        int o = a0 + head, n = b0 + head;
        for (Step s : *steps) {
            if (s == Step::Common) m_out.common(o++, n++);
            else if (s == Step::Delete) m_out.remove(o++);
            else m_out.add(n++);
        }
        for (int i = 0; i < tail; ++i) m_out.common(o++, n++);
        return true;
    }

    Side &m_old, &m_new;
    ChangeBuilder m_out;
    long long m_budget = kTotalBudget;
};

} // namespace

Comparison compareDocuments(const QTextDocument &older, const QTextDocument &newer, const CompareOptions &options)
{
    Interner interner(options);
    Side a = readSide(older, interner);
    Side b = readSide(newer, interner);
    internParagraphs(a, b);
    Comparison result;
    result.changes = Comparer(a, b, interner, true).run();
    return result;
}

} // namespace tovi
