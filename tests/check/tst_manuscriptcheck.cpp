/*
 * Runs checkManuscript over small documents and compares what it finds with what each rule should
 * report. fill turns a line of markup into a QTextDocument with black, red and blue text, and
 * foundTexts turns the findings back into the text they cover. Most cases are rows of rules_data,
 * which pair faulty text with a similar text that has to pass. The remaining tests cover places,
 * order, the limit on findings, the wording of messages, and the instructions that
 * composeInstruction builds.
 */
#include "check/manuscriptcheck.h"
#include "markup/instruction.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// A manuscript from a line of markup: "\n" between paragraphs, {r:…} red text and {b:…} blue
// text as the composer and the grids put them in, anything else black.
void fill(QTextDocument &doc, const QString &markup)
{
    QTextCursor c(&doc);
    // Group 1 is the colour letter and group 2 the text up to the next closing brace, so coloured
    // text cannot contain that brace itself.
    static const QRegularExpression coloured(u"\\{([rb]):([^}]*)\\}"_s);
    qsizetype at = 0;
    auto plain = [&](const QString &text) {
        const QStringList paragraphs = text.split(u'\n');
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            // A new document already holds one empty paragraph, so a block is inserted only
            // between pieces. Text without a line end continues the current paragraph, which lets
            // black and coloured runs share one.
            if (i) c.insertBlock();
            // The explicit empty format matters after a coloured run: without it the cursor would
            // carry the red or blue on into the black text.
            c.insertText(paragraphs[i], QTextCharFormat());
        }
    };
    for (auto it = coloured.globalMatch(markup); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        plain(markup.mid(at, m.capturedStart() - at));
        QTextCharFormat f;
        f.setForeground(m.captured(1) == u"r" ? QColor(255, 0, 0) : QColor(0, 0, 255));
        c.insertText(m.captured(2), f);
        at = m.capturedEnd();
    }
    // Whatever follows the last coloured run, or the whole markup when there is none.
    plain(markup.mid(at));
}

// What each finding of rule (all rules: empty) covers, in order.
QStringList foundTexts(const QTextDocument &doc, const QList<CheckFinding> &findings, const QString &rule)
{
    // toPlainText puts one line end for each paragraph break, so document positions can be used as
    // indexes into this string.
    const QString text = doc.toPlainText();
    QStringList found;
    for (const CheckFinding &f : findings)
        if (rule.isEmpty() || f.rule == rule) found << text.mid(f.position, f.length);
    return found;
}

} // namespace

class tst_ManuscriptCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void everyComposedInstructionPasses();
    void placesCountParagraphsAndCodePoints();
    void findingsComeInDocumentOrder();
    void findingsAreBounded();
    void messagesSayWhatToDo_data();
    void messagesSayWhatToDo();
};

void tst_ManuscriptCheck::rules_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("rule");      // whose findings are compared; empty: every rule's
    QTest::addColumn<QStringList>("turnOn");
    QTest::addColumn<QStringList>("turnOff");
    QTest::addColumn<bool>("jis0213");
    QTest::addColumn<QStringList>("found");
    const QStringList none;
    // Takes the expected texts right after the rule and leaves the switches optional, since few
    // rows need them.
    auto row = [&](const char *name, const QString &markup, const QString &rule, const QStringList &found,
                   const QStringList &on = {}, const QStringList &off = {}, bool jis0213 = false) {
        QTest::newRow(name) << markup << rule << on << off << jis0213 << found;
    };
    // characters
    row("NEC row 13", u"丸数字①、ローマ数字Ⅲ、㈱、№、㍻"_s, u"nec-special"_s, {u"①"_s, u"Ⅲ"_s, u"㈱"_s, u"№"_s, u"㍻"_s});
    row("NEC row 13 written out", u"丸数字(1)、ローマ数字III、(株)"_s, u"nec-special"_s, none);
    // With no rule named, findings of every rule are compared. This shows that ① is not picked up
    // by another rule, such as outside-jis, once its own is off.
    row("① is nothing while its rule is off", u"丸数字①"_s, QString(), none, {}, {u"nec-special"_s});
    row("IBM extensions", u"髙橋さんと山﨑さん、ⅱ"_s, u"ibm-extension"_s, {u"髙"_s, u"﨑"_s, u"ⅱ"_s});
    row("JIS forms of the IBM ones", u"高橋さんと山崎さん"_s, u"ibm-extension"_s, none);
    row("user-defined area", u"外\uE000字"_s, u"user-defined"_s, {u"\uE000"_s});
    row("no user-defined character", u"外字"_s, u"user-defined"_s, none);
    row("outside JIS X 0208", u"𠮷野家と森鷗外"_s, u"outside-jis"_s, {u"𠮷"_s, u"鷗"_s});
    row("Windows' forms of JIS X 0208 characters", u"～∥－￠￡￢―ABC abc ｱ"_s, u"outside-jis"_s, none);
    // The same text as two rows above: under JIS X 0213 鷗 is accepted and 𠮷 is still reported.
    row("outside JIS X 0213", u"𠮷野家と森鷗外"_s, u"outside-jis"_s, {u"𠮷"_s}, {}, {}, true);
    // A run is one finding, and the separate half-width voicing mark in ﾊﾟﾝ belongs to it.
    row("half-width katakana", u"ｶﾀｶﾅとカナ、ﾊﾟﾝ"_s, u"halfwidth-kana"_s, {u"ｶﾀｶﾅ"_s, u"ﾊﾟﾝ"_s});
    row("full-width katakana", u"カタカナとパン"_s, u"halfwidth-kana"_s, none);
    // The variation selector after ☀ and the skin tone after 👍 are part of the same finding, not
    // findings of their own.
    row("emoji and pictographs", u"晴れ😀です☀️、👍🏽"_s, u"emoji"_s, {u"😀"_s, u"☀️"_s, u"👍🏽"_s});
    row("symbols of JIS X 0208", u"星☆★と♪、♂♀"_s, u"emoji"_s, none);
    row("control characters", u"ベル\u0007音\u001B"_s, u"control"_s, {u"\u0007"_s, u"\u001B"_s});
    row("tabs and line breaks", u"タブ\tは良い\u2028改行も"_s, u"control"_s, none);
    row("U+FFFD", u"壊れ\uFFFDた"_s, u"replacement"_s, {u"\uFFFD"_s});
    // Blue text is not exempt as such: the numbers that count grid squares pass here, while ① in
    // blue prose is reported in the next row.
    row("grid's circled numbers", u"{b:□□□□⑤□□□□⑩■}"_s, QString(), none);
    row("circled number in blue prose", u"{b:青字の①}"_s, u"nec-special"_s, {u"①"_s});
    // forms
    row("half-width digits among full-width", u"１２３と４５６と78"_s, u"mixed-digits"_s, {u"78"_s});
    row("full-width digits among half-width", u"123と456と７"_s, u"mixed-digits"_s, {u"７"_s});
    row("one form of digits", u"１２３と４５６"_s, u"mixed-digits"_s, none);
    // If the 13 of 13Q counted, the manuscript would hold both forms and this row would report it.
    row("instruction's digits are not prose", u"１２３{r:書体:LM-NKL/級数:13Q/正体/字送り:ベタ}"_s, u"mixed-digits"_s, none);
    row("notation's digits are not prose", u"12と34［＃ここから２字下げ］"_s, u"mixed-digits"_s, none);
    row("half-width letters among full-width", u"ＡＢＣとＤＥと xyz"_s, u"mixed-letters"_s, {u"xyz"_s});
    row("one form of letters", u"ABC と xyz"_s, u"mixed-letters"_s, none);
    row("indented with half-width blanks", u"  半角で字下げ。"_s, u"halfwidth-indent"_s, {u"  "_s});
    row("indented with a full-width blank", u"　全角で字下げ。"_s, u"halfwidth-indent"_s, none);
    // Two of three paragraphs are indented, so the third is the exception. The finding covers its
    // first character.
    row("not indented where most are",
        u"　一つ目の段落です。\n　二つ目の段落です。\n字下げを忘れた段落です。"_s, u"missing-indent"_s, {u"字"_s});
    row("dialogue is not counted",
        u"　一つ目の段落です。\n　二つ目の段落です。\n　三つ目。\n　四つ目。\n「台詞です」\n『本の名』\n（心の声）"_s,
        u"missing-indent"_s, none);
    // The unindented lines without a closing 。 pass as headings, even though both body paragraphs
    // are indented.
    row("headings and empty paragraphs are not counted", u"第一章\n\n　本文です。\n　本文です。\n第二章"_s,
        u"missing-indent"_s, none);
    row("no indentation where most have none", u"一つ目の段落です。\n二つ目の段落です。\n　三つ目の段落です。"_s,
        u"missing-indent"_s, none);
    row("blanks at the end", u"末尾に空白　 \n　字下げ"_s, u"trailing-blanks"_s, {u"　 "_s});
    row("blanks inside", u"　字下げと　空白"_s, u"trailing-blanks"_s, none);
    row("three empty paragraphs", u"一\n\n\n\n二"_s, u"empty-paragraphs"_s, {u"\n\n\n"_s});
    row("one empty paragraph", u"一\n\n二\n\n三"_s, u"empty-paragraphs"_s, none);
    // The text splits into 一 and two empty paragraphs, but the last is just what follows the final
    // line end. One counted empty paragraph is allowed; the next row has two and is reported.
    row("an empty paragraph before the last line end", u"一\n\n"_s, u"empty-paragraphs"_s, none);
    row("two empty paragraphs before the last line end", u"一\n\n\n"_s, u"empty-paragraphs"_s, {u"\n\n"_s});
    // Leaders belong in pairs, so a run of three is reported as well as a run of one.
    row("single leaders", u"待て…と言った―。………"_s, u"single-leader"_s, {u"…"_s, u"―"_s, u"………"_s});
    row("leaders in pairs", u"待て……と言った――。"_s, u"single-leader"_s, none);
    // brackets
    row("bracket left open", u"「閉じない"_s, u"brackets"_s, {u"「"_s});
    row("bracket closed unopened", u"閉じ」だけ"_s, u"brackets"_s, {u"」"_s});
    // 」 closes the outer 「 although 『 is still open. That leaves 『 unclosed and the later 』
    // without a partner, and 「」 itself is not reported.
    row("brackets out of order", u"「『順番」』"_s, u"brackets"_s, {u"『"_s, u"』"_s});
    // Matching starts afresh in each paragraph, so a bracket cannot be closed in the next one.
    row("each kind closed in a paragraph of its own", u"「一つ目\n二つ目」"_s, u"brackets"_s, {u"「"_s, u"」"_s});
    row("closing after ？ and ！", u"「本当？」「嘘！」『（括弧【入れ子】も〔良い〕）』"_s, u"brackets"_s, none);
    // The lone brackets quoted inside ［＃…］ would be reported as unmatched if notes were read as
    // prose.
    row("青空文庫 notation", u"猫《ねこ》が［＃「猫」に傍点］｜吾輩《わがはい》［＃「［」は括弧］［＃「（」は底本のまま］"_s, u"brackets"_s, none);
    row("。」 off by default", u"「はい。」"_s, QString(), none);
    row("。」 where the house rule says without", u"「はい。」と『そう。』"_s, u"period-before-bracket"_s,
        {u"。"_s, u"。"_s}, {u"period-before-bracket"_s});
    row("？」 under that house rule", u"「本当？」「嘘！」「はい」"_s, u"period-before-bracket"_s, none,
        {u"period-before-bracket"_s});
    // instructions
    row("composed instruction", u"{r:書体:LM-NKL/級数:13Q/正体/字送り:ベタ/行送り:20H/「[     ]は以下同じ」}本文"_s,
        u"instruction"_s, none);
    // The finding covers the wrong value alone, not the whole instruction.
    row("typeface not in the catalogue", u"{r:書体:ゴシック/級数:13Q/正体/字送り:ベタ}"_s, u"instruction"_s, {u"ゴシック"_s});
    row("size the list lacks", u"{r:書体:LM-NKL/級数:7.5Q/正体/字送り:ベタ}"_s, u"instruction"_s, {u"7.5"_s});
    row("full-width size", u"{r:書体:LM-NKL/級数:１３Q/正体/字送り:ベタ}"_s, u"instruction"_s, {u"１３"_s});
    row("leading the list lacks", u"{r:書体:LM-NKL/級数:13Q/正体/字送り:ベタ/行送り:17H}"_s, u"instruction"_s, {u"17H"_s});
    // Two instructions run together with no separator, as ベタ書体. The check has to split them there
    // and report only the second one's typeface.
    row("two instructions, the second wrong",
        u"{r:書体:LM-NKL/級数:13Q/正体/字送り:ベタ書体:XX/級数:12Q/正体/字送り:14H}"_s, u"instruction"_s, {u"XX"_s});
    // Colour decides: the same kind of wrong values in black are prose and are not checked as an
    // instruction.
    row("black text is no instruction", u"書体:ゴシック/級数:7.5Q/正体/字送り:ベタ"_s, u"instruction"_s, none);
}

void tst_ManuscriptCheck::rules()
{
    QFETCH(QString, markup);
    QFETCH(QString, rule);
    QFETCH(QStringList, turnOn);
    QFETCH(QStringList, turnOff);
    QFETCH(bool, jis0213);
    QFETCH(QStringList, found);
    QTextDocument doc;
    fill(doc, markup);
    CheckRules rules;
    for (const QString &id : turnOn) rules.setOn(id, true);
    for (const QString &id : turnOff) rules.setOn(id, false);
    rules.setJis(jis0213 ? JisStandard::X0213 : JisStandard::X0208);
    QCOMPARE(foundTexts(doc, checkManuscript(doc, rules), rule), found);
}

void tst_ManuscriptCheck::everyComposedInstructionPasses()
{
    // Whatever the panel's lists offer, the composer's instruction is one the check accepts.
    QStringList lines;
    // Each size is tried with every fifth spacing, which keeps the document small. The leading is
    // taken three entries further on, wrapping at the end of the list, so the two fields differ: i
    // = 5 pairs entry 5 with entry 8.
    const QStringList spacings = instructionSpacings();
    for (const QString &size : instructionSizes())
        for (qsizetype i = 0; i < spacings.size(); i += 5) {
            InstructionFields f{u"MM-A-OKL"_s, size, u"長1右斜2"_s, spacings[i],
                                u"/行送り:"_s + spacings[(i + 3) % spacings.size()], QString()};
            lines << u"{r:"_s + composeInstruction(f) + u"}"_s;
        }
    QTextDocument doc;
    fill(doc, lines.join(u'\n'));
    // The empty rule compares findings of all rules, so an instruction must not trip the checks
    // for digits or letters either.
    QCOMPARE(foundTexts(doc, checkManuscript(doc, CheckRules()), QString()), QStringList());
}

void tst_ManuscriptCheck::placesCountParagraphsAndCodePoints()
{
    // 𠮷 is two UTF-16 units and one character.
    QTextDocument doc;
    fill(doc, u"　あいう。\n　𠮷野①の話。"_s);
    CheckRules rules;
    // 𠮷 would otherwise add a finding of its own ahead of ①.
    rules.setOn(u"outside-jis"_s, false);
    const QList<CheckFinding> findings = checkManuscript(doc, rules);
    QCOMPARE(findings.size(), 1);
    const CheckFinding &f = findings.first();
    QCOMPARE(f.rule, u"nec-special"_s);
    // The first paragraph is 5 units plus its line end, so the second starts at 6. Before ① come
    // the blank (1), 𠮷 (2) and 野 (1), which makes 4 more.
    QCOMPARE(f.position, 6 + 4);
    QCOMPARE(f.length, 1);
    QCOMPARE(f.line, 2);
    // Counted from 1 in characters: blank, 𠮷, 野, ①. Position and column therefore drift apart
    // after a surrogate pair.
    QCOMPARE(f.column, 4);
    QCOMPARE(f.context, u"　𠮷野①の話。"_s);
    QCOMPARE(f.context.mid(f.contextStart, f.contextLength), u"①"_s);
}

void tst_ManuscriptCheck::findingsComeInDocumentOrder()
{
    QTextDocument doc;
    fill(doc, u"①「\n\n\n髙 \n②"_s);
    const QList<CheckFinding> findings = checkManuscript(doc, CheckRules());
    QStringList rules;
    for (const CheckFinding &f : findings) rules << f.rule;
    QCOMPARE(rules, (QStringList{u"nec-special"_s, u"brackets"_s, u"empty-paragraphs"_s, u"ibm-extension"_s,
                                 u"trailing-blanks"_s, u"nec-special"_s}));
    QCOMPARE(findings[2].line, 2);
    QCOMPARE(findings[3].line, 4);
    QCOMPARE(findings[4].column, 2);
}

void tst_ManuscriptCheck::findingsAreBounded()
{
    QTextDocument doc;
    fill(doc, QString(kMaxCheckFindings + 100, u'①'));
    bool truncated = false;
    const QList<CheckFinding> findings = checkManuscript(doc, CheckRules(), &truncated);
    QCOMPARE(findings.size(), kMaxCheckFindings);
    QVERIFY(truncated);
    // The findings kept are the first ones in the text: the last of them sits at the column equal
    // to the limit.
    QCOMPARE(findings.last().column, kMaxCheckFindings);
    QTextDocument within;
    fill(within, QString(kMaxCheckFindings, u'①'));
    // truncated is still true from the call above, so the check has to reset it. Exactly the limit
    // is not a truncated list.
    QCOMPARE(checkManuscript(within, CheckRules(), &truncated).size(), kMaxCheckFindings);
    QVERIFY(!truncated);
}

// Each markup has to produce exactly one finding under the default rules, because the test
// compares the message of the first and requires a count of one.
void tst_ManuscriptCheck::messagesSayWhatToDo_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("message");
    QTest::newRow("circled digit") << u"①"_s << u"機種依存文字「①」: (1) などに置き換えてください"_s;
    QTest::newRow("company mark") << u"㈱"_s << u"機種依存文字「㈱」: (株) などに置き換えてください"_s;
    // The replacement joins kana and voicing marks: five half-width characters become the three of
    // ガイド.
    QTest::newRow("half-width kana") << u"ｶﾞｲﾄﾞ"_s << u"半角カタカナ「ｶﾞｲﾄﾞ」: 全角の「ガイド」にしてください"_s;
    QTest::newRow("rarer digits")
        << u"１２と３４と56"_s
        << u"半角数字「56」: この原稿では全角数字が多く使われています（全角 2 か所、半角 1 か所）。どちらかに揃えてください"_s;
    // On a tie the half-width form is the one reported, and the message says the counts are equal
    // instead of naming a more common form.
    QTest::newRow("as many of each")
        << u"１２と56"_s
        << u"半角数字「56」: この原稿では全角と半角の数字が同じ数だけ使われています（全角 1 か所、半角 1 か所）。どちらかに揃えてください"_s;
    QTest::newRow("open bracket") << u"『本"_s << u"閉じていない括弧「『」: 対応する「』」で閉じてください"_s;
    QTest::newRow("typeface") << u"{r:書体:ABC/級数:13Q/正体/字送り:ベタ}"_s
                              << u"写植指定の書体「ABC」は書体一覧にありません: 書体一覧から選び直してください"_s;
}

void tst_ManuscriptCheck::messagesSayWhatToDo()
{
    QFETCH(QString, markup);
    QTextDocument doc;
    fill(doc, markup);
    const QList<CheckFinding> findings = checkManuscript(doc, CheckRules());
    QCOMPARE(findings.size(), 1);
    QTEST(findings.first().message, "message");
}

QTEST_MAIN(tst_ManuscriptCheck)
#include "tst_manuscriptcheck.moc"
