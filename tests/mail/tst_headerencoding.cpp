/*
 * Checks the mail header and body encoders by three routes: exact expected bytes, a decoder from
 * elsewhere, and randomly built lines judged by rules instead of fixed answers. Input is mostly
 * Shift_JIS bytes made from literals or written out as hex; the output is split at its line breaks
 * and compared, or decoded back and compared as text. The constants at the top tie the routes
 * together: the long run of kanji and its three encoded words fix where words are cut, and the two
 * escapes are used both to build expected words and to find faults. Qt Test runs each test once
 * for every row of its _data function.
 */
#include "base/cp932.h"
#include "mail/headerencoding.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

QByteArray sjis(QStringView text)
{
    return cp932::encode(text);
}

// 37 characters: more than two encoded words hold.
const QString kLongRun = u"日本国民は正当に選挙された国会における代表者を通じて行動し我らと我らの子孫"_s;

// 15 characters beside "Subject: " (75 in all), 18 in a word of a line of its own, the rest.
const QByteArray kLongWord1 = "=?ISO-2022-JP?B?GyRCRnxLXDlxTDEkT0A1RXYkS0EqNXMkNSRsJD85cTJxGyhC?=";
// 18 characters make 36 octets of JIS, 42 with the two escapes, so 56 of Base64; with the 18
// characters of frame the word has 74. A 19th character would need 60 of Base64 and make 78, over
// the 75 a word may have.
const QByteArray kLongWord2 = "=?ISO-2022-JP?B?GyRCJEskKiQxJGtCZUk9PFQkckRMJDgkRjlURjAkNzJmJGkkSDJmGyhC?=";
// The 4 characters left of the 37 after 15 and 18.
const QByteArray kLongWord3 = "=?ISO-2022-JP?B?GyRCJGkkTjtSQjkbKEI=?=";

// Both escapes are three bytes long; transportFault relies on that when it compares three bytes at
// each ESC.
const QByteArray J = "\x1b$B"; // into JIS X 0208
const QByteArray A = "\x1b(B"; // back to ASCII

// The caller puts the escapes into jis itself. Nothing is cut here, so this suits only text that
// fits one word. The Base64 comes from Qt, not from the function under test.
QByteArray jisWord(const QByteArray &jis)
{
    return "=?ISO-2022-JP?B?" + jis.toBase64() + "?=";
}

// What is wrong with one encoded header line for transport, or nothing: every line 7-bit and
// free of control characters but the tab, within 998 characters and within 76 where it holds
// an encoded word; continuation lines start with a blank and hold more than blanks; every
// encoded word within 75 characters, its text back in ASCII at its end, with no escape but
// the two of ISO-2022-JP, and readable by a decoder.
QString transportFault(const QByteArray &encoded)
{
    // Capture 1 is the character set, capture 2 the Base64 text. The Base64 class has no question
    // mark, so a match cannot run on into the next word.
    static const QRegularExpression word(uR"(=\?(ISO-2022-JP|UTF-8)\?B\?([A-Za-z0-9+/=]*)\?=)"_s);
    // Splitting at LF leaves the CR at the end of each line but the last. One CR is taken off
    // below; a second one, or one on the last line, is then reported as a control character.
    const QList<QByteArray> lines = encoded.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r')) return u"a bare LF"_s;
            line.chop(1);
        }
        // Percent-encoded so that control and 8-bit bytes can be read in the failure message.
        const QString where = u" in line %1: "_s.arg(i) + QString::fromLatin1(line.toPercentEncoding(" =?+/"));
        // The cast matters where char is signed: there a byte such as 0x82 is negative and would
        // count as below 0x20.
        for (char c : std::as_const(line))
            if (quint8(c) >= 0x80 || (quint8(c) < 0x20 && c != '\t') || c == 0x7F) return u"a byte %1"_s.arg(quint8(c), 2, 16) + where;
        if (line.size() > 998) return u"over 998"_s + where;
        // The limit covers the whole line, with the leading blank and any text beside the word. It
        // looks for the opening characters alone, so plain text that holds them is held to 76 too.
        if (line.contains("=?") && line.size() > 76) return u"an encoded word on a line over 76"_s + where;
        // Without a leading blank a reader would take the line for a new header field.
        if (i > 0 && (line.isEmpty() || (line[0] != ' ' && line[0] != '\t'))) return u"no blank at a fold"_s + where;
        if (i > 0 && line.trimmed().isEmpty()) return u"a line of blanks"_s + where;
        // From here on the line is known to be 7-bit, so Latin-1 gives one character for each byte
        // and the captured lengths are byte counts.
        for (auto m = word.globalMatch(QString::fromLatin1(line)); m.hasNext();) {
            const auto match = m.next();
            if (match.capturedLength() > 75) return u"a word over 75"_s + where;
            const QByteArray text = QByteArray::fromBase64(match.captured(2).toLatin1());
            // A fresh stateless decoder for every word: a character split between two words is an
            // error in both, as each word has to be readable alone. ConvertInitialBom keeps a
            // leading U+FEFF as a character instead of dropping it.
            QStringDecoder decoder(match.captured(1).toLatin1().constData(),
                                   QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            const QString decoded = decoder(text);
            if (decoder.hasError()) return u"a word no decoder reads"_s + where;
            // The byte check above sees only Base64 here, so a control character inside a word
            // shows up only after decoding. The category also takes in U+0080 to U+009F.
            for (QChar c : decoded)
                if (c.category() == QChar::Other_Control && c != u'\t') return u"a control character in a word"_s + where;
            // UTF-8 has no shift states, so the escape rules below apply to ISO-2022-JP alone.
            if (match.captured(1) == u"UTF-8") continue;
            // An escape cut off by the end of the text gives fewer than three bytes and so matches
            // neither constant.
            for (qsizetype at = text.indexOf('\x1b'); at >= 0; at = text.indexOf('\x1b', at + 1))
                if (text.mid(at, 3) != J && text.mid(at, 3) != A) return u"a stray ESC in a word"_s + where;
            // If the word never returns to ASCII, the search for A gives -1, which is below lastJ
            // and is reported. A word without JIS X 0208 has lastJ at -1 and passes.
            const qsizetype lastJ = text.lastIndexOf(J);
            if (lastJ >= 0 && text.lastIndexOf(A) < lastJ) return u"a word that ends in JIS X 0208"_s + where;
        }
    }
    return {};
}

} // namespace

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
    void everyLineFitForTransport_data();
    void everyLineFitForTransport();
    void bodyLinesFolded_data();
    void bodyLinesFolded();
};

void tst_HeaderEncoding::base64_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one byte pads ==") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("two bytes pad =") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("three bytes no padding") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("four bytes") << QByteArray("foob") << QByteArray("Zm9vYg==");
    QTest::newRow("five bytes") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
    QTest::newRow("six bytes") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // The length is given because the data begins with a zero byte, where a plain literal would
    // end. 00 FF FE gives AP/+ and FB EF gives ++8=.
    QTest::newRow("high and zero bytes, + and /")
        << QByteArray("\x00\xFF\xFE\xFB\xEF", 5) << QByteArray("AP/+++8=");
    QTest::newRow("a JIS buffer") << QByteArray("\x1b$B$\"\x1b(B") << QByteArray("GyRCJCIbKEI=");
    // 60 bytes give 80 characters, past the 76 at which MIME body encoders break lines; none may
    // appear here, since folding a header is a separate step.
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
    // The text in the middle resembles an encoded word, but the line is all ASCII and passes as it
    // is, tab included.
    QTest::newRow("ascii with tabs and symbols is untouched")
        << QByteArray("Subject:\t=?x?= (re) <a@b>") << QByteArray("Subject:\t=?x?= (re) <a@b>");
    // あ is 24 22 in JIS X 0208: with its two escapes 8 octets, so 12 characters of Base64.
    QTest::newRow("run at the end of the line")
        << sjis(u"Subject: あ") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?=");
    QTest::newRow("run then ascii") << sjis(u"Subject: 日本 abc")
                                    << QByteArray("Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= abc");
    QTest::newRow("kanji and kana") << sjis(u"Subject: 漢字かな")
                                    << QByteArray("Subject: =?ISO-2022-JP?B?GyRCNEE7eiQrJEobKEI=?=");
    // An encoded word must be set off by blanks, or readers do not recognise it; hence the blank
    // that the input does not have.
    QTest::newRow("name glued to its address gets a space")
        << sjis(u"From: 山田<a@b>") << QByteArray("From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <a@b>");
    QTest::newRow("run glued to the field name gets a space")
        << sjis(u"Subject:あ") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?=");
    // Readers drop blanks between neighbouring encoded words, so a blank left outside would be
    // lost. It is written in ASCII inside the word, between an escape back and an escape forth.
    QTest::newRow("blank between two runs goes inside one word")
        << sjis(u"Subject: 日本 語") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQiAbJEI4bBsoQg==?=");
    // Five bytes become three characters: B6 DE is ガ (25 2C), B2 is イ (25 24), C4 DE is ド (25 49).
    QTest::newRow("half-width katakana widened with their voice marks")
        << QByteArray("Subject: \xB6\xDE\xB2\xC4\xDE")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJSwlJCVJGyhC?=");
    QTest::newRow("semi-voiced and ウ with ﾞ") << QByteArray("Subject: \xCA\xDF\xDD\xB3\xDE")
                                               << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJVElcyV0GyhC?=");
    QTest::newRow("ﾞ after a kana that takes none stays a mark")
        << QByteArray("Subject: \xAF\xDE") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJUMhKxsoQg==?=");
    // Nine bytes stay nine characters: neither mark follows a kana that could take it.
    QTest::newRow("half-width signs and lone marks")
        << QByteArray("Subject: \xA1\xA2\xA3\xA4\xA5\xA6\xB0\xDE\xDF")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCISMhViFXISIhJiVyITwhKyEsGyhC?=");
    // 93 FA is 日, B1 a single-byte ｱ, 96 7B is 本. Reading B1 as a lead byte would swallow 96 and
    // garble the rest.
    QTest::newRow("half-width kana inside a run keep it one word")
        << QByteArray("Subject: \x93\xFA\xB1\x96\x7B")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCRnwlIktcGyhC?=");
    // ⅰ, 纊, ￢, Ⅰ, 黑 from the IBM rows, then a user-defined character.
    QTest::newRow("IBM extensions moved, user-defined to 〓")
        << QByteArray("Subject: \xFA\x40\xFA\x5C\xFA\x54\xFA\x4A\xFC\x4B\xF0\x40")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCfHF5ISJMLTV8biIuGyhC?=");
    QTest::newRow("lone lead byte at the end goes with 0x00")
        << QByteArray("Subject: \x82") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJAIbKEI=?=");
    // One word of 18 characters has 74 and would make 83 beside the field name. The first line is
    // filled with 15 characters instead, and the other 3 go to the next.
    QTest::newRow("18 characters: the first word fits beside the field name")
        << sjis(u"Subject: "_s + kLongRun.first(18))
        << QByteArray("Subject: " + kLongWord1 + "\r\n =?ISO-2022-JP?B?GyRCJEskKiQxGyhC?=");
    QTest::newRow("19 characters split into two words")
        << sjis(u"Subject: "_s + kLongRun.first(19))
        << QByteArray("Subject: " + kLongWord1 + "\r\n =?ISO-2022-JP?B?GyRCJEskKiQxJGsbKEI=?=");
    QTest::newRow("long run split and folded")
        << sjis(u"Subject: "_s + kLongRun)
        << QByteArray("Subject: " + kLongWord1 + "\r\n " + kLongWord2 + "\r\n " + kLongWord3);
    QTest::newRow("blank at a cut stays inside a word")
        << sjis(u"Subject: "_s + kLongRun.first(18) + u' ' + kLongRun.mid(18, 1))
        << QByteArray("Subject: " + kLongWord1 + "\r\n =?ISO-2022-JP?B?GyRCJEskKiQxGyhCIBskQiRrGyhC?=");
    // The digit has no blanks around it, so ending the word there would force blanks into the
    // text. It costs two escapes inside the word instead.
    QTest::newRow("ascii between double-byte characters stays in the word")
        << sjis(u"Subject: 原稿（第1稿）"_s) << QByteArray("Subject: =?ISO-2022-JP?B?GyRCODY5RiFKQmgbKEIxGyRCOUYhSxsoQg==?=");
    // The word starts in ASCII, so it opens with the bytes of Re: and has no escape before them.
    QTest::newRow("ascii before double-byte characters in one token stays in the word")
        << sjis(u"Subject: Re:原稿"_s) << QByteArray("Subject: =?ISO-2022-JP?B?UmU6GyRCODY5RhsoQg==?=");
    // Unfolded the line has 77 characters, one over 76. The cut is at the last blank that helps,
    // which leaves 63 on the first line.
    QTest::newRow("long ascii line folded at a blank")
        << QByteArray("To: a@example.com, b@example.com, c@example.com, d@example.com, e@example.com")
        << QByteArray("To: a@example.com, b@example.com, c@example.com, d@example.com,\r\n e@example.com");
    // 96 characters are over 76 but under the hard limit of 998; a fold would need a blank that
    // the value does not have.
    QTest::newRow("long ascii without blanks is not broken")
        << QByteArray("X-Id: " + QByteArray(90, 'x')) << QByteArray("X-Id: " + QByteArray(90, 'x'));
    // The zero byte is added as a char because a literal would end at it, and the last literals
    // are split because \x01 would otherwise take the d as a hex digit. ESC goes, but its $B stays
    // as plain text.
    QTest::newRow("control characters left out")
        << QByteArray("Subject: a\x1b$Bb") + '\0' + QByteArray("c\x7f" "\x01" "d") << QByteArray("Subject: a$Bbcd");
    // Only the ESC is dropped. The (B after it is kept as two ordinary characters, so it stands in
    // the ASCII part between the two halves of the word.
    QTest::newRow("an ESC in the text never switches the word's character set")
        << sjis(u"Subject: 日本\u001b(B語") << QByteArray("Subject: " + jisWord(J + "F|K\\" + A + "(B" + J + "8l" + A));
    QTest::newRow("single bytes without a JIS character: U+0080 left out, the others 〓")
        << QByteArray("Subject: a\x80" "b\xA0\xFD\xFE\xFF") << QByteArray("Subject: " + jisWord("ab" + J + "\".\".\".\"." + A));
    // Neither CR LF before a letter nor a lone CR or LF is a fold. Dropping them keeps Bcc: inside
    // the subject, where otherwise it would begin a field of its own.
    QTest::newRow("a line break that is no fold is left out")
        << QByteArray("Subject: a\r\nBcc: x\ry\nz") << QByteArray("Subject: aBcc: xyz");
    QTest::newRow("a fold made before stays") << QByteArray("Subject: a\r\n b") << QByteArray("Subject: a\r\n b");
    // 72 characters before the word: it starts a line of its own, which takes two of the
    // three blanks; the third stays behind.
    QTest::newRow("blanks before a fold shared so that both lines fit")
        << sjis(u"Subject: "_s + QString(60, u'a') + u"   "_s + kLongRun.mid(15, 18))
        << QByteArray("Subject: " + QByteArray(60, 'a') + " \r\n  " + kLongWord2);
    // The line break goes in before both blanks and neither is removed, so unfolding gives back
    // the input.
    QTest::newRow("ascii blanks before a fold")
        << QByteArray("To: a@example.com,  b@example.com,  c@example.com,  d@example.com,  e@example.com")
        << QByteArray("To: a@example.com,  b@example.com,  c@example.com,  d@example.com,\r\n  e@example.com");
}

void tst_HeaderEncoding::encodeHeaderLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, encoded);
    const QByteArray result = mail::EncodeHeaderLine(line);
    QCOMPARE(result, encoded);
}

void tst_HeaderEncoding::overlongTokenIsCut()
{
    // 998 less the 9 characters of the field name leaves 989; the other 11 go to a second line.
    // Here the hard limit wins over keeping a token whole, at the price of a blank in it.
    const QByteArray result = mail::EncodeHeaderLine("Subject: " + QByteArray(1000, 'a'));
    QCOMPARE(result, "Subject: " + QByteArray(989, 'a') + "\r\n " + QByteArray(11, 'a'));
}

void tst_HeaderEncoding::convertMailHeader()
{
    // The rows cover more than encoding: of two charset=us-ascii in one line just the first
    // changes, the upper-case spelling stays, and the empty element does not stop the conversion
    // of the lines after it.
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
    // Works in place; the number and the order of the lines stay the same.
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
    QTest::newRow("name and address")
        << sjis(u"From: 山田 太郎<taro@example.com>") << u"山田 太郎 <taro@example.com>"_s;
    QTest::newRow("run then ascii") << sjis(u"Subject: 漢字かな abc") << u"漢字かな abc"_s;
    // The expected text has no blanks where the words were cut: the parser has to drop the folds
    // between them.
    QTest::newRow("long run") << sjis(u"Subject: "_s + kLongRun) << kLongRun;
    QTest::newRow("blank at a cut") << sjis(u"Subject: "_s + kLongRun.first(18) + u' ' + kLongRun.mid(18))
                                    << kLongRun.first(18) + u' ' + kLongRun.mid(18);
    // The widened kana come back, not the half-width ones of the input, while the blank between
    // the two runs survives.
    QTest::newRow("half-width katakana")
        << QByteArray("Subject: \xB6\xDE\xB2\xC4\xDE \xCA\xDF\xDD") << u"ガイド パン"_s;
}

void tst_HeaderEncoding::decodedByPythonsMailParser()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, decoded);
    const QByteArray encoded = mail::EncodeHeaderLine(line);
    // 77 is the limit of 76 plus the CR that splitting at LF leaves on each line but the last.
    for (const QByteArray &physical : encoded.split('\n')) {
        QVERIFY2(physical.size() <= 77, physical.constData());
        for (char c : physical)
            QVERIFY2(quint8(c) < 0x80, physical.constData());
    }
    // Debian's own interpreter: the one first on PATH may be another.
    QProcess python;
    // The script adds the line ends that close the header, takes the first field whatever its
    // name, decodes and joins its words, and writes the result as UTF-8.
    python.start(u"/usr/bin/python3"_s,
                 {u"-c"_s, u"import sys\n"
                           "from email import message_from_bytes\n"
                           "from email.header import decode_header, make_header\n"
                           "m = message_from_bytes(sys.stdin.buffer.read() + b'\\r\\n\\r\\n')\n"
                           "name = m.keys()[0]\n"
                           "sys.stdout.buffer.write(str(make_header(decode_header(m[name]))).encode())\n"_s});
    QVERIFY(python.waitForStarted());
    python.write(encoded);
    // The script reads to the end of its input; without this it would wait for more and
    // waitForFinished would time out.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished());
    // An exception in the script ends it with a code other than 0, which is caught here before its
    // output is compared.
    QCOMPARE(python.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()), decoded);
}

// Lines drawn at random from pieces that have broken lines before: blanks, runs of kanji and
// half-width katakana, control characters, single bytes without a JIS character, vendor and
// user-defined codes, long tokens; the same for UTF-8 with U+FEFF and characters outside the
// Basic Multilingual Plane. Fixed seeds, so a failure is found again.
void tst_HeaderEncoding::everyLineFitForTransport_data()
{
    QTest::addColumn<quint32>("seed");
    // Each seed is a row, so a failing one can be run alone by its name.
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
        QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed;
}

// Each round builds two lines side by side, Shift_JIS bytes for one encoder and UTF-16 text for
// the other. They share the kind of each piece, not always its content. The draws come from one
// generator, so adding, removing or reordering a pick changes every line after it for the same
// seed.
void tst_HeaderEncoding::everyLineFitForTransport()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const auto pick = [&](int n) { return int(random.bounded(n)); };
    const QByteArray kanji = sjis(kLongRun);
    for (int round = 0; round < 400; ++round) {
        QByteArray line = round % 2 ? "Subject: " : "From: ";
        QString text = u"Subject: "_s;
        for (int piece = 0, pieces = 1 + pick(14); piece < pieces; ++piece) {
            switch (pick(11)) {
            case 0: {
                const QByteArray ascii = QByteArray("abcdefghijklmnop<>@.,").left(1 + pick(20));
                line += ascii;
                text += QString::fromLatin1(ascii);
                break;
            }
            case 1: {
                const QByteArray blanks = QByteArray(" \t  ").left(1 + pick(4));
                line += blanks;
                text += QString::fromLatin1(blanks);
                break;
            }
            case 2: {
                // from is 0 to 29 and the length at most 37 - from, so the piece stays within the
                // run: from 29 it has 1 to 8 characters.
                const int from = pick(30), length = 1 + pick(int(kLongRun.size()) - from);
                // Every character of the run takes two bytes in Shift_JIS, so doubling both
                // numbers keeps the cut on a character boundary.
                line += kanji.mid(2 * from, 2 * length);
                text += kLongRun.mid(from, length);
                break;
            }
            case 3:
                line += "\xB6\xDE\xB2\xC4\xDE\xCA\xDF";
                text += u"ｶﾞｲﾄﾞﾊﾟ"_s;
                break;
            case 4: {
                // The literal holds seven bytes, the first of them zero; pick(7) stays clear of
                // the terminator. CR and LF are drawn singly, so a full line break arises only
                // when two such pieces meet.
                const char c = "\x00\x01\x1b\x7f\x0c\r\n"[pick(7)];
                line += c;
                text += QChar(char16_t(quint8(c)));
                break;
            }
            case 5:
                // The UTF-8 line gets U+FEFF here, which is counted at the end of the round.
                line += QByteArray("\x80\xA0\xFD\xFE\xFF").mid(pick(5), 1);
                text += QString(QChar(0xFEFF));
                break;
            case 6:
                line += "\x87\x40\xFA\x40\xF0\x40\xED\x40"; // ① ⅰ user-defined 纊
                // 𠮷 is a surrogate pair that must not be split between words, and U+0085 a control
                // character that transportFault rejects if it gets through.
                text += u"①𠮷\u0085"_s;
                break;
            case 7: {
                // One token in eight is drawn from up to 1100 characters, which can pass the hard
                // limit of 998; the others reach 90, enough to pass 76.
                const QByteArray token(1 + pick(pick(8) == 0 ? 1100 : 90), 'x');
                line += token;
                text += QString::fromLatin1(token);
                break;
            }
            case 8:
                line += sjis(u"山田<a@example.jp>");
                text += u"山田<a@example.jp>"_s;
                break;
            case 9:
                line += sjis(u"（第1稿）Re:");
                text += u"（第1稿）Re:😀"_s;
                break;
            default:
                line += ' ';
                text += u'\u3000';
                break;
            }
        }
        const QByteArray jis = mail::EncodeHeaderLine(line);
        const QString jisFault = transportFault(jis);
        QVERIFY2(jisFault.isEmpty(), qPrintable(jisFault + u" from "_s + QString::fromLatin1(line.toPercentEncoding(" "))));
        const QByteArray utf8 = mail::EncodeUtf8HeaderLine(text);
        const QString utf8Fault = transportFault(utf8);
        QVERIFY2(utf8Fault.isEmpty(), qPrintable(utf8Fault + u" from "_s + text));
        // Every U+FEFF arrives.
        QString decoded;
        // The words are decoded one by one, each with a new decoder. Without ConvertInitialBom a
        // U+FEFF at the start of a word would vanish in this check and make the count too small.
        static const QRegularExpression word(uR"(=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=)"_s);
        for (auto m = word.globalMatch(QString::fromLatin1(utf8)); m.hasNext();)
            decoded += QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)(
                QByteArray::fromBase64(m.next().captured(1).toLatin1()));
        QCOMPARE(decoded.count(QChar(0xFEFF)), text.count(QChar(0xFEFF)));
    }
}

void tst_HeaderEncoding::bodyLinesFolded_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("decoded"); // the lines read back and joined
    QTest::addColumn<int>("lines");
    // 17 times 37 is 629, cut to 600. A line of 998 has room for 496 two-octet characters beside
    // its two escapes, so 600 need two lines.
    const QString kanji600 = kLongRun.repeated(17).left(600);
    QTest::newRow("short paragraph stays one line") << u"本日は晴天なり。"_s << u"本日は晴天なり。"_s << 1;
    // 1,207 octets in one line.
    QTest::newRow("600 kanji") << kanji600 << kanji600 << 2;
    QString mixed;
    for (int i = 0; mixed.size() < 1500; ++i)
        mixed += u"第%1稿の原稿を送ります。 Draft %1, page %2. "_s.arg(i).arg(i * 3);
    QTest::newRow("kanji and ascii words") << mixed << mixed << 3;
    QString words;
    // The phrase has 44 characters, so the loop stops at 46 of them, 2024 in all: just over two
    // lines of 998.
    while (words.size() < 2000)
        words += u"the quick brown fox jumps over the lazy dog "_s;
    QTest::newRow("ascii words") << words << words << 3;
    QTest::newRow("ascii without a blank") << QString(2500, u'x') << QString(2500, u'x') << 3;
    // ﾞ joins its kana: 600 characters of two octets.
    QTest::newRow("half-width katakana with their marks")
        << QString(u"ｶﾞ"_s).repeated(600) << QString(u"ガ"_s).repeated(600) << 2;
    // The 496th character is where the room ends: 。 and 」 may not start the next line.
    const QString closing = kanji600.left(495) + u"。」"_s + kanji600.left(10);
    QTest::newRow("no line starts with a closing mark") << closing << closing << 2;
}

// The last loop looks at pure ASCII only: toLatin1 gives one byte for each UTF-16 unit, and toUtf8
// is as long just when all of them are ASCII. The row that mixes kanji with words is therefore
// exempt.
void tst_HeaderEncoding::bodyLinesFolded()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, decoded);
    QFETCH(int, lines);
    const QList<QByteArray> out = mail::EncodeBodyLines(sjis(paragraph));
    QCOMPARE(out.size(), lines);
    QString joined;
    for (const QByteArray &line : out) {
        QVERIFY2(line.size() <= 998, qPrintable(QString::number(line.size())));
        // ESC is the one control character allowed, as the escapes need it; no CR or LF may be
        // part of a returned line.
        for (char c : line)
            QVERIFY(quint8(c) < 0x80 && (quint8(c) >= 0x20 || c == '\x1b'));
        // Each line is ISO-2022-JP on its own: a reader that takes one line at a time reads it.
        QStringDecoder decoder("ISO-2022-JP", QStringConverter::Flag::Stateless);
        const QString text = decoder(line);
        QVERIFY(!decoder.hasError());
        // A line that enters JIS X 0208 must be back in ASCII at its end, as the next line is read
        // from a fresh state.
        QVERIFY(line.lastIndexOf(J) < line.lastIndexOf(A) || !line.contains(J));
        QVERIFY2(!text.startsWith(u'。') && !text.startsWith(u'」'), qPrintable(text.left(3)));
        joined += text;
    }
    // The lines are joined with nothing between them, so folding may neither drop a character nor
    // add one; a blank at a fold has to stay in one of the two lines.
    QCOMPARE(joined, decoded);
    // Latin text is folded between words.
    if (lines > 1 && paragraph.contains(u' ') && QStringView(paragraph).toLatin1().size() == paragraph.toUtf8().size())
        for (qsizetype i = 0; i + 1 < out.size(); ++i) QVERIFY2(out[i].endsWith(' '), out[i].right(20).constData());
}

// Gives a main without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_HeaderEncoding)
#include "tst_headerencoding.moc"
