/*
 * Drives a whole TMainForm through new, open, save, export, drop, recent files and close, with
 * ScriptedDialogs in place of real dialogs. A test queues answers and file choices, starts an
 * action by its handler name, a menu action or an editor signal, then checks the recorded prompts,
 * the editor, the file name, the title, the status bar and the bytes on disk. Answers have to be
 * queued before the action that asks for them. init gives each test and data row a fresh temporary
 * folder, which also holds the settings, so recent files do not carry over.
 */
#include "app/mainform.h"
#include "base/cp932.h"
#include "base/settings.h"
#include "document/documentfiles.h"
#include "document/recentfiles.h"
#include "richtext/annotations.h"
#include "richtext/aozora.h"
#include "richtext/editor.h"
#include "richtext/manuscript.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace tovi;
using namespace Qt::StringLiterals;

using Type = ScriptedDialogs::Type;

// Shared by opening, closing and choosing a recent file. New and drop ask in other words, so their
// tests spell the question out.
static const QString kSaveChanges = u"テキストが変更されてるけど保存しますか？"_s;

// Qt Test calls init before and cleanup after each test function and each data row, while
// initTestCase runs once before them all.
class tst_DocumentFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setApplicationDisplayName(u"tovi"_s); }
    void init();
    void cleanup();

    void newOnCleanDocumentStillAsks();
    void newAnsweredNoRunsSaveAndKeepsTheText();
    void openOnModifiedDocument_data();
    void openOnModifiedDocument();
    void openedTextFileIsSavedAsRichText();
    void saveAsOntoExistingFile_data();
    void saveAsOntoExistingFile();
    void exportThenSave();
    void cancelledExportWritesNothing();
    void dropOpensTheFirstFile();
    void dropOnModifiedDocumentAsksFirst();
    void recentFilesAfterNineOpens();
    void failedOpenKeepsNameAndFlag();
    void failedSaveKeepsTheOldFile();
    void closeWithYesAndCancelledSaveAsKeepsTheWindow();
    void closeAnswers_data();
    void closeAnswers();
    void recentFileOnModifiedDocumentAsks();
    void modifiedIndicatorAndUndo();
    void modifiedIndicatorClearAfterLoads_data();
    void modifiedIndicatorClearAfterLoads();
    void storedRecentCount_data();
    void storedRecentCount();
    void droppedPathLength_data();
    void droppedPathLength();
    void bracketStarInTheName();
    void unreadContentIsToldAfterLoads_data();
    void unreadContentIsToldAfterLoads();
    void exportTellsTheLostCharacters_data();
    void exportTellsTheLostCharacters();
    void exportWritesRubiesInNotation_data();
    void exportWritesRubiesInNotation();
    void openingNotationAsks_data();
    void openingNotationAsks();
    void aozoraExport_data();
    void aozoraExport();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QByteArray read(const QString &name) const;
    // Just builds a name in the folder and creates nothing, so tests use it for export targets and
    // for files that have to be missing.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Optional so that init can make a new folder for each run and cleanup can remove it at a set
    // moment, not when the test object dies.
    std::optional<QTemporaryDir> m_dir;
    QString m_cwd;
};

void tst_DocumentFiles::init()
{
    m_dir.emplace();
    // Opening a file changes the current directory, as openedTextFileIsSavedAsRichText checks, so
    // the starting one is kept for cleanup.
    m_cwd = QDir::currentPath();
    // Has to come before a form is made: the form reads its recent files from this storage.
    Settings::setStorageFolder(m_dir->filePath(u"settings"_s));
}

void tst_DocumentFiles::cleanup()
{
    // The process leaves the temporary folder, and the settings are turned away from it, before
    // reset deletes it with all it holds.
    QDir::setCurrent(m_cwd);
    Settings::setStorageFolder({});
    m_dir.reset();
}

QString tst_DocumentFiles::write(const QString &name, const QByteArray &bytes)
{
    QFile f(path(name));
    // Stops the whole run, since QVERIFY returns without a value and cannot be used in a function
    // that has to return one.
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
    f.write(bytes);
    return f.fileName();
}

QByteArray tst_DocumentFiles::read(const QString &name) const
{
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the selection, or inserts at the cursor when nothing is selected, and confirms that
// this set the modified flag the tests build on. A failed QVERIFY here leaves just this helper;
// the test is marked as failed but goes on.
static void type(TMainForm &form, const QString &text)
{
    form.editor()->setSelText(text);
    QVERIFY(form.editor()->modified());
}

void tst_DocumentFiles::newOnCleanDocumentStillAsks()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.editor()->setSelText(u"本文"_s);
    // The text is there but counts as unchanged, so the question below comes from New itself and
    // not from a modified document.
    form.editor()->setModified(false);
    dialogs.answer(Answer::Yes);
    form.runHandler(u"FileNew"_s);
    const auto q = dialogs.prompts(Type::Question);
    QCOMPARE(q.size(), 1);
    // The question asks whether it is fine not to save, so Yes drops the text and No leads to
    // saving: the reverse of the question at Open.
    QCOMPARE(q[0].text, u"このテキストを保存しなくていいですか？"_s);
    QCOMPARE(q[0].caption, u"情報"_s);
    QCOMPARE(q[0].buttons, Button::Yes | Button::No);
    QCOMPARE(form.editor()->text(), QString());
    QCOMPARE(form.windowTitle(), u"新規作成 - tovi"_s);
}

void tst_DocumentFiles::newAnsweredNoRunsSaveAndKeepsTheText()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"本文"_s);
    dialogs.answer(Answer::No);
    // No starts a save, and an untitled document needs a name first. Cancelling that dialog must
    // stop New as well, or the text would be lost.
    dialogs.cancelNextFileDialog();
    form.runHandler(u"FileNew"_s);
    QCOMPARE(dialogs.prompts(Type::SaveFile).size(), 1);
    QCOMPARE(dialogs.prompts(Type::SaveFile)[0].dialog.defaultExt, u"RTF"_s);
    QCOMPARE(form.editor()->text(), u"本文"_s);
    QCOMPARE(form.windowTitle(), u"新規作成 - tovi"_s);
}

// The two numbers say which file dialogs the answer leads to. Yes goes through Save As because the
// document has no name yet, and cancelling there must keep the Open dialog from coming up.
void tst_DocumentFiles::openOnModifiedDocument_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("saveDialogs");
    QTest::addColumn<int>("openDialogs");
    QTest::newRow("Cancel shows no file dialog") << Answer::Cancel << 0 << 0;
    QTest::newRow("Yes with a cancelled Save As stops") << Answer::Yes << 1 << 0;
    QTest::newRow("No goes to the Open dialog") << Answer::No << 0 << 1;
}

void tst_DocumentFiles::openOnModifiedDocument()
{
    QFETCH(Answer, answer);
    QFETCH(int, saveDialogs);
    QFETCH(int, openDialogs);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"未保存"_s);
    dialogs.answer(answer);
    // One cancellation for each dialog the row expects; the sum is 0 for Cancel and 1 for the
    // other two.
    for (int i = 0; i < saveDialogs + openDialogs; ++i) dialogs.cancelNextFileDialog();
    form.runHandler(u"FileOpen"_s);
    QCOMPARE(dialogs.prompts(Type::Question).first().text, kSaveChanges);
    QCOMPARE(dialogs.prompts(Type::Question).first().buttons, Button::Yes | Button::No | Button::Cancel);
    QCOMPARE(int(dialogs.prompts(Type::SaveFile).size()), saveDialogs);
    QCOMPARE(int(dialogs.prompts(Type::OpenFile).size()), openDialogs);
    // Holds for No as well: the text is given up when another file loads, not when the question is
    // answered.
    QCOMPARE(form.editor()->text(), u"未保存"_s);
    QVERIFY(form.editor()->modified());
}

void tst_DocumentFiles::openedTextFileIsSavedAsRichText()
{
    // Bytes in code page 932 with a CRLF between the lines, so the check on the editor's text
    // covers both the decoding and the line end.
    const QString txt = write(u"原稿.TXT"_s, QByteArray("\x88\xEA\x8D\x73\x96\xDA\r\n\x93\xF1\x8D\x73\x96\xDA"));
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    dialogs.chooseFile(txt);
    form.runHandler(u"FileOpen"_s);
    QCOMPARE(form.editor()->text(), u"一行目\r\n二行目"_s);
    QCOMPARE(form.windowTitle(), txt + u" - tovi"_s);
    // Compared in canonical form because the temporary folder's path may run through a symbolic
    // link.
    QCOMPARE(QDir::currentPath(), QDir(m_dir->path()).canonicalPath());
    QVERIFY(!form.editor()->modified());
    form.runHandler(u"FileSave"_s);
    // Save keeps the name, .TXT included, but writes RTF. No file dialog comes up, since the
    // opened file already gave the document its name.
    QVERIFY(read(u"原稿.TXT"_s).startsWith("{\\rtf1"));
    QVERIFY(dialogs.prompts(Type::SaveFile).isEmpty());
}

void tst_DocumentFiles::saveAsOntoExistingFile_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("Yes replaces") << Answer::Yes << true;
    QTest::newRow("No changes nothing") << Answer::No << false;
    QTest::newRow("Cancel changes nothing") << Answer::Cancel << false;
}

// The name is chosen first and the overwrite question follows. The modified text brings no
// question of its own, so exactly one is recorded.
void tst_DocumentFiles::saveAsOntoExistingFile()
{
    QFETCH(Answer, answer);
    QFETCH(bool, written);
    const QString target = write(u"old.rtf"_s, "old bytes");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"新しい本文"_s);
    dialogs.chooseFile(target);
    dialogs.answer(answer);
    form.runHandler(u"FileSaveAs"_s);
    const auto q = dialogs.prompts(Type::Question);
    QCOMPARE(q.size(), 1);
    QCOMPARE(q[0].text, u"テキストを上書きしてもいいですか？"_s);
    QCOMPARE(q[0].caption, u"確認"_s);
    QVERIFY(dialogs.prompts(Type::SaveFile)[0].dialog.overwritePrompt);
    // The old bytes stand for "not written", so a single check serves the answer that replaces the
    // file and the two that leave it.
    QCOMPARE(read(u"old.rtf"_s) != "old bytes", written);
    // Name, modified flag and status panel must move together: all three change when the file was
    // written and stay when it was not.
    QCOMPARE(form.documents()->CurrentFileName, written ? target : u"新規作成"_s);
    QCOMPARE(form.editor()->modified(), !written);
    QCOMPARE(form.statusPanel(3)->text(), written ? u"変更なし"_s : u"変更あり"_s);
}

void tst_DocumentFiles::exportThenSave()
{
    const QString own = write(u"own.rtf"_s, "{\\rtf1 x}");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    dialogs.chooseFile(own);
    form.runHandler(u"FileOpen"_s);
    // Selects the loaded text so that the typed text replaces it and the export holds nothing
    // else.
    form.editor()->selectAll();
    type(form, u"円記号①"_s);
    dialogs.chooseFile(path(u"export.txt"_s));
    form.runHandler(u"txtSaveClick"_s);
    QCOMPARE(read(u"export.txt"_s), QByteArray("\x89\x7E\x8B\x4C\x8D\x86\x87\x40")); // 円記号①
    QCOMPARE(dialogs.prompts(Type::SaveFile)[0].dialog.defaultExt, u"TXT"_s);
    // The export must not leave the editor in plain text mode, or the Save further down would not
    // write RTF.
    QVERIFY(!form.editor()->plainTextMode());
    // An export is a side copy: the document keeps its name and still counts as modified. The
    // following Save therefore goes to own.rtf, and the exported bytes are read again to show that
    // it left them alone.
    QCOMPARE(form.documents()->CurrentFileName, own);
    QVERIFY(form.editor()->modified());
    form.runHandler(u"FileSave"_s);
    QVERIFY(read(u"own.rtf"_s).startsWith("{\\rtf1"));
    QCOMPARE(read(u"export.txt"_s), QByteArray("\x89\x7E\x8B\x4C\x8D\x86\x87\x40")); // 円記号①
}

void tst_DocumentFiles::cancelledExportWritesNothing()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"本文"_s);
    // Listing the folder before and after catches a file under any name, not just the one an
    // export would use.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);
    dialogs.cancelNextFileDialog();
    form.runHandler(u"txtSaveClick"_s);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
    QVERIFY(!form.editor()->plainTextMode());
    QVERIFY(form.editor()->modified());
}

void tst_DocumentFiles::dropOpensTheFirstFile()
{
    const QString a = write(u"a.txt"_s, "first");
    const QString b = write(u"b.txt"_s, "second");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    // c.txt does not exist. No error follows, because the files after the first are not opened.
    Q_EMIT form.editor()->filesDropped({a, b, path(u"c.txt"_s)});
    QCOMPARE(form.editor()->text(), u"first"_s);
    QCOMPARE(form.documents()->CurrentFileName, a);
    QVERIFY(dialogs.prompts().isEmpty());
    // A dropped file becomes the current document but does not enter the recent list, unlike one
    // chosen in the Open dialog.
    QVERIFY(form.documents()->HistoryMenu1->paths().isEmpty());
}

void tst_DocumentFiles::dropOnModifiedDocumentAsksFirst()
{
    const QString a = write(u"a.txt"_s, "dropped");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"本文"_s);
    // The first drop is cancelled and must change nothing; the second, answered No, loads the same
    // file without saving. The drop has its own wording for the question.
    dialogs.answer(Answer::Cancel);
    Q_EMIT form.editor()->filesDropped({a});
    QCOMPARE(dialogs.prompts().size(), 1);
    QCOMPARE(dialogs.prompts()[0].text, u"文書が変更されてるんだけど保存しますか？"_s);
    QCOMPARE(dialogs.prompts()[0].caption, u"確認"_s);
    QCOMPARE(form.editor()->text(), u"本文"_s);
    QCOMPARE(form.documents()->CurrentFileName, u"新規作成"_s);

    dialogs.answer(Answer::No);
    Q_EMIT form.editor()->filesDropped({a});
    QCOMPARE(form.editor()->text(), u"dropped"_s);
    QCOMPARE(form.windowTitle(), a + u" - tovi"_s);
}

void tst_DocumentFiles::recentFilesAfterNineOpens()
{
    QStringList files;
    // Each file holds its own number, so the editor's text later tells which one was loaded.
    for (int i = 0; i < 9; ++i) files << write(u"doc%1.txt"_s.arg(i), QByteArray::number(i));
    {
        // The form lives in this block so that it is closed and destroyed before the stored list
        // is read back.
        ScriptedDialogs dialogs;
        TMainForm form(dialogs);
        for (const QString &f : files) {
            dialogs.chooseFile(f);
            form.runHandler(u"FileOpen"_s);
        }
        QMenu *file = form.findChild<QMenu *>(u"File1"_s);
        const QList<QAction *> actions = file->actions();
        // The recent entries follow a separator right after the Exit item, so the first one is at
        // exit + 2.
        const int exit = int(actions.indexOf(form.findChild<QAction *>(u"FileExitItem"_s)));
        QVERIFY(actions[exit + 1]->isSeparator());
        QStringList captions;
        for (qsizetype i = exit + 2; i < actions.size(); ++i) captions << actions[i]->text();
        // Nine files are remembered but the menu shows eight. Newest first, entry i is files[8 -
        // i]: entry 0 is files[8], entry 7 is files[1], and files[0] is kept without being shown.
        QCOMPARE(captions.size(), 8);
        for (int i = 0; i < 8; ++i) QCOMPARE(captions[i], u"&%1 %2"_s.arg(i).arg(files[8 - i]));

        // Choosing a listed entry loads it and moves it to the front.
        actions[exit + 2 + 5]->trigger();
        QCOMPARE(form.editor()->text(), u"3"_s);
        QCOMPARE(form.documents()->CurrentFileName, files[3]);
        QCOMPARE(form.documents()->HistoryMenu1->paths().first(), files[3]);
        // The menu's actions are asked for again because choosing an entry reorders the list; the
        // copy in actions dates from before the click.
        QCOMPARE(file->actions()[exit + 2]->text(), u"&0 "_s + files[3]);
        QVERIFY(form.close());
    }
    Settings history(u"Software\\tovi\\History"_s);
    // The order is now 3, 8, 7, 6, 5, 4, 2, 1, 0. All nine are stored, so H8 is files[0], which
    // the menu left out.
    QCOMPARE(history.string(u"Count"_s), u"9"_s);
    QCOMPARE(history.string(u"H0"_s), files[3]);
    QCOMPARE(history.string(u"H1"_s), files[8]);
    QCOMPARE(history.string(u"H8"_s), files[0]);

    // The next run shows the same list.
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QCOMPARE(form.documents()->HistoryMenu1->paths().size(), 9);
    // The last shown entry is the eighth of that order, files[1], numbered from 0 as &7.
    QCOMPARE(form.findChild<QMenu *>(u"File1"_s)->actions().last()->text(), u"&7 "_s + files[1]);
}

void tst_DocumentFiles::failedOpenKeepsNameAndFlag()
{
    const QString own = write(u"own.txt"_s, "own");
    const QString missing = path(u"missing.rtf"_s);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    dialogs.chooseFile(own);
    form.runHandler(u"FileOpen"_s);
    type(form, u"+"_s);
    // No lets the open go ahead without saving, yet the text must stay until the new file has
    // really loaded. The file turns out to be missing, so text, name, title and modified flag all
    // remain those of own.txt.
    dialogs.answer(Answer::No);
    dialogs.chooseFile(missing);
    form.runHandler(u"FileOpen"_s);
    QCOMPARE(dialogs.errors(), QStringList{u"ファイル %1 は開けません."_s.arg(missing)});
    QVERIFY(form.editor()->modified());
    QCOMPARE(form.documents()->CurrentFileName, own);
    QCOMPARE(form.windowTitle(), own + u" - tovi"_s);
    // A file enters the recent list after a successful load, so the missing one is not in it.
    QCOMPARE(form.documents()->HistoryMenu1->paths(), QStringList{own});
}

void tst_DocumentFiles::failedSaveKeepsTheOldFile()
{
    const QString own = write(u"own.rtf"_s, QByteArray("{\\rtf1 old}"));
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    dialogs.chooseFile(own);
    form.runHandler(u"FileOpen"_s);
    form.editor()->selectAll();
    // Far more text than the 4096 bytes allowed below, so the write is sure to run into the limit.
    type(form, QString(20000, u'字'));

    // A file size limit makes the write itself fail, also for root.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns an error that the program can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers the soft limit alone. The hard limit stays, so the old value can be put back without
    // privileges.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    form.runHandler(u"FileSave"_s);
    // The limit holds for the whole process, so it is lifted before the first check: a failing
    // QCOMPARE returns at once and would leave it in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(dialogs.errors(), QStringList{u"ストリームへの書き込みに失敗しました."_s});
    QCOMPARE(read(u"own.rtf"_s), QByteArray("{\\rtf1 old}"));
    // Neither a half-written file nor a temporary one may stay behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"own.rtf"_s});
    QVERIFY(form.editor()->modified());
    QCOMPARE(form.statusPanel(3)->text(), u"変更あり"_s);
    QCOMPARE(form.documents()->CurrentFileName, own);

    // A folder that cannot hold the file: the create error, and nothing changes either.
    const QString nowhere = path(u"no/such/folder/x.rtf"_s);
    dialogs.chooseFile(nowhere);
    form.runHandler(u"FileSaveAs"_s);
    // Looks at the last error because the one from the failed write is still recorded.
    QCOMPARE(dialogs.errors().last(), u"ファイル %1 を作成できません."_s.arg(nowhere));
    QCOMPARE(form.documents()->CurrentFileName, own);
    QVERIFY(form.editor()->modified());
}

void tst_DocumentFiles::closeWithYesAndCancelledSaveAsKeepsTheWindow()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    type(form, u"本文"_s);
    dialogs.answer(Answer::Yes);
    dialogs.cancelNextFileDialog();
    // Yes leads to Save As, since the document has no name, and its cancellation must make the
    // window refuse to close. close() returns false in that case.
    QVERIFY(!form.close());
    QCOMPARE(dialogs.prompts().first().text, kSaveChanges);
    QCOMPARE(form.editor()->text(), u"本文"_s);
    QVERIFY(form.isVisible());
}

void tst_DocumentFiles::closeAnswers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Cancel keeps the window") << Answer::Cancel << false << false;
    QTest::newRow("No closes without saving") << Answer::No << true << false;
    QTest::newRow("Yes saves and closes") << Answer::Yes << true << true;
}

void tst_DocumentFiles::closeAnswers()
{
    QFETCH(Answer, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    // A document with a name: Yes can save straight away, so no file dialog has to be prepared.
    const QString own = write(u"own.txt"_s, "own");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    dialogs.chooseFile(own);
    form.runHandler(u"FileOpen"_s);
    type(form, u"追記"_s);
    dialogs.answer(answer);
    QCOMPARE(form.close(), closes);
    // The file starts as plain "own", so an RTF header in it shows that a save took place.
    QCOMPARE(read(u"own.txt"_s).startsWith("{\\rtf1"), saved);
}

void tst_DocumentFiles::recentFileOnModifiedDocumentAsks()
{
    const QString a = write(u"a.txt"_s, "A");
    const QString b = write(u"b.txt"_s, "B");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    for (const QString &f : {a, b}) {
        dialogs.chooseFile(f);
        form.runHandler(u"FileOpen"_s);
    }
    type(form, u"未保存"_s);
    const QStringList list = form.documents()->HistoryMenu1->paths();
    QCOMPARE(list, (QStringList{b, a}));
    dialogs.answer(Answer::Cancel);
    form.documents()->HistoryMenu1->select(a);
    QCOMPARE(dialogs.prompts(Type::Question).size(), 1);
    QCOMPARE(dialogs.prompts(Type::Question)[0].text, kSaveChanges);
    // The cursor is at the start after a load, so the typed text stands before the B of the file.
    QCOMPARE(form.editor()->text(), u"未保存B"_s);
    // A cancelled choice must not move the entry to the front; the order changes after the load
    // succeeds.
    QCOMPARE(form.documents()->HistoryMenu1->paths(), list);

    dialogs.answer(Answer::No);
    form.documents()->HistoryMenu1->select(a);
    QCOMPARE(form.editor()->text(), u"A"_s);
    QCOMPARE(form.documents()->HistoryMenu1->paths(), (QStringList{a, b}));

    // A failed load leaves the list as it was.
    QFile::remove(b);
    // History1 is the second entry, counted from 0. With the list at a, b it opens b, which has
    // just been deleted.
    form.findChild<QAction *>(u"History1"_s)->trigger();
    QCOMPARE(dialogs.errors(), QStringList{u"ファイル %1 は開けません."_s.arg(b)});
    QCOMPARE(form.documents()->HistoryMenu1->paths(), (QStringList{a, b}));
}

void tst_DocumentFiles::modifiedIndicatorAndUndo()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    // Undo is offered in three places, the button, the Edit menu and the popup menu, and all have
    // to follow the first edit.
    auto *undoButton = form.findChild<QAbstractButton *>(u"UndoButton"_s);
    auto *undoItem = form.findChild<QAction *>(u"EditUndoItem"_s);
    QCOMPARE(form.statusPanel(3)->text(), u"変更なし"_s);
    QVERIFY(!undoButton->isEnabled());
    QVERIFY(!undoItem->isEnabled());
    form.editor()->setSelText(u"あ"_s);
    QCOMPARE(form.statusPanel(3)->text(), u"変更あり"_s);
    QVERIFY(undoButton->isEnabled());
    QVERIFY(undoItem->isEnabled());
    QVERIFY(form.findChild<QAction *>(u"PopupUndoItem"_s)->isEnabled());
    // The document is untitled, so Save asks for a name; the title then shows it and the indicator
    // clears.
    dialogs.chooseFile(path(u"saved.rtf"_s));
    form.runHandler(u"FileSave"_s);
    QCOMPARE(form.statusPanel(3)->text(), u"変更なし"_s);
    QCOMPARE(form.windowTitle(), path(u"saved.rtf"_s) + u" - tovi"_s);
}

// The stored count is plain text that may hold any number, so it is not taken at its word. Large
// values still give the three entries that exist, at most 32 are read, and a negative count gives
// none.
void tst_DocumentFiles::storedRecentCount_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the highest int reads the stored three")
        << u"2147483647"_s << 3 << QStringList{u"/d/0.rtf"_s, u"/d/1.rtf"_s, u"/d/2.rtf"_s};
    QTest::newRow("ten million reads the stored three")
        << u"10000000"_s << 3 << QStringList{u"/d/0.rtf"_s, u"/d/1.rtf"_s, u"/d/2.rtf"_s};
    QStringList first32;
    for (int i = 0; i < 32; ++i) first32 << u"/d/%1.rtf"_s.arg(i);
    QTest::newRow("forty stored, thirty-two read") << u"40"_s << 40 << first32;
    QTest::newRow("a negative count reads nothing") << u"-5"_s << 3 << QStringList();
}

void tst_DocumentFiles::storedRecentCount()
{
    QFETCH(QString, count);
    QFETCH(int, stored);
    QFETCH(QStringList, expected);
    {
        // In a block of its own, so that this Settings object is gone before the form reads the
        // list.
        Settings history(u"Software\\tovi\\History"_s);
        history.setValue(u"Count"_s, count);
        for (int i = 0; i < stored; ++i) history.setValue(u"H%1"_s.arg(i), u"/d/%1.rtf"_s.arg(i));
    }
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QCOMPARE(form.documents()->HistoryMenu1->paths(), expected);
}

// A path of 259 characters is the longest that a drop accepts.
void tst_DocumentFiles::droppedPathLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opens");
    QTest::newRow("259 characters open") << u"m.rtf"_s << true;
    // This path begins with the whole of the shorter one. Cut at 259 characters it would name the
    // other file, and the wrong document would open without a word.
    QTest::newRow("a longer path is refused, not cut to another file") << u"m.rtf.new.rtf"_s << false;
}

void tst_DocumentFiles::droppedPathLength()
{
    QFETCH(QString, name);
    QFETCH(bool, opens);
    // A folder whose length makes <folder>/m.rtf exactly 259 characters.
    const QString folder = path(QString(259 - int(m_dir->path().size()) - 1 - 6, u'f'));
    QVERIFY(QDir().mkpath(folder));
    const QString shortPath = folder + u"/m.rtf"_s;
    // Checks the arithmetic above: one character goes to the separator and six to /m.rtf, and the
    // folder's name fills the rest.
    QCOMPARE(shortPath.size(), 259);
    // Both files exist with different contents, so opening the wrong one would show as "cut" in
    // the editor.
    for (const QString &f : {shortPath, folder + u"/m.rtf.new.rtf"_s}) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(f.endsWith(u".new.rtf"_s) ? "new" : "cut");
    }
    const QString dropped = folder + u'/' + name;
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"本文"_s);
    // No answer is prepared for the long path, because it has to be refused before the question
    // about saving is asked.
    if (opens) dialogs.answer(Answer::No);
    Q_EMIT form.editor()->filesDropped({dropped});
    if (opens) {
        QCOMPARE(dialogs.errors(), QStringList());
        QCOMPARE(form.editor()->text(), u"cut"_s);
        QCOMPARE(form.documents()->CurrentFileName, shortPath);
    } else {
        // The single prompt is the error itself, so the user was not asked to save first.
        QCOMPARE(dialogs.prompts().size(), 1);
        QCOMPARE(dialogs.errors(), QStringList{u"ファイル %1 は開けません."_s.arg(dropped)});
        QCOMPARE(form.editor()->text(), u"本文"_s);
        QCOMPARE(form.documents()->CurrentFileName, u"新規作成"_s);
        QVERIFY(form.editor()->modified());
    }
}

// Qt reads [*] in a window title as the place for its modified mark, so a file name holding those
// characters would lose them or show a bare star unless they are escaped.
void tst_DocumentFiles::bracketStarInTheName()
{
    const QString draft = write(u"draft[*].rtf"_s, "{\\rtf1 x}");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    dialogs.chooseFile(draft);
    form.runHandler(u"FileOpen"_s);
    QCOMPARE(form.documents()->CurrentFileName, draft);
    form.setWindowModified(true);
    // Read from the native window's handle: windowTitle() returns the text as it was set, with the
    // mark's placeholder not yet worked out. The handle exists because the form has been shown.
    QCOMPARE(form.windowHandle()->title(), draft + u" - tovi"_s);
}

// The four ways a file gets into the editor; the notice about lost content has to come up after
// each of them.
void tst_DocumentFiles::unreadContentIsToldAfterLoads_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("open") << u"open"_s;
    QTest::newRow("recent file") << u"recent"_s;
    QTest::newRow("drop") << u"drop"_s;
    QTest::newRow("command line") << u"command line"_s;
}

void tst_DocumentFiles::unreadContentIsToldAfterLoads()
{
    QFETCH(QString, how);
    const QString fixture = QStringLiteral(TOVI_TEST_DATA "/shapeandobject.rtf");
    const QString plain = write(u"plain.rtf"_s, "{\\rtf1 plain}");
    ScriptedDialogs dialogs;
    // Optional because the command line case needs another constructor call, one that loads the
    // file while the form is being built.
    std::optional<TMainForm> form;
    if (how == u"command line") {
        form.emplace(dialogs, QStringList{fixture});
    } else {
        form.emplace(dialogs);
        if (how == u"open") {
            dialogs.chooseFile(fixture);
            form->runHandler(u"FileOpen"_s);
        } else if (how == u"recent") {
            form->documents()->HistoryMenu1->select(fixture);
        } else {
            Q_EMIT form->editor()->filesDropped({fixture});
        }
    }
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*form));
    QCOMPARE(dialogs.errors(), QStringList());
    QCOMPARE(form->statusBar()->currentMessage(),
             u"読み込めない内容がありました（図形、オブジェクト）。保存するとこの部分は失われます"_s);
    // QStatusBar hides its normal widgets while a temporary message shows, so the hidden panel
    // confirms that the message is on display.
    QVERIFY(form->statusPanel(3)->isHidden());
    // A file that was read whole says nothing.
    form->statusBar()->clearMessage();
    dialogs.chooseFile(plain);
    form->runHandler(u"FileOpen"_s);
    QCOMPARE(form->statusBar()->currentMessage(), QString());
}

void tst_DocumentFiles::exportTellsTheLostCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("all in code page 932") << u"円記号①"_s << QString();
    // Characters are counted, not UTF-16 units: 𠮷 and 😀 are two units apiece and the message says
    // 2.
    QTest::newRow("a character outside the BMP and an emoji")
        << u"𠮷野家で😀"_s << u"シフトJISにない 2 文字は「?」で保存しました"_s;
}

void tst_DocumentFiles::exportTellsTheLostCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, text);
    dialogs.chooseFile(path(u"export.txt"_s));
    form.runHandler(u"txtSaveClick"_s);
    QCOMPARE(dialogs.errors(), QStringList());
    QCOMPARE(form.statusBar()->currentMessage(), message);
    // The lossy export does not count as a save, so the document is still marked as changed.
    QCOMPARE(form.statusPanel(3)->text(), u"変更あり"_s);
}

// A ruby over the document positions [from, to).
static void addRuby(TMainForm &form, int from, int to, const QString &reading)
{
    // The anchor goes at the start and the position at the end, so the ruby covers the selected
    // characters: 0 and 2 mark 漢字 in 漢字です.
    QTextCursor c(form.editor()->manuscript()->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    annotation::Ruby ruby;
    ruby.reading = reading;
    annotation::applyRuby(c, ruby);
}

void tst_DocumentFiles::exportWritesRubiesInNotation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("a ruby") << u"漢字です"_s << QByteArray("\x8A\xBF\x8E\x9A\x81\x73\x82\xA9\x82\xF1\x82\xB6\x81\x74\x82\xC5\x82\xB7")
                            << u"ルビ 1 個は青空文庫形式（｜親文字《ルビ》）で書き出しました"_s;
    // The lost character becomes a single ? byte, and both notices share one message, the ruby
    // first.
    QTest::newRow("a ruby and a lost character")
        << u"漢字😀"_s << QByteArray("\x8A\xBF\x8E\x9A\x81\x73\x82\xA9\x82\xF1\x82\xB6\x81\x74?")
        << u"ルビ 1 個は青空文庫形式（｜親文字《ルビ》）で書き出しました。シフトJISにない 1 文字は「?」で保存しました"_s;
}

void tst_DocumentFiles::exportWritesRubiesInNotation()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, text);
    addRuby(form, 0, 2, u"かんじ"_s);
    dialogs.chooseFile(path(u"export.txt"_s));
    form.runHandler(u"txtSaveClick"_s);
    QCOMPARE(dialogs.errors(), QStringList());
    QCOMPARE(read(u"export.txt"_s), bytes); // 漢字《かんじ》…
    QCOMPARE(form.statusBar()->currentMessage(), message);
    // The document keeps its ruby: only the file carries the notation.
    QCOMPARE(aozora::rubyCount(form.editor()->manuscript()->document()), 1);
    // The editor's text has no 《》 in it; the notation is made for the file and does not flow back
    // into the document.
    QCOMPARE(form.editor()->text(), text);
}

void tst_DocumentFiles::openingNotationAsks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("answer"); // 0: no question expected
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rubies");
    // Holds both sorts of notation: a ruby whose base starts at ｜, and a note in brackets. With
    // Yes the marks go, 青空 gets a ruby and the page break reads as a line end in the text; with No
    // the characters stay as written.
    const QByteArray notation = u"｜青空《あおぞら》の下［＃改ページ］"_s.toUtf8();
    QTest::newRow("open, Yes") << u"open"_s << notation << int(Answer::Yes) << u"青空の下\r\n"_s << 1;
    QTest::newRow("open, No") << u"open"_s << notation << int(Answer::No) << u"｜青空《あおぞら》の下［＃改ページ］"_s << 0;
    QTest::newRow("drop, Yes") << u"drop"_s << notation << int(Answer::Yes) << u"青空の下\r\n"_s << 1;
    QTest::newRow("command line, Yes") << u"start"_s << notation << int(Answer::Yes) << u"青空の下\r\n"_s << 1;
    QTest::newRow("recent file, Yes") << u"recent"_s << u"漢字《かんじ》"_s.toUtf8() << int(Answer::Yes) << u"漢字"_s << 1;
    QTest::newRow("code page 932 notation, Yes") << u"open"_s << QByteArray("\x8A\xBF\x8E\x9A\x81\x73\x82\xA9\x82\xF1\x82\xB6\x81\x74")
                                                 << int(Answer::Yes) << u"漢字"_s << 1;
    // 《いう》 follows a kana and has no ｜ before it, so nothing marks a base and the brackets count
    // as ordinary text.
    QTest::newRow("plain text: no question") << u"open"_s << u"「あ」と《いう》"_s.toUtf8() << 0 << u"「あ」と《いう》"_s << 0;
    // The same characters would be notation in a text file, but rich text is loaded without a
    // question.
    QTest::newRow("rich text: no question") << u"open"_s << QByteArray("{\\rtf1 \\u28450?\\u23383?\\u12298?a\\u12299?}")
                                            << 0 << u"漢字《a》"_s << 0;
}

void tst_DocumentFiles::openingNotationAsks()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, file);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(int, rubies);
    const QString name = write(file.startsWith("{\\rtf") ? u"notation.rtf"_s : u"notation.txt"_s, file);
    ScriptedDialogs dialogs;
    // Queued before the form exists, because the command line case asks while the form is being
    // built. Using 0 for "no question" works as long as the answers in the table have other
    // values.
    if (answer) dialogs.answer(Answer(answer));
    TMainForm form(dialogs, how == u"start" ? QStringList{name} : QStringList{});
    if (how == u"open") {
        dialogs.chooseFile(name);
        form.runHandler(u"FileOpen"_s);
    } else if (how == u"drop") {
        Q_EMIT form.editor()->filesDropped({name});
    } else if (how == u"recent") {
        // Calls the handler directly, since it returns whether the load succeeded.
        QVERIFY(form.documents()->HistoryMenu1HistorySelected(name));
    }
    const auto q = dialogs.prompts(Type::Question);
    QCOMPARE(q.size(), answer ? 1 : 0);
    if (answer) {
        QCOMPARE(q[0].text, u"このファイルには青空文庫形式の注記（ルビの《》や［＃…］）があります。ルビや傍点として読み込みますか？"_s);
        QCOMPARE(q[0].buttons, Button::Yes | Button::No);
    }
    QCOMPARE(dialogs.unanswered(), 0);
    QCOMPARE(form.editor()->text(), text);
    QCOMPARE(aozora::rubyCount(form.editor()->manuscript()->document()), rubies);
    // A file named on the command line is read into the untitled document.
    QCOMPARE(form.documents()->CurrentFileName, how == u"start" ? DocumentFiles::untitledMarker() : name);
    // Turning notation into rubies is part of loading and must not make the document count as
    // changed.
    QVERIFY(!form.editor()->modified());
    QCOMPARE(form.statusPanel(3)->text(), u"変更なし"_s);
}

void tst_DocumentFiles::aozoraExport_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // 漢字《かんじ》［＃縦中横］12［＃縦中横終わり］
    QTest::newRow("code page 932") << u"漢字12"_s
                                   << QByteArray("\x8A\xBF\x8E\x9A\x81\x73\x82\xA9\x82\xF1\x82\xB6\x81\x74"
                                                 "\x81\x6D\x81\x94\x8F\x63\x92\x86\x89\xA1\x81\x6E\x31\x32"
                                                 "\x81\x6D\x81\x94\x8F\x63\x92\x86\x89\xA1\x8F\x49\x82\xED\x82\xE8\x81\x6E")
                                   << QString();
    // One character outside code page 932 moves the whole file to UTF-8 with a byte order mark, so
    // nothing is lost, whereas the plain text export writes a ? for it.
    QTest::newRow("UTF-8 for a character code page 932 lacks")
        << u"漢字😀"_s << QByteArray("\xEF\xBB\xBF") + u"漢字《かんじ》😀"_s.toUtf8()
        << u"シフトJISにない文字があるので、UTF-8（BOM 付き）で書き出しました"_s;
}

void tst_DocumentFiles::aozoraExport()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, text);
    addRuby(form, 0, 2, u"かんじ"_s);
    // Just the row with digits gets them set upright. 漢字 takes positions 0 and 1, so 12 lies
    // between 2 and 4.
    if (text.endsWith(u"12"_s)) {
        QTextCursor c(form.editor()->manuscript()->document());
        c.setPosition(2);
        c.setPosition(4, QTextCursor::KeepAnchor);
        annotation::setUpright(c, true);
    }
    dialogs.chooseFile(path(u"aozora.txt"_s));
    form.runHandler(u"aozoraSaveClick"_s);
    QCOMPARE(dialogs.errors(), QStringList());
    const auto files = dialogs.prompts(Type::SaveFile);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].dialog.defaultExt, u"TXT"_s);
    QVERIFY(files[0].dialog.overwritePrompt);
    // Compares the whole file, so a stray line end or a byte order mark on the code page 932 row
    // would fail too.
    QCOMPARE(read(u"aozora.txt"_s), bytes);
    QCOMPARE(form.statusBar()->currentMessage(), message);
    // An export: the document keeps its name and its modified state.
    QCOMPARE(form.documents()->CurrentFileName, u"新規作成"_s);
    QVERIFY(form.editor()->modified());
}

void tst_DocumentFiles::modifiedIndicatorClearAfterLoads_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("open") << u"open"_s << u"読み込んだ"_s;
    QTest::newRow("recent file") << u"recent"_s << u"読み込んだ"_s;
    QTest::newRow("drop") << u"drop"_s << u"読み込んだ"_s;
    QTest::newRow("new, answered Yes") << u"new"_s << QString();
}

void tst_DocumentFiles::modifiedIndicatorClearAfterLoads()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    const QString file = write(u"a.txt"_s, u"読み込んだ"_s.toUtf8());
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    // The document is made modified first, so that a clear flag at the end is the work of the load
    // or of New and not its starting state.
    type(form, u"本文"_s);
    QCOMPARE(form.statusPanel(3)->text(), u"変更あり"_s);
    // Yes to New's "may it go unsaved?", No to the others' "save it first?".
    dialogs.answer(how == u"new" ? Answer::Yes : Answer::No);
    if (how == u"new") {
        form.runHandler(u"FileNew"_s);
    } else if (how == u"open") {
        dialogs.chooseFile(file);
        form.runHandler(u"FileOpen"_s);
    } else if (how == u"recent") {
        form.documents()->HistoryMenu1->select(file);
    } else {
        Q_EMIT form.editor()->filesDropped({file});
    }
    // Exactly one question for each way in: loading must not ask again once the answer is given.
    QCOMPARE(dialogs.prompts(Type::Question).size(), 1);
    QCOMPARE(form.editor()->text(), text);
    QVERIFY(!form.editor()->modified());
    // The panel is checked beside the flag because it has to be refreshed too: a load may clear
    // the flag and still leave the old text showing.
    QCOMPARE(form.statusPanel(3)->text(), u"変更なし"_s);
}

QTEST_MAIN(tst_DocumentFiles)
#include "tst_documentfiles.moc"
