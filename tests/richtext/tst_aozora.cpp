// 青空文庫 notation: a document written as notation (ruby with and without ｜, mono ruby, each
// 傍点 kind in both forms, 縦中横, page breaks, the escapes of the notation's own characters),
// notation read into a document (the implicit kanji base, bases that mix kana or hold
// brackets, notes it does not know and 《》 without a base kept as text), and the round trip.
#include "richtext/annotations.h"
#include "richtext/aozora.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace tovi;
using namespace tovi::annotation;
using namespace Qt::StringLiterals;

namespace {

// The words match the step names that build() takes, so a step "sesame 3 5" shows up in describe()
// as <3+2 sesame>. With no default label, a compiler that checks enum switches can point here when
// a kind is added.
const char *kindName(Emphasis kind)
{
    switch (kind) {
    case Emphasis::Dot:
        return "dot";
    case Emphasis::Sesame:
        return "sesame";
    case Emphasis::Circle:
        return "circle";
    case Emphasis::UnderDot:
        return "under";
    case Emphasis::None:
        break;
    }
    return "none";
}

// The document as one line a paragraph: "^" for a page break before it, the text, then each
// ruby [start+length reading] (mono: readings joined by /), 縦中横 (start+length) and 傍点
// <start+length kind>.
QString describe(const QTextDocument &doc)
{
    // Two documents count as equal in these tests when their descriptions are equal. Starts are
    // relative to the paragraph, and ids are left out, since a document read back gets ids of its
    // own. Within a line the order is fixed, first rubies, then 縦中横, then 傍点, wherever they stand
    // in the text.
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line;
        // The policy is a set of flags, so the one bit is tested rather than the whole value
        // compared.
        if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) line += u'^';
        line += b.text();
        // The reading goes in as the last arg(), so a percent sign in it could not be taken for a
        // placeholder by a later call.
        for (const Ruby &r : rubiesOf(b))
            line += u" [%1+%2 %3]"_s.arg(r.start).arg(r.length).arg(r.mono ? r.readings.join(u'/') : r.reading);
        for (const Run &r : uprightRunsOf(b)) line += u" (%1+%2)"_s.arg(r.start).arg(r.length);
        for (const EmphasisRun &r : emphasisRunsOf(b))
            line += u" <%1+%2 %3>"_s.arg(r.start).arg(r.length).arg(QLatin1String(kindName(r.kind)));
        lines << line;
    }
    return lines.join(u'\n');
}

// Positions count through the whole document, a paragraph break taking one. The cursor ends at to,
// so for a single character charFormat(), which looks at the character before the cursor, gives
// the format of the selected one.
QTextCursor selecting(QTextDocument &doc, int from, int to)
{
    QTextCursor c(&doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c;
}

// A document from text ("\n" between paragraphs) and steps, each "ruby FROM TO READING",
// "mono FROM TO R1/R2/…", "up FROM TO", "dot|sesame|circle|under FROM TO" or "page BLOCK",
// in document positions. Each step sets its property character by character on the format
// the character has, as the annotation commands do, so that steps lay over one another.
void build(QTextDocument &doc, const QString &text, const QStringList &steps)
{
    doc.setPlainText(text);
    const QHash<QString, Emphasis> kinds{{u"dot"_s, Emphasis::Dot},
                                         {u"sesame"_s, Emphasis::Sesame},
                                         {u"circle"_s, Emphasis::Circle},
                                         {u"under"_s, Emphasis::UnderDot}};
    for (const QString &step : steps) {
        const QStringList w = step.split(u' ');
        // A page step has two words and counts in blocks, not positions. The continue is needed:
        // w[2], read just below, does not exist for it.
        if (w[0] == u"page") {
            QTextCursor c(doc.findBlockByNumber(w[1].toInt()));
            QTextBlockFormat f = c.blockFormat();
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            c.setBlockFormat(f);
            continue;
        }
        // The end is exclusive: "ruby 2 4" on あの漢字を covers 漢 at 2 and 字 at 3.
        const int from = w[1].toInt(), to = w[2].toInt();
        // One id for the whole step ties its characters into one ruby or 縦中横, and a new one for
        // the next step keeps two neighbours apart, as in the row with 愛嬌 and 溢. A 傍点 step stores
        // its kind and has no use for the id.
        const int id = newId();
        Ruby ruby;
        ruby.mono = w[0] == u"mono";
        // value() gives an empty string for steps without a fourth word. Steps are split at spaces
        // and mono readings at slashes, so a reading can hold neither.
        const QStringList readings = w.value(3).split(u'/');
        // setCharFormat() replaces the whole format, so each character starts from the format it
        // has. One format set over the range would wipe out or spread what earlier steps gave to
        // single characters.
        for (int at = from; at < to; ++at) {
            QTextCursor c = selecting(doc, at, at + 1);
            QTextCharFormat f = c.charFormat();
            // A group ruby puts the full reading on each character of its base. A mono ruby gives
            // each its own: in "mono 1 3 かん/じ" the character at 1 gets かん and the one at 2 gets じ.
            if (w[0] == u"ruby") setRuby(f, ruby, w[3], id);
            else if (w[0] == u"mono") setRuby(f, ruby, readings.value(at - from), id);
            else if (w[0] == u"up") f.setProperty(Upright, id);
            else f.setProperty(EmphasisMark, int(kinds.value(w[0])));
            c.setCharFormat(f);
        }
    }
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds, so the two
// must keep their names and column names in step.
class tst_Aozora : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writes_data();
    void writes();
    void reads_data();
    void reads();
    void plainTextCarriesOnlyRubies();
    void findsNotation_data();
    void findsNotation();
    void encodesFiles();
    void boundsWhatAMarkSpans();
    void randomDocumentsRoundTrip();
};

// The text and steps go to build(), which takes "\n" between paragraphs, while the expected
// notation has "\r\n". Every row is also read back in writes(), so a new row must survive the
// round trip as well.
void tst_Aozora::writes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("notation");
    QTest::newRow("kanji base after kana: no ｜") << u"あの漢字を"_s << QStringList{u"ruby 2 4 かんじ"_s}
                                                 << u"あの漢字《かんじ》を"_s;
    QTest::newRow("kanji base at the start") << u"東京"_s << QStringList{u"ruby 0 2 とうきょう"_s} << u"東京《とうきょう》"_s;
    QTest::newRow("々 in the base") << u"は人々が"_s << QStringList{u"ruby 1 3 ひとびと"_s} << u"は人々《ひとびと》が"_s;
    // Without the mark the reader would take the whole kanji run 日本語 as the base, since an
    // implicit base reaches back over all the kanji before 《.
    QTest::newRow("kanji before the base: ｜") << u"日本語"_s << QStringList{u"ruby 2 3 ご"_s} << u"日本｜語《ご》"_s;
    QTest::newRow("a base that mixes kana: ｜") << u"お茶です"_s << QStringList{u"ruby 0 2 おちゃ"_s} << u"｜お茶《おちゃ》です"_s;
    QTest::newRow("a base in brackets") << u"「青空」と"_s << QStringList{u"ruby 0 4 あおぞら"_s} << u"｜「青空」《あおぞら》と"_s;
    // The reader joins neighbouring one-character rubies, so this comes back as one mono ruby over
    // both characters.
    QTest::newRow("mono ruby, one a character") << u"の漢字"_s << QStringList{u"mono 1 3 かん/じ"_s}
                                               << u"の漢《かん》｜字《じ》"_s;
    QTest::newRow("two rubies side by side") << u"愛嬌溢れ"_s << QStringList{u"ruby 0 2 あいきょう"_s, u"ruby 2 3 あふ"_s}
                                            << u"愛嬌《あいきょう》｜溢《あふ》れ"_s;
    QTest::newRow("傍点") << u"これが大切だ"_s << QStringList{u"sesame 3 5"_s} << u"これが大切［＃「大切」に傍点］だ"_s;
    QTest::newRow("丸傍点") << u"大切"_s << QStringList{u"dot 0 2"_s} << u"大切［＃「大切」に丸傍点］"_s;
    QTest::newRow("白丸傍点") << u"大切"_s << QStringList{u"circle 0 2"_s} << u"大切［＃「大切」に白丸傍点］"_s;
    QTest::newRow("左に傍点") << u"大切"_s << QStringList{u"under 0 2"_s} << u"大切［＃「大切」の左に傍点］"_s;
    // The note follows the marked character and the reader takes the nearest match before it, so
    // the mark lands on the second あ, at 1, and not on the first.
    QTest::newRow("傍点 on a text seen before: the run itself") << u"ああああ"_s << QStringList{u"sesame 1 2"_s}
                                                              << u"ああ［＃「あ」に傍点］ああ"_s;
    // The run itself holds 「 and 」, which also delimit the quote in a note, so the marks are
    // written around the run instead of quoting it.
    QTest::newRow("傍点 over a quote mark: range form") << u"「はい」と"_s << QStringList{u"circle 0 4"_s}
                                                      << u"［＃白丸傍点］「はい」［＃白丸傍点終わり］と"_s;
    // The note stands inside the base, so the base needs its ｜. Read back, the note adds no
    // characters: the ruby still covers two and the mark one.
    QTest::newRow("傍点 inside a ruby's base") << u"漢字"_s << QStringList{u"ruby 0 2 かんじ"_s, u"sesame 0 1"_s}
                                               << u"｜漢［＃「漢」に傍点］字《かんじ》"_s;
    QTest::newRow("縦中横") << u"第12話"_s << QStringList{u"up 1 3"_s} << u"第［＃縦中横］12［＃縦中横終わり］話"_s;
    // The two spans cross rather than nest: 縦中横 opens before the ｜ and closes inside the ruby's
    // base. Neither writer nor reader may assume that what opens last closes first.
    QTest::newRow("縦中横 over a ruby's base") << u"12月"_s << QStringList{u"ruby 0 3 じゅうにがつ"_s, u"up 0 2"_s}
                                               << u"［＃縦中横］｜12［＃縦中横終わり］月《じゅうにがつ》"_s;
    QTest::newRow("改ページ") << u"一\n二"_s << QStringList{u"page 1"_s} << u"一\r\n［＃改ページ］\r\n二"_s;
    QTest::newRow("改ページ on an empty last paragraph") << u"一\n"_s << QStringList{u"page 1"_s}
                                                         << u"一\r\n［＃改ページ］\r\n"_s;
    // Left as it is, 漢《字》 would read as a ruby on 漢. Escaping the opening mark is enough, and the
    // 》 stays plain.
    QTest::newRow("《》 of the text before a ruby") << u"漢《字》"_s << QStringList{}
                                                   << u"漢※［＃始め二重山括弧、1-1-52］字》"_s;
    QTest::newRow("《 with no 》 after it stays") << u"《と"_s << QStringList{} << u"《と"_s;
    QTest::newRow("｜ before a ruby") << u"a｜漢字"_s << QStringList{u"ruby 2 4 かんじ"_s}
                                      << u"a※［＃縦線、1-1-35］漢字《かんじ》"_s;
    QTest::newRow("｜ with no ruby after it stays") << u"漢字｜a"_s << QStringList{u"ruby 0 2 かんじ"_s}
                                                    << u"漢字《かんじ》｜a"_s;
    QTest::newRow("a note of the text") << u"［＃改ページ］"_s << QStringList{} << u"※［＃始め角括弧、1-1-46］＃改ページ］"_s;
    // The first ※ is the text's own and the second begins the escape of ［. The reader must not
    // scan the ［ it gets from that escape again, or it would join the ＃縦線 behind it into a new
    // note.
    QTest::newRow("an escape of the text") << u"※［＃縦線、1-1-35］"_s << QStringList{}
                                           << u"※※［＃始め角括弧、1-1-46］＃縦線、1-1-35］"_s;
    QTest::newRow("a note unknown to the reader stays") << u"［＃ここから２字下げ］"_s << QStringList{}
                                                        << u"［＃ここから２字下げ］"_s;
    // A bare 》 would close the reading at once and leave it empty.
    QTest::newRow("》 in a reading") << u"記号"_s << QStringList{u"ruby 0 2 》"_s}
                                     << u"記号《※［＃終わり二重山括弧、1-1-53］》"_s;
}

void tst_Aozora::writes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    QFETCH(QString, notation);
    QTextDocument doc;
    build(doc, text, steps);
    QCOMPARE(aozora::write(&doc), notation);
    // Read back, the notation gives the same document.
    QTextDocument back;
    aozora::read(notation, &back);
    QCOMPARE(describe(back), describe(doc));
}

// The second column is in the form describe() gives, such as [2+2 かんじ] for a ruby of two
// characters starting at 2.
void tst_Aozora::reads_data()
{
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("document");
    QTest::newRow("implicit kanji base") << u"あの漢字《かんじ》を"_s << u"あの漢字を [2+2 かんじ]"_s;
    QTest::newRow("implicit base with 々 〆 ヶ 〇") << u"人々《ひとびと》、〆切《しめきり》"_s
                                                   << u"人々、〆切 [0+2 ひとびと] [3+2 しめきり]"_s;
    QTest::newRow("implicit base stops at kana") << u"ひらがな漢字《かんじ》"_s << u"ひらがな漢字 [4+2 かんじ]"_s;
    QTest::newRow("｜ base that mixes kana") << u"霧の｜ロンドン警視庁《スコットランドヤード》"_s
                                            << u"霧のロンドン警視庁 [2+7 スコットランドヤード]"_s;
    QTest::newRow("｜ inside kanji") << u"日華｜蛋粉《たんぷん》"_s << u"日華蛋粉 [2+2 たんぷん]"_s;
    QTest::newRow("nested brackets in a base") << u"｜「『青空』」《あおぞら》"_s << u"「『青空』」 [0+6 あおぞら]"_s;
    // The quote runs to its matching bracket, so it is 『青』 with its own brackets, three
    // characters. The は between the run and the note shows that the search goes back past other
    // text.
    QTest::newRow("brackets quoted in a note") << u"『青』は［＃「『青』」に傍点］"_s << u"『青』は <0+3 sesame>"_s;
    QTest::newRow("a base after a ruby does not take it") << u"愛嬌《あいきょう》溢《あふ》れる"_s
                                                         << u"愛嬌溢れる [0+2 あいきょう] [2+1 あふ]"_s;
    // This is the counterpart of how mono rubies are written. It also means that two separate
    // one-character rubies side by side cannot be told from one mono ruby.
    QTest::newRow("one-character rubies join as mono") << u"漢《かん》｜字《じ》"_s << u"漢字 [0+2 かん/じ]"_s;
    QTest::newRow("《》 with no base") << u"あ《注》と《》"_s << u"あ《注》と《》"_s;
    QTest::newRow("《 without 》") << u"漢《かん"_s << u"漢《かん"_s;
    QTest::newRow("an empty reading") << u"漢《》"_s << u"漢《》"_s;
    QTest::newRow("｜ with no ruby") << u"a｜b"_s << u"a｜b"_s;
    QTest::newRow("｜ right before 《") << u"｜《a》"_s << u"｜《a》"_s;
    QTest::newRow("unknown notes kept") << u"［＃ここから２字下げ］本文［＃ここで字下げ終わり］"_s
                                         << u"［＃ここから２字下げ］本文［＃ここで字下げ終わり］"_s;
    // A note that cannot be applied stays in the text whole, so nothing of the input is lost.
    QTest::newRow("a quote that is not there") << u"本文［＃「無い」に傍点］"_s << u"本文［＃「無い」に傍点］"_s;
    QTest::newRow("a mark the document has not") << u"本文［＃「本文」に黒三角傍点］"_s
                                                 << u"本文［＃「本文」に黒三角傍点］"_s;
    // The search runs backwards from the note: 大切 stands at 0 and at 3, and the one at 3 is
    // marked.
    QTest::newRow("傍点 the nearest occurrence") << u"大切な大切［＃「大切」に傍点］"_s << u"大切な大切 <3+2 sesame>"_s;
    // Several notes map to one kind here, so writing back can give a different note, 傍点 for this
    // one. That is why reads() compares documents and not notation.
    QTest::newRow("白ゴマ傍点") << u"大切［＃「大切」に白ゴマ傍点］"_s << u"大切 <0+2 sesame>"_s;
    QTest::newRow("丸傍点") << u"大切［＃「大切」に丸傍点］"_s << u"大切 <0+2 dot>"_s;
    QTest::newRow("黒丸傍点") << u"大切［＃「大切」に黒丸傍点］"_s << u"大切 <0+2 dot>"_s;
    QTest::newRow("白丸傍点") << u"大切［＃「大切」に白丸傍点］"_s << u"大切 <0+2 circle>"_s;
    QTest::newRow("左に傍点") << u"大切［＃「大切」の左に傍点］"_s << u"大切 <0+2 under>"_s;
    QTest::newRow("range 傍点") << u"あ［＃傍点］大切［＃傍点終わり］だ"_s << u"あ大切だ <1+2 sesame>"_s;
    QTest::newRow("range 左に白丸傍点") << u"［＃左に白丸傍点］大切［＃左に白丸傍点終わり］"_s << u"大切 <0+2 under>"_s;
    QTest::newRow("縦中横 range") << u"第［＃縦中横］12［＃縦中横終わり］話"_s << u"第12話 (1+2)"_s;
    QTest::newRow("縦中横 quote") << u"第12話［＃「12」は縦中横］"_s << u"第12話 (1+2)"_s;
    // The range was not closed, yet 34 in the next paragraph carries nothing.
    QTest::newRow("a range ends with its paragraph") << u"［＃縦中横］12\n34"_s << u"12 (0+2)\n34"_s;
    // The line break after the note goes with it, otherwise an empty paragraph would stand before
    // 二. In the middle of a line, as in the next row, the note itself splits the paragraph.
    QTest::newRow("改ページ on its own line") << u"一\n［＃改ページ］\n二"_s << u"一\n^二"_s;
    QTest::newRow("改ページ after text") << u"一［＃改ページ］二"_s << u"一\n^二"_s;
    QTest::newRow("改ページ at the end") << u"一\r\n［＃改ページ］"_s << u"一\n^"_s;
    QTest::newRow("改ページ first") << u"［＃改ページ］一"_s << u"^一"_s;
    QTest::newRow("escapes") << u"※［＃始め二重山括弧、1-1-52］※［＃終わり二重山括弧、1-1-53］※［＃縦線、1-1-35］"_s
                             << u"《》｜"_s;
    QTest::newRow("an escape by number") << u"※［＃「土へん＋竒」、U+57FC、12-3］"_s << u"埼"_s;
    QTest::newRow("an escape of no character is text") << u"※［＃「説明」、第3水準1-85-99］"_s
                                                        << u"※［＃「説明」、第3水準1-85-99］"_s;
    QTest::newRow("an escaped 《 makes no ruby") << u"漢※［＃始め二重山括弧、1-1-52］字》"_s << u"漢《字》"_s;
    QTest::newRow("escapes in a reading") << u"記号《※［＃始め二重山括弧、1-1-52］》"_s << u"記号 [0+2 《]"_s;
    QTest::newRow("line breaks of each kind") << u"一\r\n二\r三\n"_s << u"一\n二\n三\n"_s;
}

void tst_Aozora::reads()
{
    QFETCH(QString, notation);
    QFETCH(QString, document);
    QTextDocument doc;
    // Text already in the document shows that read() replaces the content: anything left of it
    // would appear in the description.
    doc.setPlainText(u"before"_s);
    aozora::read(notation, &doc);
    QCOMPARE(describe(doc), document);
    // What was read writes back as notation that reads as the same document.
    QTextDocument back;
    aozora::read(aozora::write(&doc), &back);
    QCOMPARE(describe(back), document);
}

void tst_Aozora::plainTextCarriesOnlyRubies()
{
    QTextDocument doc;
    // Only the ruby comes out as notation. The 縦中横 on 12, the 傍点 on 大切 and the page break are
    // dropped, but the text's own 《 is escaped because the result holds a ruby.
    build(doc, u"漢字は12《大切》\n二"_s, {u"ruby 0 2 かんじ"_s, u"up 3 5"_s, u"sesame 6 8"_s, u"page 1"_s});
    QCOMPARE(aozora::plainTextWithRubies(&doc), u"漢字《かんじ》は12※［＃始め二重山括弧、1-1-52］大切》\r\n二"_s);
    QCOMPARE(aozora::plainParagraphsWithRubies(&doc),
             (QStringList{u"漢字《かんじ》は12※［＃始め二重山括弧、1-1-52］大切》"_s, u"二"_s}));
    QCOMPARE(aozora::rubyCount(&doc), 1);
    // Without ruby, the text as it is: nothing escaped.
    QTextDocument plain;
    // The 縦中横 is there to show that an annotation other than a ruby does not turn escaping on.
    build(plain, u"漢《字》｜［＃改ページ］"_s, {u"up 0 1"_s});
    QCOMPARE(aozora::plainTextWithRubies(&plain), u"漢《字》｜［＃改ページ］"_s);
    QCOMPARE(aozora::rubyCount(&plain), 0);
}

void tst_Aozora::findsNotation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("notation");
    QTest::newRow("implicit ruby") << u"漢字《かんじ》"_s << true;
    QTest::newRow("｜ ruby") << u"｜ロンドン《倫敦》"_s << true;
    QTest::newRow("a known note") << u"本文［＃改ページ］"_s << true;
    QTest::newRow("an escape") << u"※［＃縦線、1-1-35］"_s << true;
    QTest::newRow("plain text") << u"ただの本文。"_s << false;
    QTest::newRow("《》 as quotes") << u"「あ」と《いう》"_s << false;
    QTest::newRow("an unknown note") << u"［＃メモ］"_s << false;
    QTest::newRow("a ruby across lines") << u"漢字《かん\nじ》"_s << false;
}

void tst_Aozora::findsNotation()
{
    QFETCH(QString, text);
    // QTEST fetches the expected value from the named column itself, so only the text needs a
    // QFETCH.
    QTEST(aozora::holdsNotation(text), "notation");
}

void tst_Aozora::encodesFiles()
{
    // The flag starts as the opposite of what is expected, so the check below fails if
    // encodeFile() leaves it alone. The seven characters take two bytes each, 14 in all.
    bool unicode = true;
    QCOMPARE(aozora::encodeFile(u"漢字《かんじ》"_s, &unicode), QByteArray("\x8A\xBF\x8E\x9A\x81\x73\x82\xA9\x82\xF1\x82\xB6\x81\x74"));
    QVERIFY(!unicode);
    // A character code page 932 lacks: UTF-8 with its mark, not '?'.
    QCOMPARE(aozora::encodeFile(u"𠮷《よし》"_s, &unicode), QByteArray("\xEF\xBB\xBF") + u"𠮷《よし》"_s.toUtf8());
    QVERIFY(unicode);
}

void tst_Aozora::boundsWhatAMarkSpans()
{
    // A 《 whose 》 is past the longest reading, and a ｜ whose 《 is past the longest base, are
    // text: each is looked for only that far.
    const QString longReading = u"漢《"_s + QString(1200, u'か') + u"》"_s;
    QTextDocument doc;
    aozora::read(longReading, &doc);
    QCOMPARE(doc.toPlainText(), longReading);
    QVERIFY(rubiesOf(doc.begin()).isEmpty());
    const QString longBase = u"｜"_s + QString(1200, u'a') + u"《よみ》"_s;
    // The letters before 《 matter: kanji there would serve as an implicit base and make a ruby
    // even with the ｜ out of reach.
    aozora::read(longBase, &doc);
    QCOMPARE(doc.toPlainText(), longBase);
    QVERIFY(rubiesOf(doc.begin()).isEmpty());
    // Many unclosed marks read in one pass and keep every character.
    const QString unclosed = u"｜《［＃"_s.repeated(20000);
    // That is 80000 characters, in which a search to the end of the text from every mark would
    // take quadratic time.
    aozora::read(unclosed, &doc);
    QCOMPARE(doc.toPlainText(), unclosed);
}

void tst_Aozora::randomDocumentsRoundTrip()
{
    // Text made of the notation's own characters, kanji, kana and letters, with rubies (of two
    // characters or more, or mono), 縦中横 and 傍点 laid over one another at random: written and
    // read back, each document is the same. Rubies keep a character apart: one-character rubies
    // side by side read back as one mono ruby, which shows the same.
    const QString alphabet = u"漢字々あア1a《》｜［＃］※「」『』"_s;
    const QStringList kinds{u"dot"_s, u"sesame"_s, u"circle"_s, u"under"_s};
    // The fixed seed makes the same documents on every run, so a failure can be repeated. Adding
    // or moving a draw below changes all the documents after it.
    QRandomGenerator rng(52);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = 4 + int(rng.bounded(40));
        // Every character of the alphabet is a single UTF-16 unit, so indexing cannot cut one in
        // half, and an index in the text is also a document position.
        for (int i = 0; i < length; ++i) text += alphabet[int(rng.bounded(alphabet.size()))];
        // The break goes in before some character, so it can make an empty first paragraph but no
        // empty last one.
        if (rng.bounded(3) == 0) text.insert(int(rng.bounded(text.size())), u'\n');
        QStringList steps;
        std::vector<bool> rubied(text.size(), false);
        for (int n = int(rng.bounded(5)); n > 0; --n) {
            // The text has at least four characters, so the bound is at least 2. from stays at or
            // below size - 3, which leaves room for two characters even when to is cut at the end:
            // with size 6 and from 3, to is 5 or 6.
            const int from = int(rng.bounded(text.size() - 2));
            const int to = std::min<int>(text.size(), from + 2 + int(rng.bounded(4)));
            // A range ends with its paragraph when read, so a span over the break could not come
            // back as it was. The attempt is dropped, not drawn again.
            if (text.mid(from, to - from).contains(u'\n')) continue;
            const int kind = int(rng.bounded(4));
            if (kind < 2) {
                // One character is looked at on either side, which rules out touching as well as
                // overlapping. After a ruby on 3 to 5, one from 5 is refused because 4 is taken,
                // and one from 6 is accepted. Touching mono rubies would read back as one.
                const int a = std::max(0, from - 1), b = std::min<int>(text.size(), to + 1);
                if (std::any_of(rubied.begin() + a, rubied.begin() + b, [](bool r) { return r; })) continue;
                std::fill(rubied.begin() + from, rubied.begin() + to, true);
            }
            switch (kind) {
            case 0:
                // The reading holds both ruby marks, so each group ruby also tests the escapes
                // inside a reading.
                steps << u"ruby %1 %2 よ《み》"_s.arg(from).arg(to);
                break;
            case 1: {
                QStringList readings;
                // Neighbours often get the same reading, as in か/か, and must still come back as
                // one reading a character.
                for (int i = from; i < to; ++i) readings << u"か"_s.repeated(1 + int(rng.bounded(2)));
                steps << u"mono %1 %2 %3"_s.arg(from).arg(to).arg(readings.join(u'/'));
                break;
            }
            case 2:
                // These two kinds are not entered in rubied and may fall anywhere. A later one
                // overwrites characters of an earlier one and can split it: 2 to 6 and then 3 to 5
                // leaves 2 and 5 of the first.
                steps << u"up %1 %2"_s.arg(from).arg(to);
                break;
            default:
                steps << u"%1 %2 %3"_s.arg(kinds[int(rng.bounded(4))]).arg(from).arg(to);
            }
        }
        // Block 1 exists only when the text has a break, so that is checked first.
        if (text.contains(u'\n') && rng.bounded(2)) steps << u"page 1"_s;
        QTextDocument doc;
        build(doc, text, steps);
        const QString notation = aozora::write(&doc);
        QTextDocument back;
        aozora::read(notation, &back);
        // On failure the message gives the steps, the document built, its notation and what was
        // read back, enough to make a fixed row for writes_data() from it.
        QVERIFY2(describe(back) == describe(doc),
                 qPrintable(u"%1\n%2\n%3\n-> %4"_s.arg(steps.join(u", "_s), describe(doc), notation, describe(back))));
    }
}

// The .moc include after this brings in the meta-object code of the Q_OBJECT class. The class is
// declared in a .cpp, so without the include its slots would not link.
QTEST_MAIN(tst_Aozora)
#include "tst_aozora.moc"
