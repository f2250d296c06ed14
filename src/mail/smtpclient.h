#pragma once

#include "mailmessage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QHostInfo;
class QSslSocket;
class QSslError;

namespace tovi::mail {

// The SMTP client NMSMTP1: connects, sends PostMessage and disconnects, all on the event
// loop without waiting in place. Every step that fails ends the operation and is reported
// once through OnError with the text the user sees; the caller shows it in the error box.
// Owns: the socket, the message record and the assembled header.
class SmtpClient : public QObject {
    Q_OBJECT
public:
    explicit SmtpClient(QObject *parent = nullptr);
    ~SmtpClient() override;

    enum class Security { None, StartTls, Tls };

    QString Host;
    int Port = 25;
    QString UserID; // the account: the user name of AUTH; the greeting names this machine
    // None: plain SMTP as old office servers speak it. StartTls: EHLO, STARTTLS, EHLO again;
    // the send ends when the server does not offer STARTTLS. Tls: TLS from the first byte.
    Security security = Security::None;
    // Sent with AUTH PLAIN or LOGIN (what the server offers) once TLS is up, never before;
    // empty: no AUTH. Never logged or shown.
    QString Password;
    // Certificates trusted besides the system's: a PEM file the user names (an in-house
    // server); the file named by SSL_CERT_FILE is trusted as well.
    QString CaFile;
    struct PostMessage PostMessage;
    QList<QByteArray> FinalHeader;

    qint64 BytesSent() const { return m_bytesSent; }
    qint64 BytesTotal() const { return m_bytesTotal; }

    // Connected: greeted and the greeting answered; a send may run.
    bool Connected() const { return m_state == State::Ready || m_state >= State::Sending; }
    // Anything open or on its way: a lookup, a connection, a transaction.
    bool Busy() const { return m_state != State::Idle; }

    // Looks the host up, connects and greets the server; ready() runs once OnConnect has
    // been raised. Throws Error "Already connected" while a connection is open or opening.
    void Connect(std::function<void()> ready = {});

    // Assembles the message (the encode events; an unreadable attachment throws before any
    // command), checks the connection and the header, raises OnSendStart and starts the
    // transaction. Throws Error "Not Connected" and "Incomplete Header".
    void SendMail();

    // QUIT and close when idle on an open connection; a connection busy with anything else is
    // closed at once. Nothing open: nothing happens.
    void Disconnect();
    // The same without waiting for the answer to QUIT, for the program's end.
    void DisconnectNow();

    // The name this machine gives in EHLO for a connection whose local end is local: its
    // fully qualified name, or the address literal when the name has no dot.
    static QByteArray GreetingName(const QString &hostName, const QHostAddress &local);

    // The envelope address of a recipient entry: inside "<…>", else between the first two
    // ":", else the whole entry.
    static QString EnvelopeAddress(const QString &entry);

    // How long an unanswered QUIT is waited for before the connection is closed anyway.
    void setQuitTimeout(int ms) { m_quitTimeoutMs = ms; }

    // How long the server may take over a reply (the greeting, each answer, the TLS
    // handshake) and over taking each block of the content; past it the connection is closed.
    // A minute, as mail programs wait.
    int replyTimeout() const { return m_replyTimeoutMs; }
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

    // What a reply may hold: a line of up to 64 KiB (RFC 5321 asks for 512 octets; servers
    // send longer), up to 256 lines. Past either the connection is closed.
    static constexpr qsizetype kMaxReplyLine = 64 * 1024;
    static constexpr qsizetype kMaxReplyLines = 256;

Q_SIGNALS:
    void OnHostResolved();
    void OnInvalidHost(bool &handled);
    void OnConnectionFailed();
    void OnConnect();
    void OnConnectionRequired(bool &handled);
    void OnHeaderIncomplete(bool &handled, int kind); // kind 0: no sender, 1: no recipient
    void OnSendStart();
    void OnRecipientNotFound(const QString &recipient);
    void OnPacketSent();
    void OnEncodeStart(const QString &file);
    void OnEncodeEnd(const QString &file);
    void OnFailure();
    void OnSuccess();
    void OnDisconnect();
    void OnStatus(const QString &text);
    void OnTlsStarted();    // the connection is encrypted and the certificate checked
    void OnAuthenticated(); // the server accepted the login
    // An operation ended with this failure.
    void OnError(const QString &message);

private:
    enum class State {
        Idle,
        Resolving,
        Connecting,
        Greeting,  // waiting for the server's greeting
        Ehlo,      // EHLO sent
        Helo,      // HELO sent after EHLO was not understood
        StartTls,  // STARTTLS sent
        Handshake, // TLS being set up
        AuthPlain, // AUTH PLAIN sent with the login
        AuthUser,  // AUTH LOGIN sent, the user name to be asked for
        AuthPass,  // the user name sent, the password to be asked for
        AuthSent,  // the password sent
        Ready,     // connected, no transaction
        Quitting,  // QUIT sent
        Sending,   // from here on a transaction runs
        Rset,
        MailFrom,
        RcptTo,
        Data,
        Content,   // header and body going out
        Dot,       // final "." sent
    };

    void lookUp();
    void hostLookedUp(const QHostInfo &info);
    void connectToNext();
    void readReplies();
    void reply(int code, const QByteArray &line);
    void greet(const char *verb);
    void greeted(); // EHLO or HELO answered: TLS, login or ready
    void encrypted();
    void certificateErrors(const QList<QSslError> &errors);
    void authenticate();
    void becomeReady();
    void command(const QByteArray &line);
    void waitForServer(); // (re)starts the reply timer
    void replyTimedOut();
    QString tooLong() const; // the message for a reply line past its bound
    void startTransaction();
    void nextRecipient();
    void writeContent();
    void socketError();
    // Ends the operation with message; closeConnection: the connection is no use any more.
    void fail(const QString &message, bool closeConnection = false);
    void closeSocket();
    void close(); // closes and tells OnDisconnect when something was open

    State m_state = State::Idle;
    QSslSocket *m_socket = nullptr;
    QList<QByteArray> m_replyLines; // the lines of the reply being read
    QList<QByteArray> m_extensions; // what the last EHLO answer offered, upper case
    bool m_encrypted = false;
    bool m_connectTold = false; // OnConnect raised for this connection
    int m_lookupId = -1;
    QList<QHostAddress> m_addresses; // still to try
    QByteArray m_incoming;       // what came and is no whole line yet
    qsizetype m_searched = 0;    // the bytes of m_incoming already searched for a line end
    bool m_retriedHost = false;
    std::function<void()> m_ready;
    bool m_sendWhenReady = false;
    QStringList m_recipients;
    qsizetype m_nextRecipient = 0;
    QByteArray m_body;
    bool m_blockOut = false;
    qint64 m_bytesSent = 0;
    qint64 m_bytesTotal = 0;
    int m_quitTimeoutMs = 5000;
    QTimer m_quitTimer;
    int m_replyTimeoutMs = 60000;
    QTimer m_replyTimer;
};

} // namespace tovi::mail
