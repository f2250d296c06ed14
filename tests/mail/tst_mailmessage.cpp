/*
 * Checks what mail::AssembleMessage makes of a PostMessage, octet by octet: the list of header
 * lines, and the body with its folding, dot-stuffing and encoded attachments. The assembling tests
 * pass the fixed kTime and kIdPart, so that the Date, the Message-ID and the multipart boundary
 * can be expected as literals. Rows from a _data function feed the test of the same name, while
 * message() and commonHeader() supply whatever a row doesn't vary. Header text is still in code
 * page 932 at this stage; the last test alone runs ConvertMailHeader on it and has Python's email
 * package parse the whole mail.
 */
#include "base/cp932.h"
#include "base/error.h"
#include "mail/headerencoding.h"
#include "mail/mailmessage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// Each encoded line starts in ASCII and must be back in ASCII before its CR LF, so in the expected
// bodies J and A come in pairs within one line.
const QByteArray J = "\x1b$B"; // into JIS X 0208
const QByteArray A = "\x1b(B"; // back to ASCII

// For expected From and Subject values: AssembleMessage leaves them in code page 932, and
// ConvertMailHeader makes them seven-bit in a later step.
QByteArray sjis(QStringView text)
{
    return cp932::encode(text);
}

// A fixed offset in seconds, 9 * 3600 for +0900, keeps the expected Date line the same whatever
// time zone the machine running the test is in.
const QDateTime kTime(QDate(2026, 12, 20), QTime(8, 50, 40), QTimeZone(9 * 3600));
const QByteArray kIdPart = "k1x9.1.abc";
const QString kSample = QStringLiteral(TOVI_TEST_DATA "/sample.bin");

// Sender address, recipient and LocalProgram are constant because commonHeader() has their results
// written in: the domain in the Message-ID, the X-Mailer line. A test that changes FromAddress has
// to expect another Message-ID.
mail::PostMessage message(const QString &name, const QString &subject, const QStringList &body)
{
    mail::PostMessage m;
    m.FromAddress = u"taro@example.com"_s;
    m.FromName = name;
    m.Subject = subject;
    m.ToAddress = {u"hanako@example.org"_s};
    m.Body = body;
    m.LocalProgram = u"vuriDuze"_s;
    return m;
}

// The tests compare the list as a whole, so the order here is part of what is checked. An empty
// subject gives no Subject line, which moves the later lines up by one: the Message-ID is at index
// 4 with a subject and at 3 without.
QList<QByteArray> commonHeader(const QByteArray &from, const QByteArray &to, const QByteArray &subject)
{
    QList<QByteArray> h{"From: " + from, "To: " + to};
    if (!subject.isEmpty()) h.append("Subject: " + subject);
    h << "Date: Sun, 20 Dec 2026 08:50:40 +0900"
      << "Message-ID: <k1x9.1.abc@example.com>"
      << "X-Mailer: vuriDuze"
      << "Mime-Version: 1.0";
    return h;
}

} // namespace

class tst_MailMessage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutAttachments_data();
    void withoutAttachments();
    void withAttachments();
    void longParagraphsFolded_data();
    void longParagraphsFolded();
    void attachmentNames_data();
    void attachmentNames();
    void unreadableAttachment_data();
    void unreadableAttachment();
    void mailDate_data();
    void mailDate();
    void messageIdDomain_data();
    void messageIdDomain();
    void messageIdPartsDiffer();
    void readBackByPythonsMailParser();
};

void tst_MailMessage::withoutAttachments_data()
{
    QTest::addColumn<mail::PostMessage>("input");
    QTest::addColumn<QList<QByteArray>>("header");
    QTest::addColumn<QByteArray>("body");

    // These two lines are expected in each row below, Japanese bodies included: the rows compare
    // the header as AssembleMessage returns it, before ConvertMailHeader has run.
    const QList<QByteArray> plainTail{"Content-Type: text/plain;                        charset=us-ascii",
                                      "Content-Transfer-Encoding: 7bit"};

    // An empty body entry still makes a line: three entries give three CR LF, the second directly
    // after the first.
    QTest::newRow("ascii") << message(u"Taro"_s, u"Hello"_s, {u"Line one"_s, u""_s, u"end"_s})
                           << commonHeader("Taro<taro@example.com>", "hanako@example.org", "Hello") +
                                  plainTail
                           << QByteArray("Line one\r\n\r\nend\r\n");

    // Half-width katakana have no place in JIS X 0208 and are widened, a voiced mark joining its
    // letter: the five characters of the last entry become three, six octets between J and A. In
    // the middle entry just the kanji are enclosed, and the ASCII around them stays as it is.
    QTest::newRow("japanese lines, header left in code page 932")
        << message(u"山田"_s, u"会議"_s, {u"本日は晴天なり。"_s, u"abc 漢字 def"_s, u"ｶﾞｲﾄﾞ"_s})
        << commonHeader(sjis(u"山田<taro@example.com>"), "hanako@example.org", sjis(u"会議")) + plainTail
        << J + "K\\F|$O@2E7$J$j!#" + A + "\r\n" + "abc " + J + "4A;z" + A + " def\r\n" + J + "%,%$%I" + A +
               "\r\n";

    QTest::newRow("empty subject and name")
        << message(u""_s, u""_s, {u"x"_s})
        << commonHeader("<taro@example.com>", "hanako@example.org", "") + plainTail << QByteArray("x\r\n");

    // A line that starts with a dot gets a second one, since a lone dot would end the mail in
    // SMTP. A dot further in, as in "a.b", stays single, and in the last entry the doubled dots
    // come before the escape sequence.
    QTest::newRow("dot-stuffing") << message(u"T"_s, u"S"_s,
                                             {u"."_s, u".hidden"_s, u"..two"_s, u"a.b"_s, u".始め"_s})
                                  << commonHeader("T<taro@example.com>", "hanako@example.org", "S") +
                                         plainTail
                                  << "..\r\n..hidden\r\n...two\r\na.b\r\n.." + J + ";O$a" + A + "\r\n";

    // A break inside a field would start a header of its own; inside a body entry it is a
    // line of its own, never a bare CR or LF on the wire.
    mail::PostMessage broken =
        message(u"Ta\r\nBcc: x@y"_s, u"Hi\nX-Evil: 1"_s, {u"one\r\n.\r\ntwo\rthree\nfour"_s});
    // In a field CR and LF each become one blank, so a CR LF leaves two blanks in From and To
    // while the single LF in the subject leaves one.
    broken.ToAddress = {u"a@b\r\nRCPT"_s};
    broken.FromAddress = u"taro@example.com\r\n"_s;
    // Shows the order of the two steps: the paragraph is cut after 998 octets first, and the rest,
    // ".end", is then stuffed because it now starts a line. Stuffing before folding would miss
    // that dot.
    QTest::newRow("ascii without a blank cut at 998, the next line stuffed")
        << message(u"T"_s, u"S"_s, {QString(998, u'x') + u".end"_s})
        << commonHeader("T<taro@example.com>", "hanako@example.org", "S") + plainTail
        << QByteArray(998, 'x') + "\r\n..end\r\n";
    // ESC is dropped but the "$B" after it stays as plain text; with the ESC kept, a reader would
    // take the three octets for a shift to JIS X 0208. NUL, U+0080 and U+0085 vanish as well, and
    // U+F8F0 turns into the geta mark, the two octets between J and A.
    QTest::newRow("control characters left out, single bytes without a JIS character 〓")
        << message(u"T"_s, u"S"_s, {u"a\u001b$Bb"_s + QChar(0) + u"c\u0080d\u0085\uF8F0e"_s})
        << commonHeader("T<taro@example.com>", "hanako@example.org", "S") + plainTail
        << "a$Bbcd" + J + "\"." + A + "e\r\n";
    // U+2028 ends a line on the wire just as a new paragraph does, and both halves carry their own
    // pair of escape sequences.
    QTest::newRow("a line break typed inside a paragraph")
        << message(u"T"_s, u"S"_s, {u"一行目\u2028二行目"_s})
        << commonHeader("T<taro@example.com>", "hanako@example.org", "S") + plainTail
        << J + "0l9TL\\" + A + "\r\n" + J + "Fs9TL\\" + A + "\r\n";

    // The body entry becomes five lines: CR LF counts as one break, a lone CR or LF as one too,
    // and the dot standing alone is stuffed. The sender's domain has a line break at its end, so
    // it isn't used and the Message-ID falls back to localhost.
    QTest::newRow("line breaks in fields") << broken
                                           << QList<QByteArray>{"From: Ta  Bcc: x@y<taro@example.com  >",
                                                                "To: a@b  RCPT",
                                                                "Subject: Hi X-Evil: 1",
                                                                "Date: Sun, 20 Dec 2026 08:50:40 +0900",
                                                                "Message-ID: <k1x9.1.abc@localhost>",
                                                                "X-Mailer: vuriDuze",
                                                                "Mime-Version: 1.0"} +
                                                  plainTail
                                           << QByteArray("one\r\n..\r\ntwo\r\nthree\r\nfour\r\n");
}

// The two callbacks report the start and the end of encoding an attachment, so a mail without one
// must leave the event list empty.
void tst_MailMessage::withoutAttachments()
{
    QFETCH(mail::PostMessage, input);
    QFETCH(QList<QByteArray>, header);
    QFETCH(QByteArray, body);
    QStringList events;
    const mail::AssembledMessage out =
        mail::AssembleMessage(input, kTime, kIdPart,
                              {[&](const QString &p) { events << u"start "_s + p; },
                               [&](const QString &p) { events << u"end "_s + p; }});
    QCOMPARE(out.FinalHeader, header);
    QCOMPARE(out.Body, body);
    QVERIFY(events.isEmpty());
}

// The multipart form: the header ends with the boundary line and has no transfer encoding of its
// own, as each part in the body brings one. Two files are attached, one with an ASCII name and one
// with a Japanese name, to get both ways of writing the name parameters.
void tst_MailMessage::withAttachments()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString japanese = dir.filePath(u"報告書.txt"_s);
    QFile f(japanese);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();

    // The two dots check stuffing inside the text part: the one in the middle of a line stays
    // single, the one at the start of a line is doubled.
    mail::PostMessage input = message(u"Taro"_s, u"Files"_s, {u"See .attached"_s, u".x"_s});
    input.Attachments = {kSample, japanese};
    QStringList events;
    const mail::AssembledMessage out =
        mail::AssembleMessage(input, kTime, kIdPart,
                              {[&](const QString &p) { events << u"start "_s + p; },
                               [&](const QString &p) { events << u"end "_s + p; }});

    const QByteArray boundary = "====================545358:50:40====";
    QCOMPARE(out.FinalHeader,
             commonHeader("Taro<taro@example.com>", "hanako@example.org", "Files")
                 << "Content-Type: multipart/mixed;                   boundary=\"" + boundary + '"');
    // The text part is labelled iso-2022-jp even though its lines are plain ASCII. Base64 lines
    // hold 60 characters, that is 45 octets, so the 50 octets of the sample take a full line and a
    // short one of 8. The ASCII name fits on the parameter's line; the Japanese one is folded, as
    // an encoded word in name= and percent-encoded UTF-8 in filename*. The two hyphens after the
    // last boundary close the mail.
    const QByteArray expected = "--" + boundary +
                                "\r\n"
                                "Content-Type: text/plain;                        charset=iso-2022-jp\r\n"
                                "Content-Transfer-Encoding: 7bit\r\n"
                                "\r\n"
                                "See .attached\r\n"
                                "..x\r\n"
                                "--" +
                                boundary +
                                "\r\n"
                                "Content-Type: application/octet-stream;          name=\"sample.bin\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "Content-Disposition: attachment;                 filename=\"sample.bin\"\r\n"
                                "\r\n"
                                "gIGCg4SFhoeIiYqLjI2Oj5CRkpOUlZaXmJmam5ydnp+goaKjpKWmp6ipqqus\r\n"
                                "ra6vsLE=\r\n"
                                "--" +
                                boundary +
                                "\r\n"
                                "Content-Type: application/octet-stream;\r\n          "
                                "name=\"=?ISO-2022-JP?B?GyRCSnM5cD1xGyhCLnR4dA==?=\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "Content-Disposition: attachment;\r\n                 "
                                "filename*=UTF-8''%E5%A0%B1%E5%91%8A%E6%9B%B8.txt\r\n"
                                "\r\n"
                                "YWJj\r\n"
                                "--" +
                                boundary + "--\r\n";
    QCOMPARE(out.Body, expected);
    // Start and end must alternate file by file, in the order of the attachment list, and carry
    // the path as it was given.
    QCOMPARE(events, (QStringList{u"start "_s + kSample, u"end "_s + kSample, u"start "_s + japanese,
                                  u"end "_s + japanese}));
}

// The expected number of lines follows from the limit. A line all in kanji spends 6 octets on its
// escape sequences, which leaves 992 for at most 496 characters: 600 characters need 2 lines, and
// 2,000 need 5, since four lines hold no more than 1,984.
void tst_MailMessage::longParagraphsFolded_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<int>("lines");
    const QString run = u"日本国民は正当に選挙された国会における代表者を通じて行動し、"_s;
    // 1,207 octets as one line.
    QTest::newRow("600 characters") << run.repeated(20).left(600) << 2;
    QTest::newRow("2,000 characters") << run.repeated(70).left(2000) << 5;
    QString mixed;
    // Each piece switches between kanji and ASCII several times, and each switch costs 3 octets,
    // so the lines fill up sooner than the character count suggests. The 60 pieces come to about
    // 2,640 octets, which needs 3 lines. The size at that moment is put in as a number, which
    // makes the pieces differ, so that a lost or repeated one would show.
    while (mixed.size() < 1200)
        mixed += u"第%1稿 draft %1 の原稿。"_s.arg(mixed.size());
    QTest::newRow("kanji and ascii") << mixed << 3;
}

// A paragraph longer than a mail line may be is folded into lines of at most 998 octets,
// each of them ISO-2022-JP on its own; read back and joined they are the paragraph.
void tst_MailMessage::longParagraphsFolded()
{
    QFETCH(QString, paragraph);
    QFETCH(int, lines);
    // A second, short paragraph shows that the folding stops at the paragraph's end: it must come
    // out as a line of its own, the one line beyond the expected count.
    const QString next = u"次の段落。"_s;
    const QByteArray body = mail::AssembleMessage(message(u"T"_s, u"S"_s, {paragraph, next}), kTime, kIdPart).Body;
    QVERIFY(body.endsWith("\r\n"));
    // Without its final CR LF the body splits into just the real lines. The last one then has no
    // CR, which is why the loop lets that element through, found by its address and not by its
    // text.
    QList<QByteArray> wire = body.chopped(2).split('\n');
    QCOMPARE(wire.size(), lines + 1);
    QStringList read;
    for (QByteArray &line : wire) {
        QVERIFY(line.endsWith('\r') || &line == &wire.last());
        if (line.endsWith('\r')) line.chop(1);
        QVERIFY2(line.size() <= 998, qPrintable(QString::number(line.size())));
        for (char c : std::as_const(line))
            QVERIFY(quint8(c) < 0x80);
        // A new decoder for each line starts in ASCII. A line that relied on the shift state of
        // the line before it would decode to something else here.
        QStringDecoder decoder("ISO-2022-JP", QStringConverter::Flag::Stateless);
        read << decoder(line);
        QVERIFY(!decoder.hasError());
    }
    QCOMPARE(read.last(), next);
    read.removeLast();
    // Joined with nothing in between, so a fold may neither add a character nor swallow the blank
    // it falls on.
    QCOMPARE(read.join(QString()), paragraph);
}

// The columns hold the two header lines of the attachment part as they stand in the body, folds
// included. The files are really created, so the file system has to accept quotes, backslashes and
// line breaks in names.
void tst_MailMessage::attachmentNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("disposition");
    QTest::newRow("blank")
        << u"my notes.txt"_s
        << QByteArray("Content-Type: application/octet-stream;          name=\"my notes.txt\"")
        << QByteArray("Content-Disposition: attachment;                 filename=\"my notes.txt\"");
    QTest::newRow("quote and backslash")
        << u"a\"b\\c"_s << QByteArray("Content-Type: application/octet-stream;          name=\"a\\\"b\\\\c\"")
        << QByteArray("Content-Disposition: attachment;                 filename=\"a\\\"b\\\\c\"");
    QTest::newRow("line break") << u"x\ny"_s
                                << QByteArray("Content-Type: application/octet-stream;          name=\"x y\"")
                                << QByteArray(
                                       "Content-Disposition: attachment;                 filename=\"x y\"");
    // Both parameters give the same name: one that ISO-2022-JP cannot carry goes in UTF-8 words,
    // not with "?" or a look-alike in name= while filename* has it right.
    QTest::newRow("outside code page 932")
        << u"𠮷野.txt"_s
        << QByteArray("Content-Type: application/octet-stream;\r\n          name=\"=?UTF-8?B?8KCut+mHji50eHQ=?=\"")
        << QByteArray("Content-Disposition: attachment;\r\n                 filename*=UTF-8''%F0%A0%AE%B7%E9%87%8E.txt");
    // Why this short name is folded at all: on one line the disposition would take 49 octets up to
    // the parameter and 30 for filename* with its value, 79 in all and over the limit of 76.
    QTest::newRow("a look-alike in code page 932")
        << u"café.txt"_s
        << QByteArray("Content-Type: application/octet-stream;\r\n          name=\"=?UTF-8?B?Y2Fmw6kudHh0?=\"")
        << QByteArray("Content-Disposition: attachment;\r\n                 filename*=UTF-8''caf%C3%A9.txt");
    // Here the 17 blanks before filename* are split, 7 before the break and 10 after it. The
    // parameter alone is 66 octets long, so with 10 blanks the second line is exactly 76; with all
    // 17 it would be 83. The half-width letters survive in filename*, while name= has them
    // widened.
    QTest::newRow("half-width katakana ISO-2022-JP carries widened")
        << u"ｶﾞｲﾄﾞ.txt"_s
        << QByteArray("Content-Type: application/octet-stream;\r\n          name=\"=?ISO-2022-JP?B?GyRCJSwlJCVJGyhCLnR4dA==?=\"")
        << QByteArray("Content-Disposition: attachment;       \r\n          "
                      "filename*=UTF-8''%EF%BD%B6%EF%BE%9E%EF%BD%B2%EF%BE%84%EF%BE%9E.txt");
}

void tst_MailMessage::attachmentNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, disposition);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    mail::PostMessage input = message(u"T"_s, u"S"_s, {});
    // With no body entries the text part adds no lines, so the positions are fixed: boundary, two
    // header lines and a blank line at 0 to 3, the second boundary at 4, then the attachment's
    // type at 5 and its disposition at 7.
    input.Attachments = {f.fileName()};
    // Splitting at LF leaves the CR on each line, hence 77 in the check for a limit of 76.
    const QByteArray assembled = mail::AssembleMessage(input, kTime, kIdPart).Body;
    // Folded where a line would be longer than 76: unfolded, the lines as they are.
    for (const QByteArray &line : assembled.split('\n'))
        QVERIFY2(line.size() <= 77, line.constData());
    QByteArray unfolded = assembled;
    // Takes out the break and puts one blank back for the one it matched, so the other blanks of
    // the fold remain. The expected values get the same treatment; the folded form itself is
    // checked by the two contains() at the end.
    unfolded.replace("\r\n ", " ");
    const QList<QByteArray> body = unfolded.split('\n');
    QCOMPARE(body.value(5), QByteArray(type).replace("\r\n ", " ") + '\r');
    QCOMPARE(body.value(7), QByteArray(disposition).replace("\r\n ", " ") + '\r');
    QVERIFY(assembled.contains(type + "\r\n"));
    QVERIFY(assembled.contains(disposition + "\r\n"));
}

void tst_MailMessage::unreadableAttachment_data()
{
    QTest::addColumn<QString>("bad");
    QTest::newRow("missing file") << QStringLiteral(TOVI_TEST_DATA "/no such file.bin");
    QTest::newRow("folder") << QStringLiteral(TOVI_TEST_DATA);
}

// Both a missing file and a folder have to end in an Error that names the path, so that the user
// can tell which attachment is at fault.
void tst_MailMessage::unreadableAttachment()
{
    QFETCH(QString, bad);
    mail::PostMessage input = message(u"T"_s, u"S"_s, {u"x"_s});
    // The good file first: its events must not have been raised when the bad one fails.
    input.Attachments = {kSample, bad};
    QStringList events;
    try {
        mail::AssembleMessage(
            input, kTime, kIdPart,
            {[&](const QString &p) { events << p; }, [&](const QString &p) { events << p; }});
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), u"ファイル "_s + bad + u" は開けません"_s);
    }
    QVERIFY(events.isEmpty());
}

void tst_MailMessage::mailDate_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("east of utc") << kTime << QByteArray("Sun, 20 Dec 2026 08:50:40 +0900");
    // The day has no leading zero but minutes and seconds do, and the offset of minus 12,600
    // seconds must come out as -0330, hours and minutes, not as a decimal fraction.
    QTest::newRow("west, half hour, one-digit day")
        << QDateTime(QDate(2025, 3, 4), QTime(23, 5, 9), QTimeZone(-(3 * 3600 + 30 * 60)))
        << QByteArray("Tue, 4 Mar 2025 23:05:09 -0330");
    QTest::newRow("utc") << QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0), QTimeZone(0))
                         << QByteArray("Thu, 29 Feb 2024 00:00:00 +0000");
}

void tst_MailMessage::mailDate()
{
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, text);
    QCOMPARE(mail::MailDate(time), text);
}

void tst_MailMessage::messageIdDomain_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("address") << u"a@mail.example.jp"_s
                             << QByteArray("Message-ID: <k1x9.1.abc@mail.example.jp>");
    // A quoted local part may contain an at sign, so the domain is what follows the last one.
    QTest::newRow("last at sign") << u"\"x@y\"@host.test"_s
                                  << QByteArray("Message-ID: <k1x9.1.abc@host.test>");
    QTest::newRow("no domain") << u"taro"_s << QByteArray("Message-ID: <k1x9.1.abc@localhost>");
    // A ">" in the domain would close the Message-ID too early, so such an address is treated like
    // one with no domain.
    QTest::newRow("closing bracket") << u"a@b>c"_s << QByteArray("Message-ID: <k1x9.1.abc@localhost>");
}

void tst_MailMessage::messageIdDomain()
{
    QFETCH(QString, from);
    QFETCH(QByteArray, line);
    mail::PostMessage input = message(u"T"_s, u"S"_s, {});
    input.FromAddress = from;
    QCOMPARE(mail::AssembleMessage(input, kTime, kIdPart).FinalHeader.value(4), line);
}

// Two calls in direct succession have to differ, so the clock alone is not enough. The characters
// are limited to digits, small letters and dots, which can stand before the "@" of a Message-ID
// without quoting.
void tst_MailMessage::messageIdPartsDiffer()
{
    const QByteArray first = mail::NewMessageIdPart();
    const QByteArray second = mail::NewMessageIdPart();
    QVERIFY(first != second);
    for (const QByteArray &part : {first, second})
        for (char c : part)
            QVERIFY2((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.', part.constData());
}

void tst_MailMessage::readBackByPythonsMailParser()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"見積 ｶﾞｲﾄﾞ.dat"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a NUL, at which a plain literal would end.
    // The lone dot between line breaks must come back unchanged, as the attachment travels in
    // base64.
    f.write(QByteArray("\x00\xff\r\n.\r\nbinary", 13));
    f.close();

    mail::PostMessage input =
        message(u"山田 太郎"_s, u"会議の件 ｶﾞｲﾄﾞ"_s, {u"本日は晴天なり。"_s, u".始め"_s, u"abc 漢字 def"_s});
    input.Attachments = {path};
    mail::AssembledMessage out = mail::AssembleMessage(input, kTime, kIdPart);
    // Changes the list in place. It has to run before the join, since the name and the subject are
    // still eight-bit until then and the check for seven bits would fail.
    mail::ConvertMailHeader(out.FinalHeader);
    const QByteArray wire = out.FinalHeader.join("\r\n") + "\r\n\r\n" + out.Body;
    for (char c : wire)
        QVERIFY(quint8(c) < 0x80);

    // Debian's own interpreter: the one first on PATH may be another. The body is read back
    // as the receiving server would un-stuff it.
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {u"-c"_s,
                  u"import sys\n"
                  "from email import message_from_bytes, utils\n"
                  "from email.header import decode_header, make_header\n"
                  "raw = sys.stdin.buffer.read().replace(b'\\r\\n..', b'\\r\\n.')\n"
                  "m = message_from_bytes(raw)\n"
                  "h = lambda v: str(make_header(decode_header(v)))\n"
                  "text, att = m.get_payload()\n"
                  "out = [h(m['Subject']), utils.parseaddr(h(m['From']))[0],\n"
                  "       text.get_content_charset(), text.get_payload(decode=True).decode('iso-2022-jp'),\n"
                  "       att.get_filename(), h(att.get_param('name')), att.get_payload(decode=True).hex()]\n"
                  "sys.stdout.buffer.write('|'.join(out).encode())\n"_s});
    QVERIFY(python.waitForStarted());
    python.write(wire);
    // The script reads its input to the end, so it would wait forever if the channel stayed open.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished());
    QCOMPARE(python.readAllStandardError(), QByteArray());
    QCOMPARE(python.exitCode(), 0);
    const QStringList fields = QString::fromUtf8(python.readAllStandardOutput()).split(u'|');
    // The half-width letters come back widened in the subject and in name=, but unchanged from
    // filename*. The text has no line break at its end because the last one belongs to the
    // boundary that follows.
    QCOMPARE(fields,
             QString(u"会議の件 ガイド|山田 太郎|iso-2022-jp|本日は晴天なり。\r\n.始め\r\nabc 漢字 def|"
                     u"見積 ｶﾞｲﾄﾞ.dat|見積 ガイド.dat|00ff0d0a2e0d0a62696e617279"_s)
                 .split(u'|'));
}

// Nothing here needs a window, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_MailMessage)
#include "tst_mailmessage.moc"
