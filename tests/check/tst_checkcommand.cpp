/*
 * Tests the --check and --proofread command lines at two levels: parse() calls parseCommandLine
 * directly, while the other tests start the built program and judge its exit code and both output
 * streams. Those tests write their input into a temporary folder, pass the folder and the
 * arguments to run(), and compare the Run it returns. Exit code 0 goes with no findings, 1 with
 * findings, and 2 with a text, rules or preferred-forms file that could not be used. The expected
 * positions are line and column, both counted from 1.
 */
#include "app/convert.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// Writes the bytes as given, so callers encode their text as UTF-8 first. The file is closed on
// return, before the program is started to read it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The code stays -1 when the program does not start, crashes or runs out of time, which matches
// none of the exit codes the tests expect.
struct Run {
    int code = -1;
    QString out, err;
};

// The program as a script runs it, in dir, with settings of its own.
Run run(const QTemporaryDir &dir, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the settings at the test's own folder, so the preferences of whoever runs the tests
    // cannot change the findings.
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    // With no display and no platform plugin chosen, the commands have to work where no window can
    // open.
    env.remove(u"DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    p.setProcessEnvironment(env);
    // Lets the tests pass bare file names, which then come back unchanged at the start of each
    // finding.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(TOVI_BINARY), arguments);
    Run r;
    // Waits up to one minute. The exit code means something only after a normal exit, so other
    // endings return the untouched Run.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// There is no shared setup: each test that needs files makes its own folder, so the tests do not
// depend on their order.
class tst_CheckCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void findingsAsLines();
    void nothingFound();
    void unreadableFileAfterTheOthers();
    void json();
    void rulesFile();
    void badRulesFile();
    void proofread();
    void proofreadJsonAndPreferredForms();
    void proofreadBadPreferredForms();
};

// Lets the enum travel through the test table as a QVariant. It has to stand before the first
// addColumn that uses the type.
Q_DECLARE_METATYPE(CommandLineAction)

void tst_CheckCommand::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineAction>("action");
    QTest::addColumn<QString>("error");
    using A = CommandLineAction;
    QTest::newRow("check") << QStringList{u"--check"_s, u"a.txt"_s} << A::Check << QString();
    // Covers both ways of giving a value, after an equals sign and as the next argument.
    QTest::newRow("rules and json") << QStringList{u"--check"_s, u"--rules=r.ini"_s, u"--format"_s, u"json"_s, u"a.txt"_s}
                                    << A::Check << QString();
    QTest::newRow("no files") << QStringList{u"--check"_s} << A::Invalid << u"no files to check"_s;
    QTest::newRow("rules without a check") << QStringList{u"--rules"_s, u"r.ini"_s, u"a.txt"_s} << A::Invalid
                                           << u"--rules is for --check"_s;
    QTest::newRow("a conversion's option") << QStringList{u"--check"_s, u"--outdir"_s, u"o"_s, u"a.txt"_s} << A::Invalid
                                           << u"--outdir is for --convert-to"_s;
    QTest::newRow("with a conversion") << QStringList{u"--check"_s, u"--convert-to"_s, u"txt"_s, u"a.txt"_s} << A::Invalid
                                       << u"--check and --convert-to go on separate command lines"_s;
    // Proofreading shares the Check action and takes --rules as well; only the proofread flag
    // tells the two apart.
    QTest::newRow("proofread") << QStringList{u"--proofread"_s, u"--rules=r.ini"_s, u"a.txt"_s} << A::Check << QString();
    QTest::newRow("check and proofread") << QStringList{u"--check"_s, u"--proofread"_s, u"a.txt"_s} << A::Invalid
                                         << u"--check and --proofread go on separate command lines"_s;
    QTest::newRow("unknown format") << QStringList{u"--check"_s, u"--format"_s, u"xml"_s, u"a.txt"_s} << A::Invalid
                                    << u"--format takes json or text"_s;
}

void tst_CheckCommand::parse()
{
    QFETCH(QStringList, arguments);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QTEST(parsed.action, "action");
    QTEST(parsed.error, "error");
    // For accepted rows the expected fields are read off the arguments themselves. A new row
    // therefore has to name a.txt as its one file and spell its rules --rules=r.ini, or these
    // comparisons fail.
    if (parsed.action == CommandLineAction::Check) {
        QCOMPARE(parsed.check.files, QStringList{u"a.txt"_s});
        QCOMPARE(parsed.check.json, arguments.contains(u"json"_s));
        QCOMPARE(parsed.check.rulesFile, arguments.contains(u"--rules=r.ini"_s) ? u"r.ini"_s : QString());
        QCOMPARE(parsed.check.proofread, arguments.contains(u"--proofread"_s));
    }
}

void tst_CheckCommand::findingsAsLines()
{
    QTemporaryDir dir;
    // Columns count characters, not UTF-16 units: after the wide blank, 𠮷 is 2, 野 is 3 and ① is 4,
    // although 𠮷 takes two units. The bracket left open is reported where it opens, at 2:1.
    writeFile(dir.filePath(u"a.txt"_s), u"　𠮷野①の話。\n「閉じない\n"_s.toUtf8());
    const Run r = run(dir, {u"--check"_s, u"a.txt"_s});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, u"a.txt:1:2: JIS X 0208 にない文字「𠮷」(U+20BB7): JIS X 0208 の字に置き換えるか、外字として指定してください\n"
                    "a.txt:1:4: 機種依存文字「①」: (1) などに置き換えてください\n"
                    "a.txt:2:1: 閉じていない括弧「「」: 対応する「」」で閉じてください\n"_s);
    // Findings belong on standard output. Standard error may hold other messages, so only the
    // file's name is ruled out there.
    QVERIFY2(!r.err.contains(u"a.txt"_s), qPrintable(r.err));
}

void tst_CheckCommand::nothingFound()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"clean.txt"_s), u"　吾輩は猫である。\n　名前はまだ無い。\n"_s.toUtf8());
    // The bare -- ends the options, and what follows is taken as a file.
    const Run r = run(dir, {u"--check"_s, u"--"_s, u"clean.txt"_s});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
}

void tst_CheckCommand::unreadableFileAfterTheOthers()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.txt"_s), u"①\n"_s.toUtf8());
    // The file that cannot be read comes first, yet a.txt is still checked and reported; the code
    // is then 2, not the 1 that its finding alone would give.
    const Run r = run(dir, {u"--check"_s, u"missing.txt"_s, u"a.txt"_s});
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, u"a.txt:1:1: 機種依存文字「①」: (1) などに置き換えてください\n"_s);
    QVERIFY2(r.err.contains(u"missing.txt: ファイル missing.txt は開けません\n"_s), qPrintable(r.err));
}

void tst_CheckCommand::json()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.txt"_s), u"①\n"_s.toUtf8());
    writeFile(dir.filePath(u"b.txt"_s), u"ｶﾅ\n"_s.toUtf8());
    const Run r = run(dir, {u"--check"_s, u"--format"_s, u"json"_s, u"a.txt"_s, u"b.txt"_s});
    QCOMPARE(r.code, 1);
    QJsonParseError fault;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &fault);
    QVERIFY2(doc.isArray(), qPrintable(fault.errorString()));
    const QJsonArray list = doc.array();
    QCOMPARE(list.size(), 2);
    const QJsonObject first = list[0].toObject(), second = list[1].toObject();
    // QJsonObject returns its keys sorted, so this pins the exact set of fields: one added or
    // renamed fails here.
    QCOMPARE(first.keys(), (QStringList{u"column"_s, u"file"_s, u"kind"_s, u"line"_s, u"message"_s}));
    QCOMPARE(first[u"file"_s].toString(), u"a.txt"_s);
    QCOMPARE(first[u"line"_s].toInt(), 1);
    QCOMPARE(first[u"column"_s].toInt(), 1);
    QCOMPARE(first[u"kind"_s].toString(), u"nec-special"_s);
    QCOMPARE(first[u"message"_s].toString(), u"機種依存文字「①」: (1) などに置き換えてください"_s);
    QCOMPARE(second[u"file"_s].toString(), u"b.txt"_s);
    QCOMPARE(second[u"kind"_s].toString(), u"halfwidth-kana"_s);

    writeFile(dir.filePath(u"clean.txt"_s), "abc\n");
    const Run clean = run(dir, {u"--check"_s, u"--format=json"_s, u"clean.txt"_s});
    // Without findings the code is 0 in this format as well.
    QCOMPARE(clean.code, 0);
    QCOMPARE(QJsonDocument::fromJson(clean.out.toUtf8()).array(), QJsonArray());
}

void tst_CheckCommand::rulesFile()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.txt"_s), u"①と「はい。」\n"_s.toUtf8());
    // One rule switched off and one switched on: ① is no longer reported, and the 。 before the
    // closing bracket is, at column 6 of ①と「はい。」.
    writeFile(dir.filePath(u"shop.ini"_s), "nec-special = false\nperiod-before-bracket = true\n");
    const Run r = run(dir, {u"--check"_s, u"--rules"_s, u"shop.ini"_s, u"a.txt"_s});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, u"a.txt:1:6: 閉じ括弧の前の句点「。」」: 「。」を削除してください\n"_s);
    // The same kind of settings as JSON. This file does not mention period-before-bracket, and the
    // clean result shows that the rule is off unless asked for.
    writeFile(dir.filePath(u"shop.json"_s), R"({"nec-special": false})");
    const Run clean = run(dir, {u"--check"_s, u"--rules"_s, u"shop.json"_s, u"a.txt"_s});
    QCOMPARE(clean.code, 0);
    QCOMPARE(clean.out, QString());
}

void tst_CheckCommand::badRulesFile()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.txt"_s), u"①\n"_s.toUtf8());
    writeFile(dir.filePath(u"shop.ini"_s), "circled = false\n");
    // An unknown rule name stops the run before any text is checked, so the ① in a.txt gives no
    // output and the code is 2.
    const Run r = run(dir, {u"--check"_s, u"--rules"_s, u"shop.ini"_s, u"a.txt"_s});
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, u"shop.ini:1: no rule is called \"circled\"\n"_s);
}

void tst_CheckCommand::proofread()
{
    QTemporaryDir dir;
    // ①: an 入稿 finding, not the proofreading's; 見れる: the proofreading's, not the 入稿 check's.
    writeFile(dir.filePath(u"a.txt"_s), u"　山①が見れる。\n　朝から頭痛が痛い。\n"_s.toUtf8());
    writeFile(dir.filePath(u"clean.txt"_s), u"　吾輩は猫である。\n　名前はまだ無い。\n"_s.toUtf8());
    const Run r = run(dir, {u"--proofread"_s, u"a.txt"_s, u"clean.txt"_s});
    QCOMPARE(r.code, 1);
    // Column 5 counts the wide blank, 山, ① and が before 見. In the second line 頭 follows the blank
    // and 朝から, so it is 5 again.
    const QString words = u"a.txt:1:5: 「見れる」はら抜き言葉です（「見られる」）\n"_s;
    const QString redundant = u"a.txt:2:5: 「頭痛が痛」は重ね言葉です（同じ意味が重なっています）\n"_s;
    if (r.err.contains(u"MeCab"_s)) QCOMPARE(r.out, redundant); // no dictionary: the word checks are left out
    else QCOMPARE(r.out, words + redundant);
    const Run clean = run(dir, {u"--proofread"_s, u"clean.txt"_s});
    QCOMPARE(clean.code, 0);
    QCOMPARE(clean.out, QString());
    const Run missing = run(dir, {u"--proofread"_s, u"missing.txt"_s, u"a.txt"_s});
    QCOMPARE(missing.code, 2);
    // Looks only for the redundancy finding, which is there with or without a dictionary.
    QVERIFY(missing.out.contains(u"a.txt:2:5:"_s));
}

void tst_CheckCommand::proofreadJsonAndPreferredForms()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.txt"_s), u"　見て下さい。\n"_s.toUtf8());
    writeFile(dir.filePath(u"forms.txt"_s), u"下さい→ください\n"_s.toUtf8());
    // The path of the forms file is written out in full, so the result does not depend on which
    // folder a relative one would start from.
    writeFile(dir.filePath(u"r.ini"_s), "preferred-forms = " + dir.filePath(u"forms.txt"_s).toUtf8() + "\n");
    const Run r = run(dir, {u"--proofread"_s, u"--rules"_s, u"r.ini"_s, u"--format"_s, u"json"_s, u"a.txt"_s});
    QCOMPARE(r.code, 1);
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(list.size(), 1);
    const QJsonObject f = list[0].toObject();
    QCOMPARE(f[u"kind"_s].toString(), u"proof-preferred"_s);
    QCOMPARE(f[u"line"_s].toInt(), 1);
    // The blank, 見 and て come first, so 下さい starts at column 4.
    QCOMPARE(f[u"column"_s].toInt(), 4);
    QCOMPARE(f[u"message"_s].toString(), u"「下さい」は「ください」と書きます"_s);
}

void tst_CheckCommand::proofreadBadPreferredForms()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.txt"_s), u"　見て下さい。\n"_s.toUtf8());
    // none.txt is not created. The run has to end with code 2, name that file on standard error
    // and print no findings.
    writeFile(dir.filePath(u"r.ini"_s), "preferred-forms = " + dir.filePath(u"none.txt"_s).toUtf8() + "\n");
    const Run r = run(dir, {u"--proofread"_s, u"--rules"_s, u"r.ini"_s, u"a.txt"_s});
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(u"none.txt"_s), qPrintable(r.err));
}

QTEST_MAIN(tst_CheckCommand)
#include "tst_checkcommand.moc"
