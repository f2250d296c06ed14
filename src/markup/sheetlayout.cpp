#include "sheetlayout.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace tovi {
namespace {

enum class Kind : unsigned char {
    Ordinary,
    Blank,     // takes a cell like any character, but is not counted as one
    Hanging,   // may not start a line: the first after a full line hangs in its last cell
    Closing,   // hangs like Hanging, and shares the cell of a 。 or 、 right before it
    Opening,   // may not end a line: moves to the next
    Small,     // may start a line, except in strict mode, where the character before comes along
    HalfWidth, // two to a cell when pairs are on
    Joining,   // belongs to the character before: no cell of its own, not counted
    Break,     // U+2028: ends the line like a paragraph break
};

struct CharClass {
    char32_t first;
    char32_t last;
    Kind kind;
};

// Every character with a rule of its own, in code point order; all others are Ordinary.
// The ASCII brackets and , . follow their full-width forms, each in a cell of its own: only
// letters and digits pair up.
constexpr CharClass kClasses[] = {
    {U'\t', U'\t', Kind::Blank},
    {U' ', U' ', Kind::Blank},
    {U'(', U'(', Kind::Opening},
    {U')', U')', Kind::Closing},
    {U',', U',', Kind::Hanging},
    {U'.', U'.', Kind::Hanging},
    {U'0', U'9', Kind::HalfWidth},
    {U'A', U'Z', Kind::HalfWidth},
    {U'[', U'[', Kind::Opening},
    {U']', U']', Kind::Closing},
    {U'a', U'z', Kind::HalfWidth},
    {U'{', U'{', Kind::Opening},
    {U'}', U'}', Kind::Closing},
    {0x2028, 0x2028, Kind::Break},
    {U'　', U'　', Kind::Blank},
    {U'、', U'。', Kind::Hanging},
    {U'〈', U'〈', Kind::Opening},
    {U'〉', U'〉', Kind::Closing},
    {U'《', U'《', Kind::Opening},
    {U'》', U'》', Kind::Closing},
    {U'「', U'「', Kind::Opening},
    {U'」', U'」', Kind::Closing},
    {U'『', U'『', Kind::Opening},
    {U'』', U'』', Kind::Closing},
    {U'【', U'【', Kind::Opening},
    {U'】', U'】', Kind::Closing},
    {U'〔', U'〔', Kind::Opening},
    {U'〕', U'〕', Kind::Closing},
    {U'ぁ', U'ぁ', Kind::Small},
    {U'ぃ', U'ぃ', Kind::Small},
    {U'ぅ', U'ぅ', Kind::Small},
    {U'ぇ', U'ぇ', Kind::Small},
    {U'ぉ', U'ぉ', Kind::Small},
    {U'っ', U'っ', Kind::Small},
    {U'ゃ', U'ゃ', Kind::Small},
    {U'ゅ', U'ゅ', Kind::Small},
    {U'ょ', U'ょ', Kind::Small},
    {0x3099, 0x309A, Kind::Joining}, // combining voiced and semi-voiced marks
    {U'ァ', U'ァ', Kind::Small},
    {U'ィ', U'ィ', Kind::Small},
    {U'ゥ', U'ゥ', Kind::Small},
    {U'ェ', U'ェ', Kind::Small},
    {U'ォ', U'ォ', Kind::Small},
    {U'ッ', U'ッ', Kind::Small},
    {U'ャ', U'ャ', Kind::Small},
    {U'ュ', U'ュ', Kind::Small},
    {U'ョ', U'ョ', Kind::Small},
    {U'ヮ', U'ヮ', Kind::Small},
    {U'ヵ', U'ヶ', Kind::Small},
    {U'・', U'ー', Kind::Small},
    {0xFE00, 0xFE0F, Kind::Joining}, // variation selectors
    {U'（', U'（', Kind::Opening},
    {U'）', U'）', Kind::Closing},
    {U'，', U'，', Kind::Hanging},
    {U'．', U'．', Kind::Hanging},
    {U'［', U'［', Kind::Opening},
    {U'］', U'］', Kind::Closing},
    {U'｛', U'｛', Kind::Opening},
    {U'｝', U'｝', Kind::Closing},
    {0xE0100, 0xE01EF, Kind::Joining}, // ideographic variation selectors
};

constexpr bool sortedWithoutOverlap()
{
    for (size_t i = 0; i < std::size(kClasses); ++i) {
        if (kClasses[i].first > kClasses[i].last) return false;
        if (i > 0 && kClasses[i - 1].last >= kClasses[i].first) return false;
    }
    return true;
}
static_assert(sortedWithoutOverlap(), "kClasses must be in code point order");

// The table spread over the Basic Multilingual Plane once, so that a lookup is one load.
const std::array<Kind, 0x10000> &bmpKinds()
{
    static const std::array<Kind, 0x10000> kinds = [] {
        std::array<Kind, 0x10000> k{};
        for (const CharClass &c : kClasses)
            for (char32_t u = c.first; u <= c.last && u < 0x10000; ++u)
                k[u] = c.kind;
        return k;
    }();
    return kinds;
}

Kind kindOf(char32_t c)
{
    if (c < 0x10000) return bmpKinds()[c];
    for (const CharClass &k : kClasses)
        if (c >= k.first && c <= k.last) return k.kind;
    return Kind::Ordinary;
}

// The code point at `pos` and its length in UTF-16 units; a lone surrogate is a character.
char32_t charAt(QStringView text, qsizetype pos, int *units)
{
    const char16_t u = text.utf16()[pos];
    if (QChar::isHighSurrogate(u) && pos + 1 < text.size() && QChar::isLowSurrogate(text.utf16()[pos + 1])) {
        *units = 2;
        return QChar::surrogateToUcs4(u, text.utf16()[pos + 1]);
    }
    *units = 1;
    return u;
}

// What goes into one cell: a character with the marks that join it, a pair of half-width
// letters or digits, or 。/、 with the closing bracket after it. `kind` is its first character's.
struct Unit {
    int length;
    Kind kind;
};

// `limit`: where the next 縦中横 cell starts, which no unit before it reaches into.
Unit unitAt(QStringView text, qsizetype pos, const SheetRules &rules, qsizetype limit)
{
    int units = 0;
    const char32_t c = charAt(text, pos, &units);
    const Kind kind = kindOf(c);
    int length = units;
    const qsizetype n = std::min(text.size(), limit);
    auto kindAfter = [&](int *len) {
        if (pos + length >= n) return Kind::Break;
        return kindOf(charAt(text, pos + length, len));
    };
    int next = 0;
    if (kind == Kind::HalfWidth && rules.halfWidthPairs) {
        if (kindAfter(&next) == Kind::HalfWidth) length += next;
    } else if (c == U'、' || c == U'。') {
        if (kindAfter(&next) == Kind::Closing) length += next;
    }
    while (kindAfter(&next) == Kind::Joining)
        length += next;
    return {length, kind == Kind::Joining ? Kind::Ordinary : kind};
}

bool hangs(Kind k)
{
    return k == Kind::Hanging || k == Kind::Closing;
}

struct Placed {
    SheetCell cell;
    Kind kind;
};

// Places the units of a paragraph line by line. Only the current line is kept, because the
// rules move characters only from the end of the line before to the start of the next.
class Placer {
public:
    Placer(QStringView text, int columns, const SheetRules &rules, QList<SheetCell> *out,
           std::vector<int> *segmentLines, UprightRuns upright)
        : m_text(text), m_columns(std::max(columns, 1)), m_rules(rules), m_out(out),
          m_segmentLines(segmentLines), m_upright(upright)
    {
    }

    // Starts at `from`, a line's start, and stops once `maxLines` lines are placed; each line's
    // start goes to `lineStarts`, and so does the next one's where it stops before the end.
    void limit(qsizetype from, int maxLines, std::vector<int> *lineStarts)
    {
        m_from = from;
        m_maxLines = std::max(maxLines, 1);
        m_starts = lineStarts;
    }

    int run()
    {
        m_line.reserve(size_t(m_columns) + 4);
        if (m_segmentLines) m_segmentLines->push_back(0);
        const qsizetype n = m_text.size();
        m_nextRun = 0;
        qsizetype pos = m_from;
        if (m_starts) m_starts->push_back(int(pos));
        while (pos < n && m_lineNumber < m_maxLines) {
            if (m_text[pos] == QChar::LineSeparator) {
                newLine(pos + 1);
                if (m_segmentLines) m_segmentLines->push_back(m_lineNumber);
                ++pos;
                continue;
            }
            const Unit u = unitAt(pos);
            if (m_column >= m_columns) {
                // One mark hangs in a full line's last cell (with the closing bracket that shares
                // its cell); a second may not start the next line either.
                if (hangs(u.kind) && !m_hung) {
                    m_line.push_back({{m_lineNumber, m_columns - 1, int(pos), u.length, true}, u.kind});
                    m_hung = true;
                    pos += u.length;
                    continue;
                }
                const bool mayNotStart = hangs(u.kind) || (m_rules.strict && u.kind == Kind::Small);
                // A pull leaves a cell on the line at least, so each new line starts later than
                // the last and the layout moves forward; what a line does depends on its start
                // alone, as the layout from a line's start needs.
                if (mayNotStart) {
                    if (const size_t j = pullPoint(); j > 0) {
                        pos = m_line[j].cell.start;
                        m_line.resize(j);
                        newLine(pos);
                        continue;
                    }
                }
                newLine(pos);
                if (m_lineNumber >= m_maxLines) break;
            }
            if (u.kind == Kind::Opening && m_column == m_columns - 1 && m_column > 0) {
                // Openings right before it would end the line too: they all move, unless they fill it.
                size_t j = m_line.size();
                while (j > 0 && m_line[j - 1].kind == Kind::Opening)
                    --j;
                if (j > 0) {
                    if (j < m_line.size()) {
                        pos = m_line[j].cell.start;
                        m_line.resize(j);
                        newLine(pos);
                        continue;
                    }
                    newLine(pos);
                    if (m_lineNumber >= m_maxLines) break;
                }
            }
            m_line.push_back({{m_lineNumber, m_column, int(pos), u.length, false}, u.kind});
            ++m_column;
            pos += u.length;
        }
        flush();
        return m_lineNumber + 1;
    }

private:
    // The unit at pos: a 縦中横 run that fits a cell whole (with the marks joined to its end),
    // else what the text holds, stopping before such a run.
    Unit unitAt(qsizetype pos)
    {
        if (m_upright.empty()) return tovi::unitAt(m_text, pos, m_rules, m_text.size());
        // Runs in order, as the units mostly are; where the layout goes back (a line's end pulled
        // down), the run is looked up again.
        if (m_nextRun > 0 && m_upright[m_nextRun - 1].start + m_upright[m_nextRun - 1].length > pos)
            m_nextRun = size_t(std::partition_point(m_upright.begin(), m_upright.end(),
                                                    [pos](const annotation::Run &r) { return r.start + r.length <= pos; }) -
                               m_upright.begin());
        while (m_nextRun < m_upright.size() &&
               (m_upright[m_nextRun].start + m_upright[m_nextRun].length <= pos || !fits(m_nextRun)))
            ++m_nextRun;
        if (m_nextRun < m_upright.size()) {
            const annotation::Run &r = m_upright[m_nextRun];
            if (r.start <= pos) {
                // At a run, or inside one where a layout is started there: the rest of it is one cell.
                qsizetype end = r.start + r.length;
                int units = 0;
                while (end < m_text.size() && kindOf(charAt(m_text, end, &units)) == Kind::Joining)
                    end += units;
                return {int(end - pos), Kind::Ordinary};
            }
            return tovi::unitAt(m_text, pos, m_rules, r.start);
        }
        return tovi::unitAt(m_text, pos, m_rules, m_text.size());
    }

    bool fits(size_t run) const
    {
        const annotation::Run &r = m_upright[run];
        return r.length > 0 && r.start >= 0 && r.start + r.length <= m_text.size() &&
               uprightRunFitsCell(m_text, r.start, r.length);
    }

    bool mayStart(const Placed &p) const
    {
        return !p.cell.hanging && !hangs(p.kind) && !(m_rules.strict && p.kind == Kind::Small);
    }

    // Where the full line gives up its end to the next line: at the last character that may
    // start a line, or at the openings right before it, which may not end one. 0 when nothing
    // may come down, as one character stays on the line at least.
    size_t pullPoint() const
    {
        size_t j = m_line.size() - 1;
        while (j > 0 && !mayStart(m_line[j]))
            --j;
        size_t k = j;
        while (k > 0 && m_line[k - 1].kind == Kind::Opening)
            --k;
        return k > 0 ? k : j;
    }

    void flush()
    {
        if (m_out)
            for (const Placed &p : m_line)
                m_out->append(p.cell);
        m_line.clear();
    }

    void newLine(qsizetype start)
    {
        flush();
        if (m_starts) m_starts->push_back(int(start));
        ++m_lineNumber;
        m_column = 0;
        m_hung = false;
    }

    QStringView m_text;
    int m_columns;
    SheetRules m_rules;
    QList<SheetCell> *m_out;
    std::vector<int> *m_segmentLines;
    UprightRuns m_upright;
    size_t m_nextRun = 0; // the first run that may hold or follow the unit being placed
    std::vector<int> *m_starts = nullptr;
    qsizetype m_from = 0;
    int m_maxLines = std::numeric_limits<int>::max();
    std::vector<Placed> m_line;
    int m_lineNumber = 0;
    int m_column = 0;
    bool m_hung = false; // the line has its hanging mark
};

} // namespace

bool uprightRunFitsCell(QStringView paragraph, int start, int length)
{
    int width = 0;
    for (qsizetype i = start; i < start + length && i < paragraph.size();) {
        int units = 0;
        const char32_t c = charAt(paragraph, i, &units);
        const Kind k = kindOf(c);
        if (k != Kind::Joining) width += c < 0x7F || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2;
        if (width > kUprightCellWidth || k == Kind::Break) return false;
        i += units;
    }
    return width > 0;
}

QList<SheetCell> layoutParagraph(QStringView paragraph, int columns, const SheetRules &rules, UprightRuns upright)
{
    QList<SheetCell> cells;
    cells.reserve(paragraph.size());
    Placer(paragraph, columns, rules, &cells, nullptr, upright).run();
    return cells;
}

int paragraphLines(QStringView paragraph, int columns, const SheetRules &rules, UprightRuns upright)
{
    return Placer(paragraph, columns, rules, nullptr, nullptr, upright).run();
}

int layoutParagraphLines(QStringView paragraph, int columns, const SheetRules &rules, int from, int maxLines,
                         QList<SheetCell> *cells, std::vector<int> *lineStarts, UprightRuns upright)
{
    Placer placer(paragraph, columns, rules, cells, nullptr, upright);
    placer.limit(std::clamp<qsizetype>(from, 0, paragraph.size()), maxLines, lineStarts);
    const int lines = placer.run();
    return std::min(lines, std::max(maxLines, 1));
}

int paragraphLineOf(QStringView paragraph, int columns, const SheetRules &rules, int position, UprightRuns upright)
{
    QList<SheetCell> cells;
    std::vector<int> segmentLines;
    Placer(paragraph, columns, rules, &cells, &segmentLines, upright).run();
    const qsizetype rel = std::clamp<qsizetype>(position, 0, paragraph.size());
    const QStringView before = paragraph.left(rel);
    const qsizetype segment = before.count(QChar::LineSeparator);
    const qsizetype segmentStart = segment == 0 ? 0 : before.lastIndexOf(QChar::LineSeparator) + 1;
    int line = segmentLines[size_t(segment)];
    // Cells are in order of position: the last one that starts at or before the caret.
    auto it = std::upper_bound(cells.cbegin(), cells.cend(), rel,
                               [](qsizetype p, const SheetCell &c) { return p < c.start; });
    if (it != cells.cbegin() && std::prev(it)->start >= segmentStart) line = std::prev(it)->line;
    return line;
}

int sheetCharacters(QStringView text)
{
    int count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        int units = 0;
        const Kind k = kindOf(charAt(text, i, &units));
        if (k != Kind::Blank && k != Kind::Break && k != Kind::Joining) ++count;
        i += units;
    }
    return count;
}

namespace {
const SheetSize kUsualSizes[] = {{20, 20}, {10, 20}, {30, 40}};
} // namespace

std::span<const SheetSize> usualSheetSizes()
{
    return kUsualSizes;
}

QString sheetSizeText(SheetSize size)
{
    return QStringLiteral("%1×%2").arg(size.columns).arg(size.rows);
}

QString sheetSizeCaption(SheetSize size)
{
    return QStringLiteral("%1（%2字詰め）").arg(sheetSizeText(size)).arg(size.rows * size.columns);
}

} // namespace tovi
