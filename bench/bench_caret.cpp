// Speed of the caret commands that run on every key: the position display and Enter with its
// indentation, at the end of a 1,000,000-character manuscript of indented lines, some of them
// long enough to wrap.
#include "editing/caretcommands.h"
#include "richtext/editor.h"

#include "benchsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

using namespace bench;

namespace {

QString manuscript(int characters)
{
    const QString lines[] = {
        u"  吾輩は猫である。名前はまだ無い。"_s,
        u"\t どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは"
        "記憶している。吾輩はここで始めて人間というものを見た。ABC abc 123 ｱｲｳ①②"_s,
        u"　しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。"_s,
    };
    QString text;
    text.reserve(characters + 64);
    // A line break is one character of the document: CR LF in the file.
    int written = 0;
    for (int i = 0; written < characters; ++i) {
        if (i > 0) {
            text += u"\r\n"_s;
            ++written;
        }
        text += lines[i % 3];
        written += int(lines[i % 3].size());
    }
    // The last line is indented, so that every Enter there copies its blanks.
    text += u"\r\n    最後の行"_s;
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"manuscript.txt"_s);
    {
        QFile out(path);
        const QByteArray bytes = manuscript(1'000'000).toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return 2;
    }

    QWidget window;
    window.resize(606, 410);
    auto *column = new QVBoxLayout(&window);
    tovi::CaretCommands::Controls c;
    c.editor = new tovi::Editor(&window);
    column->addWidget(c.editor, 1);
    c.positionPanel = new QLabel(&window);
    c.modePanel = new QLabel(&window);
    c.copyButton = new QToolButton(&window);
    c.cutButton = new QToolButton(&window);
    for (QWidget *w :
         std::initializer_list<QWidget *>{c.positionPanel, c.modePanel, c.copyButton, c.cutButton})
        column->addWidget(w);
    QAction copyItem, cutItem;
    c.copyItem = &copyItem;
    c.cutItem = &cutItem;
    c.run = [](const QString &) {};
    NoDialogs dialogs;
    tovi::CaretCommands caret(dialogs, c);
    window.show();
    QCoreApplication::processEvents();

    tovi::Editor &e = *c.editor;
    e.loadFromFile(path);
    // The whole text laid out, as it is once the user has scrolled through it.
    e.document()->documentLayout()->blockBoundingRect(e.document()->lastBlock());
    e.setSelStart(e.textLength());
    QCoreApplication::processEvents();
    std::printf("%d characters in %d paragraphs, %d display lines\n", e.document()->characterCount() - 1,
                e.document()->blockCount(), e.lineCount());
    if (e.document()->characterCount() < 1'000'000) return 2;

    std::vector<double> ms;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer t;
        t.start();
        caret.ShowCaretPosition();
        ms.push_back(msSince(t));
    }
    std::printf("  panel 0 shows %s\n", qPrintable(c.positionPanel->text()));
    report("ShowCaretPosition, caret at the end (median)", median(ms), 0.1);

    // Enter as the user presses it: the key through the editor, indentation included.
    ms.clear();
    for (int i = 0; i < 50; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendEvent(&e, &press);
        ms.push_back(msSince(t));
    }
    if (!e.text().endsWith(u"最後の行"_s + u"\r\n    "_s.repeated(50))) {
        std::printf("Enter did not indent: %s\n", qPrintable(e.text().right(40)));
        return 2;
    }
    report("Enter with indentation at the end (median)", median(ms), 10);
    report("Enter with indentation at the end (slowest of 50)", *std::max_element(ms.begin(), ms.end()), 10);

    // The release as it arrives: the key through the editor, the display on its signal.
    ms.clear();
    for (int i = 0; i < 400; ++i) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendEvent(&e, &release);
        ms.push_back(msSince(t));
    }
    report("  for comparison: key release at the end, display included", median(ms), 0);

    if (dialogs.errors) return 2;
    return bench::finish();
}
