#include "aozora.h"

#include "annotations.h"
#include "manuscript.h"
#include "rtfreader.h"
#include "base/cp932.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace tovi::aozora {
namespace {

using annotation::Emphasis;

// Bounds of what one mark may span, in characters of the text read: a ruby's base, its
// reading (escapes included), a note, the text a note quotes, and how far back a note looks
// for the text it quotes. Past them the marks are taken as text, which keeps reading linear.
constexpr int kMaxBase = 1000;
constexpr int kMaxReading = 1000;
constexpr int kMaxNote = 1000;
constexpr int kMaxQuote = 200;
constexpr int kLookBack = 4000;
// The longest run that the writer names in a quote; a longer one takes the range form.
constexpr int kMaxQuotedRun = 40;

const QChar kBar = u'｜';
const QChar kOpen = u'《';
const QChar kClose = u'》';
const QChar kReference = u'※';
const auto kNoteStart = u"［＃"_s;
const QChar kNoteEnd = u'］';

struct Escape {
    QChar character;
    const char16_t *name;
    const char16_t *code;
};
const Escape kEscapes[] = {
    {u'《', u"始め二重山括弧", u"1-1-52"}, {u'》', u"終わり二重山括弧", u"1-1-53"},
    {u'｜', u"縦線", u"1-1-35"},           {u'［', u"始め角括弧", u"1-1-46"},
    {u'］', u"終わり角括弧", u"1-1-47"},   {u'＃', u"井げた", u"1-1-84"},
    {u'※', u"米印", u"1-2-8"},
};

QString escaped(QChar c)
{
    for (const Escape &e : kEscapes)
        if (e.character == c) return u"※［＃%1、%2］"_s.arg(QStringView(e.name), QStringView(e.code));
    return QString(c);
}

bool isKanji(char32_t c)
{
    if (c == U'々' || c == U'〆' || c == U'ヶ' || c == U'〇' || c == U'〻') return true;
    return QChar::script(c) == QChar::Script_Han;
}

// The code point that ends at end (a surrogate pair counts as one) and its length in units.
char32_t codePointBefore(QStringView s, qsizetype end, int *units)
{
    *units = 1;
    const char16_t low = s[end - 1].unicode();
    if (QChar::isLowSurrogate(low) && end >= 2 && QChar::isHighSurrogate(s[end - 2].unicode())) {
        *units = 2;
        return QChar::surrogateToUcs4(s[end - 2], s[end - 1]);
    }
    return low;
}

bool allKanji(QStringView s)
{
    qsizetype end = s.size();
    while (end > 0) {
        int units;
        if (!isKanji(codePointBefore(s, end, &units))) return false;
        end -= units;
    }
    return true;
}

bool kanjiBefore(QStringView s, qsizetype at)
{
    int units;
    return at > 0 && isKanji(codePointBefore(s, at, &units));
}

// The 傍点 kinds by the notation's names; "" is the plain 傍点.
std::optional<Emphasis> emphasisNamed(QStringView name)
{
    if (name.startsWith(u"左に")) return Emphasis::UnderDot;
    if (name.isEmpty() || name == u"白ゴマ") return Emphasis::Sesame;
    if (name == u"丸" || name == u"黒丸") return Emphasis::Dot;
    if (name == u"白丸") return Emphasis::Circle;
    return std::nullopt;
}

QString emphasisName(Emphasis kind)
{
    switch (kind) {
    case Emphasis::Dot:
        return u"丸傍点"_s;
    case Emphasis::Circle:
        return u"白丸傍点"_s;
    case Emphasis::UnderDot:
        return u"左に傍点"_s;
    case Emphasis::Sesame:
    case Emphasis::None:
        break;
    }
    return u"傍点"_s;
}

// What a ［＃…］ note says, as far as this reader knows it.
struct Note {
    enum Kind { Unknown, PageBreak, UprightOpen, UprightClose, UprightQuote, EmphasisOpen, EmphasisClose, EmphasisQuote };
    Kind kind = Unknown;
    Emphasis emphasis = Emphasis::None;
    QStringView quote;
};

Note classify(QStringView content)
{
    Note note;
    if (content == u"改ページ") note.kind = Note::PageBreak;
    else if (content == u"縦中横") note.kind = Note::UprightOpen;
    else if (content == u"縦中横終わり") note.kind = Note::UprightClose;
    if (note.kind != Note::Unknown) return note;
    if (content.startsWith(u'「')) {
        // The quote runs to the last 」, so that brackets inside it (「」『』) stay its own.
        const qsizetype close = content.lastIndexOf(u'」');
        if (close < 1 || close - 1 > kMaxQuote) return note;
        const QStringView quote = content.sliced(1, close - 1);
        QStringView rest = content.sliced(close + 1);
        if (quote.isEmpty()) return note;
        if (rest == u"は縦中横") {
            note.kind = Note::UprightQuote;
            note.quote = quote;
            return note;
        }
        if (rest.startsWith(u"の左に")) rest = rest.sliced(1); // 「…」の左に傍点
        else if (rest.startsWith(u"に")) rest = rest.sliced(1);
        else return note;
        if (!rest.endsWith(u"傍点")) return note;
        if (const auto kind = emphasisNamed(rest.chopped(2))) {
            note.kind = Note::EmphasisQuote;
            note.emphasis = *kind;
            note.quote = quote;
        }
        return note;
    }
    const bool closes = content.endsWith(u"傍点終わり");
    if (!closes && !content.endsWith(u"傍点")) return note;
    if (const auto kind = emphasisNamed(content.chopped(closes ? 5 : 2))) {
        note.kind = closes ? Note::EmphasisClose : Note::EmphasisOpen;
        note.emphasis = *kind;
    }
    return note;
}

// The character a ※［＃…］ stands for: the notation's own characters by name, or any character
// by its Unicode number.
std::optional<QString> escapeMeaning(QStringView content)
{
    const QStringView name = content.first(std::max<qsizetype>(0, content.indexOf(u'、')));
    for (const Escape &e : kEscapes)
        if (name == QStringView(e.name)) return QString(e.character);
    static const QRegularExpression number(u"U\\+([0-9A-Fa-f]{4,6})(?![0-9A-Fa-f])"_s);
    const QRegularExpressionMatch m = number.match(content);
    if (!m.hasMatch()) return std::nullopt;
    const uint c = m.capturedView(1).toUInt(nullptr, 16);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0) return std::nullopt;
    const char32_t cp = c;
    return QString::fromUcs4(&cp, 1);
}

// The end (the index of ］) of a note that starts at at with ［＃, counting nested ［］, or −1.
qsizetype noteEnd(QStringView s, qsizetype at)
{
    int depth = 0;
    const qsizetype limit = std::min<qsizetype>(s.size(), at + kMaxNote);
    for (qsizetype i = at; i < limit; ++i) {
        if (s[i] == u'［') ++depth;
        else if (s[i] == kNoteEnd && --depth == 0) return i;
        else if (s[i] == u'\n' || s[i] == u'\r') return -1;
    }
    return -1;
}

// Whether the ［ at at would be read as notation: a note this reader knows, or an escape
// after ※.
bool readsAsNotation(QStringView s, qsizetype at)
{
    if (!s.sliced(at).startsWith(kNoteStart)) return false;
    const qsizetype end = noteEnd(s, at);
    if (end < 0) return false;
    const QStringView content = s.sliced(at + 2, end - at - 2);
    if (at > 0 && s[at - 1] == kReference && escapeMeaning(content)) return true;
    return classify(content).kind != Note::Unknown;
}

// The text with each ※［＃…］ that stands for a character made that character.
QString decodeEscapes(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        if (raw[i] == kReference && raw.sliced(i + 1).startsWith(kNoteStart)) {
            const qsizetype e = noteEnd(raw, i + 1);
            if (e > 0) {
                if (const auto meaning = escapeMeaning(raw.sliced(i + 3, e - i - 3))) {
                    out += *meaning;
                    i = e + 1;
                    continue;
                }
            }
        }
        out += raw[i++];
    }
    return out;
}

// ---- writing ----------------------------------------------------------------------------

struct Mark {
    int position;
    int order; // at one position: 0 a ruby's reading, 1 range ends, 2 notes, 3 range starts, 4 ｜
    int tie;   // within an order: inner ranges end first, outer ones start first
    QString text;
};

// A reading's text: the characters that would end it or read as a note escaped.
QString readingText(QStringView reading)
{
    QString out;
    for (qsizetype i = 0; i < reading.size(); ++i) {
        const QChar c = reading[i];
        if (c == kOpen || c == kClose || (c == u'［' && readsAsNotation(reading, i))) out += escaped(c);
        else out += c;
    }
    return out;
}

bool quotable(QStringView run)
{
    if (run.size() > kMaxQuotedRun) return false;
    for (QChar c : run)
        if (QStringView(u"「」『』［］《》｜※＃").contains(c) || c == QChar::LineSeparator) return false;
    return true;
}

QString writeParagraph(const QTextBlock &block, const WriteOptions &options, bool rubies)
{
    const QString text = block.text();
    const QStringView t(text);
    std::vector<Mark> marks;
    std::vector<std::pair<int, int>> boundaries; // where ranges and notes begin and end

    if (options.upright) {
        for (const annotation::Run &r : annotation::uprightRunsOf(block)) {
            marks.push_back({r.start, 3, -(r.start + r.length), u"［＃縦中横］"_s});
            marks.push_back({r.start + r.length, 1, -r.start, u"［＃縦中横終わり］"_s});
            boundaries.push_back({r.start, r.start + r.length});
        }
    }
    if (options.emphasis) {
        for (const annotation::EmphasisRun &r : annotation::emphasisRunsOf(block)) {
            const QString name = emphasisName(r.kind);
            const QStringView run = t.sliced(r.start, r.length);
            if (quotable(run)) {
                // Right after the run, the nearest occurrence of its text before the note is
                // the run itself.
                const QString place = r.kind == Emphasis::UnderDot ? u"の"_s : u"に"_s;
                marks.push_back({r.start + r.length, 2, 0, u"［＃「%1」%2%3］"_s.arg(run, place, name)});
                boundaries.push_back({r.start + r.length, r.start + r.length});
            } else {
                marks.push_back({r.start, 3, -(r.start + r.length), u"［＃%1］"_s.arg(name)});
                marks.push_back({r.start + r.length, 1, -r.start, u"［＃%1終わり］"_s.arg(name)});
                boundaries.push_back({r.start, r.start + r.length});
            }
        }
    }
    // A mark inside a ruby's base needs the ｜, which tells the reader where the base starts.
    auto markInside = [&](int start, int end) {
        for (const auto &[a, b] : boundaries)
            if ((a > start && a < end) || (b > start && b < end)) return true;
        return false;
    };
    int lastRubyStart = -1, lastRubyEnd = -1;
    if (rubies) {
        auto addRuby = [&](int start, int length, const QString &reading) {
            const QStringView base = t.sliced(start, length);
            const bool bar = !allKanji(base) || kanjiBefore(t, start) || markInside(start, start + length);
            if (bar) marks.push_back({start, 4, 0, QString(kBar)});
            marks.push_back({start + length, 0, 0, kOpen + readingText(reading) + kClose});
            lastRubyStart = std::max(lastRubyStart, start);
            lastRubyEnd = std::max(lastRubyEnd, start + length);
        };
        for (const annotation::Ruby &r : annotation::rubiesOf(block)) {
            if (!r.mono) {
                addRuby(r.start, r.length, r.reading);
                continue;
            }
            // One ruby a character; the readings are one a UTF-16 unit, so a character made
            // of a surrogate pair takes its first unit's.
            for (int i = 0; i < r.length;) {
                const int units = (i + 1 < r.length && t[r.start + i].isHighSurrogate()) ? 2 : 1;
                const QString reading = r.readings.value(i);
                if (!reading.isEmpty()) addRuby(r.start + i, units, reading);
                i += units;
            }
        }
    }
    std::stable_sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) {
        if (a.position != b.position) return a.position < b.position;
        if (a.order != b.order) return a.order < b.order;
        return a.tie < b.tie;
    });

    // The text's own characters escaped where a reader would take them as notation: a 《 with
    // a 》 after it, the text's own or a ruby's; a ｜ before a ruby's end.
    const qsizetype lastClose = std::max<qsizetype>(t.lastIndexOf(kClose), lastRubyEnd);
    // A ［＃ of the text that a reader would keep as text must not take in a mark written
    // within it, or the mark would be kept as text too.
    auto marksWithin = [&](qsizetype at) {
        if (!t.sliced(at).startsWith(kNoteStart)) return false;
        const qsizetype end = noteEnd(t, at);
        const auto first = std::upper_bound(marks.begin(), marks.end(), int(at),
                                             [](int p, const Mark &m) { return p < m.position; });
        return first != marks.end() && (end < 0 || first->position <= end);
    };
    QString out;
    out.reserve(text.size() + text.size() / 4 + 16);
    std::size_t next = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
        while (next < marks.size() && marks[next].position == i) out += marks[next++].text;
        if (i == t.size()) break;
        const QChar c = t[i];
        if (c == kOpen && i < lastClose) out += escaped(c);
        else if (c == kBar && i < lastRubyEnd) out += escaped(c);
        else if (c == u'［' && (readsAsNotation(t, i) || marksWithin(i))) out += escaped(c);
        else out += c;
    }
    return out;
}

bool startsPage(const QTextBlock &block)
{
    return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

// ---- reading ----------------------------------------------------------------------------

struct Attr {
    int ruby = -1; // index into the paragraph's rubies
    int upright = 0;
    Emphasis emphasis = Emphasis::None;
};

struct ReadRuby {
    int start = 0;
    int length = 0;
    bool mono = false;
    QString reading;
    QStringList readings; // mono: one a unit
    int id = 0;
};

struct Paragraph {
    QString text;
    std::vector<Attr> attrs;
    std::vector<ReadRuby> rubies;
    bool pageBreak = false;
};

class Reader {
public:
    explicit Reader(QTextDocument *doc) : m_cursor(doc) {}

    void line(QStringView s)
    {
        m_lineBreaksPage = false;
        for (qsizetype i = 0; i < s.size();) {
            const QChar c = s[i];
            if (c == kReference && s.sliced(i + 1).startsWith(kNoteStart)) {
                const qsizetype end = noteEnd(s, i + 1);
                if (end > 0) {
                    if (const auto meaning = escapeMeaning(s.sliced(i + 3, end - i - 3))) {
                        append(*meaning);
                        i = end + 1;
                        continue;
                    }
                }
            } else if (c == u'［' && s.sliced(i).startsWith(kNoteStart)) {
                const qsizetype end = noteEnd(s, i);
                if (end > 0) {
                    // A note this reader does not know is text, with the characters it
                    // holds as escapes made characters.
                    if (!note(s.sliced(i + 2, end - i - 2))) append(decodeEscapes(s.sliced(i, end - i + 1)));
                    i = end + 1;
                    continue;
                }
            } else if (c == kBar) {
                settleBar();
                m_bar = int(m_p.text.size());
                m_barAttr = current();
                ++i;
                continue;
            } else if (c == kOpen) {
                if (const qsizetype end = ruby(s, i); end > 0) {
                    i = end + 1;
                    continue;
                }
            }
            append(s.sliced(i, 1));
            ++i;
        }
        settleBar();
        // A line that ends in ［＃改ページ］ with nothing after it is no paragraph of its own:
        // the next line starts the page. At the end of the text, an empty paragraph does.
        if (m_lineBreaksPage && m_p.text.isEmpty()) return;
        endParagraph();
    }

    void finish()
    {
        if (m_p.pageBreak) endParagraph();
    }

private:
    Attr current() const { return {-1, m_upright, m_emphasis}; }

    void append(QStringView s)
    {
        m_p.text += s;
        m_p.attrs.insert(m_p.attrs.end(), s.size(), current());
        if (m_bar >= 0 && m_p.text.size() - m_bar > kMaxBase) settleBar();
    }

    // A ｜ that no ruby took is text.
    void settleBar()
    {
        if (m_bar < 0) return;
        m_p.text.insert(m_bar, kBar);
        m_p.attrs.insert(m_p.attrs.begin() + m_bar, m_barAttr);
        m_bar = -1;
    }

    // 《reading》 at at: a ruby over the ｜ base or the kanji before it. Returns the index of
    // 》, or −1 when it is text.
    qsizetype ruby(QStringView s, qsizetype at)
    {
        const qsizetype limit = std::min<qsizetype>(s.size(), at + 1 + kMaxReading);
        qsizetype end = -1;
        for (qsizetype i = at + 1; i < limit; ++i)
            if (s[i] == kClose) {
                end = i;
                break;
            }
        if (end < 0) return -1;
        const int here = int(m_p.text.size());
        int start = here;
        if (m_bar >= 0) {
            start = m_bar;
        } else {
            while (start > 0 && here - start < kMaxBase && m_p.attrs[start - 1].ruby < 0) {
                int units;
                if (!isKanji(codePointBefore(m_p.text, start, &units))) break;
                start -= units;
            }
        }
        if (start == here) return -1;
        for (int i = start; i < here; ++i)
            if (m_p.attrs[i].ruby >= 0) return -1;
        const QString reading = decodeEscapes(s.sliced(at + 1, end - at - 1));
        if (reading.isEmpty()) return -1;
        m_bar = -1;
        addRuby(start, here - start, reading);
        return end;
    }

    void addRuby(int start, int length, const QString &reading)
    {
        int units;
        codePointBefore(m_p.text, start + length, &units);
        const bool oneCharacter = units == length;
        if (oneCharacter && !m_p.rubies.empty()) {
            ReadRuby &last = m_p.rubies.back();
            const bool lastOneEach = last.mono || last.length == 1 ||
                                     (last.length == 2 && m_p.text[last.start].isHighSurrogate());
            if (lastOneEach && last.start + last.length == start) {
                // One-character rubies side by side: the mono ruby that the writer writes so.
                if (!last.mono) {
                    last.mono = true;
                    last.readings = QStringList(last.length, last.reading);
                }
                for (int i = 0; i < length; ++i) last.readings.append(reading);
                last.length += length;
                for (int i = start; i < start + length; ++i) m_p.attrs[i].ruby = int(m_p.rubies.size()) - 1;
                return;
            }
        }
        ReadRuby r;
        r.start = start;
        r.length = length;
        r.reading = reading;
        r.id = annotation::newId();
        m_p.rubies.push_back(r);
        for (int i = start; i < start + length; ++i) m_p.attrs[i].ruby = int(m_p.rubies.size()) - 1;
    }

    // Where the quoted text last occurs in the paragraph so far, looking back a bounded way.
    qsizetype findQuote(QStringView quote) const
    {
        const qsizetype from = std::max<qsizetype>(0, m_p.text.size() - kLookBack);
        const qsizetype at = QStringView(m_p.text).sliced(from).lastIndexOf(quote);
        return at < 0 ? -1 : from + at;
    }

    // Takes a note; false when it is not one this reader knows (it is then text).
    bool note(QStringView content)
    {
        const Note n = classify(content);
        switch (n.kind) {
        case Note::Unknown:
            return false;
        case Note::PageBreak:
            // Text before it on the line ends its paragraph.
            settleBar();
            if (!m_p.text.isEmpty()) endParagraph();
            m_p.pageBreak = true;
            m_lineBreaksPage = true;
            return true;
        case Note::UprightOpen:
            m_upright = annotation::newId();
            break;
        case Note::UprightClose:
            m_upright = 0;
            break;
        case Note::EmphasisOpen:
            m_emphasis = n.emphasis;
            break;
        case Note::EmphasisClose:
            m_emphasis = Emphasis::None;
            break;
        case Note::UprightQuote:
        case Note::EmphasisQuote: {
            const qsizetype at = findQuote(n.quote);
            if (at < 0) return false;
            const int id = annotation::newId();
            for (qsizetype i = at; i < at + n.quote.size(); ++i) {
                if (n.kind == Note::UprightQuote) m_p.attrs[i].upright = id;
                else m_p.attrs[i].emphasis = n.emphasis;
            }
            break;
        }
        }
        return true;
    }

    void endParagraph()
    {
        if (!m_first) {
            QTextBlockFormat format;
            if (m_p.pageBreak) format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            m_cursor.insertBlock(format, QTextCharFormat());
        } else if (m_p.pageBreak) {
            QTextBlockFormat format = m_cursor.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            m_cursor.setBlockFormat(format);
        }
        m_first = false;
        const QString &t = m_p.text;
        const int n = int(t.size());
        for (int i = 0; i < n;) {
            const Attr a = m_p.attrs[i];
            const ReadRuby *r = a.ruby >= 0 ? &m_p.rubies[a.ruby] : nullptr;
            int j = i + 1;
            while (j < n && m_p.attrs[j].ruby == a.ruby && m_p.attrs[j].upright == a.upright &&
                   m_p.attrs[j].emphasis == a.emphasis &&
                   !(r && r->mono && r->readings.value(j - r->start) != r->readings.value(i - r->start)))
                ++j;
            QTextCharFormat f;
            if (r) {
                annotation::Ruby ruby;
                ruby.mono = r->mono;
                annotation::setRuby(f, ruby, r->mono ? r->readings.value(i - r->start) : r->reading, r->id);
            }
            if (a.upright) f.setProperty(annotation::Upright, a.upright);
            if (a.emphasis != Emphasis::None) f.setProperty(annotation::EmphasisMark, int(a.emphasis));
            m_cursor.insertText(t.sliced(i, j - i), f);
            i = j;
        }
        m_p = Paragraph();
        // A ruby, 縦中横 or 傍点 range ends with its paragraph, as the writer writes them.
        m_upright = 0;
        m_emphasis = Emphasis::None;
    }

    QTextCursor m_cursor;
    Paragraph m_p;
    bool m_first = true;
    int m_bar = -1; // where a ｜ waits for its ruby, in the paragraph's text
    Attr m_barAttr;
    int m_upright = 0;
    Emphasis m_emphasis = Emphasis::None;
    bool m_lineBreaksPage = false; // the line read holds ［＃改ページ］
};

} // namespace

QString writeBlock(const QTextBlock &block, const WriteOptions &options)
{
    return writeParagraph(block, options, true);
}

QString write(const QTextDocument *document, const WriteOptions &options)
{
    QString out;
    out.reserve(document->characterCount() + document->characterCount() / 4);
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        if (b != document->begin()) out += "\r\n"_L1;
        if (options.pageBreaks && startsPage(b)) out += u"［＃改ページ］\r\n"_s;
        out += writeParagraph(b, options, true);
    }
    out.replace(QChar::LineSeparator, "\r\n"_L1);
    return out;
}

int rubyCount(const QTextDocument *document)
{
    int count = 0;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) count += int(annotation::rubiesOf(b).size());
    return count;
}

QStringList plainParagraphsWithRubies(const QTextDocument *document)
{
    const bool rubies = rubyCount(document) > 0;
    const WriteOptions rubiesOnly{false, false, false};
    QStringList out;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        out << (rubies ? writeParagraph(b, rubiesOnly, true) : b.text());
    return out;
}

QString plainTextWithRubies(const QTextDocument *document)
{
    QString out = plainParagraphsWithRubies(document).join("\r\n"_L1);
    out.replace(QChar::LineSeparator, "\r\n"_L1);
    return out;
}

void read(QStringView text, QTextDocument *document)
{
    document->clear();
    // One edit block: inside it a cursor leaves its x for later, where each insertion would
    // otherwise lay out the whole paragraph again (quadratic in a long one).
    QTextCursor edit(document);
    edit.beginEditBlock();
    Reader reader(document);
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        reader.line(text.sliced(start, end - start));
        if (end >= text.size()) break;
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
        if (start == text.size()) {
            // A final line break ends the last paragraph; an empty one follows, as plain text
            // reads it.
            reader.line(QStringView());
            break;
        }
    }
    reader.finish();
    edit.endEditBlock();
}

bool holdsNotation(QStringView text)
{
    static const QRegularExpression ruby(
        u"(｜[^｜《\\r\\n]{1,1000}|[\\p{Han}々〆ヶ〇〻])《[^》\\r\\n]{1,1000}》"_s);
    if (ruby.match(text).hasMatch()) return true;
    for (qsizetype at = text.indexOf(kNoteStart); at >= 0; at = text.indexOf(kNoteStart, at + 1))
        if (readsAsNotation(text, at)) return true;
    return false;
}

QByteArray encodeFile(const QString &text, bool *unicode)
{
    // Lossless means it reads back as it was: a best-fit stand-in (é as e) is a loss too.
    QByteArray bytes = cp932::encode(text);
    const bool lossless = cp932::decode(bytes) == text;
    if (unicode) *unicode = !lossless;
    if (lossless) return bytes;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void saveToFile(const QTextDocument *document, const QString &path, bool *unicode)
{
    Manuscript::writeFile(path, encodeFile(write(document), unicode));
}

bool isPlainTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return !rtf::isRtf(file.read(16));
}

void rereadAsNotation(Manuscript &manuscript)
{
    const QString text = manuscript.text();
    manuscript.replaceDocument([&](QTextDocument *doc) { read(text, doc); });
}

} // namespace tovi::aozora
