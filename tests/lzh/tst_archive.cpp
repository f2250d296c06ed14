// Member headers as they are written and read, and archive update. The fixtures are hex images
// made by hand (fields separated by blanks), or archives jlha writes while the test runs.
#include "base/cp932.h"
#include "lzh/lzh.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// 2020-02-29 13:45:58 UTC, and the MS-DOS value 0x505D6DBD (13:45:58 local) read in UTC+9.
constexpr qint64 kTime = 1582983958;
// 32400 seconds, or nine hours, before kTime: the same clock reading taken as Japanese local time.
// Expected wherever a header holds nothing but an MS-DOS time.
constexpr qint64 kDosTimeInJst = 1582951558;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text); // the blanks between fields are skipped
}

// The pointer belongs to the array and holds only while that array lives unchanged; do not pass a
// temporary that ends before the result is used.
const std::uint8_t *bytes(const QByteArray &a)
{
    return reinterpret_cast<const std::uint8_t *>(a.constData());
}

// Reads headers only. Member data is not checked here but in extracted(), which needs the same
// archive bytes again.
lzh::Listing list(const QByteArray &a)
{
    return lzh::readMembers(bytes(a), std::size_t(a.size()));
}

QByteArray sj(const QString &s)
{
    return tovi::cp932::encode(s);
}

// The name is handed over as code page 932 bytes and the time as Unix seconds in UTC, the form in
// which the update compares them with the members.
lzh::NewFile newFile(const QString &name, const QByteArray &data, qint64 mtime)
{
    const QByteArray n = sj(name);
    return {std::string(n.constData(), std::size_t(n.size())), lzh::Bytes(data.begin(), data.end()), mtime};
}

QByteArray toQByteArray(const lzh::Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

// Updates without a progress callback. No value means the update was refused, with the reason in
// error; an empty old array starts a new archive.
std::optional<QByteArray> update(const QByteArray &old, const std::vector<lzh::NewFile> &files,
                                 std::string *error = nullptr)
{
    auto out = lzh::updateArchive(bytes(old), std::size_t(old.size()), files, {}, error);
    if (!out) return std::nullopt;
    return toQByteArray(*out);
}

// One line per member: level, method, packed/original size, header and data offsets, time,
// data CRC, OS id, code page and the path (a directory entry ends in '/').
QString describe(const lzh::Member &m)
{
    // Joined as bytes and decoded afterwards: '/' cannot be the second byte of a double-byte
    // character, so the join does no harm. A directory entry has an empty name, hence its closing
    // slash.
    const std::string path = m.directory.empty() ? m.name : m.directory + '/' + m.name;
    // Sizes, offsets, time and code page are decimal; CRC and OS id are hexadecimal, padded to
    // four and two digits, so that for example a CRC of 0 shows as crc0000.
    QString line = u"L"_s + QString::number(m.level) + u' ' + QString::fromStdString(m.method) + u' ' +
                   QString::number(m.packedSize) + u'/' + QString::number(m.originalSize) + u" @"_s +
                   QString::number(m.headerOffset) + u'+' + QString::number(m.dataOffset) + u" t"_s +
                   QString::number(m.mtime) + u" crc"_s + QString::number(m.crc, 16).rightJustified(4, u'0') +
                   u" os"_s + QString::number(m.os, 16).rightJustified(2, u'0') + u" cp"_s +
                   QString::number(m.codePage) + u' ' + tovi::cp932::decode(QByteArray::fromStdString(path));
    if (m.isDirectory) line += u" dir"_s;
    return line;
}

QStringList describeAll(const lzh::Listing &l)
{
    QStringList lines;
    for (const lzh::Member &m : l.members)
        lines << describe(m);
    return lines;
}

// Returns whatever extract() left in the output, on failure too. The failing cases compare it with
// an empty array and so check that no partial data comes out.
QByteArray extracted(const QByteArray &archive, const lzh::Member &m, bool *ok = nullptr,
                     std::string *error = nullptr)
{
    lzh::Bytes out;
    const bool r = lzh::extract(bytes(archive), std::size_t(archive.size()), m, out, error);
    if (ok) *ok = r;
    return toQByteArray(out);
}

// A program in front of the archive: "MZ", every byte value twice, and a header look-alike
// whose checksum is wrong.
QByteArray sfxStub()
{
    // The finished stub is 2 + 512 + 7 + 31 = 552 bytes long, the start offset the tests expect
    // for the member behind it.
    QByteArray stub = "MZ";
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b)
            stub += char(b);
    // A size of 0x10, a checksum of 00 and -lh5-. The five method bytes add up to 0x163 and the
    // rest of that header is zeros, so the checksum would have to be 0x63. A search that looks for
    // the method name alone stops here wrongly.
    stub += hex("10 00 2d6c68352d");
    stub += QByteArray(31, '\0');
    return stub;
}

// Hand-made members. Level 0: size, checksum, method, packed, original, DOS time, attribute,
// level, path length, path, CRC. Level 2: total size, method, sizes, Unix time, 0x20, level,
// CRC, OS id, then the extended headers (first the size of the next one, type, contents).
const char *const kLevel0 =
    "23 7c 2d6c68302d 03000000 03000000 bd6d5d50 20 00 0d 8cb48d65 5c 955c8e86 2e474946 0677 474946"
    "24 bc 2d6c68302d 03000000 03000000 bd6d5d50 20 00 0e 737562 2f 835c8374 8367 2e747874 226a 78797a"
    "1b 0c 2d6c68642d 00000000 00000000 bd6d5d50 10 00 05 8cb48d65 5c 0000"
    "00";
// LHa for UNIX's extended area ('U', version, Unix time, mode, uid, gid), no end mark.
const char *const kLevel0Unix = "27 e6 2d6c68302d 04000000 04000000 bd6d5d50 20 00 05 752e747874 55a3"
                                "55 00 166b5a5e a481 e803 e803 756e6978";
// A 0x5C trail byte in the base name, 0x02 directory, an unknown 0x7A, 0x54 Unix time; then a
// member without extended headers.
const char *const kLevel1 =
    "21 e6 2d6c68302d 1c000000 05000000 bd6d5d50 20 01 08 955c8e862e474946 d234 4d 0b00"
    "02 646972ff737562ff 0500 7a 7a7a 0700 54 166b5a5e 0000 68656c6c6f"
    "22 4b 2d6c68302d 03000000 03000000 bd6d5d50 20 01 09 706c61696e2e747874 2dca 4d 0000"
    "646f73 00";
// The header CRC first, a 0x01 name in place of the base name.
const char *const kLevel1Crc = "1e c6 2d6c68302d 15000000 00000000 bd6d5d50 20 01 05 6e2e747874 0000 55 0500"
                               "00 3a9c 1000 01 6c6f6e672d6e616d652e747874 0000 00";
// The header is 0x22 = 34 bytes: 26 fixed ones and an 8-byte name header. With neither checksum
// nor CRC over it, single bytes can be patched freely, which is why the broken-header rows use it
// so often. Handy offsets are 7 for the packed size, 20 for the level, 21 for the data CRC, 24 for
// the first extended size and 34 for the data.
const char *const kLevel2NoCrc = "2200 2d6c68302d 03000000 03000000 166b5a5e 20 02 3897 55 0800"
                                 "01 632e747874 0000 616263 00";
// The header CRC first, a 0x50 Unix mode, and one pad byte after the chain.
const char *const kLevel2CrcFirstPadded = "3000 2d6c68302d 03000000 03000000 166b5a5e 20 02 29a0 55 0500"
                                          "00 d974 0b00 01 955c8e862e474946 0500 50 a481 0000 00 706164 00";
// A directory entry as Windows archivers write it: code page, empty name, directory,
// attribute 0x10, header CRC last with one information byte.
const char *const kLevel2Directory = "3700 2d6c68642d 00000000 00000000 166b5a5e 20 02 0000 4d 0700"
                                     "46 a4030000 0300 01 0800 02 8cb48d65ff 0500 40 1000 0600 00 b9a3 0f"
                                     "0000 00";
// Level 3: word size 4, 4-byte total header size and extended header sizes.
const char *const kLevel3 = "0400 2d6c68302d 06000000 06000000 166b5a5e 20 03 2226 55 3a000000 07000000"
                            "00 ac16 0a000000 01 642e747874 09000000 02 61ff62ff 00000000 6c6576656c33 00";
// The sizes are 5 packed and 9 original, and the header is 39 bytes long, so the next member may
// begin at 44 even though the method cannot be decoded.
const char *const kUnknownMethod = "2700 2d706d322d 05000000 09000000 166b5a5e 20 02 0ebb 4d 0500"
                                   "00 cd2b 0800 01 782e62696e 0000 0102030405 00";
// Put behind sfxStub(): a 39-byte header and 3 data bytes, which places the data at 552 + 39 = 591
// and the end of the member at 594.
const char *const kSfxMember = "2700 2d6c68302d 03000000 03000000 166b5a5e 20 02 da59 55 0500"
                               "00 7d31 0800 01 652e747874 0000 736678 00";
// A.RTF at level 0 (MS-DOS time), C.RTF at level 1 with a 0x54 Unix time, b.rtf at level 2.
const char *const kUpdateBase =
    "1b cd 2d6c68302d 03000000 03000000 bd6d5d50 20 00 05 412e525446 1cf6 6f6c64"
    "1e 2b 2d6c68302d 0a000000 03000000 bd6d5d50 20 01 05 432e525446 1cf6 4d 0700 54 166b5a5e 0000 6f6c64"
    "2700 2d6c68302d 03000000 03000000 166b5a5e 20 02 1cf6 4d 0800 01 622e727466 0500 00 738a 0000 6f6c64"
    "00";

// Our writer's members, for 2020-02-29 13:45:58 UTC: -lh0-, OS 'M', code page 932, name,
// three FILETIMEs 0x01D5EF069242EF00, header CRC last with an information byte.
const char *const kWrittenEmptyATxt = "4a00 2d6c68302d 00000000 00000000 166b5a5e 20 02 0000 4d 0700"
                                      "46 a4030000 0800 01 612e747874 1b00"
                                      "41 00ef429206efd501 00ef429206efd501 00ef429206efd501 0600"
                                      "00 0cc6 00 0000";
// Three bytes longer than the header for a.txt, 0x4d against 0x4a, since the name takes 8 bytes in
// code page 932 instead of 5. The three data bytes follow unpacked.
const char *const kWrittenGenkouAbc = "4d00 2d6c68302d 03000000 03000000 166b5a5e 20 02 3897 4d 0700"
                                      "46 a4030000 0b00 01 8cb48d652e525446 1b00"
                                      "41 00ef429206efd501 00ef429206efd501 00ef429206efd501 0600"
                                      "00 3fc9 00 0000 616263";

} // namespace

// Checks the reader against fixed images, the writer byte for byte, and the update by comparing
// the kept parts of an archive with their old bytes. The expected images hold CRCs and offsets, so
// a change in the layout of a header means new values in several places.
class tst_Archive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writeMember_data();
    void writeMember();
    void compressibleFileIsLh5();
    void readMembers_data();
    void readMembers();
    void unknownMethodIsListedNotDecoded();
    void brokenHeaders_data();
    void brokenHeaders();
    void everyTruncationIsAnError();
    void extractChecksData_data();
    void extractChecksData();
    void readsJlhaArchives_data();
    void readsJlhaArchives();
    void newArchive();
    void updateReplacesOnlyNewer_data();
    void updateReplacesOnlyNewer();
    void updateMatchesNames_data();
    void updateMatchesNames();
    void updateKeepsForeignMembers_data();
    void updateKeepsForeignMembers();
    void updateProgressAndStop();
    void updateRefusesNonArchives_data();
    void updateRefusesNonArchives();
    void updateRefusesFilesOfOneName_data();
    void updateRefusesFilesOfOneName();
};

// In TZ the sign is turned round: JST-9 is nine hours ahead of UTC. The zone must be set before
// the first archive is read, or the MS-DOS times come out differently from kDosTimeInJst.
void tst_Archive::initTestCase()
{
    // MS-DOS times are local: read them in a zone other than UTC.
    qputenv("TZ", "JST-9");
    // Makes the C library take up the changed variable at once.
    tzset();
}

// The images are complete members without an end mark, as writeMember() returns them; the mark
// belongs to the archive, which newArchive() checks.
void tst_Archive::writeMember_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty file") << u"a.txt"_s << QByteArray() << hex(kWrittenEmptyATxt);
    QTest::newRow("Japanese name, too short to shrink")
        << u"原稿.RTF"_s << QByteArray("abc") << hex(kWrittenGenkouAbc);
    // 69 + 187 = 256: the information byte is left out and the header is 255 bytes long.
    const QString name187 = QString(183, u'a') + u".txt"_s;
    // A size of 256 is stored as 00 01, and a leading 00 is also what ends an archive. Without the
    // byte the header is ff 00, and the size of its CRC header drops from 6 to 5.
    QTest::newRow("size 256 drops the information byte")
        << name187 << QByteArray()
        << hex("ff00 2d6c68302d 00000000 00000000 166b5a5e 20 02 0000 4d 0700 46 a4030000 be00 01") +
               name187.toLatin1() +
               hex("1b00 41 00ef429206efd501 00ef429206efd501 00ef429206efd501 0500 00 8cd5 0000");
    const QString name188 = QString(184, u'a') + u".txt"_s;
    // 69 + 188 = 257 is stored as 01 01, which does not begin with a 0, so the byte can stay.
    QTest::newRow("size 257 keeps it")
        << name188 << QByteArray()
        << hex("0101 2d6c68302d 00000000 00000000 166b5a5e 20 02 0000 4d 0700 46 a4030000 bf00 01") +
               name188.toLatin1() +
               hex("1b00 41 00ef429206efd501 00ef429206efd501 00ef429206efd501 0600 00 b4b1 00 0000");
}

void tst_Archive::writeMember()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    // Compared as hex text, so a failure shows the differing bytes in readable form.
    QCOMPARE(toQByteArray(lzh::writeMember(newFile(name, data, kTime))).toHex(' '), expected.toHex(' '));
}

// The packed data itself is not pinned. The test fixes the header around it and then unpacks the
// member, so another but equally valid packing still passes.
void tst_Archive::compressibleFileIsLh5()
{
    // 12 x 200 = 2400 bytes, the 60 09 00 00 found in the original size field of the expected
    // header.
    const QByteArray data = QByteArray("hello world\n").repeated(200);
    const QByteArray member = toQByteArray(lzh::writeMember(newFile(u"a.txt"_s, data, kTime)));
    // The header for the name a.txt is 0x4a bytes long, and what follows it is packed data up to
    // the end of the member.
    const qsizetype packed = member.size() - 0x4a;
    // Far below 2400, so the data really was packed and not just stored.
    QVERIFY(packed > 0 && packed < 300);
    QByteArray header = member.left(0x4a);
    QByteArray packedField(4, 0);
    qToLittleEndian(quint32(packed), packedField.data());
    QCOMPARE(header.mid(7, 4), packedField);
    // Blanked after its own check above, because the value depends on the packer and the
    // comparison below needs a fixed image.
    header.replace(7, 4, hex("00000000"));
    header.replace(0x45, 2, hex("0000")); // the header CRC depends on the packed size
    QCOMPARE(header.toHex(' '), hex("4a00 2d6c68352d 00000000 60090000 166b5a5e 20 02 931b 4d 0700"
                                    "46 a4030000 0800 01 612e747874 1b00"
                                    "41 00ef429206efd501 00ef429206efd501 00ef429206efd501 0600"
                                    "00 0000 00 0000")
                                    .toHex(' '));
    // writeMember() gives a bare member; the 0 byte closes it into a whole archive for the reader.
    const QByteArray archive = member + '\0';
    const lzh::Listing l = list(archive);
    QCOMPARE(QString::fromStdString(l.error), QString());
    QCOMPARE(l.members.size(), std::size_t(1));
    bool ok = false;
    QCOMPARE(extracted(archive, l.members[0], &ok), data);
    QVERIFY(ok);
}

// start is where the first member lies, members the lines from describe(), and contents the
// extracted data in the same order.
void tst_Archive::readMembers_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QByteArrayList>("contents");

    // Two ready-made time fields: t for headers with a UTC time, d for those with only an MS-DOS
    // time read in the local zone.
    const QString t = u" t"_s + QString::number(kTime) + u' ';
    const QString d = u" t"_s + QString::number(kDosTimeInJst) + u' ';
    // The first header is 0x23 + 2 = 37 bytes, because a level 0 size leaves out its own byte and
    // the checksum. Three data bytes later, at 40, comes the next member. The byte 5C occurs both
    // as a separator and inside 表 and ソ, so a path has to be split by characters, not by bytes.
    QTest::newRow("level 0: both separators, 0x5C trail bytes, directory entry")
        << hex(kLevel0) << 0
        << QStringList{u"L0 -lh0- 3/3 @0+37"_s + d + u"crc7706 os00 cp0 原稿/表紙.GIF"_s,
                       u"L0 -lh0- 3/3 @40+78"_s + d + u"crc6a22 os00 cp0 sub/ソフト.txt"_s,
                       u"L0 -lhd- 0/0 @81+110"_s + d + u"crc0000 os00 cp0 原稿/ dir"_s}
        << QByteArrayList{"GIF", "xyz", ""};
    // Expects t and not d: the Unix time of the extended area goes before the MS-DOS time. The
    // archive simply stops after the data, and that is no error.
    QTest::newRow("level 0 with a Unix extended area, no end mark")
        << hex(kLevel0Unix) << 0 << QStringList{u"L0 -lh0- 4/4 @0+41"_s + t + u"crca355 os00 cp0 u.txt"_s}
        << QByteArrayList{"unix"};
    // At level 1 the size field counts the extended headers too: 28 less 11, 5 and 7 leaves 5 data
    // bytes. They begin at 35 + 23 = 58. The unknown header type is skipped, and the plain member
    // falls back on its MS-DOS time.
    QTest::newRow("level 1: directory, unknown and Unix time headers; plain member")
        << hex(kLevel1) << 0
        << QStringList{u"L1 -lh0- 5/5 @0+58"_s + t + u"crc34d2 os4d cp0 dir/sub/表紙.GIF"_s,
                       u"L1 -lh0- 3/3 @63+99"_s + d + u"crcca2d os4d cp0 plain.txt"_s}
        << QByteArrayList{"hello", "dos"};
    // The base header says n.txt, but the name from the extended header wins. The 21 bytes of the
    // size field are all headers (5 + 16), so the data size is 0.
    QTest::newRow("level 1: header CRC, name header")
        << hex(kLevel1Crc) << 0
        << QStringList{u"L1 -lh0- 0/0 @0+53"_s + d + u"crc0000 os55 cp0 long-name.txt"_s}
        << QByteArrayList{""};
    // Expects the UTC time, so the FILETIME header goes before the MS-DOS field, which would read
    // nine hours earlier here.
    QTest::newRow("level 1: time from the FILETIMEs (the second one is the last write)")
        << hex("1e 9d 2d6c68302d 23000000 03000000 bd6d5d50 20 01 05 772e747874 1fa6 4d 0500 00 6363 1b00"
               "41 05ef429206efd501 00ef429206efd501 07ef429206efd501 0000 77696e 00")
        << 0 << QStringList{u"L1 -lh0- 3/3 @0+64"_s + t + u"crca61f os4d cp0 w.txt"_s}
        << QByteArrayList{"win"};
    // Both size fields of the base header are 0; the real value 3 comes from the 64-bit header,
    // and the data must be found and measured by it.
    QTest::newRow("level 2: 64-bit sizes")
        << hex("3c00 2d6c68302d 00000000 00000000 166b5a5e 20 02 ce64 4d 0500 00 f4df 0a00 01 6269672e747874 "
               "1300"
               "42 0300000000000000 0300000000000000 0000 626967 00")
        << 0 << QStringList{u"L2 -lh0- 3/3 @0+60"_s + t + u"crc64ce os4d cp0 big.txt"_s}
        << QByteArrayList{"big"};
    // The header CRC is optional: without an extended header of type 0 there is nothing to check,
    // and the member is accepted.
    QTest::newRow("level 2 without a header CRC")
        << hex(kLevel2NoCrc) << 0 << QStringList{u"L2 -lh0- 3/3 @0+34"_s + t + u"crc9738 os55 cp0 c.txt"_s}
        << QByteArrayList{"abc"};
    // The chain ends at 26 + 5 + 11 + 5 = 47, while the header size says 48. The data must be
    // taken from the stated size, not from the end of the chain.
    QTest::newRow("level 2: CRC first, pad byte")
        << hex(kLevel2CrcFirstPadded) << 0
        << QStringList{u"L2 -lh0- 3/3 @0+48"_s + t + u"crca029 os55 cp0 表紙.GIF"_s} << QByteArrayList{"pad"};
    // 256 bytes without a pad byte: the header starts with a 0, like the end mark.
    QTest::newRow("level 2 of 256 bytes, unpadded")
        << hex("0001 2d6c68302d 03000000 03000000 166b5a5e 20 02 3689 55 0500 00 526f e100 01") +
               QByteArray(218, 'u') + hex("2e747874 0000 323536 00")
        << 0
        << QStringList{u"L2 -lh0- 3/3 @0+256"_s + t + u"crc8936 os55 cp0 "_s + QString(218, u'u') + u".txt"_s}
        << QByteArrayList{"256"};
    // The name is empty and the path comes from the directory header alone, with its FF separator
    // turned into a slash. The code page 932 is the one that header 46 states.
    QTest::newRow("level 2 directory entry")
        << hex(kLevel2Directory) << 0
        << QStringList{u"L2 -lhd- 0/0 @0+55"_s + t + u"crc0000 os4d cp932 原稿/ dir"_s} << QByteArrayList{""};
    // The name header stands before the directory header, so the path can be put together only
    // after the whole chain is read.
    QTest::newRow("level 3") << hex(kLevel3) << 0
                             << QStringList{u"L3 -lh0- 6/6 @0+58"_s + t + u"crc2622 os55 cp0 a/b/d.txt"_s}
                             << QByteArrayList{"level3"};
    // Offsets count from the first byte of the file, not from the start of the archive part, so
    // they can be used on the whole image.
    QTest::newRow("after a self-extractor's program")
        << sfxStub() + hex(kSfxMember) << 552
        << QStringList{u"L2 -lh0- 3/3 @552+591"_s + t + u"crc59da os55 cp0 e.txt"_s} << QByteArrayList{"sfx"};
    // A single 0 byte is a valid archive with no members, unlike a file with no bytes at all,
    // which brokenHeaders_data() expects to fail.
    QTest::newRow("end mark only") << hex("00") << 0 << QStringList() << QByteArrayList();
}

void tst_Archive::readMembers()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, start);
    QFETCH(QStringList, members);
    QFETCH(QByteArrayList, contents);

    const lzh::Listing l = list(archive);
    QCOMPARE(QString::fromStdString(l.error), QString());
    // Where the archive part begins, which is 0 unless a program stands in front of it.
    QCOMPARE(l.start, std::uint64_t(start));
    QCOMPARE(describeAll(l), members);
    for (std::size_t i = 0; i < l.members.size(); ++i) {
        bool ok = false;
        std::string error;
        // Also proves the listed offsets and sizes right, since extraction goes by them.
        QCOMPARE(extracted(archive, l.members[i], &ok, &error), contents[qsizetype(i)]);
        QVERIFY2(ok, error.c_str());
    }
}

void tst_Archive::unknownMethodIsListedNotDecoded()
{
    const QByteArray archive = hex(kUnknownMethod);
    const lzh::Listing l = list(archive);
    QCOMPARE(QString::fromStdString(l.error), QString());
    // The member is listed in full and with no listing error, so an update can still carry it over
    // untouched.
    QCOMPARE(describeAll(l), QStringList{u"L2 -pm2- 5/9 @0+39 t1582983958 crcbb0e os4d cp0 x.bin"_s});
    bool ok = true;
    std::string error;
    QCOMPARE(extracted(archive, l.members[0], &ok, &error), QByteArray());
    QVERIFY(!ok);
    // Only the presence of a reason is required here, not its wording.
    QVERIFY(!error.empty());
}

// At levels 0 and 1 a patched byte also changes the checksum at offset 1, so a row aiming at a
// later check has to correct that byte too.
void tst_Archive::brokenHeaders_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QList<int>>("patches"); // offset, byte, offset, byte, …
    QTest::addColumn<int>("length");         // -1: all of it
    QTest::addColumn<int>("members");
    QTest::addColumn<QString>("error");

    QTest::newRow("no archive") << QByteArray("This is a plain text file, no archive at all.") << QList<int>{}
                                << -1 << 0 << u"no LZH archive"_s;
    QTest::newRow("empty file") << QByteArray() << QList<int>{} << -1 << 0 << u"no LZH archive"_s;
    // Only the stored checksum changes, from 7c to 00; the rest of the header is intact.
    QTest::newRow("level 0 checksum")
        << hex(kLevel0) << QList<int>{1, 0x00} << -1 << 0 << u"broken header at offset 0: checksum error"_s;
    // The path length at 21 goes from 0x0d to 0x20, which is 0x13 more, so the checksum moves from
    // 0x7c to 0x8f. Otherwise the row would stop at the checksum and never reach the length check.
    QTest::newRow("level 0 path longer than the header")
        << hex(kLevel0) << QList<int>{1, 0x8f, 21, 0x20} << -1 << 0
        << u"broken header at offset 0: name longer than the header"_s;
    // Offset 41 is the checksum of the member at 40. The first member is still listed beside the
    // error.
    QTest::newRow("second member broken")
        << hex(kLevel0) << QList<int>{41, 0x00} << -1 << 1 << u"broken header at offset 40: checksum error"_s;
    // The size field drops from 0x1c to 0x10, and the checksum by the same 0x0c, to 0xda. The
    // extended headers take 23 bytes but only 16 are now allowed, so the data size would fall
    // below zero.
    QTest::newRow("level 1 skip size below its extended headers")
        << hex(kLevel1) << QList<int>{1, 0xda, 7, 0x10} << -1 << 0
        << u"broken header at offset 0: extended headers larger than the skip size"_s;
    // The base header takes 32 bytes. Cut at 40, the 5-byte CRC header still fits, but the 16-byte
    // name header that starts at 37 does not.
    QTest::newRow("level 1 extended header past the end")
        << hex(kLevel1Crc) << QList<int>{} << 40 << 0
        << u"broken header at offset 0: extended header runs past the header"_s;
    // Offset 27 is the first byte of the stored header CRC itself.
    QTest::newRow("level 2 header CRC") << hex(kLevel2CrcFirstPadded) << QList<int>{27, 0x2d} << -1 << 0
                                        << u"broken header at offset 0: header CRC error"_s;
    // The byte at 47 lies behind the chain but within the header size, so it has to be counted in
    // the CRC.
    QTest::newRow("level 2 pad byte is covered by the CRC")
        << hex(kLevel2CrcFirstPadded) << QList<int>{47, 0x01} << -1 << 0
        << u"broken header at offset 0: header CRC error"_s;
    // An extended size of 9 leads from 26 to 35, one byte beyond the 34-byte header.
    QTest::newRow("level 2 extended header past the header size")
        << hex(kLevel2NoCrc) << QList<int>{24, 0x09} << -1 << 0
        << u"broken header at offset 0: extended header runs past the header"_s;
    // An extended header needs at least 3 bytes, one for its type and two for the size of the
    // next; a reader that accepted less could misread the chain.
    QTest::newRow("level 2 extended header of size 2")
        << hex(kLevel2NoCrc) << QList<int>{24, 0x02} << -1 << 0
        << u"broken header at offset 0: extended header too short"_s;
    // 0x19 = 25 is one less than the 26 fixed bytes of a level 2 header.
    QTest::newRow("level 2 header size below the base")
        << hex(kLevel2NoCrc) << QList<int>{0, 0x19} << -1 << 0
        << u"broken header at offset 0: header size too small"_s;
    // 0x40 = 64 bytes of header are claimed in an image of 38.
    QTest::newRow("level 2 header size past the end")
        << hex(kLevel2NoCrc) << QList<int>{0, 0x40} << -1 << 0 << u"broken header at offset 0: truncated"_s;
    // The data would run from 34 to 39 in an image of 38 bytes. A size of 4 would still fit by
    // swallowing the end mark, so 5 is the smallest value that shows the error.
    QTest::newRow("level 2 packed size past the end")
        << hex(kLevel2NoCrc) << QList<int>{7, 0x05} << -1 << 0
        << u"broken header at offset 0: member data runs past the end of the archive"_s;
    // A sum kept in 32 bits would wrap, 34 + 4294967295 giving 33, and pass as inside the archive;
    // the end has to be worked out in wider numbers.
    QTest::newRow("packed size of 4 GiB")
        << hex(kLevel2NoCrc) << QList<int>{7, 0xff, 8, 0xff, 9, 0xff, 10, 0xff} << -1 << 0
        << u"broken header at offset 0: member data runs past the end of the archive"_s;
    // Level 3 starts with its word size, and 4 is the value the valid image has; 5 must be refused
    // before the sizes behind it are used.
    QTest::newRow("level 3 word size") << hex(kLevel3) << QList<int>{0, 0x05} << -1 << 0
                                       << u"broken header at offset 0: unknown level-3 word size"_s;
    // The level byte is at the same offset, 20, in the images of all levels here, so it can be
    // read before the layout is known.
    QTest::newRow("level 5") << hex(kLevel2NoCrc) << QList<int>{20, 0x05} << -1 << 0
                             << u"broken header at offset 0: unknown header level"_s;
}

void tst_Archive::brokenHeaders()
{
    QFETCH(QByteArray, archive);
    QFETCH(QList<int>, patches);
    QFETCH(int, length);
    QFETCH(int, members);
    QFETCH(QString, error);

    // Takes offset and byte in pairs; the bytes are changed first and the cut is made after, so
    // offsets refer to the full image.
    for (qsizetype i = 0; i + 1 < patches.size(); i += 2)
        archive[patches[i]] = char(patches[i + 1]);
    if (length >= 0) archive.truncate(length);
    const lzh::Listing l = list(archive);
    QCOMPARE(QString::fromStdString(l.error), error);
    // Members read before the broken one stay in the listing even though error is set.
    QCOMPARE(l.members.size(), std::size_t(members));
}

// Cut anywhere, an archive reads up to the last whole member, and says so unless the cut falls
// between members.
void tst_Archive::everyTruncationIsAnError()
{
    const QByteArray whole = hex(kUpdateBase);
    // The ends of the three members: 29 + 3 = 32, then 32 + 10 = 42 more to 74, then 39 + 3 = 42
    // more to 116. Byte 117 is the end mark.
    const QList<int> boundaries = {32, 74, 116};
    for (int n = 0; n <= whole.size(); ++n) {
        const lzh::Listing l = list(whole.left(n));
        const int complete =
            int(std::count_if(boundaries.begin(), boundaries.end(), [n](int b) { return b <= n; }));
        QCOMPARE(l.members.size(), std::size_t(complete));
        // A missing end mark is accepted, so a cut exactly at 32, 74 or 116 gives no error. A cut
        // at 0 does, as no member was found at all.
        QCOMPARE(l.error.empty(), boundaries.contains(n) || n == whole.size());
    }
}

void tst_Archive::extractChecksData_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("error");

    // Turns the b of abc, the second data byte, into c.
    QTest::newRow("data changed") << hex(kLevel2NoCrc) << 35 << 0x63 << u"CRC error"_s;
    // The low byte of the stored data CRC, 38, becomes 39 while the data stays right.
    QTest::newRow("CRC changed") << hex(kLevel2NoCrc) << 21 << 0x39 << u"CRC error"_s;
}

void tst_Archive::extractChecksData()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, offset);
    QFETCH(int, byte);
    QFETCH(QString, error);

    archive[offset] = char(byte);
    const lzh::Listing l = list(archive);
    // Listing still works, because this header has no CRC of its own and data is checked only on
    // extraction.
    QCOMPARE(l.members.size(), std::size_t(1));
    bool ok = true;
    std::string reason;
    QCOMPARE(extracted(archive, l.members[0], &ok, &reason), QByteArray());
    QVERIFY(!ok);
    QCOMPARE(QString::fromStdString(reason), error);

    // A member from another image that does not reach as far.
    lzh::Member m = l.members[0];
    // The three data bytes would now begin at the last byte of the archive and reach two bytes
    // past it. extract() has to check the offsets itself, as a Member may come from another image.
    m.dataOffset = std::uint64_t(archive.size()) - 1;
    QCOMPARE(extracted(archive, m, &ok, &reason), QByteArray());
    QVERIFY(!ok);
    QCOMPARE(QString::fromStdString(reason), u"member data lies outside the archive"_s);
}

void tst_Archive::readsJlhaArchives_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("method");

    // Nine rows, each of the header levels 0 to 2 with each of the methods 5 to 7. The command for
    // level 2 and method 6 reads a2yo6.
    for (int level = 0; level <= 2; ++level)
        for (int m : {5, 6, 7})
            QTest::addRow("level %d, -lh%d-", level, m)
                << u"a%1yo%2"_s.arg(level).arg(m) << level << u"-lh%1-"_s.arg(m);
}

void tst_Archive::readsJlhaArchives()
{
    QFETCH(QString, command);
    QFETCH(int, level);
    QFETCH(QString, method);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The third file lies in this folder, and opening a file for writing does not create folders.
    QVERIFY(QDir(dir.path()).mkdir(u"原稿"_s));
    const QList<std::pair<QString, QByteArray>> files = {
        {u"hello.txt"_s, QByteArray("hello world\n").repeated(200)},
        {u"表紙.GIF"_s, QByteArray("GIF89a") + QByteArray(600, '\0')},
        {u"原稿/ソフト.txt"_s, QByteArray("abcdefghij").repeated(50)},
    };
    QStringList args = {command, u"t.lzh"_s};
    for (const auto &[name, data] : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        // Buffered bytes are written out before the time is set; if they went out on closing
        // instead, the file would get the present time again.
        f.flush();
        f.setFileTime(QDateTime::fromSecsSinceEpoch(kTime, Qt::UTC), QFileDevice::FileModificationTime);
        args << name;
    }
    QProcess jlha;
    jlha.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // jlha must run in the zone in which the reader takes MS-DOS times, or level 0 members would
    // come back shifted by the difference.
    env.insert(u"TZ"_s, u"JST-9"_s);
    jlha.setProcessEnvironment(env);
    jlha.start(u"jlha"_s, args);
    QVERIFY(jlha.waitForFinished(60000));
    // jlha has to be on the PATH; if it cannot be started, the wait before this already fails.
    QCOMPARE(jlha.exitCode(), 0);

    QFile f(dir.filePath(u"t.lzh"_s));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray archive = f.readAll();
    const lzh::Listing l = list(archive);
    QCOMPARE(QString::fromStdString(l.error), QString());
    QCOMPARE(l.members.size(), std::size_t(3));
    const QStringList paths = {u"hello.txt"_s, u"表紙.GIF"_s, u"原稿/ソフト.txt"_s};
    // These belong to the unpacked contents, so they are the same for all nine rows.
    const QList<int> crcs = {0x1b93, 0x1dac, 0x4683};
    for (std::size_t i = 0; i < 3; ++i) {
        const lzh::Member &m = l.members[i];
        const std::string path = m.directory.empty() ? m.name : m.directory + '/' + m.name;
        QCOMPARE(tovi::cp932::decode(QByteArray::fromStdString(path)), paths[qsizetype(i)]);
        QCOMPARE(m.level, level);
        QCOMPARE(QString::fromStdString(m.method), method);
        // Holds exactly for members with an MS-DOS time too, since its 58 seconds are even and
        // such a time counts in steps of two.
        QCOMPARE(m.mtime, kTime);
        QCOMPARE(int(m.crc), crcs[qsizetype(i)]);
        QCOMPARE(m.originalSize, std::uint64_t(files[qsizetype(i)].second.size()));
        bool ok = false;
        QCOMPARE(extracted(archive, m, &ok), files[qsizetype(i)].second);
        QVERIFY(ok);
    }

    // An update that adds a file leaves jlha's members as they were, and a file that is not
    // newer leaves the whole archive as it was.
    std::string error;
    const auto added = update(archive, {newFile(u"new.txt"_s, "new", kTime)}, &error);
    QVERIFY2(added, error.c_str());
    // All but the last byte: the old end mark gives way to the new member, which brings its own
    // mark at the end.
    QCOMPARE(added->left(archive.size() - 1), archive.left(archive.size() - 1));
    QCOMPARE(added->mid(archive.size() - 1),
             hex("4c00 2d6c68302d 03000000 03000000 166b5a5e 20 02 0aab 4d 0700"
                 "46 a4030000 0a00 01 6e65772e747874 1b00"
                 "41 00ef429206efd501 00ef429206efd501 00ef429206efd501 0600"
                 "00 d2db 00 0000 6e6577 00"));
    // The name matches hello.txt apart from case and the time is equal, so the different contents
    // must not get in.
    const auto same = update(archive, {newFile(u"HELLO.TXT"_s, "older", kTime)}, &error);
    QVERIFY2(same, error.c_str());
    QCOMPARE(*same, archive);
}

void tst_Archive::newArchive()
{
    std::string error;
    // No old bytes at all means a new archive, although readMembers() calls the same input no LZH
    // archive.
    const auto out =
        update(QByteArray(), {newFile(u"a.txt"_s, {}, kTime), newFile(u"原稿.RTF"_s, "abc", kTime)}, &error);
    QVERIFY2(out, error.c_str());
    // The members follow in the order of the files given, closed by one end mark.
    QCOMPARE(out->toHex(' '), (hex(kWrittenEmptyATxt) + hex(kWrittenGenkouAbc) + hex("00")).toHex(' '));
}

void tst_Archive::updateReplacesOnlyNewer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("mtime");
    QTest::addColumn<int>("replaced"); // index of the member replaced, -1: none

    // A.RTF: level 0, 2-second local time; C.RTF: level 1 with a Unix time; b.rtf: level 2.
    QTest::newRow("MS-DOS time, same") << u"a.rtf"_s << kDosTimeInJst << -1;
    // The member's time has steps of two seconds, so a file from second 59 counts as stored at 58.
    // Without this a file with an odd second would be packed anew on every update.
    QTest::newRow("MS-DOS time, one second later is the same time") << u"a.rtf"_s << kDosTimeInJst + 1 << -1;
    // The first time that is a full step later, and so the first to replace the member.
    QTest::newRow("MS-DOS time, two seconds later") << u"a.rtf"_s << kDosTimeInJst + 2 << 0;
    QTest::newRow("MS-DOS time, older") << u"A.RTF"_s << kDosTimeInJst - 2 << -1;
    QTest::newRow("level 1 Unix time, same") << u"c.rtf"_s << kTime << -1;
    // Times in whole seconds are compared exactly, so one second is enough here.
    QTest::newRow("level 1 Unix time, one second later") << u"c.rtf"_s << kTime + 1 << 1;
    QTest::newRow("level 2, same") << u"B.RTF"_s << kTime << -1;
    QTest::newRow("level 2, one second later") << u"B.RTF"_s << kTime + 1 << 2;
    QTest::newRow("level 2, older") << u"b.rtf"_s << kTime - 100 << -1;
}

void tst_Archive::updateReplacesOnlyNewer()
{
    QFETCH(QString, name);
    QFETCH(qint64, mtime);
    QFETCH(int, replaced);

    const QByteArray old = hex(kUpdateBase);
    // Start and end of each member in the old image, the same ends that everyTruncationIsAnError()
    // uses.
    const QList<std::pair<int, int>> ranges = {{0, 32}, {32, 74}, {74, 116}};
    std::string error;
    const auto out = update(old, {newFile(name, "new", mtime)}, &error);
    QVERIFY2(out, error.c_str());
    if (replaced < 0) {
        // Nothing newer was given, so the archive must come back byte for byte, end mark included.
        QCOMPARE(*out, old);
        return;
    }
    const lzh::Listing l = list(*out);
    QCOMPARE(QString::fromStdString(l.error), QString());
    QCOMPARE(l.members.size(), std::size_t(3));
    // The new member is expected at the index of the old one: a replacement keeps its place and is
    // not added at the end.
    for (int i = 0; i < 3; ++i) {
        const lzh::Member &m = l.members[std::size_t(i)];
        // From the first header byte to the last data byte, so a kept member is compared with
        // header and data.
        const QByteArray bytesOf =
            out->mid(qsizetype(m.headerOffset), qsizetype(m.dataOffset + m.packedSize - m.headerOffset));
        if (i == replaced) {
            // The file's own spelling is taken over: a.rtf replaces A.RTF and is then listed as
            // a.rtf.
            QCOMPARE(QString::fromStdString(m.name), name);
            QCOMPARE(m.level, 2);
            // The written header keeps full seconds, and the time of the file comes back exactly.
            QCOMPARE(m.mtime, mtime);
            bool ok = false;
            QCOMPARE(extracted(*out, m, &ok), QByteArray("new"));
        } else {
            QCOMPARE(bytesOf, old.mid(ranges[i].first, ranges[i].second - ranges[i].first));
        }
    }
}

void tst_Archive::updateMatchesNames_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<bool>("same");

    // 稿 is 8D 65: its trail byte is an 'e' that must not be folded to 'E' (8D 45 is 孔).
    const QByteArray kanji =
        hex("2800 2d6c68302d 03000000 03000000 166b5a5e 20 02 1cf6 4d 0900 01 8d652e525446 0500 00 23bb"
            "0000 6f6c64 00");
    // The same base name a.rtf, but with the directory sub in a header of its own.
    const QByteArray inSub =
        hex("2e00 2d6c68302d 03000000 03000000 166b5a5e 20 02 1cf6 4d 0800 01 612e727466 0700 02"
            "737562ff 0500 00 eafc 0000 6f6c64 00");
    // The first member of the base image alone, with an end mark added to make it an archive.
    QTest::newRow("ASCII case ignored") << hex(kUpdateBase).left(32) + '\0' << QByteArray("a.rtf") << true;
    QTest::newRow("double-byte name, ASCII case ignored") << kanji << hex("8d652e727466") << true;
    // 8d45 and 8d65 differ as E and e do, yet they are two characters. Folding byte by byte would
    // overwrite another file's member.
    QTest::newRow("trail byte not folded") << kanji << hex("8d452e525446") << false;
    QTest::newRow("a member in a folder is another file") << inSub << QByteArray("a.rtf") << false;
}

void tst_Archive::updateMatchesNames()
{
    QFETCH(QByteArray, archive);
    QFETCH(QByteArray, fileName);
    QFETCH(bool, same);

    // An hour later than kTime and so newer than any member here, which leaves the name alone to
    // decide between replacing and adding.
    lzh::NewFile file{fileName.toStdString(), lzh::Bytes{'n', 'e', 'w'}, kTime + 3600};
    std::string error;
    const auto out = update(archive, {file}, &error);
    QVERIFY2(out, error.c_str());
    const lzh::Listing l = list(*out);
    QCOMPARE(QString::fromStdString(l.error), QString());
    QCOMPARE(l.members.size(), std::size_t(same ? 1 : 2));
    // Holds in both cases: the replaced member is the only one, and an added one comes last.
    QCOMPARE(QByteArray::fromStdString(l.members.back().name), fileName);
    // The old member must be untouched when the new file goes in behind it.
    if (!same) QCOMPARE(out->left(archive.size() - 1), archive.left(archive.size() - 1));
}

void tst_Archive::updateKeepsForeignMembers_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("member"); // the name of a member, given again as an older file
    QTest::addColumn<int>("end");        // where the new member goes

    // Without an end mark the new member begins right at the end of the old file, at 41 + 4 = 45;
    // no byte may be cut off.
    QTest::newRow("level 0, no end mark") << hex(kLevel0Unix) << u"U.TXT"_s << 45;
    QTest::newRow("level 1") << hex(kLevel1) << u"plain.txt"_s << 102;
    QTest::newRow("level 2 padded") << hex(kLevel2CrcFirstPadded) << u"表紙.gif"_s << 51;
    // No member name is given for this row, so only the added file is passed to the update.
    QTest::newRow("level 2 directory") << hex(kLevel2Directory) << QString() << 55;
    QTest::newRow("level 3") << hex(kLevel3) << QString() << 64;
    // An update copies members without decoding them, so an unknown method is no obstacle.
    QTest::newRow("unknown method") << hex(kUnknownMethod) << u"x.bin"_s << 44;
    // The 552 bytes of program and the 42 bytes of the member stay in front of the new one.
    QTest::newRow("self-extractor's program kept") << sfxStub() + hex(kSfxMember) << u"e.txt"_s << 594;
}

void tst_Archive::updateKeepsForeignMembers()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, member);
    QFETCH(int, end);

    std::vector<lzh::NewFile> files;
    // Time 0 is the start of 1970, older than the members here, so naming the member again must
    // not replace it.
    if (!member.isEmpty()) files.push_back(newFile(member, "older", 0));
    files.push_back(newFile(u"new.txt"_s, "new", kTime));
    std::string error;
    const auto out = update(archive, files, &error);
    QVERIFY2(out, error.c_str());
    // Compares everything before the new member, including a program in front, pad bytes and
    // headers of other writers.
    QCOMPARE(out->left(end), archive.left(end));
    // The same image in each row, whatever stands before it: the writer does not take over level
    // or OS id from the old members.
    QCOMPARE(out->mid(end).toHex(' '), hex("4c00 2d6c68302d 03000000 03000000 166b5a5e 20 02 0aab 4d 0700"
                                           "46 a4030000 0a00 01 6e65772e747874 1b00"
                                           "41 00ef429206efd501 00ef429206efd501 00ef429206efd501 0600"
                                           "00 d2db 00 0000 6e6577 00")
                                           .toHex(' '));
}

void tst_Archive::updateProgressAndStop()
{
    const std::vector<lzh::NewFile> files = {newFile(u"a.txt"_s, {}, kTime),
                                             newFile(u"原稿.RTF"_s, "abc", kTime)};
    QStringList calls;
    // Makes a callback that notes its arguments and gives a fixed answer. The answer is captured
    // by value, because the call that holds the parameter is over when the update uses the
    // callback.
    const auto record = [&](bool answer) {
        return [&calls, answer](std::size_t done, std::size_t total) {
            calls << QString::number(done) + u'/' + QString::number(total);
            return answer;
        };
    };
    std::string error;
    // A null pointer with size 0 stands for no old archive.
    auto out = lzh::updateArchive(nullptr, 0, files, record(true), &error);
    QVERIFY(out);
    QCOMPARE(calls, (QStringList{u"1/2"_s, u"2/2"_s}));

    calls.clear();
    out = lzh::updateArchive(nullptr, 0, files, record(false), &error);
    // A false answer ends the update with no result, not with an archive of the files packed so
    // far.
    QVERIFY(!out);
    QCOMPARE(QString::fromStdString(error), u"stopped"_s);
    // One call only: after the first refusal the second file is not reported any more.
    QCOMPARE(calls, QStringList{u"1/2"_s});
}

void tst_Archive::updateRefusesNonArchives_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("error");

    QTest::newRow("a text file") << QByteArray("{\\rtf1 not an archive}") << u"no LZH archive"_s;
    // The second member starts at 32 and its base header ends at 64. Its 7-byte extended header
    // would need the bytes up to 71, but the image stops at 68. The update is refused as a whole,
    // although the first member is readable.
    QTest::newRow("damaged second member")
        << hex(kUpdateBase).left(68) << u"broken header at offset 32: extended header runs past the header"_s;
}

void tst_Archive::updateRefusesNonArchives()
{
    QFETCH(QByteArray, old);
    QFETCH(QString, error);
    std::string reason;
    // No value may come back, so a caller cannot write a new file over something that was not read
    // completely.
    QVERIFY(!update(old, {newFile(u"a.txt"_s, "a", kTime)}, &reason));
    QCOMPARE(QString::fromStdString(reason), error);
}

// Two files of one run whose names an update takes for one member: one of them would be missing
// from the archive, so the update is refused.
void tst_Archive::updateRefusesFilesOfOneName_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("error"); // empty: both packed

    // The two names are not neighbours, so comparing each file only with the one before it would
    // miss them. The message keeps both spellings and their order.
    QTest::newRow("a new archive") << QByteArray() << QStringList{u"README.RTF"_s, u"a.rtf"_s, u"readme.rtf"_s}
                                   << u"README.RTF and readme.rtf would be one member"_s;
    // Both files are newer than the member, so each would replace it and the second would push out
    // the first.
    QTest::newRow("an archive holding that member")
        << hex(kUpdateBase) << QStringList{u"A.RTF"_s, u"a.rtf"_s} << u"A.RTF and a.rtf would be one member"_s;
    // The second bytes 65 and 45 are e and E in ASCII, yet the names differ and both files must be
    // packed.
    QTest::newRow("a trail byte that looks like a letter") // 稿 8D 65, 孔 8D 45
        << QByteArray() << QStringList{u"稿.rtf"_s, u"孔.rtf"_s} << QString();
}

void tst_Archive::updateRefusesFilesOfOneName()
{
    QFETCH(QByteArray, old);
    QFETCH(QStringList, names);
    QFETCH(QString, error);
    std::vector<lzh::NewFile> files;
    // The contents differ with the name and the time is newer than the members of the base image,
    // so no file could drop out as being old.
    for (const QString &name : names)
        files.push_back(newFile(name, name.toUtf8(), kTime + 3600));
    std::string reason;
    const auto out = update(old, files, &reason);
    // Also checks the good row, where the reason must stay empty.
    QCOMPARE(QString::fromStdString(reason), error);
    QCOMPARE(out.has_value(), error.isEmpty());
    // Reached only for the row that starts a new archive, so the members are exactly the files
    // given.
    if (out) QCOMPARE(list(*out).members.size(), files.size());
}

// The tests need no window, so the application object is created without the GUI part.
QTEST_GUILESS_MAIN(tst_Archive)
#include "tst_archive.moc"
