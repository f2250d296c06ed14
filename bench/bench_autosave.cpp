// The longest stall of the event loop while the recovery copy of a 1,000,000-character
// manuscript is written: the capture runs on the UI thread, the RTF and the file on a worker.
#include "base/fonts.h"
#include "document/recovery.h"
#include "richtext/editor.h"

#include "benchdocument.h"
#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace bench;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tovi::installJapaneseFontSubstitutes();
    QTemporaryDir dir;
    tovi::Recovery::setFolder(dir.filePath(u"recovery"_s));
    NoDialogs dialogs;
    tovi::Editor editor;
    editor.resize(800, 600);
    editor.show();
    buildDocument(editor.document(), 1'000'000);
    tovi::Recovery recovery(dialogs, {&editor, {}});
    editor.setModified(true);

    std::vector<double> stalls, totals;
    for (int run = 0; run < 3; ++run) {
        editor.textCursor().insertText(u"字"_s); // a change, so that there is something to write
        // A tick every millisecond; the widest gap between two is the stall.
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
    std::printf("recovery copy of %d characters: %lld bytes, written in %.0f ms (median of 3)\n",
                editor.document()->characterCount() - 1, qlonglong(QFileInfo(recovery.copyPath()).size()), median(totals));
    report("longest event-loop stall while the copy is written (median)", median(stalls), 50);
    recovery.closing();
    return finish();
}
