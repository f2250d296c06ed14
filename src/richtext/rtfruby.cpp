#include "richtext/rtfruby.h"

namespace tovi::rtf {
namespace {

constexpr int kMaxHalfPoints = 3276; // Word's largest font size
constexpr int kMaxRaise = 1638;      // points

// A cursor over an instruction, with the few token shapes EQ uses.
struct Scan {
    QStringView s;
    qsizetype i = 0;

    bool atEnd() const { return i >= s.size(); }
    void spaces()
    {
        while (i < s.size() && s[i].isSpace()) ++i;
    }
    // Moves past `word` if the text at the position begins with it and stays put otherwise, so
    // callers can try one alternative after another. It matches a prefix: what may follow the word
    // is for the caller to check.
    bool take(QStringView word, Qt::CaseSensitivity cs = Qt::CaseInsensitive)
    {
        if (!s.sliced(i).startsWith(word, cs)) return false;
        i += word.size();
        return true;
    }
    std::optional<int> number(int max)
    {
        qsizetype j = i;
        int v = 0;
        while (j < s.size() && s[j].isDigit() && s[j].unicode() < 0x80) {
            v = v * 10 + (s[j].unicode() - '0');
            // Checked at each digit, so with the small limits used here v cannot overflow however
            // long the number is. On failure the position stays before the first digit.
            if (v > max) return std::nullopt;
            ++j;
        }
        if (j == i) return std::nullopt;
        i = j;
        return v;
    }
    // An argument up to the unescaped `end`; \x stands for x. Fails on an unescaped
    // parenthesis (a nested formula) or, for the base, a second argument.
    std::optional<QString> argument(QChar end)
    {
        QString out;
        while (i < s.size()) {
            const QChar c = s[i];
            if (c == u'\\') {
                if (i + 1 >= s.size()) return std::nullopt;
                const QChar next = s[i + 1];
                // An escaped character of the argument; any other switch is a formula.
                if (next != u'(' && next != u')' && next != u',' && next != u'\\') return std::nullopt;
                out.append(next);
                i += 2;
                continue;
            }
            if (c == end) {
                ++i;
                return out;
            }
            if (c == u'(' || c == u')' || c == u',') return std::nullopt;
            out.append(c);
            ++i;
        }
        return std::nullopt;
    }
};

} // namespace

std::optional<RubyField> parseRubyField(QStringView instruction)
{
    Scan in{instruction};
    in.spaces();
    // The space check keeps a longer word that begins with EQ from passing.
    if (!in.take(u"EQ") || in.atEnd() || !in.s[in.i].isSpace()) return std::nullopt;
    RubyField r;
    std::optional<int> jc;
    for (;;) {
        in.spaces();
        if (in.take(u"\\*")) {
            in.spaces();
            if (in.take(u"jc")) {
                jc = in.number(4);
                if (!jc) return std::nullopt;
            } else if (in.take(u"hps")) {
                const std::optional<int> hps = in.number(kMaxHalfPoints);
                if (!hps || *hps == 0) return std::nullopt;
                r.halfPoints = *hps;
            } else if (in.take(u"\"Font:")) {
                const qsizetype end = in.s.indexOf(u'"', in.i);
                if (end < 0) return std::nullopt;
                r.font = in.s.sliced(in.i, end - in.i).trimmed().toString();
                in.i = end + 1;
            } else {
                // A format switch (\* MERGEFORMAT): a word that says nothing of the ruby.
                while (!in.atEnd() && !in.s[in.i].isSpace() && in.s[in.i] != u'\\') ++in.i;
            }
            continue;
        }
        break;
    }
    if (!in.take(u"\\o", Qt::CaseSensitive)) return std::nullopt;
    int directive = 0;
    if (in.take(u"\\al", Qt::CaseSensitive)) directive = 3;
    else if (in.take(u"\\ar", Qt::CaseSensitive)) directive = 4;
    else if (in.take(u"\\ad", Qt::CaseSensitive)) directive = 2;
    else if (in.take(u"\\ac", Qt::CaseSensitive)) directive = 0;
    // A jc value wins over the directive even when it is 0; \o\ad without one gives 2. The
    // directive has to follow \o directly, as no spaces are skipped between them.
    r.align = jc.value_or(directive);
    in.spaces();
    if (!in.take(u"(") ) return std::nullopt;
    in.spaces();
    if (!in.take(u"\\s", Qt::CaseSensitive)) return std::nullopt;
    in.spaces();
    if (in.take(u"\\up", Qt::CaseSensitive)) {
        in.spaces();
        const std::optional<int> up = in.number(kMaxRaise);
        if (!up) return std::nullopt;
        r.raise = *up;
        in.spaces();
    }
    if (!in.take(u"(")) return std::nullopt;
    // Stops at the parenthesis that closes the reading; the base below ends at the one that closes
    // \o.
    std::optional<QString> reading = in.argument(u')');
    if (!reading) return std::nullopt;
    in.spaces();
    if (!in.take(u",")) return std::nullopt;
    std::optional<QString> base = in.argument(u')');
    if (!base || base->isEmpty() || reading->isEmpty()) return std::nullopt;
    in.spaces();
    // Text after the closing parenthesis means the field holds more than a ruby.
    if (!in.atEnd()) return std::nullopt;
    r.reading = std::move(*reading);
    r.base = std::move(*base);
    return r;
}

} // namespace tovi::rtf
