/*
 * Checks that composeInstruction joins six text fields into one typesetting instruction. Each data
 * row supplies the fields and the complete expected string, and the test packs the fields into an
 * InstructionFields and compares the result. No widget is involved, so the test runs without an
 * application object.
 */
#include "markup/instruction.h"

#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

class tst_Instruction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compose_data();
    void compose();
};

void tst_Instruction::compose_data()
{
    QTest::addColumn<QString>("typeface");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("deformation");
    QTest::addColumn<QString>("letterSpacing");
    // Line spacing and same below bring their own leading slash, so an empty one leaves no trace
    // in the result. The four fields before them sit between fixed labels and slashes that stay
    // even when the field is empty.
    QTest::addColumn<QString>("lineSpacing");
    QTest::addColumn<QString>("sameBelow");
    QTest::addColumn<QString>("expected");

    QTest::newRow("start values") << u""_s << u""_s << u"正体"_s << u""_s << u""_s << u""_s
                                  << u"書体:/級数:Q/正体/字送り:"_s;
    QTest::newRow("every field set")
        << u"ゴナB"_s << u"13"_s << u"長体1"_s << u"ベタ"_s << u"/行送り:20H"_s << u"/「[     ]は以下同じ」"_s
        << u"書体:ゴナB/級数:13Q/長体1/字送り:ベタ/行送り:20H/「[     ]は以下同じ」"_s;
    QTest::newRow("every field empty: the fixed pieces stay")
        << u""_s << u""_s << u""_s << u""_s << u""_s << u""_s << u"書体:/級数:Q//字送り:"_s;
    QTest::newRow("line spacing without same below")
        << u"LM-NKL"_s << u"100"_s << u"平3右斜3"_s << u"100H"_s << u"/行送り:ツメツメ"_s << u""_s
        << u"書体:LM-NKL/級数:100Q/平3右斜3/字送り:100H/行送り:ツメツメ"_s;
    QTest::newRow("same below without line spacing")
        << u"UM"_s << u"6"_s << u"正体"_s << u"ツメ"_s << u""_s << u"/「[     ]は以下同じ」"_s
        << u"書体:UM/級数:6Q/正体/字送り:ツメ/「[     ]は以下同じ」"_s;
    QTest::newRow("typed text goes in untrimmed")
        << u" ゴナ B "_s << u"13.5"_s << u"斜体 15度"_s << u"2H "_s << u""_s << u""_s
        << u"書体: ゴナ B /級数:13.5Q/斜体 15度/字送り:2H "_s;
}

void tst_Instruction::compose()
{
    QFETCH(QString, typeface);
    QFETCH(QString, size);
    QFETCH(QString, deformation);
    QFETCH(QString, letterSpacing);
    QFETCH(QString, lineSpacing);
    QFETCH(QString, sameBelow);
    QFETCH(QString, expected);
    // The braces fill the members by position. All six are strings, so a swapped pair would still
    // compile and only the comparison would show it.
    const InstructionFields fields{typeface, size, deformation, letterSpacing, lineSpacing, sameBelow};
    QCOMPARE(composeInstruction(fields), expected);
}

QTEST_APPLESS_MAIN(tst_Instruction)
#include "tst_instruction.moc"
