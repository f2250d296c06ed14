// The mail panel in the window: shown and hidden from the format bar and the options menu,
// the account settings across runs, the attachment list, and the names a screen reader says.
#include "app/mainform.h"
#include "base/error.h"
#include "base/settings.h"
#include "mail/mailpanel.h"
#include "mail/passwordstore.h"
#include "richtext/editor.h"
#include "designedplace.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace tovi;

// QtTest runs initTestCase once, then init and cleanup around each test, and around each row of a
// data table. Every test therefore starts with a settings folder of its own, and nothing one test
// saves can be read by the next. Most tests build a TMainForm on ScriptedDialogs, which answers
// and records the dialogs; three build a MailPanel alone.
class tst_MailWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void buttonAndMenuItemToggleThePanel_data();
    void buttonAndMenuItemToggleThePanel();
    void accountSettingsLastAcrossRuns();
    void missingSettingsReadAsEmpty();
    void keychainAskedWhenThePanelFirstShows();
    void attachmentList();
    void controlsAndTheirNames();
    void sendWithoutConnectionAsksToConnect();
    void portOutsideTheRangeIsNoConnection();

private:
    // Optional, so that init can make a fresh folder and cleanup can delete it at a fixed point; a
    // plain member would live as long as the test object, through all tests.
    std::optional<QTemporaryDir> m_dir;
};

void tst_MailWindow::initTestCase()
{
    mail::PasswordStore::setEnabled(false); // whatever keychain the machine has stays out
}

void tst_MailWindow::init()
{
    m_dir.emplace();
    // Has to come before a test builds a form or a Settings object, since those read and write in
    // the folder set here.
    Settings::setStorageFolder(m_dir->path());
}

void tst_MailWindow::cleanup()
{
    // The path is dropped first, so that Settings does not keep pointing at a folder that reset()
    // deletes with its contents.
    Settings::setStorageFolder({});
    m_dir.reset();
}

// Each step clicks "button" (MailBtn) or "item" (optionBox2); after each, the panel is shown
// exactly when the item is checked.
void tst_MailWindow::buttonAndMenuItemToggleThePanel_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("shown");
    QTest::newRow("button twice") << QStringList{u"button"_s, u"button"_s} << QList<bool>{true, false};
    QTest::newRow("item twice") << QStringList{u"item"_s, u"item"_s} << QList<bool>{true, false};
    QTest::newRow("button, then item") << QStringList{u"button"_s, u"item"_s} << QList<bool>{true, false};
    QTest::newRow("item, then button, then item")
        << QStringList{u"item"_s, u"button"_s, u"item"_s} << QList<bool>{true, false, true};
}

void tst_MailWindow::buttonAndMenuItemToggleThePanel()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, shown);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    // isVisible() is true only when the window above is shown too, so without this the comparisons
    // in the loop would fail on the first step.
    form.show();
    QWidget *panel = form.findChild<QWidget *>(u"Panel2"_s);
    auto *item = form.findChild<QAction *>(u"optionBox2"_s);
    auto *button = form.findChild<QAbstractButton *>(u"MailBtn"_s);
    QVERIFY(panel && item && button);
    QVERIFY(panel->isHidden());
    QVERIFY(item->isCheckable() && !item->isChecked());
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i] == u"button") QTest::mouseClick(button, Qt::LeftButton);
        else item->trigger();
        // Both are compared after each step, whichever control was used: a click on the button has
        // to move the menu's check mark too.
        QCOMPARE(item->isChecked(), shown[i]);
        QCOMPARE(panel->isVisible(), shown[i]);
    }
    QVERIFY(dialogs.prompts().isEmpty());
}

void tst_MailWindow::accountSettingsLastAcrossRuns()
{
    {
        ScriptedDialogs dialogs;
        TMainForm form(dialogs);
        auto *panel = form.findChild<MailPanel *>(u"Panel2"_s);
        QCOMPARE(panel->Edit_Port->text(), u"25"_s);
        panel->Edit_UserName->setText(u"山田 太郎"_s);
        panel->Edit_MailAddress->setText(u"yamada@example.jp"_s);
        panel->Edit_SmtpServer->setText(u"mail.example.jp"_s);
        panel->Edit_AccountName->setText(QString()); // written all the same
        panel->Edit_Port->setText(u"2525"_s);
        panel->Edit_To->setText(u"tanaka@example.jp"_s);
        // Choosing STARTTLS proposes its port.
        panel->Combo_Security->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends for a choice by the user, so the
        // signal is raised by hand. The port typed above, 2525, gives way to 587.
        Q_EMIT panel->Combo_Security->activated(1);
        QCOMPARE(panel->Edit_Port->text(), u"587"_s);
        panel->Edit_CaFile->setText(u"/etc/ssl/inhouse.pem"_s);
        panel->Edit_Password->setText(u"s3cret-pass"_s);
        QCOMPARE(panel->Edit_Password->echoMode(), QLineEdit::Password);
        QVERIFY(form.close());
    }
    // The password is nowhere in the settings file.
    {
        // The raw bytes are searched, not the keys, so the password typed above would be found
        // under whatever name it was stored.
        QFile ini(Settings::storageFile());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains("s3cret"));
    }
    // What the file holds, read past our own settings class.
    QSettings file(Settings::storageFile(), QSettings::IniFormat);
    file.beginGroup(u"Software/tovi/vuriduze"_s);
    // The comparison is exact, so it also shows that neither the port nor the recipient nor the
    // password has a key in this group, and that the account name has one although it is empty.
    QCOMPARE(file.childKeys(), (QStringList{u"AccountName"_s, u"CaFile"_s, u"MailAddress"_s, u"Security"_s,
                                            u"SmtpServer"_s, u"UserName"_s}));
    QCOMPARE(file.value(u"Security"_s).toString(), u"starttls"_s);
    QCOMPARE(file.value(u"UserName"_s).toString(), u"山田 太郎"_s);
    // A missing key would read as an empty string as well; that this one was stored follows from
    // the key list above.
    QCOMPARE(file.value(u"AccountName"_s).toString(), QString());
    file.endGroup();

    ScriptedDialogs dialogs;
    // The second run: the form is built on the same storage folder, so saved fields come back from
    // the file and the others show their defaults.
    TMainForm form(dialogs);
    auto *panel = form.findChild<MailPanel *>(u"Panel2"_s);
    QCOMPARE(panel->Edit_UserName->text(), u"山田 太郎"_s);
    QCOMPARE(panel->Edit_MailAddress->text(), u"yamada@example.jp"_s);
    QCOMPARE(panel->Edit_SmtpServer->text(), u"mail.example.jp"_s);
    QCOMPARE(panel->Edit_AccountName->text(), QString());
    QCOMPARE(panel->Edit_Port->text(), u"25"_s); // the port is not kept
    QCOMPARE(panel->Edit_To->text(), QString());
    QCOMPARE(panel->Combo_Security->currentText(), u"STARTTLS"_s);
    QCOMPARE(panel->Edit_CaFile->text(), u"/etc/ssl/inhouse.pem"_s);
    QCOMPARE(panel->Edit_Password->text(), QString()); // no keychain in tests: asked again
    QVERIFY(dialogs.prompts().isEmpty());
}

// Starting the program reaches no keychain (its service may start, or ask to be unlocked);
// the stored password is asked for once, when the panel is first shown.
void tst_MailWindow::keychainAskedWhenThePanelFirstShows()
{
    {
        Settings key(MailPanel::settingsKey());
        key.setValue(u"AccountName"_s, u"yamada"_s);
        key.setValue(u"SmtpServer"_s, u"mail.example.jp"_s);
        key.sync();
    }
    // The count belongs to the whole process and may have been raised by tests that ran before, so
    // only the difference is checked.
    const int before = mail::PasswordStore::readsAsked();
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    QCOMPARE(mail::PasswordStore::readsAsked(), before);
    auto *item = form.findChild<QAction *>(u"optionBox2"_s);
    item->trigger();
    QVERIFY(form.findChild<QWidget *>(u"Panel2"_s)->isVisible());
    // The store is disabled in initTestCase, yet the count rises: it counts requests, not answers.
    QCOMPARE(mail::PasswordStore::readsAsked(), before + 1);
    item->trigger();
    item->trigger();
    QCOMPARE(mail::PasswordStore::readsAsked(), before + 1);
}

void tst_MailWindow::missingSettingsReadAsEmpty()
{
    {
        Settings key(MailPanel::settingsKey());
        key.setValue(u"SmtpServer"_s, u"smtp.example.jp"_s);
        QVERIFY(key.sync());
    }
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    auto *panel = form.findChild<MailPanel *>(u"Panel2"_s);
    QCOMPARE(panel->Edit_SmtpServer->text(), u"smtp.example.jp"_s);
    QCOMPARE(panel->Edit_UserName->text(), QString());
    QCOMPARE(panel->Edit_MailAddress->text(), QString());
    QCOMPARE(panel->Edit_AccountName->text(), QString());
}

void tst_MailWindow::attachmentList()
{
    ScriptedDialogs dialogs;
    Editor editor;
    QAction item;
    // The panel is given the editor's manuscript and the action's address; both are declared
    // earlier and so are destroyed after it.
    MailPanel panel(dialogs, {editor.manuscript(), &item, {}});
    const QString a = m_dir->filePath(u"a.txt"_s);
    const QString b = m_dir->filePath(u"b.txt"_s);
    dialogs.chooseFile(a);
    dialogs.chooseFile(a);
    dialogs.cancelNextFileDialog();
    dialogs.chooseFile(b);
    // Each click opens one dialog and takes the next scripted answer in order: a, a, cancel, b.
    // Four dialogs are opened, but the cancelled one adds nothing and the repeated path is kept,
    // which gives the three entries a, a, b.
    for (int i = 0; i < 4; ++i) QTest::mouseClick(panel.Button3, Qt::LeftButton);
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::OpenFile).size(), 4);
    QCOMPARE(dialogs.prompts().first().dialog.title, u"添付ファイルを選択してください"_s);
    QCOMPARE(dialogs.prompts().first().dialog.filter, QString());
    const auto entries = [&] {
        QStringList list;
        for (int i = 0; i < panel.ListBox1->count(); ++i) list << panel.ListBox1->item(i)->text();
        return list;
    };
    QCOMPARE(entries(), (QStringList{a, a, b}));

    // クリア with nothing selected changes nothing; with an entry selected removes just it.
    panel.ListBox1->clearSelection();
    // A list widget keeps its current row apart from its selection, so both are cleared.
    panel.ListBox1->setCurrentRow(-1);
    QTest::mouseClick(panel.Button4, Qt::LeftButton);
    QCOMPARE(entries(), (QStringList{a, a, b}));
    // Row 1 is the second a. One of the two equal entries must stay, so removal goes by row and
    // not by text.
    panel.ListBox1->setCurrentRow(1);
    QTest::mouseClick(panel.Button4, Qt::LeftButton);
    QCOMPARE(entries(), (QStringList{a, b}));
}

void tst_MailWindow::controlsAndTheirNames()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    auto *panel = form.findChild<MailPanel *>(u"Panel2"_s);
    struct Expected {
        const char16_t *object;
        QRect place;
        const char16_t *name;
    };
    // Places are relative to the parent, so those of the fields in a group box count from the box:
    // Edit_UserName at 48, 16 lies in GroupBox2, which itself starts at 8, 134 in the panel. In
    // that box the right-hand fields end together, at 48 + 209 = 72 + 185 = 232 + 25 = 257.
    const Expected rows[] = {
        {u"Edit_To", {40, 8, 169, 20}, u"宛先"},
        {u"Button_MailSend", {212, 8, 59, 25}, u"送信"},
        {u"Edit_Subject", {40, 32, 169, 20}, u"題名"},
        {u"Button_disconnect", {212, 32, 59, 25}, u"切断"},
        {u"Edit1", {8, 60, 265, 18}, u"送信の状況"},
        {u"ListBox1", {8, 80, 265, 33}, u"添付ファイル"},
        {u"Button3", {176, 114, 49, 22}, u"添付"},
        {u"Button4", {224, 114, 49, 22}, u"クリア"},
        {u"GroupBox2", {8, 134, 265, 115}, u"[ 基本設定 ]"},
        {u"Edit_UserName", {48, 16, 209, 20}, u"Name"},
        {u"Edit_AccountName", {56, 40, 145, 20}, u"Account"},
        {u"Edit_Port", {232, 40, 25, 20}, u"Port"},
        {u"Edit_MailAddress", {72, 64, 185, 20}, u"MailAddress"},
        {u"Edit_SmtpServer", {72, 88, 185, 20}, u"SmtpServer"},
        {u"GroupBox3", {8, 252, 265, 92}, u"[ 暗号化と認証 ]"},
        {u"Combo_Security", {64, 18, 110, 22}, u"Security"},
        {u"Edit_Password", {64, 42, 193, 20}, u"Password"},
        {u"Edit_CaFile", {64, 66, 161, 20}, u"CA file"},
        {u"Button_CaFile", {228, 65, 29, 22}, u"CA file"},
    };
    for (const Expected &e : rows) {
        QWidget *w = panel->findChild<QWidget *>(QString::fromUtf16(e.object));
        QVERIFY2(w, qPrintable(QString::fromUtf16(e.object)));
        // A field starts after its label, however wide that came out in the font.
        QCOMPARE(w->geometry(), testing::designedPlace(w, e.place));
        // A list box says its current entry as its name; its own name is what a reader announces.
        if (qobject_cast<QComboBox *>(w)) {
            QCOMPARE(w->accessibleName(), QString::fromUtf16(e.name));
            continue;
        }
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name).trimmed(), QString::fromUtf16(e.name));
    }
    // The account fields sit in the group box, yellow; the status line is white on blue.
    QCOMPARE(panel->Edit_Port->parentWidget(), panel->GroupBox2);
    QCOMPARE(panel->Edit_Port->palette().color(QPalette::Base), QColor(Qt::yellow));
    QCOMPARE(panel->Edit1->palette().color(QPalette::Base), QColor(Qt::blue));
    QCOMPARE(panel->Edit1->palette().color(QPalette::Text), QColor(Qt::white));
    // The widest rows run from 8 to 8 + 265 = 273, which leaves a margin of 8 on the right too.
    QCOMPARE(panel->width(), 281);
}

void tst_MailWindow::sendWithoutConnectionAsksToConnect()
{
    // Sending straight to a client with no connection asks first; Cancel ends it.
    ScriptedDialogs dialogs;
    Editor editor;
    QAction item;
    MailPanel panel(dialogs, {editor.manuscript(), &item, {}});
    mail::SmtpClient *client = panel.NMSMTP1;
    client->PostMessage.FromAddress = u"a@example.jp"_s;
    client->PostMessage.ToAddress = {u"b@example.jp"_s};
    dialogs.answer(Button::Cancel);
    QString message;
    try {
        // After Cancel the send ends with an exception. If none came, message would stay empty and
        // the comparison below would fail.
        client->SendMail();
    } catch (const Error &e) {
        message = e.message();
    }
    QCOMPARE(message, u"Not Connected"_s);
    const QList<ScriptedDialogs::Prompt> asked = dialogs.prompts(ScriptedDialogs::Type::Question);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, u"接続しますか？"_s);
    QCOMPARE(asked[0].kind, QuestionKind::Confirmation);
    QCOMPARE(asked[0].buttons, Button::Ok | Button::Cancel);
    QVERIFY(!client->Busy());
}

void tst_MailWindow::portOutsideTheRangeIsNoConnection()
{
    // A listening port plus 65536 would reach it once cut to 16 bits.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ScriptedDialogs dialogs;
    Editor editor;
    QAction item;
    MailPanel panel(dialogs, {editor.manuscript(), &item, {}});
    panel.Edit_SmtpServer->setText(u"127.0.0.1"_s);
    panel.Edit_Subject->setText(u"件名"_s);
    panel.Edit_To->setText(u"b@example.jp"_s);
    // If the server got port 40000, the first text is 105536, whose low 16 bits are 40000 again.
    // Zero and a negative number are the other ways out of the range 1 to 65535.
    for (const QString &port : {QString::number(server.serverPort() + 65536), u"0"_s, u"-25"_s}) {
        // Forgets the prompts of the port before, so that each round must produce exactly one
        // notice of its own.
        dialogs.clear();
        panel.Edit_Port->setText(port);
        QTest::mouseClick(panel.Button_MailSend, Qt::LeftButton);
        // Lets the event loop run, so that a connection begun in spite of the port would have time
        // to reach the server.
        QTest::qWait(50);
        QVERIFY(!server.hasPendingConnections());
        QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Notice).size(), 1);
        QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Notice).first().text, u"SMTP サーバーへの接続に失敗しました"_s);
        QCOMPARE(dialogs.errors(), QStringList{u"Connection Failed."_s});
        QVERIFY(!panel.NMSMTP1->Busy());
    }
}

QTEST_MAIN(tst_MailWindow)
#include "tst_mailwindow.moc"
