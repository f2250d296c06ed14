#include "mailmessage.h"

#include "base/clock.h"
#include "base/cp932.h"
#include "base/error.h"
#include "headerencoding.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace tovi::mail {
namespace {

constexpr int kBase64BytesPerLine = 45; // 60 characters

// A line break typed into a field would end the header line early and let the rest pass for
// a header of its own, so it goes as a blank.
QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QByteArray sjis(const QString &text)
{
    return cp932::encode(oneLine(text));
}

QByteArray blanks(int n)
{
    return QByteArray(n, ' ');
}

// The domain of the sender's address for the Message-ID, or "localhost" where the address
// gives none that may stand there.
QByteArray idDomain(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    const QString domain = at >= 0 ? address.mid(at + 1) : QString();
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return valid.match(domain).hasMatch() ? domain.toLatin1() : QByteArrayLiteral("localhost");
}

bool isPlainAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F) return false;
    return true;
}

QByteArray quoted(QByteArray value)
{
    value.replace('\\', "\\\\");
    value.replace('"', "\\\"");
    return '"' + value + '"';
}

// Text lines of the body: an entry that holds line breaks of its own is several lines.
void appendBodyLines(QByteArray &out, const QStringList &lines)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString &entry : lines) {
        for (const QString &line : entry.split(breaks)) {
            const QByteArray encoded = EncodeBodyLine(cp932::encode(line));
            if (encoded.startsWith('.')) out += '.';
            out += encoded;
            out += "\r\n";
        }
    }
}

void appendAttachment(QByteArray &out, const QByteArray &delimiter, const QString &path,
                      const QByteArray &bytes)
{
    const QString name = oneLine(QFileInfo(path).fileName());
    QByteArray nameParam;
    QByteArray filenameParam;
    if (isPlainAscii(name)) {
        nameParam = "name=" + quoted(name.toLatin1());
        filenameParam = "filename=" + quoted(name.toLatin1());
    } else {
        nameParam = "name=" + quoted(EncodeWords(cp932::encode(name)));
        filenameParam = "filename*=UTF-8''" + name.toUtf8().toPercentEncoding();
    }
    out += delimiter + "\r\n";
    out += "Content-Type: application/octet-stream;" + blanks(10) + nameParam + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;" + blanks(17) + filenameParam + "\r\n";
    out += "\r\n";
    for (qsizetype i = 0; i < bytes.size(); i += kBase64BytesPerLine) {
        out += Base64Text(
            QByteArrayView(bytes).sliced(i, std::min<qsizetype>(kBase64BytesPerLine, bytes.size() - i)));
        out += "\r\n";
    }
}

} // namespace

QByteArray NewMessageIdPart()
{
    static QAtomicInteger<quint32> counter;
    const quint64 random = QRandomGenerator::global()->generate64();
    return QByteArray::number(clock::now().toMSecsSinceEpoch(), 36) + '.' +
           QByteArray::number(counter.fetchAndAddRelaxed(1) + 1, 36) + '.' + QByteArray::number(random, 36);
}

QByteArray MailDate(const QDateTime &time)
{
    static constexpr const char *kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = time.date();
    const int offset = time.offsetFromUtc() / 60;
    const int zone = std::abs(offset);
    return QByteArray(kDays[d.dayOfWeek() - 1]) + ", " + QByteArray::number(d.day()) + ' ' +
           kMonths[d.month() - 1] + ' ' + QByteArray::number(d.year()) + ' ' +
           time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + ' ' + (offset < 0 ? '-' : '+') +
           QByteArray::number(zone / 60).rightJustified(2, '0') +
           QByteArray::number(zone % 60).rightJustified(2, '0');
}

AssembledMessage AssembleMessage(const PostMessage &message, const QDateTime &time, const QByteArray &idPart,
                                 const EncodeEvents &events)
{
    // Every file is read before anything else, so an unreadable one stops the send whole.
    QList<QByteArray> files;
    for (const QString &path : message.Attachments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw cannotOpenFile(path);
        files.append(file.readAll());
        if (file.error() != QFileDevice::NoError) throw cannotOpenFile(path);
    }

    AssembledMessage result;
    QList<QByteArray> &header = result.FinalHeader;
    header.append("From: " + sjis(message.FromName) + '<' + sjis(message.FromAddress) + '>');
    if (!message.ToAddress.isEmpty()) {
        QList<QByteArray> to;
        for (const QString &entry : message.ToAddress)
            to.append(sjis(entry));
        header.append("To: " + to.join(','));
    }
    if (!message.Subject.isEmpty()) header.append("Subject: " + sjis(message.Subject));
    header.append("Date: " + MailDate(time));
    header.append("Message-ID: <" + idPart + '@' + idDomain(oneLine(message.FromAddress)) + '>');
    header.append("X-Mailer: " + sjis(message.LocalProgram));
    header.append("Mime-Version: 1.0");

    const QByteArray textType = "Content-Type: text/plain;" + blanks(24);
    if (message.Attachments.isEmpty()) {
        header.append(textType + "charset=us-ascii");
        header.append("Content-Transfer-Encoding: 7bit");
        appendBodyLines(result.Body, message.Body);
        return result;
    }

    // A locale's own time format may hold characters that a boundary must not.
    const QByteArray boundary =
        "====================54535" + time.toString(QStringLiteral("H:mm:ss")).toLatin1() + "====";
    const QByteArray delimiter = "--" + boundary;
    header.append("Content-Type: multipart/mixed;" + blanks(19) + "boundary=\"" + boundary + '"');
    QByteArray &body = result.Body;
    body += delimiter + "\r\n";
    body += textType + "charset=iso-2022-jp\r\n";
    body += "Content-Transfer-Encoding: 7bit\r\n";
    body += "\r\n";
    appendBodyLines(body, message.Body);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = message.Attachments[i];
        if (events.OnEncodeStart) events.OnEncodeStart(path);
        appendAttachment(body, delimiter, path, files[i]);
        if (events.OnEncodeEnd) events.OnEncodeEnd(path);
    }
    body += delimiter + "--\r\n";
    return result;
}

AssembledMessage AssembleMessage(const PostMessage &message, const EncodeEvents &events)
{
    return AssembleMessage(message, clock::now(), NewMessageIdPart(), events);
}

} // namespace tovi::mail
