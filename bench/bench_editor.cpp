// Speed of the editor's byte and line mapping on a manuscript of a million characters.
#include "base/cp932.h"
#include "richtext/editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString manuscript(qsizetype chars)
{
    const QString kana = u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
                         "アイウエオカキクケコサシスセソタチツテトガギグゲゴ"_s;
    const QString kanji = u"吾輩猫名前生見当薄暗所泣記憶人間始書生種族一番獰悪時々我捕煮食話"_s;
    const QString ascii = u"abcdefghijklmnopqrstuvwxyz0123456789 "_s;
    const QString punct = u"、。「」"_s;
    QRandomGenerator rng(932);
    QString text;
    text.reserve(chars + 200);
    while (text.size() < chars) {
        if (!text.isEmpty()) text += "\r\n"_L1;
        const int length = 40 + int(rng.bounded(41));
        for (int i = 0; i < length; ++i) {
            const quint32 r = rng.bounded(100);
            const QString &from = r < 50 ? kana : r < 80 ? kanji : r < 95 ? ascii : punct;
            text += from[int(rng.bounded(quint32(from.size())))];
        }
    }
    text.truncate(chars);
    return text;
}

int failures = 0;

void report(const char *what, double value, const char *unit, double target)
{
    const bool pass = value < target;
    if (!pass) ++failures;
    std::printf("%-52s %10.4f %s   (target < %g %s)  %s\n", what, value, unit, target, unit,
                pass ? "PASS" : "MISS");
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"manuscript.txt"_s);
    const QString text = manuscript(1'000'000);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(tovi::cp932::encode(text)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
    }

    tovi::Editor e;
    e.resize(800, 600);
    e.show();
    QCoreApplication::processEvents();
    e.setPlainTextMode(true);

    QElapsedTimer t;
    t.start();
    e.loadFromFile(path);
    report("load 1,000,000 characters (plain text)", msSince(t), "ms", 1000);
    // The document lays itself out in steps while the program waits for input; counting the
    // lines finishes that at once.
    const int lines = e.lineCount();
    std::printf("%-52s %10.4f ms   (%d display lines, %d paragraphs)\n", "  load and laying out all of it",
                msSince(t), lines, e.document()->blockCount());

    const int end = e.textLength();
    e.setSelStart(end);
    QCoreApplication::processEvents();

    constexpr int calls = 20000;
    volatile int sink = 0;
    t.restart();
    for (int i = 0; i < calls; ++i) sink = sink + e.selStart();
    report("byte offset of the caret at the end (selStart)", msSince(t) / calls, "ms", 0.1);

    t.restart();
    for (int i = 0; i < calls; ++i) sink = sink + e.lineFromChar(end - 1 - (i & 7));
    report("display line of a position at the end (lineFromChar)", msSince(t) / calls, "ms", 0.1);

    t.restart();
    for (int i = 0; i < calls; ++i) sink = sink + e.lineIndex(lines - 1 - (i & 7));
    report("first byte of a display line at the end (lineIndex)", msSince(t) / calls, "ms", 0.1);

    // Typing in the middle: each key goes through the editor's own key handling, then the
    // caret's byte position and line are asked for, as the status bar does.
    e.setSelStart(end / 2);
    QCoreApplication::processEvents();
    constexpr int keys = 300;
    std::vector<double> keyMs, askMs;
    for (int i = 0; i < keys; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(u'あ' + (i % 40))));
        QElapsedTimer k;
        k.start();
        QCoreApplication::sendEvent(&e, &press);
        keyMs.push_back(msSince(k));
        k.restart();
        sink = sink + e.selStart() + e.lineFromChar(-1) + e.textLength();
        askMs.push_back(msSince(k));
        if (i % 50 == 0) QCoreApplication::processEvents(); // let it paint now and then
    }
    report("keystroke in the middle + position calls (median)", median(keyMs) + median(askMs), "ms", 1);
    report("  of which: position calls after the keystroke", median(askMs), "ms", 0.1);
    std::printf("%-52s %10.4f ms\n", "  of which: the key itself, Qt's relayout included", median(keyMs));

    // The same typing in a bare QTextEdit holding the same text: what Qt costs by itself.
    {
        QTextEdit bare;
        bare.resize(800, 600);
        bare.show();
        QTextOption option = bare.document()->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        bare.document()->setDefaultTextOption(option);
        bare.document()->setPlainText(text);
        QTextCursor c(bare.document());
        c.setPosition(int(text.size() / 2));
        bare.setTextCursor(c);
        QCoreApplication::processEvents();
        std::vector<double> bareMs;
        for (int i = 0; i < keys; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(u'あ' + (i % 40))));
            QElapsedTimer k;
            k.start();
            QCoreApplication::sendEvent(&bare, &press);
            bareMs.push_back(msSince(k));
        }
        std::printf("%-52s %10.4f ms\n", "  for comparison: the key in a bare QTextEdit", median(bareMs));
    }

    if (e.textLength() != end + 2 * keys) {
        std::printf("wrong length after typing: %d, expected %d\n", e.textLength(), end + 2 * keys);
        return 2;
    }
    std::printf("%s\n", failures ? "some targets missed" : "all targets met");
    return 0;
}
