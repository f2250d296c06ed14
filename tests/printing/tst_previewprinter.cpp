// Pages as they come out of the printer's layout, written as PDF and read back with
// poppler's pdftotext and pdftoppm, and with MuPDF (python3-fitz) where every drawn character
// counts: the text complete and in order, each line on one page once, page numbers where they
// belong, margins, header and footer, the document's own formatting, and fonts embedded as
// subsets.
#include "base/error.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "printing/previewprinter.h"
#include "richtext/annotations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

// Filled by readPdf from one <word> element of pdftotext's output. The box holds the font's height
// as pdftotext reports it, not the ink, so the tests compare its edges with a tolerance.
struct Word {
    QRectF box; // points, from the sheet's top left
    QString text;
};
struct Page {
    QSizeF size;
    QList<Word> words;
    // Joins the words with nothing between them: blanks and line breaks are lost, so "1 Page " on
    // the sheet reads as "1Page" here.
    QString text() const
    {
        QString all;
        for (const Word &w : words) all += w.text;
        return all;
    }
};

// The words of every page with their boxes, as pdftotext -bbox gives them.
QList<Page> readPdf(const QString &path)
{
    QProcess p;
    p.start(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});
    // A reader that fails or takes over a minute gives an empty list, the same as a file without
    // pages. Callers check the list's size before they index into it.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // The raw strings carry the delimiter "re" because the patterns themselves contain )" which
    // would end a plain raw string early.
    static const QRegularExpression page(uR"re(<page width="([\d.]+)" height="([\d.]+)">)re"_s);
    static const QRegularExpression word(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    QList<Page> pages;
    // Cutting at the closing tag leaves one page to a part, so the words found in a part belong to
    // the page size found in it. What follows the last page has no opening tag and is skipped
    // below.
    const QStringList parts = html.split(u"</page>"_s);
    for (const QString &part : parts) {
        const QRegularExpressionMatch m = page.match(part);
        if (!m.hasMatch()) continue;
        Page pg;
        pg.size = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        for (auto it = word.globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch w = it.next();
            QString text = w.captured(5);
            text.replace(u"&amp;"_s, u"&"_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s);
            pg.words.append({QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                    QPointF(w.captured(3).toDouble(), w.captured(4).toDouble())),
                             text});
        }
        pages.append(pg);
    }
    return pages;
}

const QString kPython = u"/usr/bin/python3"_s;
// TOVI_TEST_DATA is a string literal set by the build, joined to the file name at compile time.
const QString kReader = QStringLiteral(TOVI_TEST_DATA "/pdfglyphs.py");

// One character as the PDF draws it: pdftotext drops a character drawn twice at one place, and
// one drawn in a margin and clipped away is still text in the file.
struct Drawn {
    // Counted from 0, unlike the printed page number; messages and comparisons with pageCount()
    // add 1.
    int page;
    QChar ch;
    QPointF origin; // points, from the sheet's top left; y is the baseline
    QString font;
};

// Runs the reader script's "chars" command, which prints one character to a line. An empty list
// stands for a failed run as well as for a file with no text.
QList<Drawn> drawnCharacters(const QString &path)
{
    QProcess p;
    p.start(kPython, {kReader, u"chars"_s, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QList<Drawn> drawn;
    // Fields by position: page, character code in decimal, x, y of the baseline, and the font name
    // from the tenth on. The name comes last and is joined again because it may hold blanks
    // itself. The fields between are not used here.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Also drops the empty piece that split leaves after the final line feed.
        if (f.size() < 10) continue;
        drawn.append({f[0].toInt(), QChar(char16_t(f[1].toUInt())), QPointF(f[2].toDouble(), f[3].toDouble()),
                      QString::fromUtf8(f.mid(9).join(' '))});
    }
    return drawn;
}

// The characters of the document's text (the mincho face; page numbers are in a gothic one)
// within a column of the text area, in reading order: page by page, line by line, left to
// right. Each must lie inside the text area of the start settings, one inch in from every edge.
QString readingOrder(QList<Drawn> drawn, double left = 0, double right = 1e9)
{
    // The column takes its left bound but not its right one, so two calls that meet at 306 share
    // no character and miss none between them.
    drawn.removeIf([&](const Drawn &d) {
        return !d.font.contains(u"Mincho"_s) || d.origin.x() < left || d.origin.x() >= right;
    });
    std::sort(drawn.begin(), drawn.end(), [](const Drawn &a, const Drawn &b) {
        if (a.page != b.page) return a.page < b.page;
        // Baselines within half a point count as one line, and x decides there; otherwise rounding
        // in the PDF could shuffle characters of the same line.
        if (qAbs(a.origin.y() - b.origin.y()) > 0.5) return a.origin.y() < b.origin.y();
        return a.origin.x() < b.origin.x();
    });
    QString text;
    for (const Drawn &d : drawn) {
        // The bounds are 72 and 612 - 72 = 540 across, 72 and 792 - 72 = 720 down, with half a
        // point of slack on three sides. The message is returned in place of the text, so the
        // caller's comparison cannot succeed.
        if (d.origin.x() < 71.5 || d.origin.x() > 540.5 || d.origin.y() < 72 || d.origin.y() > 720.5)
            return u"%1 outside the text area at %2,%3 on page %4"_s.arg(d.ch).arg(d.origin.x()).arg(d.origin.y()).arg(d.page + 1);
        text += d.ch;
    }
    return text;
}

// Where two texts part, for a failure message.
QString difference(const QString &actual, const QString &expected)
{
    // Ends at the first character that differs, or at the shorter text's length when one is the
    // beginning of the other; then the shorter side shows as "".
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    // The two excerpts go in with one arg call, which replaces both places at once: a percent sign
    // with a digit in the first excerpt is not taken for a place to fill.
    return u"%1 characters read, %2 expected; from character %3: read \"%4\", expected \"%5\""_s.arg(actual.size())
        .arg(expected.size())
        .arg(i)
        .arg(actual.mid(i, 30), expected.mid(i, 30));
}

// From 8 to 36 characters long, so that different runs of them end at different places in a line.
// Callers pick by an index modulo 4, which has to follow the array's size.
const QString kSentences[] = {u"吾輩は猫である。"_s, u"名前はまだ無い。"_s, u"どこで生れたかとんと見当がつかぬ。"_s,
                              u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"_s};

// The paragraphs "第0001段…" so that order and completeness can be read back.
QString numberedText(int paragraphs)
{
    // Each paragraph has 40 characters. At 12 points and full width that is 480 points, a little
    // more than the 468 of the start text area. Numbers are padded to four digits, so lengths stay
    // equal up to 9999 paragraphs.
    QStringList lines;
    for (int i = 1; i <= paragraphs; ++i)
        lines << u"第%1段。吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"_s.arg(i, 4, 10, QChar(u'0'));
    return lines.join(u'\n');
}

// The page number's words ("3", "Page") on a page, or none.
QList<Word> pageNumberWords(const Page &page, int number)
{
    // Looks for the two words side by side, so a lone digit elsewhere on the page is not taken for
    // the page number. A number printed twice gives four words, a missing one none, and callers
    // compare the count with 2.
    QList<Word> found;
    for (qsizetype i = 0; i + 1 < page.words.size(); ++i)
        if (page.words[i].text == QString::number(number) && page.words[i + 1].text == u"Page")
            found << page.words[i] << page.words[i + 1];
    return found;
}

} // namespace

// Qt Test calls the private slots itself: initTestCase once, then init and cleanup around each
// test and each row of its data. A function ending in _data fills the rows for the test of the
// same name. Every row thus works in a folder of its own.
class tst_PreviewPrinter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void longDocumentComesOutWholeAndInOrder();
    void emptyDocumentIsOnePageWithItsNumber();
    void marginsMakeTheTextArea_data();
    void marginsMakeTheTextArea();
    void headerFooterAndPageNumberPlaces_data();
    void headerFooterAndPageNumberPlaces();
    void landscapeSheet();
    void formattingIsKeptOnThePage();
    void rubyIsPrintedAboveItsBase();
    void progressAndCancel();
    void documentIsNotTouched();
    void everyLineOnOnePageOnce_data();
    void everyLineOnOnePageOnce();
    void tableRowsSplitOverPagesOnce();
    void fontsAreEmbeddedAsSubsets_data();
    void fontsAreEmbeddedAsSubsets();

private:
    // Writes the document into the test's folder and returns the path, or an empty string when
    // writePdf returns false. An Error thrown by the printer passes through.
    QString pdf(const QTextDocument &doc, PreviewPrinter &printer, const QString &name = u"out.pdf"_s);
    // Holds a folder only between init and cleanup; pdf() uses it without asking, so it may be
    // called from a running test only. Optional, since a QTemporaryDir makes its folder on
    // construction and each test needs a new one.
    std::optional<QTemporaryDir> m_dir;
};

void tst_PreviewPrinter::initTestCase()
{
    // A skip in initTestCase skips all tests of the class, not this function alone.
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    // The documents ask for ＭＳ 明朝, while the checks look for "Mincho" in the PDF's font names, so
    // the face that stands in for that name matters to them.
    installJapaneseFontSubstitutes();
}

void tst_PreviewPrinter::init()
{
    // The folder has to exist before its path is handed to Settings. Pointing the storage there
    // keeps settings saved on the machine out of the tests.
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->filePath(u"settings"_s));
}

void tst_PreviewPrinter::cleanup()
{
    // Settings let go of the folder before it is deleted with the PDFs in it; the other way round
    // they would still point to a folder that is gone.
    Settings::setStorageFolder({});
    m_dir.reset();
}

QString tst_PreviewPrinter::pdf(const QTextDocument &doc, PreviewPrinter &printer, const QString &name)
{
    // A test that writes two documents passes different names, or the second would go to the first
    // one's path.
    const QString path = m_dir->filePath(name);
    if (!printer.writePdf(doc, path)) return {};
    return path;
}

void tst_PreviewPrinter::longDocumentComesOutWholeAndInOrder()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"ＭＳ 明朝"_s, 12));
    const QString text = numberedText(1500);
    doc.setPlainText(text);
    PreviewPrinter printer;
    const QList<Page> pages = readPdf(pdf(doc, printer));
    // Also stops the test when the PDF could not be read and the list is empty.
    QVERIFY(pages.size() >= 30);
    QCOMPARE(pages.size(), printer.pageCount());

    QString all;
    for (int i = 0; i < pages.size(); ++i) {
        const Page &page = pages[i];
        QCOMPARE(page.size, QSizeF(612, 792)); // letter, no printer here
        // "N Page " at the bottom right: its top 0.75 inch above the bottom edge, its end
        // (the trailing blank included) at the right margin.
        const QList<Word> number = pageNumberWords(page, i + 1);
        // Exactly two: the number is there, is this page's own, and is printed once.
        QCOMPARE(number.size(), 2);
        QVERIFY2(qAbs(number[0].box.top() - 738) < 1.5, qPrintable(QString::number(number[0].box.top())));
        // The box ends with the "e" of "Page". The trailing blank is no part of the word but takes
        // its width before the margin at 540, so the box must end short of it.
        QVERIFY(number[1].box.right() < 540 && number[1].box.right() > 530);
        // Everything else is text, inside the text area.
        QString pageText;
        for (const Word &w : page.words) {
            // The text area ends at 792 - 72 = 720 and the number's top is at 738, so 735 parts
            // the two.
            if (w.box.top() > 735) continue; // the page number
            QVERIFY2(w.box.left() >= 71.5 && w.box.right() <= 540.5 && w.box.top() >= 71.5 && w.box.bottom() <= 720.5,
                     qPrintable(w.text));
            pageText += w.text;
        }
        all += pageText;
    }
    QString expected = text;
    // The words were joined without line feeds, so the paragraph ends have to go from the expected
    // text too.
    expected.remove(u'\n');
    QCOMPARE(all, expected);
}

void tst_PreviewPrinter::emptyDocumentIsOnePageWithItsNumber()
{
    QTextDocument doc;
    PreviewPrinter printer;
    const QList<Page> pages = readPdf(pdf(doc, printer));
    QCOMPARE(pages.size(), 1);
    // The number and nothing else: even without a character to lay out, a page is made and
    // counted.
    QCOMPARE(pages[0].text(), u"1Page"_s);
}

void tst_PreviewPrinter::marginsMakeTheTextArea_data()
{
    QTest::addColumn<int>("units"); // PageUnits
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("right");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<QRectF>("area"); // points
    QTest::newRow("start values") << int(PageUnits::Inches) << 1.0 << 1.0 << 1.0 << 1.0 << QRectF(72, 72, 468, 648);
    QTest::newRow("two inches each") << int(PageUnits::Inches) << 2.0 << 2.0 << 2.0 << 2.0 << QRectF(144, 144, 324, 504);
    // Worked out: 0.5 and 3 inches are 36 and 216 points, which leave 612 - 36 - 216 = 360 across;
    // 1.5 and 1 inches are 108 and 72, which leave 792 - 108 - 72 = 612 down.
    QTest::newRow("uneven") << int(PageUnits::Inches) << 0.5 << 1.5 << 3.0 << 1.0 << QRectF(36, 108, 360, 612);
    QTest::newRow("centimetres") << int(PageUnits::Centimetres) << 2.54 << 5.08 << 2.54 << 2.54 << QRectF(72, 144, 468, 576);
    // Two margins of 5 inches need 720 points and the sheet has 612. The left margin is kept at
    // 360, and the width is held at 72 instead of going below zero.
    QTest::newRow("margins wider than the sheet keep an inch of text")
        << int(PageUnits::Inches) << 5.0 << 1.0 << 5.0 << 1.0 << QRectF(72 * 5, 72, 72, 648);
}

void tst_PreviewPrinter::marginsMakeTheTextArea()
{
    QFETCH(int, units);
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(double, right);
    QFETCH(double, bottom);
    QFETCH(QRectF, area);
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"ＭＳ 明朝"_s, 12));
    doc.setPlainText(numberedText(600));
    PreviewPrinter wide;
    PreviewPrinter printer;
    // The table carries the enumerators as int, which Qt Test can store without a registered type,
    // so they are cast back here.
    printer.Setup.Units = PageUnits(units);
    TextOptions &t = printer.Setup.TextOptions;
    t.MarginLeft = left;
    t.MarginTop = top;
    t.MarginRight = right;
    t.MarginBottom = bottom;
    // The number stands below the text area and would stretch the rectangle measured further down.
    t.PrintPageNumber = PageNumberPosition::None;
    const QList<Page> pages = readPdf(pdf(doc, printer));
    QVERIFY(!pages.isEmpty());
    // One rectangle around the words of all pages: a single word outside the area on any page
    // pushes it over a bound.
    QRectF used;
    for (const Page &p : pages)
        for (const Word &w : p.words) used = used.isNull() ? w.box : used.united(w.box);
    // The text fills its area's width and stays inside it.
    QVERIFY2(used.left() >= area.left() - 0.5 && used.right() <= area.right() + 0.5 && used.top() >= area.top() - 0.5 &&
                 used.bottom() <= area.bottom() + 0.5,
             qPrintable(u"%1,%2 %3x%4"_s.arg(used.left()).arg(used.top()).arg(used.width()).arg(used.height())));
    // Staying inside is not enough, as text in a corner would pass too. The left edge must be met
    // closely; the top may lie lower by up to 14 points, and the right edge may fall short by
    // about one 12-point character.
    QVERIFY(used.left() < area.left() + 2);
    QVERIFY(used.top() < area.top() + 14);
    QVERIFY(used.right() > area.right() - 14);
    // A smaller area means more pages.
    wide.Setup.TextOptions.PrintPageNumber = PageNumberPosition::None;
    const int startPages = int(readPdf(pdf(doc, wide, u"start.pdf"_s)).size());
    // The row with the start values has the full 468 x 648 and must give the same page count; the
    // 1 taken off keeps rounding from sending it to the other branch. The other rows have less
    // room.
    if (area.width() * area.height() < 468 * 648 - 1) QVERIFY(pages.size() > startPages);
    else QCOMPARE(int(pages.size()), startPages);
}

void tst_PreviewPrinter::headerFooterAndPageNumberPlaces_data()
{
    QTest::addColumn<int>("position"); // PageNumberPosition
    QTest::addColumn<int>("numberAlign");
    QTest::addColumn<QString>("numberText");
    QTest::addColumn<int>("headerAlign");
    QTest::addColumn<int>("footerAlign");
    // The expected places of the three lines: left edge, or right edge when right-aligned,
    // or centre; and the top.
    QTest::newRow("number at the bottom, header left, footer centred")
        << int(PageNumberPosition::Bottom) << int(LineAlign::Right) << u"%d Page "_s << int(LineAlign::Left)
        << int(LineAlign::Center);
    QTest::newRow("number on top, left; header right, footer right")
        << int(PageNumberPosition::Top) << int(LineAlign::Left) << u"- %d -"_s << int(LineAlign::Right)
        << int(LineAlign::Right);
    QTest::newRow("no number") << int(PageNumberPosition::None) << int(LineAlign::Right) << u"%d Page "_s
                               << int(LineAlign::Center) << int(LineAlign::Left);
}

void tst_PreviewPrinter::headerFooterAndPageNumberPlaces()
{
    QFETCH(int, position);
    QFETCH(int, numberAlign);
    QFETCH(QString, numberText);
    QFETCH(int, headerAlign);
    QFETCH(int, footerAlign);
    QTextDocument doc;
    // Short enough for one page, so each of the three lines occurs once at most.
    doc.setPlainText(u"本文"_s);
    PreviewPrinter printer;
    TextOptions &t = printer.Setup.TextOptions;
    t.Header = u"原稿ヘッダー"_s;
    t.Footer = u"フッター文"_s;
    t.HeaderMargin = 0.5;
    t.FooterMargin = 0.5; // the footer 0.5 inch above the bottom edge
    t.HeaderAlign = LineAlign(headerAlign);
    t.FooterAlign = LineAlign(footerAlign);
    t.PrintPageNumber = PageNumberPosition(position);
    t.PageNumAlign = LineAlign(numberAlign);
    t.PageNumText = numberText;
    const QList<Page> pages = readPdf(pdf(doc, printer));
    QCOMPARE(pages.size(), 1);
    // Compares whole words, so the texts looked for must hold no blank: "- 1 -" is found as "-",
    // "1" and "-". The first match wins, which makes the dash found the left one.
    const auto find = [&](const QString &text) -> std::optional<QRectF> {
        for (const Word &w : pages[0].words)
            if (w.text == text) return w.box;
        return std::nullopt;
    };
    // The edges are those of the start margins: 72 on the left, 612 - 72 = 540 on the right and
    // 306 in the middle. The height refers to the line's top, for the footer as well: half an inch
    // of margin puts it at 792 - 36 = 756.
    const auto checkPlace = [](const QRectF &box, LineAlign align, double top) {
        if (qAbs(box.top() - top) > 1.5) return false;
        switch (align) {
        case LineAlign::Left: return qAbs(box.left() - 72) < 1.5;
        case LineAlign::Right: return qAbs(box.right() - 540) < 1.5;
        case LineAlign::Center: return qAbs(box.center().x() - 306) < 1.5;
        }
        return false;
    };
    const std::optional<QRectF> header = find(u"原稿ヘッダー"_s);
    const std::optional<QRectF> footer = find(u"フッター文"_s);
    // Has to come before the two checks below, which read the optionals.
    QVERIFY(header && footer);
    QVERIFY2(checkPlace(*header, LineAlign(headerAlign), 36), qPrintable(QString::number(header->left())));
    QVERIFY2(checkPlace(*footer, LineAlign(footerAlign), 792 - 36), qPrintable(QString::number(footer->left())));
    const std::optional<QRectF> number = find(u"1"_s);
    if (PageNumberPosition(position) == PageNumberPosition::None) {
        QVERIFY(!number);
        QVERIFY(!find(u"Page"_s));
        return;
    }
    QVERIFY(number);
    // The number follows the header's or the footer's margin: with 0.5 inch its top is at 36 or
    // 756, against 738 at the bottom with the start settings.
    QVERIFY(qAbs(number->top() - (PageNumberPosition(position) == PageNumberPosition::Top ? 36 : 792 - 36)) < 1.5);
    if (LineAlign(numberAlign) == LineAlign::Left) {
        // "- 1 -": the first dash at the left margin.
        const std::optional<QRectF> dash = find(u"-"_s);
        QVERIFY(dash && qAbs(dash->left() - 72) < 1.5);
    }
}

void tst_PreviewPrinter::landscapeSheet()
{
    QTextDocument doc;
    doc.setPlainText(numberedText(100));
    PreviewPrinter portrait;
    PreviewPrinter landscape;
    landscape.Setup.Orientation = QPageLayout::Landscape;
    const QList<Page> tall = readPdf(pdf(doc, portrait, u"p.pdf"_s));
    const QList<Page> wide = readPdf(pdf(doc, landscape, u"l.pdf"_s));
    QVERIFY(!tall.isEmpty() && !wide.isEmpty());
    // The letter sheet with its sides exchanged.
    QCOMPARE(wide[0].size, QSizeF(792, 612));
    QVERIFY(wide.size() > tall.size()); // fewer lines to a page, and each line fits whole
    QVERIFY(pageNumberWords(wide[0], 1).size() == 2);
    // 612 - 54 = 558: the same 0.75 inch above the bottom edge as on the upright sheet.
    QVERIFY(qAbs(pageNumberWords(wide[0], 1)[0].box.top() - (612 - 54)) < 1.5);
}

void tst_PreviewPrinter::formattingIsKeptOnThePage()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"ＭＳ 明朝"_s, 10));
    QTextCursor c(&doc);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    // None of the three paragraphs has a blank in it, so each can be read back as one word with
    // one box.
    c.insertText(u"赤い文字の段落"_s, red);
    QTextBlockFormat indented;
    indented.setLeftMargin(96); // an inch on a 96-dpi screen
    QTextCharFormat big;
    big.setFontPointSize(24);
    c.insertBlock(indented, big);
    c.insertText(u"大きい字の段落"_s);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // The empty character format is needed: a block inserted without one would carry on with the
    // 24 points of the paragraph before.
    c.insertBlock(centred, QTextCharFormat());
    c.insertText(u"中央"_s);

    PreviewPrinter printer;
    const QString path = pdf(doc, printer);
    const QList<Page> pages = readPdf(path);
    QCOMPARE(pages.size(), 1);
    // Gives a null rectangle for a word that is not there, checked for all three before their
    // places are compared.
    const auto box = [&](const QString &text) {
        for (const Word &w : pages[0].words)
            if (w.text == text) return w.box;
        return QRectF();
    };
    const QRectF first = box(u"赤い文字の段落"_s);
    const QRectF second = box(u"大きい字の段落"_s);
    const QRectF third = box(u"中央"_s);
    QVERIFY(!first.isNull() && !second.isNull() && !third.isNull());
    QVERIFY(qAbs(first.left() - 72) < 1.5);
    // The indent of 96 screen pixels becomes 72 points on paper, added to the margin of 72.
    QVERIFY2(qAbs(second.left() - 144) < 1.5, qPrintable(QString::number(second.left())));
    QVERIFY(second.height() > first.height() * 2); // 24 points against 10
    QVERIFY(qAbs(third.center().x() - 306) < 1.5);

    // The red paragraph is red on the page.
    QProcess render;
    // 144 dpi makes two pixels of each point, which the counting below relies on. With -singlefile
    // the name gets no page number, so the picture is page.png.
    render.start(u"pdftoppm"_s, {u"-r"_s, u"144"_s, u"-png"_s, u"-singlefile"_s, path, m_dir->filePath(u"page"_s)});
    QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);
    const QImage image(m_dir->filePath(u"page.png"_s));
    QVERIFY(!image.isNull());
    const auto count = [&](const QRectF &points, auto pred) {
        const QRectF area(points.topLeft() * 2, points.size() * 2); // 144 dpi
        int n = 0;
        for (int y = int(area.top()); y <= int(area.bottom()); ++y)
            for (int x = int(area.left()); x <= int(area.right()); ++x)
                if (pred(image.pixelColor(x, y))) ++n;
        return n;
    };
    // Both tests take full colour only. The smoothed edges of a letter are mixed with the white of
    // the paper and, when pale, count neither as red nor as dark.
    const auto reddish = [](const QColor &p) { return p.red() > 180 && p.green() < 90 && p.blue() < 90; };
    const auto dark = [](const QColor &p) { return p.red() < 90 && p.green() < 90 && p.blue() < 90; };
    QVERIFY(count(first, reddish) > 20);
    // Checked in both directions: the red text has no black in it, and the red has not run on into
    // the next paragraph.
    QCOMPARE(count(first, dark), 0);
    QVERIFY(count(second, dark) > 20);
    QCOMPARE(count(second, reddish), 0);
}

// The reading is text on the page, above the base's first two characters and smaller.
void tst_PreviewPrinter::rubyIsPrintedAboveItsBase()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"ＭＳ 明朝"_s, 12));
    QTextCursor c(&doc);
    c.insertText(u"一行目"_s);
    c.insertBlock();
    c.insertText(u"漢字と仮名"_s);
    // Selects the first two characters of the second paragraph, 漢字, as the base for the reading.
    c.setPosition(doc.findBlockByNumber(1).position());
    c.setPosition(c.position() + 2, QTextCursor::KeepAnchor);
    annotation::Ruby ruby;
    ruby.reading = u"かんじ"_s;
    annotation::applyRuby(c, ruby);

    PreviewPrinter printer;
    const QList<Page> pages = readPdf(pdf(doc, printer));
    QCOMPARE(pages.size(), 1);
    QRectF base, reading;
    QString readingText;
    // The small kana may come out as one word or several, so each word that begins with one of
    // them is added to the reading. No other word on the page begins with any of the three.
    for (const Word &w : pages[0].words) {
        if (w.text == u"漢字と仮名") base = w.box;
        else if (!w.text.isEmpty() && u"かんじ"_s.contains(w.text.at(0))) {
            reading = reading.isNull() ? w.box : reading.united(w.box);
            readingText += w.text;
        }
    }
    QVERIFY(!base.isNull());
    QCOMPARE(readingText, u"かんじ"_s);
    // The boxes hold each font's whole height: the reading's middle stands above the base's top.
    QVERIFY2(reading.center().y() < base.top(), qPrintable(u"%1 %2"_s.arg(reading.center().y()).arg(base.top())));
    QVERIFY2(reading.left() >= base.left() - 1, qPrintable(u"%1 %2 %3 %4"_s.arg(reading.left()).arg(reading.right()).arg(base.left()).arg(base.right())));
    // The base is two of five characters of equal width, so the reading must end within two fifths
    // of the line: 24 of 60 points at size 12, and one point of slack.
    QVERIFY(reading.right() <= base.left() + base.width() * 2 / 5 + 1);
    QVERIFY(reading.height() < base.height() * 0.7);
}

void tst_PreviewPrinter::progressAndCancel()
{
    QTextDocument doc;
    doc.setPlainText(numberedText(2000));
    PreviewPrinter printer;
    QList<std::pair<int, int>> calls;
    // Returning true lets the printer go on, false stops it.
    printer.progress = [&](int done, int total) {
        calls.append({done, total});
        return true;
    };
    QVERIFY(!pdf(doc, printer).isEmpty());
    QVERIFY(calls.size() > 10);
    // The layout comes first, counted in paragraphs, then the pages, one call each.
    QCOMPARE(calls.first().second, 2000);
    // After the run the last call has done equal to total, and both are the number of pages.
    QCOMPARE(calls.last(), std::make_pair(printer.pageCount(), printer.pageCount()));
    // The count has to rise only while the total stays the same; where layout gives way to
    // painting, the total changes and the count starts anew.
    for (qsizetype i = 1; i < calls.size(); ++i)
        if (calls[i].second == calls[i - 1].second) QVERIFY(calls[i].first > calls[i - 1].first);

    // Stopped during the layout: nothing more is painted.
    int seen = 0;
    // Says yes twice and no at the third call. That seen is still 3 afterwards shows the printer
    // did not ask again after the refusal.
    printer.progress = [&](int, int) { return ++seen < 3; };
    const QString path = m_dir->filePath(u"stopped.pdf"_s);
    QVERIFY(!printer.writePdf(doc, path));
    QCOMPARE(seen, 3);
    QCOMPARE(printer.pageCount(), 0);
    QVERIFY(!QFile::exists(path)); // no half-written PDF left behind

    // A place that cannot take the file.
    printer.progress = {};
    // A folder under the file's name: it cannot be opened for writing, whatever the user's rights.
    QVERIFY(QDir().mkpath(m_dir->filePath(u"taken.pdf"_s)));
    // Stays empty if nothing is thrown, so the comparison below fails in that case too.
    QString message;
    try {
        printer.writePdf(doc, m_dir->filePath(u"taken.pdf"_s));
    } catch (const Error &e) {
        message = e.message();
    }
    QCOMPARE(message, u"ファイル %1 を作成できません"_s.arg(m_dir->filePath(u"taken.pdf"_s)));
}

void tst_PreviewPrinter::documentIsNotTouched()
{
    QTextDocument doc;
    doc.setPlainText(numberedText(300));
    // Margins of 6 on the root frame give the test a value that the printer's own page margins
    // would replace if they were set on this document.
    QTextFrameFormat root = doc.rootFrame()->frameFormat();
    root.setLeftMargin(6);
    root.setRightMargin(6);
    doc.rootFrame()->setFrameFormat(root);
    // Setting the text and the frame format are edits themselves, so the undo steps and the
    // modified mark are cleared after them and the revision is read last. Qt promises a higher
    // revision on an edit only for a document that is not modified.
    doc.clearUndoRedoStacks();
    doc.setModified(false);
    const int revision = doc.revision();
    const QString text = doc.toPlainText();
    PreviewPrinter printer;
    QVERIFY(!pdf(doc, printer).isEmpty());
    // The const reference is no proof by itself, since a const QTextDocument still hands out its
    // root frame and layout for writing.
    QCOMPARE(doc.revision(), revision);
    QVERIFY(!doc.isModified());
    QCOMPARE(doc.toPlainText(), text);
    QCOMPARE(doc.rootFrame()->frameFormat().leftMargin(), 6.0);
    QCOMPARE(doc.availableUndoSteps(), 0);
}

void tst_PreviewPrinter::everyLineOnOnePageOnce_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("paragraphs");
    // Paragraphs of one line up to several, so that many a page begins with a paragraph whose
    // first line did not fit below the page before, and long ones run over several pages.
    QTest::newRow("10 pt") << 10.0 << 600;
    QTest::newRow("14 pt") << 14.0 << 600;
    QTest::newRow("20 pt") << 20.0 << 150;
    // At this size 468 points hold six full-width characters, so even a single sentence takes
    // several lines.
    QTest::newRow("72 pt") << 72.0 << 20;
}

void tst_PreviewPrinter::everyLineOnOnePageOnce()
{
    QFETCH(double, points);
    QFETCH(int, paragraphs);
    QString text;
    QStringList lines;
    for (int i = 1; i <= paragraphs; ++i) {
        QString paragraph = u"第%1段。"_s.arg(i, 4, 10, QChar(u'0'));
        // From none to six sentences: paragraph 7 is its label alone, paragraph 8 adds sentence 0,
        // and paragraph 13 adds 1, 2, 3, 0, 1, 2. The label makes each paragraph different, so a
        // line lost or doubled shows up in the comparison.
        for (int k = 0; k < i % 7; ++k) paragraph += kSentences[(i + k) % 4];
        lines << paragraph;
        text += paragraph;
    }
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"ＭＳ 明朝"_s, 12));
    doc.setPlainText(lines.join(u'\n'));
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    QTextCharFormat size;
    size.setFontPointSize(points);
    // The size is set on the characters, not as the default font, which stays at 12 points.
    all.mergeCharFormat(size);
    PreviewPrinter printer;
    const QString path = pdf(doc, printer);
    const QList<Drawn> drawn = drawnCharacters(path);
    QVERIFY(!drawn.isEmpty());
    const QString read = readingOrder(drawn);
    QVERIFY2(read == text, qPrintable(difference(read, text)));
    // Every line starts at the left margin, those drawn one by one as much as Qt's.
    QHash<std::pair<int, int>, double> lineStart;
    for (const Drawn &d : drawn) {
        if (!d.font.contains(u"Mincho"_s)) continue;
        // The baseline in quarter points serves as the line's key, so that small differences
        // within a line mostly fall together: 100.1 and 100.0 both give 400.
        const std::pair<int, int> line(d.page, qRound(d.origin.y() * 4));
        lineStart[line] = std::min(lineStart.value(line, 1e9), d.origin.x());
    }
    for (double x : std::as_const(lineStart)) QVERIFY2(qAbs(x - 72) < 0.5, qPrintable(QString::number(x)));
    // Ties the last page with text on it to the printer's count, so no blank page follows.
    QCOMPARE(drawn.last().page + 1, printer.pageCount());
}

void tst_PreviewPrinter::tableRowsSplitOverPagesOnce()
{
    // Two columns of cells of one to five sentences, some of two paragraphs: rows break over
    // pages at every place in a cell.
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"ＭＳ 明朝"_s, 12));
    QTextCursor c(&doc);
    c.insertText(u"表の前"_s);
    QTextTableFormat format;
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Equal columns across the full width put the border between them at 72 + 468 / 2 = 306, where
    // the text is parted when it is read back.
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 50), QTextLength(QTextLength::PercentageLength, 50)});
    format.setBorder(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    const int rows = 60;
    QTextTable *table = c.insertTable(rows, 2, format);
    // The expected text of each half of the sheet. The lines before and after the table start at
    // the left margin and are short, so they belong to the left half.
    QString columns[2] = {u"表の前"_s, {}};
    for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < 2; ++col) {
            QTextCursor cell = table->cellAt(r, col).firstCursorPosition();
            QString text = u"第%1行%2列。"_s.arg(r + 1, 3, 10, QChar(u'0')).arg(col + 1);
            // The two cells of a row get different lengths: in row 3 the left one has four
            // sentences and the right one (3 + 2) % 5 + 1 = 1. One cell can then go on over a page
            // break after the other has ended.
            for (int k = 0; k <= (r + col * 2) % 5; ++k) text += kSentences[(r + k) % 4];
            cell.insertText(text);
            columns[col] += text;
            if (r % 4 == 3) {
                cell.insertBlock();
                cell.insertText(kSentences[3]);
                columns[col] += kSentences[3];
            }
        }
    }
    // insertTable left this cursor in the first cell; it has to move behind the table, or the
    // closing text would land in the cell.
    c.movePosition(QTextCursor::End);
    c.insertText(u"表の後"_s);
    columns[0] += u"表の後"_s;

    PreviewPrinter printer;
    const QString path = pdf(doc, printer);
    const QList<Drawn> drawn = drawnCharacters(path);
    QVERIFY(printer.pageCount() >= 5);
    for (int col = 0; col < 2; ++col) {
        // Read one column at a time, because sorting by line across the whole sheet would mix the
        // cells that stand side by side.
        const QString read = col == 0 ? readingOrder(drawn, 0, 306) : readingOrder(drawn, 306);
        QVERIFY2(read == columns[col], qPrintable(difference(read, columns[col])));
    }
}

void tst_PreviewPrinter::fontsAreEmbeddedAsSubsets_data()
{
    QTest::addColumn<bool>("sheets");
    QTest::newRow("pages") << false;
    QTest::newRow("原稿用紙") << true;
}

void tst_PreviewPrinter::fontsAreEmbeddedAsSubsets()
{
    QFETCH(bool, sheets);
    QTextDocument doc;
    doc.setDefaultFont(QFont(u"ＭＳ 明朝"_s, 12));
    doc.setPlainText(numberedText(600));
    PreviewPrinter printer;
    // Only the mode differs between the rows, so the same text and the same limits hold for both
    // ways of drawing.
    if (sheets) printer.Setup.Mode = PrintMode::Sheets;
    const QString path = pdf(doc, printer);
    QVERIFY(!path.isEmpty());
    QProcess p;
    p.start(kPython, {kReader, u"fonts"_s, path});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    const QList<QByteArray> fonts = p.readAllStandardOutput().trimmed().split('\n');
    QVERIFY(!fonts.isEmpty());
    for (const QByteArray &line : fonts) {
        // Each line of the "fonts" command is the embedded size in bytes, a blank, and the name,
        // which may hold blanks of its own; hence the cut at the first one.
        const qsizetype space = line.indexOf(' ');
        const qint64 bytes = line.left(space).toLongLong();
        const QString name = QString::fromUtf8(line.mid(space + 1));
        // A subset's name has a tag of six capitals before the font's own.
        QVERIFY2(QRegularExpression(u"^[A-Z]{6}\\+"_s).match(name).hasMatch(), qPrintable(name));
        QProcess match;
        // mid(7) takes off the six letters and the plus sign, and fc-match then names the
        // installed file for the font, whose size is the measure.
        match.start(u"fc-match"_s, {u"--format=%{file}"_s, name.mid(7)});
        QVERIFY(match.waitForFinished(10000));
        const qint64 whole = QFileInfo(QString::fromLocal8Bit(match.readAllStandardOutput())).size();
        // A file that is not found has size 0 and fails here, before the size is used as a limit.
        QVERIFY2(whole > 1'000'000, qPrintable(name)); // the IPA fonts are 6 to 8 MB
        // Some 70 different characters: a few dozen kilobytes, not the font.
        QVERIFY2(bytes > 0 && bytes < whole / 50, qPrintable(u"%1: %2 of %3 bytes"_s.arg(name).arg(bytes).arg(whole)));
    }
}

// Supplies main() with the application object that fonts and text layout need. The moc include
// after it is required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(tst_PreviewPrinter)
#include "tst_previewprinter.moc"
