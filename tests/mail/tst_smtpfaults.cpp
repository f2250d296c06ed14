// The mail panel against a scripted SMTP server on 127.0.0.1: refusals at every step, a server
// that hangs up or falls silent, names that do not resolve, ports that are wrong, and what the
// status line and the message boxes show for each.
#include "base/cp932.h"
#include "mail/mailpanel.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

// Replies by command verb; "greeting" is the server's first line, "." the end of the content.
using Script = QHash<QByteArray, QByteArray>;
// Panel fields by object name, and the text typed into them.
using Fields = QHash<QString, QString>;
// The markers here are compared with a script's whole reply in answer() and are never sent as
// text. A real reply starts with a digit, so an angle bracket cannot clash with one.
const QByteArray kSilent = "<no answer>";
const QByteArray kDrop = "<drop the connection>";
// Answers that never end: continuation lines as fast as the client takes them, one line that
// never reaches its end, a continuation line every 50 ms.
const QByteArray kEndlessLines = "<endless continuation lines>";
const QByteArray kEndlessLine = "<a line without an end>";
// The lines come 50 ms apart, so the client is never idle for long. With a reply time of 300 ms, a
// client that restarted its timer at each line would wait for ever; one that times the whole reply
// gives up.
const QByteArray kDrip = "<a continuation line now and then>";

// Stands for the name this machine gives in EHLO and HELO, which differs between machines.
const QByteArray kName = "<this machine>";

// The text the editor holds in most cases, and its lines as they go out.
const QString kText = u"本日は晴天なり。\n原稿を送ります。"_s;
// Each line is a three-byte escape into the Japanese set, eight characters of two bytes, a
// three-byte escape back to ASCII and CR LF: 3 + 16 + 3 + 2 = 24 bytes. Two lines make the 48 that
// the status line counts in "48 bytes of 48 sent"; a change to kText changes that number too.
const QByteArray kBody = "\x1b$BK\\F|$O@2E7$J$j!#\x1b(B\r\n\x1b$B869F$rAw$j$^$9!#\x1b(B\r\n";

// An SMTP server that answers each line from its script and records what it was sent. One
// client at a time; a new connection starts from the greeting.
class ScriptedSmtpServer : public QObject {
public:
    // The class declares no signals and connects only by member pointer and lambda, so it does
    // without Q_OBJECT. Construction does not open a port; listen() has to succeed before port()
    // gives a usable number.
    explicit ScriptedSmtpServer(const Script &overrides = {})
    {
        setScript(overrides);
        connect(&m_server, &QTcpServer::newConnection, this, &ScriptedSmtpServer::accept);
    }
    // The sockets are children of m_server, which is destroyed after m_open because members go in
    // reverse order. Left connected, they could report their end to a lambda that touches a list
    // already gone, so they are cut off while everything still exists.
    ~ScriptedSmtpServer() override { stop(); }

    // Port 0 lets the system pick a free one, so test programs running side by side do not
    // collide. The panel is given the number that port() reads back.
    bool listen() { return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0); }
    quint16 port() const { return m_server.serverPort(); }
    void stop()
    {
        m_server.close();
        // The list is emptied before the loop and each socket is detached from this object first,
        // so abort() cannot call the disconnected handler, which would otherwise remove entries
        // from m_open and schedule deletions during the teardown.
        for (QTcpSocket *s : std::exchange(m_open, {})) {
            s->disconnect(this);
            s->abort();
        }
    }

    // Every call starts again from the friendly defaults and lays the overrides on top, so
    // setScript({}) turns a faulty server into a well-behaved one. Replies are looked up when a
    // line arrives, so a change applies from the next answer on, even on an open connection.
    void setScript(const Script &overrides)
    {
        m_script = Script{{"greeting", "220 mail.example.jp ESMTP ready"},
                          {"EHLO", "250-mail.example.jp\r\n250-8BITMIME\r\n250 SIZE 1000000"},
                          {"HELO", "250 mail.example.jp"},
                          {"RSET", "250 2.0.0 reset"},
                          {"MAIL", "250 2.1.0 sender ok"},
                          {"RCPT", "250 2.1.5 recipient ok"},
                          {"DATA", "354 end with <CRLF>.<CRLF>"},
                          {".", "250 2.0.0 queued"},
                          {"QUIT", "221 2.0.0 bye"}};
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            m_script.insert(it.key(), it.value());
    }

    // The lone "." that ends the content is listed here too, so a complete mail leaves six
    // entries: EHLO, RSET, MAIL, RCPT, DATA and ".". The record runs on across connections and is
    // never cleared.
    QList<QByteArray> commands; // every line outside the content, without its line break
    QList<QByteArray> lines;    // every line, the content's included
    // Lines are kept with their line breaks and with doubled dots as they came, so the comparison
    // is with the bytes on the wire. Neither a new mail nor a new connection empties it.
    QByteArray content;         // what came after DATA, up to the final "."
    int connections = 0;
    // Any negative value turns this off. The count covers the mail's header as well as its body,
    // and is checked after each whole content line.
    qsizetype dropContentAfter = -1; // hang up once this much content has come
    int openConnections() const { return int(m_open.size()); }
    // An endless answer stops when the client hangs up, or at 64 MiB, which no client that
    // bounds what it reads takes.
    qint64 flooded = 0;
    // Set only when another block is due after 64 MiB have been handed to the socket, which means
    // that the client kept on taking data. A client that stops reading or hangs up leaves it
    // false.
    bool floodedToTheEnd = false;
    // The server ends every connection on its own, as one does with a client idle too long.
    void hangUp()
    {
        for (QTcpSocket *s : std::as_const(m_open))
            s->disconnectFromHost();
    }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            ++connections;
            m_open << s;
            // What is left of the last client must not reach the next one. A half line would be
            // glued to the front of the new EHLO, and after a connection lost in mid-content the
            // flag would still be set, so the new client's commands would be filed as content and
            // get no answer.
            m_buffer.clear();
            m_inContent = false;
            connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_open.removeOne(s);
                s->deleteLater();
            });
            // The greeting goes out last because a script may drop the connection at this point.
            // The disconnected handler must already be in place and the socket already in m_open,
            // or openConnections() would go on counting a dead client.
            answer(s, "greeting");
        }
    }

    // TCP delivers bytes without regard to lines, so input collects in m_buffer and is taken off
    // one line at a time. One call may handle several lines or none, and an unfinished line waits
    // for the next readyRead.
    void read(QTcpSocket *s)
    {
        m_buffer += s->readAll();
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            // The state is checked on every round because an answer, or the content limit, may
            // have hung up during the last one. Lines still in the buffer then go unrecorded, as
            // if the server had never read them.
            if (end < 0 || s->state() != QAbstractSocket::ConnectedState) return;
            const QByteArray raw = m_buffer.left(end + 1);
            m_buffer.remove(0, end + 1);
            QByteArray line = raw;
            // A bare LF is accepted as a line end too, and then only one byte is cut. The raw line
            // keeps its own ending for the content, where the tests compare CR LF exactly.
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            lines << line;
            if (m_inContent) {
                // Only a line of exactly one dot ends the content. A text line "." arrives as ".."
                // when the client has doubled it, so it stays content; without the doubling the
                // mail would end there and its remaining lines would be taken for commands.
                if (line == ".") {
                    m_inContent = false;
                    commands << line;
                    answer(s, ".");
                    continue;
                }
                content += raw;
                if (dropContentAfter >= 0 && content.size() >= dropContentAfter) s->disconnectFromHost();
                continue;
            }
            commands << line;
            const QByteArray verb = line.split(' ').first().split(':').first().toUpper();
            answer(s, verb);
            // Content follows only if the scripted reply to DATA starts with 3. After a 451 or 554
            // the server stays in command mode, so a client that sent its text regardless would
            // show up in commands as a series of unknown verbs.
            if (verb == "DATA" && m_script.value(verb).startsWith('3')) m_inContent = true;
        }
    }

    // Writes copies of the block for as long as the client takes them. It returns at once; the
    // rest is driven by bytesWritten from the event loop, so the client, which runs in the same
    // thread, gets its turn.
    void flood(QTcpSocket *s, const QByteArray &block)
    {
        constexpr qint64 kEnough = 64 * 1024 * 1024;
        const auto more = [this, s, block] {
            // At most about four blocks wait in the socket, 4 * 65536 = 262144 bytes for the
            // endless line. Without this limit the whole 64 MiB would be queued in one go, and
            // floodedToTheEnd would no longer say anything about how much the client had read.
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * block.size()) {
                if (flooded >= kEnough) {
                    floodedToTheEnd = true;
                    return;
                }
                s->write(block);
                flooded += block.size();
            }
        };
        connect(s, &QTcpSocket::bytesWritten, this, more);
        // bytesWritten comes only after something has been written, so the first blocks are pushed
        // by a direct call.
        more();
    }

    void drip(QTcpSocket *s)
    {
        // The socket owns the timer and is also the context of the connection, so the dripping
        // ends when the socket is deleted and the lambda cannot run on a dead one.
        auto *timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [s] { s->write("250-still thinking\r\n"); });
        timer->start(50);
    }

    void answer(QTcpSocket *s, const QByteArray &key)
    {
        // A verb without an entry gets a 500, as from a server that does not know it. The marker
        // replies are sorted out first; anything else is sent as written plus a final CR LF, so a
        // script's reply of several lines has no line break at its end.
        const QByteArray reply = m_script.value(key, "500 5.5.1 command unrecognized");
        if (reply == kSilent) return;
        // One block holds 64 lines of 4 + 1000 + 2 = 1006 bytes, 64384 in all. The lines
        // themselves are short, so the client meets its limit on the number of lines, not the one
        // on their length.
        if (reply == kEndlessLines) return flood(s, QByteArray("250-").append(1000, 'x').append("\r\n").repeated(64));
        if (reply == kEndlessLine) {
            // The line begins like a proper greeting, so its start gives no ground for refusal;
            // only its missing end does.
            s->write("220 ");
            return flood(s, QByteArray(64 * 1024, 'x'));
        }
        if (reply == kDrip) return drip(s);
        if (reply == kDrop) {
            s->disconnectFromHost();
            return;
        }
        s->write(reply + "\r\n");
    }

    QTcpServer m_server;
    Script m_script;
    QList<QTcpSocket *> m_open;
    QByteArray m_buffer;
    bool m_inContent = false;
};

// A mail panel as the window has it, with the account filled in, and the status line's texts
// as they came.
struct PanelUnderTest {
    // The signal is connected after the members are built and before a test can click anything, so
    // no status of a send is missed. QLineEdit emits textChanged only when the text differs, so
    // the same status twice running is recorded once.
    explicit PanelUnderTest(const QString &text, quint16 port)
    {
        editor.resize(900, 400);
        editor.setPlainText(text);
        QObject::connect(panel.Edit1, &QLineEdit::textChanged, &panel,
                         [this](const QString &status) { statuses << status; });
        panel.Edit_SmtpServer->setText(u"127.0.0.1"_s);
        panel.Edit_Port->setText(QString::number(port));
        panel.Edit_UserName->setText(u"Taro Yamada"_s);
        panel.Edit_AccountName->setText(u"taro.account"_s);
        panel.Edit_MailAddress->setText(u"taro@example.jp"_s);
        // The field holds a name and an address; RCPT must carry only the part in angle brackets,
        // while the To header and the "not found" notice show the whole text.
        panel.Edit_To->setText(u"Hanako <hanako@example.jp>"_s);
        panel.Edit_Subject->setText(u"原稿の送付"_s);
    }

    // The order of the members matters: the panel is initialised from the dialogs, the editor's
    // manuscript and the action, so these come before it and are destroyed after it.
    ScriptedDialogs dialogs;
    Editor editor;
    QAction optionBox2;
    MailPanel panel{dialogs, {editor.manuscript(), &optionBox2, {}}};
    QStringList statuses;
};

// The prompts in order, one line each: "error: …", "notice: …", "input: caption / prompt".
QStringList shown(const ScriptedDialogs &dialogs)
{
    // Turning the prompts into plain strings lets a test compare kind, text and order in one
    // QCOMPARE, with a readable difference when it fails.
    QStringList out;
    for (const ScriptedDialogs::Prompt &p : dialogs.prompts()) {
        switch (p.type) {
        case ScriptedDialogs::Type::Error:
            out << u"error: "_s + p.text;
            break;
        case ScriptedDialogs::Type::Notice:
            out << u"notice: "_s + p.text;
            break;
        case ScriptedDialogs::Type::Input:
            out << u"input: "_s + p.caption + u" / "_s + p.text;
            break;
        case ScriptedDialogs::Type::Question:
            out << u"question: "_s + p.text;
            break;
        case ScriptedDialogs::Type::OpenFile:
            out << u"open: "_s + p.caption;
            break;
        case ScriptedDialogs::Type::SaveFile:
            out << u"save: "_s + p.caption;
            break;
        }
    }
    return out;
}

// The commands with the greeting's argument replaced by kName, once the argument has been
// checked: a name with a dot or this end's address literal, the same in EHLO and HELO, and
// never the account. Returns what is wrong, or nothing.
QString normalise(QList<QByteArray> &commands, const QString &account)
{
    static const QRegularExpression form(
        uR"(^(\[127\.0\.0\.1\]|[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+)$)"_s);
    QByteArray first;
    for (QByteArray &c : commands) {
        if (!c.startsWith("EHLO ") && !c.startsWith("HELO ")) continue;
        const QByteArray name = c.mid(5);
        if (!form.match(QString::fromLatin1(name)).hasMatch())
            return u"no host name: "_s + QString::fromLatin1(c);
        // The pattern alone would not catch this: the account in these tests, "taro.account", has
        // a dot and looks like a host name.
        if (name == account.toLatin1()) return u"the account as host name: "_s + QString::fromLatin1(c);
        if (first.isEmpty()) first = name;
        // The first name found is the measure for the later ones, so a client that gives one name
        // in EHLO and another in the HELO after it is reported. The list is changed in place,
        // which is why callers pass a copy of the server's record.
        if (name != first) return u"two names: "_s + QString::fromLatin1(first + " and " + name);
        c = c.left(5) + kName;
    }
    return {};
}

// Expected commands for a connection that got past the greeting. It matches only what normalise()
// has rewritten, since the raw EHLO holds this machine's own name.
QList<QByteArray> greeted(const QList<QByteArray> &rest)
{
    return QList<QByteArray>{"EHLO " + kName} + rest;
}

const QList<QByteArray> kTransaction{"RSET", "MAIL FROM:<taro@example.jp>", "RCPT TO:<hanako@example.jp>",
                                     "DATA", "."};
// The statuses of a send of kText from connecting to the end. The count appears once because 48
// bytes fit into a single block.
const QStringList kSent{u"SmtpServerに接続しました"_s, u"メールを送信中です"_s, u"48 bytes of 48 sent"_s,
                        u"送信が終了しました"_s};
const QString kConnected = u"SmtpServerに接続しました"_s;
const QString kSending = u"メールを送信中です"_s;
const QString kDisconnected = u"SmtpServerから切断しました"_s;
const QString kAskHost = u"input: 無効なSmtpServerです / 有効なSmtpServerを指定してください"_s;

// A thousand ASCII lines of 35 characters: 37000 bytes on the wire, three blocks.
QString longText()
{
    // The number is padded to four digits, so every line has 4 + 31 = 35 characters, and CR LF
    // brings it to 37 bytes. The blocks are then 16383, 16383 and 4234 bytes, which add up to
    // 37000.
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << u"%1 the quick brown fox jumps over"_s.arg(i, 4, 10, QChar(u'0'));
    return lines.join(u'\n');
}

// Built separately from longText() and byte by byte, with CR LF after the last line as well,
// although the text has no line break there. The two functions must be changed together.
QByteArray longBody()
{
    QByteArray out;
    for (int i = 0; i < 1000; ++i)
        out += QByteArray::number(i).rightJustified(4, '0') + " the quick brown fox jumps over\r\n";
    return out;
}

} // namespace

// QtTest calls each test once per row of the matching _data function. Each call builds its own
// server and panel, so no row depends on what another left behind.
class tst_SmtpFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendOutcomes_data();
    void sendOutcomes();
    void successfulSend_data();
    void successfulSend();
    void connectionDroppedDuringContent();
    void silentServer_data();
    void silentServer();
    void endlessReplies_data();
    void endlessReplies();
    void bodyIsTheDocumentsParagraphs_data();
    void bodyIsTheDocumentsParagraphs();
    void endOfConnection_data();
    void endOfConnection();
};

void tst_SmtpFaults::sendOutcomes_data()
{
    // The columns are read back by name with QFETCH, but the rows are filled by position: a new
    // column needs a value at the same place in every row. "stillOpen" is what both ends must
    // report after the send, "contentSent" whether the text got through to the server.
    QTest::addColumn<Script>("script");
    QTest::addColumn<Fields>("fields");      // Edit_Port "<closed>": a port nobody listens on
    QTest::addColumn<QStringList>("inputs"); // answers to input boxes; "<cancel>"
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<int>("connections");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<bool>("contentSent");
    QTest::addColumn<QList<QByteArray>>("neverLines");

    const QList<QByteArray> none;
    const QList<QByteArray> upToData{"RSET", "MAIL FROM:<taro@example.jp>", "RCPT TO:<hanako@example.jp>",
                                     "DATA"};

    // The refusal comes before the session is set up, so the status for a connection never
    // appears, only the one for its end, and the server sees no command. The box shows the
    // server's reply with a full stop added.
    QTest::newRow("greeting 554 ends it before EHLO")
        << Script{{"greeting", "554 5.3.2 no service today"}} << Fields{} << QStringList{} << QString()
        << QStringList{u"error: 554 5.3.2 no service today."_s} << QStringList{kDisconnected} << none << 1
        << false << false << none;
    // A 500 or 502 says that the command itself is unknown, and the client falls back to HELO on
    // the same connection. The 550 further down refuses the client, so no HELO may follow.
    QTest::newRow("EHLO 500, HELO accepted")
        << Script{{"EHLO", "500 5.5.1 command unrecognized"}} << Fields{} << QStringList{} << QString()
        << QStringList{} << kSent << greeted(QList<QByteArray>{"HELO " + kName} + kTransaction) << 1 << true
        << true << none;
    QTest::newRow("EHLO 502, HELO accepted")
        << Script{{"EHLO", "502 5.5.1 not implemented"}} << Fields{} << QStringList{} << QString()
        << QStringList{} << kSent << greeted(QList<QByteArray>{"HELO " + kName} + kTransaction) << 1 << true
        << true << none;
    QTest::newRow("EHLO 550 is no reason to try HELO")
        << Script{{"EHLO", "550 5.7.1 not welcome"}} << Fields{} << QStringList{} << QString()
        << QStringList{u"error: Authentication failed."_s} << QStringList{kDisconnected} << greeted({}) << 1
        << false << false << none;
    QTest::newRow("EHLO 500, HELO 501")
        << Script{{"EHLO", "500 5.5.1 command unrecognized"}, {"HELO", "501 5.5.4 bad name"}} << Fields{}
        << QStringList{} << QString() << QStringList{u"error: Authentication failed."_s}
        << QStringList{kDisconnected} << greeted({"HELO " + kName}) << 1 << false << false << none;
    // From here on the session is established. A refusal ends this mail but not the connection, so
    // "stillOpen" is true and the status line stops at the sending text.
    QTest::newRow("RSET 421") << Script{{"RSET", "421 4.3.2 shutting down"}} << Fields{} << QStringList{}
                              << QString() << QStringList{u"error: 421 4.3.2 shutting down."_s}
                              << QStringList{kConnected, kSending} << greeted({"RSET"}) << 1 << true << false
                              << none;
    QTest::newRow("MAIL FROM 553") << Script{{"MAIL", "553 5.1.8 sender rejected"}} << Fields{}
                                   << QStringList{} << QString()
                                   << QStringList{u"error: 553 5.1.8 sender rejected."_s}
                                   << QStringList{kConnected, kSending}
                                   << greeted({"RSET", "MAIL FROM:<taro@example.jp>"}) << 1 << true << false
                                   << none;
    // A refused recipient brings a notice, not an error, and the client goes on to DATA. The
    // server decides there: it takes the mail in this row and refuses it in the next.
    QTest::newRow("RCPT 550, the rest accepted")
        << Script{{"RCPT", "550 5.1.1 no such user"}} << Fields{} << QStringList{} << QString()
        << QStringList{u"notice:  \"Hanako <hanako@example.jp>\" が見つかりません"_s} << kSent
        << greeted(kTransaction) << 1 << true << true << none;
    QTest::newRow("RCPT 550, then DATA 554")
        << Script{{"RCPT", "550 5.1.1 no such user"}, {"DATA", "554 5.5.1 no valid recipients"}} << Fields{}
        << QStringList{} << QString()
        << QStringList{u"notice:  \"Hanako <hanako@example.jp>\" が見つかりません"_s,
                       u"error: 554 5.5.1 no valid recipients."_s}
        << QStringList{kConnected, kSending} << greeted(upToData) << 1 << true << false << none;
    QTest::newRow("DATA 451 sends no content")
        << Script{{"DATA", "451 4.3.0 try again later"}} << Fields{} << QStringList{} << QString()
        << QStringList{u"error: 451 4.3.0 try again later."_s} << QStringList{kConnected, kSending}
        << greeted(upToData) << 1 << true << false << none;
    // The text has gone out in full before the refusal, so the byte count is shown and the content
    // is complete, but "Failure" takes the place of the closing success text.
    QTest::newRow("final dot 552") << Script{{".", "552 5.3.4 message too big"}} << Fields{} << QStringList{}
                                   << QString() << QStringList{u"error: 552 5.3.4 message too big."_s}
                                   << QStringList{kConnected, kSending, u"48 bytes of 48 sent"_s,
                                                  u"Failure"_s}
                                   << greeted(kTransaction) << 1 << true << true << none;
    // Servers send the text of a reply in various encodings. This row and the next expect the same
    // kind of readable message from UTF-8 and from code page 932, including half-width katakana,
    // which are single bytes above 0x7F there.
    QTest::newRow("refusal in UTF-8")
        << Script{{"MAIL", u"550 5.7.1 sender rejected 送信者拒否"_s.toUtf8()}} << Fields{} << QStringList{}
        << QString() << QStringList{u"error: 550 5.7.1 sender rejected 送信者拒否."_s}
        << QStringList{kConnected, kSending} << greeted({"RSET", "MAIL FROM:<taro@example.jp>"}) << 1 << true
        << false << none;
    QTest::newRow("refusal in code page 932")
        << Script{{"MAIL", cp932::encode(u"550 5.7.1 送信者拒否（ｶﾞｲﾄﾞ参照）")}} << Fields{} << QStringList{}
        << QString() << QStringList{u"error: 550 5.7.1 送信者拒否（ｶﾞｲﾄﾞ参照）."_s}
        << QStringList{kConnected, kSending} << greeted({"RSET", "MAIL FROM:<taro@example.jp>"}) << 1 << true
        << false << none;
    // As long as a reply may be: 256 lines, one of them 64 KiB.
    QTest::newRow("EHLO answered with 256 lines, one of 64 KiB")
        << Script{{"EHLO", "250-mail.example.jp\r\n" + QByteArray("250-X-LONG ").append(64 * 1024 - 11, 'x') + "\r\n" +
                               QByteArray("250-X-PADDING\r\n").repeated(253) + "250 SIZE 1000000"}}
        << Fields{} << QStringList{} << QString() << QStringList{} << kSent << greeted(kTransaction) << 1 << true
        << true << none;
    // The last command stands in the record because the server notes a line before it answers it.
    // The connection is gone here, so the disconnected status follows and both ends must be free.
    QTest::newRow("server hangs up instead of answering RCPT")
        << Script{{"RCPT", kDrop}} << Fields{} << QStringList{} << QString()
        << QStringList{u"error: Connection closed by the server."_s}
        << QStringList{kConnected, kSending, kDisconnected}
        << greeted({"RSET", "MAIL FROM:<taro@example.jp>", "RCPT TO:<hanako@example.jp>"}) << 1 << false
        << false << none;
    QTest::newRow("empty recipient field: no RCPT, DATA refused")
        << Script{{"DATA", "503 5.5.1 need RCPT first"}} << Fields{{u"Edit_To"_s, QString()}} << QStringList{}
        << QString()
        << QStringList{u"question: 宛先「」にメールアドレスが見当たりません。このまま送りますか？"_s,
                       u"error: 503 5.5.1 need RCPT first."_s}
        << QStringList{kConnected, kSending} << greeted({"RSET", "MAIL FROM:<taro@example.jp>", "DATA"}) << 1
        << true << false << none;
    QTest::newRow("server given as localhost")
        << Script{} << Fields{{u"Edit_SmtpServer"_s, u"localhost"_s}} << QStringList{} << QString()
        << QStringList{} << QStringList{u"Host Resolved"_s} + kSent << greeted(kTransaction) << 1 << true
        << true << none;
    // CR and LF each become a space in the command, so "example.jp\r\nNOOP" goes out as
    // "example.jp  NOOP" on one line. If the break were kept, the rest of the field would reach
    // the server as a command of its own; the last column lists the lines that must not turn up.
    QTest::newRow("line breaks in the address fields")
        << Script{}
        << Fields{{u"Edit_MailAddress"_s, u"taro@example.jp\r\nRCPT TO:<evil@example.jp>"_s},
                  {u"Edit_To"_s, u"hanako@example.jp\r\nNOOP"_s}}
        << QStringList{} << QString()
        << QStringList{u"question: 宛先「hanako@example.jp\r\nNOOP」にメールアドレスが見当たりません。このまま送りますか？"_s}
        << kSent
        << greeted({"RSET", "MAIL FROM:<taro@example.jp  RCPT TO:<evil@example.jp>>",
                    "RCPT TO:<hanako@example.jp  NOOP>", "DATA", "."})
        << 1 << true << true
        << QList<QByteArray>{"RCPT TO:<evil@example.jp>", "RCPT TO:<evil@example.jp>>", "NOOP"};
    QTest::newRow("port is no number") << Script{} << Fields{{u"Edit_Port"_s, u"2x5"_s}} << QStringList{}
                                       << QString() << QStringList{u"error: '2x5' は整数ではありません."_s}
                                       << QStringList{} << none << 0 << false << false << none;
    // "<closed>" is replaced by a real port number when the test runs. No connection comes about,
    // so the status line stays untouched and the server sees nothing.
    QTest::newRow("nobody listens on the port")
        << Script{} << Fields{{u"Edit_Port"_s, u"<closed>"_s}} << QStringList{} << QString()
        << QStringList{u"notice: SMTP サーバーへの接続に失敗しました"_s, u"error: Connection Failed."_s}
        << QStringList{} << none << 0 << false << false << none;
    // The missing address is noticed only after EHLO: the connection stands and stays open, but
    // not even RSET has been sent. The attachment that cannot be opened stops the send at the same
    // point.
    QTest::newRow("empty sender address")
        << Script{} << Fields{{u"Edit_MailAddress"_s, QString()}} << QStringList{} << QString()
        << QStringList{u"notice: Header Incomplete."_s, u"error: Incomplete Header."_s}
        << QStringList{kConnected} << greeted({}) << 1 << true << false << none;
    QTest::newRow("attachment that does not exist")
        << Script{} << Fields{} << QStringList{} << u"/nonexistent/添付 1.txt"_s
        << QStringList{u"open: 添付ファイルを選択してください"_s,
                       u"error: ファイル /nonexistent/添付 1.txt は開けません."_s}
        << QStringList{kConnected} << greeted({}) << 1 << true << false << none;
    // The top-level name "invalid" is reserved and never resolves, so the rows do not depend on
    // the network they run in. The address typed into the box is used without a "Host Resolved"
    // status.
    QTest::newRow("unknown host, the box answered with 127.0.0.1")
        << Script{} << Fields{{u"Edit_SmtpServer"_s, u"nosuchhost.invalid"_s}} << QStringList{u"127.0.0.1"_s}
        << QString() << QStringList{kAskHost} << kSent << greeted(kTransaction) << 1 << true << true << none;
    QTest::newRow("unknown host, the box cancelled")
        << Script{} << Fields{{u"Edit_SmtpServer"_s, u"nosuchhost.invalid"_s}} << QStringList{u"<cancel>"_s}
        << QString() << QStringList{kAskHost, u"error: Null Remote Address."_s} << QStringList{} << none << 0
        << false << false << none;
    // The box is shown once. A second name that does not resolve ends the attempt instead of
    // asking again.
    QTest::newRow("unknown host, the box answered with another unknown host")
        << Script{} << Fields{{u"Edit_SmtpServer"_s, u"nosuchhost.invalid"_s}}
        << QStringList{u"other.invalid"_s} << QString()
        << QStringList{kAskHost, u"error: Null Remote Address."_s} << QStringList{} << none << 0 << false
        << false << none;
}

void tst_SmtpFaults::sendOutcomes()
{
    QFETCH(Script, script);
    QFETCH(Fields, fields);
    QFETCH(QStringList, inputs);
    QFETCH(QString, attachment);
    QFETCH(QStringList, prompts);
    QFETCH(QStringList, statuses);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(int, connections);
    QFETCH(bool, stillOpen);
    QFETCH(bool, contentSent);
    QFETCH(QList<QByteArray>, neverLines);

    ScriptedSmtpServer server(script);
    QVERIFY(server.listen());
    PanelUnderTest t(kText, server.port());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value() == u"<closed>") {
            // Listening for a moment makes the system hand out a free port, and leaving the block
            // closes it, so a connection to it is refused. The number is written back into the
            // row's own copy of the fields, so the comparison at the end expects what was really
            // typed.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
            it.value() = QString::number(closed.serverPort());
        }
        auto *edit = t.panel.findChild<QLineEdit *>(it.key());
        QVERIFY2(edit, qPrintable(it.key()));
        edit->setText(it.value());
    }
    // The answers are queued before the click, in the order in which the boxes will ask for them.
    // A prompt during the send then finds its answer waiting and does not hold up the event loop.
    for (const QString &input : std::as_const(inputs)) {
        if (input == u"<cancel>")
            t.dialogs.cancelNextInput();
        else
            t.dialogs.enterText(input);
    }
    if (!attachment.isEmpty()) {
        t.dialogs.chooseFile(attachment);
        t.panel.Button3->click();
    }
    // The questions before a send are answered "send it anyway".
    for (const QString &p : std::as_const(prompts))
        if (p.startsWith(u"question: ")) t.dialogs.answer(Button::Yes);

    t.panel.Button_MailSend->click();
    // Server and client share this thread, so nothing moves unless events are processed, which the
    // QTRY macros do while they wait. The limit is above their usual five seconds because looking
    // up an unknown name can take long.
    QTRY_COMPARE_WITH_TIMEOUT(shown(t.dialogs), prompts, 20000);
    QTRY_COMPARE(t.statuses, statuses);
    // Waiting for the number first lets late lines arrive; the content is compared once, on a
    // copy, because normalise() overwrites the host names in the list it is given.
    QTRY_COMPARE(server.commands.size(), commands.size());
    QList<QByteArray> received = server.commands;
    const QString wrongName = normalise(received, t.panel.Edit_AccountName->text());
    QVERIFY2(wrongName.isEmpty(), qPrintable(wrongName));
    QCOMPARE(received, commands);
    QCOMPARE(server.connections, connections);
    QTRY_COMPARE(server.openConnections(), stillOpen ? 1 : 0);
    QCOMPARE(t.panel.NMSMTP1->Busy(), stillOpen);
    // The mail's header comes before the text and varies with date and machine, so only the end is
    // compared here. Where nothing may be sent, not even the header may have arrived.
    if (contentSent)
        QVERIFY(server.content.endsWith(kBody));
    else
        QCOMPARE(server.content, QByteArray());
    for (const QByteArray &line : std::as_const(neverLines))
        QVERIFY2(!server.lines.contains(line), line.constData());
    // The send changes none of the fields; a host given in the box is for this send only.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        QCOMPARE(t.panel.findChild<QLineEdit *>(it.key())->text(), it.value());
    QCOMPARE(t.dialogs.unanswered(), 0);
}

void tst_SmtpFaults::successfulSend_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("counts");
    QTest::newRow("short Japanese text") << kText << kBody << QStringList{u"48 bytes of 48 sent"_s};
    // A dot at the start of a line is doubled, and the doubled dots are counted: 7 + 4 + 10 = 21
    // bytes. The server does not undo the doubling, so the expected body shows it.
    QTest::newRow("lines of one dot are stuffed")
        << u"first\n.\n.second"_s << QByteArray("first\r\n..\r\n..second\r\n")
        << QStringList{u"21 bytes of 21 sent"_s};
    QTest::newRow("body of three blocks")
        << longText() << longBody()
        << QStringList{u"16383 bytes of 37000 sent"_s, u"32766 bytes of 37000 sent"_s,
                       u"37000 bytes of 37000 sent"_s};
}

void tst_SmtpFaults::successfulSend()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, counts);

    ScriptedSmtpServer server;
    QVERIFY(server.listen());
    PanelUnderTest t(text, server.port());
    t.panel.Button_MailSend->click();
    const QStringList statuses =
        QStringList{kConnected, kSending} + counts + QStringList{u"送信が終了しました"_s};
    QTRY_COMPARE(t.statuses, statuses);
    QCOMPARE(shown(t.dialogs), QStringList());
    QList<QByteArray> received = server.commands;
    const QString wrongName = normalise(received, t.panel.Edit_AccountName->text());
    QVERIFY2(wrongName.isEmpty(), qPrintable(wrongName));
    QCOMPARE(received, greeted(kTransaction));

    // ISO-2022-JP needs only seven bits per byte, and the header announces 7bit. A single byte
    // from 0x80 up would contradict both.
    for (char c : std::as_const(server.content))
        QVERIFY2(uchar(c) < 0x80, "an 8-bit byte in the content");
    // The first empty line separates header and body. The position is that of the header's last CR
    // LF, so the body begins four bytes further on.
    const qsizetype split = server.content.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    const QStringList header = QString::fromLatin1(server.content.left(split)).split(u"\r\n"_s);
    // Patterns where the line differs from mail to mail, the exact text elsewhere.
    const QStringList expected{
        uR"(From: Taro Yamada<taro@example\.jp>)"_s,
        uR"(To: Hanako <hanako@example\.jp>)"_s,
        uR"(Subject: =\?ISO-2022-JP\?B\?GyRCODY5RiROQXdJVRsoQg==\?=)"_s,
        uR"(Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [+-]\d{4})"_s,
        uR"(Message-ID: <[A-Za-z0-9.]+@example\.jp>)"_s,
        uR"(X-Mailer: vuriDuze)"_s,
        uR"(Mime-Version: 1\.0)"_s,
        uR"(Content-Type: text/plain;                        charset=iso-2022-jp)"_s,
        uR"(Content-Transfer-Encoding: 7bit)"_s,
    };
    QCOMPARE(header.size(), expected.size());
    // Header and patterns are compared by index, so the order of the fields is fixed as well. Each
    // pattern is anchored, so extra text before or after a value fails.
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected.at(i)));
        QVERIFY2(pattern.match(header.at(i)).hasMatch(), qPrintable(header.at(i)));
    }
    QCOMPARE(server.content.mid(split + 4), body);

    // The connection stays open: the next mail needs 切断 first.
    t.panel.Button_MailSend->click();
    // This is checked without waiting: the refusal comes within the click, and no second
    // connection is made. The same single prompt is expected at the end, so the disconnect may not
    // add another.
    QCOMPARE(shown(t.dialogs), QStringList{u"error: Already connected."_s});
    QCOMPARE(server.connections, 1);
    t.panel.Button_disconnect->click();
    QTRY_COMPARE(t.statuses.last(), kDisconnected);
    QCOMPARE(server.commands.last(), QByteArray("QUIT"));
    QVERIFY(!t.panel.NMSMTP1->Busy());
    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(shown(t.dialogs), QStringList{u"error: Already connected."_s});
}

void tst_SmtpFaults::connectionDroppedDuringContent()
{
    ScriptedSmtpServer server;
    // With 37000 bytes of body, 2000 are reached early in the content, so the final dot never gets
    // an answer.
    server.dropContentAfter = 2000;
    QVERIFY(server.listen());
    PanelUnderTest t(longText(), server.port());
    t.panel.Button_MailSend->click();
    QTRY_COMPARE(t.dialogs.prompts().size(), 1);
    QCOMPARE(t.dialogs.prompts().first().type, ScriptedDialogs::Type::Error);
    QTRY_VERIFY(!t.panel.NMSMTP1->Busy());
    // A mail cut off halfway must not be reported as sent, however many byte counts were shown
    // before.
    QVERIFY2(!t.statuses.contains(u"送信が終了しました"_s), qPrintable(t.statuses.join(u" | "_s)));
    QCOMPARE(t.statuses.last(), kDisconnected);
    QVERIFY(server.content.size() >= 2000);

    // Nothing is left of the broken connection: the next send connects afresh.
    server.dropContentAfter = -1;
    // The limit has to be lifted before this send because the content of the first mail is still
    // counted. At over 2000 bytes, the very first content line would cut the connection again.
    t.statuses.clear();
    t.panel.Button_MailSend->click();
    QTRY_VERIFY(!t.statuses.isEmpty() && t.statuses.last() == u"送信が終了しました"_s);
    QCOMPARE(t.statuses.first(), kConnected);
    QCOMPARE(server.connections, 2);
    QCOMPARE(t.dialogs.prompts().size(), 1);
}

void tst_SmtpFaults::silentServer_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QList<QByteArray>>("commands"); // what came before the silence
    QTest::addColumn<QStringList>("statuses");
    QTest::newRow("no greeting") << Script{{"greeting", kSilent}} << QList<QByteArray>{}
                                 << QStringList{kDisconnected};
    QTest::newRow("no answer to MAIL FROM")
        << Script{{"MAIL", kSilent}} << greeted({"RSET", "MAIL FROM:<taro@example.jp>"})
        << QStringList{kConnected, kSending, kDisconnected};
}

void tst_SmtpFaults::silentServer()
{
    QFETCH(Script, script);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, statuses);

    ScriptedSmtpServer server(script);
    QVERIFY(server.listen());
    PanelUnderTest t(kText, server.port());
    t.panel.Button_MailSend->click();
    // The click has returned while the server keeps the client waiting.
    QVERIFY(t.panel.NMSMTP1->Busy());
    QTRY_COMPARE(server.commands.size(), commands.size());
    // Without a greeting the expected number of commands is 0 and the wait above ends at once.
    // This one makes sure that the server has really accepted the client before the test goes on.
    QTRY_COMPARE(server.connections, 1);

    // The window goes on: timers fire, the panel's other buttons do their work.
    bool fired = false;
    QTimer::singleShot(1, &t.panel, [&fired] { fired = true; });
    QTRY_VERIFY(fired);
    t.dialogs.chooseFile(u"/tmp/添付.txt"_s);
    t.panel.Button3->click();
    QCOMPARE(t.panel.ListBox1->count(), 1);
    t.panel.ListBox1->setCurrentRow(0);
    t.panel.Button4->click();
    QCOMPARE(t.panel.ListBox1->count(), 0);
    QVERIFY(t.panel.NMSMTP1->Busy());

    // Disconnecting while a reply is outstanding closes the connection directly. A QUIT at this
    // point would be sent before the answer to the last command, so the record may not contain
    // one, and no error box appears.
    t.panel.Button_disconnect->click();
    QTRY_COMPARE(t.statuses, statuses);
    QVERIFY(!t.panel.NMSMTP1->Busy());
    QTRY_COMPARE(server.openConnections(), 0);
    QList<QByteArray> received = server.commands;
    QVERIFY(normalise(received, t.panel.Edit_AccountName->text()).isEmpty());
    QCOMPARE(received, commands); // no QUIT in the middle of an exchange
    QCOMPARE(shown(t.dialogs), QStringList{u"open: 添付ファイルを選択してください"_s});

    // The next send starts from scratch.
    server.setScript({});
    t.statuses.clear();
    t.panel.Button_MailSend->click();
    QTRY_COMPARE(t.statuses, kSent);
    QCOMPARE(server.connections, 2);
}

// A server (or whoever sits in the path before TLS) that answers without end, or not at all:
// the client stops reading past what a reply may hold or after the reply time, closes the
// connection and says why. The reply time is cut to 300 ms here; the test waits for the
// outcome, not for a moment.
void tst_SmtpFaults::endlessReplies_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("statuses");
    // The count includes EHLO: 4 means EHLO, RSET, MAIL and RCPT, and 6 is the whole exchange up
    // to the final dot.
    QTest::addColumn<qsizetype>("commands"); // how many the server got
    const QString tooMany = u"error: 127.0.0.1 から届いた応答の行が多すぎます."_s;
    const QString tooLong = u"error: 127.0.0.1 から届いた応答の行が長すぎます."_s;
    const QString noAnswer = u"error: 127.0.0.1 からの応答がありません."_s;
    QTest::newRow("endless continuation lines after EHLO")
        << Script{{"EHLO", kEndlessLines}} << tooMany << QStringList{kDisconnected} << qsizetype(1);
    QTest::newRow("endless continuation lines after RCPT")
        << Script{{"RCPT", kEndlessLines}} << tooMany << QStringList{kConnected, kSending, kDisconnected} << qsizetype(4);
    QTest::newRow("a greeting without a line end") << Script{{"greeting", kEndlessLine}} << tooLong
                                                   << QStringList{kDisconnected} << qsizetype(0);
    // The line is 4 + 65537 bytes long and thus over 64 KiB, while the row accepted in
    // sendOutcomes has one of exactly 65536. Together with the 257 lines against 256 there, the
    // rows pin both limits.
    QTest::newRow("a line too long after the lines of the reply")
        << Script{{"EHLO", "250-mail.example.jp\r\n250-" + QByteArray(64 * 1024 + 1, 'x') + "\r\n250 OK"}} << tooLong
        << QStringList{kDisconnected} << qsizetype(1);
    QTest::newRow("257 lines")
        << Script{{"EHLO", QByteArray("250-X\r\n").repeated(256) + "250 OK"}} << tooMany << QStringList{kDisconnected}
        << qsizetype(1);
    QTest::newRow("a continuation line now and then, never the last")
        << Script{{"EHLO", kDrip}} << noAnswer << QStringList{kDisconnected} << qsizetype(1);
    QTest::newRow("no greeting") << Script{{"greeting", kSilent}} << noAnswer << QStringList{kDisconnected}
                                 << qsizetype(0);
    QTest::newRow("no answer to MAIL FROM")
        << Script{{"MAIL", kSilent}} << noAnswer << QStringList{kConnected, kSending, kDisconnected} << qsizetype(3);
    QTest::newRow("no answer to the end of the content")
        << Script{{".", kSilent}} << noAnswer
        << QStringList{kConnected, kSending, u"48 bytes of 48 sent"_s, kDisconnected} << qsizetype(6);
}

void tst_SmtpFaults::endlessReplies()
{
    QFETCH(Script, script);
    QFETCH(QString, error);
    QFETCH(QStringList, statuses);
    QFETCH(qsizetype, commands);

    ScriptedSmtpServer server(script);
    QVERIFY(server.listen());
    PanelUnderTest t(kText, server.port());
    // The normal value is checked before it is shortened, so a change of the one-minute default is
    // noticed even though no test waits that long.
    QCOMPARE(t.panel.NMSMTP1->replyTimeout(), 60000);
    t.panel.NMSMTP1->setReplyTimeout(300);
    t.panel.Button_MailSend->click();
    QTRY_COMPARE_WITH_TIMEOUT(shown(t.dialogs), QStringList{error}, 20000);
    QTRY_COMPARE(t.statuses, statuses);
    QVERIFY(!t.panel.NMSMTP1->Busy());
    QTRY_COMPARE(server.openConnections(), 0);
    QVERIFY2(!server.floodedToTheEnd, "the client read the whole endless answer");
    QCOMPARE(server.commands.size(), commands);

    // Nothing is left of it: the next send connects afresh and goes out.
    server.setScript({});
    t.statuses.clear();
    t.panel.Button_MailSend->click();
    QTRY_COMPARE(t.statuses, kSent);
    QCOMPARE(server.connections, 2);
    QCOMPARE(shown(t.dialogs), QStringList{error});
}

// The mail holds the document's paragraphs, whatever width the window wraps them to: the
// same document makes the same mail, and the pre-send check counts paragraphs too.
void tst_SmtpFaults::bodyIsTheDocumentsParagraphs_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow window") << 160;
    QTest::newRow("window of the default size") << 606;
    QTest::newRow("wide window") << 1600;
}

void tst_SmtpFaults::bodyIsTheDocumentsParagraphs()
{
    QFETCH(int, width);
    // 111 characters: wrapped to several lines in each of the windows.
    const QString paragraph = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"_s.repeated(3) +
                              u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"_s;
    ScriptedSmtpServer server;
    QVERIFY(server.listen());
    PanelUnderTest t(paragraph + u"\n①のある段落"_s, server.port());
    t.editor.resize(width, 400);
    t.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.editor));
    // The text has two paragraphs, so more than two lines prove that the window really wraps it.
    // Without that, the test would pass even if the mail took its lines from the display.
    QVERIFY(t.editor.lineCount() > 2);

    t.dialogs.answer(Button::No);
    t.panel.Button_MailSend->click();
    QCOMPARE(shown(t.dialogs), QStringList{u"question: ISO-2022-JP で送れない文字があります:\n  2 行目: ①\nUTF-8 で送りますか？"_s});
    QVERIFY(!t.panel.NMSMTP1->Busy());

    t.dialogs.clear();
    t.editor.setPlainText(paragraph + u"\n短い段落。"_s);
    t.panel.Button_MailSend->click();
    QTRY_VERIFY(t.statuses.contains(u"送信が終了しました"_s));
    QCOMPARE(shown(t.dialogs), QStringList());
    const qsizetype split = server.content.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    QStringDecoder decoder("ISO-2022-JP");
    // Decoding the body gives back the two paragraphs with one CR LF after each. A wrapped line
    // sent as its own would show up as an extra line break inside the first.
    QCOMPARE(decoder(server.content.mid(split + 4)), paragraph + u"\r\n短い段落。\r\n"_s);
    QVERIFY(!decoder.hasError());
}

// After a mail has gone out: the connection ends by 切断 or by the server, and the next send
// connects afresh.
void tst_SmtpFaults::endOfConnection_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("byServer"); // the server hangs up instead of 切断
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QList<QByteArray>>("commands"); // after the mail

    QTest::newRow("QUIT 221") << Script{} << false << QStringList{} << QList<QByteArray>{"QUIT"};
    QTest::newRow("QUIT refused, closed all the same")
        << Script{{"QUIT", "500 5.5.1 not now"}} << false << QStringList{u"error: 500 5.5.1 not now."_s}
        << QList<QByteArray>{"QUIT"};
    QTest::newRow("no answer to QUIT")
        << Script{{"QUIT", kSilent}} << false << QStringList{} << QList<QByteArray>{"QUIT"};
    QTest::newRow("server hangs up on the idle connection")
        << Script{} << true << QStringList{} << QList<QByteArray>{};
}

void tst_SmtpFaults::endOfConnection()
{
    QFETCH(Script, script);
    QFETCH(bool, byServer);
    QFETCH(QStringList, prompts);
    QFETCH(QList<QByteArray>, commands);

    ScriptedSmtpServer server(script);
    QVERIFY(server.listen());
    PanelUnderTest t(kText, server.port());
    // Only the row without an answer to QUIT waits for this to run out; the short time lets the
    // connection close soon instead of after the normal wait.
    t.panel.NMSMTP1->setQuitTimeout(100);
    t.panel.Button_MailSend->click();
    QTRY_COMPARE(t.statuses, kSent);
    // The record already holds the mail's commands, so only what comes after this mark is
    // compared: one QUIT, or nothing when the server hung up first.
    const qsizetype before = server.commands.size();
    if (byServer)
        server.hangUp();
    else
        t.panel.Button_disconnect->click();
    QTRY_COMPARE(t.statuses.last(), kDisconnected);
    // A server that ends an idle connection is no error for the user: the status changes, but no
    // box appears. Only a refused QUIT shows one, and the connection is closed all the same.
    QTRY_COMPARE(shown(t.dialogs), prompts);
    QVERIFY(!t.panel.NMSMTP1->Busy());
    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(server.commands.mid(before), commands);

    server.setScript({});
    t.statuses.clear();
    t.panel.Button_MailSend->click();
    QTRY_COMPARE(t.statuses, kSent);
    QCOMPARE(server.connections, 2);
    QCOMPARE(shown(t.dialogs), prompts);
}

// The test needs an application object for its widgets, which this macro creates. The moc output
// is included after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(tst_SmtpFaults)
#include "tst_smtpfaults.moc"
