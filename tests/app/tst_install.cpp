/*
 * Installs the finished build into a temporary prefix with cmake --install and checks what landed
 * there. initTestCase() does the install once; the later tests read that tree or start the
 * installed program and change nothing in it, so they don't depend on each other's order. Outside
 * programs go through run(), which hands back the exit state and both output streams for the
 * failure messages. Small text helpers cut the man page into sections, tags and rendered option
 * forms, and two tests hold these against the output of --help. The build has to define
 * TOVI_CMAKE, TOVI_BUILD_DIR and TOVI_PROJECT_VERSION as string literals.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

// This build installed into a fresh prefix, the way a user or a package installs it, and
// checked there: every file in its place and nothing else, the desktop's own validators, and
// the few lines a desktop relies on.
class tst_Install : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before the first test and runs none of the others when it fails, so they
    // may take the installed tree for granted.
    void initTestCase();
    void installsTheProgramAndItsDesktopFilesOnly();
    void installedProgramRuns();
    // QtTest doesn't run a slot ending in _data as a test: it calls it to fill the table for the
    // slot of the same name, which then runs once per row.
    void validatorsFindNothing_data();
    void validatorsFindNothing();
    void desktopEntry_data();
    void desktopEntry();
    void metainfo();
    void iconIsSelfContainedSvg();
    void manPageSections();
    void manPageItems_data();
    void manPageItems();
    void manPageDocumentsEveryOptionOfTheHelp();
    void manPageWritesEachOptionAsTheHelpDoes();

private:
    // The path has to be relative, such as "bin/tovi": QDir::filePath() returns an absolute one
    // unchanged, and the check would then look outside the prefix.
    QString installed(const QString &path) const { return QDir(m_prefix.path()).filePath(path); }
    // One folder for the whole run. It is deleted with its contents when the test object goes.
    QTemporaryDir m_prefix;
};

namespace {

// exitCode means something only when finished is true, so callers test finished first.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString describe(const QString &what) const
    {
        // Both outputs go in through a single arg() call, which replaces in one pass. With two
        // calls, a "%4" printed by the program would be taken for the place of the error output.
        return u"%1: exit %2\n%3%4"_s.arg(what).arg(exitCode).arg(QString::fromUtf8(out),
                                                                  QString::fromUtf8(err));
    }
};

// Runs a program to its end and collects what it wrote. A program that can't be started, crashes
// or takes more than two minutes comes back with finished false instead of stopping the test here.
// One still running at that point is killed when p is destroyed.
Run run(const QString &program, const QStringList &arguments)
{
    Run result;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DESTDIR"_s); // would move the whole install out of the prefix
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    // waitForFinished() is also true for a program that crashed, hence the second test for a
    // normal exit.
    result.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    result.exitCode = p.exitCode();
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    return result;
}

// An unreadable file gives an empty text, not an error. The callers notice it through their own
// checks, as when desktopEntry() looks for the group header.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// Relative to the prefix, for use with installed(). installsTheProgramAndItsDesktopFilesOnly()
// spells the same paths out again, so a renamed file has to be changed in both places.
const char kDesktop[] = "share/applications/org.tovi.Tovi.desktop";
const char kIcon[] = "share/icons/hicolor/scalable/apps/org.tovi.Tovi.svg";
const char kMetainfo[] = "share/metainfo/org.tovi.Tovi.metainfo.xml";
const char kManPage[] = "share/man/man1/tovi.1";

// The man page's sections in order, each with its lines.
QList<std::pair<QString, QStringList>> manSections(const QString &page)
{
    // Lines before the first .SH, such as the .TH title, belong to no section and are dropped. A
    // page without any .SH gives an empty list.
    QList<std::pair<QString, QStringList>> sections;
    for (const QString &line : page.split(u'\n')) {
        // mid(4) cuts off ".SH " and the quotes go too, so .SH "EXIT STATUS" is stored as EXIT
        // STATUS.
        if (line.startsWith(u".SH "))
            sections.append({line.mid(4).remove(u'"'), {}});
        else if (!sections.isEmpty())
            sections.last().second << line;
    }
    return sections;
}

// The items of a section: the first word of the line after each .TP, without its font macro
// and escapes ("\-\-outdir" from ".BI \-\-outdir " DIR"").
QStringList tagsOf(const QStringList &lines)
{
    QStringList tags;
    // Stopping one short of the end keeps lines[i + 1] in range; a .TP on the very last line has
    // no tag and is passed over.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != u".TP") continue;
        QString tag = lines[i + 1];
        // Only a line that starts with a dot has a macro to cut off. ".BI \-\-outdir " DIR""
        // becomes "\-\-outdir " DIR"", whose first word is then unescaped to "--outdir"; a plain
        // "0" stays as it is.
        if (tag.startsWith(u'.')) tag = tag.section(u' ', 1);
        tags << tag.section(u' ', 0, 0).remove(u"\\%"_s).replace(u"\\-"_s, u"-"_s);
    }
    return tags;
}

// A font macro line as it reads: ".BI \-\-outdir " DIR"" is "--outdir DIR". The alternating
// macros (.BI, .BR, .IR, ...) join their arguments, .B and .I set them apart by a blank.
QString renderedMacroLine(const QString &macroLine)
{
    // Splits the line the way roff does: blanks part the arguments except between quotes. ".BI
    // \-\-sheets " C" x L" gives "\-\-sheets", " C", "x" and "L", which join to "--sheets CxL".
    // The first word is dropped as the macro without a check, so the line has to begin with one.
    QStringList arguments;
    QString current;
    // any records that an argument has begun, which an empty current can't tell: "" is an argument
    // of no characters, while a second blank in a row starts none.
    bool quoted = false, any = false;
    const QString rest = macroLine.section(u' ', 1);
    for (const QChar c : rest) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any) arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // No blank follows the last argument, so the loop has not stored it yet.
    if (any) arguments << current;
    const QString macro = macroLine.section(u' ', 0, 0);
    const QString joined = arguments.join(macro == u".B" || macro == u".I" ? u" "_s : QString());
    // remove() and replace() change the string in place, so they work on a copy of the const
    // joined.
    return QString(joined).remove(u"\\%"_s).replace(u"\\-"_s, u"-"_s);
}

} // namespace

void tst_Install::initTestCase()
{
    // path() is empty when the folder could not be created, and that must not reach --prefix.
    QVERIFY(m_prefix.isValid());
    // --prefix takes the place of the install prefix the build was configured with, so nothing is
    // written to the real one.
    const Run install = run(QStringLiteral(TOVI_CMAKE),
                            {u"--install"_s, QStringLiteral(TOVI_BUILD_DIR), u"--prefix"_s, m_prefix.path()});
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.describe(u"cmake --install"_s)));
}

void tst_Install::installsTheProgramAndItsDesktopFilesOnly()
{
    // No static libraries, tests, benchmarks or leftovers of the self-extractor's build.
    QStringList files;
    // Hidden and System bring in dot files and dangling links, which the default listing would
    // leave out. Directories are not listed themselves, only the files below them.
    QDirIterator it(m_prefix.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_prefix.path()).relativeFilePath(it.next());
    // QDirIterator promises no order. The expected list is written in sorted order and has to stay
    // so when a file is added.
    files.sort();
    QCOMPARE(files,
             (QStringList{u"bin/tovi"_s, u"share/applications/org.tovi.Tovi.desktop"_s,
                          u"share/icons/hicolor/scalable/apps/org.tovi.Tovi.svg"_s,
                          u"share/man/man1/tovi.1"_s, u"share/metainfo/org.tovi.Tovi.metainfo.xml"_s}));
    QVERIFY(QFileInfo(installed(u"bin/tovi"_s)).isExecutable());
    QVERIFY(!QFileInfo(installed(QString::fromLatin1(kManPage))).isExecutable());
}

void tst_Install::installedProgramRuns()
{
    // The full path makes sure the installed program is the one started, not another tovi found
    // through PATH.
    const Run help = run(installed(u"bin/tovi"_s), {u"--help"_s});
    QVERIFY2(help.finished && help.exitCode == 0, qPrintable(help.describe(u"tovi --help"_s)));
    // The usage text must be on standard output and begin with this exact line; text on the error
    // stream doesn't count.
    QVERIFY2(help.out.startsWith("Usage: tovi [--] [FILE]\n"), help.out.constData());
}

void tst_Install::validatorsFindNothing_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file"); // appended to the arguments, under the prefix
    // No arguments besides the file: the check relies on the exit code and on silence.
    QTest::newRow("desktop entry") << u"desktop-file-validate"_s << QStringList{}
                                   << QString::fromLatin1(kDesktop);
    // --strict: a warning or a note fails as well as an error; pedantic hints are left out.
    QTest::newRow("metainfo") << u"appstreamcli"_s << QStringList{u"validate"_s, u"--no-net"_s, u"--strict"_s}
                              << QString::fromLatin1(kMetainfo);
    // The tree as a software centre reads it: the metainfo's launchable must be installed too.
    QTest::newRow("metainfo with its desktop entry")
        << u"appstreamcli"_s << QStringList{u"validate-tree"_s, u"--no-net"_s, u"--strict"_s} << u""_s;
    // With -Tlint mandoc only reports problems and doesn't print the formatted page, so any output
    // at all is a finding.
    QTest::newRow("man page") << u"mandoc"_s << QStringList{u"-Tlint"_s} << QString::fromLatin1(kManPage);
}

void tst_Install::validatorsFindNothing()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    // A validator that isn't installed fails the test instead of skipping it, so a setup without
    // the tools can't pass unnoticed.
    const QString path = QStandardPaths::findExecutable(program);
    QVERIFY2(!path.isEmpty(), qPrintable(program + u" is missing: run scripts/install-deps.sh"_s));
    // A row without a file passes the prefix itself, which is what validate-tree takes.
    arguments << (file.isEmpty() ? m_prefix.path() : installed(file));
    const Run check = run(path, arguments);
    const QString what = program + u' ' + arguments.join(u' ');
    QVERIFY2(check.finished && check.exitCode == 0, qPrintable(check.describe(what)));
    // desktop-file-validate and mandoc say nothing about a clean file; appstreamcli only
    // tells its success.
    if (program != u"appstreamcli")
        QVERIFY2(check.out.isEmpty() && check.err.isEmpty(), qPrintable(check.describe(what)));
    else
        QVERIFY2(check.out.contains("Validation was successful"), qPrintable(check.describe(what)));
}

void tst_Install::desktopEntry_data()
{
    // Each row names a key and the raw text after its equals sign, so a list such as MimeType
    // includes its closing semicolon.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("one window per file opened") << u"Exec"_s << u"tovi %f"_s;
    QTest::newRow("rich text and plain text") << u"MimeType"_s << u"text/rtf;application/rtf;text/plain;"_s;
    QTest::newRow("Japanese name") << u"Name[ja]"_s << u"tovi"_s;
    QTest::newRow("Japanese generic name") << u"GenericName[ja]"_s << u"写植原稿エディタ"_s;
    QTest::newRow("the installed icon") << u"Icon"_s << u"org.tovi.Tovi"_s;
    QTest::newRow("no terminal") << u"Terminal"_s << u"false"_s;
}

void tst_Install::desktopEntry()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString entry = readText(installed(QString::fromLatin1(kDesktop)));
    QVERIFY(entry.startsWith(u"[Desktop Entry]\n"));
    // Collecting every match and comparing with a list of one catches a key that is absent (no
    // values) as well as one written twice (two values).
    QStringList values;
    // Only the text up to the next line starting with "[" is searched, so the same key in a later
    // group isn't counted. Adding "=" to the key keeps Name from matching Name[ja]. For
    // "Name[ja]=tovi" the key has 8 characters, and mid(9) leaves "tovi".
    for (const QString &line : entry.section(u"\n["_s, 0, 0).split(u'\n'))
        if (line.startsWith(key + u'=')) values << line.mid(key.size() + 1);
    QCOMPARE(values, QStringList{value});
}

void tst_Install::metainfo()
{
    QFile file(installed(QString::fromLatin1(kMetainfo)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString id, launchable, firstRelease;
    QStringList mediatypes;
    // The reader stands on no element at first, so the first pass only moves on. readElementText()
    // stops at the element's own end tag, so the following readNext() skips no neighbour.
    for (; !xml.atEnd(); xml.readNext()) {
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == u"id") {
            id = xml.readElementText();
        } else if (name == u"launchable") {
            const QString type = xml.attributes().value(u"type"_s).toString();
            launchable = type + u' ' + xml.readElementText();
        } else if (name == u"mediatype") {
            mediatypes << xml.readElementText();
        } else if (name == u"release" && firstRelease.isEmpty()) {
            // The isEmpty() test above keeps the version of the first release in document order;
            // later ones don't replace it.
            firstRelease = xml.attributes().value(u"version"_s).toString();
        }
    }
    // atEnd() is also true after a parse error, so a broken file ends the loop early. Without this
    // check only the comparisons below would fail, with no word about the cause.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, u"org.tovi.Tovi"_s);
    QCOMPARE(launchable, u"desktop-id org.tovi.Tovi.desktop"_s);
    QCOMPARE(mediatypes, (QStringList{u"text/rtf"_s, u"application/rtf"_s, u"text/plain"_s}));
    // The newest release listed is the one being built.
    QCOMPARE(firstRelease, QStringLiteral(TOVI_PROJECT_VERSION));
}

void tst_Install::iconIsSelfContainedSvg()
{
    // Icon themes draw it anywhere: plain SVG 1.1, nothing to run and nothing to fetch.
    QFile file(installed(QString::fromLatin1(kIcon)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // Moves to the root element. The loop below starts from there without reading on first, so the
    // root's own attributes are checked too.
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), u"svg");
    QCOMPARE(xml.namespaceUri(), u"http://www.w3.org/2000/svg");
    QCOMPARE(xml.attributes().value(u"version"_s), u"1.1");
    QVERIFY(!xml.attributes().value(u"viewBox"_s).isEmpty());
    // Finds a url() whose target doesn't begin with "#". url(#a) and url('#a') pass, url(x.svg) is
    // caught. The quotes are in the excluded set as well, or the optional quote could be skipped
    // and itself taken for an outside target.
    static const QRegularExpression outside(u"url\\(\\s*['\"]?[^#'\")\\s]"_s);
    for (; !xml.atEnd(); xml.readNext()) {
        if (!xml.isStartElement()) continue;
        const QString element = xml.name().toString();
        QVERIFY2(element != u"script" && element != u"foreignObject" && element != u"image",
                 qPrintable(element));
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            const QString where =
                element + u' ' + a.qualifiedName().toString() + u"=\""_s + a.value().toString() + u'"';
            // name() is the part after the prefix, so this covers both href and xlink:href.
            if (a.name() == u"href") QVERIFY2(a.value().startsWith(u'#'), qPrintable(where));
            // Event handler attributes such as onload start with "on".
            QVERIFY2(!a.name().startsWith(u"on"), qPrintable(where));
            QVERIFY2(!outside.match(a.value()).hasMatch(), qPrintable(where));
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void tst_Install::manPageSections()
{
    const QString page = readText(installed(QString::fromLatin1(kManPage)));
    QStringList names;
    for (const auto &[name, lines] : manSections(page))
        names << name;
    // The whole list is compared, so a new section or another order has to be entered here too.
    QCOMPARE(names, (QStringList{u"NAME"_s, u"SYNOPSIS"_s, u"DESCRIPTION"_s, u"OPTIONS"_s, u"FILES"_s,
                                 u"EXIT STATUS"_s, u"EXAMPLES"_s}));
    // The footer names the version being built.
    static const QRegularExpression title(u"^\\.TH TOVI 1 \\S+ \"tovi ([^\"]*)\""_s,
                                          QRegularExpression::MultilineOption);
    // With the multiline option the title may follow other lines, such as comments. From .TH TOVI
    // 1 DATE "tovi 1.2" the capture is "1.2".
    const QRegularExpressionMatch m = title.match(page);
    QVERIFY2(m.hasMatch(), qPrintable(page.left(200)));
    QCOMPARE(m.captured(1), QStringLiteral(TOVI_PROJECT_VERSION));
}

void tst_Install::manPageItems_data()
{
    // Order counts: the items must stand in the page as they are listed here.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("options") << u"OPTIONS"_s << QStringList{u"--convert-to"_s, u"--from"_s, u"--outdir"_s,  u"--sheets"_s,
                                                            u"--vertical"_s,   u"--check"_s,   u"--proofread"_s, u"--rules"_s,
                                                            u"--compare"_s,    u"--format"_s,     u"--version"_s, u"--help"_s,
                                                            u"--"_s};
    QTest::newRow("settings and recovery copies")
        << u"FILES"_s << QStringList{u"~/.config/tovi/tovi.ini"_s, u"~/.local/share/tovi/recovery"_s};
    QTest::newRow("exit status") << u"EXIT STATUS"_s << QStringList{u"0"_s, u"1"_s, u"2"_s};
}

void tst_Install::manPageItems()
{
    QFETCH(QString, section);
    const auto sections = manSections(readText(installed(QString::fromLatin1(kManPage))));
    const auto it =
        std::find_if(sections.begin(), sections.end(), [&](const auto &s) { return s.first == section; });
    // Needed before it-> below, since a section name that isn't in the page leaves it at end().
    QVERIFY(it != sections.end());
    // QTEST fetches the "items" column itself, which is why only section is fetched above.
    QTEST(tagsOf(it->second), "items");
}

void tst_Install::manPageDocumentsEveryOptionOfTheHelp()
{
    const Run help = run(installed(u"bin/tovi"_s), {u"--help"_s});
    QVERIFY(help.finished);
    // Takes whole options only: no word character or hyphen may touch either end. "[--]" gives
    // "--" and "--convert-to" comes out in one piece, while "a--b" and "---" give nothing.
    static const QRegularExpression option(u"(?<![\\w-])--(?:[a-z][a-z-]*)?(?![\\w-])"_s);
    QStringList helpOptions;
    for (auto it = option.globalMatch(QString::fromUtf8(help.out)); it.hasNext();)
        helpOptions << it.next().captured();
    // If the pattern found nothing, the loop at the end would have nothing to check and pass. This
    // option and "--" below prove that it works.
    QVERIFY2(helpOptions.contains(u"--convert-to"_s), help.out.constData());
    QStringList documented;
    for (const auto &[name, lines] : manSections(readText(installed(QString::fromLatin1(kManPage)))))
        if (name == u"OPTIONS") documented = tagsOf(lines);
    QVERIFY2(helpOptions.contains(u"--"_s), help.out.constData());
    // Goes from the help to the page only; manPageItems() fixes the page's own list.
    for (const QString &o : std::as_const(helpOptions))
        QVERIFY2(documented.contains(o), qPrintable(o));
}

void tst_Install::manPageWritesEachOptionAsTheHelpDoes()
{
    // "  --sheets CxL   ..." in the help, ".BI \-\-sheets " C" x L" in the man page: the same
    // value in the same order.
    const Run help = run(installed(u"bin/tovi"_s), {u"--help"_s});
    QVERIFY(help.finished);
    // An option line has two leading blanks, and a value follows after exactly one more. "
    // --sheets CxL   ..." captures "--sheets" and "CxL". In "  --check   Text" the wider gap marks
    // the description, so the second capture is empty.
    static const QRegularExpression line(u"^  (--[a-z-]*)(?: (\\S+))?(?:\\s|$)"_s, QRegularExpression::MultilineOption);
    QHash<QString, QString> helpForms;
    for (auto it = line.globalMatch(QString::fromUtf8(help.out)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        helpForms.insert(m.captured(1), m.captured(2).isEmpty() ? m.captured(1) : m.captured(1) + u' ' + m.captured(2));
    }
    QVERIFY2(helpForms.value(u"--sheets"_s).startsWith(u"--sheets "_s), help.out.constData());
    // Maps each option to its full form, "--sheets" to "--sheets CxL", as helpForms does, so the
    // two can be compared by key.
    QHash<QString, QString> manForms;
    for (const auto &[name, lines] : manSections(readText(installed(QString::fromLatin1(kManPage)))))
        if (name == u"OPTIONS")
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                if (lines[i] == u".TP") {
                    const QString form = renderedMacroLine(lines[i + 1]);
                    manForms.insert(form.section(u' ', 0, 0), form);
                }
    // value() gives an empty string for an option the page doesn't have, so that fails here as
    // well.
    for (auto it = helpForms.cbegin(); it != helpForms.cend(); ++it)
        QCOMPARE(manForms.value(it.key()), it.value());
}

// Runs without a GUI application object, so the test needs no display.
QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
