// The sheet count in the window's status bar: its text after edits and caret moves, the sheet
// size chosen from its menus and kept across runs.
#include "app/mainform.h"
#include "base/settings.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace tovi;

// Each test and each data row gets its own settings folder from init, so a size stored by one
// cannot change what the next starts with.
class tst_SheetWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void followsEditsAndTheCaret();
    void sizeFromTheMenusLastsAcrossRuns();
    void otherSizeTyped_data();
    void otherSizeTyped();

private:
    static QLabel *panel(TMainForm &form) { return form.findChild<QLabel *>(u"SheetPanel"_s); }
    // Takes the first action whose text begins with the given words, so a caption may carry more
    // after them; gives null when nothing matches.
    static QAction *entry(QMenu *menu, const QString &startsWith)
    {
        for (QAction *a : menu->actions())
            if (a->text().startsWith(startsWith)) return a;
        return nullptr;
    }
    std::optional<QTemporaryDir> m_dir;
};

void tst_SheetWindow::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->path());
}

void tst_SheetWindow::cleanup()
{
    // The settings let go of the folder before the directory object deletes it from disk.
    Settings::setStorageFolder({});
    m_dir.reset();
}

void tst_SheetWindow::followsEditsAndTheCaret()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QCOMPARE(panel(form)->text(), u"1枚 (20×20) 1枚目 1行"_s);
    QCOMPARE(panel(form)->accessibleName(), u"原稿用紙の枚数"_s);
    // 401 characters: 21 lines, two sheets; the caret at the end is on line 1 of sheet 2.
    Editor *editor = form.editor();
    editor->setSelText(QString(401, u'あ'));
    QCOMPARE(panel(form)->text(), u"2枚 (20×20) 2枚目 1行"_s);
    QCOMPARE(panel(form)->toolTip(), u"文字数 401（改行と空白を除く）"_s);
    // The caret moved back to the start.
    editor->setSelStart(0);
    QCOMPARE(panel(form)->text(), u"2枚 (20×20) 1枚目 1行"_s);
    // Twenty short paragraphs more take twenty lines.
    editor->setSelStart(802);
    for (int i = 0; i < 20; ++i) editor->setSelText(u"\r\n。"_s);
    QCOMPARE(panel(form)->text(), u"3枚 (20×20) 3枚目 1行"_s);
}

void tst_SheetWindow::sizeFromTheMenusLastsAcrossRuns()
{
    {
        ScriptedDialogs dialogs;
        TMainForm form(dialogs);
        form.editor()->setSelText(QString(401, u'あ'));
        auto *options = form.findChild<QMenu *>(u"SheetSize1"_s);
        QVERIFY(options);
        QAction *small = entry(options, u"20×10"_s);
        QVERIFY(small);
        small->trigger();
        QCOMPARE(panel(form)->text(), u"3枚 (20×10) 3枚目 1行"_s);
        // The panel's own menu chooses the same; the strict rule is kept too.
        auto *context = form.findChild<QMenu *>(u"SheetMenu"_s);
        QVERIFY(context);
        entry(context, u"40×30"_s)->trigger();
        QCOMPARE(panel(form)->text(), u"1枚 (40×30) 1枚目 11行"_s);
        entry(context, u"小書き"_s)->trigger();
        form.editor()->setModified(false);
        QVERIFY(form.close());
    }
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QCOMPARE(panel(form)->text(), u"1枚 (40×30) 1枚目 1行"_s);
    auto *context = form.findChild<QMenu *>(u"SheetMenu"_s);
    // Emitted by hand in place of opening the menu, so that what the window does on opening has
    // run before the check marks are read.
    Q_EMIT context->aboutToShow();
    QVERIFY(entry(context, u"40×30"_s)->isChecked());
    QVERIFY(!entry(context, u"20×20"_s)->isChecked());
    QVERIFY(entry(context, u"小書き"_s)->isChecked());
}

// A rejected entry leaves the size at 20×20, so its panel column is the starting text; an empty
// error column means that no error may appear.
void tst_SheetWindow::otherSizeTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("error");
    QTest::newRow("25×16") << u"25×16"_s << u"1枚 (25×16) 1枚目 1行"_s << QString();
    QTest::newRow("ascii x and blanks") << u" 30 x 10 "_s << u"1枚 (30×10) 1枚目 1行"_s << QString();
    QTest::newRow("zero rows") << u"20×0"_s << u"1枚 (20×20) 1枚目 1行"_s
                               << u"'20×0' は原稿用紙の大きさになりません（1〜200 字 × 1〜200 行）."_s;
    QTest::newRow("no size") << u"大きい"_s << u"1枚 (20×20) 1枚目 1行"_s
                             << u"'大きい' は原稿用紙の大きさになりません（1〜200 字 × 1〜200 行）."_s;
}

void tst_SheetWindow::otherSizeTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, panel);
    QFETCH(QString, error);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    dialogs.enterText(typed);
    entry(form.findChild<QMenu *>(u"SheetSize1"_s), u"その他"_s)->trigger();
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Input).size(), 1);
    QCOMPARE(dialogs.prompts().first().caption, u"原稿用紙の大きさ"_s);
    // The fetched column named panel hides the helper of that name, so the call has to be
    // qualified.
    QCOMPARE(tst_SheetWindow::panel(form)->text(), panel);
    QCOMPARE(dialogs.errors(), error.isEmpty() ? QStringList() : QStringList{error});
}

QTEST_MAIN(tst_SheetWindow)
#include "tst_sheetwindow.moc"
