#include "app/convert.h"
#include "base/cp932.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace tovi;
using namespace Qt::StringLiterals;

class tst_Convert : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void convertsEachFileAndReportsFailures();
    void binaryExitCodes();
};

Q_DECLARE_METATYPE(CommandLineAction)

void tst_Convert::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineAction>("action");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("outDir");
    QTest::addColumn<QStringList>("files");
    using A = CommandLineAction;
    QTest::newRow("no arguments") << QStringList{} << A::OpenWindow << u""_s << u""_s << QStringList{};
    QTest::newRow("a file for the window") << QStringList{u"a.rtf"_s} << A::OpenWindow << u""_s << u""_s << QStringList{};
    QTest::newRow("help") << QStringList{u"--help"_s} << A::Help << u""_s << u""_s << QStringList{};
    QTest::newRow("txt with outdir") << QStringList{u"--convert-to"_s, u"txt"_s, u"--outdir"_s, u"/o"_s, u"a.rtf"_s, u"b.rtf"_s}
                                     << A::Convert << u"txt"_s << u"/o"_s << QStringList{u"a.rtf"_s, u"b.rtf"_s};
    QTest::newRow("equals forms") << QStringList{u"--convert-to=RTF"_s, u"--outdir=o"_s, u"a.txt"_s}
                                  << A::Convert << u"rtf"_s << u"o"_s << QStringList{u"a.txt"_s};
    QTest::newRow("file after --") << QStringList{u"--convert-to"_s, u"rtf"_s, u"--"_s, u"--odd.txt"_s}
                                   << A::Convert << u"rtf"_s << u""_s << QStringList{u"--odd.txt"_s};
    QTest::newRow("unknown format") << QStringList{u"--convert-to"_s, u"pdf"_s, u"a.rtf"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    QTest::newRow("no files") << QStringList{u"--convert-to"_s, u"txt"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    QTest::newRow("format missing") << QStringList{u"--convert-to"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    QTest::newRow("unknown option") << QStringList{u"--convert-to"_s, u"txt"_s, u"--fast"_s, u"a"_s} << A::Invalid << u""_s << u""_s << QStringList{};
}

void tst_Convert::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineAction, action);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.action, action);
    if (action == CommandLineAction::OpenWindow) QCOMPARE(parsed.arguments, arguments);
    if (action == CommandLineAction::Invalid) QVERIFY(!parsed.error.isEmpty());
    if (action != CommandLineAction::Convert) return;
    QTEST(parsed.convert.format, "format");
    QTEST(parsed.convert.outDir, "outDir");
    QTEST(parsed.convert.files, "files");
}

static void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void tst_Convert::convertsEachFileAndReportsFailures()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u"原稿.txt"_s);
    writeFile(in, u"一行目\n①②\n"_s.toUtf8());
    const QString missing = dir.filePath(u"無い.rtf"_s);
    QDir(dir.path()).mkdir(u"out"_s);

    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const int code = runConversion({u"txt"_s, dir.filePath(u"out"_s), {missing, in}}, out, err);
    QCOMPARE(code, 1);
    QCOMPARE(errText, u"%1: ファイル %1 は開けません\n"_s.arg(missing));
    // The plain-text form is code page 932 with CR LF.
    QCOMPARE(readFile(dir.filePath(u"out/原稿.txt"_s)), cp932::encode(u"一行目\r\n①②\r\n"_s));

    errText.clear();
    QCOMPARE(runConversion({u"rtf"_s, dir.filePath(u"out"_s), {in}}, out, err), 0);
    QVERIFY(errText.isEmpty());
    QVERIFY(readFile(dir.filePath(u"out/原稿.rtf"_s)).startsWith("{\\rtf1"));

    QCOMPARE(runConversion({u"txt"_s, dir.filePath(u"nowhere"_s), {in}}, out, err), 1);
}

void tst_Convert::binaryExitCodes()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u"a.txt"_s);
    writeFile(in, "abc\r\n");
    struct Run { QStringList args; int code; QString out; };
    const Run runs[] = {
        {{u"--help"_s}, 0, u"Usage: tovi"_s},
        {{u"-h"_s}, 0, u"Usage: tovi"_s},
        {{u"--convert-to"_s, u"txt"_s, u"--outdir"_s, dir.path(), u"-"_s, in}, 1, u"a.txt"_s},
        {{u"--convert-to"_s, u"doc"_s, in}, 2, QString()},
    };
    for (const Run &run : runs) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"DISPLAY"_s);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TOVI_BINARY), run.args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), run.code);
        if (!run.out.isEmpty()) QVERIFY2(p.readAllStandardOutput().contains(run.out.toUtf8()), qPrintable(run.args.join(u' ')));
    }
    QCOMPARE(readFile(dir.filePath(u"a.txt"_s)), QByteArray("abc\r\n"));
}

QTEST_MAIN(tst_Convert)
#include "tst_convert.moc"
