// The matching engine behind find and replace: a word or a regular expression with the five
// options (case, whole word, pattern, width-blind, kana-blind), the folding that makes widths
// and kana alike and its way back to the text's own positions, empty matches that are passed
// over, captures in replacement templates, and the message for a bad pattern.
#include "search/matcher.h"

#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// Options named in a test row: any of "case", "whole", "pattern", "width", "kana".
MatchOptions optionsFrom(const QString &names)
{
    MatchOptions o;
    for (const QString &name : names.split(u' ', Qt::SkipEmptyParts)) {
        if (name == "case"_L1) o.matchCase = true;
        else if (name == "whole"_L1) o.wholeWord = true;
        else if (name == "pattern"_L1) o.pattern = true;
        else if (name == "width"_L1) o.widthBlind = true;
        else if (name == "kana"_L1) o.kanaBlind = true;
        else qFatal("unknown option %s", qPrintable(name));
    }
    return o;
}

// Matches as "start,length" separated by spaces, for a row to state.
QString spans(const QList<TextMatch> &matches)
{
    QStringList out;
    for (const TextMatch &m : matches)
        out << u"%1,%2"_s.arg(m.start).arg(m.length);
    return out.join(u' ');
}

// What the user reads first when a pattern is bad; Qt's own message and the place of the error
// follow it.
const QString kBadPattern = u"正規表現が正しくありません: "_s;

} // namespace

// QTest calls a slot ending in _data first and then the slot of the same name once for each row it
// added, so the column names and types in the two must agree.
class tst_Matcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void find_data();
    void find();
    void findAll_data();
    void findAll();
    void emptyMatchesAreNeverReturned_data();
    void emptyMatchesAreNeverReturned();
    void matchWhole_data();
    void matchWhole();
    void replacement_data();
    void replacement();
    void badPattern_data();
    void badPattern();
    void emptyWordIsInvalid();
    void folding_data();
    void folding();
};

// In these rows a to of -1 means the end of the text and a start of -1 means that nothing may be
// found; the length is then not looked at.
void tst_Matcher::find_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    // Case.
    QTest::newRow("case off: upper finds lower") << u"abc"_s << u""_s << u"xxABCxx"_s << 0 << -1 << 2 << 3;
    QTest::newRow("case on passes over upper") << u"abc"_s << u"case"_s << u"ABC abc"_s << 0 << -1 << 4 << 3;
    // Case is ignored beyond ASCII too: the small sigma finds the capital one at index 1.
    QTest::newRow("case off: Greek") << u"σ"_s << u""_s << u"ΑΣ"_s << 0 << -1 << 1 << 1;

    // Width alone.
    QTest::newRow("width: ASCII finds full-width") << u"ABC"_s << u"width"_s << u"xＡＢＣ"_s << 0 << -1 << 1 << 3;
    QTest::newRow("width: full-width finds ASCII") << u"ＡＢＣ"_s << u"width"_s << u"xABC"_s << 0 << -1 << 1 << 3;
    QTest::newRow("no width: full-width not ASCII") << u"ABC"_s << u""_s << u"ＡＢＣ"_s << 0 << -1 << -1 << 0;
    QTest::newRow("width and no case: a finds Ａ") << u"a"_s << u"width"_s << u"xxＡ"_s << 0 << -1 << 2 << 1;
    // Width and case are separate steps: Ａ folds to A, not to a, so with case on the small letter
    // still differs.
    QTest::newRow("width and case: a not Ａ") << u"a"_s << u"width case"_s << u"xxＡ"_s << 0 << -1 << -1 << 0;
    QTest::newRow("width and case: A finds Ａ") << u"A"_s << u"width case"_s << u"xxＡ"_s << 0 << -1 << 2 << 1;
    QTest::newRow("width: ideographic space") << u"a b"_s << u"width"_s << u"xａ　ｂ"_s << 0 << -1 << 1 << 3;
    // One character of the word stands for two in the text, ｶ and its voiced mark at 1 and 2, so
    // the length found is 2. A caller that took the length of the word would leave the mark behind
    // when replacing.
    QTest::newRow("width: ガ finds ｶﾞ, two characters") << u"ガ"_s << u"width"_s << u"xｶﾞx"_s << 0 << -1 << 1 << 2;
    QTest::newRow("width: ｶﾞ finds ガ") << u"ｶﾞ"_s << u"width"_s << u"xガx"_s << 0 << -1 << 1 << 1;
    QTest::newRow("width: ヴ finds ｳﾞ") << u"ヴ"_s << u"width"_s << u"ｳﾞ"_s << 0 << -1 << 0 << 2;
    QTest::newRow("width: パ finds ﾊﾟ") << u"パ"_s << u"width"_s << u"ﾊﾟﾝ"_s << 0 << -1 << 0 << 2;
    // The two half-width characters fold to the single ガ, so there is no カ left in the folded text
    // to be found.
    QTest::newRow("width: カ is not half of ｶﾞ") << u"カ"_s << u"width"_s << u"ｶﾞ"_s << 0 << -1 << -1 << 0;
    QTest::newRow("width: ｶ alone is カ") << u"カ"_s << u"width"_s << u"ｱｶ"_s << 0 << -1 << 1 << 1;
    QTest::newRow("width: 。 finds ｡") << u"。"_s << u"width"_s << u"ｱ｡"_s << 0 << -1 << 1 << 1;
    QTest::newRow("width: ¥ finds ￥") << u"¥"_s << u"width"_s << u"￥"_s << 0 << -1 << 0 << 1;
    // Here folding by width differs from Unicode's NFKC, which would turn ① into 1 and ㈱ into (株).
    QTest::newRow("width: ① is not 1") << u"1"_s << u"width"_s << u"①"_s << 0 << -1 << -1 << 0;
    QTest::newRow("width: ㈱ is not (株)") << u"(株)"_s << u"width"_s << u"㈱"_s << 0 << -1 << -1 << 0;
    // Width alone turns ｶ into カ and stops there; hiragana needs the kana option as well.
    QTest::newRow("width: not kana") << u"か"_s << u"width"_s << u"ｶ"_s << 0 << -1 << -1 << 0;

    // Kana alone.
    QTest::newRow("kana: hiragana finds katakana") << u"かな"_s << u"kana"_s << u"xカナ"_s << 0 << -1 << 1 << 2;
    QTest::newRow("kana: katakana finds hiragana") << u"カナ"_s << u"kana"_s << u"xかな"_s << 0 << -1 << 1 << 2;
    QTest::newRow("no kana: katakana not hiragana") << u"カナ"_s << u""_s << u"かな"_s << 0 << -1 << -1 << 0;
    QTest::newRow("kana: ゔ finds ヴ") << u"ゔ"_s << u"kana"_s << u"ヴ"_s << 0 << -1 << 0 << 1;
    // The word is ゞ, so the unvoiced ヽ at 0 is passed over and ヾ at 1 is found: the marks are
    // paired one to one.
    QTest::newRow("kana: ゝ finds ヽ") << u"ゞ"_s << u"kana"_s << u"ヽヾ"_s << 0 << -1 << 1 << 1;
    QTest::newRow("kana: not width") << u"か"_s << u"kana"_s << u"ｶ"_s << 0 << -1 << -1 << 0;

    // Both.
    QTest::newRow("width and kana: がいど finds ｶﾞｲﾄﾞ") << u"がいど"_s << u"width kana"_s << u"xｶﾞｲﾄﾞx"_s << 0 << -1 << 1 << 5;
    // Two steps are joined here, ｶ to カ and カ to か. Neither option finds this alone.
    QTest::newRow("width and kana: ｶ finds か") << u"ｶ"_s << u"width kana"_s << u"あか"_s << 0 << -1 << 1 << 1;

    // Whole word.
    QTest::newRow("whole: passes over a part") << u"cat"_s << u"whole"_s << u"concat cat"_s << 0 << -1 << 7 << 3;
    QTest::newRow("whole: word char after") << u"cat"_s << u"whole"_s << u"cats"_s << 0 << -1 << -1 << 0;
    // Word characters are letters, digits and the underscore, as for \b in a regular expression.
    QTest::newRow("whole: underscore is a word char") << u"cat"_s << u"whole"_s << u"_cat"_s << 0 << -1 << -1 << 0;
    // Kana and kanji are all letters, so a word in running Japanese text has no boundary;
    // brackets, as in the next row, do make one.
    QTest::newRow("whole: kanji between kana") << u"猫"_s << u"whole"_s << u"吾輩は猫である"_s << 0 << -1 << -1 << 0;
    QTest::newRow("whole: kanji in brackets") << u"猫"_s << u"whole"_s << u"は「猫」"_s << 0 << -1 << 2 << 1;
    // The a at 2 stands right after 𠮷, which is a letter in two units. Looking at the unit before
    // it alone would find half a pair, no letter, and wrongly take the a as a whole word.
    QTest::newRow("whole: after a surrogate pair letter") << u"a"_s << u"whole"_s << u"𠮷a a"_s << 0 << -1 << 4 << 1;
    // The range ends at 5, just behind the second ab, but the c at 5 still counts: the range
    // limits where a match may lie, not what is looked at to judge a boundary.
    QTest::newRow("whole: checks the text after to") << u"ab"_s << u"whole"_s << u"ab abc"_s << 1 << 5 << -1 << 0;
    // In aab the pattern can take aa or a, and neither ends at a boundary, so the search moves on
    // to the aa at 4.
    QTest::newRow("whole pattern: shorter match is whole") << u"a+"_s << u"whole pattern"_s << u"aab aa"_s << 0 << -1 << 4 << 2;
    // The first alternative, a, is followed by b and is not whole; ab at the same place is. The
    // boundary must therefore be part of the matching, since a filter over finished matches would
    // see just the a and give up the place.
    QTest::newRow("whole pattern: the other alternative at the same place") << u"a|ab"_s << u"whole pattern"_s << u"ab"_s << 0 << -1 << 0 << 2;
    QTest::newRow("whole pattern: ca.") << u"ca."_s << u"whole pattern"_s << u"cats cat"_s << 0 << -1 << 5 << 3;
    QTest::newRow("whole width: Ａ between letters") << u"a"_s << u"whole width"_s << u"bＡ Ａ"_s << 0 << -1 << 3 << 1;

    // From and to.
    QTest::newRow("from") << u"a"_s << u""_s << u"aaa"_s << 1 << -1 << 1 << 1;
    // The match would end at 3, one behind the limit, and is refused rather than shortened: a word
    // cannot be cut.
    QTest::newRow("to: match must end before it") << u"ab"_s << u""_s << u"xab"_s << 0 << 2 << -1 << 0;
    // A pattern, unlike a word, may settle for less: the greedy a+ ends at the limit with two of
    // the four characters.
    QTest::newRow("to: pattern stops there") << u"a+"_s << u"pattern"_s << u"aaaa"_s << 0 << 2 << 0 << 2;
    // Index 1 lies between ｶ and its mark, which fold to one character. The search goes on from
    // the next whole one, so the match is 2,2 and does not reach back before from.
    QTest::newRow("from inside ｶﾞ") << u"が"_s << u"width kana"_s << u"ｶﾞｶﾞ"_s << 1 << -1 << 2 << 2;
    // From points into the middle of 𠮷, so the search starts behind the pair and the dot takes the
    // a at 2.
    QTest::newRow("from on a pair's second half") << u"."_s << u"pattern"_s << u"𠮷a"_s << 1 << -1 << 2 << 1;
    // The range holds just the first half of 𠮷, and half a pair is no character to match, so the
    // dot finds nothing.
    QTest::newRow("to on a pair's second half") << u"."_s << u"pattern"_s << u"a𠮷"_s << 1 << 2 << -1 << 0;
    // The text before from is hidden from the match but not from the look behind, so the a at 0
    // still lets the b at 1 match.
    QTest::newRow("lookbehind sees before from") << u"(?<=a)b"_s << u"pattern"_s << u"ab"_s << 1 << -1 << 1 << 1;

    // Surrogate pairs.
    QTest::newRow("word 𠮷") << u"𠮷"_s << u""_s << u"x𠮷y"_s << 0 << -1 << 1 << 2;
    QTest::newRow("width: word 𠮷") << u"𠮷"_s << u"width kana"_s << u"x𠮷y"_s << 0 << -1 << 1 << 2;
    QTest::newRow("pattern . takes 𠮷 whole") << u"."_s << u"pattern"_s << u"𠮷"_s << 0 << -1 << 0 << 2;
    // The run covers 𠮷 in two units and 野家 in two more, so three characters give a length of 4.
    // The kana option leaves the property name as it is.
    QTest::newRow("pattern \\p{Han}+ with 𠮷") << u"\\p{Han}+"_s << u"pattern kana"_s << u"あ𠮷野家"_s << 0 << -1 << 1 << 4;

    // Patterns.
    QTest::newRow("\\p{Han}+") << u"\\p{Han}+"_s << u"pattern"_s << u"吾輩は猫である"_s << 0 << -1 << 0 << 2;
    // The single は at 2 is too short a run; the three at 4 are the first that will do.
    QTest::newRow("\\p{Hiragana}{3,}") << u"\\p{Hiragana}{3,}"_s << u"pattern"_s << u"吾輩は猫である"_s << 0 << -1 << 4 << 3;
    QTest::newRow("…{3,}? takes three") << u"…{3,}?"_s << u"pattern"_s << u"あ……………い"_s << 0 << -1 << 1 << 3;
    QTest::newRow("「…」 run") << u"「[^」]*」"_s << u"pattern"_s << u"彼は「はい」と"_s << 0 << -1 << 2 << 4;
    QTest::newRow("[0-9０-９]+") << u"[0-9０-９]+"_s << u"pattern"_s << u"昭和１２年3月"_s << 0 << -1 << 2 << 2;
    // The text is folded as well as the pattern, so ASCII digits in a class find the full-width
    // ones, and the positions are those of the original text.
    QTest::newRow("width: [0-9]+ finds １２") << u"[0-9]+"_s << u"pattern width"_s << u"昭和１２年"_s << 0 << -1 << 2 << 2;
    QTest::newRow("\\d is Unicode") << u"\\d+"_s << u"pattern"_s << u"第１２回"_s << 0 << -1 << 1 << 2;
    QTest::newRow("pattern case off") << u"abc"_s << u"pattern"_s << u"xABC"_s << 0 << -1 << 1 << 3;
    QTest::newRow("pattern case on") << u"abc"_s << u"pattern case"_s << u"ABC"_s << 0 << -1 << -1 << 0;
    QTest::newRow("pattern width: ガ finds ｶﾞ") << u"ガ+"_s << u"pattern width"_s << u"ｶﾞｶﾞ"_s << 0 << -1 << 0 << 4;
    // Folded blindly, （ would become ( and open a group. It has to be matched as a character
    // instead, and in the text either width of the bracket will do.
    QTest::newRow("pattern width: （ stays literal") << u"（.+?）"_s << u"pattern width"_s << u"a(b)c"_s << 0 << -1 << 1 << 3;
    // The check from the other side: were the brackets a group, .+? would match the a at 0.
    QTest::newRow("pattern width: （ is no group") << u"（.+?）"_s << u"pattern width"_s << u"abc"_s << 0 << -1 << -1 << 0;
    // The bracket already has a backslash before it, so folding must not add a second one, which
    // would make the backslash literal and open a group after all.
    QTest::newRow("pattern width: \\（ stays escaped") << u"\\（"_s << u"pattern width"_s << u"a（"_s << 0 << -1 << 1 << 1;
    // A full-width backslash is a character to look for and does not start an escape: the match is
    // the two characters \d at 1, not the digit 1 at 0.
    QTest::newRow("pattern width: ＼ is a backslash") << u"＼d"_s << u"pattern width"_s << u"1\\d"_s << 0 << -1 << 1 << 2;
    // The bounds of the class are hiragana already; it is the katakana text that is folded before
    // the class is applied.
    QTest::newRow("pattern kana: [あ-ん]+ finds katakana") << u"[あ-ん]+"_s << u"pattern kana"_s << u"xカタカナ"_s << 0 << -1 << 1 << 4;
    QTest::newRow("pattern across a paragraph break") << u"。\\n　"_s << u"pattern"_s << u"終わり。\n　次"_s << 0 << -1 << 3 << 3;
    // The dollar matches before a line break and not just at the end of the text, so the second る,
    // at 2, is found though more text follows.
    QTest::newRow("pattern $ ends a paragraph") << u"る$"_s << u"pattern"_s << u"あるる\n次"_s << 0 << -1 << 2 << 1;
    QTest::newRow("pattern . stops at a break") << u"あ.い"_s << u"pattern"_s << u"あ\nい"_s << 0 << -1 << -1 << 0;

    // A word with a break.
    QTest::newRow("word with \\n") << u"る\n次"_s << u""_s << u"ある\n次"_s << 0 << -1 << 1 << 3;
    // Breaks in the word are brought to the single \n that parts paragraphs in the text. The word
    // has four units here, and the match has three.
    QTest::newRow("word with \\r\\n") << u"る\r\n次"_s << u""_s << u"ある\n次"_s << 0 << -1 << 1 << 3;
    QTest::newRow("word with U+2029") << u"る\u2029次"_s << u""_s << u"ある\n次"_s << 0 << -1 << 1 << 3;
}

void tst_Matcher::find()
{
    QFETCH(QString, word);
    QFETCH(QString, options);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, start);
    QFETCH(int, length);
    const Matcher m(word, optionsFrom(options));
    QVERIFY(m.isValid());
    QVERIFY2(m.errorText().isEmpty(), qPrintable(m.errorText()));
    const TextMatch found = m.find(text, from, to);
    // A match that is found and one that is not are both compared by start, so a wrong hit shows
    // its position in the failure; isValid() must agree with the sign of start.
    QCOMPARE(found.start, start);
    QCOMPARE(found.isValid(), start >= 0);
    if (start >= 0) QCOMPARE(found.length, length);
}

void tst_Matcher::findAll_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("matches");

    // After a match the search goes on behind it: 0 to 2, 2 to 4, and the fifth a is left over.
    // Overlapping matches could not all be replaced.
    QTest::newRow("not overlapping") << u"aa"_s << u""_s << u"aaaaa"_s << 0 << -1 << 100 << u"0,2 2,2"_s;
    // The limit ends the list early and keeps the first matches in text order.
    QTest::newRow("limit") << u"a"_s << u""_s << u"aaaa"_s << 0 << -1 << 2 << u"0,1 1,1"_s;
    QTest::newRow("range") << u"a"_s << u""_s << u"aaaa"_s << 1 << 3 << 100 << u"1,1 2,1"_s;
    // The folded text is four times が, yet the matches have lengths 2, 1, 1 and 2: each is taken
    // back to the characters it came from, and the starts move along with them.
    QTest::newRow("width and kana in original positions")
        << u"が"_s << u"width kana"_s << u"ｶﾞがガｶﾞ"_s << 0 << -1 << 100 << u"0,2 2,1 3,1 4,2"_s;
    QTest::newRow("pattern \\p{Han}+") << u"\\p{Han}+"_s << u"pattern"_s << u"吾輩は猫であるx名前"_s << 0 << -1 << 100
                                        << u"0,2 3,1 8,2"_s;
    // The ab at 3 belongs to abc and is dropped without ending the search, so the one at 7 is
    // still found.
    QTest::newRow("pattern with whole word") << u"ab"_s << u"pattern whole"_s << u"ab abc ab"_s << 0 << -1 << 100
                                              << u"0,2 7,2"_s;
    QTest::newRow("pattern kana and width") << u"[ぁ-ゖ]+"_s << u"pattern kana width"_s << u"猫ﾈｺ猫ねこ"_s << 0 << -1
                                             << 100 << u"1,2 4,2"_s;
    QTest::newRow("nothing") << u"x"_s << u"pattern"_s << u"abc"_s << 0 << -1 << 100 << u""_s;
}

void tst_Matcher::findAll()
{
    QFETCH(QString, word);
    QFETCH(QString, options);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, limit);
    QFETCH(QString, matches);
    const Matcher m(word, optionsFrom(options));
    QVERIFY(m.isValid());
    QCOMPARE(spans(m.findAll(text, from, to, limit)), matches);
}

void tst_Matcher::emptyMatchesAreNeverReturned_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("matches");

    // The star matches nothing at 0 and at 3; those are passed over and the run at 1 is returned.
    // A find that stopped on an empty match would have nothing to select and no way forward.
    QTest::newRow("a*") << u"a*"_s << u"baab"_s << u"1,2"_s;
    QTest::newRow("a* with nothing") << u"a*"_s << u"bbbb"_s << u""_s;
    // Left alone, the lazy star would match the empty string at each place. Since that is refused,
    // it takes the least that is not empty, one a at a time.
    QTest::newRow("a*?") << u"a*?"_s << u"aa"_s << u"0,1 1,1"_s;
    QTest::newRow("^") << u"^"_s << u"a\nb\n"_s << u""_s;
    QTest::newRow("$") << u"$"_s << u"a\nb"_s << u""_s;
    QTest::newRow("(?=x)") << u"(?=x)"_s << u"axbx"_s << u""_s;
    QTest::newRow("\\b") << u"\\b"_s << u"ab cd"_s << u""_s;
    // At 1 the first alternative matches nothing, and the y must still get its turn there.
    // Skipping the whole place after an empty match would lose it.
    QTest::newRow("x*|y") << u"x*|y"_s << u"ayxx"_s << u"1,1 2,2"_s;
}

void tst_Matcher::emptyMatchesAreNeverReturned()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QString, matches);
    MatchOptions o;
    o.pattern = true;
    const Matcher m(pattern, o);
    QVERIFY(m.isValid());
    QCOMPARE(spans(m.findAll(text)), matches);

    // Stepping with find, as F3 does, ends and finds the same.
    QList<TextMatch> stepped;
    // A match takes at least one unit, so there can be no more of them than the text has units.
    // The bound on stepped keeps a find that fails to advance from hanging the test.
    for (qsizetype from = 0; stepped.size() <= text.size();) {
        const TextMatch found = m.find(text, from);
        if (!found.isValid()) break;
        QVERIFY(found.length > 0);
        QVERIFY(found.start >= from);
        stepped << found;
        // The next search starts where the match ended. For a* on baab the first step gives 1,2,
        // and the second, from 3, finds nothing and leaves the loop.
        from = found.start + found.length;
    }
    QCOMPARE(spans(stepped), matches);
}

// The question here is whether a selection, as a whole, is a match, which is not the same as
// whether a search inside it finds something. The captures column counts only in rows that match,
// and a plain word has none.
void tst_Matcher::matchWhole_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QStringList>("captures");

    QTest::newRow("word, case off") << u"abc"_s << u""_s << u"ABC"_s << true << QStringList();
    QTest::newRow("word, case on") << u"abc"_s << u"case"_s << u"ABC"_s << false << QStringList();
    QTest::newRow("word is only a part") << u"abc"_s << u""_s << u"abcd"_s << false << QStringList();
    QTest::newRow("word width and kana") << u"がいど"_s << u"width kana"_s << u"ｶﾞｲﾄﾞ"_s << true << QStringList();
    // A search would stop at the first a. The match has to be stretched to the end of the
    // selection, so taking find's result and comparing its length would fail here.
    QTest::newRow("lazy pattern as a whole") << u"a+?"_s << u"pattern"_s << u"aaa"_s << true << QStringList{u"aaa"_s};
    QTest::newRow("pattern is only a part") << u"a+"_s << u"pattern"_s << u"aab"_s << false << QStringList();
    // The first alternative covers just the a, so the second must be tried before the selection is
    // refused.
    QTest::newRow("alternatives") << u"a|ab"_s << u"pattern"_s << u"ab"_s << true << QStringList{u"ab"_s};
    QTest::newRow("pattern captures") << u"(\\d+)年"_s << u"pattern"_s << u"12年"_s << true
                                      << QStringList{u"12年"_s, u"12"_s};
    // Matching runs on the folded ガい, but the captures hold the half-width characters of the
    // selection, so a replacement does not change the width of the text it moves.
    QTest::newRow("pattern captures, original characters")
        << u"(ガ)(い)"_s << u"pattern width kana"_s << u"ｶﾞｲ"_s << true << QStringList{u"ｶﾞｲ"_s, u"ｶﾞ"_s, u"ｲ"_s};
    // Under (?x) a # starts a comment up to the end of the line. Anything put straight behind the
    // pattern to tie it to the end of the selection would be swallowed by that comment.
    QTest::newRow("pattern under (?x) with a comment to its end")
        << u"(?x) a b # the end"_s << u"pattern"_s << u"ab"_s << true << QStringList{u"ab"_s};
}

void tst_Matcher::matchWhole()
{
    QFETCH(QString, word);
    QFETCH(QString, options);
    QFETCH(QString, selected);
    QFETCH(bool, matches);
    QFETCH(QStringList, captures);
    const Matcher m(word, optionsFrom(options));
    QVERIFY(m.isValid());
    const TextMatch found = m.matchWhole(selected);
    QCOMPARE(found.isValid(), matches);
    if (!matches) return;
    QCOMPARE(found.start, 0);
    // The length is in units of the selection as given: ｶﾞｲﾄﾞ has five, though it folds to three
    // characters.
    QCOMPARE(found.length, selected.size());
    QCOMPARE(found.captures, captures);
}

// Templates take groups as \1 or $1. The C++ literals double the backslash, so "\\2\\1" in a row
// is the four characters \2\1 in the template.
void tst_Matcher::replacement_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replaceTemplate");
    QTest::addColumn<QString>("replacement");

    QTest::newRow("\\2\\1") << u"(\\p{Han}+)(\\p{Hiragana}+)"_s << u"pattern"_s << u"吾輩は"_s << u"\\2\\1"_s << u"は吾輩"_s;
    QTest::newRow("$2$1") << u"(\\p{Han}+)(\\p{Hiragana}+)"_s << u"pattern"_s << u"吾輩は"_s << u"$2$1"_s << u"は吾輩"_s;
    QTest::newRow("\\0 and $0") << u"\\d+"_s << u"pattern"_s << u"第12回"_s << u"<\\0|$0>"_s << u"<12|12>"_s;
    // A doubled sign gives a single one, which is how a template writes a backslash or a dollar
    // that would otherwise be read as the start of a group.
    QTest::newRow("\\\\ and $$") << u"a"_s << u"pattern"_s << u"a"_s << u"\\\\$$"_s << u"\\$"_s;
    QTest::newRow("\\n and \\t") << u"。"_s << u"pattern"_s << u"。"_s << u"。\\n\\t　"_s << u"。\n\t　"_s;
    // Group 1 exists but took no part in the match; it gives an empty string, like the group in
    // the next row that does not exist at all. Neither is an error.
    QTest::newRow("a group that took no part") << u"(a)|(b)"_s << u"pattern"_s << u"b"_s << u"[\\1][$2]"_s << u"[][b]"_s;
    QTest::newRow("a group that does not exist") << u"a"_s << u"pattern"_s << u"a"_s << u"[\\5]"_s << u"[]"_s;
    // One digit is read and no more: \10 is group 1, here a, followed by the character 0.
    QTest::newRow("\\10 is group 1 and 0") << u"(a)"_s << u"pattern"_s << u"a"_s << u"\\10"_s << u"a0"_s;
    // What has no meaning is kept letter for letter: an unknown escape, a dollar before a letter,
    // and a single backslash at the very end, behind which nothing may be read.
    QTest::newRow("other escapes as written") << u"a"_s << u"pattern"_s << u"a"_s << u"\\q$x\\"_s << u"\\q$x\\"_s;
    QTest::newRow("dollar at the end") << u"a"_s << u"pattern"_s << u"a"_s << u"5$"_s << u"5$"_s;
    QTest::newRow("captures are the original characters")
        << u"(ガ)(い)"_s << u"pattern width kana"_s << u"xｶﾞｲx"_s << u"\\2\\1"_s << u"ｲｶﾞ"_s;
    QTest::newRow("capture of 𠮷") << u"(\\p{Han})の"_s << u"pattern"_s << u"𠮷の"_s << u"[\\1]"_s << u"[𠮷]"_s;
    // Without the pattern option the template is plain text, and a user who types \1 or $$ gets
    // just that.
    QTest::newRow("no pattern: as it is") << u"a"_s << u""_s << u"a"_s << u"\\1$$\\n"_s << u"\\1$$\\n"_s;
}

void tst_Matcher::replacement()
{
    QFETCH(QString, word);
    QFETCH(QString, options);
    QFETCH(QString, text);
    QFETCH(QString, replaceTemplate);
    QFETCH(QString, replacement);
    const Matcher m(word, optionsFrom(options));
    QVERIFY(m.isValid());
    const TextMatch found = m.find(text);
    QVERIFY(found.isValid());
    // Entry 0 is the whole match, which is what \0 and $0 refer to. replacementFor is given the
    // match but not the text, so the captures have to carry all it needs.
    if (optionsFrom(options).pattern) QCOMPARE(found.captures.first(), text.mid(found.start, found.length));
    else QVERIFY(found.captures.isEmpty());
    QCOMPARE(m.replacementFor(found, replaceTemplate), replacement);
}

void tst_Matcher::badPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");
    // Differs from the pattern where folding changes it, as in the last row, because Qt sees the
    // folded form.
    QTest::addColumn<QString>("qtPattern"); // what Qt is given, for its own message
    QTest::addColumn<int>("character");

    // The place is counted from one: the bracket is the third character.
    QTest::newRow("unmatched )") << u"ab)"_s << u"pattern"_s << u"ab)"_s << 3;
    // The mistake shows at the end of the pattern, so the place is 4, one behind the last of its
    // three characters.
    QTest::newRow("unclosed (") << u"a(b"_s << u"pattern"_s << u"a(b"_s << 4;
    QTest::newRow("unclosed [") << u"[あ"_s << u"pattern"_s << u"[あ"_s << 3;
    QTest::newRow("nothing to repeat") << u"*a"_s << u"pattern"_s << u"*a"_s << 1;
    QTest::newRow("unknown property") << u"\\p{Nope}"_s << u"pattern"_s << u"\\p{Nope}"_s << 9;
    // Places are in code points: 𠮷 counts once, so the bracket is character 2, though it is the
    // third UTF-16 unit.
    QTest::newRow("counted after 𠮷") << u"𠮷)"_s << u"pattern"_s << u"𠮷)"_s << 2;
    QTest::newRow("counted in the pattern as typed") << u"ａｂ)"_s << u"pattern width"_s << u"ab)"_s << 3;
}

void tst_Matcher::badPattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(QString, qtPattern);
    QFETCH(int, character);
    const Matcher m(pattern, optionsFrom(options));
    QVERIFY(!m.isValid());
    QVERIFY(m.errorText().startsWith(kBadPattern));
    // The same mistake is made directly in Qt to get its message, so the test does not depend on
    // the wording, which may change from one Qt to another. The prefix and the count at the end
    // are what Matcher adds.
    const QRegularExpression qt(qtPattern, QRegularExpression::UseUnicodePropertiesOption);
    QVERIFY(!qt.isValid());
    QCOMPARE(m.errorText(), kBadPattern + qt.errorString() + u" (%1 文字目)"_s.arg(character));
    // The text contains some of the bad patterns letter for letter, so a matcher that fell back to
    // searching for them as plain words would be caught here.
    QVERIFY(!m.find(u"ab)a(b"_s).isValid());
    QVERIFY(m.findAll(u"ab)a(b"_s).isEmpty());
    QVERIFY(!m.matchWhole(u"ab)"_s).isValid());
}

// An empty word is invalid without being a mistake: there is nothing to search for and nothing to
// tell the user. Callers must ask isValid(), since an empty error text goes with a good pattern
// too.
void tst_Matcher::emptyWordIsInvalid()
{
    for (const QString &options : {u""_s, u"pattern"_s, u"width kana"_s}) {
        const Matcher m(QString(), optionsFrom(options));
        QVERIFY(!m.isValid());
        QVERIFY(m.errorText().isEmpty());
        QVERIFY(!m.find(u"abc"_s).isValid());
        QVERIFY(m.findAll(u"abc"_s).isEmpty());
    }
    MatchOptions pattern;
    pattern.pattern = true;
    QVERIFY(Matcher(u"a"_s, pattern).errorText().isEmpty());
}

// The origin list has one entry for each unit of the folded text, its start in the original, and
// one more for the end. A match from s to e in the folded text lies from origin[s] to origin[e] in
// the original: in the first row ガ runs from 1 to 2, which gives 1 to 3, both characters of ｶﾞ.
void tst_Matcher::folding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("folded");
    QTest::addColumn<QList<qsizetype>>("origin");

    QTest::newRow("ｶﾞ is one character from two") << u"aｶﾞb"_s << u"width"_s << u"aガb"_s << QList<qsizetype>{0, 1, 3, 4};
    QTest::newRow("ｶﾞ with kana too") << u"ｶﾞ"_s << u"width kana"_s << u"が"_s << QList<qsizetype>{0, 2};
    // Three pairs of two units each become three characters, so the origins go up by two.
    QTest::newRow("ﾊﾟ ｳﾞ ﾜﾞ") << u"ﾊﾟｳﾞﾜﾞ"_s << u"width"_s << u"パヴヷ"_s << QList<qsizetype>{0, 2, 4, 6};
    // ｱ and ｰ have no voiced form, so the marks stay characters of their own, in their full-width
    // spacing forms, and the positions run one to one.
    QTest::newRow("a mark that composes with nothing") << u"ｱﾞｰﾟ"_s << u"width"_s << u"ア゛ー゜"_s
                                                       << QList<qsizetype>{0, 1, 2, 3, 4};
    QTest::newRow("full-width ASCII") << u"Ａ！～ｚ９"_s << u"width"_s << u"A!~z9"_s << QList<qsizetype>{0, 1, 2, 3, 4, 5};
    QTest::newRow("ideographic space") << u"　"_s << u"width"_s << u" "_s << QList<qsizetype>{0, 1};
    QTest::newRow("￠￡￢￣￤￥") << u"￠￡￢￣￤￥"_s << u"width"_s << u"¢£¬¯¦¥"_s << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("half-width ○ and ｡｢｣､･") << u"￮｡｢｣､･"_s << u"width"_s << u"○。「」、・"_s
                                             << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("not compatibility forms: ①㈱ｱ is width only") << u"①㈱"_s << u"width kana"_s << u"①㈱"_s
                                                                 << QList<qsizetype>{0, 1, 2};
    QTest::newRow("width leaves kana") << u"アＡ"_s << u"width"_s << u"アA"_s << QList<qsizetype>{0, 1, 2};
    QTest::newRow("kana leaves width") << u"アＡｱ"_s << u"kana"_s << u"あＡｱ"_s << QList<qsizetype>{0, 1, 2, 3};
    QTest::newRow("kana: ァ..ヶ ヽヾ") << u"ァヶヽヾ"_s << u"kana"_s << u"ぁゖゝゞ"_s << QList<qsizetype>{0, 1, 2, 3, 4};
    // These have no hiragana of their own in Unicode or, like ー and ・, are used with both kana, so
    // they stay as they are.
    QTest::newRow("kana: ヷヸヹヺー・ stay") << u"ヷヸヹヺー・"_s << u"kana"_s << u"ヷヸヹヺー・"_s
                                          << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6};
    // Both halves of 𠮷 have the origin 0, so no position taken from the list can point into the
    // middle of the pair.
    QTest::newRow("surrogate pair kept whole") << u"𠮷ア"_s << u"width kana"_s << u"𠮷あ"_s << QList<qsizetype>{0, 0, 2, 3};
    // Half a pair is replaced by U+FFFD, one unit for one, so the positions after it do not shift.
    QTest::newRow("lone surrogate") << (u"a"_s + QChar(0xD842) + u"b"_s) << u"width"_s << u"a\uFFFDb"_s
                                    << QList<qsizetype>{0, 1, 2, 3};
    // Even for an empty text the entry for the end is there, so origin can be read at the length
    // of the folded text without a check.
    QTest::newRow("nothing") << u""_s << u"width kana"_s << u""_s << QList<qsizetype>{0};
}

void tst_Matcher::folding()
{
    QFETCH(QString, text);
    QFETCH(QString, options);
    QFETCH(QString, folded);
    QFETCH(QList<qsizetype>, origin);
    const MatchOptions o = optionsFrom(options);
    // Case has no part in the folding: the function takes the width and kana flags alone.
    const FoldedText f = foldForMatching(text, o.widthBlind, o.kanaBlind);
    QCOMPARE(f.text, folded);
    // The origins are copied into a QList of the row's type so that the two can be compared entry
    // by entry.
    QCOMPARE(QList<qsizetype>(f.origin.begin(), f.origin.end()), origin);
}

QTEST_MAIN(tst_Matcher)
#include "tst_matcher.moc"
