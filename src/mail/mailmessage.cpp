#include "mailmessage.h"

#include "base/clock.h"
#include "base/cp932.h"
#include "base/error.h"
#include "headerencoding.h"
#include "presend.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tovi::mail {
namespace {

// Both counts are multiples of three, so a full line encodes without padding and "=" can stand
// only at the end of the data: 45 / 3 × 4 = 60, 57 / 3 × 4 = 76.
constexpr int kBase64BytesPerLine = 45;     // 60 characters
constexpr int kTextBase64BytesPerLine = 57; // 76 characters

// A line break typed into a field would end the header line early and let the rest pass for
// a header of its own, so it goes as a blank.
QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Control characters are left out before the text is code page 932, which would write those
// it lacks (U+0085) as "?"; the encoders leave out the others.
QString withoutControls(QString text)
{
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control && c != u'\t'; });
    return text;
}

QByteArray sjis(const QString &text)
{
    return cp932::encode(withoutControls(oneLine(text)));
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
    // Control characters and DEL count as not plain too, so a name holding a tab takes the encoded
    // form. An empty text is plain.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F) return false;
    return true;
}

QByteArray quoted(QByteArray value)
{
    // Backslashes are doubled first; the other way round, the ones put before the quotes would be
    // doubled as well. The value a"b becomes "a\"b".
    value.replace('\\', "\\\\");
    value.replace('"', "\\\"");
    return '"' + value + '"';
}

// Text lines of the body: an entry that holds line breaks of its own (a paragraph with a
// line break typed inside it) is several lines.
QStringList bodyLines(const QStringList &entries)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n|\u2028"));
    QStringList lines;
    for (const QString &entry : entries)
        lines += entry.split(breaks);
    return lines;
}

void appendBodyLines(QByteArray &out, const QStringList &entries)
{
    for (const QString &line : bodyLines(entries)) {
        for (const QByteArray &encoded : EncodeBodyLines(cp932::encode(withoutControls(line)))) {
            if (encoded.startsWith('.')) out += '.';
            out += encoded;
            out += "\r\n";
        }
    }
}

void appendBase64Lines(QByteArray &out, const QByteArray &bytes, qsizetype perLine)
{
    for (qsizetype i = 0; i < bytes.size(); i += perLine) {
        // The last slice is cut to what is left: 100 bytes at 45 a line give slices of 45, 45 and
        // 10. Empty input adds no line at all.
        out += Base64Text(QByteArrayView(bytes).sliced(i, std::min(perLine, bytes.size() - i)));
        out += "\r\n";
    }
}

// The text of a UTF-8 message, lines ended by CR LF, as Base64; no line of it can begin with ".".
void appendUtf8Body(QByteArray &out, const QStringList &entries)
{
    QByteArray text;
    for (const QString &line : bodyLines(entries))
        text += line.toUtf8() + "\r\n";
    appendBase64Lines(out, text, kTextBase64BytesPerLine);
}

void appendAttachment(QByteArray &out, const QByteArray &delimiter, const QString &path,
                      const QByteArray &bytes, MailCharset charset)
{
    const QString name = oneLine(QFileInfo(path).fileName());
    QByteArray nameParam;
    QByteArray filenameParam;
    if (isPlainAscii(name)) {
        nameParam = "name=" + quoted(name.toLatin1());
        filenameParam = "filename=" + quoted(name.toLatin1());
    } else {
        // Both parameters name the same file: a name that ISO-2022-JP cannot carry goes in
        // UTF-8 words, as filename* does, rather than with "?" in its place.
        const bool jis =
            charset == MailCharset::Iso2022Jp && charactersIso2022JpCannotCarry(name, 0).isEmpty();
        nameParam = "name=" + quoted(jis ? EncodeWords(sjis(name)) : EncodeUtf8Words(name));
        filenameParam = "filename*=UTF-8''" + name.toUtf8().toPercentEncoding();
    }
    // Folded as the message's own header lines are.
    out += delimiter + "\r\n";
    out += EncodeHeaderLine("Content-Type: application/octet-stream;" + blanks(10) + nameParam) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += EncodeHeaderLine("Content-Disposition: attachment;" + blanks(17) + filenameParam) + "\r\n";
    out += "\r\n";
    appendBase64Lines(out, bytes, kBase64BytesPerLine);
}

} // namespace

QByteArray NewMessageIdPart()
{
    // The counter keeps two calls within the same millisecond apart, and being atomic it does so
    // across threads; the random number sets separate runs of the program apart.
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
    // The offset is split into sign and size, so that division and remainder work on a positive
    // number: -12600 seconds are -210 minutes, written "-0330". The time must hold a valid date,
    // because its day and month numbers index the tables directly.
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
        // readAll reports a failure only through error(), having returned what it got until then;
        // without this test a file cut short would be sent as if whole.
        if (file.error() != QFileDevice::NoError) throw cannotOpenFile(path);
    }

    const bool utf8 = message.Charset == MailCharset::Utf8;
    AssembledMessage result;
    QList<QByteArray> &header = result.FinalHeader;
    // ISO-2022-JP lines stay in code page 932 for ConvertMailHeader; UTF-8 ones are made
    // final here, as ConvertMailHeader cannot read them.
    const auto add = [&](const QString &line) {
        header.append(utf8 ? EncodeUtf8HeaderLine(oneLine(line)) : sjis(line));
    };
    add(u"From: "_s + message.FromName + u'<' + message.FromAddress + u'>');
    // An empty list leaves the line out, but a list with one empty entry still writes "To: " with
    // nothing after it.
    if (!message.ToAddress.isEmpty()) add(u"To: "_s + message.ToAddress.join(u','));
    if (!message.Subject.isEmpty()) add(u"Subject: "_s + message.Subject);
    add(u"Date: "_s + QString::fromLatin1(MailDate(time)));
    add(u"Message-ID: <"_s + QString::fromLatin1(idPart + '@' + idDomain(oneLine(message.FromAddress))) +
        u'>');
    add(u"X-Mailer: "_s + message.LocalProgram);
    add(u"Mime-Version: 1.0"_s);

    const QByteArray textType = "Content-Type: text/plain;" + blanks(24);
    const QByteArray textCharset = utf8 ? "charset=UTF-8" : "charset=us-ascii";
    const QByteArray textEncoding =
        utf8 ? "Content-Transfer-Encoding: base64" : "Content-Transfer-Encoding: 7bit";
    const auto appendText = [&](QByteArray &out) {
        if (utf8)
            appendUtf8Body(out, message.Body);
        else
            appendBodyLines(out, message.Body);
    };
    // Without attachments the text's type and encoding belong to the message header itself;
    // otherwise they go into the first part of the body, and the header names the multipart type
    // instead.
    if (message.Attachments.isEmpty()) {
        header.append(textType + textCharset);
        header.append(textEncoding);
        appendText(result.Body);
        return result;
    }

    // A locale's own time format may hold characters that a boundary must not.
    const QByteArray boundary =
        "====================54535" + time.toString(QStringLiteral("H:mm:ss")).toLatin1() + "====";
    // Attachment data is Base64, whose alphabet has no hyphen, so no line of it can pass for this
    // delimiter.
    const QByteArray delimiter = "--" + boundary;
    const QByteArray multipart =
        "Content-Type: multipart/mixed;" + blanks(19) + "boundary=\"" + boundary + '"';
    header.append(utf8 ? EncodeUtf8HeaderLine(QString::fromLatin1(multipart)) : multipart);
    QByteArray &body = result.Body;
    body += delimiter + "\r\n";
    body += textType + (utf8 ? textCharset : QByteArrayLiteral("charset=iso-2022-jp")) + "\r\n";
    body += textEncoding + "\r\n";
    body += "\r\n";
    appendText(body);
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The index fits both lists, as the reading loop either added one entry for each path or
        // threw.
        const QString &path = message.Attachments[i];
        if (events.OnEncodeStart) events.OnEncodeStart(path);
        appendAttachment(body, delimiter, path, files[i], message.Charset);
        if (events.OnEncodeEnd) events.OnEncodeEnd(path);
    }
    // The two hyphens after the delimiter close the multipart body; each part before it ended with
    // CR LF, so the delimiter begins a line.
    body += delimiter + "--\r\n";
    return result;
}

AssembledMessage AssembleMessage(const PostMessage &message, const EncodeEvents &events)
{
    return AssembleMessage(message, clock::now(), NewMessageIdPart(), events);
}

} // namespace tovi::mail
