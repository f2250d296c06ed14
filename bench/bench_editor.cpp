// Speed of the editor on a manuscript of a million characters: opening it into the shown
// window, how long input waits while the rest is laid out, and the byte and line mapping.
#include "base/cp932.h"
#include "richtext/editor.h"
#include "richtext/rtfwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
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

std::vector<std::string> missed;

void report(const char *what, double value, const char *unit, double target)
{
    const bool pass = value < target;
    if (!pass) missed.emplace_back(what);
    std::printf("%-52s %10.4f %s   (target < %g %s)  %s\n", what, value, unit, target, unit,
                pass ? "PASS" : "MISS");
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// The manuscript as rich text, with a change of font, size, weight or colour every line.
QByteArray manuscriptRtf(const QString &text)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    const QStringList lines = text.split("\r\n"_L1);
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor()};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) c.insertBlock();
        QTextCharFormat f;
        f.setFontFamilies({i % 2 ? u"ＭＳ 明朝"_s : u"ＭＳ ゴシック"_s});
        f.setFontPointSize(9 + int(i % 4) * 2);
        f.setFontWeight(i % 5 == 0 ? QFont::Bold : QFont::Normal);
        if (colours[i % 3].isValid()) f.setForeground(colours[i % 3]);
        c.insertText(lines[i], f);
    }
    return tovi::rtf::write(&doc);
}

bool laidOut(const QTextDocument *doc)
{
    const QTextLayout *last = doc->lastBlock().layout();
    return last && last->lineCount() > 0;
}

struct AfterOpen {
    double stallMs = 0;  // the longest wait of a 1 ms timer
    double inputMs = 0;  // the longest wait of a key or a click posted every 40 ms
    double layoutMs = 0; // until the last paragraph was laid out
};

// Runs the event loop until the document is laid out, as a user would wait with the window
// open, and measures how long the loop was kept from input meanwhile.
AfterOpen waitForLayout(tovi::Editor &e)
{
    AfterOpen r;
    QElapsedTimer since;
    since.start();
    QElapsedTimer tick;
    tick.start();
    QTimer stall;
    stall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stall, &QTimer::timeout, [&] {
        r.stallMs = std::max(r.stallMs, msSince(tick));
        tick.restart();
    });
    stall.start(1);

    QElapsedTimer posted;
    bool waiting = false;
    const auto answered = [&] {
        if (!waiting) return;
        waiting = false;
        r.inputMs = std::max(r.inputMs, msSince(posted));
    };
    const auto keyConnection =
        QObject::connect(&e, &tovi::Editor::keyDown, [&](int &, Qt::KeyboardModifiers) { answered(); });
    const auto mouseConnection = QObject::connect(
        &e, &tovi::Editor::mouseDown, [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { answered(); });
    int inputs = 0;
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [&] {
        if (waiting) return;
        waiting = true;
        posted.start();
        if (inputs++ % 2 == 0) {
            QCoreApplication::postEvent(&e, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
            QCoreApplication::postEvent(&e, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
        } else {
            const QPointF at(40, 30);
            const QPointF global = e.viewport()->mapToGlobal(at);
            const auto mouse = [&](QEvent::Type type, Qt::MouseButtons held) {
                return new QMouseEvent(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
            };
            QCoreApplication::postEvent(e.viewport(), mouse(QEvent::MouseButtonPress, Qt::LeftButton));
            QCoreApplication::postEvent(e.viewport(), mouse(QEvent::MouseButtonRelease, Qt::NoButton));
        }
    });
    input.start(40);

    while (!laidOut(e.document()) && since.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    r.layoutMs = msSince(since);
    // A little longer: the last steps and the resizing of the scroll bar.
    while (since.elapsed() < r.layoutMs + 200)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(keyConnection);
    QObject::disconnect(mouseConnection);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"manuscript.txt"_s);
    const QString rtfPath = dir.filePath(u"manuscript.rtf"_s);
    const QString text = manuscript(1'000'000);
    if (!writeFile(path, tovi::cp932::encode(text)) || !writeFile(rtfPath, manuscriptRtf(text))) return 2;

    tovi::Editor e;
    e.resize(800, 600);
    e.show();
    QCoreApplication::processEvents();

    // Opening: the call returns with the top of the document shown; the rest is laid out
    // while the program waits for input, which must still be answered at once.
    QElapsedTimer t;
    e.setPlainTextMode(false);
    t.start();
    e.loadFromFile(rtfPath);
    report("open 1,000,000 characters of RTF", msSince(t), "ms", 1000);
    const AfterOpen rtfAfter = waitForLayout(e);
    report("  longest event-loop stall while laid out (RTF)", rtfAfter.stallMs, "ms", 100);
    report("  longest wait of a key or click (RTF)", rtfAfter.inputMs, "ms", 100);
    std::printf("%-52s %10.4f ms\n", "  laid out completely after", rtfAfter.layoutMs);

    e.setPlainTextMode(true);
    t.restart();
    e.loadFromFile(path);
    report("open 1,000,000 characters (plain text)", msSince(t), "ms", 500);
    const AfterOpen plainAfter = waitForLayout(e);
    report("  longest event-loop stall while laid out (plain)", plainAfter.stallMs, "ms", 100);
    report("  longest wait of a key or click (plain)", plainAfter.inputMs, "ms", 100);
    std::printf("%-52s %10.4f ms\n", "  laid out completely after", plainAfter.layoutMs);
    if (e.text() != text) {
        std::printf("the opened text differs from the file\n");
        return 2;
    }

    // The status bar's questions may come before the layout is done; the line of a position
    // near the end lays out what it needs.
    t.restart();
    e.setPlainTextMode(true);
    e.loadFromFile(path);
    const int lines = e.lineCount();
    std::printf("%-52s %10.4f ms   (%d display lines, %d paragraphs)\n", "open, then count all display lines",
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
    if (missed.empty()) {
        std::printf("all targets met\n");
        return 0;
    }
    std::printf("%zu target(s) missed:\n", missed.size());
    for (const std::string &m : missed) std::printf("  MISSED: %s\n", m.c_str());
    return 1;
}
