// Speed of the formatting mirror: the refresh of the bars and the ruler that runs on every
// caret move, at the end of a 1,000,000-character manuscript whose formatting (font, size,
// weight, colour, paragraph indents) changes on every line.
#include "base/error.h"
#include "editing/colorbox.h"
#include "editing/formatting.h"
#include "editing/ruler.h"
#include "editing/updown.h"
#include "richtext/editor.h"
#include "richtext/rtfwriter.h"

#include "benchsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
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

// Builds the document in memory with a cursor and lets rtf::write turn it into bytes. Only the
// inserted text counts towards the limit, not the paragraph breaks. The sample line is 50
// characters long, so 1,000,000 of them give 20,000 paragraphs.
QByteArray manuscriptRtf(int characters)
{
    const QString line =
        u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。ABC abc 123 ｱｲｳ①②"_s;
    const QString fonts[] = {u"ＭＳ ゴシック"_s, u"ＭＳ 明朝"_s, u"ＭＳ Ｐゴシック"_s};
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor()};
    QTextDocument doc;
    QTextCursor c(&doc);
    int written = 0;
    for (int i = 0; written < characters; ++i) {
        QTextBlockFormat bf;
        // The left margin runs through 0, 8, 16 and 24, so two neighbouring paragraphs never share
        // it and each line differs from the one before in paragraph format too.
        bf.setLeftMargin(i % 4 * 8);
        bf.setTextIndent(i % 3 == 0 ? -8 : 0);
        bf.setRightMargin(i % 5 * 4);
        // A new QTextDocument already holds one empty block. The first line formats that one,
        // since inserting another would leave an empty paragraph on top.
        if (i > 0)
            c.insertBlock(bf);
        else
            c.setBlockFormat(bf);
        QTextCharFormat f;
        f.setFontFamilies({fonts[i % 3]});
        f.setFontPointSize(9 + i % 4 * 2);
        f.setFontWeight(i % 5 == 0 ? QFont::Bold : QFont::Normal);
        f.setFontItalic(i % 7 == 0);
        f.setFontUnderline(i % 6 == 0);
        // Every third line keeps the default text colour: an invalid QColor stands for no
        // foreground property at all.
        if (colours[i % 3].isValid()) f.setForeground(colours[i % 3]);
        // The last line is cut so that the count lands exactly on the limit.
        const QString text = line.left(std::min<qsizetype>(line.size(), characters - written));
        c.insertText(text, f);
        written += int(text.size());
    }
    return tovi::rtf::write(&doc);
}

// The refresh, timed call by call.
double refreshMs(tovi::Formatting &f, int calls)
{
    // No events are processed between the calls, so painting that a call merely schedules stays
    // out of the times.
    std::vector<double> ms;
    ms.reserve(size_t(calls));
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer t;
        t.start();
        f.SelectionChange();
        ms.push_back(msSince(t));
    }
    return median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, whose constructor picks the platform plugin. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"manuscript.rtf"_s);
    {
        // The enclosing block closes the file, and so flushes QFile's buffer, before the editor
        // loads it.
        QFile out(path);
        const QByteArray rtf = manuscriptRtf(1'000'000);
        if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size()) return 2;
    }

    // The controls as the window lays them out.
    QWidget window;
    window.resize(800, 600);
    auto *column = new QVBoxLayout(&window);
    auto *bar = new QHBoxLayout;
    column->addLayout(bar);
    tovi::Formatting::Controls c;
    QToolButton *toggles[3];
    for (QToolButton *&b : toggles) {
        b = new QToolButton(&window);
        b->setCheckable(true);
        bar->addWidget(b);
    }
    c.boldButton = toggles[0];
    c.italicButton = toggles[1];
    c.underlineButton = toggles[2];
    c.fontName = new QComboBox(&window);
    c.fontName->setEditable(true);
    c.fontName->addItems(QFontDatabase::families());
    c.fontSize = new QLineEdit(&window);
    c.upDown = new tovi::UpDown(&window);
    c.upDown->setAssociate(c.fontSize);
    c.textColor = new tovi::ColorBox(&window);
    c.textColor->setDefaultColor(tovi::clWindowText);
    c.backgroundColor = new tovi::ColorBox(&window);
    for (QWidget *w :
         std::initializer_list<QWidget *>{c.fontName, c.fontSize, c.upDown, c.textColor, c.backgroundColor})
        bar->addWidget(w);
    c.ruler = new tovi::Ruler(&window);
    column->addWidget(c.ruler);
    c.editor = new tovi::Editor(&window);
    column->addWidget(c.editor, 1);
    NoDialogs dialogs;
    // Declared after the window and the dialogs, so it is destroyed before the controls it was
    // handed.
    tovi::Formatting formatting(dialogs, c);
    window.show();
    QCoreApplication::processEvents();

    tovi::Editor &e = *c.editor;
    e.loadFromFile(path);
    const int end = e.textLength();
    e.setSelStart(end);
    QCoreApplication::processEvents();
    // Guards the measurement: a text that arrived with far fewer than the 20,000 paragraphs
    // written would not test a change on every line.
    if (e.document()->blockCount() < 10000) {
        std::printf("the manuscript has only %d paragraphs\n", e.document()->blockCount());
        return 2;
    }
    std::printf("%d characters in %d paragraphs, a formatting change on each\n",
                e.document()->characterCount() - 1, e.document()->blockCount());

    constexpr int calls = 2000;
    report("SelectionChange, caret at the end (median)", refreshMs(formatting, calls), 1);

    // The last line and the one before it: two runs, two colours.
    const QTextBlock last = e.document()->lastBlock();
    // Positions are bytes, at most two per character, and length() includes the block separator.
    // For a last line of 50 characters this selects the final 2 * 50 + 4 = 104 bytes. That is more
    // than the line and its break take up, so the selection reaches into the line before.
    e.select(e.textLength() - 2 * (last.length() - 1) - 4, 2 * (last.length() - 1) + 4);
    report("SelectionChange, the last two lines selected (median)", refreshMs(formatting, calls), 1);

    // A caret move as the user makes it: the key through the editor, the refresh on its signal.
    e.setSelStart(end);
    std::vector<double> keyMs;
    // Left comes first, because at the end of the text Right could not move the caret. The keys
    // then alternate, so each press makes a real move.
    for (int i = 0; i < 400; ++i) {
        QKeyEvent press(QEvent::KeyPress, i % 2 ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendEvent(&e, &press);
        keyMs.push_back(msSince(t));
    }
    report("  for comparison: arrow key at the end, refresh included", median(keyMs), 0);

    e.selectAll();
    report("  for comparison: SelectionChange, whole text selected", refreshMs(formatting, 20), 0);

    // An error raised through the dialogs spoils the figures, so the run ends with the same code
    // as a failed set-up.
    if (dialogs.errors) return 2;
    return bench::finish();
}
