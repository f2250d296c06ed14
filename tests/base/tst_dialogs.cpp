/*
 * Checks the dialog layer from both sides: the plain rules for default answers, filters and typed
 * names, then the two services that apply them. ScriptedDialogs hands out queued answers and
 * records the prompts, while QtDialogs opens real modal windows. A real window blocks its caller,
 * so a ModalDriver callback has to be set before the call and acts while the window is open. The
 * callback returns an empty string or a text saying what it could not find, and the test checks
 * failure() afterwards. The current folder belongs to the whole process, so tests that may move it
 * put it back.
 */
#include "base/dialogs.h"
#include "modaldriver.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tovi;
using namespace tovi::testing;
using namespace Qt::StringLiterals;

class tst_Dialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultAndEscape_data();
    void defaultAndEscape();
    void qtFilter_data();
    void qtFilter();
    void choosingAFileEntersItsFolder();
    void realQuestionBox_data();
    void realQuestionBox();
    void typedFilePath_data();
    void typedFilePath();
    void realFileDialogTakesTheTypedName_data();
    void realFileDialogTakesTheTypedName();
    void realSaveDialogAsksBeforeReplacing_data();
    void realSaveDialogAsksBeforeReplacing();
    void answersNobodyAskedForFailTheTest();
};

void tst_Dialogs::defaultAndEscape_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("defaultAnswer");
    QTest::addColumn<Answer>("escapeAnswer");
    QTest::newRow("yes no") << Buttons(Button::Yes | Button::No) << Answer::Yes << Answer::No;
    // With both No and Cancel present, Escape means Cancel; No serves as the escape answer only
    // where there is no Cancel, as in the row above.
    QTest::newRow("yes no cancel") << (Button::Yes | Button::No | Button::Cancel) << Answer::Yes << Answer::Cancel;
    QTest::newRow("ok cancel") << (Button::Ok | Button::Cancel) << Answer::Ok << Answer::Cancel;
    // A lone button has to serve both keys, so Escape also gives Ok.
    QTest::newRow("ok") << Buttons(Button::Ok) << Answer::Ok << Answer::Ok;
}

void tst_Dialogs::defaultAndEscape()
{
    QFETCH(Buttons, buttons);
    QFETCH(Answer, defaultAnswer);
    QFETCH(Answer, escapeAnswer);
    const Question q{QuestionKind::Confirmation, u"?"_s, buttons};
    QCOMPARE(q.defaultAnswer(), defaultAnswer);
    QCOMPARE(q.escapeAnswer(), escapeAnswer);
    QCOMPARE(q.caption(), u"確認"_s);
    // The caption depends on the kind of question, not on its buttons. The extra parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    QCOMPARE((Question{QuestionKind::Information, {}, buttons}.caption()), u"情報"_s);
}

void tst_Dialogs::qtFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    // The input alternates text and pattern, separated by bars. A text that already shows its
    // pattern must not get it a second time.
    QTest::newRow("two pairs with their patterns in the text")
        << u"リッチテキストファイル (*.RTF)|*.RTF|テキストファイル(*.TXT)|*.TXT"_s
        << u"リッチテキストファイル (*.RTF);;テキストファイル(*.TXT)"_s;
    // Here the pattern is missing from the text, so it is appended in parentheses, with the
    // semicolons turned into the blanks Qt expects.
    QTest::newRow("text without its pattern") << u"画像|*.bmp;*.jpg"_s << u"画像 (*.bmp *.jpg)"_s;
}

void tst_Dialogs::qtFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    const FileDialog dialog{filter, {}, {}, false, {}};
    QCOMPARE(dialog.qtFilter(), qt);
}

void tst_Dialogs::choosingAFileEntersItsFolder()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ScriptedDialogs dialogs;
    dialogs.chooseFile(dir.filePath(u"原稿.rtf"_s));
    dialogs.cancelNextFileDialog();
    QCOMPARE(dialogs.saveFileName(FileDialog{}), dir.filePath(u"原稿.rtf"_s));
    // The canonical path is compared because the system reports the current folder with symbolic
    // links resolved, and the temporary folder may lie behind one.
    QCOMPARE(QDir::currentPath(), QDir(dir.path()).canonicalPath());
    // Put back before the second dialog, so that the next folder check shows that a cancelled
    // dialog does not move it.
    QDir::setCurrent(before);
    QCOMPARE(dialogs.openFileName(FileDialog{}), std::nullopt);
    QCOMPARE(QDir::currentPath(), before);
    // The cancelled dialog counts as a prompt just like the accepted one.
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::SaveFile).size(), 1);
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::OpenFile).size(), 1);
}

void tst_Dialogs::realQuestionBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Return takes the default") << int(Qt::Key_Return) << Answer::Yes;
    QTest::newRow("Escape takes Cancel") << int(Qt::Key_Escape) << Answer::Cancel;
}

void tst_Dialogs::realQuestionBox()
{
    QFETCH(int, key);
    QFETCH(Answer, answer);
    QtDialogs dialogs;
    QString caption, text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalDriver driver;
    // Set before ask(), which returns only once the box is closed. The captured locals are
    // therefore still alive when the callback runs.
    driver.onNextModal<QMessageBox>([&](QMessageBox *box) {
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton *b : box->buttons()) buttons << b->text();
        QTest::keyClick(box, Qt::Key(key));
        return QString();
    });
    const Answer got = dialogs.ask(QuestionKind::Information, u"テキストが変更されてるけど保存しますか？"_s,
                                   Button::Yes | Button::No | Button::Cancel);
    // Checked first: if the box never came up properly, this names the cause, where the
    // comparisons below would only show odd values.
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QCOMPARE(got, answer);
    QCOMPARE(caption, u"情報"_s);
    QCOMPARE(text, u"テキストが変更されてるけど保存しますか？"_s);
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons.size(), 3);
}

// Files of the folder the names are typed in: "fmt.rtf", "UP.RTF", "README", "both.rtf",
// "both.RTF" and the folder "sub". "<dir>/" in an expected path stands for that folder.
void tst_Dialogs::typedFilePath_data()
{
    QTest::addColumn<FileDialogMode>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    using M = FileDialogMode;
    QTest::newRow("open finds a lower-case extension") << M::Open << u"fmt"_s << u"<dir>/fmt.rtf"_s;
    QTest::newRow("open finds an upper-case extension") << M::Open << u"UP"_s << u"<dir>/UP.RTF"_s;
    QTest::newRow("open takes an existing file without extension") << M::Open << u"README"_s << u"<dir>/README"_s;
    // Both spellings exist, so the extension passed by the caller, "RTF", decides between them.
    QTest::newRow("open prefers the extension as given") << M::Open << u"both"_s << u"<dir>/both.RTF"_s;
    // When nothing matches, the lower-case form is used even though the caller passes "RTF".
    QTest::newRow("open of a missing name adds lower case") << M::Open << u"none"_s << u"<dir>/none.rtf"_s;
    // "fmt.rtf" would match the pattern, but the question mark is taken as an ordinary character
    // and the name is completed like any missing one.
    QTest::newRow("open reads no wildcards") << M::Open << u"f?t"_s << u"<dir>/f?t.rtf"_s;
    QTest::newRow("open takes quotes as typed") << M::Open << u"say \"hi\".rtf"_s << u"<dir>/say \"hi\".rtf"_s;
    QTest::newRow("open of a folder stays the folder") << M::Open << u"sub"_s << u"<dir>/sub"_s;
    QTest::newRow("save adds lower case") << M::Save << u"原稿"_s << u"<dir>/原稿.rtf"_s;
    // The counterpart of the Open row: an existing "README" satisfies Open, but Save still adds
    // the extension and names a new file.
    QTest::newRow("save adds it beside a file without extension") << M::Save << u"README"_s << u"<dir>/README.rtf"_s;
    QTest::newRow("save keeps a given extension's case") << M::Save << u"a.RTF"_s << u"<dir>/a.RTF"_s;
    QTest::newRow("save takes quotes as typed") << M::Save << u"say \"hi\".rtf"_s << u"<dir>/say \"hi\".rtf"_s;
    QTest::newRow("save into a subfolder") << M::Save << u"sub/x"_s << u"<dir>/sub/x.rtf"_s;
    QTest::newRow("save of a folder stays the folder") << M::Save << u"sub"_s << u"<dir>/sub"_s;
}

void tst_Dialogs::typedFilePath()
{
    QFETCH(FileDialogMode, mode);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // Two of these names differ only in case, so the fixture needs a file system that tells them
    // apart.
    for (const QString &name : {u"fmt.rtf"_s, u"UP.RTF"_s, u"README"_s, u"both.rtf"_s, u"both.RTF"_s}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
    // The rows are built before the temporary folder exists, so its path is filled in here.
    expected.replace(u"<dir>"_s, dir.path());
    // The qualification is needed because inside this class the plain name means the test slot,
    // which hides the free function.
    QCOMPARE(tovi::typedFilePath(dir.path(), typed, u"RTF"_s, mode), expected);
}

void tst_Dialogs::realFileDialogTakesTheTypedName_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("save with quotes in the name") << true << u"say \"hi\".rtf"_s << u"say \"hi\".rtf"_s;
    QTest::newRow("save without extension") << true << u"原稿"_s << u"原稿.rtf"_s;
    QTest::newRow("open finds the lower-case file") << false << u"fmt"_s << u"fmt.rtf"_s;
}

void tst_Dialogs::realFileDialogTakesTheTypedName()
{
    QFETCH(bool, save);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    QFile existing(dir.filePath(u"fmt.rtf"_s));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString before = QDir::currentPath();
    QtDialogs dialogs;
    ModalDriver driver;
    driver.onNextModal<QFileDialog>([&](QFileDialog *dialog) {
        // Qt's own file dialog gives its name field this object name. If the field is absent, the
        // callback reports that instead of using a null pointer.
        auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        if (!edit) return u"no name field"_s;
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return);
        return QString();
    });
    const FileDialog settings{u"リッチテキストファイル (*.RTF)|*.RTF"_s, u"RTF"_s, dir.path(), true, {}};
    const auto got = save ? dialogs.saveFileName(settings) : dialogs.openFileName(settings);
    // Restored before the checks, because a failing check returns at once and would leave the
    // process in a folder that is about to be deleted.
    QDir::setCurrent(before);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QCOMPARE(got, dir.filePath(chosen));
    // The dialog only chooses a name; saving under a new one must not create the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"fmt.rtf"_s});
}

void tst_Dialogs::realSaveDialogAsksBeforeReplacing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("Yes takes the file") << int(QMessageBox::Yes) << true;
    QTest::newRow("No stays in the dialog") << int(QMessageBox::No) << false;
}

void tst_Dialogs::realSaveDialogAsksBeforeReplacing()
{
    QFETCH(int, button);
    QFETCH(bool, chosen);
    QTemporaryDir dir;
    QFile existing(dir.filePath(u"fmt.rtf"_s));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString before = QDir::currentPath();
    QtDialogs dialogs;
    ModalDriver driver;
    ModalDriver question;
    QString asked;
    driver.onNextModal<QFileDialog>([&](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        if (!edit) return u"no name field"_s;
        // The overwrite question opens on top of the file dialog while Return is being handled, so
        // its own driver has to be set here, before the key is sent.
        question.onNextModal<QMessageBox>([&](QMessageBox *box) {
            asked = box->text();
            QAbstractButton *b = box->button(QMessageBox::StandardButton(button));
            if (!b) return u"no such button"_s;
            b->click();
            return QString();
        });
        // The name is typed without its extension, so the question can appear only if completion
        // to "fmt.rtf" comes before the check for an existing file.
        edit->setText(u"fmt"_s);
        QTest::keyClick(edit, Qt::Key_Return);
        // After No the file dialog stays open, and saveFileName() would not return until somebody
        // closed it. After Yes it is already gone.
        if (dialog->isVisible()) dialog->reject();
        return QString();
    });
    const FileDialog settings{u"リッチテキストファイル (*.RTF)|*.RTF"_s, u"RTF"_s, dir.path(), true, {}};
    const auto got = dialogs.saveFileName(settings);
    QDir::setCurrent(before);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QVERIFY2(question.failure().isEmpty(), qPrintable(question.failure()));
    QCOMPARE(asked, u"fmt.rtf already exists.\nDo you want to replace it?"_s);
    // No leads to the rejected dialog above, and therefore to no file name at all.
    QCOMPARE(got, chosen ? std::optional<QString>(dir.filePath(u"fmt.rtf"_s)) : std::nullopt);
}

void tst_Dialogs::answersNobodyAskedForFailTheTest()
{
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::No);
    dialogs.answer(Answer::Yes);
    dialogs.chooseFile(u"/原稿/a.rtf"_s);
    dialogs.cancelNextInput();
    QCOMPARE(dialogs.ask(QuestionKind::Information, u"?"_s, Button::Yes | Button::No), Answer::No);
    QCOMPARE(dialogs.leftOver(), (QStringList{u"answer Yes"_s, u"file /原稿/a.rtf"_s, u"cancelled input"_s}));
    // Applies to the next check made, which has to be the one in the destructor of "unused". If
    // that destructor checked nothing, the final QVERIFY would pass against this expectation and
    // the test would fail.
    QEXPECT_FAIL("", "the answers left over fail the test when the service goes", Continue);
    {
        ScriptedDialogs unused;
        unused.answer(Answer::Cancel);
    }
    // Drops what is still queued, since the destructor of "dialogs" would otherwise fail the test
    // as well.
    dialogs.clear();
    QVERIFY(dialogs.leftOver().isEmpty());
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
