// The Windows self-extractor: the rules for entry paths and for finding the appended archive
// (natively), and the embedded program itself, run under Wine with "/S folder" and read by the
// LZH readers of Debian.
#include "../lzh/zerosstream.h"
#include "archiving/sfxstub.h"
#include "base/cp932.h"
#include "lzh/lzh.h"
#include "sfx/entrypath.h"
#include "sfx/peimage.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Both the archiver's members and the hand-made ones carry this time, and the extraction tests
// compare it with the modification time on disk. It must fit in 32 bits, since member() casts it
// to quint32.
constexpr std::int64_t kTime = 1582983958; // 2020-02-29 13:45:58 UTC

// Member names and text are stored as code page 932 bytes, while paths on disk are compared as
// QString, so a test often needs a name in both forms.
QByteArray sj(const QString &text)
{
    return tovi::cp932::encode(text);
}

lzh::Bytes bytesOf(const QByteArray &data)
{
    return lzh::Bytes(data.begin(), data.end());
}

// The bytes are copied, so tests can append to the result or cut it without touching the embedded
// program.
QByteArray stub()
{
    return QByteArray(reinterpret_cast<const char *>(tovi::sfxStub()), qsizetype(tovi::sfxStubSize()));
}

// The same seed gives the same bytes on each call. originals() relies on this, because
// readersListTheProgram() builds the list twice and compares the second with files extracted from
// the first.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Overwrites two bytes in place, low byte first, so at + 1 must already lie inside out: 0x1234
// becomes 34 12.
void put16(QByteArray &out, int at, quint32 value)
{
    out[at] = char(value & 0xFF);
    out[at + 1] = char(value >> 8 & 0xFF);
}

void append16(QByteArray &out, quint32 value)
{
    out += char(value & 0xFF), out += char(value >> 8 & 0xFF);
}

// The low half goes first, so 0x12345678 is written as 78 56 34 12.
void append32(QByteArray &out, quint32 value)
{
    append16(out, value & 0xFFFF);
    append16(out, value >> 16);
}

quint16 crcOf(const QByteArray &data)
{
    return lzh::crc16(reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
}

// A member with a level-2 header, written out field by field, so that names and sizes a
// writer would never make can be put in: name is the 0x01 field, directory the 0x02 field as
// given (its components each followed by 0xFF).
QByteArray member(const QByteArray &directory, const QByteArray &name, const char *method, const QByteArray &data,
                  quint32 originalSize, quint16 crc)
{
    // The fixed part built here is 24 bytes: total size 2, method 5, packed size 4, original size
    // 4, time 4, then 0x20, the level, the data's CRC 2 and the system letter. The extension
    // fields follow, each behind a 2-byte size that counts itself, and a size of 0 ends the chain.
    // method must therefore be exactly five characters.
    QByteArray h;
    append16(h, 0); // total size, set below
    h += method;
    append32(h, quint32(data.size()));
    append32(h, originalSize);
    append32(h, quint32(kTime));
    h += char(0x20);
    h += char(2);
    append16(h, crc);
    h += 'M';
    // The first byte of each extension is its type. The CRC extension must stay last, since both
    // the shortening and the CRC position below go by ext.last().
    QList<QByteArray> ext = {'\x01' + name};
    if (!directory.isEmpty()) ext += '\x02' + directory;
    // The length is given because the text holds NUL bytes. The two after the type byte are the
    // CRC field, which has to be zero while the CRC is computed.
    ext += QByteArray("\x00\x00\x00\x01", 4); // header CRC and one information byte
    // The 2 is the closing zero size. For the name "ok.txt" without a folder the total is 24 + 2 +
    // (7 + 2) + (4 + 2) = 41.
    std::size_t total = std::size_t(h.size()) + 2;
    for (const QByteArray &e : ext)
        total += std::size_t(e.size()) + 2;
    // A total of 256 becomes 255 by dropping the information byte. The type and the CRC field
    // remain, so the CRC is still stored in the right place.
    if ((total & 0xFF) == 0) ext.last().chop(1); // a low byte of 0 would read as the end mark
    for (const QByteArray &e : ext) {
        append16(h, quint32(e.size() + 2));
        h += e;
    }
    append16(h, 0);
    // The total size has to be in place before the next line, because the header CRC covers it
    // too.
    put16(h, 0, quint32(h.size()));
    // Counting back from the end skips the closing size and the last extension, which leads to its
    // type byte; 1 more is the CRC field. This holds for 4 bytes as well as for the shortened 3.
    // crcOf(h) is evaluated before put16 writes, so it sees the field as zero.
    put16(h, h.size() - ext.last().size() - 2 + 1, crcOf(h));
    return h + data;
}

// A stored (-lh0-) member.
QByteArray storedMember(const QByteArray &directory, const QByteArray &name, const QByteArray &data,
                        const char *method = "-lh0-")
{
    // Stored data has equal packed and original sizes. With empty data and "-lhd-" the same call
    // makes a folder entry.
    return member(directory, name, method, data, quint32(data.size()), crcOf(data));
}

// A -lh5- member of size zero bytes from a stream of a few KiB (their CRC-16 is 0).
QByteArray zerosMember(const QByteArray &name, quint32 size)
{
    // The packed size comes from the stream and the original size from the argument, so a large
    // member costs the test almost no memory.
    return member({}, name, "-lh5-", zerosStream(size), size, 0);
}

// Whether the file holds exactly size zero bytes, read a piece at a time.
bool holdsZeros(const QString &path, qint64 size)
{
    // The size is compared first, so a short or long file fails without being read. An empty piece
    // before the end means a read error; without that check the loop would not end.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size) return false;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        if (piece.isEmpty() || piece.count('\0') != piece.size()) return false;
    }
    return true;
}

// One input file together with the content expected after extraction.
struct Original {
    QString path; // below the folder, '/' separated
    QByteArray data;
};

// The files of the archive made with the archiver: text, an RTF, incompressible and repetitive
// data, an empty file, and names whose second byte in code page 932 is '\' (表, ソ).
QList<Original> originals()
{
    // The sizes made here reappear in readersListTheProgram(). Each of the 400 lines has 34 bytes
    // of Japanese, 1 to 3 digits and a line end: 400 * 36 + 1090 = 15490 bytes.
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += sj(u"　吾輩は猫である。名前はまだ無い。"_s) + QByteArray::number(i) + "\r\n";
    return {
        {u"原稿.rtf"_s, "{\\rtf1\\ansi\\ansicpg932 " + sj(u"本文です。"_s).repeated(300) + '}'},
        {u"表紙.jpg"_s, QByteArray("\xFF\xD8\xFF\xE0", 4) + randomBytes(30000, 14)},
        {u"ソース.txt"_s, text},
        {u"README.TXT"_s, QByteArray("Read me first.\r\n")},
        {u"repeat.htm"_s, QByteArray("<p>abcabcabd</p>\r\n").repeated(20000)},
        {u"empty.txt"_s, QByteArray()},
    };
}

QByteArray archiveOf(const QList<Original> &files)
{
    // Starting from no archive (null, length 0) makes a new one with the members in the order of
    // files. A failure ends the whole test program, as no caller could go on without the archive.
    std::vector<lzh::NewFile> input;
    for (const Original &file : files)
        input.push_back({sj(file.path).toStdString(), bytesOf(file.data), kTime});
    std::string error;
    const std::optional<lzh::Bytes> archive = lzh::updateArchive(nullptr, 0, input, {}, &error);
    if (!archive) qFatal("no archive: %s", error.c_str());
    return QByteArray(reinterpret_cast<const char *>(archive->data()), qsizetype(archive->size()));
}

// Every file and folder below dir, '/' separated, folders with a trailing '/'.
QStringList tree(const QString &dir)
{
    // Folders and hidden files are listed too, so a leftover temporary file or an unexpected
    // folder makes a comparison fail. The result is sorted, so expected lists must be in QString
    // order, with ASCII names before Japanese ones.
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        found += QDir(dir).relativeFilePath(info.filePath()) + (info.isDir() ? u"/"_s : QString());
    }
    found.sort();
    return found;
}

// A new Wine prefix maps drive Z: to the root of the file system, so the path must be absolute:
// "/tmp/x/out" becomes "Z:\tmp\x\out".
QString windowsPath(const QString &path)
{
    return u"Z:"_s + QString(path).replace(u'/', u'\\');
}

// The folder must exist already, as QFile does not create it. An existing file is replaced.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The marker keeps a missing file from passing as an empty one, which matters for empty.txt.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// An exit code of -1 stands for a run that crashed or had to be killed. The tests expect 0 when
// everything was extracted, 1 when some entries failed and 2 when there was nothing to do or the
// arguments were wrong.
struct Run {
    int exitCode = -1;
    QByteArray out;
};

} // namespace

class tst_Sfx : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void stubIsSmallAndHoldsNoMethodName();
    void entryComponents_data();
    void entryComponents();
    void imageEnd_data();
    void imageEnd();

    void extractsIdenticalFiles();
    void refusesPathsOutsideTheFolder();
    void damagedMemberIsNotWritten();
    void extractsALargeMemberInPieces();
    void writeFailureNamesTheFile_data();
    void writeFailureNamesTheFile();
    void runsWithoutAnArchive_data();
    void runsWithoutAnArchive();
    void readersListTheProgram();

private:
    void requireWine();
    // childSetup runs in the child process before Wine starts (it may _exit to say it could not).
    Run runUnderWine(const QString &program, const QStringList &arguments, const QString &workingDir,
                     const std::function<void()> &childSetup = {});
    void stopWineServer();
    QString makeProgram(const QString &dir, const QString &name, const QByteArray &archive);

    // Holds the programs, their output and the Wine prefix, and is removed with the test object.
    // That is why cleanupTestCase() stops the Wine server first.
    QTemporaryDir m_temp;
    // Empty when Wine was not found.
    QString m_wine;
    // The folder does not exist until the first run under Wine creates it. stopWineServer() takes
    // its absence to mean that no server was started.
    QString m_prefix;
};

void tst_Sfx::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_wine = QStandardPaths::findExecutable(u"wine"_s);
    m_prefix = m_temp.filePath(u"wineprefix"_s);
}

void tst_Sfx::cleanupTestCase()
{
    stopWineServer();
}

// The prefix's own server lingers after its last program.
void tst_Sfx::stopWineServer()
{
    // Without a prefix there is no server to stop, for example when no Wine test has run yet.
    if (m_wine.isEmpty() || !QFileInfo::exists(m_prefix)) return;
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server is found by its prefix, so this must be the same one as in runUnderWine().
    // Otherwise a server outside this test would be stopped.
    env.insert(u"WINEPREFIX"_s, m_prefix);
    server.setProcessEnvironment(env);
    server.start(QStandardPaths::findExecutable(u"wineserver"_s), {u"-k"_s});
    server.waitForFinished(60000);
}

void tst_Sfx::requireWine()
{
    if (m_wine.isEmpty()) QSKIP("wine is not installed");
}

Run tst_Sfx::runUnderWine(const QString &program, const QStringList &arguments, const QString &workingDir,
                          const std::function<void()> &childSetup)
{
    QProcess process;
    // The modifier runs after the fork and before Wine is executed, so what it sets up applies to
    // Wine and to the processes Wine starts.
    if (childSetup) process.setChildProcessModifier(childSetup);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"WINEPREFIX"_s, m_prefix);
    env.insert(u"WINEDEBUG"_s, u"-all"_s);
    env.insert(u"WINEDLLOVERRIDES"_s, u"mscoree,mshtml="_s); // no offer to install Mono or Gecko
    // Without a display Wine cannot open windows on the desktop of whoever runs the tests.
    env.remove(u"DISPLAY"_s);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
    process.start(m_wine, QStringList{program} + arguments);
    // The first run creates the prefix, which takes a while.
    if (!process.waitForFinished(300000)) {
        // The second wait collects the killed process before QProcess is destroyed. The empty
        // result has exit code -1, which matches none of the expected codes.
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A child that calls _exit in childSetup also counts as a normal exit, so its code reaches the
    // caller here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

QString tst_Sfx::makeProgram(const QString &dir, const QString &name, const QByteArray &archive)
{
    // An empty archive gives the bare program. The folder made here also serves as the working
    // directory of the run. The result is empty if the file could not be written, so callers check
    // it before starting Wine.
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name;
    return writeFile(path, stub() + archive) ? path : QString();
}

void tst_Sfx::stubIsSmallAndHoldsNoMethodName()
{
    const QByteArray program = stub();
    QVERIFY2(program.size() < 60 * 1024, qPrintable(QString::number(program.size())));
    QCOMPARE(program.left(2), QByteArray("MZ"));
    // lhasa takes the first method name it meets in a program ("-lh5-" two bytes into a
    // header) for the archive's first header, and finds nothing when that one is no header.
    QStringList lookalikes;
    for (qsizetype at = 0; at + 5 <= program.size(); ++at) {
        const char *m = program.constData() + at;
        if (m[0] == '-' && m[4] == '-' && (m[1] == 'l' || (m[1] == 'p' && m[2] == 'm')))
            lookalikes += QString::number(at) + u' ' + QString::fromLatin1(m, 5);
    }
    QCOMPARE(lookalikes, QStringList());
}

void tst_Sfx::entryComponents_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("components"); // empty: refused

    QTest::newRow("a plain name") << QString() << u"a.txt"_s << QStringList{u"a.txt"_s};
    QTest::newRow("folders, Japanese names")
        << u"資料/図版"_s << u"表紙.gif"_s << QStringList{u"資料"_s, u"図版"_s, u"表紙.gif"_s};
    QTest::newRow("a backslash in the name separates")
        << QString() << u"a\\b.txt"_s << QStringList{u"a"_s, u"b.txt"_s};
    QTest::newRow("empty and dot components are dropped")
        << u"./a//b/"_s << u"c"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // With an empty name the folder's components are the whole path.
    QTest::newRow("a folder entry") << u"a/b"_s << QString() << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("dots inside a name") << QString() << u"..a..txt"_s << QStringList{u"..a..txt"_s};

    QTest::newRow("parent in the name") << QString() << u"../evil.txt"_s << QStringList();
    QTest::newRow("parent in the name, backslash") << QString() << u"..\\evil.txt"_s << QStringList();
    QTest::newRow("parent in the folder") << u"..\\up"_s << u"up.txt"_s << QStringList();
    QTest::newRow("parent after a folder") << u"a/../.."_s << u"x"_s << QStringList();
    // Windows drops trailing dots and blanks from a component, so ".. " would be opened as "..".
    QTest::newRow("dots and blanks become a parent") << u"a/.. /."_s << u"x"_s << QStringList();
    QTest::newRow("three dots") << QString() << u".../x"_s << QStringList();
    QTest::newRow("only dots") << QString() << u".."_s << QStringList();
    QTest::newRow("absolute, slash") << QString() << u"/abs.txt"_s << QStringList();
    QTest::newRow("absolute, backslash") << QString() << u"\\abs.txt"_s << QStringList();
    QTest::newRow("absolute folder") << u"/tmp"_s << u"x"_s << QStringList();
    QTest::newRow("network path") << u"\\\\server\\share"_s << u"x"_s << QStringList();
    QTest::newRow("drive letter") << QString() << u"C:\\x.txt"_s << QStringList();
    // Without a backslash after the colon, Windows takes the path relative to the current folder
    // of drive C.
    QTest::newRow("drive-relative") << QString() << u"C:x.txt"_s << QStringList();
    // On NTFS the part after the colon names a second stream of a.txt rather than a file.
    QTest::newRow("stream") << QString() << u"a.txt:hidden"_s << QStringList();
    // The first component is ".." followed by NUL and "x", which differs from ".." when compared
    // as a whole, but a Windows call would stop reading at the NUL. The literal keeps its full
    // length, so the NUL reaches the function.
    QTest::newRow("NUL would cut the path short") << QString() << u"..\0x/evil.txt"_s << QStringList();
    QTest::newRow("nothing to write") << QString() << QString() << QStringList();
}

void tst_Sfx::entryComponents()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(QStringList, components);
    const auto parts = sfx::entryComponents(directory.toStdWString(), name.toStdWString());
    QStringList got;
    if (parts)
        for (const std::wstring &part : *parts)
            got += QString::fromStdWString(part);
    // Refusal is checked apart from the list, because a missing result and an empty list would
    // both leave got empty.
    QCOMPARE(parts.has_value(), !components.isEmpty());
    QCOMPARE(got, components);
}

void tst_Sfx::imageEnd_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qsizetype>("end");

    const QByteArray program = stub();
    QTest::newRow("the program alone") << program << program.size();
    QTest::newRow("an archive appended") << program + archiveOf({{u"a.txt"_s, "abc"}}) << program.size();
    // The appended data begins with "MZ" as well; the end must still be that of the first program.
    QTest::newRow("data appended that starts like a program")
        << program + program.left(1024) << program.size();
    // One byte less is already too short, so the last section reaches to the very end of the
    // program. An end of 0 means no complete program was found.
    QTest::newRow("the sections cut short") << program.left(program.size() - 1) << qsizetype(0);
    QTest::newRow("the headers only") << program.left(1024) << qsizetype(0);
    QTest::newRow("the DOS header only") << program.left(64) << qsizetype(0);
    QTest::newRow("no MZ") << "NZ" + program.mid(2) << qsizetype(0);
    QTest::newRow("empty") << QByteArray() << qsizetype(0);
}

void tst_Sfx::imageEnd()
{
    QFETCH(QByteArray, file);
    QFETCH(qsizetype, end);
    QCOMPARE(qsizetype(sfx::imageEnd(reinterpret_cast<const std::uint8_t *>(file.constData()),
                                     std::size_t(file.size()))),
             end);
}

void tst_Sfx::extractsIdenticalFiles()
{
    requireWine();
    const QString dir = m_temp.filePath(u"identical"_s);
    // Folders with names whose second byte is '\', made by hand: the archiver writes no folders.
    const QByteArray inFolders = storedMember(sj(u"資料"_s) + '\xFF' + sj(u"表"_s) + '\xFF',
                                              sj(u"構成.txt"_s), sj(u"第一章\r\n第二章\r\n"_s)) +
                                 storedMember(sj(u"空"_s) + '\xFF', QByteArray(), QByteArray(), "-lhd-");
    const QList<Original> files = originals();
    QByteArray archive = archiveOf(files);
    // The archive closes with a zero byte where the next header would begin. The hand-made members
    // must go in front of it, since a reader stops there.
    QCOMPARE(archive.back(), '\0');
    archive.insert(archive.size() - 1, inFolders);
    const QString program = makeProgram(dir, u"原稿.exe"_s, archive);
    QVERIFY(!program.isEmpty());

    const Run run = runUnderWine(program, {u"/S"_s, windowsPath(dir + u"/展開先"_s)}, dir);
    // Seven files are the six from originals() and 構成.txt. The entry for the folder 空 is created
    // but not counted.
    QCOMPARE(QString::fromUtf8(run.out),
             windowsPath(dir) + u"\\展開先 に 7 個のファイルを展開しました。\r\n"_s);
    QCOMPARE(run.exitCode, 0);

    // 資料 has no entry of its own; it appears because a member lies below it.
    QStringList expected = {u"資料/"_s, u"資料/表/"_s, u"資料/表/構成.txt"_s, u"空/"_s};
    for (const Original &file : files)
        expected += file.path;
    expected.sort();
    const QString out = dir + u"/展開先"_s;
    QCOMPARE(tree(out), expected);
    for (const Original &file : files) {
        QCOMPARE(readFile(out + u'/' + file.path), file.data);
        QCOMPARE(QFileInfo(out + u'/' + file.path).lastModified().toSecsSinceEpoch(), kTime);
    }
    QCOMPARE(readFile(out + u"/資料/表/構成.txt"_s), sj(u"第一章\r\n第二章\r\n"_s));
}

void tst_Sfx::refusesPathsOutsideTheFolder()
{
    requireWine();
    const QString dir = m_temp.filePath(u"crafted"_s);
    // Two levels lie between dir and the program, so an entry with "../.." would land in dir/a,
    // where the check of the whole tree still sees it.
    const QString below = dir + u"/a/b"_s; // the folder's parent; the program runs there
    // A folder field that starts with 0xFF is absolute; the archive reader reads it as relative.
    const QByteArray archive =
        storedMember({}, "../evil.txt", "evil 1") + storedMember({}, "/abs.txt", "evil 2") +
        storedMember({}, "ok.txt", "fine") + storedMember({}, "C:\\x.txt", "evil 3") +
        storedMember("..\\up\xFF", "up.txt", "evil 4") + storedMember("..\xFF..\xFF", "two.txt", "evil 5") +
        storedMember("\xFF", "root.txt", "read as relative") +
        storedMember({}, "cut\x81", "a lead byte without its trail byte") +
        storedMember(sj(u"図版"_s) + '\xFF', sj(u"表紙.txt"_s), "fine too") + '\0';
    const QString program = makeProgram(below, u"crafted.exe"_s, archive);
    QVERIFY(!program.isEmpty());

    const Run run = runUnderWine(program, {u"/S"_s, windowsPath(below + u"/out"_s)}, below);
    // Refused entries are reported in archive order, under the names they carry, with 0xFF shown
    // as '/'. A lead byte without its trail byte appears as '・', and that entry is refused as
    // unreadable. The three files written are ok.txt, root.txt and 表紙.txt.
    QCOMPARE(QString::fromUtf8(run.out), windowsPath(below) +
                                             u"\\out に 3 個のファイルを展開しました。\r\n"
                                             u"次のものは展開できませんでした。\r\n"
                                             u"../evil.txt: 展開先の外を指す名前なので展開しません\r\n"
                                             u"/abs.txt: 展開先の外を指す名前なので展開しません\r\n"
                                             u"C:\\x.txt: 展開先の外を指す名前なので展開しません\r\n"
                                             u"..\\up/up.txt: 展開先の外を指す名前なので展開しません\r\n"
                                             u"../../two.txt: 展開先の外を指す名前なので展開しません\r\n"
                                             u"cut・: 名前を読めないので展開しません\r\n"_s);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(tree(dir),
             (QStringList{u"a/"_s, u"a/b/"_s, u"a/b/crafted.exe"_s, u"a/b/out/"_s, u"a/b/out/ok.txt"_s,
                          u"a/b/out/root.txt"_s, u"a/b/out/図版/"_s, u"a/b/out/図版/表紙.txt"_s}));
    QCOMPARE(readFile(below + u"/out/ok.txt"_s), QByteArray("fine"));
    QCOMPARE(readFile(below + u"/out/root.txt"_s), QByteArray("read as relative"));
    // These places lie outside dir, so tree(dir) would miss them: the root of drive Z: for the
    // absolute names, and the prefix's drive_c for "C:\x.txt".
    QVERIFY(!QFileInfo::exists(u"/abs.txt"_s));
    QVERIFY(!QFileInfo::exists(u"/root.txt"_s));
    QVERIFY(!QFileInfo::exists(m_prefix + u"/drive_c/x.txt"_s));
}

void tst_Sfx::damagedMemberIsNotWritten()
{
    requireWine();
    const QString dir = m_temp.filePath(u"damaged"_s);
    QByteArray broken = storedMember({}, "broken.txt", "the original text");
    // The header is left alone and still passes its own CRC, so the member is found and the error
    // shows up after its data is decoded.
    broken[broken.size() - 1] = 'X'; // the data no longer matches its CRC
    const QByteArray archive = storedMember({}, "good.txt", "good") + broken + '\0';
    const QString program = makeProgram(dir, u"damaged.exe"_s, archive);
    QVERIFY(!program.isEmpty());
    // A file of the broken member's name stays as it was, and nothing of the member is left.
    QVERIFY(QDir().mkpath(dir + u"/out"_s));
    QVERIFY(writeFile(dir + u"/out/broken.txt"_s, "kept"));

    const Run run = runUnderWine(program, {u"/S"_s, windowsPath(dir + u"/out"_s)}, dir);
    QCOMPARE(QString::fromUtf8(run.out), windowsPath(dir) + u"\\out に 1 個のファイルを展開しました。\r\n"
                                                            u"次のものは展開できませんでした。\r\n"
                                                            u"broken.txt: CRC error\r\n"_s);
    QCOMPARE(run.exitCode, 1);
    // The listing shows that no partial or temporary file remains beside the old one.
    QCOMPARE(tree(dir + u"/out"_s), (QStringList{u"broken.txt"_s, u"good.txt"_s}));
    QCOMPARE(readFile(dir + u"/out/broken.txt"_s), QByteArray("kept"));
}

// A member that decodes to far more than its packed data is written piece by piece.
void tst_Sfx::extractsALargeMemberInPieces()
{
    requireWine();
    const QString dir = m_temp.filePath(u"large"_s);
    const quint32 size = 64u << 20;
    // after.txt proves that reading goes on at the right place behind the large member.
    const QByteArray archive = zerosMember("zeros.bin", size) + storedMember({}, "after.txt", "after") + '\0';
    // Makes sure the member really expands a lot: 64 MiB from less than 64 KiB is more than a
    // thousandfold.
    QVERIFY(archive.size() < 64 * 1024);
    const QString program = makeProgram(dir, u"large.exe"_s, archive);
    QVERIFY(!program.isEmpty());

    const Run run = runUnderWine(program, {u"/S"_s, windowsPath(dir + u"/out"_s)}, dir);
    QCOMPARE(QString::fromUtf8(run.out), windowsPath(dir) + u"\\out に 2 個のファイルを展開しました。\r\n"_s);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(tree(dir + u"/out"_s), (QStringList{u"after.txt"_s, u"zeros.bin"_s}));
    QVERIFY(holdsZeros(dir + u"/out/zeros.bin"_s, size));
    QCOMPARE(QFileInfo(dir + u"/out/zeros.bin"_s).lastModified().toSecsSinceEpoch(), kTime);
}

// A write that fails is told with the entry's name, leaves nothing of the member behind, and
// the next members are still extracted: on a full disk (a small file system of its own, where
// the test may mount one) and past a file size limit.
void tst_Sfx::writeFailureNamesTheFile_data()
{
    QTest::addColumn<bool>("smallDisk");
    QTest::addColumn<QString>("problem");
    QTest::newRow("full disk") << true << u"ディスクの空きが足りないので書き込めません"_s;
    QTest::newRow("file size limit") << false << u"ファイルに書き込めません"_s;
}

void tst_Sfx::writeFailureNamesTheFile()
{
    requireWine();
    QFETCH(bool, smallDisk);
    QFETCH(QString, problem);
    const QString dir = m_temp.filePath(smallDisk ? u"full"_s : u"limit"_s);
    // The folder is part of the name field here, not a field of its own. The 64 MiB are well above
    // the 8 MiB allowed in both rows, so the first member fails partway while the few bytes of
    // after.txt fit.
    const QByteArray archive = zerosMember(sj(u"資料/大きな図版.bmp"_s), 64u << 20) +
                               storedMember({}, "after.txt", "after") + '\0';
    const QString program = makeProgram(dir, u"full.exe"_s, archive);
    QVERIFY(!program.isEmpty());
    const QString out = dir + u"/out"_s;
    QVERIFY(QDir().mkpath(out));

    // Differs from the codes 0, 1 and 2 that the tests expect of the program, so a failed mount
    // cannot be mistaken for a result.
    constexpr int kCannotMount = 77;
    std::function<void()> setup;
    if (smallDisk) {
        // Wine's server opens the files, so it must run in the same mount namespace.
        stopWineServer();
        // Encoded before the fork and captured by value, so the child just has to use the finished
        // bytes.
        const QByteArray target = QFile::encodeName(out);
        setup = [target] {
            // Mounts are made private before the small file system is added; otherwise it could
            // spread to the namespace of the rest of the system. Each step needs privileges the
            // test may not have.
            if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tovi-test", target.constData(), "tmpfs", 0, "size=8m") != 0)
                _exit(kCannotMount);
        };
    } else {
        // Past the limit a write fails instead of ending the process with SIGXFSZ.
        setup = [] {
            // An ignored signal stays ignored across exec, and so does the limit set below, so
            // both hold in Wine.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(8) << 20, rlim_t(8) << 20};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
    }
    const Run run = runUnderWine(program, {u"/S"_s, windowsPath(out)}, dir, setup);
    // Done before the possible skip, so that later tests start a new server in the normal
    // namespace.
    if (smallDisk) stopWineServer(); // its namespace holds the small file system
    if (run.exitCode == kCannotMount) QSKIP("no small file system can be mounted here");
    QCOMPARE(QString::fromUtf8(run.out), windowsPath(out) + u" に 1 個のファイルを展開しました。\r\n"
                                                           u"次のものは展開できませんでした。\r\n"
                                                           u"資料/大きな図版.bmp: "_s + problem + u"\r\n"_s);
    QCOMPARE(run.exitCode, 1);
    // On the full disk the files lived in the child's namespace and cannot be seen from here. With
    // the limit, the folder made for the failed member stays, but its file is gone.
    if (!smallDisk) QCOMPARE(tree(out), (QStringList{u"after.txt"_s, u"資料/"_s}));
}

void tst_Sfx::runsWithoutAnArchive_data()
{
    QTest::addColumn<bool>("withArchive");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");

    QTest::newRow("the program alone")
        << false << QStringList{u"/S"_s, u"out"_s} << u"このプログラムには書庫が付いていません。\r\n"_s;
    QTest::newRow("/S without a folder")
        << true << QStringList{u"/S"_s} << u"使い方: /S 展開先のフォルダ\r\n"_s;
    // The small "/s" also shows that the case of the switch does not matter.
    QTest::newRow("/S with two folders")
        << true << QStringList{u"/s"_s, u"out"_s, u"other"_s} << u"使い方: /S 展開先のフォルダ\r\n"_s;
}

void tst_Sfx::runsWithoutAnArchive()
{
    requireWine();
    QFETCH(bool, withArchive);
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    // Each row gets its own folder. A tag that starts with "/S" adds one more level, which
    // makeProgram() creates.
    const QString dir =
        m_temp.filePath(u"refused_"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    const QString program =
        makeProgram(dir, u"p.exe"_s, withArchive ? storedMember({}, "a.txt", "a") + '\0' : QByteArray());
    QVERIFY(!program.isEmpty());

    const Run run = runUnderWine(program, arguments, dir);
    QCOMPARE(QString::fromUtf8(run.out), out);
    QCOMPARE(run.exitCode, 2);
    // The relative folder "out" would appear here, as dir is the working directory. Nothing may be
    // created when the run is refused.
    QCOMPARE(tree(dir), QStringList{u"p.exe"_s});
}

void tst_Sfx::readersListTheProgram()
{
    const QString dir = m_temp.filePath(u"readers"_s);
    const QString program = makeProgram(dir, u"原稿.exe"_s, archiveOf(originals()));
    QVERIFY(!program.isEmpty());
    const QString bsdtar = QStandardPaths::findExecutable(u"bsdtar"_s);
    const QString lhasa = QStandardPaths::findExecutable(u"lhasa"_s);
    // Unlike Wine, the readers are required: without them the test fails instead of being skipped.
    QVERIFY2(!bsdtar.isEmpty() && !lhasa.isEmpty(),
             "bsdtar and lhasa are installed by scripts/install-deps.sh");

    QProcess reader;
    // The headers do not say which encoding the names use, so bsdtar has to be told.
    reader.start(bsdtar, {u"--options"_s, u"hdrcharset=CP932"_s, u"-tf"_s, program});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()),
             u"原稿.rtf\n表紙.jpg\nソース.txt\nREADME.TXT\nrepeat.htm\nempty.txt\n"_s);
    const QString out = dir + u"/bsdtar"_s;
    QVERIFY(QDir().mkpath(out));
    reader.start(bsdtar, {u"--options"_s, u"hdrcharset=CP932"_s, u"-xf"_s, program, u"-C"_s, out});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    for (const Original &file : originals())
        QCOMPARE(readFile(out + u'/' + file.path), file.data);

    // lhasa tests every member's CRC; it lists the names with '?' for each byte outside ASCII
    // (and in lower case, as the members come from an MS-DOS system).
    reader.start(lhasa, {u"t"_s, program});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    reader.start(lhasa, {u"l"_s, program});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    QStringList members;
    for (const QByteArray &line : reader.readAllStandardOutput().split('\n')) {
        // Runs of blanks shrink to one, so a member's line splits into system, size, ratio, month,
        // day, year and name. Headings and totals do not match this form. It works as long as the
        // names hold no blanks.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 7 && fields[0] == "[MS-DOS]")
            members += QString::fromLatin1(fields[1] + ' ' + fields[6]);
    }
    QCOMPARE(members, (QStringList{u"3024 ???e.rtf"_s, u"30004 ?\\??.jpg"_s, u"15490 ?\\?[?X.txt"_s,
                                   u"16 readme.txt"_s, u"360000 repeat.htm"_s, u"0 empty.txt"_s}));
}

QTEST_MAIN(tst_Sfx)
#include "tst_sfx.moc"
