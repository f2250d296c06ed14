#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The message record that the SMTP client sends, and its assembly into header lines and body.
// Assembly is pure apart from reading the attachment files: the time and the unique part of
// the Message-ID are handed in, so the same record always gives the same bytes.
namespace tovi::mail {

// ISO-2022-JP is what Japanese mail has always used; UTF-8 carries what it cannot (the
// vendor rows of code page 932, characters outside it).
enum class MailCharset { Iso2022Jp, Utf8 };

struct PostMessage {
    QString FromAddress;
    QString FromName;
    QString Subject;
    QStringList ToAddress;
    QStringList Attachments; // full paths
    QStringList Body;        // the document's paragraphs, each one line however long
    QString LocalProgram;
    MailCharset Charset = MailCharset::Iso2022Jp;
};

// What assembly reports while it encodes the attachments, each with the attachment's path.
struct EncodeEvents {
    std::function<void(const QString &)> OnEncodeStart;
    std::function<void(const QString &)> OnEncodeEnd;
};

struct AssembledMessage {
    // In code page 932, not yet made fit for transport: the client's send-start handler
    // runs ConvertMailHeader on them. A UTF-8 message's lines are final already (7-bit,
    // folded), and ConvertMailHeader leaves them as they are.
    QList<QByteArray> FinalHeader;
    // 7-bit, every line ended by CR LF and at most 998 octets (a longer paragraph folded),
    // lines that begin with "." stuffed. The text of a UTF-8 message goes as Base64 in lines
    // of 76 characters.
    QByteArray Body;
};

// Letters and digits unique to this call, for the left side of a Message-ID.
QByteArray NewMessageIdPart();

// "Sun, 20 Dec 2026 08:50:40 +0900".
QByteArray MailDate(const QDateTime &time);

// Throws tovi::Error "ファイル %s は開けません" for an attachment that cannot be read, before
// any event and before anything is produced.
AssembledMessage AssembleMessage(const PostMessage &message, const QDateTime &time, const QByteArray &idPart,
                                 const EncodeEvents &events = {});

// The same with the clock's time and a new Message-ID.
AssembledMessage AssembleMessage(const PostMessage &message, const EncodeEvents &events = {});

} // namespace tovi::mail
