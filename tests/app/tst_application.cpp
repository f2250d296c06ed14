/*
 * Checks that errors thrown inside Qt event handlers are shown to the user, and that question and
 * file dialogs carry Japanese captions. The error tests put a ScriptedDialogs into the running
 * Application, provoke a throw and compare the recorded messages. The caption tests open real
 * QtDialogs. They register a ModalDriver callback beforehand, because the modal call returns only
 * once that callback has read the captions and closed the dialog.
 */
#include "app/application.h"
#include "base/dialogs.h"
#include "base/error.h"
#include "modaldriver.h"
#include "scripteddialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace tovi;
using namespace tovi::testing;
using namespace Qt::StringLiterals;

namespace {

// A widget whose painting fails.
class FailingPaint : public QWidget {
public:
    // Raised before the throw, so a failed paint counts too.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        throw Error(u"描画できません"_s);
    }
};

class FailingEvent : public QObject {
protected:
    // QObject passes events of type QEvent::User and above to customEvent.
    void customEvent(QEvent *) override { throw cannotOpenFile(u"/原稿/a.rtf"_s); }
};

} // namespace

class tst_Application : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paintErrorIsShownAfterThePaint();
    void otherErrorsAreShownAtOnce();
    void questionButtonsInJapanese_data();
    void questionButtonsInJapanese();
    void fileDialogInJapanese();
};

void tst_Application::paintErrorIsShownAfterThePaint()
{
    ScriptedDialogs dialogs;
    auto *app = static_cast<Application *>(QCoreApplication::instance());
    app->setDialogs(&dialogs);
    FailingPaint widget;
    widget.resize(100, 60);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTRY_VERIFY(widget.paints > 0);
    // Showing the widget has already painted and failed, so those messages are dropped before the
    // measured repaint.
    dialogs.clear();
    const int before = widget.paints;
    widget.repaint();
    QVERIFY(widget.paints > before);
    // repaint() paints before it returns, yet no message may have appeared: it has to wait until
    // the event loop runs, which QTRY_COMPARE lets happen.
    QCOMPARE(dialogs.errors(), QStringList());
    QTRY_COMPARE(dialogs.errors(), QStringList{u"描画できません."_s});
    // The same failure on every repaint is not told again.
    widget.repaint();
    QCoreApplication::processEvents();
    QCOMPARE(dialogs.errors(), QStringList{u"描画できません."_s});
    app->setDialogs(nullptr);
}

void tst_Application::otherErrorsAreShownAtOnce()
{
    ScriptedDialogs dialogs;
    auto *app = static_cast<Application *>(QCoreApplication::instance());
    app->setDialogs(&dialogs);
    FailingEvent target;
    QEvent event(QEvent::User);
    // sendEvent delivers directly, so the message must be there on return, with no event loop in
    // between.
    QCoreApplication::sendEvent(&target, &event);
    QCOMPARE(dialogs.errors(), QStringList{u"ファイル /原稿/a.rtf は開けません."_s});
    app->setDialogs(nullptr);
}

void tst_Application::questionButtonsInJapanese_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("yes no cancel") << (Button::Yes | Button::No | Button::Cancel)
                                   << QStringList{u"はい(&Y)"_s, u"いいえ(&N)"_s, u"キャンセル"_s};
    QTest::newRow("ok") << Buttons(Button::Ok) << QStringList{u"OK"_s};
}

void tst_Application::questionButtonsInJapanese()
{
    QFETCH(Buttons, buttons);
    QFETCH(QStringList, texts);
    QtDialogs dialogs;
    QStringList shown;
    ModalDriver driver;
    driver.onNextModal<QMessageBox>([&](QMessageBox *box) {
        for (QAbstractButton *b : box->buttons())
            shown << b->text();
        // Escape closes both boxes: it stands for Cancel in the first and for the sole button in
        // the second.
        QTest::keyClick(box, Qt::Key_Escape);
        return QString();
    });
    dialogs.ask(QuestionKind::Confirmation, u"テキストを上書きしてもいいですか？"_s, buttons);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    // Button order depends on the platform's style, so both lists are sorted.
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
}

void tst_Application::fileDialogInJapanese()
{
    QtDialogs dialogs;
    QStringList labels;
    QString accept;
    ModalDriver driver;
    driver.onNextModal<QFileDialog>([&](QFileDialog *dialog) {
        // These are object names inside Qt's own file dialog. A label that is not found adds
        // nothing, and the shorter list then fails the comparison.
        for (const char16_t *name : {u"fileNameLabel", u"fileTypeLabel", u"lookInLabel"})
            if (auto *label = dialog->findChild<QLabel *>(QString::fromUtf16(name))) labels << label->text();
        if (auto *box = dialog->findChild<QDialogButtonBox *>(u"buttonBox"_s))
            if (QPushButton *b = box->button(QDialogButtonBox::Open)) accept = b->text();
        dialog->reject();
        return QString();
    });
    QCOMPARE(dialogs.openFileName(FileDialog{u"テキストファイル(*.TXT)|*.TXT"_s, u"TXT"_s, {}, false, {}}),
             std::nullopt);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QCOMPARE(labels, (QStringList{u"ファイル名(&N):"_s, u"ファイルの種類:"_s, u"アドレス:"_s}));
    QCOMPARE(accept, u"開く(&O)"_s);
}

int main(int argc, char **argv)
{
    // The tests cast the application instance to this class.
    Application app(argc, argv);
    tst_Application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
