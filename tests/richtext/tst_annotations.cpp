// Ruby, 縦中横 and 傍点 as properties of the base text: set, read back as runs, kept on what is
// left of an edited base, gone with the whole base, back with undo, and not joined by typing
// after the base.
#include "richtext/annotations.h"
#include "richtext/editor.h"
#include "richtext/manuscript.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace tovi;
using namespace tovi::annotation;
using namespace Qt::StringLiterals;

namespace {

QTextCursor selecting(QTextDocument &doc, int from, int to)
{
    QTextCursor c(&doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c;
}

Ruby group(const QString &reading)
{
    Ruby r;
    r.reading = reading;
    return r;
}

} // namespace

class tst_Annotations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rubiesReadBackAsSet();
    void editingTheBaseKeepsTheRuby();
    void typingAfterABaseDoesNotJoinIt();
    void uprightAndEmphasisRuns();
};

void tst_Annotations::rubiesReadBackAsSet()
{
    QTextDocument doc;
    doc.setPlainText(u"漢字と東京の人々"_s);
    QTextCursor a = selecting(doc, 0, 2);
    applyRuby(a, group(u"かんじ"_s));
    Ruby mono;
    mono.mono = true;
    mono.readings = {u"とう"_s, u"きょう"_s};
    QTextCursor b = selecting(doc, 3, 5);
    applyRuby(b, mono);
    // Two rubies side by side stay two.
    QTextCursor c = selecting(doc, 6, 7);
    applyRuby(c, group(u"ひと"_s));
    QTextCursor d = selecting(doc, 7, 8);
    applyRuby(d, group(u"びと"_s));
    const QList<Ruby> rubies = rubiesOf(doc.firstBlock());
    QCOMPARE(rubies.size(), 4);
    QCOMPARE(rubies[0].start, 0);
    QCOMPARE(rubies[0].length, 2);
    QCOMPARE(rubies[0].reading, u"かんじ"_s);
    QVERIFY(!rubies[0].mono);
    QCOMPARE(rubies[1].start, 3);
    QCOMPARE(rubies[1].readings, (QStringList{u"とう"_s, u"きょう"_s}));
    QCOMPARE(rubies[1].reading, u"とうきょう"_s);
    QVERIFY(rubies[1].mono);
    QCOMPARE(rubies[2].reading, u"ひと"_s);
    QCOMPARE(rubies[3].reading, u"びと"_s);
    QCOMPARE(rubyAt(&doc, 4).start, 3);
    QCOMPARE(rubyAt(&doc, 2).start, 0); // right after a base: that ruby
    // One undo step each.
    doc.undo();
    QCOMPARE(rubiesOf(doc.firstBlock()).size(), 3);
    // A mono ruby whose characters read the same stays one reading a character.
    QTextDocument same;
    same.setPlainText(u"日日"_s);
    Ruby twice;
    twice.mono = true;
    twice.readings = {u"ひ"_s, u"ひ"_s};
    QTextCursor e = selecting(same, 0, 2);
    applyRuby(e, twice);
    QCOMPARE(rubiesOf(same.firstBlock()).value(0).readings, (QStringList{u"ひ"_s, u"ひ"_s}));
}

void tst_Annotations::editingTheBaseKeepsTheRuby()
{
    QTextDocument doc;
    doc.setPlainText(u"前紫陽花後"_s);
    QTextCursor c = selecting(doc, 1, 4);
    applyRuby(c, group(u"あじさい"_s));
    // Deleting a character of the base keeps the ruby on the rest.
    QTextCursor del = selecting(doc, 2, 3);
    del.removeSelectedText();
    QCOMPARE(rubiesOf(doc.firstBlock()), (QList<Ruby>{[] {
                 Ruby r = group(u"あじさい"_s);
                 r.start = 1;
                 r.length = 2;
                 return r;
             }()}));
    // Deleting all of it takes the ruby; undo brings both back.
    QTextCursor all = selecting(doc, 1, 3);
    all.removeSelectedText();
    QVERIFY(rubiesOf(doc.firstBlock()).isEmpty());
    doc.undo();
    QCOMPARE(rubiesOf(doc.firstBlock()).size(), 1);
    QCOMPARE(doc.toPlainText(), u"前紫花後"_s);
    // Removing the ruby leaves the text.
    QTextCursor base = selecting(doc, 0, 4);
    removeRuby(base);
    QVERIFY(rubiesOf(doc.firstBlock()).isEmpty());
    QCOMPARE(doc.toPlainText(), u"前紫花後"_s);
}

void tst_Annotations::typingAfterABaseDoesNotJoinIt()
{
    Editor editor;
    editor.manuscript()->replaceAllText(u"漢字"_s);
    QTextDocument *doc = editor.manuscript()->document();
    QTextCursor c = selecting(*doc, 0, 2);
    applyRuby(c, group(u"かんじ"_s));
    QTextCursor up = selecting(*doc, 1, 2);
    // At the base's end, typing writes plain text; inside it, the base grows.
    editor.manuscript()->setSelection(2, 2);
    QKeyEvent after(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"で"_s);
    editor.typeKey(&after);
    editor.manuscript()->setSelection(1, 1);
    QKeyEvent inside(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"文"_s);
    editor.typeKey(&inside);
    QCOMPARE(doc->toPlainText(), u"漢文字で"_s);
    const QList<Ruby> rubies = rubiesOf(doc->firstBlock());
    QCOMPARE(rubies.size(), 1);
    QCOMPARE(rubies[0].length, 3);
}

void tst_Annotations::uprightAndEmphasisRuns()
{
    QTextDocument doc;
    doc.setPlainText(u"平成12年3月の大切な話"_s);
    QTextCursor twelve = selecting(doc, 2, 4);
    setUpright(twelve, true);
    QTextCursor three = selecting(doc, 5, 6);
    setUpright(three, true);
    QCOMPARE(uprightRunsOf(doc.firstBlock()), (QList<Run>{{2, 2}, {5, 1}}));
    QTextCursor important = selecting(doc, 8, 10);
    setEmphasis(important, Emphasis::Sesame);
    QTextCursor story = selecting(doc, 11, 12);
    setEmphasis(story, Emphasis::Circle);
    QCOMPARE(emphasisRunsOf(doc.firstBlock()),
             (QList<EmphasisRun>{{8, 2, Emphasis::Sesame}, {11, 1, Emphasis::Circle}}));
    setUpright(twelve, false);
    QCOMPARE(uprightRunsOf(doc.firstBlock()), (QList<Run>{{5, 1}}));
    setEmphasis(important, Emphasis::None);
    QCOMPARE(emphasisRunsOf(doc.firstBlock()).size(), 1);
}

QTEST_MAIN(tst_Annotations)
#include "tst_annotations.moc"
