// The longest stall of the event loop while the recovery copy of a 1,000,000-character
// manuscript is written, without lists and with them: the capture runs on the UI thread, the
// RTF and the file on a worker.
#include "base/fonts.h"
#include "document/recovery.h"
#include "richtext/editor.h"

#include "benchdocument.h"
#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <QTimer>
#include <cstdio>

using namespace bench;

namespace {

// Every tenth paragraph starts a list of three items, bulleted and numbered in turn: text
// pasted from web pages brings lists, and their paragraphs take the list path of the capture.
int addLists(QTextDocument *doc)
{
    QTextCursor c(doc);
    c.beginEditBlock();
    int n = 0, items = 0;
    QTextList *list = nullptr;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++n) {
        const int place = n % 10;
        if (place > 2) continue;
        ++items;
        c.setPosition(b.position());
        if (place == 0)
            list = c.createList(n % 20 ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        else
            list->add(b);
    }
    c.endEditBlock();
    return items;
}

struct Figures {
    double stall, total;
    qint64 bytes;
};

// The copy written three times, each after a change: the medians of the widest gap between
// two ticks of a millisecond timer and of the time until the copy is on disk.
Figures measure(QApplication &app, tovi::Editor &editor)
{
    NoDialogs dialogs;
    tovi::Recovery recovery(dialogs, {editor.manuscript(), {}});
    editor.setModified(true);
    std::vector<double> stalls, totals;
    for (int run = 0; run < 3; ++run) {
        editor.textCursor().insertText(u"字"_s); // a change, so that there is something to write
        QElapsedTimer sinceTick, total;
        double widest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            widest = std::max(widest, msSince(sinceTick));
            sinceTick.restart();
        });
        bool done = false;
        QObject::connect(&recovery, &tovi::Recovery::written, &app, [&] { done = true; }, Qt::SingleShotConnection);
        tick.start();
        sinceTick.start();
        total.start();
        QTimer::singleShot(5, &recovery, [&] { recovery.writeNow(); });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        totals.push_back(msSince(total));
        tick.stop();
        stalls.push_back(std::max(widest, msSince(sinceTick)));
    }
    const Figures f{median(stalls), median(totals), QFileInfo(recovery.copyPath()).size()};
    recovery.closing();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tovi::installJapaneseFontSubstitutes();
    QTemporaryDir dir;
    tovi::Recovery::setFolder(dir.filePath(u"recovery"_s));
    tovi::Editor editor;
    editor.resize(800, 600);
    editor.show();
    buildDocument(editor.document(), 1'000'000);

    Figures f = measure(app, editor);
    std::printf("recovery copy of %d characters: %lld bytes, written in %.0f ms (median of 3)\n",
                editor.document()->characterCount() - 1, qlonglong(f.bytes), f.total);
    report("longest event-loop stall while the copy is written (median)", f.stall, 50);

    const int items = addLists(editor.document());
    f = measure(app, editor);
    std::printf("the same with lists in %d of %d paragraphs: %lld bytes, written in %.0f ms (median of 3)\n",
                items, editor.document()->blockCount(), qlonglong(f.bytes), f.total);
    report("the same stall, the manuscript holding lists (median)", f.stall, 50);
    return finish();
}
