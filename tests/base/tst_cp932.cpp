/*
 * Checks the code page 932 functions against byte strings written out by hand: display width,
 * encoding with its report of lost characters, decoding, and the handling of malformed bytes. Most
 * tests are table driven: a slot ending in _data fills rows, and the slot it is named after
 * fetches them by column name, so names and types must agree on both sides. One test instead walks
 * the double-byte range, using the decoder to find which codes exist and the encoder to bring them
 * back.
 */
#include "base/cp932.h"

#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

class tst_Cp932 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widths_data();
    void widths();
    void jisForms_data();
    void jisForms();
    void tableRoundTrip();
    void bestFitForms();
    void invalidBytes_data();
    void invalidBytes();
};

void tst_Cp932::widths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");
    // The number of characters that have no code and are written as "?". Zero means the text is
    // held completely, though it may still read back as a different, related character.
    QTest::addColumn<int>("unheld");
    QTest::newRow("ascii") << u"Ab1~\\"_s << 5 << QByteArray("Ab1~\\") << u"Ab1~\\"_s << 0;
    QTest::newRow("hiragana") << u"あ"_s << 2 << QByteArray("\x82\xA0") << u"あ"_s << 0;
    QTest::newRow("kanji") << u"漢字"_s << 4 << QByteArray("\x8A\xBF\x8E\x9A") << u"漢字"_s << 0;
    QTest::newRow("half-width katakana") << u"ｱｲ"_s << 2 << QByteArray("\xB1\xB2") << u"ｱｲ"_s << 0;
    QTest::newRow("circled digits of the NEC row") << u"①⑳"_s << 4 << QByteArray("\x87\x40\x87\x53") << u"①⑳"_s << 0;
    QTest::newRow("squares and marks") << u"□■"_s << 4 << QByteArray("\x81\xA0\x81\xA1") << u"□■"_s << 0;
    QTest::newRow("CR LF") << u"\r\n"_s << 2 << QByteArray("\r\n") << u"\r\n"_s << 0;
    // This kanji is expected in the IBM extension range, so the encoder has to choose those bytes.
    QTest::newRow("IBM extension kanji") << u"髙"_s << 2 << QByteArray("\xFB\xFC") << u"髙"_s << 0;
    // The character is a surrogate pair in UTF-16, yet it counts as one: width 2, a single "?" and
    // one loss, not two.
    QTest::newRow("wide outside the table") << u"𠮷"_s << 2 << QByteArray("?") << u"?"_s << 1;
    QTest::newRow("narrow outside the table") << u"\u0101"_s << 1 << QByteArray("?") << u"?"_s << 1;
    QTest::newRow("no-break space has no stand-in") << u"\u00A0"_s << 1 << QByteArray("?") << u"?"_s << 1;
    QTest::newRow("emoji") << u"😀"_s << 2 << QByteArray("?") << u"?"_s << 1;
    QTest::newRow("hangul syllable") << u"한"_s << 2 << QByteArray("?") << u"?"_s << 1;
    QTest::newRow("yen sign is the backslash byte") << u"\u00A5"_s << 1 << QByteArray("\x5C") << u"\\"_s << 0;
    // The width is 4 for "dash", 2 + 2 for the dashes, 1 for the yen sign and 3 for "100", so 12.
    // The last bytes are split into two literals because a hex escape would otherwise swallow the
    // digits of "100".
    QTest::newRow("em dashes count two each")
        << u"dash\u2014\u2014\u00A5100"_s << 12 << QByteArray("dash\x81\x5C\x81\x5C\x5C" "100")
        << u"dash\u2015\u2015\\100"_s << 0;
    QTest::newRow("accented Latin becomes ASCII") << u"café Ñ"_s << 6 << QByteArray("cafe N") << u"cafe N"_s << 0;
    QTest::newRow("guillemets become double angles") << u"«»"_s << 4 << QByteArray("\x81\xE1\x81\xE2") << u"≪≫"_s << 0;
    QTest::newRow("micro sign becomes mu") << u"\u00B5"_s << 2 << QByteArray("\x83\xCA") << u"\u03BC"_s << 0;
    QTest::newRow("single bytes Windows reads")
        << u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"_s << 5 << QByteArray("\x80\xA0\xFD\xFE\xFF")
        << u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"_s << 0;
    // The width is 1 + 1 + 2 + 2 + 2 = 8, but only 6 bytes come out, because each wide character
    // that is lost shrinks to one "?". Width and byte count may differ only in such rows.
    QTest::newRow("counts each character that became ?")
        << u"\u00A51😀𠮷\u2014"_s << 8 << QByteArray("\x5C" "1??\x81\x5C") << u"\\1??\u2015"_s << 2;
}

void tst_Cp932::widths()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);
    QFETCH(int, unheld);
    QCOMPARE(cp932::width(text), width);
    // Starts at a value no row expects, so an encode that left the count untouched would be
    // noticed.
    qsizetype count = -1;
    QCOMPARE(cp932::encode(text, &count), bytes);
    QCOMPARE(count, qsizetype(unheld));
    // Starts as the opposite of the expected result, so the check below passes only if encode
    // really sets the flag.
    bool lossless = unheld != 0;
    QCOMPARE(cp932::encode(text, &lossless), bytes);
    QCOMPARE(lossless, unheld == 0);
    QCOMPARE(cp932::decode(bytes), readBack);
    // What the editor counts is what the export writes.
    if (unheld == 0) QCOMPARE(width, int(bytes.size()));
}

void tst_Cp932::jisForms_data()
{
    // The JIS reading of a code, which text from other systems carries, and the Windows one.
    QTest::addColumn<QString>("jis");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("windows");
    QTest::newRow("0x5C yen sign") << u"\u00A5"_s << QByteArray("\x5C") << u"\\"_s;
    QTest::newRow("0x7E overline") << u"\u203E"_s << QByteArray("~") << u"~"_s;
    QTest::newRow("0x815C em dash") << u"\u2014"_s << QByteArray("\x81\x5C") << u"\u2015"_s;
    QTest::newRow("0x8160 wave dash") << u"\u301C"_s << QByteArray("\x81\x60") << u"\uFF5E"_s;
    QTest::newRow("0x8161 double vertical line") << u"\u2016"_s << QByteArray("\x81\x61") << u"\u2225"_s;
    QTest::newRow("0x817C minus sign") << u"\u2212"_s << QByteArray("\x81\x7C") << u"\uFF0D"_s;
    QTest::newRow("0x8191 cent sign") << u"\u00A2"_s << QByteArray("\x81\x91") << u"\uFFE0"_s;
    QTest::newRow("0x8192 pound sign") << u"\u00A3"_s << QByteArray("\x81\x92") << u"\uFFE1"_s;
    QTest::newRow("0x81CA not sign") << u"\u00AC"_s << QByteArray("\x81\xCA") << u"\uFFE2"_s;
}

void tst_Cp932::jisForms()
{
    QFETCH(QString, jis);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, windows);
    QCOMPARE(cp932::encode(jis), bytes);
    QCOMPARE(cp932::encode(windows), bytes);
    QCOMPARE(cp932::decode(bytes), windows);
    QCOMPARE(cp932::charWidth(jis[0].unicode()), int(bytes.size()));
    // Only the Windows reading owns the bytes; the rich-text writer keeps the other as \uN.
    QCOMPARE(cp932::encodeChar(windows[0].unicode()), bytes);
    // encodeChar is strict where encode is lenient: for the JIS character it gives no bytes, while
    // encode above accepted the same character.
    QCOMPARE(cp932::encodeChar(jis[0].unicode()), QByteArray());
}

void tst_Cp932::tableRoundTrip()
{
    // Every assigned double-byte code decodes to a character whose encoding has the same width,
    // and the characters of JIS rows 1–84 come back to the very same bytes.
    int assigned = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp932::isLeadByte(quint8(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // 0x7F is never a trail byte in Shift JIS, although it lies inside the range being
            // walked.
            if (trail == 0x7F) continue;
            const char raw[2] = {char(lead), char(trail)};
            const QByteArray in(raw, 2);
            const QString s = cp932::decode(in);
            // An unassigned pair decodes to one replacement character, which is how the walk tells
            // gaps from real codes.
            if (s == u"\uFFFD"_s) continue;
            ++assigned;
            QCOMPARE(s.size(), 1);
            QCOMPARE(cp932::charWidth(s[0].unicode()), 2);
            // The remaining lead bytes include codes for characters that also exist elsewhere. For
            // example, 0x879A decodes to ∵, which is encoded as 0x81E6, so those codes are checked
            // for width only.
            if (lead <= 0x84 || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA))
                QCOMPARE(cp932::encode(s), in);
        }
    }
    // Without this floor, a decoder that rejected everything would skip every pass of the loop and
    // the test would still succeed.
    QVERIFY2(assigned > 7900, qPrintable(QString::number(assigned)));
}

void tst_Cp932::bestFitForms()
{
    // The Microsoft table puts U+FF5E at 0x8160; the wave dash typed elsewhere lands there too.
    QCOMPARE(cp932::encode(u"〜"_s), QByteArray("\x81\x60"));
    QCOMPARE(cp932::decode("\x81\x60"), u"～"_s);
    QCOMPARE(cp932::encode(u"−"_s), QByteArray("\x81\x7C"));
    // Characters with both an NEC and an IBM form are written in one form.
    QCOMPARE(cp932::encode(u"∵"_s), QByteArray("\x81\xE6"));
    // Of the two places that hold this numeral, the encoder must choose the IBM one, whereas ∵
    // above goes to the JIS row.
    QCOMPARE(cp932::encode(u"ⅰ"_s), QByteArray("\xFA\x40"));
}

void tst_Cp932::invalidBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("lead byte at the end") << QByteArray("a\x82") << u"a\uFFFD"_s;
    // The byte after a broken lead byte is not swallowed: the line feed survives, so damage cannot
    // join two lines.
    QTest::newRow("lead byte before a control") << QByteArray("\x82\nb") << u"\uFFFD\nb"_s;
    // Here both bytes have the shape of a pair, so they are consumed together and give one
    // replacement character before the "z".
    QTest::newRow("unassigned pair") << QByteArray("\x85\x40z") << u"\uFFFDz"_s;
}

void tst_Cp932::invalidBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(cp932::decode(bytes), text);
}

// No widgets are needed, so this main runs without a GUI application. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_Cp932)
#include "tst_cp932.moc"
