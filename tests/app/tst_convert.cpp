/*
 * Tests the command-line side of the program: how arguments are parsed, what a conversion writes
 * and reports, and how the built program behaves when started as a process. The parse tests look
 * only at the result of parseCommandLine(). The conversion tests call runConversion() in this
 * process with string streams for its two outputs, and compare the exit code, the messages and the
 * bytes of the files written. The tests whose names begin with "binary" run the program at
 * TOVI_BINARY instead, with an environment set up for the purpose. Files live in temporary folders
 * made by each test.
 */
#include "app/convert.h"
#include "base/cp932.h"
#include "markup/sheetlayout.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <sys/stat.h>

using namespace tovi;
using namespace Qt::StringLiterals;

// A private slot ending in _data fills the table for the slot of the same name, which then runs
// once for each row. The temporary folders are local to the tests, so rows share no files.
class tst_Convert : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void convertsEachFileAndReportsFailures();
    void refusesToReplaceBatchFiles_data();
    void refusesToReplaceBatchFiles();
    void reportsCharactersWrittenAsQuestionMarks();
    void readsByteOrderMarks_data();
    void readsByteOrderMarks();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void binaryExitCodes();
    void binaryPrintsOnlyItsText_data();
    void binaryPrintsOnlyItsText();
    void binaryKeepsFilesAfterDoubleDashFromQt();
    void parseSheets_data();
    void parseSheets();
    void binaryWritesSheets_data();
    void binaryWritesSheets();
    void conversionMakesNoWidget_data();
    void conversionMakesNoWidget();
    void parseFrom_data();
    void parseFrom();
    void convertsNotation_data();
    void convertsNotation();
    void binaryConvertsNotation();
};

// Needed for the enum to be stored in a data table and fetched from it again.
Q_DECLARE_METATYPE(CommandLineAction)

void tst_Convert::parse_data()
{
    // The format, outDir and files columns hold empty values in rows where parse() does not look
    // at them. It checks files for OpenWindow and Convert, and the other two for Convert alone.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineAction>("action");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("outDir");
    QTest::addColumn<QStringList>("files");
    using A = CommandLineAction;
    QTest::newRow("no arguments") << QStringList{} << A::OpenWindow << u""_s << u""_s << QStringList{};
    QTest::newRow("a file for the window") << QStringList{u"a.rtf"_s} << A::OpenWindow << u""_s << u""_s << QStringList{u"a.rtf"_s};
    // The "--" itself is not passed on as a file: two arguments go in and one file name comes out.
    QTest::newRow("a file named with a dash, after --")
        << QStringList{u"--"_s, u"-notes.txt"_s} << A::OpenWindow << u""_s << u""_s << QStringList{u"-notes.txt"_s};
    QTest::newRow("options after -- are files")
        << QStringList{u"--"_s, u"--help"_s, u"--check"_s} << A::OpenWindow << u""_s << u""_s
        << QStringList{u"--help"_s, u"--check"_s};
    // After "--" even --convert-to is a file name, so this opens the window with two files and
    // does not start a conversion.
    QTest::newRow("-- before the options of a conversion")
        << QStringList{u"--"_s, u"--convert-to"_s, u"txt"_s} << A::OpenWindow << u""_s << u""_s
        << QStringList{u"--convert-to"_s, u"txt"_s};
    QTest::newRow("help") << QStringList{u"--help"_s} << A::Help << u""_s << u""_s << QStringList{};
    QTest::newRow("version") << QStringList{u"--version"_s} << A::Version << u""_s << u""_s << QStringList{};
    QTest::newRow("version beside a file") << QStringList{u"a.rtf"_s, u"--version"_s} << A::Version << u""_s << u""_s << QStringList{};
    QTest::newRow("txt with outdir") << QStringList{u"--convert-to"_s, u"txt"_s, u"--outdir"_s, u"/o"_s, u"a.rtf"_s, u"b.rtf"_s}
                                     << A::Convert << u"txt"_s << u"/o"_s << QStringList{u"a.rtf"_s, u"b.rtf"_s};
    // The format is matched without regard to case and handed on in small letters, so RTF is
    // expected back as rtf.
    QTest::newRow("equals forms") << QStringList{u"--convert-to=RTF"_s, u"--outdir=o"_s, u"a.txt"_s}
                                  << A::Convert << u"rtf"_s << u"o"_s << QStringList{u"a.txt"_s};
    QTest::newRow("file after --") << QStringList{u"--convert-to"_s, u"rtf"_s, u"--"_s, u"--odd.txt"_s}
                                   << A::Convert << u"rtf"_s << u""_s << QStringList{u"--odd.txt"_s};
    // An invalid command line is expected to carry an error text, which parse() checks only for
    // not being empty. The exact wording is compared in binaryPrintsOnlyItsText().
    QTest::newRow("unknown format") << QStringList{u"--convert-to"_s, u"docx"_s, u"a.rtf"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    QTest::newRow("no files") << QStringList{u"--convert-to"_s, u"txt"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    QTest::newRow("format missing") << QStringList{u"--convert-to"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    QTest::newRow("unknown option") << QStringList{u"--convert-to"_s, u"txt"_s, u"--fast"_s, u"a"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    QTest::newRow("unknown option, no window") << QStringList{u"--lint"_s, u"x.txt"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    QTest::newRow("unknown option after the file") << QStringList{u"x.txt"_s, u"--lint"_s} << A::Invalid << u""_s << u""_s << QStringList{};
    // Help wins over an error elsewhere on the line, even one that stands before it.
    QTest::newRow("help beside an unknown option") << QStringList{u"--lint"_s, u"--help"_s} << A::Help << u""_s << u""_s << QStringList{};
    QTest::newRow("a conversion's option, no conversion") << QStringList{u"--outdir"_s, u"o"_s, u"x.txt"_s} << A::Invalid << u""_s << u""_s << QStringList{};
}

void tst_Convert::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineAction, action);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.action, action);
    // The file names for the window are in the parsed arguments, while those of a conversion are
    // in its request. The same column serves for both.
    if (action == CommandLineAction::OpenWindow) QTEST(parsed.arguments, "files");
    if (action == CommandLineAction::Invalid) QVERIFY(!parsed.error.isEmpty());
    // The request is filled in for a conversion only, so there is nothing further to compare for
    // the other actions.
    if (action != CommandLineAction::Convert) return;
    QTEST(parsed.convert.format, "format");
    QTEST(parsed.convert.outDir, "outDir");
    QTEST(parsed.convert.files, "files");
}

// A failed QVERIFY returns from this helper and not from the test that called it: the test is
// marked as failed but runs on. The file is flushed and closed when f goes out of scope.
static void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives empty bytes, the same as an empty file. Comparing with
// expected content therefore fails for a missing file too.
static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that may hold NULs.
template <qsizetype N>
static QByteArray bytes(const char (&s)[N])
{
    // N counts the NUL that ends the literal, so one is taken off: "\xFF\xFE\x42\x30\x0A\x00" has
    // N = 7 and gives 6 bytes. Without the length, QByteArray would stop at the first NUL inside
    // the data.
    return QByteArray(s, N - 1);
}

void tst_Convert::convertsEachFileAndReportsFailures()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u"原稿.txt"_s);
    writeFile(in, u"一行目\n①②\n"_s.toUtf8());
    // Never created, and placed before the good file in the list, so the run has to go on after a
    // failure to write the other one.
    const QString missing = dir.filePath(u"無い.rtf"_s);
    QDir(dir.path()).mkdir(u"out"_s);

    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // The request is given in the order format, output folder, files, sheet size, vertical. An
    // empty sheet size means ordinary pages.
    const int code = runConversion({u"txt"_s, dir.filePath(u"out"_s), {missing, in}, {}, false}, out, err);
    QCOMPARE(code, 1);
    // Both places marked %1 are filled by the one arg() call: the line names the file in front,
    // and the message names it again.
    QCOMPARE(errText, u"%1: ファイル %1 は開けません\n"_s.arg(missing));
    // The plain-text form is code page 932 with CR LF.
    QCOMPARE(readFile(dir.filePath(u"out/原稿.txt"_s)), QByteArray("\x88\xEA\x8D\x73\x96\xDA\r\n\x87\x40\x87\x41\r\n"));

    // The streams go on adding to the same strings, so the messages of the last run are cleared
    // before the next one is judged.
    errText.clear();
    QCOMPARE(runConversion({u"rtf"_s, dir.filePath(u"out"_s), {in}, {}, false}, out, err), 0);
    QVERIFY(errText.isEmpty());
    QVERIFY(readFile(dir.filePath(u"out/原稿.rtf"_s)).startsWith("{\\rtf1"));

    // A missing output folder is made, with its parents.
    QCOMPARE(runConversion({u"txt"_s, dir.filePath(u"new/deeper"_s), {in}, {}, false}, out, err), 0);
    QVERIFY(errText.isEmpty());
    QCOMPARE(readFile(dir.filePath(u"new/deeper/原稿.txt"_s)), QByteArray("\x88\xEA\x8D\x73\x96\xDA\r\n\x87\x40\x87\x41\r\n"));
    // One that cannot be made fails the whole run.
    const QString blocked = dir.filePath(u"原稿.txt/sub"_s);
    // The one line expected below is about the folder. No input file is named, as the run fails
    // before any of them is reported on.
    QCOMPARE(runConversion({u"txt"_s, blocked, {in}, {}, false}, out, err), 1);
    QCOMPARE(errText, u"%1: cannot create the folder\n"_s.arg(blocked));
}

void tst_Convert::refusesToReplaceBatchFiles_data()
{
    // Paths are relative to the test folder, written "{d}" in the expected lines.
    QTest::addColumn<QString>("format");
    // An empty outDir stands for the test folder itself, and any other value is taken as a path
    // below it.
    QTest::addColumn<QString>("outDir");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("written"); // a file the run writes, or empty
    QTest::addColumn<QByteArray>("writtenBytes");

    // Converting doc.rtf to rtf in its own folder gives {d}/doc.rtf, the file being read.
    QTest::newRow("its own folder")
        << u"rtf"_s << u""_s << QStringList{u"doc.rtf"_s}
        << QStringList{u"{d}/doc.rtf: not converted: it would replace {d}/doc.rtf, a file of this batch"_s}
        << u""_s << QByteArray();
    // The clash must be found although the two paths differ as text. The message keeps the folder
    // as it was spelled, with sub/.. in it.
    QTest::newRow("its own folder spelled with ..")
        << u"rtf"_s << u"sub/.."_s << QStringList{u"doc.rtf"_s}
        << QStringList{u"{d}/doc.rtf: not converted: it would replace {d}/sub/../doc.rtf, a file of this batch"_s}
        << u""_s << QByteArray();
    QTest::newRow("its own folder through a symbolic link")
        << u"rtf"_s << u"link"_s << QStringList{u"doc.rtf"_s}
        << QStringList{u"{d}/doc.rtf: not converted: it would replace {d}/link/doc.rtf, a file of this batch"_s}
        << u""_s << QByteArray();
    // The output of a.rtf would be a.txt, which is the second input, so writing it would destroy
    // text not yet read. The second file is refused too, as its output is itself.
    QTest::newRow("an input read later")
        << u"txt"_s << u""_s << QStringList{u"a.rtf"_s, u"a.txt"_s}
        << QStringList{u"{d}/a.rtf: not converted: it would replace {d}/a.txt, a file of this batch"_s,
                       u"{d}/a.txt: not converted: it would replace {d}/a.txt, a file of this batch"_s}
        << u""_s << QByteArray();
    // linked/doc.txt is a symbolic link to b/doc.txt, so an output of that name in the folder
    // "linked" would go through the link into an input. Both inputs map to that name and both are
    // refused.
    QTest::newRow("an output name that links to an input")
        << u"txt"_s << u"linked"_s << QStringList{u"a/doc.rtf"_s, u"b/doc.txt"_s}
        << QStringList{u"{d}/a/doc.rtf: not converted: it would replace {d}/linked/doc.txt, a file of this batch"_s,
                       u"{d}/b/doc.txt: not converted: it would replace {d}/linked/doc.txt, a file of this batch"_s}
        << u""_s << QByteArray();
    // Here the output is no input, but both files want out/doc.txt. The first keeps it, with the
    // text "A" from a/doc.rtf, and the second is refused.
    QTest::newRow("the same name twice")
        << u"txt"_s << u"out"_s << QStringList{u"a/doc.rtf"_s, u"b/doc.txt"_s}
        << QStringList{u"{d}/b/doc.txt: not converted: it would replace {d}/out/doc.txt, just written from {d}/a/doc.rtf"_s}
        << u"out/doc.txt"_s << QByteArray("A");
}

void tst_Convert::refusesToReplaceBatchFiles()
{
    QFETCH(QString, format);
    QFETCH(QString, outDir);
    QFETCH(QStringList, files);
    QFETCH(QStringList, errors);
    QFETCH(QString, written);
    QFETCH(QByteArray, writtenBytes);

    QTemporaryDir temp;
    // Canonical, so that a symbolic link on the way to the temporary folder plays no part, and the
    // only links in the test are the two made below.
    const QString d = QDir(temp.path()).canonicalPath();
    const QDir root(d);
    for (const char *folder : {"a", "b", "sub", "out", "linked"}) QVERIFY(root.mkdir(QString::fromLatin1(folder)));
    const QList<std::pair<QString, QByteArray>> fixture = {
        {u"doc.rtf"_s, "{\\rtf1\\ansi X\\par}"}, {u"a.rtf"_s, "{\\rtf1\\ansi Y\\par}"}, {u"a.txt"_s, "T\n"},
        {u"a/doc.rtf"_s, "{\\rtf1\\ansi A}"},    {u"b/doc.txt"_s, "B\n"},
    };
    for (const auto &[name, content] : fixture) writeFile(root.filePath(name), content);
    // Points back at the test folder, so {d}/link/doc.rtf and {d}/doc.rtf are one file under two
    // names.
    QVERIFY(QFile::link(d, root.filePath(u"link"_s)));
    QVERIFY(QFile::link(root.filePath(u"b/doc.txt"_s), root.filePath(u"linked/doc.txt"_s)));

    QStringList paths;
    for (const QString &f : files) paths << root.filePath(f);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // The exit code is 1 in each row, also in the one where a file is written, since a single
    // refused file is enough for it.
    QCOMPARE(runConversion({format, outDir.isEmpty() ? d : root.filePath(outDir), paths, {}, false}, out, err), 1);
    // The marker is replaced after the lines are joined, so one call fills it in wherever it
    // stands. Comparing the whole text also shows that nothing else was reported.
    QCOMPARE(errText, errors.join(u'\n').replace(u"{d}"_s, d) + u'\n');
    // Each fixture file is compared, not only those named in the row, so damage to a file outside
    // the batch would show as well.
    for (const auto &[name, content] : fixture) QCOMPARE(readFile(root.filePath(name)), content);
    if (!written.isEmpty()) QCOMPARE(readFile(root.filePath(written)), writtenBytes);
}

void tst_Convert::reportsCharactersWrittenAsQuestionMarks()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u"dash.txt"_s);
    // Two dashes and a yen sign that have a code page 932 form, then two characters that have
    // none. Those two are surrogate pairs in a QString, yet each is to count once and become one
    // '?', which gives 2 and not 4.
    writeFile(in, u"dash\u2014\u2014\u00A5100😀𠮷\n"_s.toUtf8());
    const QString clean = dir.filePath(u"clean.txt"_s);
    writeFile(clean, "ok\n");
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // Converted all the same: the line tells, the exit code does not. The next file, which
    // lost nothing, has no line.
    QCOMPARE(runConversion({u"txt"_s, dir.filePath(u"out"_s), {in, clean}, {}, false}, out, err), 0);
    QCOMPARE(errText, u"%1: characters not in code page 932 were written as '?': 2\n"_s.arg(in));
    // The literal is split before 100 because a hex escape takes in all the hex digits that
    // follow, and "\x5C100" would be read as a single number too large for a char.
    QCOMPARE(readFile(dir.filePath(u"out/dash.txt"_s)), QByteArray("dash\x81\x5C\x81\x5C\x5C" "100??\r\n"));
    // Rich text holds every character.
    errText.clear();
    QCOMPARE(runConversion({u"rtf"_s, dir.filePath(u"out"_s), {in}, {}, false}, out, err), 0);
    QVERIFY2(errText.isEmpty(), qPrintable(errText));
}

void tst_Convert::readsByteOrderMarks_data()
{
    // The rows encode あ, U+3042, and mostly a line feed after it: 42 30 is the little-endian order
    // and 30 42 the big-endian one. The output is 82 A0 with CR LF, whichever encoding was read.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output"); // the code page 932 export
    QTest::newRow("UTF-16 LE") << bytes("\xFF\xFE\x42\x30\x0A\x00") << QByteArray("\x82\xA0\r\n");
    QTest::newRow("UTF-16 BE") << bytes("\xFE\xFF\x30\x42\x00\x0A") << QByteArray("\x82\xA0\r\n");
    // The UTF-32 LE mark FF FE 00 00 begins with the whole UTF-16 LE mark, so the longer one has
    // to be tried first. Taken for UTF-16, this input would start with a NUL character.
    QTest::newRow("UTF-32 LE") << bytes("\xFF\xFE\x00\x00\x42\x30\x00\x00\x0A\x00\x00\x00") << QByteArray("\x82\xA0\r\n");
    QTest::newRow("UTF-32 BE") << bytes("\x00\x00\xFE\xFF\x00\x00\x30\x42\x00\x00\x00\x0A") << QByteArray("\x82\xA0\r\n");
    QTest::newRow("UTF-8") << bytes("\xEF\xBB\xBF\xE3\x81\x82\n") << QByteArray("\x82\xA0\r\n");
    // A mark is not part of the text, so a file holding nothing else comes out empty.
    QTest::newRow("UTF-8 mark alone") << bytes("\xEF\xBB\xBF") << QByteArray("");
    QTest::newRow("UTF-16 LE mark alone") << bytes("\xFF\xFE") << QByteArray("");
    // The lone 41 is half a code unit. It is not dropped without a trace but comes out as '?', and
    // there is no line break because the input has none.
    QTest::newRow("UTF-16 LE with an odd last byte") << bytes("\xFF\xFE\x42\x30\x41") << QByteArray("\x82\xA0?");
    // FF FE counts as a mark only at the start of a file. After other text, the same bytes are
    // ordinary content and come back unchanged.
    QTest::newRow("no mark: code page 932") << bytes("\x82\xA0\xFF\xFE") << QByteArray("\x82\xA0\xFF\xFE");
}

void tst_Convert::readsByteOrderMarks()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    const QString in = dir.filePath(u"in.txt"_s);
    writeFile(in, input);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    runConversion({u"txt"_s, dir.filePath(u"out"_s), {in}, {}, false}, out, err);
    QCOMPARE(readFile(dir.filePath(u"out/in.txt"_s)), output);
}

void tst_Convert::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    // The message is compared in full, with the path put in for %1, so a file that is too large
    // has to be told apart from one that cannot be opened.
    QTest::addColumn<QString>("message"); // %1: the path
    QTest::newRow("folder") << u"folder"_s << u"ファイル %1 は開けません"_s;
    QTest::newRow("named pipe") << u"fifo"_s << u"ファイル %1 は開けません"_s;
    QTest::newRow("endless device") << u"/dev/zero"_s << u"ファイル %1 は開けません"_s;
    QTest::newRow("file past 512 MiB") << u"large"_s << u"ファイル %1 は大きすぎるので開けません（512 MB まで）"_s;
}

void tst_Convert::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // A kind that starts with a slash is a path on the system and is used as it stands. Other
    // kinds are names to be made in the test folder by the lines below.
    QString bad = kind.startsWith(u'/') ? kind : dir.filePath(kind);
    if (kind == u"folder") QVERIFY(QDir(dir.path()).mkdir(kind));
    // Nothing ever writes to this pipe. Opening it for reading in the usual blocking way would
    // wait for a writer, so a converter that did so would hang the test.
    if (kind == u"fifo") QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    if (kind == u"large") {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 512 << 20 is 536870912 bytes, and the one added makes the file the smallest that is over
        // the limit.
        QVERIFY(f.resize((qint64(512) << 20) + 1)); // sparse: nothing is written
    }
    const QString good = dir.filePath(u"good.txt"_s);
    writeFile(good, "ok\n");

    // The batch goes on past the refused file.
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(runConversion({u"txt"_s, dir.filePath(u"out"_s), {bad, good}, {}, false}, out, err), 1);
    QCOMPARE(errText, u"%1: %2\n"_s.arg(bad, message.arg(bad)));
    QCOMPARE(readFile(dir.filePath(u"out/good.txt"_s)), QByteArray("ok\r\n"));
}

void tst_Convert::binaryExitCodes()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u"a.txt"_s);
    // LF line ends, which a conversion to txt would turn into CR LF.
    writeFile(in, "abc\n");
    // An empty out or err means that the stream is not checked. Otherwise the text only has to
    // occur somewhere in it; the exact output is the matter of binaryPrintsOnlyItsText().
    struct Run { QStringList args; int code; QString out; QString err; };
    const Run runs[] = {
        {{u"--help"_s}, 0, u"Usage: tovi"_s, QString()},
        {{u"-h"_s}, 0, u"Usage: tovi"_s, QString()},
        {{u"--version"_s}, 0, u"tovi " TOVI_VERSION "\n"_s, QString()},
        // Into its own folder: refused, and the file stays as it was.
        {{u"--convert-to"_s, u"txt"_s, u"--outdir"_s, dir.path(), u"-"_s, in}, 1, QString(),
         u"%1: not converted: it would replace %2/a.txt, a file of this batch"_s.arg(in, dir.path())},
        {{u"--convert-to"_s, u"rtf"_s, u"--outdir"_s, dir.filePath(u"made"_s), in}, 0, u"made/a.rtf"_s, QString()},
        {{u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.filePath(u"made"_s), in}, 0, u"made/a.pdf"_s, QString()},
        {{u"--convert-to"_s, u"doc"_s, in}, 2, QString(), QString()},
    };
    // The runs share one folder and go in order, and the PDF made by one of them is read again
    // after the loop.
    for (const Run &run : runs) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a display or a chosen platform, the program has to manage on its own, as it
        // would on a machine without a desktop.
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"DISPLAY"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s)); // no saved page settings
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TOVI_BINARY), run.args);
        // Also false when the program could not be started at all, so a wrong path stops the test
        // here and not at the exit code.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), run.code);
        if (!run.out.isEmpty()) QVERIFY2(p.readAllStandardOutput().contains(run.out.toUtf8()), qPrintable(run.args.join(u' ')));
        if (!run.err.isEmpty()) QVERIFY2(p.readAllStandardError().contains(run.err.toUtf8()), qPrintable(run.args.join(u' ')));
    }
    // CR LF in this place would mean that the refused conversion had written over its own input.
    QCOMPARE(readFile(dir.filePath(u"a.txt"_s)), QByteArray("abc\n"));
    // The printed page: the text, then the page number.
    QProcess text;
    // Needs the pdftotext program on the machine. The "-" sends the text to its standard output
    // instead of a file.
    text.start(u"pdftotext"_s, {dir.filePath(u"made/a.pdf"_s), u"-"_s});
    QVERIFY(text.waitForFinished(30000));
    // simplified() turns line breaks and the form feed into single spaces, so the comparison does
    // not depend on how the page was laid out.
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).simplified(), u"abc 1 Page"_s);
}

void tst_Convert::binaryPrintsOnlyItsText_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The expected text comes from the same functions that the program is built with, so a change
    // to the wording needs no change here. What is tested is which stream it goes to and that
    // nothing is added to it.
    const QString usage = usageText();
    QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << versionText() << QString();
    QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << usage << QString();
    // A wrong command line ends with code 2, leaves standard output empty, and prints one line
    // about the error followed by the usage text on standard error.
    QTest::newRow("an unknown option opens no window")
        << QStringList{u"--lint"_s, u"x.txt"_s} << 2 << QString() << u"tovi: unknown option --lint\n"_s + usage;
    // The option is quoted as it was typed, with its value: --lint=all and not --lint.
    QTest::newRow("an unknown option after the file")
        << QStringList{u"x.txt"_s, u"--lint=all"_s} << 2 << QString() << u"tovi: unknown option --lint=all\n"_s + usage;
    QTest::newRow("a conversion's option without a conversion")
        << QStringList{u"--sheets"_s, u"20x20"_s, u"x.txt"_s} << 2 << QString()
        << u"tovi: --sheets is for --convert-to\n"_s + usage;
    QTest::newRow("a wrong conversion")
        << QStringList{u"--convert-to"_s, u"doc"_s, u"x.txt"_s} << 2 << QString()
        << u"tovi: --convert-to takes txt, rtf, pdf or aozora, not doc\n"_s + usage;
}

void tst_Convert::binaryPrintsOnlyItsText()
{
    // As a user's shell without a desktop session starts it: no display, no runtime folder,
    // no platform chosen. Nothing but the text may reach either stream (no Qt warning).
    QFETCH(QStringList, arguments);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOVI_BINARY), arguments);
    QVERIFY(p.waitForFinished(30000));
    // exitCode() means something only after a normal exit, so a crash is ruled out before the code
    // is compared.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QTEST(p.exitCode(), "code");
    QTEST(QString::fromUtf8(p.readAllStandardOutput()), "out");
    QTEST(QString::fromUtf8(p.readAllStandardError()), "err");
}

void tst_Convert::binaryKeepsFilesAfterDoubleDashFromQt()
{
    // "-reverse" and "-style" are options of Qt's own, which it would take out of the command
    // line; after "--" they are files.
    QTemporaryDir dir;
    writeFile(dir.filePath(u"-reverse"_s), "abc\n");
    writeFile(dir.filePath(u"-style"_s), "def\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    p.setProcessEnvironment(env);
    // The file names and the output folder are given as relative paths, so they are found only
    // when the program starts in the test folder. A full path would not begin with a dash and
    // would miss the point.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(TOVI_BINARY),
            {u"--convert-to"_s, u"txt"_s, u"--outdir"_s, u"out"_s, u"--"_s, u"-reverse"_s, u"-style"_s});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // The names have no suffix to replace, so .txt is added: -reverse becomes -reverse.txt. Both
    // files arriving shows that neither was taken as an option.
    QCOMPARE(readFile(dir.filePath(u"out/-reverse.txt"_s)), QByteArray("abc\r\n"));
    QCOMPARE(readFile(dir.filePath(u"out/-style.txt"_s)), QByteArray("def\r\n"));
}

void tst_Convert::parseSheets_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("vertical");
    // The start shared by the rows about PDF, each of which adds its own options and the file "a".
    const QStringList pdf{u"--convert-to"_s, u"pdf"_s};
    // Zero rows stands for no sheet size at all, which parseSheets() expects to find as an empty
    // optional.
    QTest::newRow("pages without --sheets") << pdf + QStringList{u"a"_s} << true << 0 << 0 << false;
    QTest::newRow("20x20 vertical") << pdf + QStringList{u"--sheets"_s, u"20x20"_s, u"--vertical"_s, u"a"_s} << true << 20 << 20 << true;
    // Characters by lines, as the menus name a sheet: 20×10（200字詰め） is 10 lines of 20.
    QTest::newRow("characters first, horizontal") << pdf + QStringList{u"--sheets=20x10"_s, u"a"_s} << true << 10 << 20 << false;
    // The multiplication sign and the capital X separate the two numbers just as a small x does.
    // 40×30 is 40 characters by 30 lines, so rows is 30 and columns 40.
    QTest::newRow("× and X as well") << pdf + QStringList{u"--sheets"_s, u"40×30"_s, u"a"_s} << true << 30 << 40 << false;
    QTest::newRow("capital X") << pdf + QStringList{u"--sheets"_s, u"5X7"_s, u"a"_s} << true << 7 << 5 << false;
    QTest::newRow("no size") << pdf + QStringList{u"--sheets"_s, u"20"_s, u"a"_s} << false << 0 << 0 << false;
    QTest::newRow("zero characters") << pdf + QStringList{u"--sheets"_s, u"0x20"_s, u"a"_s} << false << 0 << 0 << false;
    QTest::newRow("zero lines") << pdf + QStringList{u"--sheets"_s, u"20x0"_s, u"a"_s} << false << 0 << 0 << false;
    // 201 lines is one past the most allowed; the size is refused and not cut down to 200.
    QTest::newRow("over 200") << pdf + QStringList{u"--sheets"_s, u"20x201"_s, u"a"_s} << false << 0 << 0 << false;
    QTest::newRow("--sheets last, no value") << pdf + QStringList{u"a"_s, u"--sheets"_s} << false << 0 << 0 << false;
    // Vertical writing goes with sheets, so asking for it without a size is an error and is not
    // quietly ignored.
    QTest::newRow("--vertical alone") << pdf + QStringList{u"--vertical"_s, u"a"_s} << false << 0 << 0 << false;
    QTest::newRow("sheets are for pdf") << QStringList{u"--convert-to"_s, u"txt"_s, u"--sheets"_s, u"20x20"_s, u"a"_s}
                                        << false << 0 << 0 << false;
}

void tst_Convert::parseSheets()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.action, valid ? CommandLineAction::Convert : CommandLineAction::Invalid);
    // The rows with an invalid command line hold zeros from here on, which are not expectations.
    if (!valid) return;
    QFETCH(int, rows);
    QFETCH(int, columns);
    QCOMPARE(parsed.convert.sheets.has_value(), rows > 0);
    // SheetSize takes the lines first, the other way round from the command line: 20x10 is
    // compared with {10, 20}. The outer brackets keep the macro from splitting the value at its
    // comma.
    if (rows > 0) QCOMPARE(*parsed.convert.sheets, (SheetSize{rows, columns}));
    QTEST(parsed.convert.vertical, "vertical");
    QCOMPARE(parsed.convert.files, QStringList{u"a"_s});
}

void tst_Convert::binaryWritesSheets_data()
{
    // The options stand between the format and the output folder on the command line that the test
    // puts together.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("length"); // kanji in each
    QTest::addColumn<int>("sheets");
    // 21 lines of 20 kanji: two sheets of 20×20.
    QTest::newRow("20x20 vertical") << QStringList{u"--sheets"_s, u"20x20"_s, u"--vertical"_s} << 21 << 20 << 2;
    // 20×10 holds 10 lines of 20: twenty short paragraphs fill two sheets (of 20 lines of
    // 10 they would fill one).
    QTest::newRow("20x10: 10 lines of 20 characters") << QStringList{u"--sheets"_s, u"20x10"_s} << 20 << 5 << 2;
}

void tst_Convert::binaryWritesSheets()
{
    QFETCH(QStringList, options);
    QFETCH(int, paragraphs);
    QFETCH(int, length);
    QFETCH(int, sheets);
    QTemporaryDir dir;
    const QString in = dir.filePath(u"章.txt"_s);
    // 一 in code page 932, without a break after the last paragraph (which would start a line).
    QByteArrayList lines;
    // Each paragraph is a run of the same two-byte character, so its length in characters is
    // known: 21 paragraphs of 20 make 420, which is 20 more than the 400 squares of a 20×20 sheet.
    for (int i = 0; i < paragraphs; ++i) lines << QByteArray("\x88\xEA").repeated(length);
    const QByteArray text = lines.join("\r\n");
    writeFile(in, text);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOVI_BINARY), QStringList{u"--convert-to"_s, u"pdf"_s} + options +
                                              QStringList{u"--outdir"_s, dir.path(), in});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QProcess read;
    read.start(u"pdftotext"_s, {dir.filePath(u"章.pdf"_s), u"-"_s});
    QVERIFY(read.waitForFinished(30000));
    const QString pages = QString::fromUtf8(read.readAllStandardOutput());
    // Every 一, and each sheet's file name and number.
    QCOMPARE(pages.count(u'一'), paragraphs * length);
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    QCOMPARE(pages.count(u'\f'), sheets);
    QVERIFY2(pages.contains(u"章.txt"_s), qPrintable(pages.right(200)));
    for (int sheet = 1; sheet <= sheets; ++sheet)
        QVERIFY2(pages.contains(u"%1 / %2"_s.arg(sheet).arg(sheets)), qPrintable(pages.right(200)));
}

namespace {

// Counts the widgets made while it lives, also those gone again before it asks: every widget
// is sent QEvent::Create as it is made.
class WidgetWatch : public QObject {
public:
    // A filter on the application object sees the events of the objects in its thread before they
    // do, so widgets made deep inside other code are counted without knowing of them. The
    // destructor takes it off again.
    WidgetWatch() { qApp->installEventFilter(this); }
    ~WidgetWatch() override { qApp->removeEventFilter(this); }
    int made = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events of other kinds and of objects that are not widgets pass uncounted, so made is the
        // number of widgets and not of events.
        if (event->type() == QEvent::Create && watched->isWidgetType()) ++made;
        // The event goes on to its receiver, so watching changes nothing in how the widgets work.
        return false;
    }
};

} // namespace

void tst_Convert::conversionMakesNoWidget_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("sheets");
    QTest::newRow("txt") << u"txt"_s << false;
    QTest::newRow("rtf") << u"rtf"_s << false;
    QTest::newRow("pdf") << u"pdf"_s << false;
    QTest::newRow("pdf on sheets") << u"pdf"_s << true;
}

// A conversion reads and writes through the manuscript model alone: no editor, no widget at
// all, made and dropped on the way or left behind.
void tst_Convert::conversionMakesNoWidget()
{
    QFETCH(QString, format);
    QFETCH(bool, sheets);
    {
        // The watch sees a widget made and gone.
        WidgetWatch probe;
        // Proves that the count works before a count of zero is relied on below. The widget is
        // never shown, as the event is sent when it is made.
        delete new QWidget;
        QCOMPARE(probe.made, 1);
    }
    QTemporaryDir dir;
    const QString rtf = dir.filePath(u"原稿.rtf"_s), txt = dir.filePath(u"メモ.txt"_s);
    // Carries a font table, characters written as byte escapes and a bold group, so that the RTF
    // reader has formatting to handle and not just plain letters.
    writeFile(rtf, "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}"
                   "\\f0 \\'88\\'ea\\'8d\\'73\\'96\\'da\\par {\\b bold}\\par}");
    writeFile(txt, u"二行目\n三行目\n"_s.toUtf8());
    // Widgets left over from earlier tests would spoil the same check after the run, so the start
    // has to be clean.
    QVERIFY(QApplication::allWidgets().isEmpty());

    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    WidgetWatch watch;
    // Sheets are tested with vertical writing as well: the same flag is passed on as the last
    // member of the request. The size is 10 lines of 20 characters.
    const std::optional<SheetSize> size = sheets ? std::optional(SheetSize{10, 20}) : std::nullopt;
    QCOMPARE(runConversion({format, dir.filePath(u"out"_s), {rtf, txt}, size, sheets}, out, err), 0);
    QCOMPARE(errText, QString());
    // The two checks cover different cases. The count catches a widget that was made and deleted
    // during the run, and the list below catches one that still exists.
    QCOMPARE(watch.made, 0);
    QVERIFY(QApplication::allWidgets().isEmpty());
    // A size above zero shows that the conversion did run, since one that wrote nothing would make
    // no widget either.
    QVERIFY(QFileInfo(dir.filePath(u"out/原稿."_s + format)).size() > 0);
    QVERIFY(QFileInfo(dir.filePath(u"out/メモ."_s + format)).size() > 0);
}

void tst_Convert::parseFrom_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineAction>("action");
    // The notation named by --from, or empty if the option was not given. It is empty in the
    // invalid rows too, where parseFrom() looks at the error text instead.
    QTest::addColumn<QString>("from");
    using A = CommandLineAction;
    QTest::newRow("aozora out") << QStringList{u"--convert-to"_s, u"aozora"_s, u"a.rtf"_s} << A::Convert << u""_s;
    QTest::newRow("aozora in") << QStringList{u"--convert-to"_s, u"rtf"_s, u"--from"_s, u"aozora"_s, u"a.txt"_s}
                               << A::Convert << u"aozora"_s;
    // Both names are matched in any case, and the value of --from is handed on in small letters.
    QTest::newRow("equals form, any case") << QStringList{u"--convert-to=AOZORA"_s, u"--from=Aozora"_s, u"a.txt"_s}
                                           << A::Convert << u"aozora"_s;
    QTest::newRow("another notation") << QStringList{u"--convert-to"_s, u"rtf"_s, u"--from"_s, u"markdown"_s, u"a.txt"_s}
                                      << A::Invalid << u""_s;
    QTest::newRow("no value") << QStringList{u"--convert-to"_s, u"rtf"_s, u"--from"_s} << A::Invalid << u""_s;
    // --from describes the input of a conversion, so without one it is an error, even though a
    // file for the window is named.
    QTest::newRow("no conversion") << QStringList{u"--from"_s, u"aozora"_s, u"a.txt"_s} << A::Invalid << u""_s;
}

void tst_Convert::parseFrom()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineAction, action);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.action, action);
    if (action == CommandLineAction::Invalid) QVERIFY(!parsed.error.isEmpty());
    else QTEST(parsed.convert.from, "from");
}

void tst_Convert::convertsNotation_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output"); // what the output file reads as
    QTest::addColumn<bool>("unicode");   // written as UTF-8 with a byte order mark
    // Holds a ruby with an explicit start mark, a pair of marks around the digits and a page
    // break, so one input shows what each kind of conversion keeps, drops or rewrites.
    const QString notation = u"｜青空《あおぞら》の第［＃縦中横］12［＃縦中横終わり］話\n［＃改ページ］\n二"_s;
    QTest::newRow("notation to notation: the ｜ that is not needed goes")
        << u"aozora"_s << u"aozora"_s << notation
        << u"青空《あおぞら》の第［＃縦中横］12［＃縦中横終わり］話\r\n［＃改ページ］\r\n二"_s << false;
    // Read as plain text, the marks are characters of the text. Only the two opening brackets are
    // replaced by notes; the closing ones stay as they are.
    QTest::newRow("plain text to notation: its marks escaped")
        << u"aozora"_s << u""_s << u"漢《字》［＃改ページ］"_s
        << u"漢※［＃始め二重山括弧、1-1-52］字》※［＃始め角括弧、1-1-46］＃改ページ］"_s << false;
    // The marks around 12 disappear and the page break leaves only a line break, while the ruby is
    // still written in its brackets. The start mark ｜ goes here too.
    QTest::newRow("notation to txt: the rubies stay, the rest is text")
        << u"txt"_s << u"aozora"_s << notation << u"青空《あおぞら》の第12話\r\n二"_s << false;
    QTest::newRow("notation to txt without --from: as it was")
        << u"txt"_s << u""_s << notation << u"｜青空《あおぞら》の第［＃縦中横］12［＃縦中横終わり］話\r\n［＃改ページ］\r\n二"_s
        << false;
    // One character that code page 932 lacks changes the encoding of the whole file, so nothing
    // has to be replaced by a question mark as it would be in a txt export.
    QTest::newRow("a character code page 932 lacks") << u"aozora"_s << u"aozora"_s << u"𠮷野家《よしのや》"_s
                                                      << u"𠮷野家《よしのや》"_s << true;
}

void tst_Convert::convertsNotation()
{
    QFETCH(QString, format);
    QFETCH(QString, from);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, unicode);
    QTemporaryDir dir;
    const QString in = dir.filePath(u"作品.txt"_s);
    writeFile(in, input.toUtf8());
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    ConvertRequest request{format, dir.filePath(u"out"_s), {in}, {}, false};
    // Empty stands for input without --from, where a .txt file is read as plain text and its marks
    // mean nothing.
    request.from = from;
    QCOMPARE(runConversion(request, out, err), 0);
    // Notation is a .txt too.
    const QString target = dir.filePath(u"out/作品.txt"_s);
    // Each file converted gets one line on the output stream with the path read and the path
    // written. With a single input, that line is the whole text.
    QCOMPARE(outText, u"%1 -> %2\n"_s.arg(in, target));
    const QByteArray bytes = readFile(target);
    if (unicode) {
        // Compared with the mark in front, as the expected text in the table does not contain it.
        QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF") + output.toUtf8());
        QCOMPARE(errText, u"%1: characters not in code page 932: written as UTF-8 with a byte order mark\n"_s.arg(in));
    } else {
        QCOMPARE(cp932::decode(bytes), output);
        // Checked in both directions, because code page 932 has some characters under two codes:
        // decoding alone would accept either, while encoding the expected text pins down the
        // bytes.
        QCOMPARE(cp932::encode(output), bytes);
        QCOMPARE(errText, QString());
    }
}

void tst_Convert::binaryConvertsNotation()
{
    // Notation in and out through the real program: the ruby and the page break come back as
    // they went in.
    QTemporaryDir dir;
    const QString in = dir.filePath(u"作品.txt"_s);
    // Written as code page 932 with CR LF, the form in which the output is expected, so a
    // difference after the run comes from the notation and not from the encoding.
    writeFile(in, cp932::encode(u"漢字《かんじ》を書く\r\n［＃改ページ］\r\n［＃「二」に白丸傍点］二"_s));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Taken out so that the program runs without a desktop session, as in
    // binaryPrintsOnlyItsText().
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOVI_BINARY),
            {u"--convert-to"_s, u"aozora"_s, u"--from"_s, u"aozora"_s, u"--outdir"_s, dir.filePath(u"out"_s), in});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // No failure and no UTF-8 fallback reported for the file.
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    // Messages about a file begin with its path, as the other tests compare them, so looking for
    // the path is enough. Standard error is not required to be empty here.
    QVERIFY2(!errors.contains(in), qPrintable(errors));
    // The note that quotes no text before it stays text, escaped so that it reads so again.
    QCOMPARE(cp932::decode(readFile(dir.filePath(u"out/作品.txt"_s))),
             u"漢字《かんじ》を書く\r\n［＃改ページ］\r\n※［＃始め角括弧、1-1-46］＃「二」に白丸傍点］二"_s);
}

// Makes the application object before the tests run, which WidgetWatch needs for its event filter
// and the conversions share.
QTEST_MAIN(tst_Convert)
#include "tst_convert.moc"
