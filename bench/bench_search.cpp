// Speed of find and replace in the window: replace all of 10,000 occurrences in a
// 1,000,000-character Japanese manuscript, and one find-next from the top that runs through
// the whole text to the last occurrence; the same with a pattern, and すべて強調 of 10,000.
#include "app/mainform.h"
#include "base/settings.h"
#include "richtext/editor.h"
#include "search/findreplace.h"
#include "search/searchdialog.h"

#include "benchsupport.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

using namespace bench;

namespace {

// 10,000 paragraphs of 99 characters with breaks between them and a closing 。: 1,000,000
// characters, 吾輩 once in each paragraph, 終幕 once, in the last one.
QString manuscript()
{
    // These 42 characters, the 2 of 吾輩 and the 57 after them make 101, which truncate(99) cuts to
    // the fixed paragraph length. 吾輩 therefore sits at offset 42 in each paragraph.
    const QString before =
        u"どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた"_s; // 42
    const QString after =
        u"は記憶している。ここで始めて人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であった"_s;
    QString text;
    text.reserve(1'000'100);
    for (int i = 0; i < 10'000; ++i) {
        // The document counts a break as one character, so the size comes to 10,000 × 99 + 9,999
        // breaks + the closing 。 = 1,000,000.
        if (i > 0) text += u"\r\n"_s;
        QString line = before + u"吾輩"_s + after;
        line.truncate(99);
        // Two characters replace two, so the last paragraph keeps its length, and its 吾輩 at offset
        // 42 stays untouched.
        if (i == 9'999) line.replace(90, 2, u"終幕"_s);
        text += line;
    }
    text += u"。"_s;
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform has to be chosen before QApplication is made, because that loads the platform
    // plugin. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // Set before the form is made, so that settings go to the temporary folder from the start. The
    // folder is declared before the form and so is removed after it.
    tovi::Settings::setStorageFolder(settings.path());

    NoDialogs dialogs;
    tovi::TMainForm form(dialogs);
    form.show();
    QCoreApplication::processEvents();
    tovi::Editor &e = *form.editor();
    e.setSelText(manuscript());
    // Qt's document layout works lazily. Asking for the last block's rectangle makes it lay out
    // all the text now, so that this work does not fall into a timed search.
    e.document()->documentLayout()->blockBoundingRect(e.document()->lastBlock());
    QCoreApplication::processEvents();
    std::printf("%d characters in %d paragraphs\n", e.document()->characterCount() - 1,
                e.document()->blockCount());
    // characterCount() includes the final paragraph separator, hence the - 1. The position and
    // counts checked below hold only for exactly this size.
    if (e.document()->characterCount() - 1 != 1'000'000) return 2;
    const QString original = e.text();

    auto *find = form.findChild<tovi::SearchDialog *>(u"FindDialog1"_s);
    auto *replace = form.findChild<tovi::SearchDialog *>(u"ReplaceDialog1"_s);
    QAction *f3 = form.findChild<QAction *>(u"FindNext1"_s);
    QAction *replaceAll = form.findChild<QAction *>(u"RepAll1"_s);
    if (!find || !replace || !f3 || !replaceAll) return 2;

    // One find-next from the top through the whole text.
    std::vector<double> ms;
    find->setFindText(u"終幕"_s);
    Q_EMIT find->findNext();
    for (int i = 0; i < 20; ++i) {
        // 終幕 occurs once and the pass before left the selection on it, so each pass has to go back
        // to the top first.
        e.setSelStart(0);
        QElapsedTimer t;
        t.start();
        f3->trigger();
        ms.push_back(msSince(t));
        // 終幕 starts after 9,999 paragraphs of 99 + 1 characters, at offset 90 of the last one:
        // 999,990. The expected figures count two for each character and each break, which gives
        // 1,999,980 and a length of 4.
        if (e.selStart() != 1'999'980 || e.selLength() != 4) {
            std::printf("F3 selected %d+%d\n", e.selStart(), e.selLength());
            return 2;
        }
    }
    std::sort(ms.begin(), ms.end());
    report("F3 from the top to the last occurrence (median of 20)", ms[ms.size() / 2], 5);

    // Replace all from the top, as the menu item runs it; undone between runs, outside the
    // time.
    find->setFindText(u"吾輩"_s);
    replace->setReplaceText(u"我が輩"_s);
    Q_EMIT find->findNext();
    QAction *undo = form.findChild<QAction *>(u"EditUndoItem"_s);
    if (!undo) return 2;
    std::vector<double> all;
    for (int run = 0; run < 3; ++run) {
        if (run > 0) {
            undo->trigger();
            // Comparing the whole text shows that a single undo took back all 10,000 replacements,
            // so each run starts from the same manuscript.
            if (e.text() != original) {
                std::printf("undo did not bring the text back\n");
                return 2;
            }
        }
        e.setSelStart(0);
        QElapsedTimer t;
        t.start();
        replaceAll->trigger();
        all.push_back(msSince(t));
        const QString text = e.text();
        // 我が輩 does not contain 吾輩, so the two tests are independent: one counts what was made, the
        // other finds anything left over.
        if (text.count(u"我が輩"_s) != 10'000 || text.contains(u"吾輩"_s)) {
            std::printf("replace all left %lld, made %lld\n", qlonglong(text.count(u"吾輩"_s)),
                        qlonglong(text.count(u"我が輩"_s)));
            return 2;
        }
        QCoreApplication::processEvents();
    }
    report("replace all of 10,000 occurrences (median of 3)", median(all), 1000);

    // The same with the find options: a pattern from the top to the last paragraph's 終幕,
    // すべて強調 of the 10,000 吾輩 with the count, and replace all of a pattern's 10,000.
    e.undo();
    // The loop undoes only before its second and third runs, so the last replacement was still in
    // the text. Each 我が輩 is one character longer than 吾輩, which would shift the position expected
    // below.
    if (e.text() != original) return 2;
    tovi::SearchExtras pattern;
    pattern.pattern = true;
    find->setExtras(pattern);
    // Only the first alternative occurs in the text, so the pattern has to select the same place
    // as the plain search did.
    find->setFindText(u"終(幕|演)"_s);
    Q_EMIT find->findNext();
    std::vector<double> patterned;
    for (int i = 0; i < 20; ++i) {
        e.setSelStart(0);
        QElapsedTimer t;
        t.start();
        f3->trigger();
        patterned.push_back(msSince(t));
        if (e.selStart() != 1'999'980 || e.selLength() != 4) {
            std::printf("F3 with a pattern selected %d+%d\n", e.selStart(), e.selLength());
            return 2;
        }
    }
    report("F3 with a pattern to the last paragraph (median of 20)", median(patterned), 50);

    auto *highlight = find->findChild<QAbstractButton *>(u"HighlightAllButton"_s);
    if (!highlight) return 2;
    find->setFindText(u"吾(輩|等)"_s);
    std::vector<double> marking;
    for (int i = 0; i < 5; ++i) {
        // Cleared before the clock starts, so that each click marks all 10,000 from nothing.
        e.manuscript()->clearHighlights();
        QElapsedTimer t;
        t.start();
        highlight->click();
        marking.push_back(msSince(t));
        if (e.manuscript()->highlights().size() != 10'000 || form.search()->lastMessage() != u"10000 件"_s) {
            std::printf("すべて強調 marked %lld\n", qlonglong(e.manuscript()->highlights().size()));
            return 2;
        }
    }
    report("すべて強調 of 10,000 matches with the count (median of 5)", median(marking), 100);
    e.manuscript()->clearHighlights();

    replace->setExtras(pattern);
    replace->setFindText(u"吾(輩)"_s);
    // Group 1 is 輩, so the result is again 我が輩 and the check of the plain replacement serves here
    // too.
    replace->setReplaceText(u"我が\\1"_s);
    std::vector<double> patternAll;
    for (int run = 0; run < 3; ++run) {
        if (run > 0) {
            undo->trigger();
            if (e.text() != original) {
                std::printf("undo did not bring the text back\n");
                return 2;
            }
        }
        e.setSelStart(0);
        QElapsedTimer t;
        t.start();
        Q_EMIT replace->replaceAll();
        patternAll.push_back(msSince(t));
        const QString text = e.text();
        if (text.count(u"我が輩"_s) != 10'000 || text.contains(u"吾輩"_s)) {
            std::printf("replace all with a pattern left %lld\n", qlonglong(text.count(u"吾輩"_s)));
            return 2;
        }
        QCoreApplication::processEvents();
    }
    report("replace all of 10,000 pattern matches (median of 3)", median(patternAll), 1000);

    // An error raised through the dialogs fails the run even when the texts and times were right.
    if (dialogs.errors) return 2;
    return bench::finish();
}
