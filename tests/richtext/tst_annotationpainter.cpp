// The page view's drawing of annotations: ink above the base text where a ruby or a 傍点 is,
// below it for the under-dot, a frame around a 縦中横 run, and none beside them; the text
// itself and its layout unchanged.
#include "base/fonts.h"
#include "richtext/annotations.h"
#include "richtext/editor.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <functional>

using namespace tovi;
using namespace Qt::StringLiterals;
using namespace tovi::annotation;

using Annotate = std::function<void(QTextCursor &)>;
Q_DECLARE_METATYPE(Annotate)

namespace {

enum class Where { Above, Below, Around };

// How many pixels differ between two grabs inside rect.
int differing(const QImage &a, const QImage &b, const QRect &rect)
{
    int n = 0;
    const QRect r = rect.intersected(a.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

} // namespace

class tst_AnnotationPainter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installJapaneseFontSubstitutes(); }
    void inkWhereTheAnnotationIs_data();
    void inkWhereTheAnnotationIs();
    void roomIsTheViewsOnly();
    void theFirstLineGetsAStripAbove();
};

void tst_AnnotationPainter::inkWhereTheAnnotationIs_data()
{
    QTest::addColumn<Annotate>("annotate");
    QTest::addColumn<int>("where");
    QTest::newRow("group ruby") << Annotate([](QTextCursor &c) {
        Ruby r;
        r.reading = u"かんじ"_s;
        applyRuby(c, r);
    }) << int(Where::Above);
    QTest::newRow("mono ruby") << Annotate([](QTextCursor &c) {
        Ruby r;
        r.mono = true;
        r.readings = QStringList{u"かん"_s, u"じ"_s};
        r.reading = u"かんじ"_s;
        applyRuby(c, r);
    }) << int(Where::Above);
    QTest::newRow("sesame") << Annotate([](QTextCursor &c) { setEmphasis(c, Emphasis::Sesame); }) << int(Where::Above);
    QTest::newRow("circle") << Annotate([](QTextCursor &c) { setEmphasis(c, Emphasis::Circle); }) << int(Where::Above);
    QTest::newRow("under-dot") << Annotate([](QTextCursor &c) { setEmphasis(c, Emphasis::UnderDot); })
                               << int(Where::Below);
    QTest::newRow("upright") << Annotate([](QTextCursor &c) { setUpright(c, true); }) << int(Where::Around);
}

void tst_AnnotationPainter::inkWhereTheAnnotationIs()
{
    QFETCH(Annotate, annotate);
    QFETCH(int, where);
    Editor editor;
    QFont font(u"ＭＳ 明朝"_s);
    font.setPointSize(16);
    editor.document()->setDefaultFont(font);
    editor.resize(420, 200);
    editor.setSelText(u"あいうえお\r\n漢字と漢字"_s);
    editor.setCursorWidth(0); // no caret in the grabs
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QImage plain = editor.viewport()->grab().toImage();

    const QTextBlock block = editor.document()->findBlockByNumber(1);
    QTextCursor c(editor.document());
    c.setPosition(block.position());
    c.setPosition(block.position() + 2, QTextCursor::KeepAnchor);
    annotate(c);
    editor.viewport()->update();
    QTest::qWait(20);
    const QImage marked = editor.viewport()->grab().toImage();
    QCOMPARE(editor.text(), u"あいうえお\r\n漢字と漢字"_s);

    // The base 漢字 and its glyphs' box, in the viewport's coordinates, as laid out now.
    const QTextLayout *layout = block.layout();
    const QTextLine line = layout->lineAt(0);
    const QPointF origin = layout->position();
    const int left = int(origin.x() + line.cursorToX(0)), right = int(origin.x() + line.cursorToX(2));
    const qreal baseline = origin.y() + line.y() + line.ascent();
    const QRectF glyph = QFontMetricsF(font, editor.viewport()).tightBoundingRect(u"漢字"_s);
    const int glyphTop = int(baseline + glyph.top()) - 1;
    const int glyphBottom = int(baseline + glyph.bottom()) + 1;
    // The line above: its glyphs end at previousBottom.
    const QTextBlock first = editor.document()->firstBlock();
    const QTextLine firstLine = first.layout()->lineAt(0);
    const qreal firstBaseline = first.layout()->position().y() + firstLine.y() + firstLine.ascent();
    const int previousTop = int(firstBaseline + glyph.top()) - 1;
    const int previousBottom = int(firstBaseline + glyph.bottom()) + 1;
    const int width = editor.viewport()->width();
    QVERIFY(previousBottom < glyphTop);

    // Between the two lines, over the base and beside it (と漢字 carry nothing); below the base.
    const QRect gapOverBase(QPoint(left, previousBottom + 1), QPoint(right, glyphTop - 1));
    const QRect gapBeside(QPoint(right + 3, previousBottom + 1), QPoint(width - 1, glyphTop - 1));
    const QRect belowBase(QPoint(left, glyphBottom + 1), QPoint(right, glyphBottom + int(line.height() / 2)));
    const QRect belowBeside(QPoint(right + 3, glyphBottom + 1), QPoint(width - 1, glyphBottom + int(line.height() / 2)));
    const QRgb paper = marked.pixel(width - 2, editor.viewport()->height() - 2);
    auto ink = [&](const QRect &rect) {
        int n = 0;
        const QRect r = rect.intersected(marked.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (marked.pixel(x, y) != paper) ++n;
        return n;
    };
    switch (Where(where)) {
    case Where::Above:
        QVERIFY2(ink(gapOverBase) > 10, "no ink above the base");
        QCOMPARE(ink(belowBase), 0);
        break;
    case Where::Below:
        QVERIFY2(ink(belowBase) > 3, "no ink below the base");
        QCOMPARE(ink(gapOverBase), 0);
        break;
    case Where::Around: {
        // No room is made: the lines stay where they were, and only the frame is new.
        const QRect base(QPoint(left - 1, glyphTop - 3), QPoint(right + 1, glyphBottom + 3));
        QVERIFY2(differing(plain, marked, base) > 10, "no frame around the run");
        QCOMPARE(ink(gapOverBase), 0);
        break;
    }
    }
    QCOMPARE(ink(gapBeside), 0);
    QCOMPARE(ink(belowBeside), 0);
    // The line above keeps its place and its ink: the annotation stays off its glyphs.
    const QRect previous(QPoint(0, previousTop), QPoint(width - 1, previousBottom));
    QCOMPARE(differing(plain, marked, previous), 0);
}

// The room above the lines rides on the edit that brings the ruby and goes with its undo;
// what is saved is what a document never shown would save.
void tst_AnnotationPainter::roomIsTheViewsOnly()
{
    QTemporaryDir dir;
    const QString text = u"あいう\r\n漢字と\r\nえお"_s;
    auto addRuby = [](QTextDocument *doc) {
        QTextCursor c(doc);
        c.setPosition(doc->findBlockByNumber(1).position());
        c.setPosition(c.position() + 2, QTextCursor::KeepAnchor);
        Ruby r;
        r.reading = u"かんじ"_s;
        applyRuby(c, r);
    };
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    Manuscript unseen;
    unseen.replaceAllText(text);
    addRuby(unseen.document());
    unseen.saveToFile(dir.filePath(u"unseen.rtf"_s));

    Editor editor;
    editor.setSelText(text);
    addRuby(editor.document());
    QCoreApplication::processEvents();
    QTextDocument *doc = editor.document();
    // The paragraph of the ruby and the one above it have room; the one below none.
    QCOMPARE(doc->findBlockByNumber(0).blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    QCOMPARE(doc->findBlockByNumber(1).blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    QCOMPARE(doc->findBlockByNumber(2).blockFormat().lineHeightType(), int(QTextBlockFormat::SingleHeight));
    QVERIFY(doc->findBlockByNumber(1).blockFormat().lineHeight() > 0);
    editor.saveToFile(dir.filePath(u"shown.rtf"_s));
    QCOMPARE(bytes(dir.filePath(u"shown.rtf"_s)), bytes(dir.filePath(u"unseen.rtf"_s)));

    // One undo takes the ruby and its room.
    editor.undo();
    QCoreApplication::processEvents();
    QVERIFY(rubiesOf(doc->findBlockByNumber(1)).isEmpty());
    for (int n = 0; n < 3; ++n)
        QCOMPARE(doc->findBlockByNumber(n).blockFormat().lineHeightType(), int(QTextBlockFormat::SingleHeight));
    QCOMPARE(editor.text(), text);
    // Redone, both come back; a ruby taken off takes its room.
    editor.redo();
    QCoreApplication::processEvents();
    QCOMPARE(rubiesOf(doc->findBlockByNumber(1)).size(), 1);
    QCOMPARE(doc->findBlockByNumber(1).blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    removeRuby(all);
    QCoreApplication::processEvents();
    for (int n = 0; n < 3; ++n)
        QCOMPARE(doc->findBlockByNumber(n).blockFormat().lineHeightType(), int(QTextBlockFormat::SingleHeight));
}

// The document's first line has no line above to make room: the view opens a strip over the
// text for its ruby, and closes it when the ruby goes; the text stays as it was.
void tst_AnnotationPainter::theFirstLineGetsAStripAbove()
{
    Editor editor;
    QFont font(u"ＭＳ 明朝"_s);
    font.setPointSize(16);
    editor.document()->setDefaultFont(font);
    editor.resize(420, 200);
    editor.setSelText(u"漢字と漢字"_s);
    editor.setCursorWidth(0);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const int top = editor.viewport()->geometry().top();
    QTextCursor c(editor.document());
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    annotation::Ruby ruby;
    ruby.reading = u"かんじ"_s;
    annotation::applyRuby(c, ruby);
    QTRY_VERIFY(editor.viewport()->geometry().top() > top);
    const QRect view = editor.viewport()->geometry();
    const QImage shown = editor.grab().toImage();
    // Ink in the strip over the base's two characters.
    const QRect base = editor.cursorRect(QTextCursor(editor.document())).united(
        editor.cursorRect([&] { QTextCursor e(editor.document()); e.setPosition(2); return e; }()));
    const QRect strip(view.left() + base.left(), view.top() - (view.top() - top), base.right() - base.left(), view.top() - top);
    int dark = 0;
    for (int y = strip.top(); y < strip.bottom(); ++y)
        for (int x = strip.left(); x < strip.right(); ++x)
            if (qGray(shown.pixel(x, y)) < 128) ++dark;
    QVERIFY2(dark > 10, "no ruby in the strip over the first line");
    // Taken off, the strip closes.
    QTextCursor all(editor.document());
    all.select(QTextCursor::Document);
    annotation::removeRuby(all);
    QTRY_COMPARE(editor.viewport()->geometry().top(), top);
    QCOMPARE(editor.text(), u"漢字と漢字"_s);
}

QTEST_MAIN(tst_AnnotationPainter)
#include "tst_annotationpainter.moc"
