// The 原稿用紙 sheet view on screen, with its real widgets as the frame has them (a page view and
// the sheet view in a stack, switched by ViewSwitch, in a window of 1000×800): keystrokes in the
// middle of a manuscript of a million characters, of ten million, and of one paragraph of a
// million without a break, each with the page view's figure for the same edit beside it; the
// switch to the sheet view, Ctrl+End and the event loop after the switch; the memory the sheet
// view and its layout keep once the whole text was laid out.
//
// A key's figure is our own work for it: the key events (ShortcutOverride, KeyPress,
// KeyRelease) sent to the view, then viewport()->repaint() — which paints at once whatever the
// key left dirty in the window, standing in for the paint the event loop would do — then the
// events the key posted.
#include "base/settings.h"
#include "benchprose.h"
#include "benchsupport.h"
#include "richtext/editor.h"
#include "richtext/manuscript.h"
#include "sheetview/sheetview.h"
#include "sheetview/viewswitch.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// The frame's part that shows the manuscript: a window with the stack of the views, the page
// view in it and the switch between the views.
struct Frame {
    tovi::Manuscript model; // outlives the views
    QWidget window;
    QStackedWidget *stack = nullptr;
    tovi::Editor *editor = nullptr;
    std::unique_ptr<tovi::ViewSwitch> views;

    Frame()
    {
        window.resize(1000, 800);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        stack = new QStackedWidget(&window);
        box->addWidget(stack);
        editor = new tovi::Editor(&model);
        stack->addWidget(editor);
        tovi::ViewSwitch::Controls c;
        c.pageView = editor;
        c.stack = stack;
        views = std::make_unique<tovi::ViewSwitch>(c, tovi::SheetSize{}, tovi::SheetRules{});
        window.show();
        editor->setFocus();
        QCoreApplication::processEvents();
    }
    tovi::SheetView *sheet() const { return views->sheetView(); }
};

// Paints of a widget, counted to see that a repaint did paint.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A key as the window passes it to the widget with the focus: the shortcut question first,
// then the press and the release.
void sendKey(QWidget *to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, mods, text);
    QCoreApplication::sendEvent(to, &shortcut);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(to, &release);
}

// One key's figure: the key, the synchronous repaint of the view, the events it posted.
double timedKey(QAbstractScrollArea *view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                const QString &text = {})
{
    QElapsedTimer t;
    t.start();
    sendKey(view, key, mods, text);
    view->viewport()->repaint();
    QCoreApplication::sendPostedEvents();
    const double ms = bench::msSince(t);
    // Timers (the caret's blink) outside the figure.
    QCoreApplication::processEvents();
    return ms;
}

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

bool pageLaidOut(const QTextDocument *doc)
{
    const QTextLayout *last = doc->lastBlock().layout();
    return last && last->lineCount() > 0;
}

// Runs the event loop until the page view laid the text out, at most `limitMs`; the time taken.
double waitForPageLayout(Frame &f, double limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!pageLaidOut(f.model.document()) && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = bench::msSince(t);
    QCoreApplication::processEvents();
    return ms;
}

// The longest wait of a 1 ms timer while the event loop runs for `ms`.
double longestStall(int ms)
{
    double longest = 0;
    QElapsedTimer since, tick;
    since.start();
    tick.start();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, bench::msSince(tick));
        tick.restart();
    });
    timer.start(1);
    while (since.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return longest;
}

// Where the keys begin: in the middle of the text, inside a paragraph.
int middleOf(const QTextDocument *doc)
{
    const int middle = doc->characterCount() / 2;
    const QTextBlock b = doc->findBlock(middle);
    return std::min(middle, b.position() + std::max(0, b.length() - 2));
}

const QString kTyped[] = {u"あ"_s, u"。"_s, u"ゃ"_s, u"「"_s, u"1"_s};
const int kTypedKeys[] = {Qt::Key_A, Qt::Key_Period, Qt::Key_Y, Qt::Key_BracketLeft, Qt::Key_1};

struct Keys {
    std::vector<double> typed, erased, entered;
    bool ok = true; // the text changed as the keys say
};

// Keys in the pattern of writing: of each ten, seven characters, two Backspaces and an Enter
// (`enter` off: eight characters and two Backspaces). `limitMs` bounds the whole run.
Keys typeKeys(const QTextDocument *doc, QAbstractScrollArea *view, int count, bool enter, double limitMs = 1e9)
{
    Keys k;
    const int before = doc->characterCount();
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < count && total.elapsed() < limitMs; ++i) {
        const int step = i % 10;
        if (step == 7 || step == 8) {
            k.erased.push_back(timedKey(view, Qt::Key_Backspace));
        } else if (step == 9 && enter) {
            k.entered.push_back(timedKey(view, Qt::Key_Return, Qt::NoModifier, u"\r"_s));
        } else {
            const int c = i % int(std::size(kTyped));
            k.typed.push_back(timedKey(view, kTypedKeys[c], Qt::NoModifier, kTyped[c]));
        }
    }
    const int expected = before + int(k.typed.size()) - int(k.erased.size()) + int(k.entered.size());
    k.ok = doc->characterCount() == expected;
    if (!k.ok) std::printf("  %d characters after the keys, expected %d\n", doc->characterCount(), expected);
    return k;
}

void reportKeys(const char *what, const Keys &k, double medianTarget, double maxTarget)
{
    const std::pair<const char *, const std::vector<double> *> kinds[] = {
        {"character", &k.typed}, {"Backspace", &k.erased}, {"Enter", &k.entered}};
    for (const auto &[kind, figures] : kinds) {
        if (figures->empty()) continue;
        const std::string median = std::string("  ") + what + ": " + kind + " (median of " +
                                   std::to_string(figures->size()) + ")";
        const std::string longest = std::string("  ") + what + ": " + kind + " (max)";
        bench::report(median.c_str(), bench::median(*figures), medianTarget);
        bench::report(longest.c_str(), maxOf(*figures), maxTarget);
    }
}

// The sheet view shown with the caret in the middle and the view scrolled there.
tovi::SheetView *sheetAtMiddle(Frame &f)
{
    tovi::SheetView *sheet = f.sheet();
    sheet->setFocus();
    const int middle = middleOf(f.model.document());
    f.model.setSelection(middle, middle);
    sheet->viewport()->repaint();
    QCoreApplication::processEvents();
    return sheet;
}

// The page view shown, awake and laid out, with the caret in the middle; false when its layout
// did not end within `limitMs`.
bool pageAtMiddle(Frame &f, const char *what, double limitMs)
{
    QElapsedTimer t;
    t.start();
    f.views->setView(tovi::ViewSwitch::View::Page);
    waitForPageLayout(f, limitMs);
    bench::report((std::string("  ") + what + ": woken and laid out").c_str(), bench::msSince(t), 0);
    if (!pageLaidOut(f.model.document())) {
        std::printf("  the page view's layout did not end in %g ms\n", limitMs);
        return false;
    }
    f.editor->setFocus();
    const int middle = middleOf(f.model.document());
    f.model.setSelection(middle, middle);
    f.editor->viewport()->repaint();
    QCoreApplication::processEvents();
    return true;
}

bool caretIn(const Frame &f, int expected)
{
    const int at = f.model.selection().position();
    if (at == expected) return true;
    std::printf("  the caret is at %d, expected %d\n", at, expected);
    return false;
}

// A manuscript of a million characters in paragraphs: the switch, Ctrl+End, the event loop after
// the switch, the memory, then keystrokes in the sheet view and in the page view.
bool paragraphs1M()
{
    Frame f;
    const QString text = benchProse(1'000'000);
    f.model.replaceAllText(text);
    QTextDocument *doc = f.model.document();
    std::printf("manuscript of paragraphs: %d characters, %d paragraphs, 縦書き 20×20\n", doc->characterCount() - 1,
                doc->blockCount());
    // Opened in the page view, which has laid it all out when the writer switches.
    bench::report("  laid out in the page view after the opening", waitForPageLayout(f, 20000), 0);

    QElapsedTimer t;
    t.start();
    f.views->setView(tovi::ViewSwitch::View::SheetVertical);
    tovi::SheetView *sheet = f.sheet();
    PaintCounter painted;
    sheet->viewport()->installEventFilter(&painted);
    sheet->viewport()->repaint();
    const double switchMs = bench::msSince(t);
    const double stallMs = longestStall(2000);
    bench::report("  switch to the sheet view to the first painted sheet", switchMs, 300);
    bench::report("  longest event-loop stall in the 2 s after the switch", stallMs, 50);
    if (painted.paints == 0 || !sheet->hasFocus()) {
        std::printf("  the sheet view did not paint or has no focus\n");
        return false;
    }

    const int end = doc->characterCount() - 1;
    const double endMs = timedKey(sheet, Qt::Key_End, Qt::ControlModifier);
    bench::report("  Ctrl+End to the painted end (the first)", endMs, 50);
    if (!caretIn(f, end) || sheet->visibleSheets().second != sheet->sheetLayout().sheets() - 1) return false;
    const double homeMs = timedKey(sheet, Qt::Key_Home, Qt::ControlModifier);
    bench::report("  Ctrl+Home to the painted start", homeMs, 50);
    bench::report("  Ctrl+End again", timedKey(sheet, Qt::Key_End, Qt::ControlModifier), 50);
    timedKey(sheet, Qt::Key_Home, Qt::ControlModifier);
    std::printf("  %d sheets, %d lines\n", sheet->sheetLayout().sheets(), sheet->sheetLayout().lines());

    // The memory of a second sheet view on the same page view, shown and taken to the end and
    // back, so that it laid the whole text out and painted at both ends.
    {
        const size_t before = heapInUse();
        auto *probe = new tovi::SheetView(f.editor);
        f.stack->addWidget(probe);
        f.stack->setCurrentWidget(probe);
        probe->setFocus();
        probe->viewport()->repaint();
        QCoreApplication::processEvents();
        timedKey(probe, Qt::Key_End, Qt::ControlModifier);
        timedKey(probe, Qt::Key_Home, Qt::ControlModifier);
        const size_t after = heapInUse();
        const double kept = double(after) - double(before);
        std::printf("  %-54s %9.2f MB (%.2f KB a 1,000 characters)\n",
                    "memory of the sheet view and its layout, all laid out", kept / (1024.0 * 1024.0),
                    kept / 1024.0 / (end / 1000.0));
        f.stack->setCurrentWidget(sheet);
        delete probe;
        sheet->setFocus();
        QCoreApplication::processEvents();
    }

    // Typing in the middle.
    sheetAtMiddle(f);
    const Keys sheetKeys = typeKeys(doc, sheet, 300, true);
    if (!sheetKeys.ok) return false;
    reportKeys("sheet view", sheetKeys, 2, 16);

    if (pageAtMiddle(f, "page view", 20000)) {
        const Keys pageKeys = typeKeys(doc, f.editor, 300, true, 10000);
        if (!pageKeys.ok) return false;
        reportKeys("page view", pageKeys, 0, 0);
    }

    // Back to the sheet view, which is made already.
    t.restart();
    f.views->setView(tovi::ViewSwitch::View::SheetVertical);
    sheet->viewport()->repaint();
    bench::report("  switch to the sheet view again", bench::msSince(t), 300);
    return true;
}

// Ten million characters in paragraphs, opened while the sheet view is shown.
bool paragraphs10M()
{
    Frame f;
    f.views->setView(tovi::ViewSwitch::View::SheetVertical);
    QElapsedTimer t;
    t.start();
    f.model.replaceAllText(benchProse(10'000'000));
    f.sheet()->viewport()->repaint();
    QTextDocument *doc = f.model.document();
    std::printf("manuscript of paragraphs: %d characters, %d paragraphs, 縦書き 20×20\n", doc->characterCount() - 1,
                doc->blockCount());
    bench::report("  made and opened in the sheet view", bench::msSince(t), 0);
    tovi::SheetView *sheet = sheetAtMiddle(f);
    const Keys keys = typeKeys(doc, sheet, 200, true);
    if (!keys.ok) return false;
    reportKeys("sheet view", keys, 0, 16);
    return true;
}

// One paragraph of a million characters without a break.
bool oneParagraph1M()
{
    Frame f;
    f.views->setView(tovi::ViewSwitch::View::SheetVertical);
    f.model.replaceAllText(benchProse(1'000'000, false));
    QTextDocument *doc = f.model.document();
    std::printf("one paragraph: %d characters, %d paragraph, 縦書き 20×20\n", doc->characterCount() - 1,
                doc->blockCount());
    tovi::SheetView *sheet = sheetAtMiddle(f);
    const Keys keys = typeKeys(doc, sheet, 200, false);
    if (!keys.ok) return false;
    reportKeys("sheet view", keys, 0, 16);
    // Enter splits the paragraph in two, Backspace joins the halves again.
    Keys split;
    for (int i = 0; i < 5; ++i) {
        split.entered.push_back(timedKey(sheet, Qt::Key_Return, Qt::NoModifier, u"\r"_s));
        split.erased.push_back(timedKey(sheet, Qt::Key_Backspace));
    }
    if (doc->blockCount() != 1) {
        std::printf("  %d paragraphs after Enter and Backspace, expected one\n", doc->blockCount());
        return false;
    }
    bench::report("  sheet view: Enter splitting it (max of 5)", maxOf(split.entered), 16);
    bench::report("  sheet view: Backspace joining the halves (max of 5)", maxOf(split.erased), 16);

    // The page view lays the whole paragraph out again at each key: a few keys only.
    if (pageAtMiddle(f, "page view", 30000)) {
        const Keys pageKeys = typeKeys(doc, f.editor, 3, false, 5000);
        if (!pageKeys.ok) return false;
        reportKeys("page view", pageKeys, 0, 0);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The view's choice and zoom are saved; not into the user's settings.
    QTemporaryDir settings;
    tovi::Settings::setStorageFolder(settings.path());

    QElapsedTimer run;
    run.start();
    if (!paragraphs1M() || !paragraphs10M() || !oneParagraph1M()) return 2;
    std::printf("%-58s %9.1f s\n", "(the whole run)", double(run.elapsed()) / 1000.0);
    return bench::finish();
}
