// 原稿用紙 sheets written as PDF and read back with MuPDF (python3-fitz): where each character
// lands, which glyph it takes in 縦書き, its colour, the sheet numbers in the margin, and that
// the characters stay text.
#include "base/fonts.h"
#include "base/settings.h"
#include "markup/sheetcounter.h"
#include "printing/previewprinter.h"
#include "printing/sheetprinter.h"
#include "richtext/annotations.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

const QString kPython = u"/usr/bin/python3"_s;
const QString kReader = QStringLiteral(TOVI_TEST_DATA "/pdfglyphs.py");

// One drawn character: its page, what it reads as (U+FFFD: a glyph of no character, such as a
// vertical form), its origin in points, the direction of its baseline, its colour.
struct Glyph {
    int page;
    char32_t code;
    QPointF origin;
    QPointF dir;
    QColor colour;
    QString font;
};

QList<Glyph> readGlyphs(const QString &path)
{
    QProcess p;
    p.start(kPython, {kReader, u"chars"_s, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    QList<Glyph> glyphs;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 10) continue;
        glyphs.append({f[0].toInt(), char32_t(f[1].toUInt()), QPointF(f[2].toDouble(), f[3].toDouble()),
                       QPointF(f[4].toDouble(), f[5].toDouble()), QColor(f[6].toInt(), f[7].toInt(), f[8].toInt()),
                       QString::fromUtf8(f.mid(9).join(' '))});
    }
    return glyphs;
}

// The centre of the black pixels (text, not the grid) inside box on a page.
std::optional<QPointF> inkCentre(const QString &path, int page, const QRectF &box)
{
    QProcess p;
    p.start(kPython, {kReader, u"ink"_s, path, QString::number(page), QString::number(box.left()),
                      QString::number(box.top()), QString::number(box.right()), QString::number(box.bottom())});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 2) return std::nullopt;
    return QPointF(f[0].toDouble(), f[1].toDouble());
}

// What a page of a PDF holds: its size, the box of its lines and shapes (strokes included), and
// each character's box, size and font, in points.
struct PageExtent {
    QSizeF size;
    QRectF drawn;
};
struct CharBox {
    int page;
    char32_t code;
    double size;
    QRectF box;
    QString font;
};

QList<QByteArray> runReader(const QString &command, const QString &path)
{
    QProcess p;
    p.start(kPython, {kReader, command, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return p.readAllStandardOutput().split('\n');
}

QList<PageExtent> readPages(const QString &path)
{
    QList<PageExtent> pages;
    for (const QByteArray &line : runReader(u"pages"_s, path)) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 4) continue;
        PageExtent page{QSizeF(f[1].toDouble(), f[2].toDouble()), {}};
        if (f.size() == 7)
            page.drawn = QRectF(QPointF(f[3].toDouble(), f[4].toDouble()), QPointF(f[5].toDouble(), f[6].toDouble()));
        pages << page;
    }
    return pages;
}

QList<CharBox> readBoxes(const QString &path)
{
    QList<CharBox> boxes;
    for (const QByteArray &line : runReader(u"boxes"_s, path)) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 8) continue;
        boxes.append({f[0].toInt(), char32_t(f[1].toUInt()), f[2].toDouble(),
                      QRectF(QPointF(f[3].toDouble(), f[4].toDouble()), QPointF(f[5].toDouble(), f[6].toDouble())),
                      QString::fromUtf8(f.mid(7).join(' '))});
    }
    return boxes;
}

// The manuscript's characters in the mincho font, and the margin's words in the other one.
QList<Glyph> cellsOf(const QList<Glyph> &all, int page)
{
    QList<Glyph> cells;
    for (const Glyph &g : all)
        if (g.page == page && g.font.contains(u"Mincho"_s)) cells << g;
    return cells;
}

QString marginText(const QList<Glyph> &all, int page)
{
    QString text;
    for (const Glyph &g : all)
        if (g.page == page && !g.font.contains(u"Mincho"_s) && !QChar::isSpace(g.code)) text += QString::fromUcs4(&g.code, 1);
    return text;
}

// Positions along a line and across the lines, so that one table serves both directions:
// in 縦書き a line runs down and the lines go from right to left.
double along(const Glyph &g, bool vertical)
{
    return vertical ? g.origin.y() : g.origin.x();
}
double across(const Glyph &g, bool vertical)
{
    return vertical ? -g.origin.x() : g.origin.y();
}

// How many distinct line positions lie before the glyph's line on its page (0: the first line).
int lineRank(const QList<Glyph> &cells, const Glyph &g, bool vertical)
{
    QList<double> lines;
    for (const Glyph &c : cells) {
        const double a = across(c, vertical);
        if (std::none_of(lines.begin(), lines.end(), [&](double l) { return qAbs(l - a) < 2; })) lines << a;
    }
    return int(std::count_if(lines.begin(), lines.end(), [&](double l) { return l < across(g, vertical) - 2; }));
}

// Where the cell at line and column of the first sheet lies in the PDF, in points.
QRectF cellInPoints(const PreviewPrinter &printer, int line, int column)
{
    const QRectF r = printer.sheetLayout()->cellRect(line, column);
    const double k = 72.0 / PreviewPrinter::kPdfDpi;
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// Ten kanji over and over, so that order can be read back.
QString kanji(int count)
{
    const QString ten = u"一二三四五六七八九十"_s;
    QString s;
    for (int i = 0; i < count; ++i) s += ten[i % 10];
    return s;
}

} // namespace

class tst_SheetPrinter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cellsInReadingOrder_data();
    void cellsInReadingOrder();
    void hangingStopStaysInTheLastCell_data();
    void hangingStopStaysInTheLastCell();
    void secondMarkBringsTheLastCharacterDown_data();
    void secondMarkBringsTheLastCharacterDown();
    void marksSharingACellStayInside_data();
    void marksSharingACellStayInside();
    void bracketsTakeTheirVerticalForm();
    void halfWidthTextInVerticalLines();
    void rubyBesideItsBase_data();
    void rubyBesideItsBase();
    void uprightRunInOneCell_data();
    void uprightRunInOneCell();
    void emphasisBesideEachCharacter_data();
    void emphasisBesideEachCharacter();
    void coloursStay();
    void sheetNumbersMatchTheCount();
    void everySizeKeepsItsFrameAndMarginOnThePage_data();
    void everySizeKeepsItsFrameAndMarginOnThePage();
    void cancelledLayoutLeavesNoSheets();

private:
    QString write(const QTextDocument &doc, bool vertical, SheetSize size = {20, 20}, PreviewPrinter *into = nullptr);
    std::optional<QTemporaryDir> m_dir;
};

void tst_SheetPrinter::initTestCase()
{
    if (!QFile::exists(kPython)) QSKIP("/usr/bin/python3 is not installed");
    QProcess probe;
    probe.start(kPython, {u"-c"_s, u"import fitz"_s});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) QSKIP("python3-fitz is not installed");
    installJapaneseFontSubstitutes();
}

void tst_SheetPrinter::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->filePath(u"settings"_s));
}

void tst_SheetPrinter::cleanup()
{
    Settings::setStorageFolder({});
    m_dir.reset();
}

QString tst_SheetPrinter::write(const QTextDocument &doc, bool vertical, SheetSize size, PreviewPrinter *into)
{
    PreviewPrinter own;
    PreviewPrinter &printer = into ? *into : own;
    printer.Setup.Mode = PrintMode::Sheets;
    printer.Setup.Vertical = vertical;
    printer.Setup.Sheet = size;
    printer.DocumentName = u"/somewhere/原稿.rtf"_s;
    const QString path = m_dir->filePath(u"sheets.pdf"_s);
    if (!printer.writePdf(doc, path)) return {};
    return path;
}

void tst_SheetPrinter::cellsInReadingOrder_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("縦書き: columns from the right, down each column") << true;
    QTest::newRow("横書き: rows from the top, left to right") << false;
}

void tst_SheetPrinter::cellsInReadingOrder()
{
    QFETCH(bool, vertical);
    QTextDocument doc;
    doc.setPlainText(kanji(430));
    const QList<Glyph> all = readGlyphs(write(doc, vertical));
    const QList<Glyph> first = cellsOf(all, 0), second = cellsOf(all, 1);
    QCOMPARE(first.size(), 400);
    QCOMPARE(second.size(), 30);
    QVERIFY(cellsOf(all, 2).isEmpty());
    for (int i = 0; i < 400; ++i) QCOMPARE(first[i].code, char32_t(kanji(i + 1).back().unicode()));

    auto minAlong = [&](const QList<Glyph> &cells) {
        double m = 1e9;
        for (const Glyph &g : cells) m = std::min(m, along(g, vertical));
        return m;
    };
    const double top = minAlong(first);
    const double pitch = along(first[1], vertical) - along(first[0], vertical);
    QVERIFY2(pitch > 5, qPrintable(QString::number(pitch)));
    // The 1st character: the first line's first cell; the 20th its last; the 21st the second
    // line's first; the 400th the last cell of the sheet.
    QCOMPARE(lineRank(first, first[0], vertical), 0);
    QCOMPARE(along(first[0], vertical), top);
    QCOMPARE(lineRank(first, first[19], vertical), 0);
    QVERIFY(qAbs(along(first[19], vertical) - (top + 19 * pitch)) < 0.5);
    QCOMPARE(lineRank(first, first[20], vertical), 1);
    QVERIFY(qAbs(along(first[20], vertical) - top) < 0.5);
    QCOMPARE(lineRank(first, first[399], vertical), 19);
    // Each line a line's pitch and a strip beyond the one before.
    const double linePitch = across(first[20], vertical) - across(first[0], vertical);
    QVERIFY2(linePitch > pitch, qPrintable(QString::number(linePitch)));
    // The 401st starts sheet 2 where the 1st started sheet 1.
    QVERIFY(qAbs(along(second[0], vertical) - top) < 0.5);
    QVERIFY(qAbs(across(second[0], vertical) - across(first[0], vertical)) < 0.5);
    QVERIFY(vertical ? second[0].origin.x() > first[20].origin.x() : second[0].origin.y() < first[20].origin.y());
}

void tst_SheetPrinter::hangingStopStaysInTheLastCell_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("縦書き") << true;
    QTest::newRow("横書き") << false;
}

void tst_SheetPrinter::hangingStopStaysInTheLastCell()
{
    QFETCH(bool, vertical);
    QTextDocument doc;
    // The 。 would start the second line: it hangs in the first line's last cell instead.
    doc.setPlainText(kanji(20) + u"。"_s + kanji(3));
    const QList<Glyph> cells = cellsOf(readGlyphs(write(doc, vertical)), 0);
    QCOMPARE(cells.size(), 24);
    const Glyph &last = cells[19], &stop = cells[20], &next = cells[21];
    // The vertical 。 is a glyph of its own, and reads as 。 all the same.
    QCOMPARE(stop.code, U'。');
    const double pitch = along(cells[1], vertical) - along(cells[0], vertical);
    QCOMPARE(lineRank(cells, stop, vertical), 0);
    QVERIFY(qAbs(across(stop, vertical) - across(last, vertical)) < 0.5);
    // In the last cell's far half, never beyond the cell's edge by more than half a cell.
    QVERIFY2(along(stop, vertical) > along(last, vertical) + pitch * 0.3, qPrintable(QString::number(along(stop, vertical))));
    QVERIFY(along(stop, vertical) < along(last, vertical) + pitch * 0.75);
    QCOMPARE(lineRank(cells, next, vertical), 1);
    QVERIFY(qAbs(along(next, vertical) - along(cells[0], vertical)) < 0.5);
}

void tst_SheetPrinter::secondMarkBringsTheLastCharacterDown_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("縦書き") << true;
    QTest::newRow("横書き") << false;
}

void tst_SheetPrinter::secondMarkBringsTheLastCharacterDown()
{
    QFETCH(bool, vertical);
    // One mark hangs in a line: with two after a full line, its 20th character starts the next
    // line with both marks after it, as the count has it.
    QTextDocument doc;
    doc.setPlainText(kanji(20) + u"。。"_s + kanji(1));
    SheetCounter counter(&doc);
    QCOMPARE(counter.lines(), 2);
    const QList<Glyph> cells = cellsOf(readGlyphs(write(doc, vertical)), 0);
    QCOMPARE(cells.size(), 23);
    const double pitch = along(cells[1], vertical) - along(cells[0], vertical);
    QCOMPARE(lineRank(cells, cells[18], vertical), 0);
    for (int i = 19; i < 23; ++i) {
        QCOMPARE(lineRank(cells, cells[i], vertical), 1);
        // 十。。一 in the first four cells of the second line.
        QVERIFY2(qAbs(along(cells[i], vertical) - along(cells[19], vertical) - (i - 19) * pitch) < pitch / 2,
                 qPrintable(QString::number(i)));
    }
    QCOMPARE(cells[19].code, char32_t(U'十'));
}

void tst_SheetPrinter::marksSharingACellStayInside_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<bool>("hanging");
    for (const bool vertical : {true, false}) {
        const QString direction = vertical ? u"縦書き"_s : u"横書き"_s;
        for (const QString &marks : {u"。」"_s, u"、」"_s, u"。）"_s}) {
            QTest::addRow("%s %s in a line", qPrintable(direction), qPrintable(marks)) << vertical << marks << false;
            QTest::addRow("%s %s hanging", qPrintable(direction), qPrintable(marks)) << vertical << marks << true;
        }
    }
}

void tst_SheetPrinter::marksSharingACellStayInside()
{
    QFETCH(bool, vertical);
    QFETCH(QString, marks);
    QFETCH(bool, hanging);
    // In a line the marks take the second cell, after あ; hanging, they share the last cell of a
    // full line with a full-width blank, which draws nothing. Either way the cell after theirs
    // stays empty.
    QTextDocument doc;
    doc.setPlainText(hanging ? kanji(19) + u"　"_s + marks : u"あ"_s + marks);
    PreviewPrinter printer;
    const QString path = write(doc, vertical, {20, 20}, &printer);
    QVERIFY(!path.isEmpty());
    const int column = hanging ? 19 : 1;
    const QRectF cell = cellInPoints(printer, 0, column);
    // Along the line: the first and the second half of the cell, and the cell after it.
    auto part = [&](double from, double to) {
        return vertical ? QRectF(cell.left(), cell.top() + from * cell.height(), cell.width(), (to - from) * cell.height())
                        : QRectF(cell.left() + from * cell.width(), cell.top(), (to - from) * cell.width(), cell.height());
    };
    auto where = [](const std::optional<QPointF> &p) {
        return p ? u"ink at %1 %2"_s.arg(p->x()).arg(p->y()) : u"no ink"_s;
    };
    const std::optional<QPointF> next = inkCentre(path, 0, part(1, 2));
    QVERIFY2(!next, qPrintable(where(next)));
    if (hanging) {
        // Both in the far half, beside where the line's last character stands.
        QVERIFY2(!inkCentre(path, 0, part(0, 0.5)), "ink in the near half");
        QVERIFY(inkCentre(path, 0, part(0.5, 0.75)));
        QVERIFY(inkCentre(path, 0, part(0.75, 1)));
    } else {
        // The stop or comma in the first half, the bracket in the second.
        QVERIFY(inkCentre(path, 0, part(0, 0.5)));
        QVERIFY(inkCentre(path, 0, part(0.5, 1)));
    }
}

void tst_SheetPrinter::bracketsTakeTheirVerticalForm()
{
    QTextDocument doc;
    doc.setPlainText(u"「あ」ー"_s);
    // In 横書き the bracket is the font's own 「, its ink in the cell's upper half; in 縦書き
    // the vert glyph, a bracket turned to open downwards, its ink right of the centre and below
    // it. ー runs along the line either way, through the cell's centre.
    for (const bool vertical : {false, true}) {
        PreviewPrinter printer;
        const QString path = write(doc, vertical, {20, 20}, &printer);
        const QList<Glyph> cells = cellsOf(readGlyphs(path), 0);
        QCOMPARE(cells.size(), 4);
        // The vertical forms read as the characters they stand for.
        const QList<char32_t> codes = {cells[0].code, cells[1].code, cells[2].code, cells[3].code};
        QCOMPARE(codes, (QList<char32_t>{U'「', U'あ', U'」', U'ー'}));

        const QRectF open = cellInPoints(printer, 0, 0), bar = cellInPoints(printer, 0, 3);
        const std::optional<QPointF> inkOpen = inkCentre(path, 0, open);
        const std::optional<QPointF> inkBar = inkCentre(path, 0, bar);
        QVERIFY(inkOpen && inkBar);
        const QString where = u"%1 %2 in %3 %4"_s.arg(inkOpen->x()).arg(inkOpen->y()).arg(open.center().x()).arg(open.center().y());
        if (vertical) QVERIFY2(inkOpen->x() > open.center().x() && inkOpen->y() > open.center().y(), qPrintable(where));
        else QVERIFY2(inkOpen->y() < open.center().y(), qPrintable(where));
        const double tolerance = bar.width() / 10;
        QVERIFY2(qAbs(inkBar->x() - bar.center().x()) < tolerance && qAbs(inkBar->y() - bar.center().y()) < tolerance,
                 qPrintable(u"%1 %2 in %3 %4"_s.arg(inkBar->x()).arg(inkBar->y()).arg(bar.center().x()).arg(bar.center().y())));
    }
}

void tst_SheetPrinter::halfWidthTextInVerticalLines()
{
    QTextDocument doc;
    doc.setPlainText(u"第12話Hello"_s);
    PreviewPrinter printer;
    const QString path = write(doc, true, {20, 20}, &printer);
    const QList<Glyph> cells = cellsOf(readGlyphs(path), 0);
    QCOMPARE(cells.size(), 9);
    auto find = [&](char32_t c) {
        return *std::find_if(cells.begin(), cells.end(), [&](const Glyph &g) { return g.code == c; });
    };
    const Glyph one = find(U'1'), two = find(U'2'), dai = find(U'第'), wa = find(U'話');
    // 12 side by side, upright, on one baseline, in the one cell between 第 and 話.
    QCOMPARE(one.dir, QPointF(1, 0));
    QCOMPARE(two.dir, QPointF(1, 0));
    QVERIFY(qAbs(one.origin.y() - two.origin.y()) < 0.5);
    QVERIFY(one.origin.x() < two.origin.x());
    QVERIFY(qAbs((one.origin.y() - dai.origin.y()) - (wa.origin.y() - one.origin.y())) < 0.5);
    // Hello is turned a quarter right: its baseline runs down the column, over three cells.
    for (const char32_t c : {U'H', U'e', U'l', U'o'}) QCOMPARE(find(c).dir, QPointF(0, 1));
    QVERIFY(find(U'H').origin.y() < find(U'o').origin.y());
    // "He" stands in the middle of the cell after 話.
    const QRectF he = cellInPoints(printer, 0, 3);
    const std::optional<QPointF> ink = inkCentre(path, 0, he);
    QVERIFY(ink);
    QVERIFY2(qAbs(ink->x() - he.center().x()) < he.width() / 8 && qAbs(ink->y() - he.center().y()) < he.height() / 4,
             qPrintable(u"%1 %2 in %3 %4"_s.arg(ink->x()).arg(ink->y()).arg(he.center().x()).arg(he.center().y())));
}

// The strip between the cells of line `line` and the line before it (right in 縦書き, above in
// 横書き: `after`) or after it, beside columns [first, last], in points.
QRectF stripBeside(const PreviewPrinter &printer, int line, int first, int last, bool vertical, bool after)
{
    const QRectF cells = cellInPoints(printer, line, first).united(cellInPoints(printer, line, last));
    const double gap = cells.width() / (vertical ? 1 : last - first + 1) * SheetGeometry::kGapCells;
    if (vertical) return after ? QRectF(cells.right(), cells.top(), gap, cells.height())
                               : QRectF(cells.left() - gap, cells.top(), gap, cells.height());
    return after ? QRectF(cells.left(), cells.top() - gap, cells.width(), gap)
                 : QRectF(cells.left(), cells.bottom(), cells.width(), gap);
}

QString pointText(const QPointF &p)
{
    return u"(%1, %2)"_s.arg(p.x()).arg(p.y());
}

void tst_SheetPrinter::rubyBesideItsBase_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("縦書き: right of the column") << true;
    QTest::newRow("横書き: above the line") << false;
}

// A group ruby of three kana over two kanji: its ink in the strip beside the base's two cells,
// spread over them and centred on them; the base's characters stay in their cells. The ruby is
// drawn as outlines, not text: the PDF's text is the manuscript's.
void tst_SheetPrinter::rubyBesideItsBase()
{
    QFETCH(bool, vertical);
    QTextDocument doc;
    doc.setPlainText(u"この漢字は"_s);
    QTextCursor cursor(&doc);
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    annotation::Ruby ruby;
    ruby.reading = u"かんじ"_s;
    annotation::applyRuby(cursor, ruby);
    PreviewPrinter printer;
    const QString path = write(doc, vertical, {20, 20}, &printer);
    const QList<Glyph> glyphs = cellsOf(readGlyphs(path), 0);
    const QRectF strip = stripBeside(printer, 0, 2, 3, vertical, true);
    const QRectF base = cellInPoints(printer, 0, 2).united(cellInPoints(printer, 0, 3));
    QString text;
    for (const Glyph &g : glyphs) text += QString::fromUcs4(&g.code, 1);
    QCOMPARE(text, u"この漢字は"_s);
    // The reading's ink: in the strip and centred on the base along the line.
    const std::optional<QPointF> ink = inkCentre(path, 0, strip);
    QVERIFY(ink);
    const double cell = cellInPoints(printer, 0, 0).width();
    const double middle = vertical ? base.center().y() : base.center().x();
    QVERIFY2(qAbs((vertical ? ink->y() : ink->x()) - middle) < cell * 0.15,
             qPrintable(pointText(*ink) + u" base "_s + pointText(base.center())));
    // Spread over the base: the first and last glyphs' ink near its ends, none beside the
    // characters next to it.
    const std::optional<QPointF> firstInk = inkCentre(path, 0, stripBeside(printer, 0, 2, 2, vertical, true));
    const std::optional<QPointF> lastInk = inkCentre(path, 0, stripBeside(printer, 0, 3, 3, vertical, true));
    QVERIFY(firstInk && lastInk);
    QVERIFY(!inkCentre(path, 0, stripBeside(printer, 0, 1, 1, vertical, true)));
    QVERIFY(!inkCentre(path, 0, stripBeside(printer, 0, 4, 4, vertical, true)));
    // The base's two kanji in their own cells.
    for (int column : {2, 3}) {
        const QRectF c = cellInPoints(printer, 0, column);
        const std::optional<QPointF> kanji = inkCentre(path, 0, c);
        QVERIFY(kanji);
        QVERIFY2(qAbs(kanji->x() - c.center().x()) < cell * 0.15 && qAbs(kanji->y() - c.center().y()) < cell * 0.15,
                 qPrintable(pointText(*kanji)));
    }
}

void tst_SheetPrinter::uprightRunInOneCell_data()
{
    QTest::addColumn<QString>("run");
    QTest::newRow("12") << u"12"_s;
    QTest::newRow("2024, squeezed") << u"2024"_s;
    QTest::newRow("!?") << u"!?"_s;
}

// 縦中横 in 縦書き: the run's characters upright side by side in the one cell after 第, and 回
// in the cell after that.
void tst_SheetPrinter::uprightRunInOneCell()
{
    QFETCH(QString, run);
    QTextDocument doc;
    doc.setPlainText(u"第"_s + run + u"回"_s);
    QTextCursor cursor(&doc);
    cursor.setPosition(1);
    cursor.setPosition(1 + int(run.size()), QTextCursor::KeepAnchor);
    annotation::setUpright(cursor, true);
    PreviewPrinter printer;
    const QString path = write(doc, true, {20, 20}, &printer);
    const QList<Glyph> glyphs = cellsOf(readGlyphs(path), 0);
    QCOMPARE(glyphs.size(), 2 + run.size());
    const QRectF cell = cellInPoints(printer, 0, 1);
    QList<Glyph> upright; // the run's glyphs, in the order drawn
    for (const Glyph &g : glyphs)
        if (g.code < 0x80) upright << g;
    QCOMPARE(upright.size(), run.size());
    for (qsizetype i = 0; i < run.size(); ++i) {
        const Glyph &g = upright[i];
        QCOMPARE(g.code, char32_t(run[i].unicode()));
        QCOMPARE(g.dir, QPointF(1, 0));
        QVERIFY2(cell.contains(g.origin), qPrintable(pointText(g.origin) + u" cell "_s + pointText(cell.topLeft())));
        if (i > 0) QVERIFY(g.origin.x() > upright[i - 1].origin.x());
    }
    // Its ink inside the cell, and 回 in the next one.
    const std::optional<QPointF> ink = inkCentre(path, 0, cell);
    QVERIFY(ink);
    QVERIFY(qAbs(ink->x() - cell.center().x()) < cell.width() / 6);
    QVERIFY(inkCentre(path, 0, cellInPoints(printer, 0, 2)));
    QVERIFY(!inkCentre(path, 0, cellInPoints(printer, 0, 3)));
}

void tst_SheetPrinter::emphasisBesideEachCharacter_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("after"); // right in 縦書き, above in 横書き
    QTest::newRow("縦書き sesame: right") << true << int(annotation::Emphasis::Sesame) << true;
    QTest::newRow("縦書き circle: right") << true << int(annotation::Emphasis::Circle) << true;
    QTest::newRow("縦書き under dot: left") << true << int(annotation::Emphasis::UnderDot) << false;
    QTest::newRow("横書き dot: above") << false << int(annotation::Emphasis::Dot) << true;
    QTest::newRow("横書き under dot: below") << false << int(annotation::Emphasis::UnderDot) << false;
}

// 傍点 over 強調: a mark in the strip beside each of the two characters, at its middle, and
// none beside the characters around them.
void tst_SheetPrinter::emphasisBesideEachCharacter()
{
    QFETCH(bool, vertical);
    QFETCH(int, kind);
    QFETCH(bool, after);
    QTextDocument doc;
    doc.setPlainText(u"この強調は"_s);
    QTextCursor cursor(&doc);
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    annotation::setEmphasis(cursor, annotation::Emphasis(kind));
    PreviewPrinter printer;
    const QString path = write(doc, vertical, {20, 20}, &printer);
    const double cell = cellInPoints(printer, 0, 0).width();
    for (int column : {2, 3}) {
        const QRectF strip = stripBeside(printer, 0, column, column, vertical, after);
        const std::optional<QPointF> ink = inkCentre(path, 0, strip);
        QVERIFY2(ink, qPrintable(u"no mark beside column %1"_s.arg(column)));
        const QPointF middle = cellInPoints(printer, 0, column).center();
        QVERIFY2(qAbs(vertical ? ink->y() - middle.y() : ink->x() - middle.x()) < cell * 0.1,
                 qPrintable(pointText(*ink) + u" cell "_s + pointText(middle)));
        QVERIFY(!inkCentre(path, 0, stripBeside(printer, 0, column, column, vertical, !after)));
    }
    for (int column : {1, 4})
        QVERIFY(!inkCentre(path, 0, stripBeside(printer, 0, column, column, vertical, after)));
}

void tst_SheetPrinter::coloursStay()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(u"本文"_s);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    cursor.insertText(u"【明朝12Q】"_s, red);
    QTextCharFormat blue;
    blue.setForeground(QColor(0, 0, 255));
    cursor.insertText(u"□□"_s, blue);
    cursor.insertText(u"終"_s, QTextCharFormat());
    const QList<Glyph> cells = cellsOf(readGlyphs(write(doc, true)), 0);
    QCOMPARE(cells.size(), 2 + 7 + 2 + 1);
    QMap<QRgb, int> counts;
    for (const Glyph &g : cells) ++counts[g.colour.rgb()];
    QCOMPARE(counts.value(qRgb(0, 0, 0)), 3);
    QCOMPARE(counts.value(qRgb(255, 0, 0)), 7);
    QCOMPARE(counts.value(qRgb(0, 0, 255)), 2);
}

void tst_SheetPrinter::sheetNumbersMatchTheCount()
{
    // 41 lines: a 25-character paragraph takes two lines, an empty one a line.
    QStringList paragraphs;
    for (int i = 0; i < 13; ++i) paragraphs << kanji(25) << QString();
    paragraphs << kanji(40) << QString();
    QTextDocument doc;
    doc.setPlainText(paragraphs.join(u'\n'));
    SheetCounter counter(&doc);
    QCOMPARE(counter.lines(), 13 * 3 + 3);
    QCOMPARE(counter.sheets(), 3);
    const QList<Glyph> all = readGlyphs(write(doc, true));
    for (int page = 0; page < 3; ++page) QCOMPARE(marginText(all, page), u"原稿.rtf%1/3"_s.arg(page + 1));
    QVERIFY(marginText(all, 3).isEmpty());

    // Another size, another count.
    const QList<Glyph> small = readGlyphs(write(doc, false, {10, 20}));
    counter.setSize({10, 20});
    QCOMPARE(counter.sheets(), 5);
    QCOMPARE(marginText(small, 4), u"原稿.rtf5/5"_s);
    QVERIFY(marginText(small, 5).isEmpty());
}

// Sheets drawn by SheetPrinter itself on A4 whose whole page is the area, so that the page's
// edge is the area's.
static QString writeWholePage(const QTextDocument &doc, const SheetPrinter::Options &options, const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(PreviewPrinter::kPdfDpi);
    SheetPrinter sheets;
    if (!sheets.layout(doc, options, QRectF(0, 0, writer.width(), writer.height()))) return {};
    QPainter painter(&writer);
    for (int sheet = 0; sheet < sheets.sheetCount(); ++sheet) {
        if (sheet > 0) writer.newPage();
        sheets.paintSheet(painter, sheet);
    }
    return painter.end() ? path : QString();
}

void tst_SheetPrinter::everySizeKeepsItsFrameAndMarginOnThePage_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // The least and the most of each that a sheet may have, and the usual one.
    const QList<SheetSize> sizes = {{1, 1}, {1, 200}, {200, 1}, {200, 200}, {2, 3}, {20, 20}};
    for (const bool vertical : {true, false})
        for (const SheetSize size : sizes)
            QTest::addRow("%s %dx%d", vertical ? "縦書き" : "横書き", size.rows, size.columns)
                << vertical << size.rows << size.columns;
}

void tst_SheetPrinter::everySizeKeepsItsFrameAndMarginOnThePage()
{
    QFETCH(bool, vertical);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QTextDocument doc;
    doc.setPlainText(u"原稿用紙"_s);
    const QString name = u"/somewhere/短編の第三稿（直し入り）.rtf"_s;
    const SheetPrinter::Options usual{{20, 20}, {}, vertical, name};
    const QList<CharBox> usualBoxes = readBoxes(writeWholePage(doc, usual, m_dir->filePath(u"usual.pdf"_s)));
    const auto usualLabel = std::find_if(usualBoxes.begin(), usualBoxes.end(),
                                         [](const CharBox &b) { return !b.font.contains(u"Mincho"_s); });
    QVERIFY(usualLabel != usualBoxes.end());
    const double normal = usualLabel->size;
    QVERIFY2(normal >= 6 && normal <= 14, qPrintable(QString::number(normal)));

    const SheetPrinter::Options options{{rows, columns}, {}, vertical, name};
    const QString path = writeWholePage(doc, options, m_dir->filePath(u"sized.pdf"_s));
    QVERIFY(!path.isEmpty());
    const QList<PageExtent> pages = readPages(path);
    const QList<CharBox> boxes = readBoxes(path);
    QVERIFY(!pages.isEmpty());
    for (int page = 0; page < pages.size(); ++page) {
        const QRectF paper(QPointF(0, 0), pages[page].size);
        const QRectF frame = pages[page].drawn;
        const auto rect = [](const QRectF &r) {
            return u"%1 %2 %3 %4"_s.arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
        };
        QVERIFY2(!frame.isEmpty() && paper.contains(frame), qPrintable(rect(frame) + u" on "_s + rect(paper)));
        // The file name at the left, the sheet number at the right: each at the usual sheet's
        // size, on the page, under the frame, and apart from each other.
        QRectF nameBox, numberBox;
        QString number;
        for (const CharBox &b : boxes) {
            if (b.page != page || b.font.contains(u"Mincho"_s) || QChar::isSpace(b.code)) continue;
            QVERIFY2(qAbs(b.size - normal) < normal * 0.02, qPrintable(u"%1 pt, %2 on the usual sheet"_s.arg(b.size).arg(normal)));
            QVERIFY2(paper.contains(b.box), qPrintable(rect(b.box)));
            QVERIFY2(b.box.top() >= frame.bottom() - 0.01, qPrintable(rect(b.box) + u" under "_s + rect(frame)));
            // The name has no digits and no slash.
            if (b.code == U'/' || (b.code >= U'0' && b.code <= U'9')) {
                numberBox |= b.box;
                number += QChar(b.code);
            } else {
                nameBox |= b.box;
            }
        }
        QCOMPARE(number, u"%1/%2"_s.arg(page + 1).arg(pages.size()));
        QVERIFY2(!nameBox.isNull(), "no file name");
        QVERIFY2(nameBox.right() < numberBox.left(), qPrintable(rect(nameBox) + u" against "_s + rect(numberBox)));
    }
}

void tst_SheetPrinter::cancelledLayoutLeavesNoSheets()
{
    QTextDocument doc;
    doc.setPlainText(QStringList(500, kanji(30)).join(u'\n'));
    PreviewPrinter printer;
    printer.Setup.Mode = PrintMode::Sheets;
    int calls = 0;
    printer.progress = [&](int done, int total) {
        ++calls;
        return done < total / 2;
    };
    const QString path = m_dir->filePath(u"stopped.pdf"_s);
    QVERIFY(!printer.writePdf(doc, path));
    QVERIFY(calls >= 2);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(printer.pageCount(), 0);
}

QTEST_MAIN(tst_SheetPrinter)
#include "tst_sheetprinter.moc"
