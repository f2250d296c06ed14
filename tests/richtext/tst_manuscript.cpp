/*
 * Exercises the manuscript model by editing it, loading it and saving it, then reading back its
 * text, positions, selection, flags and signals. Positions are counted in cp932 bytes, with a
 * paragraph break worth two, while the document below counts UTF-16 units, so much of the checking
 * goes from one count to the other and back. Each test builds its own Manuscript, and files go to
 * a temporary directory, so the tests share no state and need no order. Slots ending in _data fill
 * a table, and QTest runs the slot of the same name once per row.
 */
#include "base/cp932.h"
#include "base/error.h"
#include "richtext/manuscript.h"
#include "textfixtures.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <functional>

using namespace Qt::StringLiterals;
using namespace tovi;

using textfixtures::bruteBytes;
using textfixtures::errorOf;
using textfixtures::readFile;
using textfixtures::writeFile;

// The manuscript model alone, with no widget anywhere: what conversion, recovery, printing
// and mail rely on when they read it.
class tst_Manuscript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void construction();
    void bytePositions_data();
    void bytePositions();
    void positionSnapping_data();
    void positionSnapping();
    void textRange_data();
    void textRange();
    void cachedPositionsFollowEdits();
    void selectionFollowsEdits();
    void find_data();
    void find();
    void saveAndLoad_data();
    void saveAndLoad();
    void loadEncodings_data();
    void loadEncodings();
    void lastLoadSkipped();
    void lostCharacters();
    void replacingReportsTheClearFlag_data();
    void replacingReportsTheClearFlag();
    void undoGroups();
    void modifiedFlag();
    void marginsStayOutOfTheUndoStack();
};

// QTest calls this after each test function and, for the table-driven ones, after each row, so a
// widget left alive is reported against the case that created it.
void tst_Manuscript::cleanup()
{
    // Nothing here may need a widget.
    QVERIFY(QApplication::allWidgets().isEmpty());
}

// Pins the state of a fresh model: empty text, clean flags, and the font, wrapping and margins
// that are in place before any call sets them.
void tst_Manuscript::construction()
{
    Manuscript m;
    QVERIFY(!m.modified());
    QVERIFY(!m.canUndo());
    QCOMPARE(m.textLength(), 0);
    QCOMPARE(m.text(), QString());
    QCOMPARE(m.document()->defaultFont().family(), u"ＭＳ ゴシック"_s);
    QCOMPARE(m.document()->defaultFont().pointSize(), 11);
    QCOMPARE(m.document()->defaultTextOption().textDirection(), Qt::LeftToRight);
    QCOMPARE(m.document()->defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(m.document()->rootFrame()->frameFormat().leftMargin(), 6.0);
    QCOMPARE(m.document()->rootFrame()->frameFormat().rightMargin(), 6.0);
    // The selection is a live cursor from the start, so the position getters can be read on an
    // empty document without filling it first.
    QVERIFY(!m.selection().isNull());
    QCOMPARE(m.selStart(), 0);
    QCOMPARE(m.selLength(), 0);
}

// Each row: text before, the piece measured, text after, and the piece's byte position and
// width.
void tst_Manuscript::bytePositions_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("width");

    QTest::newRow("ascii") << u"ab"_s << u"c"_s << u"d"_s << 2 << 1;
    QTest::newRow("hiragana") << u"あい"_s << u"う"_s << u"え"_s << 4 << 2;
    QTest::newRow("half-width katakana") << u"ｱｲ"_s << u"ｳ"_s << u"ｴ"_s << 2 << 1;
    QTest::newRow("circled digit") << u"①"_s << u"②"_s << QString() << 2 << 2;
    // The break is one position in the document but two bytes here, as \r\n would be in a file.
    QTest::newRow("paragraph break") << u"ab"_s << u"\r\n"_s << u"cd"_s << 2 << 2;
    // This character has no cp932 code and takes two UTF-16 units, yet it still gets a width of 2,
    // so every position after it stays defined. The next row does the same for a character of
    // width 1.
    QTest::newRow("wide, outside cp932") << u"a"_s << u"𠮷"_s << u"b"_s << 1 << 2;
    QTest::newRow("narrow, outside cp932") << u"a"_s << u"é"_s << u"b"_s << 1 << 1;
    QTest::newRow("line separator") << u"a"_s << u"\u2028"_s << u"b"_s << 1 << 2;
    // 一 (2) + break (2) + 二 (2) + break (2) puts the piece at byte 8, although it sits at document
    // position 4.
    QTest::newRow("after two paragraphs") << u"一\r\n二\r\n"_s << u"三"_s << u"x"_s << 8 << 2;
}

// Measures one piece between its neighbours, then selects it by bytes and checks that bytes,
// document positions and selected text agree.
void tst_Manuscript::bytePositions()
{
    QFETCH(QString, before);
    QFETCH(QString, piece);
    QFETCH(QString, after);
    QFETCH(int, start);
    QFETCH(int, width);

    Manuscript m;
    m.replaceAllText(before + piece + after);
    QCOMPARE(m.textLength(), start + width + cp932::width(after));
    // A line separator stays a single character inside its block but reads back as \r\n, which is
    // why its row expects a width of 2.
    QString expectedPiece = piece;
    expectedPiece.replace(QChar::LineSeparator, "\r\n"_L1);
    QCOMPARE(m.text(), before + expectedPiece + after);

    // The spy is attached after the text goes in, because a refill reports a selection move as
    // well and would spoil the count.
    QSignalSpy moved(&m, &Manuscript::selectionMoved);
    m.select(start, width);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(m.selText(), expectedPiece);
    QCOMPARE(m.selStart(), start);
    QCOMPARE(m.selLength(), width);
    // bytesOf() takes a document position and docOf() a byte position; at the start of a character
    // each undoes the other.
    QCOMPARE(m.bytesOf(m.selection().selectionStart()), start);
    QCOMPARE(m.docOf(start), m.selection().selectionStart());
    // The same selection again is no move.
    m.select(start, width);
    QCOMPARE(moved.count(), 1);

    // A backward selection reports the same start and a positive length.
    const QTextCursor c = m.selection();
    // The same characters are covered with anchor and caret swapped, and this counts as a move:
    // direction matters, not just the range.
    m.setSelection(c.selectionEnd(), c.selectionStart());
    QCOMPARE(moved.count(), 2);
    QCOMPARE(m.selStart(), start);
    QCOMPARE(m.selLength(), width);
}

// Byte positions that fall inside a character go back to its start, and those outside the text are
// clamped to its ends.
void tst_Manuscript::positionSnapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("start");

    // a is byte 0 and 漢 bytes 1-2, so position 2 is the second half of 漢 and goes back to 1.
    QTest::newRow("second byte of kanji") << u"a漢b"_s << 2 << 1;
    QTest::newRow("inside surrogate pair") << u"a𠮷b"_s << 2 << 1;
    // The break takes bytes 2-3 and cannot be split, so 3 goes back to 2.
    QTest::newRow("between CR and LF") << u"ab\r\ncd"_s << 3 << 2;
    QTest::newRow("inside line separator") << u"a\u2028b"_s << 2 << 1;
    // The text is 4 bytes wide, so 99 becomes 4, the position after the last character.
    QTest::newRow("past the end") << u"あい"_s << 99 << 4;
    QTest::newRow("negative") << u"あい"_s << -5 << 0;
}

void tst_Manuscript::positionSnapping()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(int, start);

    Manuscript m;
    m.replaceAllText(text);
    m.select(pos, 0);
    QCOMPARE(m.selStart(), start);
    QCOMPARE(m.selLength(), 0);
    // docOf() has to snap exactly as select() does; converting its result back gives the snapped
    // byte and not the one passed in.
    QCOMPARE(m.bytesOf(m.docOf(pos)), start);
}

void tst_Manuscript::textRange_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("range");

    // "ab" 0-1, break 2-3, "漢字" 4-7, break 8-9, "cd" 10-11.
    QTest::newRow("inside a paragraph") << 4 << 4 << u"漢字"_s;
    // Ten bytes from 1 reach up to byte 11: b, a break, two kanji, a break and c, or 1+2+4+2+1.
    QTest::newRow("across breaks") << 1 << 10 << u"b\r\n漢字\r\nc"_s;
    // Byte 5 is the second half of 漢 (4-5), so the start goes back to 4. The range ends at 7,
    // inside 字 (6-7), and 字 is left out.
    QTest::newRow("half a character widens to it") << 5 << 2 << u"漢"_s;
    // Start plus length would exceed the int range here, so the length has to be limited to what
    // is left of the text before the two are added.
    QTest::newRow("to the end, however long") << 10 << std::numeric_limits<int>::max() << u"cd"_s;
    QTest::newRow("empty") << 4 << 0 << QString();
}

void tst_Manuscript::textRange()
{
    QFETCH(int, start);
    QFETCH(int, length);
    Manuscript m;
    m.replaceAllText(u"ab\r\n漢字\r\ncd"_s);
    QTEST(m.textRange(start, length), "range");
}

// Random edits of every kind, each checked against positions counted from scratch: a stale
// per-block cache or running sum shows up here, with no layout behind the document.
void tst_Manuscript::cachedPositionsFollowEdits()
{
    Manuscript m;
    QTextDocument *doc = m.document();
    const QString para = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"_s;
    // The start text mixes a long paragraph, half-width characters, an empty paragraph and a
    // surrogate pair, so edits land in blocks whose byte and character counts differ in different
    // ways.
    m.replaceAllText(para + u"\r\nabc ｱｲｳ\r\n\r\n𠮷野家\r\n"_s + para.left(10));

    // The pieces with \n split blocks, while the line separator adds two bytes without starting a
    // new block.
    const QStringList pieces = {u"x"_s,  u"漢字"_s,   u"\n"_s,       u"ｶﾅ"_s,
                                u"𠮷"_s, u"\u2028"_s, u"ab\ncd\n"_s, u"①"_s};
    // The fixed seed repeats the same edits on every run, so the round number in a failure message
    // is enough to replay it.
    QRandomGenerator rng(20240601);
    for (int round = 0; round < 150; ++round) {
        // characterCount() includes the final paragraph separator, so one less is the last valid
        // cursor position. bounded() excludes its limit, hence end + 1 below.
        const int end = doc->characterCount() - 1;
        QTextCursor c(doc);
        c.setPosition(int(rng.bounded(end + 1)));
        switch (rng.bounded(5)) {
        case 0:
        case 1:
            c.insertText(pieces[int(rng.bounded(pieces.size()))]);
            break;
        case 2:
            c.setPosition(std::min(end, c.position() + int(rng.bounded(12))), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            break;
        case 3: {
            // A group of edits reports its change once, at its end.
            UndoGroup group(m);
            // Leaving the braces at the break ends the group, so the checks below run once the
            // whole change has been reported.
            c.insertText(u"群"_s);
            c.insertBlock();
            break;
        }
        default:
            // With nothing to undo or redo the call has no effect, and the round simply checks the
            // document as it stands.
            if (rng.bounded(2))
                doc->undo();
            else
                doc->redo();
            break;
        }
        const QString where = u"round %1"_s.arg(round);
        QVERIFY2(m.textLength() == cp932::width(m.text()), qPrintable(where));
        for (int probe = 0; probe < 4; ++probe) {
            const int p = int(rng.bounded(doc->characterCount()));
            // A low surrogate is the middle of a character. Its byte position would lead back to
            // the start of the pair, so the round trip below could not return p.
            if (doc->characterAt(p).isLowSurrogate()) continue;
            const int bytes = bruteBytes(doc, p);
            QVERIFY2(m.bytesOf(p) == bytes, qPrintable(where));
            QVERIFY2(m.docOf(bytes) == p, qPrintable(where));
        }
    }
}

// The shared selection is a cursor on the document: edits elsewhere carry it along.
void tst_Manuscript::selectionFollowsEdits()
{
    Manuscript m;
    m.replaceAllText(u"ab漢字cd"_s);
    m.select(2, 4);
    // A separate cursor inserts two bytes at the very start, which pushes the selected 漢字 from
    // byte 2 to byte 4.
    QTextCursor(m.document()).insertText(u"前"_s);
    QCOMPARE(m.selStart(), 4);
    QCOMPARE(m.selText(), u"漢字"_s);

    // A refill drops it while the text goes in and leaves the caret at the start.
    QList<bool> nullWhileRefilling;
    connect(&m, &Manuscript::refillStarting, &m, [&] { nullWhileRefilling << m.selection().isNull(); });
    QSignalSpy moved(&m, &Manuscript::selectionMoved);
    m.replaceAllText(u"新しい文"_s);
    // The single entry proves two things: the signal came once, and the selection was already null
    // when it did. Slots on refillStarting therefore must not count on a cursor.
    QCOMPARE(nullWhileRefilling, QList<bool>{true});
    QCOMPARE(moved.count(), 1);
    QVERIFY(!m.selection().isNull());
    QCOMPARE(m.selStart(), 0);
    QCOMPARE(m.selLength(), 0);
}

void tst_Manuscript::find_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("start");
    // A length of -1 searches to the end of the text, and a found value of -1 means there is no
    // match.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("found");

    // "漢字abc" 0-6, break 7-8, "ABC 漢字" 9-16.
    QTest::newRow("from the start") << u"abc"_s << 0 << -1 << 0 << 4;
    // The search starts at 5, past the a at 4, so the first match is the upper-case ABC at 9.
    QTest::newRow("ignoring case, past the first") << u"abc"_s << 5 << -1 << 0 << 9;
    QTest::newRow("matching case") << u"ABC"_s << 0 << -1 << int(FindOption::MatchCase) << 9;
    QTest::newRow("across the break") << u"c\r\nA"_s << 0 << -1 << 0 << 6;
    // The range runs from 2 up to 13. The first 漢字 starts before it at 0, and the second starts at
    // 13, just where it ends.
    QTest::newRow("outside the range") << u"漢字"_s << 2 << 12 << 0 << -1;
    QTest::newRow("a start inside a character goes to it") << u"漢字"_s << 1 << 4 << 0 << 0;
    // The start goes back to 0, but the 漢字 there runs straight into abc and is no whole word. The
    // one at 13 follows a space and ends the text.
    QTest::newRow("whole word") << u"漢字"_s << 1 << -1 << int(FindOption::WholeWord) << 13;
}

void tst_Manuscript::find()
{
    QFETCH(QString, what);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, options);
    Manuscript m;
    m.replaceAllText(u"漢字abc\r\nABC 漢字"_s);
    QTEST(m.findText(what, start, length, FindOptions(options)), "found");
}

void tst_Manuscript::saveAndLoad_data()
{
    QTest::addColumn<bool>("plainTextMode");
    QTest::newRow("plain-text mode") << true;
    QTest::newRow("rich-text mode") << false;
}

// Runs the same text through both file formats and reads it back into a second model, so nothing
// can survive merely by staying in memory.
void tst_Manuscript::saveAndLoad()
{
    QFETCH(bool, plainTextMode);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"原稿.txt"_s);
    const QString text = u"第一章　ｶﾀｶﾅ and ASCII ①\r\n\r\n～終わり～"_s;

    Manuscript m;
    m.setPlainTextMode(plainTextMode);
    m.replaceAllText(text);
    m.saveToFile(path);
    if (plainTextMode) {
        QCOMPARE(readFile(path),
                 QByteArray("\x91\xE6\x88\xEA\x8F\xCD\x81\x40\xB6\xC0\xB6\xC5 and ASCII \x87\x40"
                            "\r\n\r\n\x81\x60\x8F\x49\x82\xED\x82\xE8\x81\x60"));
        // When every character has a cp932 code, textLength() equals the size of the plain-text
        // file in bytes.
        QCOMPARE(readFile(path).size(), qsizetype(m.textLength()));
    } else {
        // Just the header is compared here; the content of the rich-text file is checked by
        // loading it again below.
        QVERIFY(readFile(path).startsWith("{\\rtf1\\ansi\\ansicpg932"));
    }

    Manuscript loaded;
    loaded.setPlainTextMode(plainTextMode);
    loaded.loadFromFile(path);
    QCOMPARE(loaded.text(), text);
    // The empty middle paragraph must survive as a block of its own, giving three.
    QCOMPARE(loaded.document()->blockCount(), 3);
    QVERIFY(!loaded.modified());
    QVERIFY(!loaded.canUndo());
}

void tst_Manuscript::loadEncodings_data()
{
    QTest::addColumn<bool>("plainTextMode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString japanese = u"日本語の文章\r\nです"_s;
    QTest::newRow("utf-8 with BOM") << false << QByteArray("\xEF\xBB\xBF" + japanese.toUtf8()) << japanese;
    // size() counts UTF-16 units, so the byte count is twice that.
    QTest::newRow("utf-16 LE with BOM")
        << false
        << QByteArray("\xFF\xFE" +
                      QByteArray(reinterpret_cast<const char *>(japanese.utf16()), japanese.size() * 2))
        << japanese;
    // This row and the next hold the same text with no mark in front, so the encoding has to be
    // told from the bytes themselves.
    QTest::newRow("utf-8 without BOM") << false << japanese.toUtf8() << japanese;
    QTest::newRow("code page 932")
        << false << QByteArray("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\r\n\x82\xC5\x82\xB7")
        << japanese;
    // Two \' escapes together make one double-byte character, and \par comes back as \r\n.
    QTest::newRow("rich text") << false
                               << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b\\par x}")
                               << u"日本\r\nx"_s;
    // あ is E3 81 82 in UTF-8. Read as cp932, E3 81 makes U+7E3A, and 82 is a lead byte with
    // nothing after it, which becomes U+FFFD.
    QTest::newRow("plain-text mode reads code page 932 only")
        << true << u"あ"_s.toUtf8() << u"\u7E3A\uFFFD"_s;
    QTest::newRow("plain-text mode reads rich text as text")
        << true << QByteArray("{\\rtf1 x}") << u"{\\rtf1 x}"_s;
}

void tst_Manuscript::loadEncodings()
{
    QFETCH(bool, plainTextMode);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.txt"_s);
    writeFile(path, bytes);
    Manuscript m;
    m.setPlainTextMode(plainTextMode);
    QSignalSpy changed(&m, &Manuscript::changed);
    m.loadFromFile(path);
    // However many paragraphs a file holds, a load is reported as one change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.text(), text);
    QCOMPARE(m.textLength(), cp932::width(text));
}

void tst_Manuscript::lastLoadSkipped()
{
    QTemporaryDir dir;
    const QString lossy = dir.filePath(u"lossy.rtf"_s), clean = dir.filePath(u"clean.rtf"_s);
    // Between a and b stand a shape with text, an object and a shape without text. Each is
    // dropped, and the list checked below names them in that order.
    writeFile(
        lossy,
        "{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt box}}}{\\object{\\*\\objdata 01}}{\\shp{\\*\\shpinst}}b}");
    // Hidden text is not reported as skipped, so this file must leave the list empty.
    writeFile(clean, "{\\rtf1 a{\\v hidden}b}");
    Manuscript m;
    m.loadFromFile(lossy);
    QCOMPARE(m.text(), u"ab"_s);
    QCOMPARE(m.lastLoadSkipped(), (QStringList{u"テキストボックス"_s, u"オブジェクト"_s, u"図形"_s}));
    // A load that fails leaves the document and its list.
    const QString missing = dir.filePath(u"missing.rtf"_s);
    QCOMPARE(errorOf([&] { m.loadFromFile(missing); }), u"ファイル %1 は開けません"_s.arg(missing));
    QCOMPARE(m.text(), u"ab"_s);
    QCOMPARE(m.lastLoadSkipped().size(), 3);
    m.loadFromFile(clean);
    QCOMPARE(m.lastLoadSkipped(), QStringList());
    // Loading the lossy file again fills the list, so that the empty list after clearAll() shows
    // that clearAll() emptied it.
    m.loadFromFile(lossy);
    m.clearAll();
    QCOMPARE(m.lastLoadSkipped(), QStringList());
    QCOMPARE(m.text(), QString());
}

void tst_Manuscript::lostCharacters()
{
    QTemporaryDir dir;
    Manuscript m;
    m.replaceAllText(u"a😀b①é"_s);
    m.setPlainTextMode(true);
    // ① keeps its two bytes. In the expected bytes the final e stands in a literal of its own,
    // since \x40e would be read as one hex escape.
    m.saveToFile(dir.filePath(u"out.txt"_s));
    // é has a best fit (e); the emoji has none.
    QCOMPARE(readFile(dir.filePath(u"out.txt"_s)), QByteArray("a?b\x87\x40"
                                                              "e"));
    // A best fit does not count as a loss: é became e, so the emoji written as ? is the single one
    // counted.
    QCOMPARE(m.lastSaveLostCharacters(), 1);
    m.setPlainTextMode(false);
    m.saveToFile(dir.filePath(u"out.rtf"_s));
    // Rich text can hold the emoji, and the count from the earlier save is replaced rather than
    // kept.
    QCOMPARE(m.lastSaveLostCharacters(), 0);
    // A save that fails loses nothing.
    m.setPlainTextMode(true);
    const QString blocked = dir.filePath(u"no/such/folder/out.txt"_s);
    QCOMPARE(errorOf([&] { m.saveToFile(blocked); }), u"ファイル %1 を作成できません"_s.arg(blocked));
    QCOMPARE(m.lastSaveLostCharacters(), 0);
}

// Whoever listens to changed() during a load or a clear reads the modified flag it leaves.
void tst_Manuscript::replacingReportsTheClearFlag_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: clearAll
    QTest::addColumn<bool>("plainTextMode");
    QTest::newRow("plain-text load") << QByteArray("\x82\xA0\r\nb") << true;
    QTest::newRow("rich-text load") << QByteArray("{\\rtf1\\ansi x\\par y}") << false;
    QTest::newRow("clearAll") << QByteArray() << false;
}

void tst_Manuscript::replacingReportsTheClearFlag()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, plainTextMode);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.txt"_s);
    if (!file.isEmpty()) writeFile(path, file);

    Manuscript m;
    m.setPlainTextMode(plainTextMode);
    // Typing first sets the modified flag, so the slot below can tell whether the flag was cleared
    // before changed() was sent or after it.
    QTextCursor(m.document()).insertText(u"前の文章"_s);
    QVERIFY(m.modified());
    QList<bool> seen;
    connect(&m, &Manuscript::changed, &m, [&] { seen << m.modified(); });
    if (file.isEmpty())
        m.clearAll();
    else
        m.loadFromFile(path);
    QCOMPARE(seen, QList<bool>{false});
    QVERIFY(!m.modified());
    QVERIFY(!m.canUndo());

    seen.clear();
    QTextCursor(m.document()).insertText(u"a"_s);
    // The cleared flag belongs to the refill alone: the next ordinary edit is again reported with
    // the flag set.
    QCOMPARE(seen, QList<bool>{true});
}

void tst_Manuscript::undoGroups()
{
    Manuscript m;
    QTextDocument *doc = m.document();
    QTextCursor c(doc);
    c.insertText(u"前"_s);
    // Taken after one plain edit, this count shows at the end whether the group really went as a
    // single undo step.
    const int before = doc->availableUndoSteps();
    QSignalSpy ended(&m, &Manuscript::undoGroupEnded);
    QSignalSpy changed(&m, &Manuscript::changed);
    {
        UndoGroup outer(m);
        c.insertText(u"一"_s);
        c.insertBlock();
        {
            UndoGroup inner(m);
            QVERIFY(m.inUndoGroup());
            c.insertText(u"二"_s);
        }
        // Groups nest. Ending the inner one leaves the outer open, and undoGroupEnded waits for
        // the outermost to close.
        QVERIFY(m.inUndoGroup());
        QCOMPARE(ended.count(), 0);
        // The document reports the group's change at its end, once.
        QCOMPARE(changed.count(), 0);
    }
    QVERIFY(!m.inUndoGroup());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.text(), u"前一\r\n二"_s);
    // Three characters of two bytes each and one break: 3 * 2 + 2 = 8.
    QCOMPARE(m.textLength(), 8);
    // Typing right after a group is a step of its own, not merged into the group.
    c.insertText(u"三"_s);
    doc->undo();
    QCOMPARE(m.text(), u"前一\r\n二"_s);
    // The first undo took back 三 alone; this one removes both insertions and the block break
    // together.
    doc->undo();
    QCOMPARE(m.text(), u"前"_s);
    QCOMPARE(doc->availableUndoSteps(), before);

    // A scope left by an error still ends its group.
    try {
        UndoGroup group(m);
        c.insertText(u"四"_s);
        throw Error(u"途中"_s);
    } catch (const Error &) {
    }
    // The destructor ran while the error unwound the scope, so the model is not stuck in a group
    // and the signal came a second time.
    QVERIFY(!m.inUndoGroup());
    QCOMPARE(ended.count(), 2);
    // An unpaired end is harmless.
    m.endUndoGroup();
    QCOMPARE(ended.count(), 2);
}

void tst_Manuscript::modifiedFlag()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.rtf"_s);
    writeFile(path, "{\\rtf1\\ansi abc}");
    Manuscript m;
    QSignalSpy flag(m.document(), &QTextDocument::modificationChanged);
    QTextCursor(m.document()).insertText(u"x"_s);
    QVERIFY(m.modified());
    QVERIFY(m.canUndo());
    // This marks the current undo state as the unmodified one. Undoing away from it sets the flag
    // again, and redoing back to it clears it.
    m.setModified(false);
    QVERIFY(!m.modified());
    m.document()->undo();
    QVERIFY(m.modified());
    m.document()->redo();
    QVERIFY(!m.modified());
    m.loadFromFile(path);
    QVERIFY(!m.modified());
    QVERIFY(!m.canUndo());
    QCOMPARE(m.text(), u"abc"_s);
    // The flag goes true, false, true and false before the load. The check sets a lower bound and
    // leaves the exact number of signals open.
    QVERIFY(flag.count() >= 3);
}

// The side margins live in the root frame; putting them back after a refill is no edit.
void tst_Manuscript::marginsStayOutOfTheUndoStack()
{
    Manuscript m;
    // QMargins takes left, top, right and bottom, so these are 20 on the left and 30 on the right.
    m.setTextMargins(QMargins(20, 0, 30, 0));
    QVERIFY(!m.canUndo());
    QVERIFY(!m.modified());
    m.replaceAllText(u"本文"_s);
    QTextFrameFormat root = m.document()->rootFrame()->frameFormat();
    QCOMPARE(root.leftMargin(), 20.0);
    QCOMPARE(root.rightMargin(), 30.0);
    QVERIFY(!m.canUndo());
    QVERIFY(!m.modified());
    QTextCursor(m.document()).insertText(u"x"_s);
    m.setTextMargins(QMargins(6, 0, 6, 0));
    // Setting margins must leave the flag as it was in both directions: it stays clear on an
    // untouched document, and here it must not wipe out the mark of a real edit.
    QVERIFY(m.modified());
    QCOMPARE(m.document()->rootFrame()->frameFormat().leftMargin(), 6.0);
}

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file; without
// it the class would have no meta-object to link against.
QTEST_MAIN(tst_Manuscript)
#include "tst_manuscript.moc"
