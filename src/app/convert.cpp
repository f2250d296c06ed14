/*
 * Turns the program's arguments into a checked request, and carries out the one for converting a
 * batch of files. Parsing runs in two passes: a loop gathers options and files in whatever order
 * they come, and the tests after it decide the action and reject combinations that do not fit.
 * Conversion takes the files one by one with a single manuscript and a single printer, and
 * remembers the inputs and finished outputs so that none is overwritten. A file that fails is
 * reported and counted, and the batch goes on.
 */
#include "convert.h"

#include "base/error.h"
#include "markup/sheetcount.h"
#include "printing/previewprinter.h"
#include "richtext/aozora.h"
#include "richtext/manuscript.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>
#include <memory>
#include <new>

namespace tovi {

QString versionText()
{
    return QStringLiteral("tovi %1\n").arg(QLatin1String(TOVI_VERSION));
}

// The option names and accepted values are written out by hand here and again in parseCommandLine,
// so a change to one needs the same change in the other.
QString usageText()
{
    return QStringLiteral(
        "Usage: tovi [--] [FILE]\n"
        "       tovi --version | --help\n"
        "       tovi --convert-to txt|rtf|pdf|aozora [--outdir DIR] [--from aozora]\n"
        "            [--sheets CxL [--vertical]] [--] FILE...\n"
        "       tovi --check [--rules FILE] [--format json] [--] FILE...\n"
        "       tovi --proofread [--rules FILE] [--format json] [--] FILE...\n"
        "       tovi --compare [--format json] [--] OLD NEW\n"
        "\n"
        "Without options, opens the editor; FILE is loaded into an untitled document.\n"
        "\n"
        "  --convert-to txt|rtf|pdf|aozora\n"
        "                        convert each FILE without opening a window: rich text or\n"
        "                        plain text is read, and written as code page 932 plain text\n"
        "                        (txt, rubies in 青空文庫 notation), as rich text (rtf), as\n"
        "                        printed pages (pdf, with the saved page settings) or as\n"
        "                        青空文庫 notation (aozora: a .txt in code page 932, or UTF-8\n"
        "                        with a byte order mark when it holds characters code page\n"
        "                        932 lacks) under the same base name\n"
        "  --from aozora         read plain-text FILEs as 青空文庫 notation: ruby, 傍点,\n"
        "                        縦中横 and 改ページ become the document's own\n"
        "  --outdir DIR          where the converted files go, made when missing (default: the\n"
        "                        current folder); an output never replaces an input or an\n"
        "                        earlier output\n"
        "  --sheets CxL          pdf on 原稿用紙 sheets of C characters by L lines, named as the\n"
        "                        menus name them (20x20, 20x10 = 10 lines of 20, 40x30, ...)\n"
        "                        instead of pages, with the saved line rules\n"
        "  --vertical            the sheets in 縦書き: lines from right to left, top to bottom\n"
        "  --check               check each FILE against the 入稿 rules without opening a\n"
        "                        window: one line FILE:LINE:COLUMN: message per finding (LINE\n"
        "                        the paragraph, COLUMN the character); exit 1 when anything was\n"
        "                        found, 2 when a FILE could not be read\n"
        "  --proofread           proofread each FILE (校正: 表記ゆれ, the list of preferred\n"
        "                        forms, ら抜き, 重ね言葉, repeated particles, long sentences)\n"
        "                        with the word analyser, in the lines and exit codes of --check\n"
        "  --rules FILE          rules over the saved ones: INI (rule = true|false) or JSON\n"
        "                        ({\"rule\": false}), jis = 0208|0213, sentence-length = N,\n"
        "                        commas = N, preferred-forms = FILE\n"
        "  --compare             compare two versions of a manuscript character by character\n"
        "                        (赤字照合) without opening a window: one line per change,\n"
        "                        LINE:COLUMN: -「old」 +「new」, a tab and the context\n"
        "                        …before[old→new]after… (LINE and COLUMN in NEW; up to ten\n"
        "                        characters either side, … where the text goes on; ↵ a\n"
        "                        paragraph break, ⏎ a line break, ⇥ a tab); a change of\n"
        "                        colour, bold or size alone adds (色), (太字), (文字サイズ);\n"
        "                        exit 1 when they differ, 2 when a file could not be read\n"
        "  --format json         the findings as one JSON list of file, line, column, kind,\n"
        "                        message; the changes as one of line, column, kind, old, new\n"
        "  --version             show the version\n"
        "  --help                show this text\n"
        "  --                    end of the options: what follows is a FILE, also a name that\n"
        "                        starts with -\n"
        "\n"
        "A file that fails is reported on its own line and the others are still converted;\n"
        "the exit status is 1 when any file failed, 2 when the command line is wrong.\n");
}

// No action is chosen inside the loop, because an option may come before the one that gives it
// meaning, as in "--outdir x --convert-to pdf". Faults are only noted there, which lets --help and
// --version win even on a line with mistakes.
ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    ParsedCommandLine parsed;
    bool help = false, version = false, converting = false, checking = false, comparing = false;
    bool formatGiven = false;
    QString error; // the first fault met
    auto fault = [&](const QString &text) {
        // Only the first fault is kept, since later ones may merely follow from it.
        if (error.isEmpty()) error = text;
    };
    QStringList conversionOnly; // options given that only a conversion takes
    QStringList checkOnly;      // … that only a check takes
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // A single dash does not make an option: apart from -h, something like "-x" is taken as a
        // file name. Once "--" has been met everything is a file, a second "--" included.
        if (optionsEnded || !(a.startsWith(u"--") || a == u"-h")) {
            files << a;
            continue;
        }
        if (a == u"--") {
            optionsEnded = true;
            continue;
        }
        // "--name value" or "--name=value".
        const qsizetype equals = a.indexOf(u'=');
        // The split is at the first equals sign, so "--outdir=a=b" names the folder "a=b".
        const QString name = equals < 0 ? a : a.left(equals);
        // Taking the following argument moves i past it, so an option must call this only once.
        // The next argument is taken whatever it looks like: "--outdir --vertical" makes
        // "--vertical" the folder. An empty "--outdir=" yields an empty string rather than
        // nullopt.
        auto value = [&]() -> std::optional<QString> {
            if (equals >= 0) return a.mid(equals + 1);
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        // Options without a value are compared with the whole argument, not with name, so
        // "--check=x" ends up as an unknown option instead of having its value ignored.
        if (a == u"--help" || a == u"-h") {
            help = true;
        } else if (a == u"--version") {
            version = true;
        } else if (name == u"--convert-to") {
            converting = true;
            const auto format = value();
            if (!format) fault(QStringLiteral("--convert-to needs txt, rtf, pdf or aozora"));
            else parsed.convert.format = format->toLower();
        } else if (name == u"--outdir") {
            conversionOnly << name;
            const auto dir = value();
            if (!dir) fault(QStringLiteral("--outdir needs a folder"));
            else parsed.convert.outDir = *dir;
        } else if (name == u"--from") {
            conversionOnly << name;
            const auto from = value();
            if (!from || from->toLower() != u"aozora") fault(QStringLiteral("--from takes aozora"));
            else parsed.convert.from = from->toLower();
        } else if (name == u"--sheets") {
            conversionOnly << name;
            // Characters by lines, as the menus name a sheet: 20x10 is 10 lines of 20.
            static const QRegularExpression form(QStringLiteral("^(\\d{1,3})[xX×](\\d{1,3})$"));
            // A missing value becomes an empty string, which does not match; both numbers are then
            // 0 and the range test below reports it.
            const QRegularExpressionMatch m = form.match(value().value_or(QString()));
            const int characters = m.hasMatch() ? m.captured(1).toInt() : 0;
            const int lines = m.hasMatch() ? m.captured(2).toInt() : 0;
            // The pattern lets through up to three digits, so 0 and 201 to 999 have to be refused
            // here. For "20x10" characters is 20 and lines is 10; SheetSize is filled with the
            // lines first, the reverse of the order typed.
            if (characters < 1 || lines < 1 || characters > 200 || lines > 200)
                fault(QStringLiteral("--sheets needs characters x lines, each 1 to 200 (such as 20x10)"));
            else
                parsed.convert.sheets = SheetSize{lines, characters};
        } else if (a == u"--check") {
            // This catches --check after --proofread, and the test in the next branch catches the
            // reverse order. Repeating the same one of the two is accepted.
            if (parsed.check.proofread) fault(QStringLiteral("--check and --proofread go on separate command lines"));
            checking = true;
        } else if (a == u"--proofread") {
            if (checking && !parsed.check.proofread) fault(QStringLiteral("--check and --proofread go on separate command lines"));
            checking = true;
            parsed.check.proofread = true;
        } else if (name == u"--rules") {
            checkOnly << name;
            const auto file = value();
            if (!file || file->isEmpty()) fault(QStringLiteral("--rules needs a file"));
            else parsed.check.rulesFile = *file;
        } else if (a == u"--compare") {
            comparing = true;
        } else if (name == u"--format") {
            formatGiven = true;
            const auto format = value().value_or(QString()).toLower();
            // Which command will run is not known yet, so both requests get the setting. When
            // --format is given twice the later one counts.
            if (format != u"json" && format != u"text") fault(QStringLiteral("--format takes json or text"));
            else parsed.check.json = parsed.compare.json = format == u"json";
        } else if (a == u"--vertical") {
            conversionOnly << a;
            parsed.convert.vertical = true;
        } else {
            fault(QStringLiteral("unknown option %1").arg(a));
        }
    }
    // Sets the action last, so it also replaces one that has already been chosen, and returns a
    // copy of parsed.
    auto invalid = [&](const QString &text) {
        parsed.action = CommandLineAction::Invalid;
        parsed.error = text;
        return parsed;
    };
    // Comes before the test of error, so help is shown even next to an unknown option.
    if (help) {
        parsed.action = CommandLineAction::Help;
        return parsed;
    }
    if (version) {
        parsed.action = CommandLineAction::Version;
        return parsed;
    }
    if (!error.isEmpty()) return invalid(error);
    if (checking && converting) return invalid(QStringLiteral("--check and --convert-to go on separate command lines"));
    // Handled before the tests on --format below, which would otherwise refuse that option for a
    // comparison.
    if (comparing) {
        if (checking || converting) return invalid(QStringLiteral("--compare goes on a command line of its own"));
        if (!checkOnly.isEmpty()) return invalid(QStringLiteral("%1 is for --check").arg(checkOnly.first()));
        if (!conversionOnly.isEmpty()) return invalid(QStringLiteral("%1 is for --convert-to").arg(conversionOnly.first()));
        // The position alone tells the versions apart: the first file is the older one, the second
        // the newer.
        if (files.size() != 2) return invalid(QStringLiteral("--compare needs two files, the older and the newer"));
        parsed.action = CommandLineAction::Compare;
        parsed.compare.older = files[0];
        parsed.compare.newer = files[1];
        return parsed;
    }
    // A comparison has already returned by now, so only a check can still make use of --format.
    if (!checking && formatGiven) return invalid(QStringLiteral("--format is for --check or --compare"));
    if (!checking && !checkOnly.isEmpty()) return invalid(QStringLiteral("%1 is for --check").arg(checkOnly.first()));
    if (checking) {
        if (!conversionOnly.isEmpty()) return invalid(QStringLiteral("%1 is for --convert-to").arg(conversionOnly.first()));
        if (files.isEmpty()) return invalid(QStringLiteral("no files to check"));
        parsed.action = CommandLineAction::Check;
        parsed.check.files = files;
        return parsed;
    }
    // With neither a check nor a conversion the action stays as ParsedCommandLine starts out, and
    // the files are passed on as plain arguments.
    if (!converting) {
        if (!conversionOnly.isEmpty())
            return invalid(QStringLiteral("%1 is for --convert-to").arg(conversionOnly.first()));
        parsed.arguments = files;
        return parsed;
    }
    // Provisional: each test below that fails turns the action into Invalid.
    parsed.action = CommandLineAction::Convert;
    parsed.convert.files = files;
    if (parsed.convert.format != u"txt" && parsed.convert.format != u"rtf" && parsed.convert.format != u"pdf" &&
        parsed.convert.format != u"aozora")
        return invalid(QStringLiteral("--convert-to takes txt, rtf, pdf or aozora, not %1").arg(parsed.convert.format));
    // Tested before the need for --sheets, so "--vertical" with txt is told that it belongs to pdf
    // instead of being asked for a sheet size that would not help.
    if ((parsed.convert.sheets || parsed.convert.vertical) && parsed.convert.format != u"pdf")
        return invalid(QStringLiteral("--sheets and --vertical are for pdf"));
    if (parsed.convert.vertical && !parsed.convert.sheets) return invalid(QStringLiteral("--vertical needs --sheets"));
    if (parsed.convert.files.isEmpty()) return invalid(QStringLiteral("no files to convert"));
    return parsed;
}

namespace {

// The path a file is known by, whatever the spelling: "./a.txt", a symbolic link and a folder
// reached through ".." all name the same file. A file that does not exist yet is named through
// its folder.
QString canonicalName(const QString &path)
{
    // canonicalFilePath gives an empty string for a file that does not exist, hence the two ways.
    // If "out" is a link to "/data", a new "out/a.pdf" becomes "/data/a.pdf", the same name it
    // will have once written.
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    const QString folder = info.absoluteDir().canonicalPath();
    // When the folder is missing too, there is nothing to resolve and the absolute path has to do.
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

} // namespace

// Returns 1 when the folder cannot be made or at least one file failed, else 0. Finished
// conversions are listed on out; refusals, failures and notes on replaced characters go to err.
int runConversion(const ConvertRequest &request, QTextStream &out, QTextStream &err)
{
    const QString outPath = request.outDir.isEmpty() ? QDir::currentPath() : request.outDir;
    // An existing folder counts as success. This has to come before the names are compared,
    // because canonicalName can resolve a new output only through a folder that exists.
    if (!QDir().mkpath(outPath)) {
        err << QStringLiteral("%1: cannot create the folder").arg(outPath) << Qt::endl;
        return 1;
    }
    const QDir outDir(outPath);

    // An output never replaces a file of the batch, read yet or not, nor an earlier output.
    QHash<QString, QString> taken; // canonical name → the input it is, or the one written there
    // An empty value marks an input; a finished output stores the file it was made from, and the
    // refusal below words its message by that. An input that does not exist is left out here.
    for (const QString &file : request.files)
        if (QFileInfo::exists(file)) taken.insert(canonicalName(file), QString());

    int failed = 0;
    // The manuscript alone: a conversion makes no widget.
    auto manuscript = std::make_unique<Manuscript>();
    PreviewPrinter printer; // the saved page settings
    // The mode is set in both cases, so the request decides between sheets and pages. The other
    // page settings are left as the printer loaded them.
    if (request.sheets) {
        printer.Setup.Mode = PrintMode::Sheets;
        printer.Setup.Sheet = *request.sheets;
        printer.Setup.Rules = SheetCount::savedRules();
        printer.Setup.Vertical = request.vertical;
    } else {
        printer.Setup.Mode = PrintMode::Pages;
    }
    for (const QString &file : request.files) {
        // Notation is plain text: a .txt.
        const QString extension = request.format == u"aozora" ? QStringLiteral("txt") : request.format;
        // Only the last suffix is dropped: "report.v2.rtf" becomes "report.v2.pdf". It follows
        // that "a.txt" and "a.rtf" in one batch both aim at "a.pdf", and the second is refused.
        const QString target = outDir.filePath(QFileInfo(file).completeBaseName() + u'.' + extension);
        const QString targetName = canonicalName(target);
        // Converting "a.txt" to txt in its own folder stops here as well, since the target is the
        // input itself. A file on disk that is not part of the batch is not in taken and does not
        // cause a refusal.
        if (const auto it = taken.constFind(targetName); it != taken.constEnd()) {
            ++failed;
            if (it->isEmpty())
                err << QStringLiteral("%1: not converted: it would replace %2, a file of this batch")
                           .arg(file, target)
                    << Qt::endl;
            else
                err << QStringLiteral("%1: not converted: it would replace %2, just written from %3")
                           .arg(file, target, *it)
                    << Qt::endl;
            continue;
        }
        QString failure;
        bool converted = false, unexpected = false;
        try {
            // The manuscript is used again for each file, so loading has to start from the same
            // mode every time.
            manuscript->setPlainTextMode(false);
            manuscript->loadFromFile(file);
            // Only plain text is read again as notation; a rich text file in the same batch keeps
            // what loading gave it.
            if (request.from == u"aozora" && aozora::isPlainTextFile(file)) aozora::rereadAsNotation(*manuscript);
            bool unicode = false;
            if (request.format == u"pdf") {
                printer.DocumentName = file;
                printer.writePdf(*manuscript->document(), target);
            } else if (request.format == u"aozora") {
                aozora::saveToFile(manuscript->document(), target, &unicode);
            } else {
                // The mode selects what saveToFile writes: plain text when it is on, rich text
                // when it is off. It is switched back afterwards so that it does not carry over to
                // the next file.
                manuscript->setPlainTextMode(request.format == u"txt");
                manuscript->saveToFile(target);
                manuscript->setPlainTextMode(false);
            }
            // Entered only after the write has succeeded: if "a.txt" fails, a later "a.rtf" may
            // still produce "a.pdf".
            taken.insert(targetName, file);
            converted = true;
            out << QStringLiteral("%1 -> %2").arg(file, target) << Qt::endl;
            if (const int lost = manuscript->lastSaveLostCharacters())
                err << QStringLiteral("%1: characters not in code page 932 were written as '?': %2")
                           .arg(file)
                           .arg(lost)
                    << Qt::endl;
            if (unicode)
                err << QStringLiteral("%1: characters not in code page 932: written as UTF-8 with a byte order mark")
                           .arg(file)
                    << Qt::endl;
        } catch (const Error &e) {
            // The exception may have come from the save with plain text mode still on. Apart from
            // that the manuscript is kept after an Error, unlike after the two kinds of failure
            // below.
            manuscript->setPlainTextMode(false);
            failure = e.message();
        } catch (const std::bad_alloc &) {
            // Must stand before the handler for std::exception, from which bad_alloc derives, or
            // this message would not be reached.
            failure = QStringLiteral("not enough memory to convert it");
            unexpected = true;
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
            unexpected = true;
        }
        if (converted) continue;
        ++failed;
        err << QStringLiteral("%1: %2").arg(file, failure) << Qt::endl;
        // After an unexpected failure the manuscript may be half-way through a change; the
        // next file starts from a fresh one.
        if (unexpected) manuscript = std::make_unique<Manuscript>();
    }
    // The number of failures only decides between 0 and 1; it is not passed on.
    return failed ? 1 : 0;
}

} // namespace tovi
