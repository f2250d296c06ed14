/*
 * Runs an SMTP conversation as a state machine on the Qt event loop: socket signals and two timers
 * come in, m_state says which answer is awaited, and reply() picks the next command from it. A
 * connection goes from lookup through connecting, greeting, EHLO or HELO and optional TLS and
 * login to Ready. A mail then goes RSET, MAIL, RCPT, DATA, content and final dot, and back to
 * Ready. Signal handlers may close or restart the connection, so code that goes on after a signal
 * often checks m_state or m_socket again. Failures end in fail(), which either closes the socket
 * or returns to Ready.
 */
#include "smtpclient.h"

#include "base/cp932.h"
#include "base/error.h"

#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSslCertificate>
#include <QStringDecoder>

namespace tovi::mail {
namespace {

// The most body bytes handed to the socket in one write: a body of 40000 bytes leaves as blocks of
// 16383, 16383 and 7234.
constexpr qsizetype kBlockBytes = 16383;

// A line break in a field would end the command early and start another one.
QByteArray commandText(const QString &text)
{
    QString line = text;
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return cp932::encode(line);
}

// Today's servers answer in UTF-8 where they answer in anything but ASCII; older Japanese
// ones in code page 932.
QString replyText(const QByteArray &line)
{
    // Stateless makes a sequence cut off at the end of the line count as an error instead of being
    // held back for a next call, so such a line goes to the code page 932 branch.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder converts only when its result becomes a QString, so this has to come before
    // hasError() is asked.
    const QString text = utf8(line);
    return utf8.hasError() ? cp932::decode(line) : text;
}

} // namespace

SmtpClient::SmtpClient(QObject *parent) : QObject(parent)
{
    m_quitTimer.setSingleShot(true);
    connect(&m_quitTimer, &QTimer::timeout, this, [this] {
        // The state is checked because only a QUIT still unanswered may close the connection here.
        if (m_state == State::Quitting) close();
    });
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &SmtpClient::replyTimedOut);
}

SmtpClient::~SmtpClient()
{
    // An id of 0 or more means a lookup is still running. No QUIT is sent from here; DisconnectNow
    // is the call that says goodbye first.
    if (m_lookupId >= 0) QHostInfo::abortHostLookup(m_lookupId);
    if (m_socket) m_socket->abort();
}

// ---- names and addresses ------------------------------------------------------------------

QByteArray SmtpClient::GreetingName(const QString &hostName, const QHostAddress &local)
{
    // A dot at either end does not make a qualified name, so "pc." falls through to the address
    // literal just as "pc" does.
    if (hostName.contains(u'.') && !hostName.startsWith(u'.') && !hostName.endsWith(u'.'))
        return hostName.toLatin1();
    QHostAddress address = local;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) address = QHostAddress(v4);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        // The scope names an interface of this machine (the part after % in fe80::1%eth0) and has
        // no place in the literal sent to the server.
        address.setScopeId(QString());
        return "[IPv6:" + address.toString().toLatin1() + ']';
    }
    return '[' + address.toString().toLatin1() + ']';
}

QString SmtpClient::EnvelopeAddress(const QString &entry)
{
    const qsizetype open = entry.indexOf(u'<');
    if (open >= 0) {
        const qsizetype end = entry.indexOf(u'>', open + 1);
        return end < 0 ? entry.mid(open + 1) : entry.mid(open + 1, end - open - 1);
    }
    const qsizetype colon = entry.indexOf(u':');
    if (colon >= 0) {
        const qsizetype second = entry.indexOf(u':', colon + 1);
        return second < 0 ? entry.mid(colon + 1) : entry.mid(colon + 1, second - colon - 1);
    }
    return entry;
}

// ---- connect ------------------------------------------------------------------------------

void SmtpClient::Connect(std::function<void()> ready)
{
    // Thrown before anything is changed, so a connection already open or opening goes on
    // undisturbed.
    if (Busy()) throw Error(QStringLiteral("Already connected"));
    // A number that is no TCP port would otherwise be cut to one.
    if (Port < 1 || Port > 65535) {
        Q_EMIT OnConnectionFailed();
        throw Error(QStringLiteral("Connection Failed"));
    }
    m_ready = std::move(ready);
    // Reset here and not in lookUp(), which also runs for the retry; that way OnInvalidHost is
    // raised at most once per Connect().
    m_retriedHost = false;
    m_sendWhenReady = false;
    lookUp();
}

void SmtpClient::lookUp()
{
    // A numeric host needs no lookup: it becomes the only address to try, and OnHostResolved is
    // not raised.
    const QHostAddress numeric(Host.trimmed());
    if (!numeric.isNull()) {
        m_addresses = {numeric};
        connectToNext();
        return;
    }
    m_state = State::Resolving;
    m_lookupId = QHostInfo::lookupHost(Host.trimmed(), this, &SmtpClient::hostLookedUp);
}

void SmtpClient::hostLookedUp(const QHostInfo &info)
{
    // An answer to a lookup that was given up or replaced carries another id or meets another
    // state, and is dropped.
    if (info.lookupId() != m_lookupId || m_state != State::Resolving) return;
    // Cleared before any signal, so that an id of 0 or more after OnInvalidHost can only come from
    // a new lookup begun by the handler.
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        bool handled = false;
        if (!m_retriedHost) {
            m_retriedHost = true;
            Q_EMIT OnInvalidHost(handled);
        }
        // The handler may have disconnected or started over.
        if (m_state != State::Resolving || m_lookupId >= 0) return;
        if (handled) {
            // Host is read afresh, so a name the handler has put there is the one looked up now.
            // If that fails too, the operation ends.
            lookUp();
            return;
        }
        fail(QStringLiteral("Null Remote Address"));
        return;
    }
    Q_EMIT OnHostResolved();
    if (m_state != State::Resolving) return;
    m_addresses = info.addresses();
    connectToNext();
}

// Needs at least one entry in m_addresses, since takeFirst() may not be called on an empty list.
// Each attempt gets a new socket and empty reply buffers, so nothing from the last address leaks
// into the next.
void SmtpClient::connectToNext()
{
    // A name may stand for several addresses (localhost: ::1 and 127.0.0.1); each is tried
    // before the connection counts as failed.
    const QHostAddress address = m_addresses.takeFirst();
    m_state = State::Connecting;
    if (m_socket) {
        // Cut off from this object first, so that abort() cannot come back into the handlers for a
        // socket already replaced. deleteLater() is needed because this may run inside one of that
        // socket's own signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QSslSocket(this);
    m_incoming.clear();
    m_searched = 0;
    m_replyLines.clear();
    m_encrypted = false;
    m_connectTold = false;
    if (security != Security::None) {
        // The system's certificates, the user's own file and the one OpenSSL programs are
        // told of; the name checked is the one the user gave.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> trusted = tls.caCertificates();
        for (const QString &file : {CaFile, qEnvironmentVariable("SSL_CERT_FILE")}) {
            if (file.isEmpty()) continue;
            const QList<QSslCertificate> extra = QSslCertificate::fromPath(file, QSsl::Pem);
            // The user's own file must yield at least one certificate or the connection ends; when
            // only the file from the environment yields none, it just adds nothing.
            if (extra.isEmpty() && file == CaFile) {
                closeSocket();
                fail(QStringLiteral("証明書ファイル %1 を読めません").arg(file), true);
                return;
            }
            trusted += extra;
        }
        tls.setCaCertificates(trusted);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket->setSslConfiguration(tls);
        // The socket is given a bare address to connect to, so without this the certificate would
        // be checked against the address instead of the host name.
        m_socket->setPeerVerifyName(Host.trimmed());
    }
    connect(m_socket, &QSslSocket::connected, this, [this] {
        waitForServer();
        if (security == Security::Tls) {
            m_state = State::Handshake;
            m_socket->startClientEncryption();
        } else {
            m_state = State::Greeting;
        }
    });
    connect(m_socket, &QSslSocket::encrypted, this, &SmtpClient::encrypted);
    connect(m_socket, &QSslSocket::sslErrors, this, &SmtpClient::certificateErrors);
    connect(m_socket, &QSslSocket::readyRead, this, &SmtpClient::readReplies);
    connect(m_socket, &QSslSocket::errorOccurred, this, &SmtpClient::socketError);
    connect(m_socket, &QSslSocket::bytesWritten, this, [this] {
        // One write may be reported in several parts; only an empty send buffer lets the next
        // block go. The header's own departure is what starts the first block.
        if (m_state == State::Content && m_socket->bytesToWrite() == 0) writeContent();
    });
    // Started anew for each address, so a silent one uses up its own reply time and not that of
    // the next.
    waitForServer();
    m_socket->connectToHost(address, quint16(Port));
}

void SmtpClient::greet(const char *verb)
{
    m_state = qstrcmp(verb, "EHLO") == 0 ? State::Ehlo : State::Helo;
    QString name = QHostInfo::localHostName();
    // A short name is completed with the local domain: "pc1" in "office.example" greets as
    // pc1.office.example. Without a domain it stays dotless, and GreetingName() gives the address
    // instead.
    if (!name.contains(u'.') && !QHostInfo::localDomainName().isEmpty())
        name += u'.' + QHostInfo::localDomainName();
    command(QByteArray(verb) + ' ' + GreetingName(name, m_socket->localAddress()));
}

// With StartTls this runs twice: after the first EHLO it sends STARTTLS, and after the second, now
// encrypted, it goes on to login or Ready.
void SmtpClient::greeted()
{
    // Connected once the server has taken the greeting the first time; encryption and login
    // may follow before a mail can go.
    if (!m_connectTold) {
        m_connectTold = true;
        const State state = m_state;
        Q_EMIT OnConnect();
        // The handler may have disconnected; the state noted before the signal shows whether this
        // conversation still stands.
        if (m_state != state) return;
    }
    if (security == Security::StartTls && !m_encrypted) {
        // Chosen, so never given up for a plain connection.
        if (!m_extensions.contains("STARTTLS"))
            return fail(QStringLiteral("%1 は STARTTLS に対応していません").arg(Host.trimmed()), true);
        m_state = State::StartTls;
        return command("STARTTLS");
    }
    // The password goes out only over an encrypted connection: with Security::None it is ignored
    // and the connection becomes ready without a login.
    if (m_encrypted && !Password.isEmpty()) return authenticate();
    becomeReady();
}

void SmtpClient::encrypted()
{
    m_encrypted = true;
    Q_EMIT OnTlsStarted();
    if (!m_socket) return;
    // With TLS from the first byte the server has not spoken yet, so its greeting comes next.
    // After STARTTLS there is no second greeting, and the client must speak first with a new EHLO.
    if (security == Security::Tls) {
        m_state = State::Greeting;
        waitForServer();
        return;
    }
    // What the server offered in the clear counts no more.
    m_extensions.clear();
    greet("EHLO");
}

// The errors are not ignored on the socket, so the handshake cannot complete and the connection is
// closed. A reason shared by several certificates of the chain is listed once.
void SmtpClient::certificateErrors(const QList<QSslError> &errors)
{
    QStringList reasons;
    for (const QSslError &e : errors) reasons << e.errorString();
    reasons.removeDuplicates();
    fail(QStringLiteral("%1 の証明書を確かめられません（%2）").arg(Host.trimmed(), reasons.join(QStringLiteral("、"))), true);
}

void SmtpClient::authenticate()
{
    // The login goes as UTF-8, the only form both mechanisms agree on.
    const QByteArray user = UserID.toUtf8();
    const QByteArray password = Password.toUtf8();
    // A line "AUTH PLAIN LOGIN" gives the entries PLAIN and LOGIN; the form with "=" is read the
    // same way. The comparison works because reply() stores the offers in upper case.
    QList<QByteArray> offered;
    for (const QByteArray &e : std::as_const(m_extensions))
        if (e.startsWith("AUTH ") || e.startsWith("AUTH=")) offered += e.mid(5).split(' ');
    // PLAIN is preferred because it needs one exchange where LOGIN needs three. Its message is an
    // empty authorization identity, the user and the password, with a NUL before each of the last
    // two.
    if (offered.contains("PLAIN")) {
        m_state = State::AuthPlain;
        return command("AUTH PLAIN " + (QByteArray(1, '\0') + user + QByteArray(1, '\0') + password).toBase64());
    }
    if (offered.contains("LOGIN")) {
        m_state = State::AuthUser;
        return command("AUTH LOGIN");
    }
    fail(QStringLiteral("%1 は PLAIN と LOGIN のどちらの認証にも対応していません").arg(Host.trimmed()), true);
}

void SmtpClient::becomeReady()
{
    m_state = State::Ready;
    // No answer is owed on an idle connection, so a running timer would have nothing to wait for.
    m_replyTimer.stop();
    // The callback is taken out before it runs, so it runs once even if it connects again. It may
    // also disconnect or start a send itself, hence the state check before a waiting mail starts.
    if (auto ready = std::exchange(m_ready, {})) ready();
    if (m_state == State::Ready && std::exchange(m_sendWhenReady, false)) startTransaction();
}

// ---- send ---------------------------------------------------------------------------------

void SmtpClient::SendMail()
{
    EncodeEvents events;
    events.OnEncodeStart = [this](const QString &file) { Q_EMIT OnEncodeStart(file); };
    events.OnEncodeEnd = [this](const QString &file) { Q_EMIT OnEncodeEnd(file); };
    // Assembled before any check or command, so an attachment that cannot be read throws without
    // the server having seen anything of this mail.
    AssembledMessage message = AssembleMessage(PostMessage, events);
    FinalHeader = message.FinalHeader;
    m_body = message.Body;

    bool waitForConnection = false;
    if (!Connected() || m_state != State::Ready) {
        bool handled = false;
        Q_EMIT OnConnectionRequired(handled);
        // A handler that claims to have handled it must also have begun a connection; otherwise
        // the client is still Idle and the mail could never start.
        if (!handled || !Busy()) throw Error(QStringLiteral("Not Connected"));
        waitForConnection = m_state != State::Ready;
    }
    // The sender is checked first: with both missing the handler is told 0, with only the
    // recipients missing 1, and -1 means the header is complete.
    const int missing = PostMessage.FromAddress.isEmpty() ? 0 : PostMessage.ToAddress.isEmpty() ? 1 : -1;
    if (missing >= 0) {
        bool handled = false;
        Q_EMIT OnHeaderIncomplete(handled, missing);
        if (!handled) throw Error(QStringLiteral("Incomplete Header"));
    }
    // Set only after the handler has called Connect(), which clears this flag. becomeReady() then
    // starts the mail.
    if (waitForConnection) m_sendWhenReady = true;
    else startTransaction();
}

void SmtpClient::startTransaction()
{
    Q_EMIT OnSendStart();
    if (m_state != State::Ready) return;
    // Works on its own list, so the index stays valid whatever a handler does to PostMessage
    // during the transaction.
    m_recipients = PostMessage.ToAddress;
    m_nextRecipient = 0;
    m_state = State::Rset;
    // A refused mail leaves the connection open with its sender and recipients perhaps still held
    // by the server; RSET clears them before the new MAIL FROM.
    command("RSET");
}

// Sends one RCPT TO and returns; the answer brings control back here through reply(). DATA follows
// the last entry even if recipients were refused.
void SmtpClient::nextRecipient()
{
    while (m_nextRecipient < m_recipients.size()) {
        const QString address = EnvelopeAddress(m_recipients.at(m_nextRecipient));
        if (address.isEmpty()) {
            ++m_nextRecipient;
            continue;
        }
        m_state = State::RcptTo;
        command("RCPT TO:<" + commandText(address) + '>');
        return;
    }
    m_state = State::Data;
    command("DATA");
}

void SmtpClient::writeContent()
{
    // The body goes out a block at a time, the next one once the last has left.
    if (std::exchange(m_blockOut, false)) {
        Q_EMIT OnPacketSent();
        if (m_state != State::Content) return;
    }
    if (m_bytesSent < m_bytesTotal) {
        const qsizetype n = std::min<qsizetype>(kBlockBytes, m_bytesTotal - m_bytesSent);
        m_blockOut = true;
        waitForServer(); // for the server to take the block
        m_socket->write(m_body.mid(m_bytesSent, n));
        // Counts bytes handed to the socket, which may not have left it yet when BytesSent() is
        // read.
        m_bytesSent += n;
        return;
    }
    // Reached once the body has left, or at once for an empty body. The dot ends the mail only on
    // a line of its own, so the body has to end in a line break.
    m_state = State::Dot;
    command(".");
}

// ---- replies ------------------------------------------------------------------------------

void SmtpClient::readReplies()
{
    // Only the bytes that came since the last search are searched for a line end, and the
    // lines read are removed at once, so a stream of any shape costs its length.
    QSslSocket *const socket = m_socket;
    m_incoming += socket->readAll();
    qsizetype start = 0;
    for (;;) {
        // With "250 o" left over and searched, m_searched is 5; when "k" and the line end arrive,
        // the search starts at 5. Later rounds start behind the line just read.
        const qsizetype end = m_incoming.indexOf('\n', std::max(start, m_searched));
        if (end < 0) break;
        QByteArray line = m_incoming.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (line.size() > kMaxReplyLine) return fail(tooLong(), true);
        if (m_replyLines.size() >= kMaxReplyLines)
            return fail(QStringLiteral("%1 から届いた応答の行が多すぎます").arg(Host.trimmed()), true);
        // "250-…" continues a reply, "250 …" ends it.
        m_replyLines << line;
        // The fourth character decides, so a bare "250" also ends the reply.
        if (line.size() >= 4 && line.at(3) == '-') continue;
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        // Stopped before reply(), whose next command starts it again; the other order would leave
        // that command without a time limit.
        m_replyTimer.stop();
        // A line that does not begin with a number counts as 500 and takes the path of a refusal.
        reply(ok ? code : 500, line);
        m_replyLines.clear();
        // The handler may have closed the connection or opened another.
        if (m_socket != socket) return;
        if (m_state == State::Handshake) {
            // Whatever came in the clear after the answer to STARTTLS is no answer of the
            // encrypted conversation (RFC 3207): dropped unread.
            m_incoming.clear();
            m_searched = 0;
            return;
        }
    }
    // Only the unfinished line stays, and all of it has been searched.
    m_incoming.remove(0, start);
    m_searched = m_incoming.size();
    // A line end may still come after a CR.
    if (m_incoming.size() > kMaxReplyLine + 1) fail(tooLong(), true);
}

QString SmtpClient::tooLong() const
{
    return QStringLiteral("%1 から届いた応答の行が長すぎます").arg(Host.trimmed());
}

// Called with the last line of a reply; the earlier ones are in m_replyLines, which only the EHLO
// branch needs. A refusal before Ready closes the connection, while one during a mail keeps it
// open.
void SmtpClient::reply(int code, const QByteArray &line)
{
    const QString text = replyText(line);
    switch (m_state) {
    case State::Greeting:
        if (code >= 400) return fail(text, true);
        return greet("EHLO");
    case State::Ehlo:
        if (code == 500 || code == 502) return greet("HELO");
        if (code >= 300) return fail(QStringLiteral("Authentication failed"), true);
        m_extensions.clear();
        // The first line names the server; the rest are what it offers.
        for (qsizetype i = 1; i < m_replyLines.size(); ++i) m_extensions << m_replyLines[i].mid(4).trimmed().toUpper();
        return greeted();
    case State::Helo:
        if (code >= 300) return fail(QStringLiteral("Authentication failed"), true);
        // HELO offers no extensions, so a chosen STARTTLS or a login then ends with its own error.
        m_extensions.clear();
        return greeted();
    case State::StartTls:
        if (code != 220) return fail(text, true);
        // Set before the handshake starts, because readReplies() looks for this state on return to
        // drop whatever was sent in the clear.
        m_state = State::Handshake;
        waitForServer();
        m_socket->startClientEncryption();
        return;
    case State::AuthPlain:
    case State::AuthSent:
        if (code != 235) return fail(text, true);
        Q_EMIT OnAuthenticated();
        if (m_state != State::AuthPlain && m_state != State::AuthSent) return;
        return becomeReady();
    case State::AuthUser:
        if (code != 334) return fail(text, true);
        m_state = State::AuthPass;
        return command(UserID.toUtf8().toBase64());
    case State::AuthPass:
        if (code != 334) return fail(text, true);
        m_state = State::AuthSent;
        return command(Password.toUtf8().toBase64());
    case State::Quitting:
        m_quitTimer.stop();
        // Closed before OnError, so a handler finds the client Idle and can connect again.
        close();
        if (code >= 400) Q_EMIT OnError(text);
        return;
    case State::Rset:
        if (code >= 400) return fail(text);
        m_state = State::MailFrom;
        return command("MAIL FROM:<" + commandText(PostMessage.FromAddress) + '>');
    case State::MailFrom:
        if (code >= 400) return fail(text);
        return nextRecipient();
    case State::RcptTo: {
        // The index moves on before the signal, and a refused recipient is only reported: the mail
        // still goes to the others.
        const QString entry = m_recipients.at(m_nextRecipient++);
        if (code > 300) {
            Q_EMIT OnRecipientNotFound(entry);
            if (m_state != State::RcptTo) return;
        }
        return nextRecipient();
    }
    case State::Data: {
        if (code >= 400) return fail(text);
        QByteArray head;
        for (const QByteArray &h : std::as_const(FinalHeader)) head += h + "\r\n";
        head += "\r\n";
        m_state = State::Content;
        m_bytesSent = 0;
        m_bytesTotal = m_body.size();
        m_blockOut = false;
        waitForServer(); // for the server to take the header
        // Nothing more is sent here; once the header has left, the bytesWritten handler calls
        // writeContent().
        m_socket->write(head);
        return;
    }
    case State::Dot:
        if (code >= 400) {
            // Ready before the signals, so a handler can send again. The recipients and
            // attachments stay in the record for that.
            m_state = State::Ready;
            Q_EMIT OnFailure();
            Q_EMIT OnError(text);
            return;
        }
        m_state = State::Ready;
        // The record is emptied for the next mail only when this one went out.
        PostMessage.ToAddress.clear();
        PostMessage.Attachments.clear();
        Q_EMIT OnSuccess();
        return;
    default:
        // A reply nobody asked for (a server talking out of turn) changes nothing.
        return;
    }
}

void SmtpClient::command(const QByteArray &line)
{
    // Every command but QUIT, which has its own wait, is answered within the reply time.
    if (m_state != State::Quitting) waitForServer();
    m_socket->write(line + "\r\n");
}

void SmtpClient::waitForServer()
{
    m_replyTimer.start(m_replyTimeoutMs);
}

void SmtpClient::replyTimedOut()
{
    // No answer is owed in these states, and QUIT has its own timer.
    if (!m_socket || m_state == State::Idle || m_state == State::Ready || m_state == State::Quitting) return;
    if (m_state == State::Connecting) {
        // No answer from this address, as when it refuses: the next one, or the failure.
        if (!m_addresses.isEmpty()) return connectToNext();
        Q_EMIT OnConnectionFailed();
        if (m_state != State::Connecting) return;
        return fail(QStringLiteral("Connection Failed"), true);
    }
    fail(QStringLiteral("%1 からの応答がありません").arg(Host.trimmed()), true);
}

// ---- ending -------------------------------------------------------------------------------

void SmtpClient::Disconnect()
{
    if (m_state == State::Idle) return;
    if (m_state == State::Ready) {
        // Set before command(), which would otherwise start the reply timer beside the quit timer.
        m_state = State::Quitting;
        command("QUIT");
        m_quitTimer.start(m_quitTimeoutMs);
        return;
    }
    if (m_state == State::Quitting) return;
    close();
}

void SmtpClient::DisconnectNow()
{
    if (m_state == State::Ready) {
        command("QUIT");
        // The program may not return to the event loop, so QUIT is pushed out here before close()
        // drops the socket.
        m_socket->flush();
        m_socket->disconnectFromHost();
    }
    close();
}

void SmtpClient::socketError()
{
    if (!m_socket) return;
    if (m_state == State::Connecting) {
        if (!m_addresses.isEmpty()) return connectToNext();
        Q_EMIT OnConnectionFailed();
        if (m_state != State::Connecting) return;
        return fail(QStringLiteral("Connection Failed"), true);
    }
    if (m_state == State::Quitting) return close();
    // Reported through OnDisconnect alone, since no operation was under way that could have
    // failed.
    if (m_state == State::Ready) return close(); // the server ended an idle connection
    fail(m_socket->error() == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("Connection closed by the server")
                                                                     : m_socket->errorString(),
         true);
}

void SmtpClient::fail(const QString &message, bool closeConnection)
{
    if (closeConnection || !m_socket) {
        // Relies on the order of the State values: from Greeting on the server had been reached,
        // so OnDisconnect is due; a failed lookup or connection attempt raises only OnError.
        const bool open = m_socket && m_state >= State::Greeting;
        closeSocket();
        if (open) Q_EMIT OnDisconnect();
    } else {
        // The server refused this mail; the connection stays open for the next.
        m_state = State::Ready;
    }
    m_ready = {};
    m_sendWhenReady = false;
    Q_EMIT OnError(message);
}

// Raises no signal itself, so callers decide what to report. It also works with no socket and with
// a lookup still running.
void SmtpClient::closeSocket()
{
    m_quitTimer.stop();
    m_replyTimer.stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    if (m_socket) {
        // Disconnected before abort(), so its signals cannot re-enter this object; deletion waits
        // because the caller may be inside a signal of this very socket.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_addresses.clear();
    m_incoming.clear();
    m_searched = 0;
    m_replyLines.clear();
    m_state = State::Idle;
}

void SmtpClient::close()
{
    const bool open = m_socket != nullptr;
    // Dropped before OnDisconnect, so a handler that connects again does not lose its new
    // callback.
    m_ready = {};
    m_sendWhenReady = false;
    closeSocket();
    if (open) Q_EMIT OnDisconnect();
}

} // namespace tovi::mail
