/*
 * Tests the comparison of two files from the command line, at two levels. parse() calls
 * parseCommandLine in the test's own process and looks at the action, the error and the file
 * names. The other tests write files to a temporary folder, start the built program there through
 * run(), and check its exit code and output. The exit code is 0 when nothing differs, 1 when there
 * are changes and 2 when a file can't be opened.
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

void writeFile(const QString &path, const QByteArray &bytes)
{
    // f closes when the helper returns, which writes out the buffered bytes before the program is
    // started to read them.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// code stays -1 when the program doesn't finish in time or ends abnormally, which matches none of
// the codes the tests expect; out and err are then left empty.
struct Run {
    int code = -1;
    QString out, err;
};

// The program as a script runs it, in dir, with settings of its own.
Run run(const QTemporaryDir &dir, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    // Both variables go, so the program inherits neither an X display nor a choice of Qt platform
    // from whoever runs the tests.
    env.remove(u"DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    p.setProcessEnvironment(env);
    // The tests pass bare file names, which resolve against this folder and can be expected
    // unchanged in messages.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(TOVI_BINARY), arguments);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QByteArray kOlder = u"吾輩は猫である。\n名前はまだ無い。\n"_s.toUtf8();
const QByteArray kNewer = u"吾輩は白い猫である。\n名前はまだない。\n"_s.toUtf8();

// 「赤字」 in red, the rest in the default colour.
QByteArray rtf(const char *color)
{
    // color is an index into the colour table: 1 is the red entry and 2 the black, while the empty
    // entry before them is the default colour. The characters are given by decimal code, such as
    // 26412 for 本, and the ? after each is the fallback for a reader without Unicode.
    return QByteArray("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}{\\colortbl;\\red255\\green0\\blue0;"
                      "\\red0\\green0\\blue0;}\\f0 \\u26412?\\u25991?{\\cf") +
           color + " \\u36196?\\u23383?}\\par}";
}

} // namespace

class tst_CompareCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void changesAsLines();
    void equalFiles();
    void unreadableFile();
    void json();
    void formattingInRichText();
    void richTextAgainstPlainText();
};

Q_DECLARE_METATYPE(CommandLineAction)

void tst_CompareCommand::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineAction>("action");
    QTest::addColumn<QString>("error");
    using A = CommandLineAction;
    QTest::newRow("compare") << QStringList{u"--compare"_s, u"a.txt"_s, u"b.txt"_s} << A::Compare << QString();
    QTest::newRow("json") << QStringList{u"--compare"_s, u"--format=json"_s, u"a.txt"_s, u"b.txt"_s} << A::Compare << QString();
    QTest::newRow("one file") << QStringList{u"--compare"_s, u"a.txt"_s} << A::Invalid
                              << u"--compare needs two files, the older and the newer"_s;
    QTest::newRow("three files") << QStringList{u"--compare"_s, u"a.txt"_s, u"b.txt"_s, u"c.txt"_s} << A::Invalid
                                 << u"--compare needs two files, the older and the newer"_s;
    QTest::newRow("with a check") << QStringList{u"--compare"_s, u"--check"_s, u"a.txt"_s, u"b.txt"_s} << A::Invalid
                                  << u"--compare goes on a command line of its own"_s;
    QTest::newRow("a check's option") << QStringList{u"--compare"_s, u"--rules"_s, u"r.ini"_s, u"a.txt"_s, u"b.txt"_s}
                                      << A::Invalid << u"--rules is for --check"_s;
    QTest::newRow("format alone") << QStringList{u"--format"_s, u"json"_s, u"a.txt"_s} << A::Invalid
                                  << u"--format is for --check or --compare"_s;
}

void tst_CompareCommand::parse()
{
    QFETCH(QStringList, arguments);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QTEST(parsed.action, "action");
    QTEST(parsed.error, "error");
    if (parsed.action == CommandLineAction::Compare) {
        QCOMPARE(parsed.compare.older, u"a.txt"_s);
        QCOMPARE(parsed.compare.newer, u"b.txt"_s);
        // The expected value comes from the one-word spelling, so a Compare row added with
        // --format and json as two arguments would be expected to give plain lines. json() runs
        // the two-argument spelling.
        QCOMPARE(parsed.compare.json, arguments.contains(u"--format=json"_s));
    }
}

void tst_CompareCommand::changesAsLines()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"old.txt"_s), kOlder);
    writeFile(dir.filePath(u"new.txt"_s), kNewer);
    const Run r = run(dir, {u"--compare"_s, u"old.txt"_s, u"new.txt"_s});
    QCOMPARE(r.code, 1);
    // Line and column count from 1: 吾輩は is three characters, so 白い goes in at column 4, with
    // nothing on the old side. The context shows up to ten characters on either side, with ↵ for a
    // line break and … where it is cut. After 猫である。↵名前はま, ten characters, comes the …; the second
    // change has just い。↵ after it and needs none.
    QCOMPARE(r.out, u"1:4: -「」 +「白い」\t吾輩は[→白い]猫である。↵名前はま…\n"
                    "2:6: -「無」 +「な」\t…である。↵名前はまだ[無→な]い。↵\n"_s);
    QCOMPARE(r.err, QString());
}

void tst_CompareCommand::equalFiles()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.txt"_s), kOlder);
    // The leading dash would make this name look like an option; the -- in the arguments ends the
    // options, so it is taken as a file.
    writeFile(dir.filePath(u"-b.txt"_s), kOlder);
    const Run r = run(dir, {u"--compare"_s, u"--"_s, u"a.txt"_s, u"-b.txt"_s});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
}

void tst_CompareCommand::unreadableFile()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.txt"_s), kOlder);
    const Run r = run(dir, {u"--compare"_s, u"a.txt"_s, u"missing.txt"_s});
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, u"missing.txt: ファイル missing.txt は開けません\n"_s);
}

void tst_CompareCommand::json()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"old.txt"_s), u"一\n甲\n乙\n"_s.toUtf8());
    writeFile(dir.filePath(u"new.txt"_s), u"一\n乙\n"_s.toUtf8());
    const Run r = run(dir, {u"--compare"_s, u"--format"_s, u"json"_s, u"old.txt"_s, u"new.txt"_s});
    QCOMPARE(r.code, 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    // The whole of standard output has to parse, so a message printed there beside the JSON would
    // fail the test.
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray list = doc.array();
    QCOMPARE(list.size(), 1);
    const QJsonObject c = list[0].toObject();
    QCOMPARE(c.value(u"line"_s).toInt(), 2);
    QCOMPARE(c.value(u"column"_s).toInt(), 1);
    QCOMPARE(c.value(u"kind"_s).toString(), u"deletion"_s);
    // The deleted line takes its line break with it, so the old text is two characters and the new
    // text is empty.
    QCOMPARE(c.value(u"old"_s).toString(), u"甲\n"_s);
    QCOMPARE(c.value(u"new"_s).toString(), QString());

    writeFile(dir.filePath(u"same.txt"_s), u"一\n乙\n"_s.toUtf8());
    const Run same = run(dir, {u"--compare"_s, u"--format=json"_s, u"new.txt"_s, u"same.txt"_s});
    QCOMPARE(same.code, 0);
    QCOMPARE(QJsonDocument::fromJson(same.out.toUtf8()).array().size(), 0);
}

void tst_CompareCommand::formattingInRichText()
{
    // The red instruction coloured black: the same text.
    QTemporaryDir dir;
    writeFile(dir.filePath(u"red.rtf"_s), rtf("1"));
    writeFile(dir.filePath(u"black.rtf"_s), rtf("2"));
    const Run r = run(dir, {u"--compare"_s, u"red.rtf"_s, u"black.rtf"_s});
    QCOMPARE(r.code, 1);
    // The text is the same on both sides, so the word in brackets, 色, is what tells that the
    // colour changed. A change of formatting alone still gives exit code 1.
    QCOMPARE(r.out, u"1:3: -「赤字」 +「赤字」 (色)\t本文[赤字→赤字]\n"_s);
    QCOMPARE(r.err, QString());
}

void tst_CompareCommand::richTextAgainstPlainText()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"red.rtf"_s), rtf("1"));
    writeFile(dir.filePath(u"plain.txt"_s), u"本文赤字"_s.toUtf8());
    writeFile(dir.filePath(u"other.txt"_s), u"本文青字"_s.toUtf8());
    // This note goes to standard error, so standard output holds nothing but changes, and it
    // leaves the exit code alone: 0 for the same text, although one file has red in it.
    const QString said = u"rich text against plain text: the text alone is compared\n"_s;
    const Run same = run(dir, {u"--compare"_s, u"red.rtf"_s, u"plain.txt"_s});
    QCOMPARE(same.code, 0);
    QCOMPARE(same.out, QString());
    QCOMPARE(same.err, said);
    // The plain text is the older file this time; the note is the same in either order, and no
    // colour is listed beside the change from 青 to 赤.
    const Run differ = run(dir, {u"--compare"_s, u"other.txt"_s, u"red.rtf"_s});
    QCOMPARE(differ.code, 1);
    QCOMPARE(differ.out, u"1:3: -「青」 +「赤」\t本文[青→赤]字\n"_s);
    QCOMPARE(differ.err, said);
}

QTEST_MAIN(tst_CompareCommand)
#include "tst_comparecommand.moc"
