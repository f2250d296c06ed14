// Archives we write, as the LZH readers of Debian read them: each tests the archive, then
// extracts it into a folder of its own; the files must be ours byte for byte, under the names
// that reader is known to give them.
#include "base/cp932.h"
#include "lzh/lzh.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <dirent.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Sample {
    QString name;
    QByteArray data;
};

QByteArray incompressible(std::size_t size)
{
    std::mt19937 gen(14);
    QByteArray out;
    out.reserve(qsizetype(size));
    for (std::size_t i = 0; i < size; ++i)
        out += char(gen() & 0xFF);
    return out;
}

QByteArray longText()
{
    QByteArray out;
    const QByteArray line =
        tovi::cp932::encode(u"　吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"_s);
    for (int i = 0; out.size() < 3 * 1024 * 1024; ++i)
        out += line + QByteArray::number(i) + "\r\n";
    return out;
}

const QList<Sample> &samples()
{
    static const QList<Sample> list = {
        {u"原稿.RTF"_s,
         QByteArray("{\\rtf1\\ansi\\ansicpg932 ") + tovi::cp932::encode(u"本文です。"_s).repeated(300) + '}'},
        {u"表紙.GIF"_s, QByteArray("GIF89a") + incompressible(2000)},
        {u"第一章.rtf"_s, QByteArray("{\\rtf1 chapter one}").repeated(40)},
        {u"README.TXT"_s, QByteArray("Read me first.\r\n").repeated(20)},
        {u"notes.txt"_s, QByteArray("a")},
        {u"empty.txt"_s, QByteArray()},
        {u"random.bin"_s, incompressible(65536)},
        {u"long.txt"_s, longText()},
        // 187 bytes: the header would be 256 bytes long, so it is written one byte shorter.
        {QString(183, u'n') + u".txt"_s, QByteArray("header of 255 bytes")},
    };
    return list;
}

QByteArray sj(const QString &s)
{
    return tovi::cp932::encode(s);
}

// Paths under dir as raw bytes (the readers write Shift_JIS names as they are).
void walk(const QByteArray &dir, const QByteArray &prefix, QMap<QByteArray, QByteArray> &files)
{
    DIR *d = opendir(dir.constData());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        const QByteArray name = e->d_name;
        if (name == "." || name == "..") continue;
        const QByteArray path = dir + '/' + name;
        struct stat st;
        if (lstat(path.constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            walk(path, prefix + name + '/', files);
        } else {
            // By its bytes: QFile would take the name for UTF-8.
            QByteArray data;
            if (FILE *f = std::fopen(path.constData(), "rb")) {
                char buffer[65536];
                while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f))
                    data.append(buffer, qsizetype(n));
                std::fclose(f);
            } else {
                data = "<unreadable>";
            }
            files.insert(prefix + name, data);
        }
    }
    closedir(d);
}

// QTemporaryDir cannot remove names that are not UTF-8; these are removed by their bytes.
void removeContents(const QByteArray &dir)
{
    DIR *d = opendir(dir.constData());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        const QByteArray name = e->d_name;
        if (name == "." || name == "..") continue;
        const QByteArray path = dir + '/' + name;
        struct stat st;
        if (lstat(path.constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            removeContents(path);
            rmdir(path.constData());
        } else {
            unlink(path.constData());
        }
    }
    closedir(d);
}

QString run(const QString &program, const QStringList &args, const QString &folder, int *exitCode)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        *exitCode = -1;
        return u"did not finish"_s;
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

class tst_Interop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readers_data();
    void readers();

private:
    QTemporaryDir m_dir;
    QString m_archive;
};

void tst_Interop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    std::vector<lzh::NewFile> files;
    for (const Sample &s : samples()) {
        const QByteArray name = sj(s.name);
        files.push_back({name.toStdString(), lzh::Bytes(s.data.begin(), s.data.end()), 1582983958});
    }
    std::string error;
    const auto archive = lzh::updateArchive(nullptr, 0, files, {}, &error);
    QVERIFY2(archive, error.c_str());
    // The readers see both methods: what shrinks is -lh5-, the rest (and the empty file) -lh0-.
    const lzh::Listing listing = lzh::readMembers(archive->data(), archive->size());
    QStringList methods;
    for (const lzh::Member &m : listing.members)
        methods << QString::fromStdString(m.method);
    QCOMPARE(methods, (QStringList{u"-lh5-"_s, u"-lh0-"_s, u"-lh5-"_s, u"-lh5-"_s, u"-lh0-"_s, u"-lh0-"_s,
                                   u"-lh0-"_s, u"-lh5-"_s, u"-lh0-"_s}));
    QCOMPARE(listing.members.back().dataOffset - listing.members.back().headerOffset, std::uint64_t(255));
    m_archive = m_dir.filePath(u"ours.lzh"_s);
    QFile f(m_archive);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(archive->data()), qsizetype(archive->size()));
}

void tst_Interop::readers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("test");     // arguments before the archive
    QTest::addColumn<QStringList>("extract");  // arguments before the archive, run in an empty folder
    QTest::addColumn<QByteArrayList>("paths"); // where each sample lands, in samples() order

    const QByteArrayList asStored = {sj(u"原稿.RTF"_s), sj(u"表紙.GIF"_s), sj(u"第一章.rtf"_s),
                                     "README.TXT",      "notes.txt",       "empty.txt",
                                     "random.bin",      "long.txt",        QByteArray(183, 'n') + ".txt"};
    // lhasa lower-cases names without a lower-case ASCII letter under OS id 'M' (原稿.RTF has
    // one: 稿 is 8D 65).
    QByteArrayList lhasa = asStored;
    lhasa[1] = sj(u"表紙.gif"_s);
    lhasa[3] = "readme.txt";
    QTest::newRow("lhasa") << u"lhasa"_s << QStringList{u"t"_s} << QStringList{u"x"_s} << lhasa;
    QByteArrayList utf8 = {u"原稿.RTF"_s.toUtf8(),
                           u"表紙.GIF"_s.toUtf8(),
                           u"第一章.rtf"_s.toUtf8(),
                           "README.TXT",
                           "notes.txt",
                           "empty.txt",
                           "random.bin",
                           "long.txt",
                           QByteArray(183, 'n') + ".txt"};
    QTest::newRow("bsdtar") << u"bsdtar"_s << QStringList{u"--options"_s, u"hdrcharset=CP932"_s, u"-tf"_s}
                            << QStringList{u"--options"_s, u"hdrcharset=CP932"_s, u"-xf"_s} << utf8;
    // 7-Zip takes the trail byte 0x5C of 表 (95 5C) for a folder separator.
    QByteArrayList sevenZip = asStored;
    sevenZip[1] = "\x95/\x8E\x86.GIF";
    QTest::newRow("7zz") << u"7zz"_s << QStringList{u"t"_s} << QStringList{u"x"_s} << sevenZip;
    QTest::newRow("jlha, Shift_JIS names")
        << u"jlha"_s << QStringList{u"t"_s} << QStringList{u"xy"_s} << utf8;
    // Without its option y, jlha takes every name byte for a Latin-1 character.
    QByteArrayList latin1;
    for (const QByteArray &name : asStored)
        latin1 << QString::fromLatin1(name).toUtf8();
    QTest::newRow("jlha, default names") << u"jlha"_s << QStringList{u"t"_s} << QStringList{u"x"_s} << latin1;
}

void tst_Interop::readers()
{
    QFETCH(QString, program);
    QFETCH(QStringList, test);
    QFETCH(QStringList, extract);
    QFETCH(QByteArrayList, paths);

    int exitCode = 0;
    QString output = run(program, test << m_archive, m_dir.path(), &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));

    QTemporaryDir out;
    QVERIFY(out.isValid());
    output = run(program, extract << m_archive, out.path(), &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));

    QMap<QByteArray, QByteArray> files;
    walk(QFile::encodeName(out.path()), {}, files);
    removeContents(QFile::encodeName(out.path()));
    QMap<QByteArray, QByteArray> expected;
    for (qsizetype i = 0; i < samples().size(); ++i)
        expected.insert(paths[i], samples()[i].data);
    QCOMPARE(files.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(files.value(it.key()) == it.value(), it.key().constData());
}

QTEST_GUILESS_MAIN(tst_Interop)
#include "tst_interop.moc"
