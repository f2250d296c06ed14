/*
 * Pins down, byte for byte, how code page 932 header lines become ISO-2022-JP encoded words in
 * Base64, folded with CRLF and a blank. Table slots feed one row at a time to mail::Base64Text or
 * mail::EncodeHeaderLine, and mail::ConvertMailHeader is run on a whole header at once. Expected
 * words are written out literally, so a change in where a word is cut or how kana are widened
 * shows up as a mismatch. A last round hands the encoded line to Python's mail parser, to check
 * that another decoder reads the intended text from it.
 */
#include "base/cp932.h"
#include "mail/headerencoding.h"

#include <QProcess>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// EncodeHeaderLine takes code page 932 bytes while the literals here are UTF-16, so Japanese input
// passes through this first. Rows about half-width kana, IBM extensions or a cut-off pair spell
// out the bytes instead.
QByteArray sjis(QStringView text)
{
    return cp932::encode(text);
}

// 37 characters: more than two encoded words hold.
const QString kLongRun = u"日本国民は正当に選挙された国会における代表者を通じて行動し我らと我らの子孫"_s;

// 15 characters beside "Subject: " (75 in all), 18 in a word of a line of its own, the rest.
const QByteArray kLongWord1 = "=?ISO-2022-JP?B?GyRCRnxLXDlxTDEkT0A1RXYkS0EqNXMkNSRsJD85cTJxGyhC?=";
// Three bytes of escape, 36 for the 18 characters and three to return to ASCII make 42 bytes,
// hence 56 Base64 characters. The 18 of the wrapper and the folding blank bring the line to 75.
const QByteArray kLongWord2 = "=?ISO-2022-JP?B?GyRCJEskKiQxJGtCZUk9PFQkckRMJDgkRjlURjAkNzJmJGkkSDJmGyhC?=";
// The last 4 characters: 3 + 8 + 3 = 14 bytes, padded to 20 in Base64. Each of the three words
// switches back to ASCII at its end, so it can be decoded without its neighbours.
const QByteArray kLongWord3 = "=?ISO-2022-JP?B?GyRCJGkkTjtSQjkbKEI=?=";

} // namespace

// Qt Test pairs slots by name: one ending in _data fills a table, and its partner runs once per
// row. The two slots without a table run once.
class tst_HeaderEncoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void base64_data();
    void base64();
    void encodeHeaderLine_data();
    void encodeHeaderLine();
    void overlongTokenIsCut();
    void convertMailHeader();
    void decodedByPythonsMailParser_data();
    void decodedByPythonsMailParser();
};

void tst_HeaderEncoding::base64_data()
{
    // QFETCH finds a column by this name and needs the same type, and a row value of another type
    // stops the test. Hence the explicit QByteArray around the literals.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one byte pads ==") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("two bytes pad =") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("three bytes no padding") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("four bytes") << QByteArray("foob") << QByteArray("Zm9vYg==");
    QTest::newRow("five bytes") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
    QTest::newRow("six bytes") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // 00 FF FE gives AP/+ and FB EF gives ++8=. The length 5 has to be passed, since the
    // constructor would otherwise stop at the leading zero byte.
    QTest::newRow("high and zero bytes, + and /")
        << QByteArray("\x00\xFF\xFE\xFB\xEF", 5) << QByteArray("AP/+++8=");
    QTest::newRow("a JIS buffer") << QByteArray("\x1b$B$\"\x1b(B") << QByteArray("GyRCJCIbKEI=");
    // 60 bytes make 80 characters, past the 76 that MIME allows in a Base64 line, and still no
    // break is put in. Cutting into lines is left to the caller.
    QTest::newRow("60 bytes stay on one line") << QByteArray(60, 'a') << QByteArray("YWFh").repeated(20);
}

void tst_HeaderEncoding::base64()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QCOMPARE(mail::Base64Text(bytes), text);
}

void tst_HeaderEncoding::encodeHeaderLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("empty line") << QByteArray() << QByteArray();
    QTest::newRow("ascii only is untouched")
        << QByteArray("X-Mailer: vuriDuze") << QByteArray("X-Mailer: vuriDuze");
    QTest::newRow("ascii with tabs and symbols is untouched")
        << QByteArray("Subject:\t=?x?= (re) <a@b>") << QByteArray("Subject:\t=?x?= (re) <a@b>");
    QTest::newRow("run at the end of the line")
        << sjis(u"Subject: あ") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?=");
    QTest::newRow("run then ascii") << sjis(u"Subject: 日本 abc")
                                    << QByteArray("Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= abc");
    QTest::newRow("kanji and kana") << sjis(u"Subject: 漢字かな")
                                    << QByteArray("Subject: =?ISO-2022-JP?B?GyRCNEE7eiQrJEobKEI=?=");
    // A decoder recognises an encoded word when blanks set it off, so one is added between the
    // name and '<'.
    QTest::newRow("name glued to its address gets a space")
        << sjis(u"From: 山田<a@b>") << QByteArray("From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <a@b>");
    QTest::newRow("run glued to the field name gets a space")
        << sjis(u"Subject:あ") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?=");
    // Decoders drop a blank that stands between two adjacent encoded words. Keeping 日本, the blank
    // and 語 in one word, with a switch to ASCII and back around the blank, preserves it.
    QTest::newRow("blank between two runs goes inside one word")
        << sjis(u"Subject: 日本 語") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQiAbJEI4bBsoQg==?=");
    // ISO-2022-JP has no half-width kana. B6 DE is カ with its mark, B2 is イ, C4 DE is ト with its
    // mark, so five bytes become three characters: 25 2C, 25 24, 25 49.
    QTest::newRow("half-width katakana widened with their voice marks")
        << QByteArray("Subject: \xB6\xDE\xB2\xC4\xDE")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJSwlJCVJGyhC?=");
    QTest::newRow("semi-voiced and ウ with ﾞ") << QByteArray("Subject: \xCA\xDF\xDD\xB3\xDE")
                                               << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJVElcyV0GyhC?=");
    // ッ has no voiced form, so DE becomes a character of its own, 21 2B, after 25 43.
    QTest::newRow("ﾞ after a kana that takes none stays a mark")
        << QByteArray("Subject: \xAF\xDE") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJUMhKxsoQg==?=");
    QTest::newRow("half-width signs and lone marks")
        << QByteArray("Subject: \xA1\xA2\xA3\xA4\xA5\xA6\xB0\xDE\xDF")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCISMhViFXISIhJiVyITwhKyEsGyhC?=");
    QTest::newRow("half-width kana inside a run keep it one word")
        << QByteArray("Subject: \x93\xFA\xB1\x96\x7B")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCRnwlIktcGyhC?=");
    // ⅰ, 纊, ￢, Ⅰ, 黑 from the IBM rows, then a user-defined character.
    QTest::newRow("IBM extensions moved, user-defined to 〓")
        << QByteArray("Subject: \xFA\x40\xFA\x5C\xFA\x54\xFA\x4A\xFC\x4B\xF0\x40")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCfHF5ISJMLTV8biIuGyhC?=");
    // With no second byte left, 00 takes its place: 82 00 turns into 24 02, the same pair that
    // tst_jisutil.cpp expects for this code.
    QTest::newRow("lone lead byte at the end goes with 0x00")
        << QByteArray("Subject: \x82") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJAIbKEI=?=");
    // Fifteen characters need 3 + 30 + 3 = 36 bytes, so 48 in Base64, 66 with the wrapper and 75
    // with the field name. A sixteenth would take the line to 79, so the other three characters
    // move to the next line.
    QTest::newRow("18 characters: the first word fits beside the field name")
        << sjis(u"Subject: "_s + kLongRun.first(18))
        << QByteArray("Subject: " + kLongWord1 + "\r\n =?ISO-2022-JP?B?GyRCJEskKiQxGyhC?=");
    QTest::newRow("19 characters split into two words")
        << sjis(u"Subject: "_s + kLongRun.first(19))
        << QByteArray("Subject: " + kLongWord1 + "\r\n =?ISO-2022-JP?B?GyRCJEskKiQxJGsbKEI=?=");
    QTest::newRow("long run split and folded")
        << sjis(u"Subject: "_s + kLongRun)
        << QByteArray("Subject: " + kLongWord1 + "\r\n " + kLongWord2 + "\r\n " + kLongWord3);
    // Folding at this blank would lose it on decoding. The second word therefore holds three
    // characters, the blank and the 19th: 3 + 6 + 3 + 1 + 3 + 2 + 3 = 21 bytes, 28 in Base64.
    QTest::newRow("blank at a cut stays inside a word")
        << sjis(u"Subject: "_s + kLongRun.first(18) + u' ' + kLongRun.mid(18, 1))
        << QByteArray("Subject: " + kLongWord1 + "\r\n =?ISO-2022-JP?B?GyRCJEskKiQxGyhCIBskQiRrGyhC?=");
    QTest::newRow("ascii between double-byte characters stays in the word")
        << sjis(u"Subject: 原稿（第1稿）"_s) << QByteArray("Subject: =?ISO-2022-JP?B?GyRCODY5RiFKQmgbKEIxGyRCOUYhSxsoQg==?=");
    // No blank parts Re: from 原稿, and an encoded word cannot begin inside a token, so the ASCII
    // goes into the word ahead of the first escape.
    QTest::newRow("ascii before double-byte characters in one token stays in the word")
        << sjis(u"Subject: Re:原稿"_s) << QByteArray("Subject: =?ISO-2022-JP?B?UmU6GyRCODY5RhsoQg==?=");
    // On one line this would be 77 columns. CRLF goes in front of the blank, which then starts the
    // next line, so unfolding gives back the same text.
    QTest::newRow("long ascii line folded at a blank")
        << QByteArray("To: a@example.com, b@example.com, c@example.com, d@example.com, e@example.com")
        << QByteArray("To: a@example.com, b@example.com, c@example.com, d@example.com,\r\n e@example.com");
    QTest::newRow("long ascii without blanks is not broken")
        << QByteArray("X-Id: " + QByteArray(90, 'x')) << QByteArray("X-Id: " + QByteArray(90, 'x'));
}

void tst_HeaderEncoding::encodeHeaderLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, encoded);
    const QByteArray result = mail::EncodeHeaderLine(line);
    QCOMPARE(result, encoded);
}

// Mail allows 998 bytes in a line before its CRLF. The field name and blank take 9 and leave 989
// for the token; the other 11 go to a continuation line. A token of 90, as in the last row above,
// is long but under that limit and stays whole.
void tst_HeaderEncoding::overlongTokenIsCut()
{
    const QByteArray result = mail::EncodeHeaderLine("Subject: " + QByteArray(1000, 'a'));
    QCOMPARE(result, "Subject: " + QByteArray(989, 'a') + "\r\n " + QByteArray(11, 'a'));
}

void tst_HeaderEncoding::convertMailHeader()
{
    QList<QByteArray> lines = {
        sjis(u"Subject: あ"),
        sjis(u"Subject: 日本 abc"),
        QByteArray("Content-Type: text/plain;                        charset=us-ascii"),
        QByteArray("Content-Type: text/plain; charset=us-ascii; x=\"charset=us-ascii\""),
        QByteArray("Content-Type: text/plain; charset=US-ASCII"),
        QByteArray("X-Mailer: vuriDuze"),
        QByteArray(),
        QByteArray("Mime-Version: 1.0"),
        sjis(u"To: 山田 <a@b>"),
    };
    // The list is changed in place and keeps its length and order, the empty line included. In
    // Content-Type the lower-case us-ascii parameter is replaced, while the quoted copy in x=, the
    // upper-case spelling and the run of blanks stay as they were.
    mail::ConvertMailHeader(lines);
    const QList<QByteArray> expected = {
        QByteArray("Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?="),
        QByteArray("Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= abc"),
        QByteArray("Content-Type: text/plain;                        charset=iso-2022-jp"),
        QByteArray("Content-Type: text/plain; charset=iso-2022-jp; x=\"charset=us-ascii\""),
        QByteArray("Content-Type: text/plain; charset=US-ASCII"),
        QByteArray("X-Mailer: vuriDuze"),
        QByteArray(),
        QByteArray("Mime-Version: 1.0"),
        QByteArray("To: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <a@b>"),
    };
    QCOMPARE(lines, expected);
}

void tst_HeaderEncoding::decodedByPythonsMailParser_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("decoded");
    // The expected text has a blank before '<' that the input lacks: the encoder adds it.
    QTest::newRow("name and address")
        << sjis(u"From: 山田 太郎<taro@example.com>") << u"山田 太郎 <taro@example.com>"_s;
    QTest::newRow("run then ascii") << sjis(u"Subject: 漢字かな abc") << u"漢字かな abc"_s;
    QTest::newRow("long run") << sjis(u"Subject: "_s + kLongRun) << kLongRun;
    QTest::newRow("blank at a cut") << sjis(u"Subject: "_s + kLongRun.first(18) + u' ' + kLongRun.mid(18))
                                    << kLongRun.first(18) + u' ' + kLongRun.mid(18);
    QTest::newRow("half-width katakana")
        << QByteArray("Subject: \xB6\xDE\xB2\xC4\xDE \xCA\xDF\xDD") << u"ガイド パン"_s;
}

void tst_HeaderEncoding::decodedByPythonsMailParser()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, decoded);
    const QByteArray encoded = mail::EncodeHeaderLine(line);
    for (const QByteArray &physical : encoded.split('\n')) {
        // Splitting at '\n' leaves the '\r' on each folded line, so 77 here means 76 columns.
        QVERIFY2(physical.size() <= 77, physical.constData());
        for (char c : physical)
            QVERIFY2(quint8(c) < 0x80, physical.constData());
    }
    // Debian's own interpreter: the one first on PATH may be another.
    QProcess python;
    // The script appends the blank line that ends a header, takes the first field, joins its
    // decoded pieces and writes them as UTF-8.
    python.start(u"/usr/bin/python3"_s,
                 {u"-c"_s, u"import sys\n"
                           "from email import message_from_bytes\n"
                           "from email.header import decode_header, make_header\n"
                           "m = message_from_bytes(sys.stdin.buffer.read() + b'\\r\\n\\r\\n')\n"
                           "name = m.keys()[0]\n"
                           "sys.stdout.buffer.write(str(make_header(decode_header(m[name]))).encode())\n"_s});
    QVERIFY(python.waitForStarted());
    python.write(encoded);
    // The script reads to the end of its input, so with the channel left open it would not finish.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished());
    QCOMPARE(python.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()), decoded);
}

// QProcess relies on an application object; this main creates one without a GUI.
QTEST_GUILESS_MAIN(tst_HeaderEncoding)
#include "tst_headerencoding.moc"
