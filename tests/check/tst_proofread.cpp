/*
 * Tests the proofreading rules on short Japanese texts: what a rule marks, what it passes over,
 * and how limits and a file of preferred forms change that. A text is put in a QTextDocument and
 * read either by proofreadManuscript, which is handed its rules and the word analyser directly, or
 * by a Proofreader, which gets its rules through setRules before check and keeps results from one
 * check to the next. The positions in the findings are then turned back into text for comparison.
 * The word analyser is the shared Morphology; tests that depend on it skip or check less when it
 * isn't available.
 */
#include "base/error.h"
#include "check/proofread.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

void fill(QTextDocument &doc, const QString &text)
{
    doc.setPlainText(text);
}

// What each finding of rule covers, in order.
QStringList foundTexts(const QTextDocument &doc, const QList<CheckFinding> &findings, const QString &rule)
{
    // Finding positions count from the start of the document, and toPlainText gives a paragraph
    // break one character, so a position serves directly as an index here.
    const QString text = doc.toPlainText();
    QStringList found;
    for (const CheckFinding &f : findings)
        if (f.rule == rule) found << text.mid(f.position, f.length);
    return found;
}

// The rules whose rows need analysed words. findings() skips those rows when the analyser is
// unavailable, while rows of other rules, such as proof-commas, run regardless. A word rule left
// out here would have its rows run without words, and those that expect a finding could fail.
bool needsWords(const QString &rule)
{
    return rule == u"proof-variants" || rule == u"proof-ranuki" || rule == u"proof-inuki" || rule == u"proof-particles";
}

} // namespace

class tst_Proofread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findings_data();
    void findings();
    void variantsNameEveryFormAndCount();
    void dialogueCanBeLeftOut();
    void preferredForms();
    void badPreferredFormsFileIsAnError();
    void onlyChangedParagraphsAreAnalysed();
    void longParagraphIsCutAtSentences();
    void anotherDocumentIsReadAnew();
    void rulesFileSetsLimits();
};

void tst_Proofread::findings_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    const QString ra = u"proof-ranuki"_s, in = u"proof-inuki"_s, red = u"proof-redundant"_s, pa = u"proof-particles"_s,
                  lo = u"proof-long-sentence"_s, co = u"proof-commas"_s, va = u"proof-variants"_s;
    QTest::newRow("ranuki 見れる") << ra << u"　遠くの山が見れる。"_s << QStringList{u"見れる"_s};
    QTest::newRow("ranuki 来れる") << ra << u"　明日は来れるかな。"_s << QStringList{u"来れる"_s};
    QTest::newRow("ranuki 食べれる") << ra << u"　これなら食べれる。"_s << QStringList{u"食べれる"_s};
    // The ending ない stays outside the finding, so the text expected is 借りれ, while 食べれる in the row
    // above is marked whole.
    QTest::newRow("ranuki 借りれない") << ra << u"　本は借りれない。"_s << QStringList{u"借りれ"_s};
    QTest::newRow("ranuki 見れた") << ra << u"　久しぶりに見れた。"_s << QStringList{u"見れ"_s};
    // The rarer form gets the finding: たくさん occurs twice and 沢山 once, so 沢山 is marked.
    QTest::newRow("variants 沢山 たくさん") << va << u"　星がたくさん見えた。花もたくさん咲く。沢山焼いた。"_s << QStringList{u"沢山"_s};
    QTest::newRow("not ranuki 見られる") << ra << u"　遠くの山が見られる。"_s << QStringList{};
    QTest::newRow("not ranuki 来られる") << ra << u"　明日は来られるかな。"_s << QStringList{};
    QTest::newRow("not ranuki 食べられる") << ra << u"　これなら食べられる。"_s << QStringList{};
    QTest::newRow("not ranuki 五段の受け身") << ra << u"　手紙が書かれる。名前が呼ばれる。"_s << QStringList{};
    QTest::newRow("not ranuki 一段の動詞") << ra << u"　川が流れる。約束を忘れる。空が晴れる。"_s << QStringList{};
    QTest::newRow("not ranuki 入れる") << ra << u"　箱に入れる。"_s << QStringList{};
    QTest::newRow("inuki してる") << in << u"　今は本を読んでる。仕事をしてる。"_s << QStringList{u"でる"_s, u"てる"_s};
    QTest::newRow("not inuki している") << in << u"　今は本を読んでいる。"_s << QStringList{};
    QTest::newRow("redundant 頭痛が痛い") << red << u"　朝から頭痛が痛い。"_s << QStringList{u"頭痛が痛"_s};
    QTest::newRow("redundant 違和感を感じる") << red << u"　どこか違和感を感じた。"_s << QStringList{u"違和感を感じ"_s};
    QTest::newRow("not redundant 頭が痛い") << red << u"　朝から頭が痛い。"_s << QStringList{};
    // Three の with one noun between neighbours make a single finding, from the first の to the
    // third. In the next row 、 breaks the run, and the row after it has just two の.
    QTest::newRow("particles の×3") << pa << u"　東京の大学の先生の本を読んだ。"_s << QStringList{u"の大学の先生の"_s};
    QTest::newRow("particles split by 、") << pa << u"　東京の大学の、先生の本を読んだ。"_s << QStringList{};
    QTest::newRow("particles two") << pa << u"　東京の大学で先生の本を読んだ。"_s << QStringList{};
    // 101 あ and the 。 make 102 characters; the finding takes in the 。 but not the indent. The next
    // row has 99 and the 。, which is 100 without the indent and still passes.
    QTest::newRow("long sentence") << lo << (u"　"_s + QString(101, u'あ') + u"。短い文。"_s)
                                   << QStringList{QString(101, u'あ') + u"。"_s};
    QTest::newRow("not long at 100") << lo << (u"　"_s + QString(99, u'あ') + u"。"_s) << QStringList{};
    // Five 、 in one sentence are marked; four, in the next row, are not. The finding spans the
    // sentence from after the indent to its 。.
    QTest::newRow("commas 5") << co << u"　赤、青、黄、緑、白、黒がある。次。"_s << QStringList{u"赤、青、黄、緑、白、黒がある。"_s};
    QTest::newRow("commas 4") << co << u"　赤、青、黄、緑、白がある。"_s << QStringList{};
    QTest::newRow("variants 子供 子ども") << va << u"　子供が来た。子どもが遊ぶ。子どもは元気だ。"_s << QStringList{u"子供"_s};
    QTest::newRow("variants サーバー サーバ") << va << u"　サーバーを立てた。サーバーは動く。サーバを止めた。"_s << QStringList{u"サーバ"_s};
    // Inflected forms count together: できる and できた make two against one 出来, and the finding leaves
    // out the ending ない.
    QTest::newRow("variants 出来る できる") << va << u"　それは出来ない。これはできる。あれもできた。"_s << QStringList{u"出来"_s};
    QTest::newRow("not variants 橋 箸") << va << u"　橋を渡った。箸を置いた。橋は古い。"_s << QStringList{};
    // はし can be read as either 橋 or 箸, so sharing a reading isn't enough to make it a variant of
    // one of them.
    QTest::newRow("not variants 橋 箸 はし") << va << u"　橋を渡った。箸を置いた。はしを持つ。"_s << QStringList{};
    QTest::newRow("not variants 言う という") << va << u"　彼はそう言う。ということだ。という。"_s << QStringList{};
    QTest::newRow("not variants 書く かく") << va << u"　手紙を書く。日記を書いた。絵をかく。"_s << QStringList{};
    QTest::newRow("not variants 底 そこ") << va << u"　箱の底を見た。底は深い。そこに置いた。"_s << QStringList{};
    QTest::newRow("not variants 亡くなる なくなる") << va << u"　祖父が亡くなった。道がなくなった。"_s << QStringList{};
    // There are three の here, but から stands between the first and the second, which breaks the
    // run.
    QTest::newRow("particles broken by another") << pa << u"　港のほうから漁船のエンジンの音がした。"_s << QStringList{};
    // The third に belongs to ように and isn't counted with the two before it.
    QTest::newRow("particles ように") << pa << u"　毎朝四時に店に来るようになった。"_s << QStringList{};
    QTest::newRow("not variants 時 とき") << va << u"　その時は来た。そのときに見た。"_s << QStringList{};
}

void tst_Proofread::findings()
{
    QFETCH(QString, rule);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    const Morphology &m = Morphology::shared();
    if (needsWords(rule) && !m.available()) QSKIP(qPrintable(m.message()));
    CheckRules rules;
    // proof-inuki is off by default, so its rows need it turned on. Other rules may find something
    // in the same text; foundTexts keeps just the row's rule.
    rules.setOn(u"proof-inuki"_s, true);
    QTextDocument doc;
    fill(doc, text);
    QCOMPARE(foundTexts(doc, proofreadManuscript(doc, rules, m), rule), found);
}

void tst_Proofread::variantsNameEveryFormAndCount()
{
    const Morphology &m = Morphology::shared();
    if (!m.available()) QSKIP(qPrintable(m.message()));
    QTextDocument doc;
    fill(doc, u"　子供が来た。\n　子どもが遊ぶ。子どもは元気だ。子どもたち。子供の声。子どもの本。子どもの歌。"_s);
    const QList<CheckFinding> all = proofreadManuscript(doc, CheckRules(), m);
    QList<CheckFinding> found;
    for (const CheckFinding &f : all)
        if (f.rule == u"proof-variants") found << f;
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].message, u"「子供」(2) と「子ども」(5) が混在しています"_s);
    QCOMPARE(found[0].line, 1);
    QCOMPARE(found[1].line, 2);
    // contextStart counts from the start of the context, not of the document.
    QCOMPARE(found[0].context.mid(found[0].contextStart, found[0].contextLength), u"子供"_s);
}

void tst_Proofread::dialogueCanBeLeftOut()
{
    const Morphology &m = Morphology::shared();
    if (!m.available()) QSKIP(qPrintable(m.message()));
    // The quotation holds three の in a run, five 、 and でる for でいる: one finding for each of the
    // three rules counted below. Skipping dialogue is on by default, hence 0 first and 3 once it
    // is turned off.
    const QString text = u"「東京の大学の先生の本、赤、青、黄、緑、白を読んでる」と彼は言った。"_s;
    QTextDocument doc;
    fill(doc, text);
    CheckRules rules;
    rules.setOn(u"proof-inuki"_s, true);
    const QStringList style{u"proof-particles"_s, u"proof-commas"_s, u"proof-inuki"_s};
    auto count = [&](const CheckRules &r) {
        int n = 0;
        for (const CheckFinding &f : proofreadManuscript(doc, r, m)) n += style.contains(f.rule);
        return n;
    };
    QCOMPARE(count(rules), 0);
    rules.setOn(u"proof-skip-dialogue"_s, false);
    QCOMPARE(count(rules), 3);
}

void tst_Proofread::preferredForms()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"forms.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The # line and the empty line hold no pair. Both → and a comma separate the form to avoid
    // from the preferred one.
    file.write(u"# 社の表記\n下さい→ください\n事,こと\n\n"_s.toUtf8());
    file.close();
    CheckRules rules;
    rules.setPreferredForms(path);
    QTextDocument doc;
    fill(doc, u"　見て下さい。大事な事です。"_s);
    const Morphology &m = Morphology::shared();
    const QList<CheckFinding> all = proofreadManuscript(doc, rules, m);
    QStringList found, replacements;
    for (const CheckFinding &f : all)
        if (f.rule == u"proof-preferred") {
            found << doc.toPlainText().mid(f.position, f.length);
            replacements << f.replacement;
        }
    // 大事's 事 is part of a word: only with words can that be told.
    if (m.available()) {
        QCOMPARE(found, (QStringList{u"下さい"_s, u"事"_s}));
        QCOMPARE(replacements, (QStringList{u"ください"_s, u"こと"_s}));
    } else {
        // Without words the 事 in 大事 can't be told apart, so the number of findings isn't checked,
        // just the first one.
        QCOMPARE(found.first(), u"下さい"_s);
    }
    for (const CheckFinding &f : all)
        if (f.rule != u"proof-preferred") QVERIFY(f.replacement.isEmpty());
}

void tst_Proofread::badPreferredFormsFileIsAnError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"forms.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One good pair doesn't save the file: the second line has no separator, so setRules must
    // throw. setPreferredForms stands outside the check because it is setRules that has to report
    // a bad or missing file.
    file.write("下さい→ください\nno pair here\n");
    file.close();
    CheckRules rules;
    rules.setPreferredForms(path);
    Proofreader reader;
    QVERIFY_THROWS_EXCEPTION(Error, reader.setRules(rules));
    rules.setPreferredForms(dir.filePath(u"missing.txt"_s));
    QVERIFY_THROWS_EXCEPTION(Error, reader.setRules(rules));
}

void tst_Proofread::onlyChangedParagraphsAreAnalysed()
{
    QTextDocument doc;
    QString text;
    for (int i = 0; i < 50; ++i) text += u"　第%1の段落で子どもが遊ぶ。\n"_s.arg(i);
    text += u"　子供が来た。"_s;
    fill(doc, text);
    Proofreader reader;
    reader.setRules(CheckRules());
    const QList<CheckFinding> first = reader.check(doc);
    QCOMPARE(reader.analysedLastTime(), 51);
    // Inserting through a cursor alters block 3 and leaves the other 50 as they were; setPlainText
    // would replace the whole content.
    QTextCursor c(doc.findBlockByNumber(3));
    c.insertText(u"また"_s);
    // また moves the later text by two characters, so findings in paragraphs that aren't analysed
    // again must move with it. The check on 子供 in the last paragraph shows this, as it reads the
    // text at the finding's position.
    const QList<CheckFinding> second = reader.check(doc);
    QCOMPARE(reader.analysedLastTime(), 1);
    // The whole manuscript's counts still hold: the one 子供 against 50 子ども.
    if (Morphology::shared().available()) {
        QCOMPARE(foundTexts(doc, second, u"proof-variants"_s), QStringList{u"子供"_s});
        QCOMPARE(second.last().message, u"「子供」(1) と「子ども」(50) が混在しています"_s);
    }
    QCOMPARE(second.size(), first.size());
    CheckRules other;
    other.setSentenceLength(20);
    reader.setRules(other);
    reader.check(doc);
    QCOMPARE(reader.analysedLastTime(), 51); // other rules, another reading
}

void tst_Proofread::anotherDocumentIsReadAnew()
{
    // Blocks of the same shape, in a document made where the last one was.
    Proofreader reader;
    reader.setRules(CheckRules());
    auto first = std::make_unique<QTextDocument>();
    fill(*first, u"　朝から頭痛が痛い。\n　短い文。"_s);
    QCOMPARE(foundTexts(*first, reader.check(*first), u"proof-redundant"_s), QStringList{u"頭痛が痛"_s});
    // The first document is freed before the second is made, so the second may get the same
    // address. Both have paragraphs of 10 and 5 characters, so the lengths don't tell them apart
    // either, and a result kept from the first would appear as a finding in the second.
    first.reset();
    auto second = std::make_unique<QTextDocument>();
    fill(*second, u"　夜から頭が痛くて。\n　短い文。"_s);
    QCOMPARE(foundTexts(*second, reader.check(*second), u"proof-redundant"_s), QStringList{});
    QTextDocument third;
    fill(third, u"　今朝は馬から落馬。\n　短い文。"_s);
    QCOMPARE(foundTexts(third, reader.check(third), u"proof-redundant"_s), QStringList{u"馬から落馬"_s});
}

void tst_Proofread::longParagraphIsCutAtSentences()
{
    const Morphology &m = Morphology::shared();
    if (!m.available()) QSKIP(qPrintable(m.message()));
    // With no paragraph break, the text grows to at least three times kMaxPiece. However it is
    // cut, the tokens must read as if it had been analysed in one go.
    QString text;
    while (text.size() < 3 * Morphology::kMaxPiece) text += u"今日は遠くの山が見れる。"_s;
    const QList<Token> tokens = m.analyse(text);
    int ranuki = 0, covered = 0;
    for (const Token &t : tokens) {
        // Token positions count in the whole text, not in the piece a token came from.
        QCOMPARE(QStringView(text).mid(t.position, t.length), t.surface);
        ranuki += t.surface == u"見れる";
        covered += t.length;
    }
    QCOMPARE(covered, int(text.size()));
    // The sentence is 12 characters long and has one 見れる, so size / 12 is the number of sentences.
    // A cut inside 見れる would lower the count.
    QCOMPARE(ranuki, int(text.size() / 12));
}

void tst_Proofread::rulesFileSetsLimits()
{
    CheckRules rules;
    // The test makes no /tmp/x.txt, yet expects its path back: reading the settings must not
    // depend on the forms file being there.
    rules.readText("sentence-length = 50\ncommas = 2\npreferred-forms = /tmp/x.txt\nproof-inuki = true\n", u"test"_s);
    QCOMPARE(rules.sentenceLength(), 50);
    QCOMPARE(rules.commas(), 2);
    QCOMPARE(rules.preferredForms(), u"/tmp/x.txt"_s);
    QVERIFY(rules.isOn(u"proof-inuki"_s));
    // A limit has to be a number; a word in its place is an error, not a way to turn the rule off.
    QVERIFY_THROWS_EXCEPTION(Error, rules.readText("commas = none\n", u"test"_s));
    QVERIFY(!CheckRules().isOn(u"proof-inuki"_s));
}

QTEST_GUILESS_MAIN(tst_Proofread)
#include "tst_proofread.moc"
