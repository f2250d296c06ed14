/*
 * Checks the arithmetic that takes a two-byte Shift JIS code to its JIS code, and the two helpers
 * that join bytes into a code and split it again. Codes are 16-bit values with the first byte in
 * the high half. The conversion table is read through CodeToBytes, so a fault there would show in
 * sjisToJis as well; its own table tells the two apart.
 */
#include "mail/jisutil.h"

#include <QTest>

using namespace tovi;

class tst_JISUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sjisToJis_data();
    void sjisToJis();
    void makeCharCode_data();
    void makeCharCode();
    void codeToBytes_data();
    void codeToBytes();
};

void tst_JISUtil::sjisToJis_data()
{
    // Row values must have exactly the column's type, hence the u suffix on the codes; the test
    // slot narrows them to quint16.
    QTest::addColumn<uint>("sjis");
    QTest::addColumn<QByteArray>("jis");
    QTest::newRow("あ") << 0x82A0u << QByteArray("\x24\x22");
    QTest::newRow("ア") << 0x8341u << QByteArray("\x25\x22");
    QTest::newRow("ー") << 0x815Bu << QByteArray("\x21\x3C");
    QTest::newRow("。") << 0x8142u << QByteArray("\x21\x23");
    QTest::newRow("漢") << 0x8ABFu << QByteArray("\x34\x41");
    QTest::newRow("日") << 0x93FAu << QByteArray("\x46\x7C");
    QTest::newRow("① keeps its vendor row") << 0x8740u << QByteArray("\x2D\x21");
    // Either side of each bend in the arithmetic: the gap at 0x7F, the row change at 0x9F,
    // the jump of lead bytes from 0x9F to 0xE0.
    QTest::newRow("first character") << 0x8140u << QByteArray("\x21\x21");
    // Below the gap the second JIS byte is the trail byte less 0x1F (7E gives 5F); from 80 it is
    // less 0x20 (80 gives 60), so the sequence goes on without a hole.
    QTest::newRow("second byte 0x7E") << 0x817Eu << QByteArray("\x21\x5F");
    QTest::newRow("second byte 0x80") << 0x8180u << QByteArray("\x21\x60");
    QTest::newRow("second byte 0x9E ends an odd row") << 0x819Eu << QByteArray("\x21\x7E");
    // From 9F the row goes up by one and the second byte starts again at 21: 9F - 7E = 21.
    QTest::newRow("second byte 0x9F starts an even row") << 0x819Fu << QByteArray("\x22\x21");
    QTest::newRow("second byte 0xFC") << 0x81FCu << QByteArray("\x22\x7E");
    QTest::newRow("亜 first kanji") << 0x889Fu << QByteArray("\x30\x21");
    QTest::newRow("滌 last before the lead byte gap") << 0x9FFCu << QByteArray("\x5E\x7E");
    // Lead bytes A0 to DF are skipped, yet the rows run on: 9F ends with row 5E and E0 starts with
    // 5F.
    QTest::newRow("漾 lead byte 0xE0") << 0xE040u << QByteArray("\x5F\x21");
    QTest::newRow("熙 last of the standard") << 0xEAA4u << QByteArray("\x74\x26");
    // The second byte comes out as 02, below the 21 to 7E of a real character.
    QTest::newRow("lone lead byte with 0x00") << 0x8200u << QByteArray("\x24\x02");
}

void tst_JISUtil::sjisToJis()
{
    QFETCH(uint, sjis);
    QFETCH(QByteArray, jis);
    QCOMPARE(JISUtil::CodeToBytes(JISUtil::SjisToJis(quint16(sjis))), jis);
}

void tst_JISUtil::makeCharCode_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<uint>("code");
    QTest::newRow("lead and trail") << 0x82 << 0xA0 << 0x82A0u;
    QTest::newRow("zero second byte") << 0x82 << 0x00 << 0x8200u;
    // Both bytes have their top bit set, so a sign extension on the way would show.
    QTest::newRow("both high") << 0xFF << 0xFF << 0xFFFFu;
    QTest::newRow("ascii pair") << 0x41 << 0x7F << 0x417Fu;
}

void tst_JISUtil::makeCharCode()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(uint, code);
    QCOMPARE(uint(JISUtil::MakeCharCode(quint8(first), quint8(second))), code);
}

void tst_JISUtil::codeToBytes_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("high byte first") << 0x2422u << QByteArray("\x24\x22");
    // The length is needed, as the constructor would stop at the zero byte and leave one byte
    // instead of two.
    QTest::newRow("zero low byte is kept") << 0x2400u << QByteArray("\x24\x00", 2);
    QTest::newRow("zero high byte is kept") << 0x0041u << QByteArray("\x00\x41", 2);
    QTest::newRow("high bits") << 0xFA40u << QByteArray("\xFA\x40");
}

void tst_JISUtil::codeToBytes()
{
    QFETCH(uint, code);
    QFETCH(QByteArray, bytes);
    QCOMPARE(JISUtil::CodeToBytes(quint16(code)), bytes);
}

QTEST_APPLESS_MAIN(tst_JISUtil)
#include "tst_jisutil.moc"
