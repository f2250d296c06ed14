// The text of 原稿用紙 sheet PDFs, read back as their readers do: MuPDF (python3-fitz) and
// poppler (pdftotext, pdffonts). A sheet's text is the manuscript's text of that sheet in reading
// order, a word set down a column is found, nothing reads as U+FFFD, and every font is embedded.
#include "base/fonts.h"
#include "base/settings.h"
#include "markup/sheetlayout.h"
#include "printing/previewprinter.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

const QString kPython = u"/usr/bin/python3"_s;
const QString kReader = QStringLiteral(TOVI_TEST_DATA "/pdfglyphs.py");

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << program << arguments << p.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each page's text as MuPDF puts it together.
QStringList mupdfPages(const QString &path)
{
    return run(kPython, {kReader, u"text"_s, path}).split(u'\f');
}

// A page's text as pdftotext puts it together (pages from 1); raw, in the order the PDF
// holds it.
QString popplerPage(const QString &path, int page, bool raw = false)
{
    QStringList arguments{u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), path, u"-"_s};
    if (raw) arguments.prepend(u"-raw"_s);
    return run(u"pdftotext"_s, arguments);
}

// A page's text without the sheet number under the frame, the line ends, and the half-width
// blanks a reader puts where characters stand apart (the fixture has none of its own).
QString reading(QString page)
{
    static const QRegularExpression number(uR"(^\s*\d+\s*/\s*\d+\s*$)"_s, QRegularExpression::MultilineOption);
    page.remove(number);
    page.remove(QRegularExpression(u"[ \t\n\r\f]"_s));
    return page;
}

// pdftotext writes the full-width blank as a half-width one.
QString withoutFullWidthBlanks(QString s)
{
    s.remove(u'　');
    return s;
}

// The manuscript: dialogue, ー, ……, small kana, 、 and 。 hanging at a line's end, a red
// instruction in 【】, half-width digits, and a paragraph indented with a full-width blank.
// Sheet 1 is full, and sheet 2 starts with the paragraph that holds 電車に乗って.
void buildManuscript(QTextDocument &doc)
{
    QTextCursor c(&doc);
    c.insertText(u"「おはようございます。」と彼は言った。ーーっ、ゃゅょ……どうして？"_s);
    c.insertBlock();
    c.insertText(u"　雨が降っていたので、私たちは駅まで走った。"_s);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    c.insertText(u"【明朝12Q】"_s, red);
    c.insertText(u"第12話は短い。"_s, QTextCharFormat());
    for (int i = 0; i < 14; ++i) {
        c.insertBlock();
        c.insertText(u"　ひとつの段落はここまでで、次の行へ続きます。"_s);
    }
    c.insertBlock();
    c.insertText(u"　そして電車に乗って家に帰りました。"_s);
}

// The text of the cells of the first `lines` lines, as the sheet layout sets them.
QString cellsText(const QTextDocument &doc, int columns, int lines)
{
    QString text;
    int lineBase = 0;
    for (QTextBlock b = doc.begin(); b.isValid() && lineBase < lines; b = b.next()) {
        const QString para = b.text();
        for (const SheetCell &cell : layoutParagraph(para, columns, SheetRules{}))
            if (lineBase + cell.line < lines) text += para.mid(cell.start, cell.length);
        lineBase += paragraphLines(para, columns, SheetRules{});
    }
    return text;
}

} // namespace

class tst_SheetPdf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sheetReadsAsTheManuscript_data();
    void sheetReadsAsTheManuscript();
    void wordDownAColumnIsFound();

private:
    QString write(const QTextDocument &doc, bool vertical, bool viaPrinter);
    std::optional<QTemporaryDir> m_dir;
};

void tst_SheetPdf::initTestCase()
{
    if (!QFile::exists(kPython)) QSKIP("/usr/bin/python3 is not installed");
    QProcess probe;
    probe.start(kPython, {u"-c"_s, u"import fitz"_s});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) QSKIP("python3-fitz is not installed");
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() || QStandardPaths::findExecutable(u"pdffonts"_s).isEmpty())
        QSKIP("poppler-utils is not installed");
    installJapaneseFontSubstitutes();
}

void tst_SheetPdf::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->filePath(u"settings"_s));
}

void tst_SheetPdf::cleanup()
{
    Settings::setStorageFolder({});
    m_dir.reset();
}

// The sheets as PDF: written directly, or through a printer set to write a PDF file at its own
// resolution, as the print dialog's "print to file" does.
QString tst_SheetPdf::write(const QTextDocument &doc, bool vertical, bool viaPrinter)
{
    PreviewPrinter printer;
    printer.Setup.Mode = PrintMode::Sheets;
    printer.Setup.Vertical = vertical;
    printer.Setup.Sheet = {20, 20};
    const QString path = m_dir->filePath(u"sheets.pdf"_s);
    if (!viaPrinter) return printer.writePdf(doc, path) ? path : QString();
    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(path);
    device.setPageLayout(printer.sheet());
    device.setFullPage(true);
    if (!printer.LayoutRichText(doc, &device)) return {};
    {
        QPainter painter(&device);
        printer.paintPages(painter, device, 0, 0, true);
    }
    return printer.addSheetText(path, device.resolution(), 1) ? path : QString();
}

void tst_SheetPdf::sheetReadsAsTheManuscript_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("viaPrinter");
    QTest::newRow("縦書き") << true << false;
    QTest::newRow("横書き") << false << false;
    QTest::newRow("縦書き through a printer") << true << true;
}

void tst_SheetPdf::sheetReadsAsTheManuscript()
{
    QFETCH(bool, vertical);
    QFETCH(bool, viaPrinter);
    QTextDocument doc;
    buildManuscript(doc);
    const QString path = write(doc, vertical, viaPrinter);
    QVERIFY(!path.isEmpty());
    const QString expected = cellsText(doc, 20, 20);
    QVERIFY2(expected.size() > 200, qPrintable(expected));
    QVERIFY(expected.contains(u"……"_s) && expected.contains(u"【明朝12Q】"_s));

    const QStringList mupdf = mupdfPages(path);
    QCOMPARE(mupdf.size(), 2);
    QCOMPARE(reading(mupdf[0]), expected);
    // poppler's own reading order for columns is its guess from where they stand (a short
    // column may go out of turn); the order the PDF holds is the manuscript's.
    const QString poppler = popplerPage(path, 1, vertical);
    if (vertical) {
        QCOMPARE(reading(poppler), withoutFullWidthBlanks(expected));
    } else {
        QCOMPARE(reading(poppler), withoutFullWidthBlanks(expected));
        // The characters of a line touch: no blank between them in either reader.
        QVERIFY2(mupdf[0].contains(u"「おはようございます。」と彼は言った。"_s), qPrintable(mupdf[0]));
        QVERIFY2(poppler.contains(u"「おはようございます。」と彼は言った。"_s), qPrintable(poppler));
    }
    for (const QString &text : {mupdf.join(QString()), poppler})
        QVERIFY2(!text.contains(QChar(0xFFFD)), qPrintable(text));

    // Every font embedded; the manuscript's as subsets, down the columns in vertical mode.
    const QStringList fonts = run(u"pdffonts"_s, {path}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!fonts.isEmpty());
    bool sawMincho = false;
    for (const QString &line : fonts) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        QVERIFY2(f.size() >= 7 && f[f.size() - 5] == u"yes"_s, qPrintable(line));
        if (!f[0].contains(u"Mincho"_s)) continue;
        sawMincho = true;
        QVERIFY2(f[0].contains(u'+') && f[f.size() - 4] == u"yes"_s, qPrintable(line));
    }
    QVERIFY(sawMincho);
    if (vertical) QVERIFY(run(u"pdffonts"_s, {path}).contains(u"Identity-V"_s));
}

// A word that runs down a column of sheet 2 is found there by MuPDF's search, and not on sheet
// 1; poppler's text of sheet 2 holds it too.
void tst_SheetPdf::wordDownAColumnIsFound()
{
    QTextDocument doc;
    buildManuscript(doc);
    const QString path = write(doc, true, false);
    QVERIFY(!path.isEmpty());
    const QString word = u"電車に乗って"_s;
    QVERIFY(!cellsText(doc, 20, 20).contains(word));
    const QStringList counts = run(kPython, {kReader, u"search"_s, path, word}).split(u'\n', Qt::SkipEmptyParts);
    // MuPDF marks a match down a column with a box per character or one for the whole.
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts[0], u"0"_s);
    QVERIFY(counts[1].toInt() > 0);
    QVERIFY(reading(popplerPage(path, 2)).contains(word));
}

QTEST_MAIN(tst_SheetPdf)
#include "tst_sheetpdf.moc"
