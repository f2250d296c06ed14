// The sheet view's layout of a manuscript of a million characters: a keystroke in the middle of
// a manuscript of paragraphs and in one paragraph of a million characters without a break, set
// against a layout made afresh, and the memory the layout keeps.
#include "benchprose.h"
#include "benchsupport.h"
#include "sheetview/sheetviewlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <malloc.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A document layout that lays out nothing: the document reports its changes only once it has
// a layout, and Qt's own, which a page view gives it, would lay the million-character paragraph
// out anew at each keystroke, which is the page view's cost, not this layout's.
class NoDocumentLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter *, const PaintContext &) override {}
    int hitTest(const QPointF &, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame *) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock &) const override { return {}; }

protected:
    void documentChanged(int, int, int) override {}
};

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void run(const char *name, bool paragraphs)
{
    QTextDocument doc;
    doc.setDocumentLayout(new NoDocumentLayout(&doc));
    doc.setPlainText(benchProse(1'000'000, paragraphs));
    std::printf("%s: %d characters, %d paragraphs\n", name, doc.characterCount() - 1, doc.blockCount());
    const tovi::SheetSize size{20, 20};

    std::vector<double> fresh;
    size_t kept = 0;
    int sink = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t before = heapInUse();
        QElapsedTimer t;
        t.start();
        auto *layout = new tovi::SheetViewLayout(&doc, size, {});
        sink += layout->sheets();
        fresh.push_back(bench::msSince(t));
        kept = heapInUse() - before;
        if (i == 0) std::printf("  %d sheets, %d lines (20×20)\n", layout->sheets(), layout->lines());
        delete layout;
    }
    bench::report("  fresh layout of all (median of 5)", bench::median(fresh), 0);
    std::printf("  %-54s %9.1f KB (%.2f bytes a character)\n", "memory kept by the layout", double(kept) / 1024.0,
                double(kept) / 1e6);

    // The layout's handler of the document's change, timed between two handlers connected around
    // it, and the caret's place and the sheets after it.
    QElapsedTimer handler;
    double handlerMs = 0;
    QObject::connect(&doc, &QTextDocument::contentsChange, [&] { handler.start(); });
    tovi::SheetViewLayout layout(&doc, size, {});
    QObject::connect(&doc, &QTextDocument::contentsChange, [&] { handlerMs = bench::msSince(handler); });
    sink += layout.sheets();
    QRandomGenerator rng(20);
    const int middle = doc.characterCount() / 2;
    const QString keys[] = {u"あ"_s, u"。"_s, u"ゃ"_s, u"「"_s, u"1"_s};
    std::vector<double> typed, erased;
    for (int i = 0; i < 1000; ++i) {
        QTextCursor c(&doc);
        c.setPosition(middle + int(rng.bounded(10'000)));
        const bool backspace = i % 4 == 3;
        if (backspace)
            c.deletePreviousChar();
        else
            c.insertText(keys[i % 5]);
        QElapsedTimer t;
        t.start();
        const tovi::SheetPlace place = layout.placeOf(c.position());
        sink += layout.sheets() + place.sheet + place.line + place.column;
        (backspace ? erased : typed).push_back(handlerMs + bench::msSince(t));
    }
    bench::report("  keystroke: relayout, the caret's place, sheets (median)", bench::median(typed), 1);
    bench::report("  Backspace: the same (median)", bench::median(erased), 1);
    std::vector<double> sheetCells;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        sink += int(layout.sheetLines(layout.placeOf(middle + i * 400).sheet).size());
        sheetCells.push_back(bench::msSince(t));
    }
    bench::report("  the cells of one sheet (median)", bench::median(sheetCells), 0);
    // Enter splits the paragraph: both halves are laid out afresh.
    std::vector<double> entered;
    for (int i = 0; i < 5; ++i) {
        QTextCursor c(&doc);
        c.setPosition(middle + int(rng.bounded(10'000)));
        c.insertBlock();
        QElapsedTimer t;
        t.start();
        const tovi::SheetPlace place = layout.placeOf(c.position());
        sink += layout.sheets() + place.line;
        entered.push_back(handlerMs + bench::msSince(t));
    }
    bench::report("  Enter: the same (median of 5)", bench::median(entered), 0);
    std::printf("  (%d)\n", sink);
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    run("manuscript of paragraphs", true);
    run("one paragraph", false);
    return bench::finish();
}
