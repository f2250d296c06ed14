// 入稿チェック and 指定一覧 in the window: the オプション menu shows their panels, the check lists
// what it finds and follows the text, the instruction list follows composing and deleting, and a
// double click on either selects in the view.
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "check/checkcommands.h"
#include "check/checkpanel.h"
#include "check/checkrules.h"
#include "check/morphology.h"
#include "markup/instructionpanel.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QFile>
#include <QPushButton>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <optional>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

struct Window {
    ScriptedDialogs dialogs;
    TMainForm form{dialogs};
    Window()
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
    }
    Editor *editor() const { return form.editor(); }
    void pick(const QString &item) const
    {
        QAction *action = form.findChild<QAction *>(item);
        QVERIFY2(action, qPrintable(item));
        action->trigger();
    }
    // Text at the end, in a colour of its own when given (red: an instruction).
    void type(const QString &text, const QColor &colour = QColor()) const
    {
        QTextCursor c(editor()->document());
        c.movePosition(QTextCursor::End);
        QTextCharFormat f;
        if (colour.isValid()) f.setForeground(colour);
        c.insertText(text, f);
    }
    QString selected() const { return editor()->textCursor().selectedText(); }
};

} // namespace

class tst_CheckWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installJapaneseFontSubstitutes(); }
    void init()
    {
        m_dir.emplace();
        Settings::setStorageFolder(m_dir->path());
    }
    void cleanup()
    {
        Settings::setStorageFolder({});
        m_dir.reset();
    }

    void checkListsAndSelects();
    void instructionListFollowsTheText();
    void proofreadingInTheSameList();
    void preferredFormsEditedFromTheRules();

private:
    std::optional<QTemporaryDir> m_dir;
};

void tst_CheckWindow::checkListsAndSelects()
{
    Window w;
    w.type(u"　第①章の始まり。\n　二つ目の段落。"_s);
    w.pick(u"CheckBox1"_s);
    CheckPanel *panel = w.form.checks()->CheckPanel1;
    QVERIFY(panel->isVisible());
    QVERIFY(w.form.findChild<QAction *>(u"CheckBox1"_s)->isChecked());
    QCOMPARE(panel->findings().size(), 1);
    QCOMPARE(panel->countLabel()->text(), u"1 件"_s);

    // A double click (activation) on the finding selects it in the view.
    QTreeWidget *list = panel->list();
    QCOMPARE(list->topLevelItemCount(), 1);
    Q_EMIT list->activated(list->model()->index(0, 0));
    QCOMPARE(w.selected(), u"①"_s);

    // The check follows the text once typing pauses.
    w.type(u"②"_s);
    QTRY_COMPARE_WITH_TIMEOUT(panel->findings().size(), 2, 3000);

    // 無視 on the first: it is no finding from now on, through later checks too.
    QCOMPARE(panel->findings()[0].context.mid(panel->findings()[0].contextStart, panel->findings()[0].contextLength), u"①"_s);
    list->setCurrentItem(list->topLevelItem(0));
    QVERIFY(panel->ignoreButton()->isEnabled());
    panel->ignoreButton()->click();
    QCOMPARE(panel->findings().size(), 1);
    QCOMPARE(panel->findings()[0].context.mid(panel->findings()[0].contextStart, panel->findings()[0].contextLength), u"②"_s);
    panel->recheckButton()->click();
    QCOMPARE(panel->findings().size(), 1);

    // The menu item again hides the panel.
    w.pick(u"CheckBox1"_s);
    QVERIFY(!panel->isVisible());
}

void tst_CheckWindow::instructionListFollowsTheText()
{
    Window w;
    w.pick(u"InstructionBox1"_s);
    InstructionPanel *panel = w.form.checks()->InstructionPanel1;
    QVERIFY(panel->isVisible());
    QTableView *view = panel->view();
    QCOMPARE(view->model()->rowCount(), 0);

    // Composing an instruction (red, as the typesetting panel puts it in) adds its row.
    w.type(u"本文の前に"_s);
    w.type(u"書体:リュウミンL-KL/級数:13Q//字送り:ベタ"_s, QColor(255, 0, 0));
    w.type(u"ここから本文が始まる。"_s);
    panel->refresh();
    QCOMPARE(view->model()->rowCount(), 1);

    // A double click selects it.
    view->setCurrentIndex(view->model()->index(0, 0));
    Q_EMIT view->doubleClicked(view->model()->index(0, 0));
    QCOMPARE(w.selected(), u"書体:リュウミンL-KL/級数:13Q//字送り:ベタ"_s);

    // Deleting its text removes the row.
    QTextCursor c = w.editor()->textCursor();
    c.removeSelectedText();
    panel->refresh();
    QCOMPARE(view->model()->rowCount(), 0);
}

// 校正 in the check's list: ら抜き by the word analyser, and a preferred form from the user's
// list put in with 置換 as one undo step.
void tst_CheckWindow::proofreadingInTheSameList()
{
    const QString list = m_dir->filePath(u"forms.txt"_s);
    {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(u"下さい→ください\n"_s.toUtf8());
    }
    CheckRules rules = CheckRules::saved();
    rules.setPreferredForms(list);
    rules.save();

    Window w;
    const QString text = u"　これを見れる人はいない。\n　どうぞお入り下さい。"_s;
    w.type(text);
    w.pick(u"CheckBox1"_s);
    CheckPanel *panel = w.form.checks()->CheckPanel1;
    QStringList kinds;
    for (const CheckFinding &f : panel->findings()) kinds << f.rule;
    if (!Morphology::shared().available()) QSKIP("the word analyser (MeCab and its dictionary) is not installed");
    QVERIFY2(kinds.contains(u"proof-ranuki"_s), qPrintable(kinds.join(u' ')));
    QVERIFY2(kinds.contains(u"proof-preferred"_s), qPrintable(kinds.join(u' ')));

    // 置換 on the preferred form's finding.
    QTreeWidget *rows = panel->list();
    int at = -1;
    for (int i = 0; i < panel->findings().size(); ++i)
        if (panel->findings()[i].rule == u"proof-preferred"_s) at = i;
    rows->setCurrentItem(rows->topLevelItem(at));
    QVERIFY(panel->replaceButton()->isEnabled());
    panel->replaceButton()->click();
    QCOMPARE(w.editor()->text(), u"　これを見れる人はいない。\r\n　どうぞお入りください。"_s);
    QVERIFY(std::none_of(panel->findings().cbegin(), panel->findings().cend(),
                         [](const CheckFinding &f) { return f.rule == u"proof-preferred"_s; }));
    w.editor()->undo();
    QCOMPARE(w.editor()->text(), u"　これを見れる人はいない。\r\n　どうぞお入り下さい。"_s);
}

// The rules dialog edits the list of preferred forms itself: what is written there is saved to
// the file the field names.
void tst_CheckWindow::preferredFormsEditedFromTheRules()
{
    const QString list = m_dir->filePath(u"forms.txt"_s);
    Window w;
    w.pick(u"CheckBox1"_s);
    CheckPanel *panel = w.form.checks()->CheckPanel1;
    panel->openRules();
    auto *rules = panel->findChild<QDialog *>();
    QVERIFY(rules);
    rules->findChild<QLineEdit *>(u"PreferredForms"_s)->setText(list);
    QTimer::singleShot(0, [&] {
        auto *editor = rules->findChild<QDialog *>(u"PreferredFormsEditor"_s);
        QVERIFY(editor);
        editor->findChild<QPlainTextEdit *>(u"PreferredFormsText"_s)->setPlainText(u"下さい→ください\n出来る→できる\n"_s);
        editor->accept();
    });
    rules->findChild<QPushButton *>(u"PreferredFormsEdit"_s)->click();
    QFile f(list);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), u"下さい→ください\n出来る→できる\n"_s);
    rules->reject();
}

QTEST_MAIN(tst_CheckWindow)
#include "tst_checkwindow.moc"
