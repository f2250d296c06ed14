// The 指定紙 as a PDF read back with poppler's pdftotext: its title, name and date, every
// instruction in order with the page the manuscript prints it on (found in the manuscript's own
// PDF) or, for 原稿用紙 sheets, its sheet (as the 原稿用紙 count places it), and a long list
// running over pages with its heading on each.
#include "base/fonts.h"
#include "base/settings.h"
#include "markup/sheetcounter.h"
#include "printing/instructionsheet.h"
#include "printing/previewprinter.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

QString instruction(const QString &face)
{
    return u"書体:"_s + face + u"/級数:13Q/正体/字送り:ベタ"_s;
}

// Paragraphs of plain text; the instructions go in red at the start of the paragraphs named.
struct Manuscript {
    QTextDocument doc;
    std::vector<int> positions; // of the instructions

    Manuscript(int paragraphs, const QList<std::pair<int, QString>> &instructions)
    {
        QTextCursor c(&doc);
        QTextCharFormat red, plain;
        red.setForeground(QColor(255, 0, 0));
        plain.setForeground(QColor(0, 0, 0));
        qsizetype next = 0;
        for (int p = 0; p < paragraphs; ++p) {
            if (p > 0) c.insertBlock();
            if (next < instructions.size() && instructions[next].first == p) {
                positions.push_back(c.position());
                c.insertText(instructions[next].second, red);
                ++next;
            }
            c.insertText(u"第%1段落の本文です。吾輩は猫である。名前はまだ無い。"_s.arg(p + 1), plain);
        }
    }
};

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page (from 1) whose text holds what, or 0.
int pageHolding(const QStringList &pages, const QString &what)
{
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].contains(what)) return i + 1;
    }
    return 0;
}

struct Row {
    int number = 0;
    QString instruction;
    int page = 0;
};

// The table's rows as pdftotext lays them out: the number, the instruction, what follows it
// (perhaps wrapped onto the next lines) and the page, on the row's first line.
QList<Row> rowsOf(const QString &text)
{
    static const QRegularExpression row(uR"(^\s*(\d+)\s+(書体:\S+)\s.*\s(\d+)\s*$)"_s);
    QList<Row> rows;
    for (const QString &line : text.split(u'\n')) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch()) rows.append({m.captured(1).toInt(), m.captured(2), m.captured(3).toInt()});
    }
    return rows;
}

const QDate kDate(2027, 1, 3);

} // namespace

class tst_InstructionSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void pagesOfTheManuscript();
    void sheetsOfTheManuscript();
    void longListRunsOverPages();
    void unwritablePathFails();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::optional<QTemporaryDir> m_dir;
};

void tst_InstructionSheet::initTestCase()
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    installJapaneseFontSubstitutes();
}

void tst_InstructionSheet::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->filePath(u"settings"_s));
}

void tst_InstructionSheet::pagesOfTheManuscript()
{
    PreviewPrinter printer;
    printer.Setup.Mode = PrintMode::Pages;
    // Three pages; instructions on the first page and near the end of the third.
    Manuscript m(150, {{1, instruction(u"ゴナB"_s)},
                       {3, instruction(u"見出ミンMA31"_s)},
                       {146, instruction(u"太ゴB101"_s)}});
    QVERIFY(printer.writePdf(m.doc, path(u"manuscript.pdf"_s)));
    const QStringList manuscriptPages = pdfText(path(u"manuscript.pdf"_s)).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(manuscriptPages.size(), 3);
    const QList<int> expected = {pageHolding(manuscriptPages, u"第2段落"_s),
                                 pageHolding(manuscriptPages, u"第4段落"_s),
                                 pageHolding(manuscriptPages, u"第147段落"_s)};
    QCOMPARE(expected, (QList<int>{1, 1, 3}));

    QVERIFY(
        writeInstructionSheetPdf(m.doc, printer, {u"/home/writer/原稿.rtf"_s, kDate}, path(u"sheet.pdf"_s)));
    const QString text = pdfText(path(u"sheet.pdf"_s));
    QVERIFY2(text.contains(u"指定紙"_s), qPrintable(text));
    QVERIFY(text.contains(u"原稿.rtf"_s));
    QVERIFY(!text.contains(u"/home/writer"_s));
    QVERIFY(text.contains(u"2027年1月3日"_s));
    QVERIFY(text.contains(u"ページ"_s));
    QVERIFY(text.contains(u"第2段落の本文です。"_s));
    const QList<Row> rows = rowsOf(text);
    QCOMPARE(rows.size(), 3);
    const QStringList faces = {u"ゴナB"_s, u"見出ミンMA31"_s, u"太ゴB101"_s};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[i].number, i + 1);
        QCOMPARE(rows[i].instruction, instruction(faces[i]));
        QCOMPARE(rows[i].page, expected[i]);
    }
}

void tst_InstructionSheet::sheetsOfTheManuscript()
{
    PreviewPrinter printer;
    printer.Setup.Mode = PrintMode::Sheets;
    printer.Setup.Sheet = {20, 20};
    Manuscript m(60, {{0, instruction(u"ゴナB"_s)},
                      {20, instruction(u"見出ミンMA31"_s)},
                      {58, instruction(u"太ゴB101"_s)}});
    // Where the 原稿用紙 count puts each instruction's first character.
    SheetCounter count(&m.doc);
    count.setSize({20, 20});
    QList<int> expected;
    for (int position : m.positions)
        expected << count.sheetAndLine(position).first;
    QCOMPARE(expected.first(), 1);
    QVERIFY(expected[1] > 1);
    QVERIFY(expected[2] > expected[1]);

    QVERIFY(writeInstructionSheetPdf(m.doc, printer, {QString(), kDate}, path(u"sheet.pdf"_s)));
    const QString text = pdfText(path(u"sheet.pdf"_s));
    QVERIFY(text.contains(u"無題"_s));
    QVERIFY(text.contains(u"枚"_s));
    QVERIFY(!text.contains(u"ページ"_s));
    const QList<Row> rows = rowsOf(text);
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rows[i].page, expected[i]);
}

void tst_InstructionSheet::longListRunsOverPages()
{
    PreviewPrinter printer;
    printer.Setup.Mode = PrintMode::Pages;
    QList<std::pair<int, QString>> many;
    for (int p = 0; p < 120; ++p)
        many.append({p, instruction(u"ゴナB"_s)});
    Manuscript m(120, many);
    QVERIFY(writeInstructionSheetPdf(m.doc, printer, {u"長い.rtf"_s, kDate}, path(u"sheet.pdf"_s)));
    const QStringList pages = pdfText(path(u"sheet.pdf"_s)).split(u'\f', Qt::SkipEmptyParts);
    QVERIFY(pages.size() >= 3);
    // The heading row on every page, and every row once, in order.
    for (const QString &page : pages)
        QVERIFY(page.contains(u"番号"_s));
    const QList<Row> rows = rowsOf(pages.join(u'\n'));
    QCOMPARE(rows.size(), 120);
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].number, i + 1);
    QCOMPARE(rows.first().page, 1);
    QVERIFY(rows.last().page > 1);
}

void tst_InstructionSheet::unwritablePathFails()
{
    PreviewPrinter printer;
    Manuscript m(2, {{0, instruction(u"ゴナB"_s)}});
    QVERIFY(!writeInstructionSheetPdf(m.doc, printer, {}, path(u"no/such/folder/sheet.pdf"_s)));
}

QTEST_MAIN(tst_InstructionSheet)
#include "tst_instructionsheet.moc"
