// Speed of the list of instructions and grids on a manuscript with 10,000 instructions: the full
// scan, the list's own share of a keystroke in the middle (and of a line break and of a new
// instruction there), the panel following the list after a keystroke, and the 指定紙 of a
// thousand written as PDF.
#include "benchsupport.h"
#include "markup/grids.h"
#include "markup/instructionlist.h"
#include "markup/instructionpanel.h"
#include "printing/instructionsheet.h"
#include "printing/previewprinter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kInstructions = 10'000;

// Paragraphs of text with an instruction in red at the start of each, a part of it in bold
// (two fragments of one run), and a blue 5×20 grid after every hundredth.
void buildManuscript(QTextDocument *doc, int instructions = kInstructions)
{
    QTextCharFormat red, redBold, black, blue;
    red.setForeground(QColor(255, 0, 0));
    redBold = red;
    redBold.setFontWeight(QFont::Bold);
    black.setForeground(QColor(0, 0, 0));
    blue.setForeground(QColor(0, 0, 255));
    const QString prose = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
                          u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"_s;
    const QString grid = tovi::gridText(5, 20);
    QTextCursor c(doc);
    c.beginEditBlock();
    for (int i = 0; i < instructions; ++i) {
        if (i > 0) c.insertBlock();
        c.insertText(u"書体:"_s, red);
        c.insertText(u"ゴナB"_s, redBold);
        c.insertText(u"/級数:13Q/正体/字送り:ベタ/行送り:20H"_s, red);
        c.insertText(prose, black);
        if (i % 100 == 99) {
            c.insertBlock();
            c.insertText(grid, blue);
        }
    }
    c.endEditBlock();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextDocument doc;
    buildManuscript(&doc);
    doc.documentLayout();
    std::printf("document: %d characters, %d paragraphs\n", doc.characterCount() - 1, doc.blockCount());

    std::vector<double> scans;
    int items = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        tovi::InstructionList list(&doc);
        items = list.count();
        scans.push_back(bench::msSince(t));
    }
    std::printf("%d items (%d instructions, %d grids)\n", items, kInstructions, kInstructions / 100);
    bench::report("full scan of 10,000 instructions (median of 5)", bench::median(scans), 200);

    // The list's own share of an edit: timed from a handler connected before the list's to one
    // connected after it.
    QElapsedTimer own;
    double last = 0;
    QObject::connect(&doc, &QTextDocument::contentsChange, [&] { own.start(); });
    tovi::InstructionList list(&doc);
    QObject::connect(&doc, &QTextDocument::contentsChange, [&] { last = bench::msSince(own); });
    int reports = 0;
    QObject::connect(&list, &tovi::InstructionList::changed, [&] { ++reports; });

    QRandomGenerator rng(20270103);
    const int middle = doc.characterCount() / 2;
    // Inside the prose of a paragraph near the middle.
    const auto proseNear = [&](int pos) {
        const QTextBlock b = doc.findBlock(pos);
        return b.position() + b.length() - 10;
    };
    const auto edits = [&](int count, const auto &edit) {
        std::vector<double> t;
        for (int i = 0; i < count; ++i) {
            QTextCursor c(&doc);
            c.setPosition(proseNear(middle + int(rng.bounded(20'000))));
            edit(c);
            t.push_back(last);
        }
        return t;
    };
    QTextCharFormat black, red;
    black.setForeground(QColor(0, 0, 0));
    red.setForeground(QColor(255, 0, 0));
    const std::vector<double> keys = edits(500, [&](QTextCursor &c) { c.insertText(u"あ"_s, black); });
    bench::report("keystroke in the middle: the list's share (median of 500)", bench::median(keys), 1);
    bench::report("keystroke in the middle: the list's share (max of 500)",
                  *std::max_element(keys.begin(), keys.end()), 1);
    const std::vector<double> breaks = edits(50, [&](QTextCursor &c) { c.insertBlock(); });
    bench::report("line break in the middle: the list's share (median of 50)", bench::median(breaks), 1);
    const std::vector<double> added = edits(
        50, [&](QTextCursor &c) { c.insertText(u"書体:見出ミンMA31/級数:20Q/正体/字送り:ベタ"_s, red); });
    bench::report("new instruction in the middle: the list's share (median of 50)", bench::median(added), 1);
    std::printf("%d items, %d reports of a change\n", list.count(), reports);

    // The panel following the list after a keystroke: a diff of its rows against the list.
    tovi::InstructionPanel panel(&list);
    std::vector<double> follows;
    for (int i = 0; i < 50; ++i) {
        QTextCursor c(&doc);
        c.setPosition(proseNear(middle + int(rng.bounded(20'000))));
        c.insertText(u"い"_s, black);
        QElapsedTimer t;
        t.start();
        panel.refresh();
        follows.push_back(bench::msSince(t));
    }
    bench::report("panel following a keystroke, 10,000 rows (median of 50)", bench::median(follows), 5);

    // The sheet goes through the manuscript's page layout and a table of every item, which Qt
    // lays out and draws page by page; a manuscript of a thousand instructions makes a sheet of
    // some forty pages.
    QTextDocument thousand;
    buildManuscript(&thousand, 1000);
    QTemporaryDir dir;
    tovi::PreviewPrinter printer;
    printer.Setup.Mode = tovi::PrintMode::Pages;
    QElapsedTimer t;
    t.start();
    const bool written = tovi::writeInstructionSheetPdf(
        thousand, printer, {u"bench.rtf"_s, QDate(2027, 1, 3)}, dir.filePath(u"sheet.pdf"_s));
    bench::report("指定紙 of 1,000 instructions as PDF", bench::msSince(t), 0);
    if (!written) std::printf("the sheet was not written\n");
    return bench::finish();
}
