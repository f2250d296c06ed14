// The archive box: the command lines the archive component builds, and what the archiver does
// with them in the current folder.
#include "archiving/archivefile.h"
#include "archiving/archiving.h"
#include "archiving/sfxstub.h"
#include "archiving/unlha.h"
#include "base/cp932.h"
#include "base/error.h"
#include "lzh/lzh.h"
#include "scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

// Writes the bytes and, when mtime is not 0, stamps the file with that time in seconds since 1970.
// A QVERIFY that fails here returns from this helper only, so the calling test runs on with the
// failure recorded.
void writeFile(const QString &path, const QByteArray &bytes, qint64 mtime = 0)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.flush(); // written out first, or closing would stamp it again
    if (mtime) QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime));
}

// A file that cannot be opened reads as empty bytes, the same as an empty file, so tests that care
// whether a file is there ask QFile::exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The members' names of an archive file, decoded.
QStringList memberNames(const QString &path)
{
    const QByteArray bytes = readFile(path);
    const lzh::Listing listing = lzh::readMembers(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    QStringList names;
    for (const lzh::Member &m : listing.members)
        names << cp932::decode(QByteArrayView(m.name.data(), qsizetype(m.name.size())));
    // A listing error goes in as one more name, so a comparison with the expected members fails
    // and prints the reason.
    if (!listing.error.empty()) names << u"error: "_s + QString::fromStdString(listing.error);
    return names;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each row
// starts in an empty temporary folder that is also the process's current folder. The archiver
// looks for its files there, which is why the tests write into m_dir and pass relative archive
// names.
class tst_Archiving : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void commandLines_data();
    void commandLines();
    void quoteInTheNameIsRefused();
    void packsTheCurrentFoldersMatchingFiles();
    void packingTwiceKeepsOrReplaces();
    void nameWithAFolder();
    void refusedCommandLines_data();
    void refusedCommandLines();
    void quotedArguments_data();
    void quotedArguments();
    void nothingToPack();
    void namesDifferingOnlyInCaseAreRefused();
    void namesShiftJisCannotWriteAreTold_data();
    void namesShiftJisCannotWriteAreTold();
    void selfExtractor();
    void selfExtractorWithoutArchive();
    void outputIsCutToItsBuffer();

private:
    int pack(const QString &name, ScriptedDialogs &dialogs);
    // Optional, so that cleanup() can delete the folder and init() can make a new one within the
    // same test object.
    std::optional<QTemporaryDir> m_dir;
    QString m_previous;
};

void tst_Archiving::init()
{
    m_dir.emplace();
    // Taken before the change of folder, since cleanup() needs the way back.
    m_previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void tst_Archiving::cleanup()
{
    // Leaves the temporary folder before deleting it: Windows does not remove a folder that is
    // some process's current one.
    QDir::setCurrent(m_previous);
    m_dir.reset();
}

// The settings of the two buttons, and the lines they make.
void tst_Archiving::commandLines_data()
{
    QTest::addColumn<bool>("sfx");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    // The text is compared exactly, with the two blanks before the name and the one at the end.
    // The name goes in as typed, without ".lzh".
    QTest::newRow("pack") << false << u"genko"_s
                          << u"u -+ -x1  \"genko\" \"*.RTF\" \"*.bmp\" \"*.GIF\" \"*.JPG\" \"*.htm\" "_s;
    // Setting gw to 3 is what adds -gw3, and with no masks given the line ends after the archive's
    // name.
    QTest::newRow("self-extractor") << true << u"genko"_s << u"s -+ -x1 -gw3  \"genko\" "_s;
    QTest::newRow("Japanese name with a folder") << false << u"out/原稿 第1稿.lzh"_s
                                                 << u"u -+ -x1  \"out/原稿 第1稿.lzh\" \"*.RTF\" \"*.bmp\" \"*.GIF\" \"*.JPG\" \"*.htm\" "_s;
    // An empty name still gives a line with an empty pair of quotes. The refusal comes later, from
    // Unlha, as the "empty name" row of refusedCommandLines shows.
    QTest::newRow("empty name") << true << u""_s << u"s -+ -x1 -gw3  \"\" "_s;
}

void tst_Archiving::commandLines()
{
    QFETCH(bool, sfx);
    QFETCH(QString, name);
    QFETCH(QString, line);
    ScriptedDialogs dialogs;
    ArchiveFile archive(dialogs, nullptr);
    archive.FileName = name;
    archive.setArchiverType(ArchiverType::Lha);
    archive.Options.x = 1;
    if (sfx) archive.Options.gw = 3;
    archive.OutputSize = 8192;
    // Only builds the text; nothing is run, so no file is needed in the folder.
    QCOMPARE(archive.commandLine(sfx ? u's' : u'u', sfx ? QStringList{} : Archiving::masks()), line);
}

void tst_Archiving::quoteInTheNameIsRefused()
{
    // Through the button: the error reaches the caller before any line is built or run.
    ScriptedDialogs dialogs;
    QLineEdit edit;
    // Put between quotes as it stands, this name would become "a" "*.*": an archive called a and a
    // second argument that is a mask for other files.
    edit.setText(u"a\" \"*.*"_s);
    Archiving archiving(dialogs, {&edit, nullptr});
    writeFile(m_dir->filePath(u"a.rtf"_s), "x");
    QString message;
    try {
        archiving.ArchiveBtnClick();
    } catch (const Error &e) {
        // Without an exception the message stays empty and the comparison below fails.
        message = e.message();
    }
    QCOMPARE(message, u"書庫名 a\" \"*.* には \" を使えません"_s);
    // The file written above is still alone in the folder, so no archive was begun.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"a.rtf"_s});
    QVERIFY(dialogs.prompts().isEmpty());
}

// Packs the current folder with the "pack" settings, straight through ArchiveFile rather than the
// button. It hands back the code of PackFiles, which the button's handler does not give a test,
// and leaves the notices in the caller's dialogs.
int tst_Archiving::pack(const QString &name, ScriptedDialogs &dialogs)
{
    ArchiveFile archive(dialogs, nullptr);
    archive.FileName = name;
    archive.setArchiverType(ArchiverType::Lha);
    archive.Options.x = 1;
    archive.OutputSize = 8192;
    return archive.PackFiles(nullptr, Archiving::masks());
}

void tst_Archiving::packsTheCurrentFoldersMatchingFiles()
{
    writeFile(m_dir->filePath(u"a.rtf"_s), "{\\rtf1 a}");
    // Matched by *.JPG, so masks ignore case. The 3000 bytes are compared again after extraction.
    writeFile(m_dir->filePath(u"B.Jpg"_s), QByteArray(3000, 'j'));
    writeFile(m_dir->filePath(u"表紙.GIF"_s), "GIF89a");
    writeFile(m_dir->filePath(u"page.htm"_s), "<p>");
    // Has to stay out: *.htm covers the whole name, so page.htm matches and page.html does not.
    writeFile(m_dir->filePath(u"page.html"_s), "<p>");
    writeFile(m_dir->filePath(u"note.txt"_s), "no");
    QVERIFY(QDir().mkdir(m_dir->filePath(u"sub.rtf"_s))); // a folder, never packed
    // Through the button, with the field's text, as the user runs it.
    ScriptedDialogs dialogs;
    QLineEdit edit;
    edit.setText(u"genko"_s);
    Archiving archiving(dialogs, {&edit, nullptr});
    archiving.ArchiveBtnClick();
    QVERIFY(dialogs.prompts().isEmpty());
    // The masks run RTF, bmp, GIF, JPG, htm, so 表紙.GIF comes before B.Jpg although an alphabetical
    // list would turn them round.
    QCOMPARE(memberNames(m_dir->filePath(u"genko.lzh"_s)),
             (QStringList{u"a.rtf"_s, u"表紙.GIF"_s, u"B.Jpg"_s, u"page.htm"_s})); // in the masks' order
    // The members hold the files' bytes.
    const QByteArray bytes = readFile(m_dir->filePath(u"genko.lzh"_s));
    const lzh::Listing listing = lzh::readMembers(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    lzh::Bytes out;
    // Index 2 is B.Jpg, by the order checked just above; a change to the files or masks of this
    // test moves it.
    QVERIFY(lzh::extract(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()),
                         listing.members.at(2), out));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size())), QByteArray(3000, 'j'));
}

void tst_Archiving::packingTwiceKeepsOrReplaces()
{
    // Fixed times make "newer" independent of the clock and of how fast the test runs, and let two
    // archives be compared byte for byte.
    writeFile(m_dir->filePath(u"a.rtf"_s), "first", 1'700'000'000);
    writeFile(m_dir->filePath(u"b.rtf"_s), "bee", 1'700'000'000);
    ScriptedDialogs dialogs;
    QCOMPARE(pack(u"genko"_s, dialogs), 0);
    const QByteArray once = readFile(m_dir->filePath(u"genko.lzh"_s));
    // The same again: nothing newer, the same archive.
    QCOMPARE(pack(u"genko"_s, dialogs), 0);
    QCOMPARE(readFile(m_dir->filePath(u"genko.lzh"_s)), once);
    // A newer a.rtf under another case, and a new file: replaced and added, b kept.
    QFile::remove(m_dir->filePath(u"a.rtf"_s));
    // 100 seconds newer than the packed a.rtf. That file is removed first, because on a
    // case-sensitive file system both would stand side by side and the run would be refused as a
    // name collision; on others the write would keep the old spelling.
    writeFile(m_dir->filePath(u"A.RTF"_s), "second", 1'700'000'100);
    writeFile(m_dir->filePath(u"c.rtf"_s), "sea", 1'700'000'000);
    QCOMPARE(pack(u"genko"_s, dialogs), 0);
    const QStringList names = memberNames(m_dir->filePath(u"genko.lzh"_s));
    // Three and not four: A.RTF took the place of a.rtf. The order of the members is left open
    // here.
    QCOMPARE(names.size(), 3);
    QVERIFY(names.contains(u"b.rtf"_s) && names.contains(u"c.rtf"_s));
    QVERIFY2(names.contains(u"A.RTF"_s), qPrintable(names.join(u' ')));
    QVERIFY(dialogs.prompts().isEmpty());
    // An older file of a packed name leaves its member alone.
    const QByteArray updated = readFile(m_dir->filePath(u"genko.lzh"_s));
    // Older than the packed member's 1'700'000'000 and with other bytes, so a wrong replacement
    // would change the archive.
    writeFile(m_dir->filePath(u"b.rtf"_s), "older bee", 1'600'000'000);
    QCOMPARE(pack(u"genko"_s, dialogs), 0);
    QCOMPARE(readFile(m_dir->filePath(u"genko.lzh"_s)), updated);
}

void tst_Archiving::nameWithAFolder()
{
    QVERIFY(QDir().mkdir(m_dir->filePath(u"out"_s)));
    writeFile(m_dir->filePath(u"a.rtf"_s), "here");
    // Matches *.RTF and lies next to the new archive, yet is not packed: a folder in the archive's
    // name says where the archive goes, not where files are looked for.
    writeFile(m_dir->filePath(u"out/b.rtf"_s), "not packed");
    ScriptedDialogs dialogs;
    QCOMPARE(pack(u"out/genko"_s, dialogs), 0);
    QCOMPARE(memberNames(m_dir->filePath(u"out/genko.lzh"_s)), QStringList{u"a.rtf"_s});
    QVERIFY(!QFile::exists(m_dir->filePath(u"genko.lzh"_s)));
}

// Each row is a line given to Unlha directly, with the one message it must answer.
void tst_Archiving::refusedCommandLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("output");
    QTest::newRow("empty name") << u"u -+ -x1  \"\" \"*.RTF\" "_s << u"書庫名がありません\n"_s;
    QTest::newRow("unknown switch") << u"u -+ -r2 \"a\" \"*.RTF\""_s << u"スイッチ -r2 には対応していません\n"_s;
    QTest::newRow("unknown command") << u"x -+ \"a\""_s << u"コマンド x には対応していません\n"_s;
    // Three quotes: the first two enclose "a ", *.RTF stands outside, and the third opens a
    // stretch that the line ends without closing.
    QTest::newRow("open quote") << u"u -+ \"a \"*.RTF\""_s << u"引用符が閉じていません\n"_s;
    QTest::newRow("nothing") << u"  "_s << u"コマンドがありません\n"_s;
    // The s command works on an archive that exists, so a mask after the name is an error and is
    // not skipped.
    QTest::newRow("files for s") << u"s -+ \"a\" \"*.RTF\""_s << u"s にファイルは指定できません\n"_s;
}

void tst_Archiving::refusedCommandLines()
{
    QFETCH(QString, line);
    QFETCH(QString, output);
    // A file that the masks would match, so an archive would appear if a refused line were run
    // after all.
    writeFile(m_dir->filePath(u"a.rtf"_s), "x");
    ScriptedDialogs dialogs;
    char buffer[256];
    QCOMPARE(Unlha(dialogs)(nullptr, line, buffer, sizeof buffer), int(Unlha::Refused));
    // The output comes back as zero-terminated code page 932 bytes, hence strlen and the decoding.
    QCOMPARE(cp932::decode(QByteArrayView(buffer, qsizetype(std::strlen(buffer)))), output);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"a.rtf"_s});
    // These refusals are told through the buffer alone; no dialog comes up.
    QVERIFY(dialogs.prompts().isEmpty());
}

// A quoted argument is one argument, blanks and all, and never a switch.
void tst_Archiving::quotedArguments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("archive");
    QTest::newRow("a name with blanks") << u"u -+ -x1  \"原稿 第1稿\" \"*.RTF\" "_s << u"原稿 第1稿.lzh"_s;
    // The quotes make -x1 the archive's name, and ".lzh" is added to it.
    QTest::newRow("a name that looks like a switch") << u"u -+ \"-x1\" \"*.RTF\""_s << u"-x1.lzh"_s;
    // Quotes in mid-argument only shield the blank: gen, k o and .lzh join into genk o.lzh, and an
    // extension already there is not added twice. The mask needs no quotes.
    QTest::newRow("a quoted stretch inside an argument") << u"u -+ gen\"k o\".lzh *.rtf"_s << u"genk o.lzh"_s;
}

void tst_Archiving::quotedArguments()
{
    QFETCH(QString, line);
    QFETCH(QString, archive);
    writeFile(m_dir->filePath(u"a.rtf"_s), "x");
    ScriptedDialogs dialogs;
    char buffer[256];
    QCOMPARE(Unlha(dialogs)(nullptr, line, buffer, sizeof buffer), int(Unlha::Ok));
    QCOMPARE(memberNames(m_dir->filePath(archive)), QStringList{u"a.rtf"_s});
    QVERIFY(dialogs.prompts().isEmpty());
}

void tst_Archiving::nothingToPack()
{
    writeFile(m_dir->filePath(u"note.txt"_s), "x");
    ScriptedDialogs dialogs;
    // The folder's one file matches no mask. That gives a code of its own, one notice and no empty
    // archive.
    QCOMPARE(pack(u"genko"_s, dialogs), int(Unlha::NothingToPack));
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Notice).size(), 1);
    QCOMPARE(dialogs.prompts().first().text, u"書庫に入れるファイルがありません"_s);
    QVERIFY(!QFile::exists(m_dir->filePath(u"genko.lzh"_s)));
}

// Two files whose names differ only in case would be one member: the run packs nothing and
// says which, and an archive already there stays as it was.
void tst_Archiving::namesDifferingOnlyInCaseAreRefused()
{
    writeFile(m_dir->filePath(u"README.RTF"_s), "upper", 1'700'000'000);
    writeFile(m_dir->filePath(u"a.rtf"_s), "a", 1'700'000'000);
    ScriptedDialogs dialogs;
    QCOMPARE(pack(u"genko"_s, dialogs), 0);
    const QByteArray before = readFile(m_dir->filePath(u"genko.lzh"_s));
    // Both new files are newer than the packed README.RTF, so either would replace it if the
    // collision went unnoticed. The test needs a case-sensitive file system; elsewhere these
    // writes would land in README.RTF itself.
    writeFile(m_dir->filePath(u"readme.rtf"_s), "lower", 1'700'000'100);
    writeFile(m_dir->filePath(u"Readme.Rtf"_s), "mixed", 1'700'000'100);

    char buffer[1024];
    const int code = Unlha(dialogs)(nullptr, u"u -+ -x1 \"genko\" \"*.RTF\""_s, buffer, sizeof buffer);
    QCOMPARE(code, int(Unlha::NamesCollide));
    // Three names that collide make three pairs, each told once, with capitals sorted before small
    // letters. a.rtf collides with nothing and is not named.
    const QString message = u"名前が大文字と小文字しか違わないファイルは一つの書庫に入れられません:\n"
                            u"README.RTF と Readme.Rtf\nREADME.RTF と readme.rtf\nReadme.Rtf と readme.rtf"_s;
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Notice).size(), 1);
    QCOMPARE(dialogs.prompts().first().text, message);
    // The buffer gets the notice's text plus a line end.
    QCOMPARE(cp932::decode(QByteArrayView(buffer, qsizetype(std::strlen(buffer)))), message + u'\n');
    QCOMPARE(readFile(m_dir->filePath(u"genko.lzh"_s)), before);
    // With one of them renamed, every file is a member of its own.
    QVERIFY(QFile::rename(m_dir->filePath(u"readme.rtf"_s), m_dir->filePath(u"readme2.rtf"_s)));
    QVERIFY(QFile::remove(m_dir->filePath(u"Readme.Rtf"_s)));
    // The collision notice is still recorded and would fail the check for no prompts below.
    dialogs.clear();
    QCOMPARE(pack(u"genko"_s, dialogs), 0);
    QVERIFY(dialogs.prompts().isEmpty());
    QStringList names = memberNames(m_dir->filePath(u"genko.lzh"_s));
    // Sorted by character code, capitals first, so the comparison does not depend on the archive's
    // order.
    names.sort();
    QCOMPARE(names, (QStringList{u"README.RTF"_s, u"a.rtf"_s, u"readme2.rtf"_s}));
}

// A file whose name code page 932 cannot write is left out, and the user is told which.
void tst_Archiving::namesShiftJisCannotWriteAreTold_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("members");

    const QString leftOut = u"名前が Shift_JIS で書けないので、次のファイルは書庫に入れません:\n"_s;
    // Only the 𠮷 is outside code page 932; 原稿.rtf is packed as usual, and the code tells the
    // caller that the archive is not complete.
    QTest::newRow("one of two") << QStringList{u"𠮷野家.rtf"_s, u"原稿.rtf"_s} << int(Unlha::SomeLeftOut)
                                << QStringList{leftOut + u"𠮷野家.rtf"_s} << QStringList{u"原稿.rtf"_s};
    // With every file left out there are two notices, in this order: first which files, then that
    // nothing remains to pack.
    QTest::newRow("all of them") << QStringList{u"𠮷野家.rtf"_s, u"🍣.JPG"_s} << int(Unlha::NothingToPack)
                                 << QStringList{leftOut + u"𠮷野家.rtf\n🍣.JPG"_s, u"書庫に入れるファイルがありません"_s}
                                 << QStringList();
    // 23 names that cannot be written plus 本文.rtf. The notice lists the first 20, 𠮷00 to 𠮷19, and
    // counts the other 3. The two-digit numbers keep name order and number order the same; without
    // the zero, 𠮷10 would sort before 𠮷2.
    QStringList many{u"本文.rtf"_s}, listed;
    for (int i = 0; i < 23; ++i) {
        many << u"𠮷%1.rtf"_s.arg(i, 2, 10, QChar(u'0'));
        if (i < 20) listed << many.last();
    }
    QTest::newRow("a long list is cut") << many << int(Unlha::SomeLeftOut)
                                        << QStringList{leftOut + listed.join(u'\n') + u"\nほか 3 個"_s}
                                        << QStringList{u"本文.rtf"_s};
}

void tst_Archiving::namesShiftJisCannotWriteAreTold()
{
    QFETCH(QStringList, files);
    QFETCH(int, code);
    QFETCH(QStringList, notices);
    QFETCH(QStringList, members);
    for (const QString &name : files)
        writeFile(m_dir->filePath(name), name.toUtf8());
    ScriptedDialogs dialogs;
    QCOMPARE(pack(u"genko"_s, dialogs), code);
    QStringList told;
    for (const ScriptedDialogs::Prompt &p : dialogs.prompts()) {
        // Checks the type of each prompt, then the whole list of texts, so an extra notice or
        // another order fails too.
        QCOMPARE(p.type, ScriptedDialogs::Type::Notice);
        told << p.text;
    }
    QCOMPARE(told, notices);
    // A row without members expects no archive file, rather than an empty one.
    if (members.isEmpty())
        QVERIFY(!QFile::exists(m_dir->filePath(u"genko.lzh"_s)));
    else
        QCOMPARE(memberNames(m_dir->filePath(u"genko.lzh"_s)), members);
}

void tst_Archiving::selfExtractor()
{
    writeFile(m_dir->filePath(u"a.rtf"_s), "{\\rtf1 a}");
    ScriptedDialogs dialogs;
    QCOMPARE(pack(u"genko"_s, dialogs), 0);
    QLineEdit edit;
    edit.setText(u"genko"_s);
    // Reads genko.lzh, made by pack() above, and writes genko.exe beside it; the archive has to
    // exist first.
    Archiving(dialogs, {&edit, nullptr}).SFXBtnClick();
    QVERIFY(dialogs.prompts().isEmpty());
    const QByteArray exe = readFile(m_dir->filePath(u"genko.exe"_s));
    const QByteArray archive = readFile(m_dir->filePath(u"genko.lzh"_s));
    QVERIFY(exe.startsWith("MZ"));
    // The program is the stub followed by the archive's bytes unchanged: the sizes add up and the
    // end matches.
    QCOMPARE(exe.size(), qsizetype(sfxStubSize()) + archive.size());
    QVERIFY(exe.endsWith(archive));
    // readMembers gets the whole program here and still finds the member, so it can look past the
    // stub.
    QCOMPARE(memberNames(m_dir->filePath(u"genko.exe"_s)), QStringList{u"a.rtf"_s});
}

void tst_Archiving::selfExtractorWithoutArchive()
{
    ScriptedDialogs dialogs;
    QLineEdit edit;
    edit.setText(u"genko"_s);
    Archiving(dialogs, {&edit, nullptr}).SFXBtnClick();
    QCOMPARE(dialogs.prompts(ScriptedDialogs::Type::Notice).size(), 1);
    // The notice gives the full path in the system's own form, with ".lzh" added to the typed
    // name.
    QCOMPARE(dialogs.prompts().first().text,
             u"書庫 %1 が見つかりません"_s.arg(QDir::toNativeSeparators(m_dir->filePath(u"genko.lzh"_s))));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    // A file that is no archive gives no program either.
    writeFile(m_dir->filePath(u"genko.lzh"_s), "not an archive");
    // Clears the first notice, or first() below would return it again.
    dialogs.clear();
    Archiving(dialogs, {&edit, nullptr}).SFXBtnClick();
    QCOMPARE(dialogs.prompts().first().text,
             u"%1 は LZH 書庫ではありません"_s.arg(QDir::toNativeSeparators(m_dir->filePath(u"genko.lzh"_s))));
    QVERIFY(!QFile::exists(m_dir->filePath(u"genko.exe"_s)));
}

void tst_Archiving::outputIsCutToItsBuffer()
{
    ScriptedDialogs dialogs;
    char buffer[8];
    // Filled with z so that bytes left unwritten before the terminator would show up in the
    // comparison. Three characters take six bytes and the terminator is the seventh.
    std::memset(buffer, 'z', sizeof buffer);
    QCOMPARE(Unlha(dialogs)(nullptr, u"u -q \"a\""_s, buffer, sizeof buffer), int(Unlha::Refused));
    // Seven bytes of room hold three double-byte characters, not half of the fourth.
    QCOMPARE(QByteArray(buffer), cp932::encode(u"スイッ"_s));
}

// The main made here creates the application object that QLineEdit needs.
QTEST_MAIN(tst_Archiving)
#include "tst_archiving.moc"
