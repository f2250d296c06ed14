// Speed of the 原稿用紙 count on a manuscript of a million characters: the first count, and the
// update after one keystroke in the middle with the caret's sheet and line.
#include "benchprose.h"
#include "benchsupport.h"
#include "markup/sheetcounter.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextDocument doc;
    doc.setPlainText(benchProse(1'000'000));
    std::printf("document: %d characters, %d paragraphs\n", doc.characterCount() - 1, doc.blockCount());

    std::vector<double> firstCounts;
    int sheets = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        tovi::SheetCounter counter(&doc);
        sheets = counter.sheets();
        const int characters = counter.characters();
        firstCounts.push_back(bench::msSince(t));
        if (run == 0)
            std::printf("%d sheets (20×20), %d lines, %d characters\n", sheets, counter.lines(), characters);
    }
    bench::report("first count of 1,000,000 characters (median of 5)", bench::median(firstCounts), 100);

    // The document's own insertion without the counter, for comparison; the counter gives the
    // document a layout, without which it reports no changes.
    doc.documentLayout();
    QRandomGenerator rng(20);
    const int middle = doc.characterCount() / 2;
    std::vector<double> bare;
    for (int i = 0; i < 200; ++i) {
        QTextCursor c(&doc);
        c.setPosition(middle + int(rng.bounded(10'000)));
        QElapsedTimer t;
        t.start();
        c.insertText(u"あ"_s);
        bare.push_back(bench::msSince(t));
    }
    bench::report("keystroke: the document alone (median of 200)", bench::median(bare), 0);
    std::vector<double> bareEnter;
    for (int i = 0; i < 20; ++i) {
        QTextCursor c(&doc);
        c.setPosition(middle + int(rng.bounded(10'000)));
        QElapsedTimer t;
        t.start();
        c.insertBlock();
        bareEnter.push_back(bench::msSince(t));
    }
    bench::report("Enter: the document alone (median of 20)", bench::median(bareEnter), 0);

    // The counter's own share of a keystroke: its handler of the document's change, timed between
    // two handlers connected around it, and the queries after it. The document's layout, which
    // every shown document has, runs after the handlers and is timed above.
    QElapsedTimer handler;
    double handlerMs = 0;
    QObject::connect(&doc, &QTextDocument::contentsChange, [&] { handler.start(); });
    tovi::SheetCounter counter(&doc);
    QObject::connect(&doc, &QTextDocument::contentsChange, [&] { handlerMs = bench::msSince(handler); });
    counter.sheets();
    const QString keys[] = {u"あ"_s, u"。"_s, u"ゃ"_s, u"「"_s, u"1"_s};
    std::vector<double> typed, entered;
    int sink = 0;
    for (int i = 0; i < 1000; ++i) {
        QTextCursor c(&doc);
        c.setPosition(middle + int(rng.bounded(10'000)));
        const bool enter = i % 10 == 9;
        if (enter)
            c.insertBlock();
        else
            c.insertText(keys[i % 5]);
        QElapsedTimer t;
        t.start();
        const auto [sheet, line] = counter.sheetAndLine(c.position());
        sink += counter.sheets() + counter.characters() + sheet + line;
        (enter ? entered : typed).push_back(handlerMs + bench::msSince(t));
    }
    bench::report("keystroke: the count and the caret's sheet (median)", bench::median(typed), 1);
    bench::report("Enter: the count and the caret's sheet (median)", bench::median(entered), 1);

    counter.setSize({30, 40});
    QElapsedTimer t;
    t.start();
    sink += counter.sheets();
    bench::report("count again after a change to 40×30", bench::msSince(t), 100);
    std::printf("(%d)\n", sink);
    return bench::finish();
}
