// The mail panel against a real SMTP server on 127.0.0.1 that speaks TLS, by STARTTLS or from
// the first byte, and takes mail only after a login: certificates made for the run, what the
// server was sent and over which kind of connection, what arrived, and the refusals that must
// send nothing. No password is ever shown: what the server logged is compared with every
// token that carries one replaced.
#include "base/settings.h"
#include "mail/mailpanel.h"
#include "mail/passwordstore.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

// Both the mail server and the script in kReader run under this interpreter, so initTestCase
// checks for it before anything else.
const QString kPython = u"/usr/bin/python3"_s;
// TOVI_TEST_DATA has to be a string literal given by the build, because it is joined to the file
// name at compile time.
const QString kServerScript = QStringLiteral(TOVI_TEST_DATA "/tlsserver.py");

// The one login the server takes. The password has non-ASCII letters, which go as UTF-8.
const QString kUser = u"yamada@example.jp"_s;
const QString kPassword = u"Kq7-ぱすワード-w2"_s;
// Differs from kPassword in its last character only, so neither contains the other and a search
// for one cannot match the other.
const QString kWrongPassword = u"Kq7-ぱすワード-w3"_s;

// The editor's text and its 48 bytes in ISO-2022-JP with CR LF after each line.
const QString kText = u"本日は晴天なり。\n原稿を送ります。"_s;
const QString kSubject = u"原稿の送付（第1稿）について"_s;
const QString kName = u"山田 太郎"_s;

// Each value but Trusted breaks one thing. OtherHost is signed by the run's CA but names another
// host; SelfSigned names the right host but has no CA behind it.
enum class Certificate { Trusted, OtherHost, SelfSigned };
// Field puts the CA file in the panel's own field, Environment names it in SSL_CERT_FILE and
// leaves the field empty, and Nowhere does neither.
enum class Trust { Field, Environment, Nowhere };
// The entries of Combo_Security.
constexpr int kStartTls = 1;
// These are indexes into the combo box, so they must follow the order of its entries. The row
// without security uses index 0.
constexpr int kTls = 2;

// Reads the messages in a maildir and prints what a mail program would show of the first.
const char *kReader = R"(
import email, email.policy, json, os, sys
folder = os.path.join(sys.argv[1], 'new')
names = sorted(os.listdir(folder))
with open(os.path.join(folder, names[0]), 'rb') as f:
    msg = email.message_from_bytes(f.read(), policy=email.policy.default)
print(json.dumps({
    'count': len(names),
    'subject': str(msg['Subject']),
    'fromName': msg['From'].addresses[0].display_name,
    'to': str(msg['To']),
    'rcpt': str(msg['X-RcptTo']),
    'charset': msg.get_content_charset(),
    'body': msg.get_content(),
}))
)";

// Whether a token of a logged line carries secret, as it is or base64-encoded (alone as for
// AUTH LOGIN, or within the PLAIN message).
bool carries(const QByteArray &token, const QByteArray &secret)
{
    // A containment test rather than equality, since the PLAIN message holds the user name and the
    // password in one token, parted by NUL bytes.
    if (token.contains(secret)) return true;
    // With this option a token with any invalid character gives a failed result. By default such
    // characters would be skipped and the rest decoded, so ordinary words of the log would also
    // yield bytes to search.
    const auto decoded = QByteArray::fromBase64Encoding(token, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.contains(secret);
}

// The server's log, line by line: "plain …" or "tls …".
QList<QByteArray> readLog(const QString &path)
{
    QFile f(path);
    // A log that cannot be opened gives the same empty list as a log without lines.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // The newline that ends the last line leaves an empty element after the split: "a\nb\n"
    // becomes "a", "b" and "". An empty file splits into one empty element, which goes too.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The log as it may be shown: each token that carries a password becomes "<password>", and
// the argument of EHLO "<this machine>", as the name this machine gives differs between
// machines.
QStringList shownLog(const QList<QByteArray> &lines, const QList<QByteArray> &secrets)
{
    QStringList out;
    for (const QByteArray &line : lines) {
        // Splitting and joining at single spaces keeps the line as it was, apart from the tokens
        // replaced in between.
        QList<QByteArray> tokens = line.split(' ');
        for (QByteArray &t : tokens)
            for (const QByteArray &s : secrets)
                if (carries(t, s)) t = "<password>";
        // Token 0 is the kind of connection, token 1 the command and token 2 its argument: "tls
        // EHLO somehost" becomes "tls EHLO <this machine>". The command is compared in upper case,
        // so its spelling does not matter here, but it is shown as logged.
        if (tokens.size() == 3 && tokens.at(1).toUpper() == "EHLO") tokens[2] = "<this machine>";
        // Latin-1 maps each byte to one character, so bytes that are not valid UTF-8 still show up
        // in a failed comparison.
        out << QString::fromLatin1(tokens.join(' '));
    }
    return out;
}

} // namespace

// Lets the test tables have columns of these enums. The macro specialises a Qt template, so it
// must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Certificate)
Q_DECLARE_METATYPE(Trust)

class tst_MailTls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase and cleanupTestCase run once around
    // everything, init and cleanup around each row of each test.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void mailGoesOut_data();
    void mailGoesOut();
    void refusalsSendNothing_data();
    void refusalsSendNothing();

private:
    void makeCertificates();
    bool openssl(const QStringList &arguments);
    // Starts tlsserver.py in mode with the certificate and waits for its port; false when
    // it did not come up.
    bool startServer(const QString &mode, const QString &mechanisms, Certificate certificate);
    // Does nothing when no server runs, so a test can stop it early to read the log and cleanup
    // can still call it.
    void stopServer();
    // Fills the panel's fields, sends and waits until the send is done; the status line's
    // texts in order.
    QStringList send(MailPanel &panel, const ScriptedDialogs &dialogs, int security, const QString &host,
                     Trust trust, const QString &password);
    QStringList maildir() const;
    // Everything the server logged, and each line of it that carried a password over a plain
    // connection.
    QList<QByteArray> serverLog(QStringList &plainWithPassword) const;

    QTemporaryDir m_settings;
    // Filled once by makeCertificates and shared by all rows, unlike m_run.
    QTemporaryDir m_certificates;
    // Optional so that init can replace the folder: every row starts with an empty maildir and no
    // log from the row before.
    std::optional<QTemporaryDir> m_run; // maildir and log of one row
    // One process object serves all rows, so the previous server must have ended before
    // startServer runs again.
    QProcess m_server;
    // Set by startServer from what the server prints, and typed into the panel by send, which
    // therefore has to come after it.
    quint16 m_port = 0;
    QByteArray m_certFileBefore;
    // Tells a variable that was unset from one that was set but empty, which qgetenv alone does
    // not.
    bool m_certFileWasSet = false;
};

void tst_MailTls::initTestCase()
{
    QVERIFY2(QFile::exists(kPython), "Debian's python3 is not installed");
    Settings::setStorageFolder(m_settings.path());
    // Nothing a test types reaches the desktop's keychain.
    mail::PasswordStore::setEnabled(false);
    // A file the environment names would trust more than each case says.
    m_certFileWasSet = qEnvironmentVariableIsSet("SSL_CERT_FILE");
    // Must be read before the variable is removed. Rows set and unset it later, so this is the
    // only copy of the old value.
    m_certFileBefore = qgetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_FILE");
    // A QVERIFY that fails inside this call returns only from makeCertificates, so it stays the
    // last step here. The failure still counts for initTestCase, and Qt Test then skips the tests.
    makeCertificates();
}

void tst_MailTls::cleanupTestCase()
{
    // Nothing to do when it was not set before, as cleanup has already removed it after the last
    // row.
    if (m_certFileWasSet) qputenv("SSL_CERT_FILE", m_certFileBefore);
    mail::PasswordStore::setEnabled(true);
    Settings::setStorageFolder(QString());
}

bool tst_MailTls::openssl(const QStringList &arguments)
{
    QProcess p;
    // The plain names in the arguments, such as ca.key and ca.pem, are resolved against this
    // folder.
    p.setWorkingDirectory(m_certificates.path());
    p.start(u"openssl"_s, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing
    // openssl ends here too, as does one that runs for more than 60 seconds.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "openssl" << arguments << p.errorString() << p.readAllStandardError();
        return false;
    }
    return true;
}

// A CA of the run; a server certificate it signed for 127.0.0.1 and localhost, and one for
// another name; and a self-signed one for 127.0.0.1 and localhost that nobody trusts.
void tst_MailTls::makeCertificates()
{
    QVERIFY(m_certificates.isValid());
    // Every certificate gets a new P-256 key. With -nodes the key is written unencrypted, so
    // neither openssl nor the server has to ask for a passphrase.
    const QStringList key{u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                          u"-nodes"_s};
    // The CA has to come first, since the loop below signs with ca.key and ca.pem.
    QVERIFY(
        openssl(QStringList{u"req"_s, u"-x509"_s} + key +
                QStringList{u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                            u"/CN=tovi test CA"_s, u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s,
                            u"-addext"_s, u"keyUsage=critical,keyCertSign,cRLSign"_s}));
    // The name is the stem of all files of a certificate: "server" gives server.ext, server.key,
    // server.csr and server.pem. startServer picks certificates by the same stems, so the two must
    // agree.
    const struct {
        const char16_t *name;
        const char16_t *altNames;
    } signedByCa[] = {{u"server", u"IP:127.0.0.1,DNS:localhost"}, {u"other", u"DNS:mail.example.jp"}};
    for (const auto &c : signedByCa) {
        const QString name = QString::fromUtf16(c.name);
        // The alternative names go in through an extension file read when the CA signs; the
        // request itself carries only the subject. Host names are checked against these, so they
        // decide between Trusted and OtherHost.
        QFile ext(m_certificates.filePath(name + u".ext"_s));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=" + QString::fromUtf16(c.altNames).toLatin1() +
                  "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        // Closing writes out what is still buffered before openssl, another process, reads the
        // file.
        ext.close();
        QVERIFY(openssl(QStringList{u"req"_s} + key +
                        QStringList{u"-keyout"_s, name + u".key"_s, u"-out"_s, name + u".csr"_s, u"-subj"_s,
                                    u"/CN=tovi test server"_s}));
        QVERIFY(openssl({u"x509"_s, u"-req"_s, u"-in"_s, name + u".csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s,
                         u"ca.key"_s, u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-extfile"_s,
                         name + u".ext"_s, u"-out"_s, name + u".pem"_s}));
    }
    // Its alternative names equal those of the "server" certificate, so the host name matches and
    // the missing trust is the only thing left to object to.
    QVERIFY(openssl(QStringList{u"req"_s, u"-x509"_s} + key +
                    QStringList{u"-keyout"_s, u"self.key"_s, u"-out"_s, u"self.pem"_s, u"-days"_s, u"2"_s,
                                u"-subj"_s, u"/CN=tovi self-signed"_s, u"-addext"_s,
                                u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s}));
}

void tst_MailTls::init()
{
    m_run.emplace();
    QVERIFY(m_run->isValid());
    // The three folders of a maildir. Delivered messages are looked for in "new", by kReader as
    // well as by maildir().
    for (const char *sub : {"tmp", "new", "cur"})
        QVERIFY(QDir().mkpath(m_run->filePath(u"maildir/"_s + QLatin1StringView(sub))));
}

void tst_MailTls::cleanup()
{
    // The server goes first because its log and maildir lie in the folder removed below. When a
    // check fails halfway, the test returns at once and this call is what ends the server.
    stopServer();
    // A row with Trust::Environment set this in send; left in place, it would make the CA trusted
    // in later rows that expect it not to be.
    qunsetenv("SSL_CERT_FILE");
    m_run.reset();
}

// Needs the folder made by init and the files made by makeCertificates. The server is told the
// correct password even in rows where the panel is given the wrong one.
bool tst_MailTls::startServer(const QString &mode, const QString &mechanisms, Certificate certificate)
{
    const QString cert = certificate == Certificate::Trusted     ? u"server"_s
                         : certificate == Certificate::OtherHost ? u"other"_s
                                                                 : u"self"_s;
    m_server.start(kPython,
                   {kServerScript, u"--mode"_s, mode, u"--cert"_s, m_certificates.filePath(cert + u".pem"_s),
                    u"--key"_s, m_certificates.filePath(cert + u".key"_s), u"--mechanisms"_s, mechanisms,
                    u"--user"_s, kUser, u"--password"_s, kPassword, u"--maildir"_s,
                    m_run->filePath(u"maildir"_s), u"--log"_s, m_run->filePath(u"server.log"_s)});
    if (!m_server.waitForStarted()) {
        qWarning() << m_server.errorString();
        return false;
    }
    // The server prints its port once it listens.
    while (!m_server.canReadLine() && m_server.state() == QProcess::Running)
        if (!m_server.waitForReadyRead(20000)) break;
    bool ok = false;
    // If no line came, the text is empty and the conversion fails, so a server that exited early
    // is reported through ok as well.
    m_port = quint16(m_server.readLine().trimmed().toUInt(&ok));
    if (!ok) qWarning() << "the server did not start:" << m_server.readAllStandardError();
    return ok;
}

void tst_MailTls::stopServer()
{
    if (m_server.state() == QProcess::NotRunning) return;
    m_server.terminate();
    // The server gets 5 seconds to end by itself before it is killed. Waiting again after kill
    // makes sure the process object is free for the next start.
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

QStringList tst_MailTls::send(MailPanel &panel, const ScriptedDialogs &dialogs, int security,
                              const QString &host, Trust trust, const QString &password)
{
    panel.Edit_SmtpServer->setText(host);
    panel.Combo_Security->setCurrentIndex(security);
    panel.Edit_Port->setText(QString::number(m_port));
    panel.Edit_UserName->setText(kName);
    panel.Edit_AccountName->setText(kUser);
    panel.Edit_Password->setText(password);
    panel.Edit_MailAddress->setText(kUser);
    panel.Edit_To->setText(u"田中 一郎 <tanaka@example.jp>"_s);
    panel.Edit_Subject->setText(kSubject);
    const QString ca = m_certificates.filePath(u"ca.pem"_s);
    // The field is emptied for Environment and Nowhere, so the CA cannot be trusted by way of the
    // field in those rows.
    panel.Edit_CaFile->setText(trust == Trust::Field ? ca : QString());
    // Set in this process, where the panel runs, and before the click that starts the connection.
    if (trust == Trust::Environment) qputenv("SSL_CERT_FILE", QFile::encodeName(ca));

    QStringList statuses;
    // textChanged fires only when the text differs from what stands there, so the same status
    // twice in a row is recorded once. The connection is made after the fields are filled and
    // before the click, so that no status is missed.
    connect(panel.Edit1, &QLineEdit::textChanged, &panel,
            [&statuses](const QString &text) { statuses << text; });
    panel.Button_MailSend->click();
    // The QTRY macros contain a plain return, which does not compile in a function that returns a
    // value, hence the lambda. On a timeout the test is marked as failed but send carries on.
    [&] {
        // Waiting ends at whichever comes first: the status that sending is finished, an error
        // box, or a connection no longer busy.
        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(u"送信が終了しました"_s) || !dialogs.errors().isEmpty() ||
                                     !panel.NMSMTP1->Busy(),
                                 20000);
    }();
    // A sent mail leaves the connection open; QUIT ends it.
    if (panel.NMSMTP1->Busy()) {
        // This click brings about the QUIT that ends the expected logs and the "切断しました" status
        // that ends the expected status lists.
        panel.Button_disconnect->click();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!panel.NMSMTP1->Busy(), 20000); }();
    }
    // The lambda writes to the local statuses, while the panel lives on in the caller. Without
    // this, a later change of the status line would write to a list that is gone.
    QObject::disconnect(panel.Edit1, nullptr, &panel, nullptr);
    return statuses;
}

QStringList tst_MailTls::maildir() const
{
    return QDir(m_run->filePath(u"maildir/new"_s)).entryList(QDir::Files);
}

// Appends to plainWithPassword without clearing it, so callers pass an empty list. The lines
// returned are the raw ones and still hold the passwords; they go through shownLog before they are
// compared.
QList<QByteArray> tst_MailTls::serverLog(QStringList &plainWithPassword) const
{
    const QList<QByteArray> lines = readLog(m_run->filePath(u"server.log"_s));
    for (const QByteArray &line : lines) {
        // Over TLS the password is expected, so only lines of plain connections are searched.
        if (!line.startsWith("plain ")) continue;
        const QList<QByteArray> tokens = line.split(' ');
        // Both passwords are looked for, since rows type one or the other. The line is masked
        // before it is stored, as a failed comparison prints it.
        if (std::any_of(tokens.begin(), tokens.end(), [](const QByteArray &t) {
                return carries(t, kPassword.toUtf8()) || carries(t, kWrongPassword.toUtf8());
            }))
            plainWithPassword << shownLog({line}, {kPassword.toUtf8(), kWrongPassword.toUtf8()});
    }
    return lines;
}

// ---- mail that goes out ---------------------------------------------------------------------

void tst_MailTls::mailGoesOut_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("mechanisms"); // what the server offers
    QTest::addColumn<int>("security");
    QTest::addColumn<QString>("host");
    QTest::addColumn<Trust>("trust"); // how the run's CA is trusted
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("log");

    // The complete list of commands after the login. Logs are compared whole, so one command more
    // or less fails the row.
    const QStringList transaction{u"tls RSET"_s, u"tls MAIL FROM:<yamada@example.jp>"_s,
                                  u"tls RCPT TO:<tanaka@example.jp>"_s, u"tls DATA"_s, u"tls QUIT"_s};
    // The 48 bytes are two lines of 24: eight characters of two bytes make 16, the escape
    // sequences into and out of the Japanese set add 3 each, and CR LF adds 2.
    const QStringList sent{u"メールを送信中です"_s, u"48 bytes of 48 sent"_s, u"送信が終了しました"_s,
                           u"SmtpServerから切断しました"_s};
    // EHLO appears twice because what the server said before STARTTLS no longer counts once TLS is
    // up. With PLAIN and LOGIN both offered, PLAIN is the one expected.
    const QStringList startTls{u"plain EHLO <this machine>"_s, u"plain STARTTLS"_s,
                               u"tls EHLO <this machine>"_s, u"tls AUTH PLAIN <password>"_s};

    // The only row that connects by name, so it alone expects "Host Resolved" and uses the DNS
    // entry of the certificate; the others match its IP entry.
    QTest::newRow("STARTTLS, the CA in the account's file, AUTH PLAIN")
        << u"starttls"_s << u"PLAIN,LOGIN"_s << kStartTls << u"localhost"_s << Trust::Field
        << QStringList{u"Host Resolved"_s, u"SmtpServerに接続しました"_s, u"暗号化しました"_s,
                       u"認証されました"_s} +
               sent
        << startTls + transaction;
    // Encrypted before the server greets: connected once it has answered EHLO.
    QTest::newRow("SSL/TLS, only LOGIN offered")
        << u"tls"_s << u"LOGIN"_s << kTls << u"127.0.0.1"_s << Trust::Field
        << QStringList{u"暗号化しました"_s, u"SmtpServerに接続しました"_s, u"認証されました"_s} + sent
        << QStringList{u"tls EHLO <this machine>"_s, u"tls AUTH LOGIN"_s,
                       u"tls eWFtYWRhQGV4YW1wbGUuanA="_s, // "yamada@example.jp"
                       u"tls <password>"_s} +
               transaction;
    // The field for the CA file stays empty here, so the login can succeed only if the environment
    // variable is honoured.
    QTest::newRow("STARTTLS, the CA named by SSL_CERT_FILE")
        << u"starttls"_s << u"PLAIN,LOGIN"_s << kStartTls << u"127.0.0.1"_s << Trust::Environment
        << QStringList{u"SmtpServerに接続しました"_s, u"暗号化しました"_s, u"認証されました"_s} + sent
        << startTls + transaction;
    // The password typed all the same stays here, though the server offers AUTH in the clear.
    QTest::newRow("no security: no AUTH") << u"plain"_s << u"PLAIN,LOGIN"_s << 0 << u"127.0.0.1"_s
                                          << Trust::Field << QStringList{u"SmtpServerに接続しました"_s} + sent
                                          << QStringList{u"plain EHLO <this machine>"_s,
                                                         u"plain RSET"_s,
                                                         u"plain MAIL FROM:<yamada@example.jp>"_s,
                                                         u"plain RCPT TO:<tanaka@example.jp>"_s,
                                                         u"plain DATA"_s,
                                                         u"plain QUIT"_s};
}

void tst_MailTls::mailGoesOut()
{
    QFETCH(QString, mode);
    QFETCH(QString, mechanisms);
    QFETCH(int, security);
    QFETCH(QString, host);
    QFETCH(Trust, trust);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, log);

    QVERIFY(startServer(mode, mechanisms, Certificate::Trusted));
    ScriptedDialogs dialogs;
    Editor editor;
    editor.resize(900, 400);
    editor.setPlainText(kText);
    QAction optionBox2;
    // Declared last and so destroyed first, while the dialogs, the editor and the action it was
    // given still exist.
    MailPanel panel(dialogs, {editor.manuscript(), &optionBox2, {}});

    const QStringList shown = send(panel, dialogs, security, host, trust, kPassword);
    QCOMPARE(dialogs.errors(), QStringList());
    // The server has ended before its log and maildir are read, so nothing is added to them any
    // more.
    stopServer();
    QStringList plainWithPassword;
    const QList<QByteArray> lines = serverLog(plainWithPassword);
    QCOMPARE(plainWithPassword, QStringList());
    QCOMPARE(shownLog(lines, {kPassword.toUtf8()}), log);

    QProcess reader;
    // Python's own mail parser decodes the message, so the check does not lean on the code that
    // encoded it.
    reader.start(kPython, {u"-c"_s, QString::fromUtf8(kReader), m_run->filePath(u"maildir"_s)});
    QVERIFY(reader.waitForFinished(20000));
    // With an empty maildir the script fails at names[0], and its traceback shows up in this
    // comparison.
    QCOMPARE(reader.readAllStandardError(), QByteArray());
    const QJsonObject mail = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    QCOMPARE(mail.value(u"count"_s).toInt(), 1);
    QCOMPARE(mail.value(u"subject"_s).toString(), kSubject);
    QCOMPARE(mail.value(u"fromName"_s).toString(), kName);
    QCOMPARE(mail.value(u"to"_s).toString(), u"田中 一郎 <tanaka@example.jp>"_s);
    QCOMPARE(mail.value(u"rcpt"_s).toString(), u"tanaka@example.jp"_s);
    QCOMPARE(mail.value(u"charset"_s).toString(), u"iso-2022-jp"_s);
    // The body ends in a newline that kText lacks, since the last line of the mail is closed as
    // well.
    QCOMPARE(mail.value(u"body"_s).toString(), u"本日は晴天なり。\n原稿を送ります。\n"_s);
    QCOMPARE(shown, statuses);
}

// ---- refusals -------------------------------------------------------------------------------

void tst_MailTls::refusalsSendNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("mechanisms");
    QTest::addColumn<Certificate>("certificate");
    QTest::addColumn<Trust>("trust");
    QTest::addColumn<int>("security");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error"); // the error box
    QTest::addColumn<QStringList>("log");

    // The log stops at STARTTLS when the certificate is refused: no EHLO, and so no login, follows
    // over TLS.
    const QStringList startTls{u"plain EHLO <this machine>"_s, u"plain STARTTLS"_s};
    // The words in parentheses are Qt's text for the SSL error, so these rows depend on Qt's
    // wording and on it being untranslated.
    const QString hostMismatch =
        u"127.0.0.1 の証明書を確かめられません（The host name did not match any of the valid hosts for this certificate）."_s;
    const QString selfSigned =
        u"127.0.0.1 の証明書を確かめられません（The certificate is self-signed, and untrusted）."_s;

    // Nothing follows the refused login in the log: no RSET, no MAIL FROM.
    QTest::newRow("STARTTLS, wrong password for AUTH PLAIN")
        << u"starttls"_s << u"PLAIN,LOGIN"_s << Certificate::Trusted << Trust::Field << kStartTls
        << kWrongPassword << u"535 5.7.8 Authentication credentials invalid."_s
        << startTls + QStringList{u"tls EHLO <this machine>"_s, u"tls AUTH PLAIN <password>"_s};
    // AUTH LOGIN sends the user name and the password as separate lines, so both are logged before
    // the server refuses.
    QTest::newRow("SSL/TLS, wrong password for AUTH LOGIN")
        << u"tls"_s << u"LOGIN"_s << Certificate::Trusted << Trust::Field << kTls << kWrongPassword
        << u"535 5.7.8 Authentication credentials invalid."_s
        << QStringList{u"tls EHLO <this machine>"_s, u"tls AUTH LOGIN"_s, u"tls eWFtYWRhQGV4YW1wbGUuanA="_s,
                       u"tls <password>"_s};
    QTest::newRow("STARTTLS, certificate for another host name")
        << u"starttls"_s << u"PLAIN,LOGIN"_s << Certificate::OtherHost << Trust::Field << kStartTls
        << kPassword << hostMismatch << startTls;
    // With TLS from the first byte the certificate is refused before any SMTP command can be sent,
    // so the expected log is empty.
    QTest::newRow("SSL/TLS, certificate for another host name")
        << u"tls"_s << u"PLAIN,LOGIN"_s << Certificate::OtherHost << Trust::Field << kTls << kPassword
        << hostMismatch << QStringList();
    // The CA is trusted here but did not sign this certificate, so that does not help.
    QTest::newRow("STARTTLS, self-signed certificate")
        << u"starttls"_s << u"PLAIN,LOGIN"_s << Certificate::SelfSigned << Trust::Field << kStartTls
        << kPassword << selfSigned << startTls;
    QTest::newRow("SSL/TLS, self-signed certificate")
        << u"tls"_s << u"PLAIN,LOGIN"_s << Certificate::SelfSigned << Trust::Field << kTls << kPassword
        << selfSigned << QStringList();
    // The certificate that works in mailGoesOut is refused once its CA is not named. Two errors
    // are reported in one box, joined by "、".
    QTest::newRow("STARTTLS, the CA trusted nowhere")
        << u"starttls"_s << u"PLAIN,LOGIN"_s << Certificate::Trusted << Trust::Nowhere << kStartTls
        << kPassword
        << u"127.0.0.1 の証明書を確かめられません（The issuer certificate of a locally looked up certificate "
           u"could not be "
           u"found、No certificates could be verified）."_s
        << startTls;
    // The server offers AUTH in the clear: a client that went on without TLS would log in.
    QTest::newRow("STARTTLS chosen, server without it")
        << u"plain"_s << u"PLAIN,LOGIN"_s << Certificate::Trusted << Trust::Field << kStartTls << kPassword
        << u"127.0.0.1 は STARTTLS に対応していません."_s << QStringList{u"plain EHLO <this machine>"_s};
}

void tst_MailTls::refusalsSendNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, mechanisms);
    QFETCH(Certificate, certificate);
    QFETCH(Trust, trust);
    QFETCH(int, security);
    QFETCH(QString, password);
    QFETCH(QString, error);
    QFETCH(QStringList, log);

    QVERIFY(startServer(mode, mechanisms, certificate));
    ScriptedDialogs dialogs;
    Editor editor;
    editor.resize(900, 400);
    editor.setPlainText(kText);
    QAction optionBox2;
    MailPanel panel(dialogs, {editor.manuscript(), &optionBox2, {}});

    // The host is fixed because the expected error texts contain this address.
    const QStringList shown = send(panel, dialogs, security, u"127.0.0.1"_s, trust, password);
    // Compares the whole list, so a second error box for the same refusal would fail the test.
    QCOMPARE(dialogs.errors(), QStringList{error});
    QVERIFY(!panel.NMSMTP1->Busy());
    // The statuses must show neither a login nor the start of sending, which checks the panel's
    // side apart from the server's log.
    QVERIFY(!shown.contains(u"認証されました"_s));
    QVERIFY(!shown.contains(u"メールを送信中です"_s));
    stopServer();
    QStringList plainWithPassword;
    const QList<QByteArray> lines = serverLog(plainWithPassword);
    QCOMPARE(plainWithPassword, QStringList());
    // Both passwords are masked, as the rows with a wrong one would otherwise show it.
    QCOMPARE(shownLog(lines, {kPassword.toUtf8(), kWrongPassword.toUtf8()}), log);
    QCOMPARE(maildir(), QStringList());
}

// The class with Q_OBJECT is defined in this source file rather than in a header, so the generated
// moc code is included after it.
QTEST_MAIN(tst_MailTls)
#include "tst_mailtls.moc"
