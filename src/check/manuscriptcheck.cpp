/*
 * Checks a manuscript in a QTextDocument and gives findings with their position, line, column,
 * context and a message. A first pass, made when a rule needs it, tallies digit forms, letter
 * forms and indents over the whole text; the second pass checks each paragraph against those
 * totals, so it has to come later. In both passes partsOf() sorts the paragraph's units into
 * prose, instruction, grid and notation, and the checks look this up by unit index. They queue
 * offsets through add(), and flush() turns the queue into findings before the next paragraph.
 * proseText() offers the same sorting as blanked text.
 */
#include "manuscriptcheck.h"

#include "charclass.h"
#include "instructioncheck.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <vector>

namespace tovi {
namespace {

using check::CharClass;

// What a stretch of a paragraph is: prose is held to every rule; the program's own
// instructions and grids, and 青空文庫 notation, only to some.
enum class Part : unsigned char { Prose, Instruction, Grid, Notation };

// Compared as a whole value, alpha byte included, so the shade must be exact: text in (254, 0, 0)
// is handled like any other prose.
constexpr QRgb kInstructionRed = qRgb(255, 0, 0);
constexpr QRgb kGridBlue = qRgb(0, 0, 255);
constexpr int kContextSide = 10; // characters shown on each side of a finding

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }
bool isHalfDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isFullDigit(QChar c) { return c >= u'０' && c <= u'９'; }
bool isHalfLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isFullLetter(QChar c) { return (c >= u'Ａ' && c <= u'Ｚ') || (c >= u'ａ' && c <= u'ｚ'); }
// Blue text that holds a character outside this set, □, ■ and ① to ⑳, is left as prose by
// partsOf().
bool isGridChar(QChar c) { return c == u'□' || c == u'■' || (c >= u'\u2460' && c <= u'\u2473'); }

// Openers and closers pair by index: 「 and 」 are 0, （ and ） are 2. brackets() goes from one array
// to the other with that index, so a new pair needs the same place in both, and the 5 in the two
// searches must grow with them.
const char16_t kOpeners[] = u"「『（【〔";
const char16_t kClosers[] = u"」』）】〕";
int openerIndex(QChar c) { const auto *p = std::char_traits<char16_t>::find(kOpeners, 5, c.unicode()); return p ? int(p - kOpeners) : -1; }
int closerIndex(QChar c) { const auto *p = std::char_traits<char16_t>::find(kClosers, 5, c.unicode()); return p ? int(p - kClosers) : -1; }

// Pads to four hex digits and keeps longer values whole: U+0007, but U+1F600.
QString codePointName(char32_t c)
{
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

// The parts of one paragraph, unit by unit.
std::vector<Part> partsOf(const QTextBlock &block, const QString &text)
{
    // One entry for each UTF-16 unit, prose to begin with, so that parts[i] speaks of text[i]. The
    // checks index both with the same number and rely on the equal length.
    std::vector<Part> parts(size_t(text.size()), Part::Prose);
    const int start = block.position();
    int redFrom = -1, redTo = -1; // the red run being gathered, in the paragraph's units
    // A change of format such as bold splits an instruction into several fragments, so
    // neighbouring red ones are joined before instructionStart() looks at them. Red text in front
    // of the instruction, or red text with none in it, stays prose.
    auto closeRed = [&] {
        if (redFrom < 0) return;
        const QStringView red = QStringView(text).mid(redFrom, redTo - redFrom);
        if (const qsizetype at = check::instructionStart(red); at >= 0)
            std::fill(parts.begin() + redFrom + at, parts.begin() + redTo, Part::Instruction);
        redFrom = -1;
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid()) continue;
        const QTextCharFormat format = f.charFormat();
        // Fragment positions count from the start of the document. With the block at 100, a
        // fragment at 104 of length 3 covers units 4 to 6 of the paragraph.
        const int from = f.position() - start, to = from + f.length();
        const bool coloured = format.hasProperty(QTextFormat::ForegroundBrush);
        const QRgb rgb = coloured ? format.foreground().color().rgb() : 0;
        if (coloured && rgb == kInstructionRed) {
            if (redFrom < 0) redFrom = from;
            redTo = to;
            continue;
        }
        closeRed();
        if (coloured && rgb == kGridBlue) {
            const QStringView piece = QStringView(text).mid(from, to - from);
            if (std::all_of(piece.begin(), piece.end(), isGridChar))
                std::fill(parts.begin() + from, parts.begin() + to, Part::Grid);
        }
    }
    // A paragraph that ends in red has no later fragment to close the run, so it is closed here.
    closeRed();
    // ［＃…］: notation, with the brackets it may quote inside.
    qsizetype at = text.indexOf(u"［＃");
    while (at >= 0) {
        // Depth follows nested brackets: in ［＃「［あ］」に傍点］ the inner pair takes it to 2 and back to
        // 1, and the last ］ brings it to 0. When no bracket closes the notation, the rest of the
        // paragraph counts as notation.
        int depth = 0;
        qsizetype end = at;
        for (; end < text.size(); ++end) {
            if (text[end] == u'［') ++depth;
            else if (text[end] == u'］' && --depth == 0) break;
        }
        // The loop stopped on the closing ］, and one more takes it in. The minimum keeps end
        // inside the text when the loop ran out.
        end = std::min(end + 1, text.size());
        // Units already known as instruction or grid keep that part, even between the brackets.
        for (qsizetype i = at; i < end; ++i)
            if (parts[size_t(i)] == Part::Prose) parts[size_t(i)] = Part::Notation;
        at = text.indexOf(u"［＃", end);
    }
    return parts;
}

// How a paragraph begins, for the indentation rules.
enum class Opening { NotCounted, Indented, HalfIndented, Unindented };

// Besides the kind, this carries what forms() needs to place its finding; blanks is counted for
// HalfIndented alone.
struct ParagraphOpening {
    Opening kind = Opening::NotCounted;
    int at = 0;        // the first unit of its prose
    int blanks = 0;    // half-width blanks there
};

// Used by both the tally and the report, so that the two passes judge a paragraph alike. The tests
// run in order: not prose or blank, half-width indent, full-width indent, dialogue, heading. What
// none of them takes is Unindented.
ParagraphOpening openingOf(const QTextBlock &block, const QString &text, const std::vector<Part> &parts)
{
    ParagraphOpening o;
    int s = 0;
    while (s < text.size() && (parts[size_t(s)] == Part::Instruction || parts[size_t(s)] == Part::Grid)) ++s;
    // Empty, all instruction or grid, or opened by notation (an indent of its own): not prose to count.
    if (s >= text.size() || parts[size_t(s)] != Part::Prose) return o;
    const QStringView rest = QStringView(text).mid(s);
    // Blanks alone would otherwise pass for an indent and sway the tally. This also makes sure
    // that body.back() below has a character to look at.
    if (rest.trimmed().isEmpty() || std::all_of(rest.begin(), rest.end(), isBlank)) return o;
    o.at = s;
    const QChar first = text[s];
    // Takes in spaces and tabs but stops at U+3000: with two spaces and then a full-width one,
    // blanks is 2.
    if (first == u' ' || first == u'\t') {
        while (s + o.blanks < text.size() && (text[s + o.blanks] == u' ' || text[s + o.blanks] == u'\t')) ++o.blanks;
        o.kind = Opening::HalfIndented;
        return o;
    }
    if (first == u'\u3000') {
        o.kind = Opening::Indented;
        return o;
    }
    if (first == u'「' || first == u'『' || first == u'（') return o; // dialogue
    // A heading: set apart by its alignment, or a line of its own that ends no sentence.
    const Qt::Alignment align = block.blockFormat().alignment();
    if (align & (Qt::AlignHCenter | Qt::AlignRight)) return o;
    const QStringView body = rest.trimmed();
    static const QString sentenceEnds = QStringLiteral("。．.！？!?」』）…");
    // A line of up to 40 units without one of these marks at its end passes for a heading: 第一章 is
    // not counted, 彼は走った。 is Unindented. A longer line counts with or without a mark.
    if (body.size() <= 40 && !sentenceEnds.contains(body.back())) return o;
    o.kind = Opening::Unindented;
    return o;
}

// Whole-manuscript figures the form rules compare against.
struct Tally {
    // A run adds one whatever its length: １２３ adds one to fullDigits, 12 adds one to halfDigits.
    int fullDigits = 0, halfDigits = 0; // runs
    int fullLetters = 0, halfLetters = 0;
    int indented = 0, unindented = 0;
};

// Runs of one form of a kind of character in the prose of a paragraph: calls run(from, to, full).
template <class IsHalf, class IsFull, class Run>
void forEachFormRun(const QString &text, const std::vector<Part> &parts, IsHalf isHalf, IsFull isFull, Run run)
{
    // A run ends where the form changes or the prose stops, and to is one past its last unit: 12３４
    // gives run(0, 2, false) and then run(2, 4, true).
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        const bool half = isHalf(c), full = !half && isFull(c);
        if ((!half && !full) || parts[size_t(i)] != Part::Prose) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && parts[size_t(j)] == Part::Prose && (half ? isHalf(text[j]) : isFull(text[j]))) ++j;
        run(i, j, full);
        i = j;
    }
}

// One check of one manuscript. It keeps references to the document and the rules, which must
// outlive it. Its counts and findings are not reset, so a second run() on the same object would
// add to the first.
class Walk {
public:
    Walk(const QTextDocument &doc, const CheckRules &rules) : m_doc(doc), m_rules(rules)
    {
        // Both vectors follow the order of checkRules(), so one index serves for the switch, the
        // count and the id that flush() looks up.
        for (const CheckRule &rule : checkRules()) {
            m_on.push_back(rules.isOn(QString::fromLatin1(rule.id)));
            m_count.push_back(0);
        }
    }

    QList<CheckFinding> run(bool *truncated);

private:
    // A finding before flush() has worked out line, column and context. The offset counts from the
    // start of the paragraph.
    struct Pending {
        int rule; // index into checkRules()
        int offset, length;
        QString message;
    };

    // An id that checkRules() does not have gives −1. on() is false for it, so add() drops its
    // findings before it indexes a vector.
    int ruleIndex(const char *id) const
    {
        const auto rules = checkRules();
        for (size_t i = 0; i < rules.size(); ++i)
            if (qstrcmp(rules[i].id, id) == 0) return int(i);
        return -1;
    }
    bool on(int rule) const { return rule >= 0 && m_on[size_t(rule)]; }
    // The checks may report without asking whether their rule is on. The limit here is for each
    // rule apart, so one noisy rule does not use up the room of the others; run() limits the sum.
    void add(int rule, int offset, int length, QString message)
    {
        if (!on(rule)) return;
        if (m_count[size_t(rule)] >= kMaxCheckFindings) {
            m_truncated = true;
            return;
        }
        ++m_count[size_t(rule)];
        m_pending.push_back({rule, offset, length, std::move(message)});
    }

    void tally(const QTextBlock &block);
    void checkParagraph(const QTextBlock &block);
    void characters(const QString &text, const std::vector<Part> &parts);
    void forms(const QTextBlock &block, const QString &text, const std::vector<Part> &parts);
    void brackets(const QString &text, const std::vector<Part> &parts);
    void instructions(const QString &text, const std::vector<Part> &parts);
    void flush(const QTextBlock &block, const QString &text);
    void emptyRunEnded();

    const QTextDocument &m_doc;
    const CheckRules &m_rules;
    std::vector<bool> m_on;
    std::vector<int> m_count;
    bool m_truncated = false;
    Tally m_tally;
    std::vector<Pending> m_pending; // of the paragraph being checked
    QList<CheckFinding> m_findings;
    QTextBlock m_emptyFirst, m_emptyLast; // the run of empty paragraphs so far
    int m_emptyRun = 0;

    // Looked up once when the Walk is made, so that the checks compare integers and not strings.
    const int r_nec = ruleIndex("nec-special"), r_ibm = ruleIndex("ibm-extension"),
              r_user = ruleIndex("user-defined"), r_jis = ruleIndex("outside-jis"),
              r_kana = ruleIndex("halfwidth-kana"), r_emoji = ruleIndex("emoji"), r_control = ruleIndex("control"),
              r_fffd = ruleIndex("replacement"), r_digits = ruleIndex("mixed-digits"),
              r_letters = ruleIndex("mixed-letters"), r_halfIndent = ruleIndex("halfwidth-indent"),
              r_noIndent = ruleIndex("missing-indent"), r_trailing = ruleIndex("trailing-blanks"),
              r_empty = ruleIndex("empty-paragraphs"), r_leader = ruleIndex("single-leader"),
              r_brackets = ruleIndex("brackets"), r_period = ruleIndex("period-before-bracket"),
              r_instruction = ruleIndex("instruction");
};

// Figures of a rule that is off stay zero. forms() is safe with that, because it wants both forms
// present, or more indented paragraphs than unindented ones, before it reports.
void Walk::tally(const QTextBlock &block)
{
    const QString text = block.text();
    if (text.isEmpty()) return;
    const std::vector<Part> parts = partsOf(block, text);
    if (on(r_digits))
        forEachFormRun(text, parts, isHalfDigit, isFullDigit,
                       [this](qsizetype, qsizetype, bool full) { ++(full ? m_tally.fullDigits : m_tally.halfDigits); });
    if (on(r_letters))
        forEachFormRun(text, parts, isHalfLetter, isFullLetter,
                       [this](qsizetype, qsizetype, bool full) { ++(full ? m_tally.fullLetters : m_tally.halfLetters); });
    if (on(r_noIndent)) {
        const Opening kind = openingOf(block, text, parts).kind;
        // A half-width indent counts as an indent here; its width is the matter of a rule of its
        // own.
        if (kind == Opening::Indented || kind == Opening::HalfIndented) ++m_tally.indented;
        else if (kind == Opening::Unindented) ++m_tally.unindented;
    }
}

// Compatibility normalisation gives the plain spelling: ① becomes 1 and is offered as (1), Ⅲ
// becomes III, ㍻ becomes 平成. A character without such a mapping comes back unchanged and gets the
// general advice.
QString necAdvice(char32_t c)
{
    const QString self = QString::fromUcs4(&c, 1);
    const QString plain = self.normalized(QString::NormalizationForm_KC);
    if (plain == self) return QStringLiteral("ほかの文字に置き換えるか、外字として指定してください");
    const bool number = std::all_of(plain.begin(), plain.end(), [](QChar ch) { return ch.isDigit(); });
    return QStringLiteral("%1 などに置き換えてください").arg(number ? u'(' + plain + u')' : plain);
}

// Goes through the text by code point. Grid units are passed over, since ① belongs in a grid;
// prose, instructions and notation are all held to these rules.
void Walk::characters(const QString &text, const std::vector<Part> &parts)
{
    const qsizetype n = text.size();
    const bool jis0213 = m_rules.jis() == JisStandard::X0213;
    for (qsizetype i = 0; i < n;) {
        const char16_t u = text[i].unicode();
        char32_t c = u;
        qsizetype width = 1;
        // A surrogate without its partner is not joined: it goes to classify() as it stands, one
        // unit wide.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            width = 2;
        }
        const CharClass cls = check::classify(c);
        if (cls == CharClass::Plain || parts[size_t(i)] == Part::Grid) {
            i += width;
            continue;
        }
        const QString self = text.mid(i, width);
        const int at = int(i);
        switch (cls) {
        case CharClass::Plain:
            break;
        case CharClass::NecSpecial:
            add(r_nec, at, int(width), QStringLiteral("機種依存文字「%1」: %2").arg(self, necAdvice(c)));
            break;
        case CharClass::IbmExtension:
            add(r_ibm, at, int(width), QStringLiteral("機種依存文字「%1」（IBM 拡張文字）: %2").arg(self, necAdvice(c)));
            break;
        case CharClass::UserDefined:
            add(r_user, at, int(width),
                QStringLiteral("外字 (%1): 私用領域の文字は入稿先で別の字になります。字を確かめて、外字として指定してください")
                    .arg(codePointName(c)));
            break;
        case CharClass::HalfwidthKana: {
            qsizetype j = i + 1;
            while (j < n && check::classify(text[j].unicode()) == CharClass::HalfwidthKana) ++j;
            // The run is normalised as a whole, so that a voicing mark joins the letter before it:
            // ｶﾞｲﾄﾞ becomes ガイド. Taken one by one, the marks would stay apart.
            const QString run = text.mid(i, j - i);
            add(r_kana, at, int(j - i),
                QStringLiteral("半角カタカナ「%1」: 全角の「%2」にしてください").arg(run, run.normalized(QString::NormalizationForm_KC)));
            // The step at the foot of the loop adds width, so this carries it past the whole run.
            width = j - i;
            break;
        }
        case CharClass::Emoji: {
            // The marks and joined pictographs of one emoji go with it.
            qsizetype j = i + width;
            while (j < n) {
                char32_t next = text[j].unicode();
                qsizetype w = 1;
                if (QChar::isHighSurrogate(text[j].unicode()) && j + 1 < n) {
                    next = QChar::surrogateToUcs4(text[j].unicode(), text[j + 1].unicode());
                    w = 2;
                }
                // Another pictograph belongs to this emoji when U+200D stands right before it.
                // Without that joiner, and when it is no extender, it begins a finding of its own.
                const bool joined = j > 0 && text[j - 1] == u'\u200D' && check::classify(next) == CharClass::Emoji;
                if (!check::isEmojiExtender(next) && !joined) break;
                j += w;
            }
            add(r_emoji, at, int(j - i),
                QStringLiteral("絵文字「%1」(%2): 写植では組めません。言葉に置き換えるか、削除してください")
                    .arg(text.mid(i, j - i), codePointName(c)));
            width = j - i;
            break;
        }
        case CharClass::Control:
            add(r_control, at, 1, QStringLiteral("制御文字 (%1): 削除してください").arg(codePointName(c)));
            break;
        case CharClass::Replacement:
            add(r_fffd, at, int(width),
                QStringLiteral("読み込めなかった文字「%1」(%2): 元の原稿で正しい字を確かめて入れ直してください")
                    .arg(self, codePointName(c)));
            break;
        // Reported unless the rules name JIS X 0213. The next case is reported under either
        // standard, with the chosen one named in the message.
        case CharClass::OutsideJis0208:
            if (!jis0213)
                add(r_jis, at, int(width),
                    QStringLiteral("JIS X 0208 にない文字「%1」(%2): JIS X 0208 の字に置き換えるか、外字として指定してください")
                        .arg(self, codePointName(c)));
            break;
        case CharClass::OutsideJis0213:
            add(r_jis, at, int(width),
                QStringLiteral("JIS X %1 にない文字「%2」(%3): JIS X %1 の字に置き換えるか、外字として指定してください")
                    .arg(jis0213 ? QStringLiteral("0213") : QStringLiteral("0208"), self, codePointName(c)));
            break;
        }
        i += width;
    }
}

// Mixed forms and missing indents are judged against m_tally, so the tally pass must have seen the
// whole document. The other rules here look at this paragraph alone.
void Walk::forms(const QTextBlock &block, const QString &text, const std::vector<Part> &parts)
{
    const auto mixed = [&](int rule, int full, int half, const char16_t *what, auto isHalf, auto isFull) {
        // With one form absent nothing is mixed. Otherwise the rarer form is flagged: 3 full-width
        // and 40 half-width runs put the findings on the 3 full-width ones.
        if (!on(rule) || !full || !half) return;
        // On a tie the half-width form is the one reported.
        const bool flagFull = full < half;
        const QString kindName = QString::fromUtf16(what);
        forEachFormRun(text, parts, isHalf, isFull, [&](qsizetype from, qsizetype to, bool isFullRun) {
            if (isFullRun != flagFull) return;
            const QString found = text.mid(from, to - from);
            const QString formName = flagFull ? QStringLiteral("全角") : QStringLiteral("半角");
            const QString usual = full == half ? QStringLiteral("全角と半角の%1が同じ数だけ").arg(kindName)
                                               : QStringLiteral("%1%2が多く").arg(flagFull ? QStringLiteral("半角") : QStringLiteral("全角"), kindName);
            add(rule, int(from), int(to - from),
                QStringLiteral("%1%2「%3」: この原稿では%4使われています（全角 %5 か所、半角 %6 か所）。どちらかに揃えてください")
                    .arg(formName, kindName, found, usual, QString::number(full), QString::number(half)));
        });
    };
    mixed(r_digits, m_tally.fullDigits, m_tally.halfDigits, u"数字", isHalfDigit, isFullDigit);
    mixed(r_letters, m_tally.fullLetters, m_tally.halfLetters, u"英字", isHalfLetter, isFullLetter);

    const ParagraphOpening opening = openingOf(block, text, parts);
    if (opening.kind == Opening::HalfIndented)
        add(r_halfIndent, opening.at, opening.blanks,
            QStringLiteral("半角空白による字下げ: 全角の空白「　」1 字にしてください"));
    // A missing indent is reported only where indenting is the custom: with 30 paragraphs indented
    // and 5 not, the 5 are told; with equal numbers none is. A first character outside the BMP
    // takes two units, so that the finding does not split it.
    if (opening.kind == Opening::Unindented && m_tally.indented > m_tally.unindented)
        add(r_noIndent, opening.at, text[opening.at].isHighSurrogate() ? 2 : 1,
            QStringLiteral("字下げのない段落: この原稿のほとんどの段落は字下げしています。行頭に全角の空白「　」を入れてください"));

    // Blanks at the end of the prose.
    qsizetype end = text.size();
    while (end > 0 && isBlank(text[end - 1]) && parts[size_t(end - 1)] == Part::Prose) --end;
    // A paragraph of nothing but blanks in prose is reported from unit 0 to its end, and
    // checkParagraph() counts it as an empty line as well.
    if (end < text.size())
        add(r_trailing, int(end), int(text.size() - end), QStringLiteral("段落末の空白: 削除してください"));

    // Leaders come in pairs.
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if ((c != u'…' && c != u'―') || parts[size_t(i)] != Part::Prose) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < text.size() && text[j] == c && parts[size_t(j)] == Part::Prose) ++j;
        // Odd lengths are told: … and ……… are reported, …… is not. The run ends where the
        // character changes, so … and ― side by side are counted apart.
        if ((j - i) % 2)
            add(r_leader, int(i), int(j - i),
                j - i == 1 ? QStringLiteral("「%1」が 1 つだけです: 「%1%1」のように 2 つ続けてください").arg(c)
                           : QStringLiteral("「%1」が %2 つ続いています: 2 つずつ、偶数個にしてください").arg(c).arg(j - i));
        i = j;
    }
}

// Keeps a stack of open brackets for one paragraph, so a 「 that is closed in the next paragraph is
// reported as left open. Brackets outside prose, such as those quoted in notation, take no part.
void Walk::brackets(const QString &text, const std::vector<Part> &parts)
{
    struct Open {
        int kind;
        int at;
    };
    std::vector<Open> open;
    const auto unclosed = [&](const Open &o) {
        add(r_brackets, o.at, 1,
            QStringLiteral("閉じていない括弧「%1」: 対応する「%2」で閉じてください").arg(QChar(kOpeners[o.kind]), QChar(kClosers[o.kind])));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (parts[size_t(i)] != Part::Prose) continue;
        const QChar c = text[i];
        if (const int k = openerIndex(c); k >= 0) {
            open.push_back({k, int(i)});
            continue;
        }
        const int k = closerIndex(c);
        if (k < 0) continue;
        // Looks at the unit right before the closer, whether or not the closer has an opener. The
        // finding covers the 。 alone.
        if (i > 0 && text[i - 1] == u'。' && parts[size_t(i - 1)] == Part::Prose)
            add(r_period, int(i - 1), 1,
                QStringLiteral("閉じ括弧の前の句点「。%1」: 「。」を削除してください").arg(c));
        // Searches from the newest opener back. In 「あ（い」 the 」 passes over （ and finds 「, so （ is
        // reported as unclosed and both leave the stack.
        const auto match = std::find_if(open.rbegin(), open.rend(), [k](const Open &o) { return o.kind == k; });
        // A closer without an opener leaves the stack as it was, so the pairs around it still
        // match.
        if (match == open.rend()) {
            add(r_brackets, int(i), 1,
                QStringLiteral("開いていない括弧「%1」: 対応する「%2」を入れるか、削除してください").arg(c, QChar(kOpeners[k])));
            continue;
        }
        // Brackets opened inside the one that closes here were left open.
        for (auto it = open.rbegin(); it != match; ++it) unclosed(*it);
        // base() of a reverse iterator points one past its element, so base() - 1 is the matched
        // opener. It goes together with what was opened after it.
        open.erase(match.base() - 1, open.end());
    }
    for (const Open &o : open) unclosed(o);
}

// Hands each unbroken stretch of instruction units to checkInstructions(). Its offsets count from
// the start of the stretch, and adding i turns them into offsets of the paragraph.
void Walk::instructions(const QString &text, const std::vector<Part> &parts)
{
    for (size_t i = 0; i < parts.size();) {
        if (parts[i] != Part::Instruction) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < parts.size() && parts[j] == Part::Instruction) ++j;
        for (const check::InstructionFault &f : check::checkInstructions(QStringView(text).mid(qsizetype(i), qsizetype(j - i))))
            add(r_instruction, int(i) + f.offset, f.length, f.message);
        i = j;
    }
}

void Walk::flush(const QTextBlock &block, const QString &text)
{
    // The checks queue one after another, so offsets are out of order here. The column count below
    // moves forward only and needs them rising. Findings at the same offset keep the order of the
    // checks.
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) { return a.offset < b.offset; });
    const int line = block.blockNumber() + 1;
    int column = 1, counted = 0; // code points before the unit counted
    const auto rules = checkRules();
    for (Pending &p : m_pending) {
        // Adds one for each code point before the finding. In 𠮷田 with an offset of 2 the high half
        // counts and the low half does not, which gives column 2.
        for (; counted < p.offset; ++counted)
            if (!(text[counted].isLowSurrogate() && counted > 0 && text[counted - 1].isHighSurrogate())) ++column;
        CheckFinding f;
        f.rule = QString::fromLatin1(rules[size_t(p.rule)].id);
        f.position = block.position() + p.offset;
        f.length = p.length;
        f.line = line;
        f.column = column;
        int from = std::max(0, p.offset - kContextSide);
        // A long finding shows its first 40 units, so the context is at most 60 units, plus one at
        // an end that would otherwise split a surrogate pair.
        int to = std::min(int(text.size()), p.offset + std::min(p.length, 40) + kContextSide);
        if (from > 0 && text[from].isLowSurrogate()) --from;
        if (to < text.size() && text[to].isLowSurrogate()) ++to;
        f.context = text.mid(from, to - from);
        f.contextStart = p.offset - from;
        // The text found can reach past the context, when it was cut to 40 units or when a run of
        // empty paragraphs goes beyond its first one, so the marked length stops at the context's
        // end.
        f.contextLength = std::min(p.length, to - p.offset);
        f.message = std::move(p.message);
        m_findings.append(std::move(f));
    }
    m_pending.clear();
}

// Called when a paragraph with text comes, and once more after the last paragraph. flush() places
// the queue against m_emptyFirst, so nothing of another paragraph may be waiting: checkParagraph()
// calls this before its own checks.
void Walk::emptyRunEnded()
{
    if (m_emptyRun >= 2 && on(r_empty)) {
        // The whole run, breaks included, so that one deletion leaves what the manuscript needs.
        const int end = std::min(m_emptyLast.position() + m_emptyLast.length(), m_doc.characterCount() - 1);
        // The length runs over paragraph breaks: empty paragraphs at positions 5 and 6 give an end
        // of 7 and a length of 2. The bound above leaves out the document's final paragraph mark.
        add(r_empty, 0, end - m_emptyFirst.position(),
            QStringLiteral("空行が %1 行続いています: 1 行にするか、改ページなどの指定にしてください").arg(m_emptyRun));
        flush(m_emptyFirst, m_emptyFirst.text());
    }
    m_emptyRun = 0;
}

void Walk::checkParagraph(const QTextBlock &block)
{
    const QString text = block.text();
    const bool empty = std::all_of(text.begin(), text.end(), isBlank);
    // An empty last paragraph is the line end of the last line, not a line of its own.
    const bool lineEnd = text.isEmpty() && !block.next().isValid();
    // Paragraphs of blanks count as empty too, yet go through the checks below, which report their
    // blanks.
    if (empty && !lineEnd) {
        if (m_emptyRun++ == 0) m_emptyFirst = block;
        m_emptyLast = block;
    } else if (!empty) {
        emptyRunEnded();
    }
    if (!text.isEmpty()) {
        const std::vector<Part> parts = partsOf(block, text);
        characters(text, parts);
        forms(block, text, parts);
        // The one walk serves both rules; add() drops the findings of whichever is off.
        if (on(r_brackets) || on(r_period)) brackets(text, parts);
        if (on(r_instruction)) instructions(text, parts);
    }
    flush(block, text);
}

QList<CheckFinding> Walk::run(bool *truncated)
{
    // The tally reads the whole manuscript, so it is left out when none of the three rules that
    // use it is on. It has to be complete before the first paragraph is checked.
    if (on(r_digits) || on(r_letters) || on(r_noIndent))
        for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) tally(b);
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) checkParagraph(b);
    emptyRunEnded();
    // A run of empty paragraphs is told at its end, after the blanks found in it.
    std::stable_sort(m_findings.begin(), m_findings.end(),
                     [](const CheckFinding &a, const CheckFinding &b) { return a.position < b.position; });
    // add() limits each rule apart, so the sum can still be too large. Cutting after the sort
    // drops what stands last in the document.
    if (m_findings.size() > kMaxCheckFindings) {
        m_findings.resize(kMaxCheckFindings);
        m_truncated = true;
    }
    if (truncated) *truncated = m_truncated;
    return m_findings;
}

} // namespace

// Blanks are written over the other parts in place, so an offset in the result is the same offset
// in block.text(). The proofreading depends on this to place its findings.
QString proseText(const QTextBlock &block)
{
    QString text = block.text();
    const std::vector<Part> parts = partsOf(block, text);
    for (qsizetype i = 0; i < text.size(); ++i)
        if (parts[size_t(i)] != Part::Prose) text[i] = u'\u3000';
    return text;
}

// Each call makes a fresh Walk, so no counts carry over from one check to the next. truncated may
// be null.
QList<CheckFinding> checkManuscript(const QTextDocument &doc, const CheckRules &rules, bool *truncated)
{
    return Walk(doc, rules).run(truncated);
}

} // namespace tovi
