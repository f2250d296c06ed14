#include "base/dialogs.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tovi;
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
};

void tst_Dialogs::defaultAndEscape_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("defaultAnswer");
    QTest::addColumn<Answer>("escapeAnswer");
    QTest::newRow("yes no") << Buttons(Button::Yes | Button::No) << Answer::Yes << Answer::No;
    QTest::newRow("yes no cancel") << (Button::Yes | Button::No | Button::Cancel) << Answer::Yes << Answer::Cancel;
    QTest::newRow("ok cancel") << (Button::Ok | Button::Cancel) << Answer::Ok << Answer::Cancel;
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
    QCOMPARE((Question{QuestionKind::Information, {}, buttons}.caption()), u"情報"_s);
}

void tst_Dialogs::qtFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("two pairs with their patterns in the text")
        << u"リッチテキストファイル (*.RTF)|*.RTF|テキストファイル(*.TXT)|*.TXT"_s
        << u"リッチテキストファイル (*.RTF);;テキストファイル(*.TXT)"_s;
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
    QCOMPARE(QDir::currentPath(), QDir(dir.path()).canonicalPath());
    QDir::setCurrent(before);
    QCOMPARE(dialogs.openFileName(FileDialog{}), std::nullopt);
    QCOMPARE(QDir::currentPath(), before);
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
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton *b : box->buttons()) buttons << b->text();
        QTest::keyClick(box, Qt::Key(key));
    });
    const Answer got = dialogs.ask(QuestionKind::Information, u"テキストが変更されてるけど保存しますか？"_s,
                                   Button::Yes | Button::No | Button::Cancel);
    QCOMPARE(got, answer);
    QCOMPARE(caption, u"情報"_s);
    QCOMPARE(text, u"テキストが変更されてるけど保存しますか？"_s);
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons.size(), 3);
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
