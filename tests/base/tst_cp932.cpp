#include "base/cp932.h"

#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

class tst_Cp932 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widths_data();
    void widths();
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
    QTest::newRow("ascii") << u"Ab1~\\"_s << 5 << QByteArray("Ab1~\\");
    QTest::newRow("hiragana") << u"あ"_s << 2 << QByteArray("\x82\xA0");
    QTest::newRow("kanji") << u"漢字"_s << 4 << QByteArray("\x8A\xBF\x8E\x9A");
    QTest::newRow("half-width katakana") << u"ｱｲ"_s << 2 << QByteArray("\xB1\xB2");
    QTest::newRow("circled digits of the NEC row") << u"①⑳"_s << 4 << QByteArray("\x87\x40\x87\x53");
    QTest::newRow("squares and marks") << u"□■"_s << 4 << QByteArray("\x81\xA0\x81\xA1");
    QTest::newRow("CR LF") << u"\r\n"_s << 2 << QByteArray("\r\n");
    QTest::newRow("IBM extension kanji") << u"髙"_s << 2 << QByteArray("\xFB\xFC");
    QTest::newRow("wide outside the table") << u"𠮷"_s << 2 << QByteArray("?");
    QTest::newRow("narrow outside the table") << u"é"_s << 1 << QByteArray("?");
    QTest::newRow("emoji") << u"😀"_s << 2 << QByteArray("?");
    QTest::newRow("hangul syllable") << u"한"_s << 2 << QByteArray("?");
}

void tst_Cp932::widths()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    QCOMPARE(cp932::width(text), width);
    bool lossless = false;
    QCOMPARE(cp932::encode(text, &lossless), bytes);
    QCOMPARE(lossless, !bytes.contains('?') || text.contains(u'?'));
    if (lossless) {
        QCOMPARE(cp932::decode(bytes), text);
        QCOMPARE(cp932::width(text), int(bytes.size()));
    }
}

void tst_Cp932::tableRoundTrip()
{
    // Every assigned double-byte code decodes to a character whose encoding has the same width,
    // and the characters of JIS rows 1–84 come back to the very same bytes.
    int assigned = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp932::isLeadByte(quint8(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char raw[2] = {char(lead), char(trail)};
            const QByteArray in(raw, 2);
            const QString s = cp932::decode(in);
            if (s == u"\uFFFD"_s) continue;
            ++assigned;
            QCOMPARE(s.size(), 1);
            QCOMPARE(cp932::charWidth(s[0].unicode()), 2);
            if (lead <= 0x84 || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA))
                QCOMPARE(cp932::encode(s), in);
        }
    }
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
    QCOMPARE(cp932::encode(u"ⅰ"_s), QByteArray("\xFA\x40"));
}

void tst_Cp932::invalidBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("lead byte at the end") << QByteArray("a\x82") << u"a\uFFFD"_s;
    QTest::newRow("lead byte before a control") << QByteArray("\x82\nb") << u"\uFFFD\nb"_s;
    QTest::newRow("unassigned pair") << QByteArray("\x85\x40z") << u"\uFFFDz"_s;
}

void tst_Cp932::invalidBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(cp932::decode(bytes), text);
}

QTEST_GUILESS_MAIN(tst_Cp932)
#include "tst_cp932.moc"
