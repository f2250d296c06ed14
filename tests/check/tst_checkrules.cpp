/*
 * Checks how CheckRules gets its values: from built-in defaults, from Settings after save, and
 * from a rules file in INI or JSON form. The file tests are table driven: a _data function
 * supplies the file's bytes and the expected result, and the test writes them to a temporary file
 * and calls readFile. A bad file has to throw an Error with an exact message and leave the rules
 * as they were. init gives each test an empty settings folder, which defaults needs in order to
 * find nothing saved.
 */
#include "base/error.h"
#include "base/settings.h"
#include "check/checkrules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

class tst_CheckRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void defaults();
    void savedAndLoaded();
    void rulesFile_data();
    void rulesFile();
    void badRulesFile_data();
    void badRulesFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_CheckRules::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    Settings::setStorageFolder(m_dir->path());
}

void tst_CheckRules::defaults()
{
    const CheckRules rules;
    QVERIFY(rules.isOn(u"nec-special"_s));
    QVERIFY(rules.isOn(u"brackets"_s));
    QVERIFY(!rules.isOn(u"period-before-bracket"_s));
    // An unknown id reads as off instead of failing, whereas a rules file that names one is
    // rejected.
    QVERIFY(!rules.isOn(u"no-such-rule"_s));
    QCOMPARE(rules.jis(), JisStandard::X0208);
    QCOMPARE(CheckRules::saved(), rules); // nothing saved yet
    QCOMPARE(checkRuleName(u"brackets"_s), u"括弧の対応"_s);
}

void tst_CheckRules::savedAndLoaded()
{
    CheckRules rules;
    rules.setOn(u"nec-special"_s, false);
    rules.setOn(u"period-before-bracket"_s, true);
    rules.setJis(JisStandard::X0213);
    rules.save();
    {
        // Reads the stored strings directly. A round trip alone would still pass if save and saved
        // agreed on a different format.
        const Settings key(u"Software\\tovi\\Check\\"_s);
        QCOMPARE(key.string(u"nec-special"_s), u"0"_s);
        QCOMPARE(key.string(u"period-before-bracket"_s), u"1"_s);
        QCOMPARE(key.string(u"JIS"_s), u"0213"_s);
    }
    QCOMPARE(CheckRules::saved(), rules);
}

void tst_CheckRules::rulesFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("on");
    QTest::addColumn<QStringList>("off");
    QTest::addColumn<bool>("jis0213");
    // Covers both comment signs, a section heading, and an equals sign with and without blanks.
    // The file does not mention brackets, which has to stay on by default.
    QTest::newRow("INI") << QByteArray("; the shop's rules\n[rules]\nnec-special = false\nperiod-before-bracket=1\n# comment\njis = 0213\n")
                         << QStringList{u"period-before-bracket"_s, u"brackets"_s} << QStringList{u"nec-special"_s} << true;
    // The carriage return must not become part of the value, no section heading is needed, and
    // TRUE counts in capitals.
    QTest::newRow("INI with CR LF") << QByteArray("emoji = 0\r\nbrackets = TRUE\r\n") << QStringList{u"brackets"_s}
                                    << QStringList{u"emoji"_s} << false;
    // JSON takes the number 0 as well as false for a rule.
    QTest::newRow("JSON") << QByteArray(R"({"nec-special": false, "period-before-bracket": true, "emoji": 0, "jis": "0213"})")
                          << QStringList{u"period-before-bracket"_s} << QStringList{u"nec-special"_s, u"emoji"_s} << true;
    // An empty file is valid and leaves the defaults alone.
    QTest::newRow("empty") << QByteArray() << QStringList{u"nec-special"_s} << QStringList{u"period-before-bracket"_s} << false;
}

void tst_CheckRules::rulesFile()
{
    QFETCH(QByteArray, text);
    const QString path = m_dir->filePath(u"rules"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing flushes the buffered bytes, so readFile sees the whole text.
    file.close();
    CheckRules rules;
    rules.readFile(path);
    QFETCH(QStringList, on);
    QFETCH(QStringList, off);
    for (const QString &id : on) QVERIFY2(rules.isOn(id), qPrintable(id));
    for (const QString &id : off) QVERIFY2(!rules.isOn(id), qPrintable(id));
    QTEST(rules.jis() == JisStandard::X0213, "jis0213");
}

void tst_CheckRules::badRulesFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown rule") << QByteArray("emoji = 1\nno-such = 1\n") << u"%1:2: no rule is called \"no-such\""_s;
    QTest::newRow("bad value") << QByteArray("brackets = yes\n") << u"%1:1: brackets takes true, false, 1 or 0, not \"yes\""_s;
    QTest::newRow("bad jis") << QByteArray("jis = 0212\n") << u"%1:1: jis takes 0208 or 0213, not \"0212\""_s;
    QTest::newRow("no equals sign") << QByteArray("brackets\n") << u"%1:1: expected rule = value, found \"brackets\""_s;
    // JSON errors give a byte and not a line; the t of tru is the 14th byte.
    QTest::newRow("broken JSON") << QByteArray("{\"brackets\": tru}") << u"%1: not valid JSON at byte 14: illegal value"_s;
    QTest::newRow("JSON list") << QByteArray("[true]") << u"%1: a JSON rules file is an object of rule names"_s;
    QTest::newRow("JSON number") << QByteArray("{\"emoji\": 2}") << u"%1: emoji takes true, false, 1 or 0, not \"2\""_s;
}

void tst_CheckRules::badRulesFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    const QString path = m_dir->filePath(u"rules"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    CheckRules rules;
    // Turned off beforehand so that the row with emoji = 1 ahead of its bad line would show up if
    // values were applied before the whole file had been read.
    rules.setOn(u"emoji"_s, false);
    try {
        rules.readFile(path);
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), message.arg(path));
    }
    // A bad file changes nothing.
    QVERIFY(!rules.isOn(u"emoji"_s));
    QVERIFY(rules.isOn(u"brackets"_s));
    try {
        rules.readFile(m_dir->filePath(u"missing"_s));
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), u"%1: cannot read the rules file"_s.arg(m_dir->filePath(u"missing"_s)));
    }
}

QTEST_MAIN(tst_CheckRules)
#include "tst_checkrules.moc"
