#include "app/mainform.h"
#include "base/cp932.h"
#include "base/settings.h"
#include "document/documentfiles.h"
#include "document/recentfiles.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace tovi;
using namespace Qt::StringLiterals;

using Type = ScriptedDialogs::Type;

static const QString kSaveChanges = u"テキストが変更されてるけど保存しますか？"_s;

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

private:
    QString write(const QString &name, const QByteArray &bytes);
    QByteArray read(const QString &name) const;
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::optional<QTemporaryDir> m_dir;
    QString m_cwd;
};

void tst_DocumentFiles::init()
{
    m_dir.emplace();
    m_cwd = QDir::currentPath();
    Settings::setStorageFolder(m_dir->filePath(u"settings"_s));
}

void tst_DocumentFiles::cleanup()
{
    QDir::setCurrent(m_cwd);
    Settings::setStorageFolder({});
    m_dir.reset();
}

QString tst_DocumentFiles::write(const QString &name, const QByteArray &bytes)
{
    QFile f(path(name));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
    f.write(bytes);
    return f.fileName();
}

QByteArray tst_DocumentFiles::read(const QString &name) const
{
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    form.editor()->setModified(false);
    dialogs.answer(Answer::Yes);
    form.runHandler(u"FileNew"_s);
    const auto q = dialogs.prompts(Type::Question);
    QCOMPARE(q.size(), 1);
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
    dialogs.cancelNextFileDialog();
    form.runHandler(u"FileNew"_s);
    QCOMPARE(dialogs.prompts(Type::SaveFile).size(), 1);
    QCOMPARE(dialogs.prompts(Type::SaveFile)[0].dialog.defaultExt, u"RTF"_s);
    QCOMPARE(form.editor()->text(), u"本文"_s);
    QCOMPARE(form.windowTitle(), u"新規作成 - tovi"_s);
}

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
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"未保存"_s);
    dialogs.answer(answer);
    dialogs.cancelNextFileDialog();
    form.runHandler(u"FileOpen"_s);
    QCOMPARE(dialogs.prompts(Type::Question).first().text, kSaveChanges);
    QCOMPARE(dialogs.prompts(Type::Question).first().buttons, Button::Yes | Button::No | Button::Cancel);
    QTEST(int(dialogs.prompts(Type::SaveFile).size()), "saveDialogs");
    QTEST(int(dialogs.prompts(Type::OpenFile).size()), "openDialogs");
    QCOMPARE(form.editor()->text(), u"未保存"_s);
    QVERIFY(form.editor()->modified());
}

void tst_DocumentFiles::openedTextFileIsSavedAsRichText()
{
    const QString txt = write(u"原稿.TXT"_s, cp932::encode(u"一行目\r\n二行目"_s));
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    dialogs.chooseFile(txt);
    form.runHandler(u"FileOpen"_s);
    QCOMPARE(form.editor()->text(), u"一行目\r\n二行目"_s);
    QCOMPARE(form.windowTitle(), txt + u" - tovi"_s);
    QCOMPARE(QDir::currentPath(), QDir(m_dir->path()).canonicalPath());
    QVERIFY(!form.editor()->modified());
    form.runHandler(u"FileSave"_s);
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
    QCOMPARE(read(u"old.rtf"_s) != "old bytes", written);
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
    form.editor()->selectAll();
    type(form, u"円記号①"_s);
    dialogs.chooseFile(path(u"export.txt"_s));
    form.runHandler(u"txtSaveClick"_s);
    QCOMPARE(read(u"export.txt"_s), cp932::encode(u"円記号①"_s));
    QCOMPARE(dialogs.prompts(Type::SaveFile)[0].dialog.defaultExt, u"TXT"_s);
    QVERIFY(!form.editor()->plainTextMode());
    QCOMPARE(form.documents()->CurrentFileName, own);
    QVERIFY(form.editor()->modified());
    form.runHandler(u"FileSave"_s);
    QVERIFY(read(u"own.rtf"_s).startsWith("{\\rtf1"));
    QCOMPARE(read(u"export.txt"_s), cp932::encode(u"円記号①"_s));
}

void tst_DocumentFiles::cancelledExportWritesNothing()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"本文"_s);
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
    Q_EMIT form.editor()->filesDropped({a, b, path(u"c.txt"_s)});
    QCOMPARE(form.editor()->text(), u"first"_s);
    QCOMPARE(form.documents()->CurrentFileName, a);
    QVERIFY(dialogs.prompts().isEmpty());
    QVERIFY(form.documents()->HistoryMenu1->paths().isEmpty());
}

void tst_DocumentFiles::dropOnModifiedDocumentAsksFirst()
{
    const QString a = write(u"a.txt"_s, "dropped");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    type(form, u"本文"_s);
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
    for (int i = 0; i < 9; ++i) files << write(u"doc%1.txt"_s.arg(i), QByteArray::number(i));
    {
        ScriptedDialogs dialogs;
        TMainForm form(dialogs);
        for (const QString &f : files) {
            dialogs.chooseFile(f);
            form.runHandler(u"FileOpen"_s);
        }
        QMenu *file = form.findChild<QMenu *>(u"File1"_s);
        const QList<QAction *> actions = file->actions();
        const int exit = int(actions.indexOf(form.findChild<QAction *>(u"FileExitItem"_s)));
        QVERIFY(actions[exit + 1]->isSeparator());
        QStringList captions;
        for (qsizetype i = exit + 2; i < actions.size(); ++i) captions << actions[i]->text();
        QCOMPARE(captions.size(), 8);
        for (int i = 0; i < 8; ++i) QCOMPARE(captions[i], u"&%1 %2"_s.arg(i).arg(files[8 - i]));

        // Choosing a listed entry loads it and moves it to the front.
        actions[exit + 2 + 5]->trigger();
        QCOMPARE(form.editor()->text(), u"3"_s);
        QCOMPARE(form.documents()->CurrentFileName, files[3]);
        QCOMPARE(form.documents()->HistoryMenu1->paths().first(), files[3]);
        QCOMPARE(file->actions()[exit + 2]->text(), u"&0 "_s + files[3]);
        QVERIFY(form.close());
    }
    Settings history(u"Software\\tovi\\History"_s);
    QCOMPARE(history.string(u"Count"_s), u"9"_s);
    QCOMPARE(history.string(u"H0"_s), files[3]);
    QCOMPARE(history.string(u"H1"_s), files[8]);
    QCOMPARE(history.string(u"H8"_s), files[0]);

    // The next run shows the same list.
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QCOMPARE(form.documents()->HistoryMenu1->paths().size(), 9);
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
    dialogs.answer(Answer::No);
    dialogs.chooseFile(missing);
    form.runHandler(u"FileOpen"_s);
    QCOMPARE(dialogs.errors(), QStringList{u"ファイル %1 は開けません."_s.arg(missing)});
    QVERIFY(form.editor()->modified());
    QCOMPARE(form.documents()->CurrentFileName, own);
    QCOMPARE(form.windowTitle(), own + u" - tovi"_s);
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
    type(form, QString(20000, u'字'));

    // A file size limit makes the write itself fail, also for root.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    form.runHandler(u"FileSave"_s);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(dialogs.errors(), QStringList{u"ストリームへの書き込みに失敗しました."_s});
    QCOMPARE(read(u"own.rtf"_s), QByteArray("{\\rtf1 old}"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"own.rtf"_s});
    QVERIFY(form.editor()->modified());
    QCOMPARE(form.statusPanel(3)->text(), u"変更あり"_s);
    QCOMPARE(form.documents()->CurrentFileName, own);

    // A folder that cannot hold the file: the create error, and nothing changes either.
    const QString nowhere = path(u"no/such/folder/x.rtf"_s);
    dialogs.chooseFile(nowhere);
    form.runHandler(u"FileSaveAs"_s);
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
    const QString own = write(u"own.txt"_s, "own");
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    dialogs.chooseFile(own);
    form.runHandler(u"FileOpen"_s);
    type(form, u"追記"_s);
    dialogs.answer(answer);
    QCOMPARE(form.close(), closes);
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
    QCOMPARE(form.editor()->text(), u"未保存B"_s);
    QCOMPARE(form.documents()->HistoryMenu1->paths(), list);

    dialogs.answer(Answer::No);
    form.documents()->HistoryMenu1->select(a);
    QCOMPARE(form.editor()->text(), u"A"_s);
    QCOMPARE(form.documents()->HistoryMenu1->paths(), (QStringList{a, b}));

    // A failed load leaves the list as it was.
    QFile::remove(b);
    form.findChild<QAction *>(u"History1"_s)->trigger();
    QCOMPARE(dialogs.errors(), QStringList{u"ファイル %1 は開けません."_s.arg(b)});
    QCOMPARE(form.documents()->HistoryMenu1->paths(), (QStringList{a, b}));
}

void tst_DocumentFiles::modifiedIndicatorAndUndo()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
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
    dialogs.chooseFile(path(u"saved.rtf"_s));
    form.runHandler(u"FileSave"_s);
    QCOMPARE(form.statusPanel(3)->text(), u"変更なし"_s);
    QCOMPARE(form.windowTitle(), path(u"saved.rtf"_s) + u" - tovi"_s);
}

QTEST_MAIN(tst_DocumentFiles)
#include "tst_documentfiles.moc"
