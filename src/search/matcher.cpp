#include "matcher.h"

#include "richtext/wordchars.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace tovi {
namespace {

constexpr char16_t kVoicedMark = 0xFF9E;     // ﾞ
constexpr char16_t kSemiVoicedMark = 0xFF9F; // ﾟ
constexpr char16_t kHalfKanaFirst = 0xFF61;  // ｡, the first half-width katakana form
constexpr char16_t kFormsFirst = 0xFF00;
constexpr char16_t kFormsLast = 0xFFEF;

// The characters of the Halfwidth and Fullwidth Forms block as width-blind matching sees them:
// each wide or narrow form as the character it is a form of, by Unicode's decomposition. The
// lone half-width voiced marks become the spacing marks ゛゜, which is how they are written; their
// decomposition is the combining mark, which no one types.
const std::array<char16_t, kFormsLast - kFormsFirst + 1> &unwidenedForms()
{
    static const auto table = [] {
        std::array<char16_t, kFormsLast - kFormsFirst + 1> t{};
        for (char32_t c = kFormsFirst; c <= kFormsLast; ++c) {
            const QChar::Decomposition tag = QChar::decompositionTag(c);
            const QString d = QChar::decomposition(c);
            const bool form = (tag == QChar::Wide || tag == QChar::Narrow) && d.size() == 1;
            t[c - kFormsFirst] = form ? d[0].unicode() : char16_t(c);
        }
        t[kVoicedMark - kFormsFirst] = 0x309B;
        t[kSemiVoicedMark - kFormsFirst] = 0x309C;
        return t;
    }();
    return table;
}

// For each half-width katakana, the full-width character it makes with a following ﾞ (first)
// or ﾟ (second), as canonical composition has it; 0 where the pair composes to nothing.
const std::array<std::array<char16_t, 2>, kVoicedMark - kHalfKanaFirst> &voicedForms()
{
    static const auto table = [] {
        std::array<std::array<char16_t, 2>, kVoicedMark - kHalfKanaFirst> t{};
        const auto &wide = unwidenedForms();
        for (char16_t c = kHalfKanaFirst; c < kVoicedMark; ++c) {
            for (int mark = 0; mark < 2; ++mark) {
                const QChar pair[] = {QChar(wide[c - kFormsFirst]), QChar(char16_t(0x3099 + mark))};
                const QString composed = QString(pair, 2).normalized(QString::NormalizationForm_C);
                t[c - kHalfKanaFirst][mark] = composed.size() == 1 ? composed[0].unicode() : 0;
            }
        }
        return t;
    }();
    return table;
}

char16_t unwidened(char16_t u)
{
    if (u == 0x3000) return u' ';
    if (u < kFormsFirst || u > kFormsLast) return u;
    return unwidenedForms()[u - kFormsFirst];
}

char16_t hiraganaOf(char16_t u)
{
    if (u >= 0x30A1 && u <= 0x30F6) return char16_t(u - 0x60); // ァ..ヶ
    if (u == 0x30FD || u == 0x30FE) return char16_t(u - 0x60); // ヽヾ
    return u;
}

bool hasLoneSurrogate(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!s[i].isSurrogate()) continue;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// The same text with each lone surrogate as U+FFFD: the regular expression engine is handed
// only valid UTF-16, and a word cannot match half of a pair.
QString withoutLoneSurrogates(QStringView s)
{
    QString out = s.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (!out[i].isSurrogate()) continue;
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool splitsPair(QStringView s, qsizetype i)
{
    return i > 0 && i < s.size() && s[i].isLowSurrogate() && s[i - 1].isHighSurrogate();
}

// A folded pattern: a full-width sign that folds to an ASCII one stays the literal character it
// was, so （ matches a parenthesis of either width and opens no group, and ＼ is no escape.
FoldedText foldPattern(QStringView pattern, bool widthBlind, bool kanaBlind)
{
    const FoldedText f = foldForMatching(pattern, widthBlind, kanaBlind);
    FoldedText out;
    out.text.reserve(f.text.size() + 8);
    out.origin.reserve(f.origin.size() + 8);
    bool escaped = false; // the character before was a backslash that escapes this one
    for (qsizetype k = 0; k < f.text.size(); ++k) {
        const char16_t u = f.text[k].unicode();
        const qsizetype from = f.origin[k];
        const bool changed = pattern[from].unicode() != u;
        if (!escaped && changed && u < 0x80 && !QChar::isLetterOrNumber(u)) {
            out.text += u'\\';
            out.origin.push_back(from);
        }
        out.text += QChar(u);
        out.origin.push_back(from);
        escaped = !escaped && u == u'\\' && !changed;
    }
    out.origin.push_back(pattern.size());
    return out;
}

} // namespace

FoldedText foldForMatching(QStringView text, bool widthBlind, bool kanaBlind)
{
    const qsizetype n = text.size();
    const char16_t *src = text.utf16();
    FoldedText f;
    f.text.resize(n);
    f.origin.resize(n + 1);
    char16_t *dst = reinterpret_cast<char16_t *>(f.text.data());
    qsizetype k = 0;
    for (qsizetype i = 0; i < n;) {
        char16_t u = src[i];
        if (QChar::isSurrogate(u)) {
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
                dst[k] = u;
                f.origin[k++] = i;
                dst[k] = src[i + 1];
                f.origin[k++] = i;
                i += 2;
                continue;
            }
            u = QChar::ReplacementCharacter;
        }
        qsizetype next = i + 1;
        if (widthBlind && u >= 0x3000) {
            char16_t composed = 0;
            if (u >= kHalfKanaFirst && u < kVoicedMark && next < n &&
                (src[next] == kVoicedMark || src[next] == kSemiVoicedMark))
                composed = voicedForms()[u - kHalfKanaFirst][src[next] - kVoicedMark];
            if (composed) {
                u = composed;
                ++next;
            } else {
                u = unwidened(u);
            }
        }
        if (kanaBlind) u = hiraganaOf(u);
        dst[k] = u;
        f.origin[k++] = i;
        i = next;
    }
    f.origin[k] = n;
    f.origin.resize(k + 1);
    f.text.truncate(k);
    return f;
}

// What the engine searches: the text up to the end of the search, folded when an option folds,
// with the way back to the text's own positions.
struct Matcher::Subject {
    QStringView text;
    QString storage;
    std::vector<qsizetype> origin; // empty: the searched positions are the text's own

    qsizetype start(qsizetype f) const { return origin.empty() ? f : origin[f]; }
    // The end of the original characters that the searched units before f come from.
    qsizetype end(qsizetype f) const
    {
        if (origin.empty() || f == 0) return start(f);
        const qsizetype last = origin[f - 1];
        while (origin[f] == last)
            ++f;
        return origin[f];
    }
    qsizetype searched(qsizetype position) const
    {
        if (origin.empty()) return position;
        return std::lower_bound(origin.begin(), origin.end(), position) - origin.begin();
    }
};

Matcher::Matcher(const QString &word, const MatchOptions &options)
    : m_options(options), m_folds(options.widthBlind || options.kanaBlind),
      m_cs(options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
{
    if (word.isEmpty()) return;
    if (!options.pattern) {
        QString w = word;
        w.replace("\r\n"_L1, "\n"_L1);
        for (QChar &c : w)
            if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
        m_word = m_folds ? foldForMatching(w, options.widthBlind, options.kanaBlind).text
                         : withoutLoneSurrogates(w);
        m_valid = true;
        return;
    }

    const FoldedText p = foldPattern(word, m_folds && options.widthBlind, m_folds && options.kanaBlind);
    QRegularExpression::PatternOptions po =
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::MultilineOption;
    if (!options.matchCase) po |= QRegularExpression::CaseInsensitiveOption;
    m_base = QRegularExpression(p.text, po);
    if (!m_base.isValid()) {
        const qsizetype at = std::clamp<qsizetype>(m_base.patternErrorOffset(), 0, p.text.size());
        const qsizetype characters = QStringView(word).first(p.origin[at]).toUcs4().size();
        m_error = u"正規表現が正しくありません: "_s + m_base.errorString() + u" (%1 文字目)"_s.arg(characters + 1);
        m_base = QRegularExpression();
        return;
    }
    // The wrapped forms keep the pattern's groups and their numbers. Should a pattern not take
    // wrapping (a comment to its end under (?x)), the plain form and a check of the ends serve.
    m_whole = QRegularExpression(u"\\A(?:"_s + p.text + u")\\z"_s, po);
    const auto takes = [this](const QRegularExpression &re) {
        return re.isValid() && re.captureCount() == m_base.captureCount();
    };
    m_anchored = takes(m_whole);
    QString searched = p.text;
    if (options.wholeWord) {
        // The guards let the engine pass over a longer match that is not a whole word for a
        // shorter one that is; the check on the original text has the last word.
        const QString guarded = u"(?<![\\p{L}\\p{N}_])(?:"_s + p.text + u")(?![\\p{L}\\p{N}_])"_s;
        if (takes(QRegularExpression(guarded, po))) searched = guarded;
    }
    // The engine itself passes over empty matches: stepping past each of them one by one, as a
    // global match does, costs a pattern like x* a quarter of a second on a long text.
    m_regex = QRegularExpression(u"(*NOTEMPTY)"_s + searched, po);
    if (!takes(m_regex)) m_regex = m_base;
    m_regex.optimize();
    if (m_anchored) m_whole.optimize();
    m_valid = true;
}

bool Matcher::isValid() const { return m_valid; }

QString Matcher::errorText() const { return m_error; }

Matcher::Subject Matcher::prepare(QStringView text, qsizetype to) const
{
    Subject s;
    const QStringView searched = text.first(to);
    if (m_folds) {
        FoldedText f = foldForMatching(searched, m_options.widthBlind, m_options.kanaBlind);
        s.storage = std::move(f.text);
        s.origin = std::move(f.origin);
        s.text = s.storage;
    } else if (m_options.pattern && hasLoneSurrogate(searched)) {
        s.storage = withoutLoneSurrogates(searched);
        s.text = s.storage;
    } else {
        s.text = searched;
    }
    return s;
}

bool Matcher::wholeWordAt(QStringView text, qsizetype start, qsizetype end) const
{
    return !m_options.wholeWord || (!wordCharBefore(text, start) && !wordCharAt(text, end));
}

namespace {

TextMatch toTextMatch(QStringView text, qsizetype start, qsizetype end, const QRegularExpressionMatch &m,
                      int groups, auto &&startOf, auto &&endOf)
{
    TextMatch t{start, end - start, {}};
    t.captures.reserve(groups + 1);
    for (int g = 0; g <= groups; ++g) {
        const qsizetype from = m.capturedStart(g);
        if (from < 0) {
            t.captures.append(QString());
            continue;
        }
        const qsizetype a = g == 0 ? start : startOf(from);
        const qsizetype b = g == 0 ? end : std::max(a, endOf(m.capturedEnd(g)));
        t.captures.append(text.sliced(a, b - a).toString());
    }
    return t;
}

} // namespace

QList<TextMatch> Matcher::search(QStringView text, qsizetype from, qsizetype to, qsizetype limit) const
{
    QList<TextMatch> found;
    if (!m_valid || limit <= 0) return found;
    to = to < 0 || to > text.size() ? text.size() : to;
    from = std::max<qsizetype>(from, 0);
    if (splitsPair(text, to)) --to;
    if (splitsPair(text, from)) ++from;
    if (from >= to) return found;

    const Subject s = prepare(text, to);
    const qsizetype pos = s.searched(from);

    if (!m_options.pattern) {
        for (qsizetype i = pos; found.size() < limit;) {
            i = s.text.indexOf(m_word, i, m_cs);
            if (i < 0) break;
            const qsizetype start = s.start(i), end = s.end(i + m_word.size());
            if (wholeWordAt(text, start, end)) {
                found.append(TextMatch{start, end - start, {}});
                i += m_word.size();
            } else {
                ++i;
            }
        }
        return found;
    }

    // The subject is valid UTF-16 (prepare saw to that), so the engine need not check it for
    // every match, which would read the whole text each time.
    constexpr auto kUnchecked = QRegularExpression::DontCheckSubjectStringMatchOption;
    const int groups = m_regex.captureCount();
    const auto startOf = [&s](qsizetype f) { return s.start(f); };
    const auto endOf = [&s](qsizetype f) { return s.end(f); };
    auto it = m_regex.globalMatch(s.text, pos, QRegularExpression::NormalMatch, kUnchecked);
    while (found.size() < limit && it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype fs = m.capturedStart(), fe = m.capturedEnd();
        if (fs == fe) continue;
        const qsizetype start = s.start(fs), end = s.end(fe);
        if (!wholeWordAt(text, start, end)) {
            qsizetype next = fs + 1;
            if (splitsPair(s.text, next)) ++next;
            it = m_regex.globalMatch(s.text, next, QRegularExpression::NormalMatch, kUnchecked);
            continue;
        }
        found.append(toTextMatch(text, start, end, m, groups, startOf, endOf));
    }
    return found;
}

TextMatch Matcher::find(QStringView text, qsizetype from, qsizetype to) const
{
    const QList<TextMatch> found = search(text, from, to, 1);
    return found.isEmpty() ? TextMatch() : found.first();
}

QList<TextMatch> Matcher::findAll(QStringView text, qsizetype from, qsizetype to, qsizetype limit) const
{
    return search(text, from, to, limit);
}

TextMatch Matcher::matchWhole(QStringView selected) const
{
    if (!m_valid || selected.isEmpty()) return {};
    const Subject s = prepare(selected, selected.size());
    if (!m_options.pattern) {
        if (s.text.compare(m_word, m_cs) != 0) return {};
        return TextMatch{0, selected.size(), {}};
    }
    constexpr auto kUnchecked = QRegularExpression::DontCheckSubjectStringMatchOption;
    const QRegularExpressionMatch m =
        m_anchored
            ? m_whole.match(s.text, 0, QRegularExpression::NormalMatch, kUnchecked)
            : m_base.match(s.text, 0, QRegularExpression::NormalMatch,
                           kUnchecked | QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch() || m.capturedStart() != 0 || m.capturedEnd() != s.text.size()) return {};
    return toTextMatch(
        selected, 0, selected.size(), m, m_base.captureCount(), [&s](qsizetype f) { return s.start(f); },
        [&s](qsizetype f) { return s.end(f); });
}

QString Matcher::replacementFor(const TextMatch &match, const QString &replaceTemplate) const
{
    if (!m_options.pattern) return replaceTemplate;
    const auto capture = [&match](int g) { return g < match.captures.size() ? match.captures[g] : QString(); };
    QString out;
    out.reserve(replaceTemplate.size());
    const qsizetype n = replaceTemplate.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = replaceTemplate[i].unicode();
        if ((c != u'\\' && c != u'$') || i + 1 == n) {
            out += QChar(c);
            continue;
        }
        const char16_t next = replaceTemplate[i + 1].unicode();
        ++i;
        if (next >= u'0' && next <= u'9') {
            out += capture(next - u'0');
        } else if (c == u'$') {
            if (next == u'$') {
                out += u'$';
            } else {
                out += u'$';
                --i; // a dollar sign before anything else is itself
            }
        } else if (next == u'n') {
            out += u'\n';
        } else if (next == u't') {
            out += u'\t';
        } else if (next == u'\\') {
            out += u'\\';
        } else {
            // Another escape is kept as it is written.
            out += QChar(c);
            out += QChar(next);
        }
    }
    return out;
}

} // namespace tovi
