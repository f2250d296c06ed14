/*
 * Checks what is done to a mail before it is sent: finding the characters ISO-2022-JP cannot carry
 * and wording the question about them, encoding header lines and whole messages in UTF-8, and
 * telling addresses from other text. Data tables drive the small functions. The message tests
 * build their input with utf8Message and pass it through AssembleMessage with a fixed time and id,
 * so that the resulting bytes can be foretold. One of them has Python's mail parser read the
 * finished message back, as a reader that shares none of this code. The tests share only
 * constants, so their order does not matter.
 */
#include "mail/headerencoding.h"
#include "mail/mailmessage.h"
#include "mail/presend.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace tovi;
using namespace Qt::StringLiterals;

// Lets the list travel in a test data column, as describe_data needs. The macro has to stand at
// global scope, outside the namespaces.
Q_DECLARE_METATYPE(QList<tovi::mail::Unsendable>)

namespace {

const QDateTime kTime(QDate(2026, 12, 20), QTime(8, 50, 40), QTimeZone(9 * 3600));
// Becomes the left part of the Message-ID; the right part, example.com, is the domain of the
// sender set in utf8Message and not that of the recipient, example.org.
const QByteArray kIdPart = "k1x9.1.abc";
const QByteArray kBoundary = "====================545358:50:40====";

// 37 characters of three UTF-8 bytes each.
const QString kLongRun = u"日本国民は正当に選挙された国会における代表者を通じて行動し我らと我らの子孫"_s;

// "line:character" for each entry, blank-separated.
QString listed(const QList<mail::Unsendable> &found)
{
    QStringList parts;
    for (const mail::Unsendable &u : found) {
        const auto c = QChar::fromUcs4(u.character); // fromUcs4 of a string drops a U+FEFF
        parts << QString::number(u.line) + u':' + QStringView(c).toString();
    }
    return parts.join(u' ');
}

// Only the fields that vary between tests are parameters. The sender's domain and LocalProgram
// come back in the Message-ID and X-Mailer lines of commonHeader, so the two functions have to be
// changed together.
mail::PostMessage utf8Message(const QString &name, const QString &subject, const QStringList &body)
{
    mail::PostMessage m;
    m.FromAddress = u"taro@example.com"_s;
    m.FromName = name;
    m.Subject = subject;
    m.ToAddress = {u"hanako@example.org"_s};
    m.Body = body;
    m.LocalProgram = u"vuriDuze"_s;
    m.Charset = mail::MailCharset::Utf8;
    return m;
}

QList<QByteArray> commonHeader(const QByteArray &from, const QByteArray &subject)
{
    return {"From: " + from,
            "To: hanako@example.org",
            "Subject: " + subject,
            "Date: Sun, 20 Dec 2026 08:50:40 +0900",
            "Message-ID: <k1x9.1.abc@example.com>",
            "X-Mailer: vuriDuze",
            "Mime-Version: 1.0"};
}

} // namespace

class tst_PreSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bodyCharacters_data();
    void bodyCharacters();
    void headerText();
    void describe_data();
    void describe();
    void utf8HeaderLine_data();
    void utf8HeaderLine();
    void utf8Words();
    void utf8MessageWithoutAttachments();
    void utf8Multipart();
    void convertMailHeaderLeavesUtf8HeaderAlone();
    void utf8MessageReadBackByPython();
    void address_data();
    void address();
};

// Each row gives the body's lines and the entries expected from them in listed form. Body lines
// are counted from 1, and an empty expected string means that ISO-2022-JP carries the whole text.
void tst_PreSend::bodyCharacters_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    QTest::newRow("① and 髙 listed with their lines")
        << QStringList{u"本文です。"_s, u""_s, u"①を参照"_s, u"abc"_s, u"髙橋さん"_s} << u"3:① 5:髙"_s;
    QTest::newRow("NEC row 13") << QStringList{u"①⑳Ⅰ㈱№㍻㎝∮"_s} << u"1:① 1:⑳ 1:Ⅰ 1:㈱ 1:№ 1:㍻ 1:㎝ 1:∮"_s;
    QTest::newRow("NEC-selected and IBM extensions")
        << QStringList{u"髙﨑﨔纊ⅰ￤"_s} << u"1:髙 1:﨑 1:﨔 1:纊 1:ⅰ 1:￤"_s;
    // ∵ and ￢ have copies in the vendor rows, but their own codes are JIS X 0208.
    QTest::newRow("characters with vendor copies that JIS X 0208 holds") << QStringList{u"∵≒￢∩"_s} << u""_s;
    QTest::newRow("user-defined characters") << QStringList{u"a\uE000b\uE757"_s} << u"1:\uE000 1:\uE757"_s;
    QTest::newRow("outside code page 932") << QStringList{u"𠮷野家😀한"_s} << u"1:𠮷 1:😀 1:한"_s;
    QTest::newRow("look-alikes that change the character")
        << QStringList{u"café ¥100 «µ·» ゔ"_s} << u"1:é 1:¥ 1:« 1:µ 1:· 1:» 1:ゔ"_s;
    QTest::newRow("single bytes that go out 8-bit")
        << QStringList{u"\u0080\uF8F0"_s} << u"1:\u0080 1:\uF8F0"_s;
    // ESC would switch the character set of the stream, NUL is no text; the encoder leaves
    // them out. Tabs and line breaks go.
    QTest::newRow("control characters")
        << QStringList{u"a\u001bb"_s + QChar(0) + u"c\u007f\td\u0085\r\n"_s} << u"1:\u001b 1:\u0000 1:\u007f 1:\u0085"_s;
    QTest::newRow("byte-order mark") << QStringList{u"\uFEFFあ"_s} << u"1:\uFEFF"_s;
    QTest::newRow("half-width katakana are widened, not listed") << QStringList{u"ｶﾞｲﾄﾞ ﾊﾟﾝ ｰ｡ﾞ"_s} << u""_s;
    QTest::newRow("ascii, kanji, kana and JIS symbols")
        << QStringList{u"abc ~\\ 漢字かなカナ、。「」〓※★ΑАα─"_s, u"\t"_s} << u""_s;
    // Text typed on other systems: their JIS X 0208 reading is the character.
    QTest::newRow("JIS readings of the dashes and signs") << QStringList{u"〜−‖—¢£¬"_s} << u""_s;
    QTest::newRow("Windows readings of the same codes") << QStringList{u"～－∥―￠￡"_s} << u""_s;
    QTest::newRow("one entry per occurrence") << QStringList{u"①あ①"_s, u"髙①"_s} << u"1:① 1:① 2:髙 2:①"_s;
    // A high surrogate followed by x has no partner, so it is reported as the replacement
    // character U+FFFD; the x after it is not listed.
    QTest::newRow("unpaired surrogate") << QStringList{QString(QChar(0xD842)) + u"x"_s} << u"1:\uFFFD"_s;
    QTest::newRow("no lines") << QStringList{} << u""_s;
}

void tst_PreSend::bodyCharacters()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    QCOMPARE(listed(mail::charactersIso2022JpCannotCarry(lines)), expected);
}

void tst_PreSend::headerText()
{
    // The overload for a single string takes the line number from the caller; 0 marks header text,
    // which describeUnsendable shows as ヘッダー. Half-width katakana pass here as in the body.
    QCOMPARE(listed(mail::charactersIso2022JpCannotCarry(u"Re: ①の件 ｶﾞｲﾄﾞ 髙"_s, 0)), u"0:① 0:髙"_s);
    QCOMPARE(listed(mail::charactersIso2022JpCannotCarry(u"田中 一郎 <tanaka@example.jp>"_s, 0)), u""_s);
    // A line break typed into a field goes as a blank.
    QCOMPARE(listed(mail::charactersIso2022JpCannotCarry(u"a@b\r\nRCPT"_s, 0)), u""_s);
}

void tst_PreSend::describe_data()
{
    QTest::addColumn<QList<mail::Unsendable>>("characters");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << QList<mail::Unsendable>{} << QString();
    QTest::newRow("two lines") << QList<mail::Unsendable>{{3, U'①'}, {5, U'髙'}}
                               << u"ISO-2022-JP で送れない文字があります:\n"
                                  u"  3 行目: ①\n"
                                  u"  5 行目: 髙\n"
                                  u"UTF-8 で送りますか？"_s;
    QTest::newRow("header, and each character once per line")
        << QList<mail::Unsendable>{{0, U'①'}, {2, U'㈱'}, {2, U'𠮷'}, {2, U'㈱'}, {12, U'﨑'}}
        << u"ISO-2022-JP で送れない文字があります:\n"
           u"  ヘッダー: ①\n"
           u"  2 行目: ㈱𠮷\n"
           u"  12 行目: 﨑\n"
           u"UTF-8 で送りますか？"_s;
    QTest::newRow("characters without a visible form by their code")
        << QList<mail::Unsendable>{{1, U'\u001b'}, {1, U'\uFEFF'}, {2, U'\u00A0'}, {2, U'①'}, {2, U'\u0000'}}
        << u"ISO-2022-JP で送れない文字があります:\n"
           u"  1 行目: [U+001B][U+FEFF]\n"
           u"  2 行目: [U+00A0]①[U+0000]\n"
           u"UTF-8 で送りますか？"_s;
    QList<mail::Unsendable> many;
    for (int line = 1; line <= 22; ++line)
        many.append({line, U'①'});
    many.append({22, U'②'});
    QTest::newRow("20 lines, then the count of the rest")
        << many
        << u"ISO-2022-JP で送れない文字があります:\n"
           u"  1 行目: ①\n  2 行目: ①\n  3 行目: ①\n  4 行目: ①\n  5 行目: ①\n"
           u"  6 行目: ①\n  7 行目: ①\n  8 行目: ①\n  9 行目: ①\n  10 行目: ①\n"
           u"  11 行目: ①\n  12 行目: ①\n  13 行目: ①\n  14 行目: ①\n  15 行目: ①\n"
           u"  16 行目: ①\n  17 行目: ①\n  18 行目: ①\n  19 行目: ①\n  20 行目: ①\n"
           u"  …ほか 3 文字\n"
           u"UTF-8 で送りますか？"_s;
}

void tst_PreSend::describe()
{
    QFETCH(QList<mail::Unsendable>, characters);
    QFETCH(QString, text);
    QCOMPARE(mail::describeUnsendable(characters), text);
}

// The long rows turn on two limits of mail headers: 75 characters for an encoded word and 76 for a
// line. The frame =?UTF-8?B? and ?= takes 12, and Base64 turns each 3 bytes, begun or full, into 4
// characters. So beside the 9 characters of the field name 39 bytes give 9 + 12 + 52 = 73, and one
// more three-byte character would give 77. On a line of its own, 45 bytes give a word of 72, and
// 48 would give 76.
void tst_PreSend::utf8HeaderLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("ascii is untouched") << u"Subject: Hello world"_s << QByteArray("Subject: Hello world");
    QTest::newRow("japanese") << u"Subject: 会議"_s << QByteArray("Subject: =?UTF-8?B?5Lya6K2w?=");
    QTest::newRow("glued to the field name") << u"Subject:あ"_s << QByteArray("Subject: =?UTF-8?B?44GC?=");
    // 第1稿 and の件 both need encoding and lie side by side, so they share a word: readers drop the
    // blank between two neighbouring encoded words, and it would be lost outside. re: and draft
    // are ASCII and stay as they are.
    QTest::newRow("tokens encoded whole, the blank between them inside the word")
        << u"Subject: 第1稿 の件 re: draft"_s
        << QByteArray("Subject: =?UTF-8?B?56ysMeeovyDjga7ku7Y=?= re: draft");
    QTest::newRow("name with its address kept readable")
        << u"From: 山田 太郎<taro@example.com>"_s
        << QByteArray("From: =?UTF-8?B?5bGx55SwIOWkqumDjg==?= <taro@example.com>");
    QTest::newRow("recipient with a blank before its address")
        << u"To: 田中 一郎 <tanaka@example.jp>"_s
        << QByteArray("To: =?UTF-8?B?55Sw5LitIOS4gOmDjg==?= <tanaka@example.jp>");
    QTest::newRow("half-width katakana kept as they are")
        << u"Subject: ｶﾞｲﾄﾞ"_s << QByteArray("Subject: =?UTF-8?B?7722776e772y776E776e?=");
    QTest::newRow("vendor and supplementary characters")
        << u"Subject: ①髙𠮷"_s << QByteArray("Subject: =?UTF-8?B?4pGg6auZ8KCutw==?=");
    // 13 characters beside "Subject: " (73 in all), then 15 in each word of a line of its own.
    QTest::newRow("long subject split and folded")
        << u"Subject: "_s + kLongRun
        << QByteArray("Subject: =?UTF-8?B?5pel5pys5Zu95rCR44Gv5q2j5b2T44Gr6YG45oyZ44GV44KM44Gf?=\r\n"
                      " =?UTF-8?B?5Zu95Lya44Gr44GK44GR44KL5Luj6KGo6ICF44KS6YCa44GY44Gm6KGM5YuV?=\r\n"
                      " =?UTF-8?B?44GX5oiR44KJ44Go5oiR44KJ44Gu5a2Q5a2r?=");
    // Four bytes each: 9 (36 bytes) fit the first word, which leaves no room for a tenth.
    QTest::newRow("four-byte characters never cut")
        << u"Subject: "_s + QString(u"𠮷"_s).repeated(15)
        << QByteArray("Subject: =?UTF-8?B?8KCut/CgrrfwoK638KCut/CgrrfwoK638KCut/CgrrfwoK63?=\r\n"
                      " =?UTF-8?B?8KCut/CgrrfwoK638KCut/CgrrfwoK63?=");
    QTest::newRow("byte-order mark kept") << u"Subject: a\uFEFFb"_s << QByteArray("Subject: =?UTF-8?B?Ye+7v2I=?=");
    QTest::newRow("control characters left out")
        << u"Subject: a\u001bb"_s + QChar(0) + u" 会議\u0085"_s << QByteArray("Subject: ab =?UTF-8?B?5Lya6K2w?=");
    QTest::newRow("long ascii line folded at a blank")
        << u"To: a@example.com, b@example.com, c@example.com, d@example.com, e@example.com"_s
        << QByteArray("To: a@example.com, b@example.com, c@example.com, d@example.com,\r\n e@example.com");
}

void tst_PreSend::utf8HeaderLine()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, encoded);
    QCOMPARE(mail::EncodeUtf8HeaderLine(line), encoded);
}

void tst_PreSend::utf8Words()
{
    QCOMPARE(mail::EncodeUtf8Words(u"報告書①.txt"_s), QByteArray("=?UTF-8?B?5aCx5ZGK5pu44pGgLnR4dA==?="));
    // Without a field name the words are parted by a blank and not folded. Eleven characters are
    // 44 bytes, 60 in Base64 and 72 with the frame; a twelfth would make the word 76, so it gets
    // one of its own.
    QCOMPARE(mail::EncodeUtf8Words(QString(u"𠮷"_s).repeated(12)),
             QByteArray("=?UTF-8?B?8KCut/CgrrfwoK638KCut/CgrrfwoK638KCut/CgrrfwoK638KCut/Cgrrc=?= "
                        "=?UTF-8?B?8KCutw==?="));
}

void tst_PreSend::utf8MessageWithoutAttachments()
{
    // Each entry of Body ends in CR LF in the result, an empty one included, and the bare line
    // feed inside the third entry becomes CR LF as well.
    const mail::PostMessage input =
        utf8Message(u"山田 太郎"_s, u"①の件"_s, {u"本日は①と髙と𠮷。"_s, u""_s, u".始め\nabc"_s});
    const mail::AssembledMessage out = mail::AssembleMessage(input, kTime, kIdPart);
    QCOMPARE(out.FinalHeader,
             commonHeader("=?UTF-8?B?5bGx55SwIOWkqumDjg==?= <taro@example.com>", "=?UTF-8?B?4pGg44Gu5Lu2?=")
                 << "Content-Type: text/plain;                        charset=UTF-8"
                 << "Content-Transfer-Encoding: base64");
    // "本日は①と髙と𠮷。" CR LF CR LF ".始め" CR LF "abc" CR LF: no dot at a line's start survives Base64.
    QCOMPARE(out.Body, QByteArray("5pys5pel44Gv4pGg44Go6auZ44Go8KCut+OAgg0KDQou5aeL44KBDQphYmMNCg==\r\n"));

    // 62 bytes: one full line of 76 characters and the rest.
    const mail::AssembledMessage longer =
        mail::AssembleMessage(utf8Message(u"T"_s, u"S"_s, {QString(u"あ"_s).repeated(20)}), kTime, kIdPart);
    QCOMPARE(longer.Body,
             QByteArray("44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC44GC\r\n"
                        "44GCDQo=\r\n"));
}

void tst_PreSend::utf8Multipart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"報告書①.txt"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    mail::PostMessage input = utf8Message(u"Taro"_s, u"Files"_s, {u"会議"_s});
    input.Attachments = {path};
    const mail::AssembledMessage out = mail::AssembleMessage(input, kTime, kIdPart);
    QCOMPARE(out.FinalHeader,
             commonHeader("Taro<taro@example.com>", "Files")
                 << "Content-Type: multipart/mixed;\r\n                   boundary=\"" + kBoundary + '"');
    // The file name is written twice: as an encoded word in name, and percent-encoded in
    // filename*, where 報 is %E5%A0%B1. The last boundary alone has -- after it, which ends the
    // message.
    QCOMPARE(out.Body, "--" + kBoundary +
                           "\r\n"
                           "Content-Type: text/plain;                        charset=UTF-8\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "\r\n"
                           "5Lya6K2wDQo=\r\n"
                           "--" +
                           kBoundary +
                           "\r\n"
                           "Content-Type: application/octet-stream;\r\n          "
                           "name=\"=?UTF-8?B?5aCx5ZGK5pu44pGgLnR4dA==?=\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment;\r\n                 "
                           "filename*=UTF-8''%E5%A0%B1%E5%91%8A%E6%9B%B8%E2%91%A0.txt\r\n"
                           "\r\n"
                           "YWJj\r\n"
                           "--" +
                           kBoundary + "--\r\n");
}

void tst_PreSend::convertMailHeaderLeavesUtf8HeaderAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath(u"a.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    for (bool withAttachment : {false, true}) {
        mail::PostMessage input = utf8Message(u"山田 太郎"_s, u"Re: "_s + kLongRun + u" ①"_s, {u"x"_s});
        input.ToAddress = {u"田中 一郎 <tanaka@example.jp>, hanako@example.org, jiro@example.org"_s};
        if (withAttachment) input.Attachments = {f.fileName()};
        const QList<QByteArray> header = mail::AssembleMessage(input, kTime, kIdPart).FinalHeader;
        QList<QByteArray> converted = header;
        mail::ConvertMailHeader(converted);
        QCOMPARE(converted, header);
        QCOMPARE(header.value(0), QByteArray("From: =?UTF-8?B?5bGx55SwIOWkqumDjg==?= <taro@example.com>"));
        QCOMPARE(header.value(1), QByteArray("To: =?UTF-8?B?55Sw5LitIOS4gOmDjg==?= <tanaka@example.jp>,\r\n"
                                             " hanako@example.org, jiro@example.org"));
    }
}

void tst_PreSend::utf8MessageReadBackByPython()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"見積①髙 ｶﾞｲﾄﾞ.dat"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a NUL, at which a plain string would end.
    // The bytes include a line with a single dot, which in bare SMTP would end the mail, and a
    // byte above 0x7F.
    f.write(QByteArray("\x00\xff\r\n.\r\nbinary", 13));
    f.close();

    const QString subject = u"①髙𠮷を送る "_s + kLongRun + u" ｶﾞｲﾄﾞ"_s;
    mail::PostMessage input =
        utf8Message(u"髙橋 太郎"_s, subject, {u"本日は①と髙と𠮷。"_s, u".始め"_s, u"abc ㈱ def"_s});
    input.Attachments = {path};
    mail::AssembledMessage out = mail::AssembleMessage(input, kTime, kIdPart);
    mail::ConvertMailHeader(out.FinalHeader);
    const QByteArray head = out.FinalHeader.join("\r\n");
    // Splitting at the line feed leaves the CR on all lines but the last, so 77 allows the 76
    // characters of a line.
    for (const QByteArray &line : head.split('\n'))
        QVERIFY2(line.size() <= 77, line.constData());
    const QByteArray wire = head + "\r\n\r\n" + out.Body;
    for (char c : wire)
        QVERIFY(quint8(c) < 0x80);

    // Debian's own interpreter: the one first on PATH may be another.
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {u"-c"_s,
                  u"import sys\n"
                  "from email import message_from_bytes, utils\n"
                  "from email.header import decode_header, make_header\n"
                  "m = message_from_bytes(sys.stdin.buffer.read())\n"
                  "h = lambda v: str(make_header(decode_header(v)))\n"
                  "text, att = m.get_payload()\n"
                  "out = [h(m['Subject']), utils.parseaddr(h(m['From']))[0],\n"
                  "       text.get_content_charset(), text.get_payload(decode=True).decode('utf-8'),\n"
                  "       att.get_filename(), h(att.get_param('name')), att.get_payload(decode=True).hex()]\n"
                  "sys.stdout.buffer.write('|'.join(out).encode())\n"_s});
    QVERIFY(python.waitForStarted());
    python.write(wire);
    // The script reads standard input to its end; without this close it would wait for more and
    // waitForFinished would time out.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished());
    QCOMPARE(python.readAllStandardError(), QByteArray());
    QCOMPARE(python.exitCode(), 0);
    // The script joins seven fields with |, so none of the test's texts may contain that
    // character.
    const QStringList fields = QString::fromUtf8(python.readAllStandardOutput()).split(u'|');
    QCOMPARE(
        fields,
        (QStringList{
            u"①髙𠮷を送る 日本国民は正当に選挙された国会における代表者を通じて行動し我らと我らの子孫 ｶﾞｲﾄﾞ"_s,
            u"髙橋 太郎"_s, u"utf-8"_s, u"本日は①と髙と𠮷。\r\n.始め\r\nabc ㈱ def\r\n"_s,
            u"見積①髙 ｶﾞｲﾄﾞ.dat"_s, u"見積①髙 ｶﾞｲﾄﾞ.dat"_s, u"00ff0d0a2e0d0a62696e617279"_s}));
}

// An entry's address is the text in angle brackets if there are any, or between two colons; that
// text must hold one @ with something before it, no blank or line break, and a domain that has a
// dot inside or is localhost in whatever case. Blanks count against a plain entry but not outside
// brackets, as there they lie outside the address.
void tst_PreSend::address_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("isAddress");
    QTest::newRow("plain") << u"tanaka@example.jp"_s << true;
    QTest::newRow("name and address in brackets") << u"田中 一郎 <tanaka@example.jp>"_s << true;
    QTest::newRow("between two colons") << u"To:tanaka@example.jp:"_s << true;
    QTest::newRow("localhost") << u"user@localhost"_s << true;
    QTest::newRow("localhost in capitals") << u"<root@LocalHost>"_s << true;
    QTest::newRow("name only") << u"田中 一郎"_s << false;
    QTest::newRow("empty") << u""_s << false;
    QTest::newRow("empty brackets") << u"田中 <>"_s << false;
    QTest::newRow("no at sign") << u"tanaka.example.jp"_s << false;
    QTest::newRow("two at signs") << u"a@b@example.jp"_s << false;
    QTest::newRow("nothing before the at sign") << u"@example.jp"_s << false;
    QTest::newRow("domain without a dot") << u"tanaka@example"_s << false;
    QTest::newRow("domain ending in a dot") << u"tanaka@example."_s << false;
    QTest::newRow("blank inside the address") << u"tanaka @example.jp"_s << false;
    QTest::newRow("blank outside brackets is not the address's") << u" <tanaka@example.jp> "_s << true;
    QTest::newRow("blank around a plain address") << u"tanaka@example.jp "_s << false;
    QTest::newRow("line break") << u"a@example.jp\r\nRCPT"_s << false;
    QTest::newRow("unclosed bracket takes the rest") << u"田中 <tanaka@example.jp"_s << true;
}

void tst_PreSend::address()
{
    QFETCH(QString, entry);
    QFETCH(bool, isAddress);
    QCOMPARE(mail::isAddress(entry), isAddress);
}

// No widget is used here, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(tst_PreSend)
#include "tst_presend.moc"
