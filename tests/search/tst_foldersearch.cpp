// 「フォルダ内を検索」: every manuscript file of a folder read as the program opens it (code page
// 932 and UTF-8 text, RTF), searched paragraph by paragraph with the caller's matcher; places
// counted in code points, the line's text around each match, unreadable files listed, limits
// kept. And the dialog that shows the result and asks for a search or a place to open.
#include "base/cp932.h"
#include "richtext/rtfwriter.h"
#include "search/foldersearch.h"
#include "search/foldersearchdialog.h"
#include "textfixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

using namespace tovi;
using namespace Qt::StringLiterals;
using textfixtures::repeated;
using textfixtures::writeFile;

namespace {

// Every occurrence of word, as a plain search of the find dialog finds it.
ParagraphMatcher wordMatcher(const QString &word)
{
    // The result is pairs of start and length in UTF-16 units, in rising order and not
    // overlapping, since the next look starts behind the word just found. The word must not be
    // empty: the step would then be zero and the loop would never end. It is captured by value, so
    // the matcher may outlive the string it was made from.
    return [word](QStringView paragraph) {
        QList<QPair<qsizetype, qsizetype>> found;
        for (qsizetype at = paragraph.indexOf(word); at >= 0; at = paragraph.indexOf(word, at + word.size()))
            found.append({at, word.size()});
        return found;
    };
}

// A folder of every kind the search meets:
//   D.TXT          code page 932, suffix in capitals
//   a.txt          code page 932, CR LF lines
//   b.txt          UTF-8 with 𠮷 (a surrogate pair) before the match
//   c.rtf          RTF: a title, then a paragraph with 𠮷 and a line break inside it
//   sub/d.txt      only with subfolders
//   e.doc, f.png   other kinds, never read, though they hold the word
//   .hidden.txt    hidden
//   outside.txt    a link to a file out of the folder: not followed
//   x.txt          a link that leads nowhere: unreadable
struct Fixture {
    // Both folders live on disk as long as the fixture and are removed with it, so a test keeps
    // its Fixture alive until the last check that needs the files.
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    QString root;

    // The contents are chosen for their byte counts as well as their words: D.TXT takes 2 bytes
    // and b.txt 17 (4 for 𠮷, 12 for four BMP characters, 1 for the line feed), while a.txt takes
    // 46. The row in limits_data that allows 20 bytes rests on this, so a longer text here can
    // move a file to the other side of that limit.
    Fixture()
    {
        root = dir.path();
        writeFile(root + u"/D.TXT"_s, cp932::encode(u"猫"_s));
        writeFile(root + u"/a.txt"_s, cp932::encode(u"吾輩は猫である。\r\n名前はまだ無い。\r\n黒猫と白猫"_s));
        writeFile(root + u"/b.txt"_s, u"𠮷野家の猫\n"_s.toUtf8());
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText(u"表題"_s);
        c.insertBlock();
        // In code points 𠮷 is 1, と is 2 and the first 猫 is 3; the break is 4 and the second 猫 is
        // 9. The break is U+2028 inside one block, so both matches belong to paragraph 2 and no
        // third line is counted.
        c.insertText(u"𠮷と猫"_s + QChar(QChar::LineSeparator) + u"二行目の猫"_s);
        writeFile(root + u"/c.rtf"_s, rtf::write(&doc));
        QDir(root).mkdir(u"sub"_s);
        writeFile(root + u"/sub/d.txt"_s, u"子の猫"_s.toUtf8());
        writeFile(root + u"/e.doc"_s, u"猫"_s.toUtf8());
        writeFile(root + u"/f.png"_s, u"猫"_s.toUtf8());
        writeFile(root + u"/.hidden.txt"_s, u"猫"_s.toUtf8());
        // The target holds the word, so following the link would show up as one more hit in
        // folder().
        writeFile(elsewhere.path() + u"/far.txt"_s, u"猫"_s.toUtf8());
        QFile::link(elsewhere.path() + u"/far.txt"_s, root + u"/outside.txt"_s);
        // QFile::link takes the target first and the new name second. No file missing.txt is ever
        // written, so the link can be listed but not opened.
        QFile::link(root + u"/missing.txt"_s, root + u"/x.txt"_s);
    }
    QString path(const QString &name) const { return root + u'/' + name; }
    // "name:line:column:length", the place of a hit as the list shows it.
    QStringList places(const FolderSearch &s) const
    {
        // File names are made relative to root because the temporary folder has another path on
        // each run. The hits keep the order the search gave them, so comparing the list checks the
        // order too.
        QStringList out;
        for (const FolderHit &h : s.hits)
            out << u"%1:%2:%3:%4"_s.arg(QDir(root).relativeFilePath(h.file)).arg(h.line).arg(h.column).arg(h.length);
        return out;
    }
};

} // namespace

class tst_FolderSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folder_data();
    void folder();
    void lineText_data();
    void lineText();
    void matcherMistakesAreSkipped();
    void limits_data();
    void limits();
    void progressStops();
    void dialogShowsResult();
    void dialogActivatesHits();
    void dialogAsksForSearch();
    void dialogIsNamed();
};

// The rows give the hits in path order. D.TXT stands before a.txt because the capital has the
// lower code. In b.txt the 猫 is the fifth character, though it sits at UTF-16 index 5 behind a
// surrogate pair; a column counted in units would be 6.
void tst_FolderSearch::folder_data()
{
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<int>("searched");
    const QStringList top = {u"D.TXT:1:1:1"_s,  u"a.txt:1:4:1"_s, u"a.txt:3:2:1"_s, u"a.txt:3:5:1"_s,
                             u"b.txt:1:5:1"_s,  u"c.rtf:2:3:1"_s, u"c.rtf:2:9:1"_s};
    // Four files are searched: D.TXT, a.txt, b.txt and c.rtf. The dangling x.txt is not among
    // them, as it goes to the unreadable list, and sub/d.txt makes the fifth in the next row.
    QTest::newRow("the folder alone") << false << top << 4;
    QTest::newRow("with its subfolders") << true << (QStringList(top) << u"sub/d.txt:1:3:1"_s) << 5;
}

void tst_FolderSearch::folder()
{
    QFETCH(bool, subfolders);
    QFETCH(QStringList, places);
    QFETCH(int, searched);
    Fixture f;
    const FolderSearch s = searchFolder(f.root, subfolders, wordMatcher(u"猫"_s));
    QCOMPARE(f.places(s), places);
    // One entry only: the link that leads out of the folder and the hidden file are passed over in
    // silence, not reported as unreadable.
    QCOMPARE(s.unreadable, QStringList{f.path(u"x.txt"_s)});
    QCOMPARE(s.filesSearched, searched);
    QVERIFY(!s.truncated);
    // textStart and textLength are offsets in UTF-16 units into h.text, so mid() must give back
    // the very word that was matched, whatever was cut or replaced around it.
    for (const FolderHit &h : s.hits) {
        QVERIFY(QFileInfo(h.file).isAbsolute());
        QCOMPARE(h.text.mid(h.textStart, h.textLength), u"猫"_s);
    }
    // The line break inside the RTF paragraph reached the matcher as '\n' and shows as a space.
    QCOMPARE(s.hits[5].text, u"𠮷と猫 二行目の猫"_s);
    // The two counts differ in kind: textStart is 9 from zero in UTF-16 units, where 𠮷 takes two,
    // while the column of this hit is 9 from one in code points. They agree here by chance of the
    // one pair before it.
    QCOMPARE(s.hits[6].textStart, 9);
    // The text ends at the full stop: the carriage return of the CR LF ending is not part of the
    // line.
    QCOMPARE(s.hits[1].text, u"吾輩は猫である。"_s);
}

// The rows work with a room of 120 UTF-16 units for the line's text. With a one-unit match 119 are
// left: a third, 39, goes before and 80 after. Where one side is short the other takes its share:
// with 10 characters behind the match, 109 go before it. An ellipsis marks a side that was cut and
// is not counted in the 120.
void tst_FolderSearch::lineText_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    const QString a30 = repeated(u"あ"_s, 30), i200 = repeated(u"い"_s, 200), u10 = repeated(u"う"_s, 10);
    QTest::newRow("short: the whole line") << u"あい猫う"_s << u"猫"_s << u"あい猫う"_s << 3;
    QTest::newRow("long, match in the middle: a third before, the rest after")
        << i200 + u"猫"_s + i200 << u"猫"_s
        << u"…"_s + repeated(u"い"_s, 39) + u"猫"_s + repeated(u"い"_s, 80) + u"…"_s << 201;
    QTest::newRow("long, match at the start: all the room after")
        << u"猫"_s + i200 << u"猫"_s << u"猫"_s + repeated(u"い"_s, 119) + u"…"_s << 1;
    QTest::newRow("long, match near the end: the room goes before")
        << i200 + u"猫"_s + u10 << u"猫"_s << u"…"_s + repeated(u"い"_s, 109) + u"猫"_s + u10 << 201;
    QTest::newRow("a match longer than the room is cut")
        << a30 + repeated(u"猫"_s, 150) << repeated(u"猫"_s, 150) << u"…"_s + repeated(u"猫"_s, 120) + u"…"_s << 31;
    // 𠮷 is two UTF-16 units; the cut must not leave half of one, and columns count it once.
    QTest::newRow("no surrogate pair cut in two")
        << repeated(u"𠮷"_s, 100) + u"猫"_s + repeated(u"𠮷"_s, 100) << u"猫"_s
        << u"…"_s + repeated(u"𠮷"_s, 20) + u"猫"_s + repeated(u"𠮷"_s, 40) + u"…"_s << 101;
    QTest::newRow("tabs and line breaks show as spaces") << u"あ\tい\n猫"_s << u"猫"_s << u"あ い 猫"_s << 5;
}

// The paragraph goes straight to searchParagraph, without a file, so the path and the line number
// 7 are just values that must come back unchanged in the hit.
void tst_FolderSearch::lineText()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, word);
    QFETCH(QString, text);
    QFETCH(int, column);
    QList<FolderHit> hits;
    QVERIFY(searchParagraph(u"/f.txt"_s, 7, paragraph, wordMatcher(word), 10, hits));
    QCOMPARE(hits.size(), 1);
    const FolderHit &h = hits.first();
    QCOMPARE(h.text, text);
    QCOMPARE(h.line, 7);
    QCOMPARE(h.column, column);
    // The length is that of the real match, not of the part shown: in the row of 150 characters it
    // stays 150 while the shown text holds 120 of them. The words of the rows have no surrogate
    // pairs, so their size in units is also their length in code points.
    QCOMPARE(h.length, int(word.size()));
    // The three extra units are two ellipses and one half of a pair. In the 𠮷 row the 39 units
    // before the match would start in the middle of a pair, so 40 are kept: 1 + 40 + 1 + 80 + 1
    // makes 123.
    QVERIFY(h.text.size() <= kHitTextMax + 3);
    QVERIFY(h.textStart + h.textLength <= h.text.size());
    QCOMPARE(h.text.mid(h.textStart, h.textLength), word.left(kHitTextMax));
}

void tst_FolderSearch::matcherMistakesAreSkipped()
{
    const QString paragraph = u"𠮷猫𠮷猫"_s;
    // The paragraph has six units: 𠮷 at 0 and 1, 猫 at 2, 𠮷 at 3 and 4, 猫 at 5. The pair {1, 1}
    // goes back before the match already taken, {5, 9} runs past the end and {-1, 1} starts before
    // the text. The last pair, {5, 1}, is good and must still be accepted after the three bad
    // ones.
    const ParagraphMatcher wrong = [](QStringView) {
        return QList<QPair<qsizetype, qsizetype>>{{2, 1}, {1, 1}, {5, 9}, {-1, 1}, {5, 1}};
    };
    QList<FolderHit> hits;
    QVERIFY(searchParagraph(u"/f.txt"_s, 1, paragraph, wrong, 10, hits));
    QCOMPARE(hits.size(), 2);
    // Columns 2 and 4 count 𠮷 as one character; the unit indexes of the two hits are 2 and 5.
    QCOMPARE(hits[0].column, 2);
    QCOMPARE(hits[1].column, 4);
}

void tst_FolderSearch::limits_data()
{
    QTest::addColumn<int>("maxFiles");
    QTest::addColumn<qint64>("maxFileBytes");
    QTest::addColumn<int>("maxHits");
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<bool>("truncated");
    // The default limits. A row takes two of its three limits from here, so a cut in its result
    // can come from nothing but the one limit it sets.
    const FolderSearchLimits none;
    const QStringList all = {u"D.TXT:1:1:1"_s,  u"a.txt:1:4:1"_s, u"a.txt:3:2:1"_s, u"a.txt:3:5:1"_s,
                             u"b.txt:1:5:1"_s,  u"c.rtf:2:3:1"_s, u"c.rtf:2:9:1"_s};
    // The third hit falls inside a.txt and ends the search there. x.txt comes last in path order
    // and is never reached, which is why the unreadable list is empty although the file exists.
    QTest::newRow("hits: three of seven")
        << none.maxFiles << none.maxFileBytes << 3 << all.first(3) << QStringList() << true;
    // Reaching the limit is not a cut in itself: with the seventh hit the search still goes on to
    // x.txt and lists it, and the result counts as complete.
    QTest::newRow("hits: exactly all is not cut")
        << none.maxFiles << none.maxFileBytes << 7 << all << QStringList{u"x.txt"_s} << false;
    // The first files in the order of their paths, whatever order the folder lists them in.
    QTest::newRow("files: the first two")
        << 2 << none.maxFileBytes << none.maxHits << all.first(4) << QStringList() << true;
    // D.TXT and b.txt hold fewer bytes than this; a.txt and c.rtf more.
    QTest::newRow("bytes: larger files listed, not read")
        << none.maxFiles << qint64(20) << none.maxHits << QStringList{u"D.TXT:1:1:1"_s, u"b.txt:1:5:1"_s}
        << QStringList{u"a.txt"_s, u"c.rtf"_s, u"x.txt"_s} << true;
}

// The search stays in the top folder here, so sub/d.txt plays no part in the counts of the rows.
void tst_FolderSearch::limits()
{
    QFETCH(int, maxFiles);
    QFETCH(qint64, maxFileBytes);
    QFETCH(int, maxHits);
    QFETCH(QStringList, places);
    QFETCH(QStringList, unreadable);
    QFETCH(bool, truncated);
    Fixture f;
    FolderSearchLimits limits;
    limits.maxFiles = maxFiles;
    limits.maxFileBytes = maxFileBytes;
    limits.maxHits = maxHits;
    const FolderSearch s = searchFolder(f.root, false, wordMatcher(u"猫"_s), limits);
    QCOMPARE(f.places(s), places);
    QStringList names;
    for (const QString &p : s.unreadable) names << QDir(f.root).relativeFilePath(p);
    QCOMPARE(names, unreadable);
    QCOMPARE(s.truncated, truncated);
}

// The callback is asked before the first file and again after a file is done. Of the six files in
// the total, five can be read and x.txt cannot; the total includes it because that is not known
// before it is opened.
void tst_FolderSearch::progressStops()
{
    Fixture f;
    QList<QPair<int, int>> calls;
    const FolderSearch s = searchFolder(f.root, true, wordMatcher(u"猫"_s), {}, [&](int done, int total) {
        calls.append({done, total});
        // False on the third call, at two files done, ends the search: D.TXT and a.txt give their
        // four hits, b.txt is not read, and the result is marked as truncated.
        return done < 2;
    });
    QCOMPARE(calls, (QList<QPair<int, int>>{{0, 6}, {1, 6}, {2, 6}}));
    QCOMPARE(s.filesSearched, 2);
    QCOMPARE(f.places(s), (QStringList{u"D.TXT:1:1:1"_s, u"a.txt:1:4:1"_s, u"a.txt:3:2:1"_s, u"a.txt:3:5:1"_s}));
    QVERIFY(s.truncated);
}

namespace {

// A result made by hand, so the dialog is tested without touching the disk: two hits in one file,
// one in another, and one unreadable file. The same h is changed and appended again, so a field
// not set anew keeps its earlier value; length and textLength stay 2 for the three hits.
FolderSearch sampleResult(const QString &root)
{
    FolderSearch s;
    FolderHit h;
    h.file = root + u"/章/一.txt"_s;
    h.line = 12;
    h.column = 5;
    h.length = 2;
    h.text = u"𠮷野家の黒猫が鳴いた"_s;
    h.textStart = 6;
    h.textLength = 2;
    s.hits << h;
    h.line = 30;
    h.column = 1;
    h.text = u"黒猫"_s;
    h.textStart = 0;
    s.hits << h;
    h.file = root + u"/二.rtf"_s;
    h.line = 2;
    h.column = 9;
    h.text = u"…白猫も"_s;
    h.textStart = 2;
    s.hits << h;
    s.unreadable << root + u"/壊れた.rtf"_s;
    s.filesSearched = 3;
    s.truncated = true;
    return s;
}

} // namespace

void tst_FolderSearch::dialogShowsResult()
{
    FolderSearchDialog dialog;
    // The folder has to be set before the result: the file column shows paths relative to it, and
    // setting a folder afterwards empties the list.
    dialog.setFolder(u"/原稿"_s);
    dialog.showResult(sampleResult(u"/原稿"_s));
    auto *list = dialog.findChild<QTreeWidget *>();
    QVERIFY(list);
    QCOMPARE(list->headerItem()->text(0), u"ファイル"_s);
    QCOMPARE(list->headerItem()->text(1), u"行"_s);
    QCOMPARE(list->headerItem()->text(2), u"内容"_s);
    // Three hits and, below them, one row for the unreadable file.
    QCOMPARE(list->topLevelItemCount(), 4);
    const auto row = [list](int i) {
        const QTreeWidgetItem *it = list->topLevelItem(i);
        return QStringList{it->text(0), it->text(1), it->text(2)};
    };
    QCOMPARE(row(0), (QStringList{u"章/一.txt"_s, u"12"_s, u"𠮷野家の黒猫が鳴いた"_s}));
    QCOMPARE(row(2), (QStringList{u"二.rtf"_s, u"2"_s, u"…白猫も"_s}));
    QCOMPARE(row(3), (QStringList{u"壊れた.rtf"_s, QString(), u"読めません"_s}));
    // The place to mark is carried as item data on the text column, apart from the text itself, so
    // whatever paints the row need not search for the word again.
    QCOMPARE(list->topLevelItem(0)->data(2, FolderSearchDialog::MarkStartRole).toInt(), 6);
    QCOMPARE(list->topLevelItem(0)->data(2, FolderSearchDialog::MarkLengthRole).toInt(), 2);
    // The number in brackets counts files that have hits, two here, and not the three of
    // filesSearched. The last part appears because the sample is truncated.
    QCOMPARE(dialog.statusText(), u"3 件 (2 ファイル)（一部のみ）"_s);
    auto *status = dialog.findChild<QLabel *>(u"FolderSearchStatus"_s);
    QVERIFY(status);
    // The interface is fetched once and read again after the second result. The name stays the
    // same while the description follows the status text, so a screen reader gets the new count.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(status);
    QVERIFY(spoken);
    QCOMPARE(spoken->text(QAccessible::Name), u"件数"_s);
    QCOMPARE(spoken->text(QAccessible::Description), u"3 件 (2 ファイル)（一部のみ）"_s);

    // Files were searched but nothing was hit or unreadable: the old rows must go and the status
    // says so in words, not as a count of zero.
    FolderSearch nothing;
    nothing.filesSearched = 4;
    dialog.showResult(nothing);
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(dialog.statusText(), u"見つかりません"_s);
    QCOMPARE(spoken->text(QAccessible::Description), u"見つかりません"_s);

    dialog.showResult(sampleResult(u"/原稿"_s));
    // Hits of the old folder must not stay under the name of the new one, so the change of folder
    // alone clears the list, before any new search.
    dialog.setFolder(u"/別"_s);
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(dialog.findChild<QLineEdit *>(u"FolderSearchFolder"_s)->text(), QDir::toNativeSeparators(u"/別"_s));
}

void tst_FolderSearch::dialogActivatesHits()
{
    FolderSearchDialog dialog;
    dialog.setFolder(u"/原稿"_s);
    dialog.showResult(sampleResult(u"/原稿"_s));
    // The rows need a laid-out, visible window: the clicks below are aimed at their rectangles,
    // which mean nothing before the dialog is exposed.
    dialog.present();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QTreeWidget *>();
    QSignalSpy open(&dialog, &FolderSearchDialog::openRequested);
    QSignalSpy search(&dialog, &FolderSearchDialog::searchRequested);

    // The rectangle of an item is in coordinates of the viewport, so the events go to the viewport
    // and not to the tree. A double click must give one request to open, although a single click
    // comes before it.
    const auto doubleClick = [list](int i) {
        const QPoint at = list->visualItemRect(list->topLevelItem(i)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(2);
    QCOMPARE(open.size(), 1);
    // The signal carries the absolute path, line, column and length, even though the row shows the
    // path relative to the folder.
    QCOMPARE(open[0], (QVariantList{u"/原稿/二.rtf"_s, 2, 9, 2}));

    // Focus and current item are both set by hand, since the double click before left them on row
    // 2. The search signal is watched as well because Enter in a QDialog may also press its
    // default button.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(open.size(), 2);
    QCOMPARE(open[1], (QVariantList{u"/原稿/章/一.txt"_s, 12, 5, 2}));
    QCOMPARE(search.size(), 0); // Enter on a hit opens it and searches nothing

    doubleClick(3); // the unreadable file has no place
    QCOMPARE(open.size(), 2);
}

void tst_FolderSearch::dialogAsksForSearch()
{
    FolderSearchDialog dialog;
    QCOMPARE(dialog.windowTitle(), u"フォルダ内を検索"_s);
    QCOMPARE(dialog.objectName(), u"FolderSearchDialog"_s);
    QVERIFY(!dialog.isModal());
    QSignalSpy search(&dialog, &FolderSearchDialog::searchRequested);
    auto *button = dialog.findChild<QPushButton *>(u"FolderSearchButton"_s);
    auto *subfolders = dialog.findChild<QCheckBox *>(u"FolderSubfolders"_s);
    QVERIFY(button && subfolders);
    // The mnemonic is taken out first, so the label compares equal with or without it.
    QCOMPARE(subfolders->text().remove(u"(&S)"_s), u"サブフォルダも検索"_s);
    // The first click is made with the box as it opens, unticked. Ticking it sends no request by
    // itself, so two clicks on the button make exactly two signals, one with false and one with
    // true.
    button->click();
    subfolders->click();
    QVERIFY(dialog.subfolders());
    button->click();
    QCOMPARE(search.size(), 2);
    QCOMPARE(search[0][0].toBool(), false);
    QCOMPARE(search[1][0].toBool(), true);
}

void tst_FolderSearch::dialogIsNamed()
{
    FolderSearchDialog dialog;
    dialog.setFolder(u"/原稿"_s);
    dialog.showResult(sampleResult(u"/原稿"_s));
    const QList<QPair<QString, QString>> names = {
        {u"FolderSearchFolder"_s, u"検索するフォルダ"_s}, {u"FolderSubfolders"_s, u"サブフォルダも検索"_s},
        {u"FolderSearchButton"_s, u"検索"_s},             {u"FolderSearchClose"_s, u"閉じる"_s},
        {u"FolderSearchResults"_s, u"検索結果"_s},         {u"FolderSearchStatus"_s, u"件数"_s},
    };
    // Widgets are found by object name, so renaming one in the dialog breaks this list; the
    // QVERIFY2 message then says which name is gone.
    for (const auto &[object, name] : names) {
        auto *w = dialog.findChild<QWidget *>(object);
        QVERIFY2(w, qPrintable(object));
        QCOMPARE(w->accessibleName(), name);
    }
    // Every control the user reaches says what it is.
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        // A focus policy of zero is Qt::NoFocus, a widget the keyboard does not reach.
        if (!w->focusPolicy() || qobject_cast<QLabel *>(w)) continue;
        // findChildren also goes into nested widgets, such as the viewport and scroll bars inside
        // the tree. Those are no controls of the dialog itself and need no name of their own.
        if (w->parentWidget() != &dialog) continue;
        QVERIFY2(!w->accessibleName().isEmpty(), w->metaObject()->className());
    }
    // The folder is shown and read out, but cannot be typed over.
    auto *folder = dialog.findChild<QLineEdit *>(u"FolderSearchFolder"_s);
    QVERIFY(folder->isReadOnly());
    QCOMPARE(folder->text(), QDir::toNativeSeparators(u"/原稿"_s));
}

// The class with Q_OBJECT is defined in this .cpp, so the generated moc code has to be included at
// the end; without it the test does not link.
QTEST_MAIN(tst_FolderSearch)
#include "tst_foldersearch.moc"
