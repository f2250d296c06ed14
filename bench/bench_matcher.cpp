// Speed of the search matcher on a 1,000,000-character Japanese manuscript: a pattern search
// from the top to a match near the end, plain and width- and kana-blind (the text folded once),
// findAll of 10,000 matches, and the replacements of those matches.
#include "benchprose.h"
#include "benchsupport.h"
#include "search/matcher.h"

#include <QString>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace bench;
using tovi::Matcher;
using tovi::MatchOptions;
using tovi::TextMatch;

namespace {

MatchOptions patternOptions(bool width, bool kana)
{
    MatchOptions o;
    o.pattern = true;
    o.widthBlind = width;
    o.kanaBlind = kana;
    return o;
}

} // namespace

int main()
{
    // The prose with one 終幕 near its end, after a kanji and with full-width figures.
    QString text = benchProse(1'000'000);
    const qsizetype markAt = 990'000;
    text.replace(markAt, 6, u"大終幕１２３"_s);
    std::printf("text: %lld characters, the mark at %lld\n", qlonglong(text.size()), qlonglong(markAt));

    const QString pattern = u"(\\p{Han}+)終幕(\\d+)"_s;
    bool ok = true;
    const auto nearEnd = [&](const char *what, const MatchOptions &options, double target) {
        const Matcher m(pattern, options);
        TextMatch found;
        const double ms = bestOf(5, [&] { found = m.find(text); });
        if (found.start != markAt || found.length != 6) {
            std::fprintf(stderr, "%s: found %lld,%lld\n", what, qlonglong(found.start), qlonglong(found.length));
            ok = false;
        }
        report(what, ms, target);
    };
    nearEnd("pattern search to near the end", patternOptions(false, false), 50);
    nearEnd("the same, width-blind", patternOptions(true, false), 50);
    nearEnd("the same, kana-blind", patternOptions(false, true), 50);
    nearEnd("the same, width- and kana-blind", patternOptions(true, true), 50);

    // A plain word, for comparison: no target of its own.
    {
        MatchOptions o;
        o.widthBlind = o.kanaBlind = true;
        const Matcher m(u"だいしゅうまく"_s, o);
        const Matcher word(u"大終幕"_s, o);
        TextMatch found;
        const double ms = bestOf(5, [&] { found = word.find(text); });
        if (found.start != markAt) ok = false;
        report("plain word to near the end, width- and kana-blind", ms, 0);
        const double none = bestOf(5, [&] { found = m.find(text); });
        report("plain word not in the text, width- and kana-blind", none, 0);
    }

    // 10,000 matches, and what replaces each.
    const QString many = u"(吾輩)(は)"_s;
    QList<TextMatch> matches;
    for (const bool fold : {false, true}) {
        const Matcher m(many, patternOptions(fold, fold));
        const double ms = bestOf(5, [&] { matches = m.findAll(text, 0, -1, 10'000); });
        if (matches.size() != 10'000) {
            std::fprintf(stderr, "findAll: %lld matches\n", qlonglong(matches.size()));
            ok = false;
        }
        report(fold ? "findAll of 10,000 matches, width- and kana-blind" : "findAll of 10,000 matches", ms, 100);
    }
    const Matcher m(many, patternOptions(false, false));
    qsizetype total = 0;
    const double replaceMs = bestOf(5, [&] {
        total = 0;
        for (const TextMatch &match : std::as_const(matches))
            total += m.replacementFor(match, u"\\2$1\\n\\\\"_s).size();
    });
    if (total != 10'000 * 5) ok = false;
    report("replacementFor over 10,000 matches", replaceMs, 20);

    if (!ok) {
        std::printf("a search found the wrong thing\n");
        return 2;
    }
    return finish();
}
