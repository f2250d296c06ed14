// Mail sent from the panel to a real SMTP server on 127.0.0.1, read back with Python's own
// mail parser: what a recipient's program makes of it.
#include "base/settings.h"
#include "mail/mailpanel.h"
#include "richtext/annotations.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

// Both the server and the reader run on this interpreter, so aiosmtpd has to be installed for it
// and not just for a python3 found on PATH.
const char *kPython = "/usr/bin/python3";

// Reads the one message in a maildir and prints what a mail program would show of it.
const char *kReader = R"(
import base64, email, email.policy, json, os, sys
folder = os.path.join(sys.argv[1], 'new')
names = sorted(os.listdir(folder))
with open(os.path.join(folder, names[0]), 'rb') as f:
    raw = f.read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
text = msg if not msg.is_multipart() else next(p for p in msg.walk() if p.get_content_type() == 'text/plain')
out = {
    'count': len(names),
    'subject': str(msg['Subject']),
    'fromName': msg['From'].addresses[0].display_name,
    'fromAddress': msg['From'].addresses[0].addr_spec,
    'to': str(msg['To']),
    'rcpt': str(msg['X-RcptTo']),
    'mailFrom': str(msg['X-MailFrom']),
    'charset': text.get_content_charset(),
    'body': text.get_content(),
    'sevenBit': all(b < 128 for b in raw),
    'longestLine': max(len(line) for line in raw.split(b'\n')),
    'attachments': [{'name': p.get_filename(), 'nameParameter': p.get_param('name'),
                     'data': base64.b64encode(p.get_payload(decode=True)).decode()}
                    for p in msg.iter_attachments()] if msg.is_multipart() else [],
}
print(json.dumps(out))
)";

} // namespace

// Sends mail through a MailPanel as a user would, by filling its fields and clicking its buttons.
// init() gives each test its own server process, port and empty maildir, and cleanup() stops the
// server, so a test can rely on the first message in the maildir being its own. Within a test the
// order is: set the dialog answers, send(), then received() to compare what arrived.
class tst_MailSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void japaneseMailWithAttachmentArrivesIntact();
    void plainMailWithoutAttachment();
    void charactersOutsideIso2022JpGoAsUtf8();
    void attachmentNameOutsideIso2022JpIsChecked();
    void longParagraphArrivesWhole();
    void rubiesGoInNotation();

private:
    // Sends what the panel holds and waits until it is done; the status line's texts in order.
    QStringList send(MailPanel &panel, const ScriptedDialogs &dialogs);
    // From a@example.jp to b@example.jp through the test's server.
    void addressToTheServer(MailPanel &panel) const;
    QJsonObject received();

    QTemporaryDir m_settings;
    // Holds the maildir and the files the tests attach; init() empties it, so a test has to create
    // its attachment itself.
    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
};

// A skip here leaves out all tests of the class. The settings go to a temporary folder before the
// first panel exists, so that a test run neither reads nor changes the user's own.
void tst_MailSend::initTestCase()
{
    if (!QFile::exists(QString::fromLatin1(kPython))) QSKIP("Debian's python3 is not installed");
    Settings::setStorageFolder(m_settings.path());
}

void tst_MailSend::cleanupTestCase()
{
    Settings::setStorageFolder(QString());
}

// Runs before each test and returns only when the server takes connections; a click on the send
// button before that would fail for reasons that have nothing to do with the mail.
void tst_MailSend::init()
{
    // A free port: taken and given back at once.
    {
        // Listening without a port number lets the system choose a free one. The probe must be
        // gone before the server starts, hence the block around it, as two processes can't listen
        // on the same port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        m_port = probe.serverPort();
    }
    // This removes the folder itself too; mkpath() then makes it again together with the three
    // subfolders of a maildir. The reader looks for the mail in "new".
    QDir(m_dir.path()).removeRecursively();
    for (const char *sub : {"tmp", "new", "cur"}) QVERIFY(QDir().mkpath(m_dir.filePath(u"maildir/"_s + QLatin1StringView(sub))));
    // With both channels merged, the server's error output, such as a missing module, is part of
    // what readAll() shows if it never comes up.
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QString::fromLatin1(kPython),
                   {u"-m"_s, u"aiosmtpd"_s, u"-n"_s, u"-l"_s, u"127.0.0.1:%1"_s.arg(m_port), u"-c"_s,
                    u"aiosmtpd.handlers.Mailbox"_s, m_dir.filePath(u"maildir"_s)});
    QVERIFY2(m_server.waitForStarted(), qPrintable(m_server.errorString()));
    // Listening once a connection is taken.
    bool up = false;
    // Up to 100 rounds of at most 100 ms for connecting and 50 ms of waiting, about 15 seconds in
    // all. The loop ends early if the process has quit. A probe connection brings no mail, so the
    // maildir stays empty.
    for (int i = 0; i < 100 && !up && m_server.state() == QProcess::Running; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        up = probe.waitForConnected(100);
        if (!up) QTest::qWait(50);
    }
    QVERIFY2(up, m_server.readAll().constData());
}

// Called after a failed test as well, so no server is left over. The same QProcess is started
// again in the next init(), which needs it to have ended: it is asked to quit first and killed if
// that takes more than five seconds.
void tst_MailSend::cleanup()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

QStringList tst_MailSend::send(MailPanel &panel, const ScriptedDialogs &dialogs)
{
    QStringList statuses;
    // Connected before the click, so that texts set during the click itself are caught too. A text
    // equal to the one already shown raises no textChanged and so is not in the list.
    connect(panel.Edit1, &QLineEdit::textChanged, &panel, [&statuses](const QString &text) { statuses << text; });
    panel.Button_MailSend->click();
    // The QTRY macro returns without a value when it fails, which a function returning a
    // QStringList can't do, so it stands in a lambda. The wait ends on success, on an error, or
    // when the connection is no longer busy, at the latest after 20 seconds. After a timeout the
    // failure is recorded and the texts so far are still returned.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(u"送信が終了しました"_s) || !dialogs.errors().isEmpty() || !panel.NMSMTP1->Busy(), 20000); }();
    // The lambda holds a reference to the local list, so it must not outlive this call. The panel
    // itself lives on and its status line changes again, for instance on disconnecting. This
    // removes every connection from Edit1 that has the panel as its receiver.
    QObject::disconnect(panel.Edit1, nullptr, &panel, nullptr);
    return statuses;
}

// The server is given as a numeric address, which needs no lookup. Name and subject are left to
// the test; without a subject the panel asks before it sends.
void tst_MailSend::addressToTheServer(MailPanel &panel) const
{
    panel.Edit_SmtpServer->setText(u"127.0.0.1"_s);
    panel.Edit_Port->setText(QString::number(m_port));
    panel.Edit_MailAddress->setText(u"a@example.jp"_s);
    panel.Edit_To->setText(u"b@example.jp"_s);
}

// Runs the reader script on the maildir and parses the JSON it prints. On a timeout or a failure
// in the script the object is empty, so the comparisons in the test fail; the script's own error
// output goes to the log.
QJsonObject tst_MailSend::received()
{
    QProcess reader;
    reader.start(QString::fromLatin1(kPython), {u"-c"_s, QString::fromUtf8(kReader), m_dir.filePath(u"maildir"_s)});
    if (!reader.waitForFinished(20000)) return {};
    const QByteArray out = reader.readAllStandardOutput();
    if (reader.exitCode() != 0) qWarning() << reader.readAllStandardError();
    return QJsonDocument::fromJson(out).object();
}

void tst_MailSend::japaneseMailWithAttachmentArrivesIntact()
{
    ScriptedDialogs dialogs;
    Editor editor;
    editor.resize(900, 400);
    // One line for each thing that could be damaged on the way: a dot at the start, half-width
    // katakana, an empty line, and plain ASCII with no break after it.
    editor.setPlainText(u"吾輩は猫である。名前はまだ無い。\n.で始まる行\n半角のｶﾞｷﾞｸﾞ\n\nLast line, ASCII."_s);
    QAction optionBox2;
    optionBox2.setCheckable(true);
    MailPanel panel(dialogs, {editor.manuscript(), &optionBox2, {}});

    QByteArray bytes;
    // As 7 and 256 have no common factor, any 256 successive values are all different, so the data
    // contains each octet, NUL and line breaks included.
    for (int i = 0; i < 3000; ++i) bytes += char(i * 7 % 256);
    const QString attachment = m_dir.filePath(u"原稿 第1稿.bin"_s);
    {
        QFile f(attachment);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The answer has to be in place before the click, because the click asks for the file at once.
    dialogs.chooseFile(attachment);
    panel.Button3->click();

    // A name instead of an address, so that the lookup happens and "Host Resolved" is the first
    // status.
    panel.Edit_SmtpServer->setText(u"localhost"_s);
    panel.Edit_Port->setText(QString::number(m_port));
    panel.Edit_UserName->setText(u"山田 太郎"_s);
    panel.Edit_AccountName->setText(u"yamada@example.jp"_s);
    panel.Edit_MailAddress->setText(u"yamada@example.jp"_s);
    // A recipient with a display name: the To header must keep it, while the server must be told
    // the bare address. The checks of "to" and "rcpt" below cover the two.
    panel.Edit_To->setText(u"田中 一郎 <tanaka@example.jp>"_s);
    panel.Edit_Subject->setText(u"原稿の送付（第1稿）について"_s);

    QStringList statuses = send(panel, dialogs);
    QVERIFY2(dialogs.errors().isEmpty(), qPrintable(dialogs.errors().join(u'\n')));
    // The byte counts: one or more, the last with all sent.
    QStringList counts;
    for (const QString &s : std::as_const(statuses))
        if (s.contains(u" bytes of "_s)) counts << s;
    QVERIFY(!counts.isEmpty());
    // Split at blanks, "N bytes of M" has the octets sent at 0 and the total at 3; they are equal
    // once everything has gone out.
    const QStringList last = counts.last().split(u' ');
    QCOMPARE(last.at(0), last.at(3));
    // How many counts appear depends on how the socket takes the data, so they are removed before
    // the other texts are compared in their exact order.
    statuses.removeIf([](const QString &s) { return s.contains(u" bytes of "_s); });
    QCOMPARE(statuses, (QStringList{u"Host Resolved"_s, u"SmtpServerに接続しました"_s, u"Encoding "_s + attachment,
                                    u"エンコードが終了しました "_s + attachment, u"メールを送信中です"_s,
                                    u"送信が終了しました"_s}));
    // The byte counts come between the start and the end.
    const int start = statuses.indexOf(u"メールを送信中です"_s);
    QVERIFY(start > 0);

    const QJsonObject mail = received();
    QCOMPARE(mail.value(u"count"_s).toInt(), 1);
    QCOMPARE(mail.value(u"subject"_s).toString(), u"原稿の送付（第1稿）について"_s);
    QCOMPARE(mail.value(u"fromName"_s).toString(), u"山田 太郎"_s);
    QCOMPARE(mail.value(u"fromAddress"_s).toString(), u"yamada@example.jp"_s);
    QCOMPARE(mail.value(u"to"_s).toString(), u"田中 一郎 <tanaka@example.jp>"_s);
    QCOMPARE(mail.value(u"rcpt"_s).toString(), u"tanaka@example.jp"_s);
    QCOMPARE(mail.value(u"mailFrom"_s).toString(), u"yamada@example.jp"_s);
    QCOMPARE(mail.value(u"charset"_s).toString(), u"iso-2022-jp"_s);
    QCOMPARE(mail.value(u"body"_s).toString(),
             u"吾輩は猫である。名前はまだ無い。\n.で始まる行\n半角のガギグ\n\nLast line, ASCII."_s); // the last break goes with the boundary
    QVERIFY(mail.value(u"sevenBit"_s).toBool());
    const QJsonArray files = mail.value(u"attachments"_s).toArray();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).toObject().value(u"name"_s).toString(), u"原稿 第1稿.bin"_s);
    QCOMPARE(QByteArray::fromBase64(files.at(0).toObject().value(u"data"_s).toString().toLatin1()), bytes);

    // The connection stays open: a second mail needs 切断 first.
    panel.Button_MailSend->click();
    // The list was empty after the first mail, so this one entry comes from the second click.
    QCOMPARE(dialogs.errors(), QStringList{u"Already connected."_s});
    panel.Button_disconnect->click();
    // The status is waited for because the disconnect finishes later, in the event loop, and not
    // within the click.
    QTRY_COMPARE(panel.Edit1->text(), u"SmtpServerから切断しました"_s);
    QVERIFY(!panel.NMSMTP1->Busy());
    // The list keeps its entries for the next mail; the record was emptied by the send.
    QCOMPARE(panel.ListBox1->count(), 1);
    QVERIFY(panel.NMSMTP1->PostMessage.Attachments.isEmpty());
}

void tst_MailSend::plainMailWithoutAttachment()
{
    // A server given by its address: no lookup, so no "Host Resolved"; no subject, no name.
    ScriptedDialogs dialogs;
    Editor editor;
    editor.resize(900, 400);
    editor.setPlainText(u"plain text"_s);
    QAction optionBox2;
    MailPanel panel(dialogs, {editor.manuscript(), &optionBox2, {}});
    addressToTheServer(panel);

    // Set before send(), as the question comes up during the click and the mail waits for its
    // answer.
    dialogs.answer(Button::Yes); // no subject: sent all the same
    QStringList statuses = send(panel, dialogs);
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Question).first().text, u"題名がありません。このまま送りますか？"_s);
    QVERIFY2(dialogs.errors().isEmpty(), qPrintable(dialogs.errors().join(u'\n')));
    statuses.removeIf([](const QString &s) { return s.contains(u" bytes of "_s); });
    // With no attachment there are no encoding messages either, so these three are all that
    // remains.
    QCOMPARE(statuses, (QStringList{u"SmtpServerに接続しました"_s, u"メールを送信中です"_s, u"送信が終了しました"_s}));
    const QJsonObject mail = received();
    // Python gives None for a header that is absent, and the reader turns that into text. An empty
    // Subject line would have given an empty string.
    QCOMPARE(mail.value(u"subject"_s).toString(), u"None"_s); // no Subject line at all
    QCOMPARE(mail.value(u"fromName"_s).toString(), QString());
    QCOMPARE(mail.value(u"rcpt"_s).toString(), u"b@example.jp"_s);
    QCOMPARE(mail.value(u"body"_s).toString(), u"plain text\n"_s);
    // The panel's mail is labelled iso-2022-jp even when its text is pure ASCII.
    QCOMPARE(mail.value(u"charset"_s).toString(), u"iso-2022-jp"_s);
    panel.DisconnectAtExit();
    // Checked without a wait: DisconnectAtExit() has to be finished with the connection when it
    // returns, as no event loop may follow it.
    QVERIFY(!panel.NMSMTP1->Busy());
}

void tst_MailSend::charactersOutsideIso2022JpGoAsUtf8()
{
    ScriptedDialogs dialogs;
    Editor editor;
    editor.resize(900, 400);
    // The characters ① and 髙, like ㈱ in the subject, are in code page 932 but not in JIS X 0208,
    // so a test against the code page alone would let them through.
    editor.setPlainText(u"第一行\n①の項目\n髙橋さんへ\n以上"_s);
    QAction optionBox2;
    MailPanel panel(dialogs, {editor.manuscript(), &optionBox2, {}});
    addressToTheServer(panel);
    panel.Edit_Subject->setText(u"㈱への原稿"_s);

    // No: nothing is sent, the text waits to be edited.
    dialogs.answer(Button::No);
    panel.Button_MailSend->click();
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Question).size(), 1);
    // The question names each character with its place: the header first, then the manuscript
    // lines counted from 1. The lines without such a character, 1 and 4, are not listed.
    QCOMPARE(dialogs.prompts().first().text,
             u"ISO-2022-JP で送れない文字があります:\n  ヘッダー: ㈱\n  2 行目: ①\n  3 行目: 髙\nUTF-8 で送りますか？"_s);
    QVERIFY(!panel.NMSMTP1->Busy());

    // Yes: the mail goes as UTF-8 and arrives as it was written.
    dialogs.clear();
    // Clearing comes first, so that the earlier No and its recorded question don't mix with the
    // second attempt.
    dialogs.answer(Button::Yes);
    const QStringList statuses = send(panel, dialogs);
    QVERIFY2(dialogs.errors().isEmpty(), qPrintable(dialogs.errors().join(u'\n')));
    QVERIFY(statuses.contains(u"送信が終了しました"_s));
    const QJsonObject mail = received();
    QCOMPARE(mail.value(u"charset"_s).toString(), u"utf-8"_s);
    QCOMPARE(mail.value(u"subject"_s).toString(), u"㈱への原稿"_s);
    // Base64 keeps the text's canonical CR LF line ends as they were sent.
    QCOMPARE(mail.value(u"body"_s).toString(), u"第一行\r\n①の項目\r\n髙橋さんへ\r\n以上\r\n"_s);
    QVERIFY(mail.value(u"sevenBit"_s).toBool());
    panel.DisconnectAtExit();
}

void tst_MailSend::attachmentNameOutsideIso2022JpIsChecked()
{
    ScriptedDialogs dialogs;
    Editor editor;
    editor.resize(900, 400);
    editor.setPlainText(u"原稿を送ります。"_s);
    QAction optionBox2;
    MailPanel panel(dialogs, {editor.manuscript(), &optionBox2, {}});
    addressToTheServer(panel);
    panel.Edit_Subject->setText(u"原稿"_s);
    // The first character lies outside the basic plane and takes two UTF-16 units. The question
    // below must still show it as one character, not as two broken halves.
    const QString attachment = m_dir.filePath(u"𠮷野 原稿.txt"_s);
    {
        QFile f(attachment);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
    }
    dialogs.chooseFile(attachment);
    panel.Button3->click();

    // The file's name is checked with the rest: No sends nothing.
    dialogs.answer(Button::No);
    panel.Button_MailSend->click();
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Question).size(), 1);
    // The attachment's name counts as header text, and just the one character that doesn't fit is
    // listed; the subject and the manuscript would pass by themselves.
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Question).first().text,
             u"ISO-2022-JP で送れない文字があります:\n  ヘッダー: 𠮷\nUTF-8 で送りますか？"_s);
    QVERIFY(!panel.NMSMTP1->Busy());

    // Yes: both parameters name the file as it is called.
    dialogs.clear();
    dialogs.answer(Button::Yes);
    const QStringList statuses = send(panel, dialogs);
    QVERIFY2(dialogs.errors().isEmpty(), qPrintable(dialogs.errors().join(u'\n')));
    QVERIFY(statuses.contains(u"送信が終了しました"_s));
    const QJsonObject mail = received();
    const QJsonArray files = mail.value(u"attachments"_s).toArray();
    QCOMPARE(files.size(), 1);
    // This comes from filename* and the next check from name=. They are compared separately
    // because a mail program may read just one of them.
    QCOMPARE(files.at(0).toObject().value(u"name"_s).toString(), u"𠮷野 原稿.txt"_s);
    QCOMPARE(files.at(0).toObject().value(u"nameParameter"_s).toString(), u"𠮷野 原稿.txt"_s);
    // The CR LF stays at the end although an attachment follows, unlike in the ISO-2022-JP mail,
    // where the last break goes with the boundary.
    QCOMPARE(mail.value(u"body"_s).toString(), u"原稿を送ります。\r\n"_s);
    panel.DisconnectAtExit();
}

// A manuscript paragraph of 600 characters: one line of 1,207 octets, which servers refuse or
// break. It arrives folded within 998 octets, and the folds are all that differ.
void tst_MailSend::longParagraphArrivesWhole()
{
    // The two literals are joined before repeated() applies, so the whole text of 69 characters is
    // repeated. Twelve times makes 828, enough to cut 600 from.
    const QString paragraph =
        u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
        u"ニャーニャー泣いていた事だけは記憶している。"_s.repeated(12).left(600);
    ScriptedDialogs dialogs;
    Editor editor;
    editor.resize(900, 400);
    editor.setPlainText(paragraph + u"\n次の段落。"_s);
    QAction optionBox2;
    MailPanel panel(dialogs, {editor.manuscript(), &optionBox2, {}});
    addressToTheServer(panel);
    panel.Edit_Subject->setText(u"長い段落"_s);
    const QStringList statuses = send(panel, dialogs);
    QVERIFY2(dialogs.errors().isEmpty(), qPrintable(dialogs.errors().join(u'\n')));
    QVERIFY(statuses.contains(u"送信が終了しました"_s));
    const QJsonObject mail = received();
    QVERIFY(mail.value(u"sevenBit"_s).toBool());
    // The reader splits at LF alone, so a CR may still be counted; 1000 is the 998 octets of a
    // full line plus its line end.
    QVERIFY2(mail.value(u"longestLine"_s).toInt() <= 1000, qPrintable(QString::number(mail.value(u"longestLine"_s).toInt())));
    const QStringList lines = mail.value(u"body"_s).toString().split(u'\n');
    // The paragraph takes two lines, the next paragraph one, and the break after it leaves an
    // empty string at the end.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0) + lines.at(1), paragraph);
    QCOMPARE(lines.at(2), u"次の段落。"_s);
    QCOMPARE(lines.at(3), QString()); // the break after the last line
    panel.DisconnectAtExit();
}

void tst_MailSend::rubiesGoInNotation()
{
    // The reading goes with its base, so that the mail loses none.
    ScriptedDialogs dialogs;
    Editor editor;
    editor.resize(900, 400);
    editor.setPlainText(u"漢字です"_s);
    QTextCursor base(editor.manuscript()->document());
    // The cursor starts at 0, so keeping the anchor there selects the first two characters, which
    // are the base the ruby is put on.
    base.setPosition(2, QTextCursor::KeepAnchor);
    annotation::Ruby ruby;
    ruby.reading = u"かんじ"_s;
    annotation::applyRuby(base, ruby);
    QAction optionBox2;
    MailPanel panel(dialogs, {editor.manuscript(), &optionBox2, {}});
    addressToTheServer(panel);
    panel.Edit_Subject->setText(u"ルビ"_s);
    // No answer is prepared, since no question is expected: the brackets 《》 around the reading are
    // in JIS X 0208, and the mail stays in iso-2022-jp.
    const QStringList statuses = send(panel, dialogs);
    QVERIFY2(dialogs.errors().isEmpty(), qPrintable(dialogs.errors().join(u'\n')));
    QVERIFY(statuses.contains(u"送信が終了しました"_s));
    const QJsonObject mail = received();
    QCOMPARE(mail.value(u"charset"_s).toString(), u"iso-2022-jp"_s);
    QCOMPARE(mail.value(u"body"_s).toString(), u"漢字《かんじ》です\n"_s);
    panel.DisconnectAtExit();
}

// The panel and the editor are widgets, so this needs a full QApplication, unlike the test of the
// assembling alone.
QTEST_MAIN(tst_MailSend)
#include "tst_mailsend.moc"
