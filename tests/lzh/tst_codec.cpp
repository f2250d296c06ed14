/*
 * Checks the lzh library's CRC, -lh5- encoder and decoders against data built here, sample files
 * and the programs jlha and bsdtar. Helpers at the top build input and find the first member of an
 * archive; each test slot then takes its rows from the _data slot of the same name. Encoder output
 * is decoded again and also read by bsdtar, while streams written by hand or by jlha test the
 * decoder without the encoder. Broken streams must be refused, and the last two tests pull data
 * piece by piece through lzh::Unpacker and lzh::MemberReader.
 */
#include "base/cp932.h"
#include "lzh/lzh.h"
#include "zerosstream.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An absolute path: the rows that read samples need this directory on the machine that runs the
// tests.
const QString kSamples = u"/work/shared/rtf-samples/"_s;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // qFatal ends the whole process, so a missing sample stops the run instead of failing one row.
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// Japanese manuscript text as the editor saves it: code page 932, CR LF.
QByteArray shiftJisText()
{
    // The byte order mark goes first, so that it is not passed to the encoder as a character. The
    // replacement expects bare LF in the sample; a line already ending in CR LF would become CR CR
    // LF.
    QString text = QString::fromUtf8(readFile(kSamples + u"expected/kota7_amenimo.txt"_s));
    text.remove(QChar(0xFEFF));
    text.replace(u"\n"_s, u"\r\n"_s);
    return tovi::cp932::encode(text);
}

// A long manuscript that takes many blocks: numbered paragraphs of sentences in changing order.
QByteArray longManuscript()
{
    // Paragraph i starts at sentence 3i and steps by i % 5 + 1, modulo 7. For i = 1 that picks 3,
    // 5, 0 and 2. A step of 1 to 5 cannot repeat a sentence within four picks, because 7 is prime,
    // so adding or removing a sentence changes that.
    const QString sentences[] = {
        u"吾輩は猫である。"_s, u"名前はまだ無い。"_s, u"どこで生れたかとんと見当がつかぬ。"_s,
        u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"_s,
        u"写植指定 書体:ゴナB/級数:13Q/字送り:ベタ"_s, u"ABC 123 ｱｲｳ ①②③"_s, u"原稿用紙に書く。"_s,
    };
    QString text;
    for (int i = 0; i < 3000; ++i) {
        text += u"第%1段　"_s.arg(i + 1);
        for (int k = 0; k < 4; ++k) text += sentences[(i * 3 + k * (i % 5 + 1)) % 7];
        text += u"\r\n"_s;
    }
    return tovi::cp932::encode(text);
}

// The fixed seed gives the same bytes on every run, which the size limits in the rows depend on.
// Values lie from 0 to alphabet - 1, so an alphabet of 4 carries 2 bits per byte.
QByteArray randomBytes(int size, quint32 seed, int alphabet = 256)
{
    QRandomGenerator rng(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = char(rng.bounded(alphabet));
    return b;
}

// Byte k occurs fib(k) times (k < 26), in a scrambled order: an unlimited Huffman code of
// these literals would need codes longer than 16 bits.
QByteArray skewedBytes()
{
    // The counts run 1, 1, 2, 3, 5 and so on for the letters A to Z, 317810 bytes in total. Each
    // sum of the rarer counts stays close to the next count, so Huffman merging adds one letter at
    // a time and the rarest codes grow by a bit at each step.
    QByteArray b;
    int a = 1, c = 1;
    for (int k = 0; k < 26; ++k) {
        b.append(QByteArray(a, char('A' + k)));
        const int n = a + c;
        a = c;
        c = n;
    }
    QRandomGenerator rng(3);
    // A Fisher-Yates shuffle: the bound i + 1 lets a byte stay in place. Without it equal letters
    // would lie in long runs and be packed as matches, and the literal counts would lose their
    // skew.
    for (qsizetype i = b.size() - 1; i > 0; --i)
        std::swap(b[i], b[qsizetype(rng.bounded(quint32(i + 1)))]);
    return b;
}

// A bit string written as '0'/'1' characters (blanks ignored) packed MSB first, zero padded.
QByteArray bits(const char *text)
{
    QByteArray out;
    int n = 0;
    unsigned acc = 0;
    for (const char *p = text; *p; ++p) {
        // Characters other than 0 and 1 are skipped, so the rows can group the bits by field.
        if (*p != '0' && *p != '1') continue;
        acc = (acc << 1) | unsigned(*p - '0');
        if (++n == 8) {
            out.append(char(acc));
            n = 0;
            acc = 0;
        }
    }
    // Moves a partial last byte up to the high bits: "101" leaves acc = 5 and n = 3, and 5 << 5
    // gives 0xA0.
    if (n) out.append(char(acc << (8 - n)));
    return out;
}

// The pointer refers to the array's own bytes, so it holds only while b lives and is not changed.
const std::uint8_t *u8(const QByteArray &b)
{
    return reinterpret_cast<const std::uint8_t *>(b.constData());
}
QByteArray fromBytes(const lzh::Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

// Each byte passes through quint8 first, since a signed char of 0x80 or more would extend its sign
// and set the higher bits. The caller must make sure that four bytes exist from at on.
quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// The fixed fields of the first member of an archive, enough to find its data.
struct FirstMember {
    // The five characters with their dashes, such as -lh5-, in the form lzh::decode takes.
    QByteArray method;
    QByteArray data;
    quint32 originalSize = 0;
    quint16 crc = 0;
};

// Handles header levels 0, 1 and 2, whose first 21 bytes share one layout: method at 2, packed
// size at 7, original size at 11, level at 20. Where the CRC and the data lie depends on the
// level. Header checksums are not compared.
FirstMember firstMember(const QByteArray &a)
{
    FirstMember m;
    m.method = a.mid(2, 5);
    quint32 packed = le32(a, 7);
    m.originalSize = le32(a, 11);
    qsizetype dataStart = 0;
    switch (a[20]) {
    case 0: {
        // Byte 0 counts the header without its first two bytes, hence the data at 2 + h. The
        // name's length is at 21 and the CRC follows the name: for a.bin, n = 5 puts the CRC at
        // 27, and h = 27 puts the data at 29.
        const int h = quint8(a[0]);
        const int n = quint8(a[21]);
        m.crc = le16(a, 22 + n);
        dataStart = 2 + h;
        break;
    }
    case 1: {
        const int h = quint8(a[0]);
        const int n = quint8(a[21]);
        m.crc = le16(a, 22 + n);
        // The skip size counts the extended headers too.
        qsizetype at = 2 + h;
        // The base header ends with the size of the first extended header, and each extended
        // header ends with the size of the next; 0 ends the chain. With h = 30 and one header of 5
        // bytes, at goes from 32 to 37, the next size is read at 35, and packed drops by 5.
        for (quint16 next = le16(a, h); next != 0; next = le16(a, at - 2)) {
            at += next;
            packed -= next;
        }
        dataStart = at;
        break;
    }
    case 2:
        m.crc = le16(a, 21);
        // At level 2 the first two bytes hold the size of the whole header, which is also the
        // offset of the data.
        dataStart = le16(a, 0);
        break;
    default:
        qFatal("unexpected header level %d", int(a[20]));
    }
    // mid() cuts the length at the end of the array, so an archive that is too short gives short
    // data here and the decoder has to notice. The result stays valid after the archive array is
    // gone.
    m.data = a.mid(dataStart, packed);
    return m;
}

// Runs a program to its end and returns its exit code; output is left in *out.
int run(const QString &program, const QStringList &args, const QString &dir, QByteArray *out = nullptr)
{
    // Returns -1 when the program cannot be started, takes longer than 60 seconds or crashes, so
    // none of these passes for exit code 0. Only standard output is collected, and *out stays
    // untouched if the program did not start or finish in time.
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return -1;
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}


} // namespace

// Qt Test runs each slot once per row of its _data partner. The name and type in a QFETCH must
// match an addColumn in that partner, which is checked only at run time.
class tst_Codec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void crc_data();
    void crc();
    void roundTrip_data();
    void roundTrip();
    void handMadeStreams_data();
    void handMadeStreams();
    void jlhaStreams_data();
    void jlhaStreams();
    void brokenStreams_data();
    void brokenStreams();
    void unpacksInPieces_data();
    void unpacksInPieces();
    void memberReaderChecksTheCrc_data();
    void memberReaderChecksTheCrc();
};

void tst_Codec::crc_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("expected");
    QTest::newRow("check string") << "123456789"_ba << QByteArray() << 0xBB3D;
    QTest::newRow("one letter") << "A"_ba << QByteArray() << 0x30C0;
    QTest::newRow("nothing") << QByteArray() << QByteArray() << 0;
    // Split input must give the same value as the whole string, which shows that a CRC can be
    // carried from call to call.
    QTest::newRow("check string in two calls") << "1234"_ba
                                               << "56789"_ba << 0xBB3D;
}

void tst_Codec::crc()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, expected);
    std::uint16_t c = lzh::crc16(u8(first), std::size_t(first.size()));
    // The first result goes in as the starting value. With an empty second part the CRC must come
    // back unchanged.
    c = lzh::crc16(u8(second), std::size_t(second.size()), c);
    QCOMPARE(int(c), expected);
}

void tst_Codec::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("shrinks");
    // Not looked at when shrinks is false, because the test returns before any size check.
    QTest::addColumn<int>("atMost"); // packed size limit when it shrinks

    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("1 byte") << "x"_ba << false << 0;
    QTest::newRow("2 bytes") << "xy"_ba << false << 0;
    // 2^20 bytes make 4096 matches of 256 bytes, so 2000 bytes allow just under 4 bits for each
    // match, tables included.
    QTest::newRow("1 MB of one byte") << QByteArray(1 << 20, 'a') << true << 2000;
    QTest::newRow("a repeated phrase") << "原稿用紙に書く。"_ba.repeated(5000) << true << 1000;
    // For input that packing cannot make smaller the encoder must return no value, so that the
    // caller stores the data as it is.
    QTest::newRow("random is stored") << randomBytes(100000, 14) << false << 0;
    QTest::newRow("Shift_JIS text") << shiftJisText() << true << 900;
    QTest::newRow("RTF with Japanese") << readFile(kSamples + u"kota7_amenimo.rtf"_s) << true << 20000;
    QTest::newRow("long text in many blocks")
        << longManuscript() << true << 70000;
    // The tail repeats the head from exactly the farthest distance the window reaches.
    // Random bytes do not shrink, so only that match lets it shrink at all.
    const QByteArray head = randomBytes(8192, 7);
    // The limit is the input size less one, 8192 + 400 - 1 = 8591, so any saving at all passes.
    QTest::newRow("match from 8192 bytes back") << head + head.left(400) << true << 8591;
    // Four equally likely values need about 2 bits each, near 2049 bytes for 8193; the limit of
    // 3072 allows about 3 bits.
    QTest::newRow("just over the window") << randomBytes(8193, 8, 4) << true << 3072;
    // Both randomBytes calls use seed 9 and yield the same 300 bytes, so the second copy is a
    // repeat longer than the longest match of 256 and has to be split.
    QTest::newRow("matches of 256 and the 259 split")
        << (randomBytes(300, 9) + QByteArray(259, 'z') + randomBytes(300, 9) + QByteArray(512, 'z')) << true
        << 800;
    // 7 and 256 have no common factor, so i * 7 modulo 256 takes each byte value exactly once per
    // row. The 39 repeats after the first row can be packed as matches at distance 256.
    QByteArray row;
    for (int i = 0; i < 256; ++i)
        row.append(char((i * 7) & 0xFF));
    QTest::newRow("literal bytes of every value") << row.repeated(40) << true << 600;
    QTest::newRow("skewed frequencies beyond 16-bit codes") << skewedBytes() << true << 160000;
}

void tst_Codec::roundTrip()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, shrinks);
    QFETCH(int, atMost);
    const std::optional<lzh::Bytes> packed = lzh::encodeLh5(u8(data), std::size_t(data.size()));
    // Tells whether the encoder gave a stream at all; an unexpected one fails here just as a
    // missing one does.
    QCOMPARE(packed.has_value(), shrinks);
    if (!shrinks) return;
    QVERIFY2(packed->size() <= std::size_t(atMost),
             QByteArray::number(qulonglong(packed->size())).constData());

    lzh::Bytes out;
    std::string error;
    QVERIFY2(lzh::decode("-lh5-", packed->data(), packed->size(), std::uint64_t(data.size()), out, &error),
             error.c_str());
    QCOMPARE(fromBytes(out), data);

    // bsdtar, the strictest reader, must read the stream too: wrapped in a level-0 header.
    QTemporaryDir dir;
    // Builds the header from offset 2 on, at the positions firstMember reads. The size and sum
    // bytes come later, since both depend on the finished header.
    QByteArray header;
    header += "-lh5-"_ba;
    // The low byte goes first, the order le32 reads back.
    for (quint32 v : {quint32(packed->size()), quint32(data.size()), quint32(0x50000000)})
        for (int k = 0; k < 4; ++k)
            header += char(v >> (8 * k));
    header += char(0x20);
    // This byte lands at offset 20 and is the header level; the next one is the length of the name
    // and must agree with "a.bin".
    header += char(0);
    header += char(5);
    header += "a.bin"_ba;
    const quint16 crc = lzh::crc16(u8(data), std::size_t(data.size()));
    header += char(crc & 0xFF);
    header += char(crc >> 8);
    // The checksum is the low 8 bits of the sum of the header bytes, leaving out the size and the
    // sum itself.
    int sum = 0;
    for (char c : header)
        sum += quint8(c);
    QFile f(dir.filePath(u"a.lzh"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The size byte is 5 + 12 + 3 + 5 + 2 = 27. The zero after the data stands where the next
    // header's size would be and ends the archive.
    f.write(QByteArray(1, char(header.size())) + QByteArray(1, char(sum & 0xFF)) + header +
            fromBytes(*packed) + QByteArray(1, '\0'));
    // Closing flushes the data to disk before bsdtar opens the file.
    f.close();
    QByteArray extracted;
    QCOMPARE(run(u"bsdtar"_s, {u"-xOf"_s, u"a.lzh"_s}, dir.path(), &extracted), 0);
    // Must come before the loop: it returns on a difference in size, which keeps extracted[i]
    // within range.
    QCOMPARE(extracted.size(), data.size());
    for (qsizetype i = 0; i < data.size(); ++i)
        if (extracted[i] != data[i]) QFAIL(qPrintable(u"bsdtar differs from byte %1 on"_s.arg(i)));
}

// Streams written bit by bit: a block count, the three tables, the codes.
void tst_Codec::handMadeStreams_data()
{
    // The fields are a 16-bit code count, then temporary, literal and position tables with lengths
    // of 5, 9 and 4 bits in lh5. A length of 0 is followed by a single symbol whose codes take no
    // bits: 001000001 is 65, 'A', so a count of 3 gives AAA. Symbols from 256 up are matches of
    // length symbol - 253: 256 means 3, and 509 means 256.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<int>("originalSize");
    QTest::addColumn<QByteArray>("expected");

    // 3 codes; temporary table: one symbol; literal table: only 'A'; position table: only 0.
    QTest::newRow("single-symbol tables")
        << u"-lh5-"_s << bits("0000000000000011 00000 00000 000000000 001000001 0000 0000") << 3 << "AAA"_ba;
    // The block still has a code left when the stated size is reached; the size decides where the
    // output ends, and the leftover is no error.
    QTest::newRow("size reached within the first block")
        << u"-lh5-"_s << bits("0000000000000011 00000 00000 000000000 001000001 0000 0000") << 2 << "AA"_ba;
    // One match of length 3 at distance 1 from the start: the window holds spaces.
    QTest::newRow("match before the start reads spaces")
        << u"-lh5-"_s << bits("0000000000000001 00000 00000 000000000 100000000 0000 0000") << 3 << "   "_ba;
    // lh7's position field is 5 bits wide; symbol 16 = distance 2^15 + 15 raw bits + 1.
    QTest::newRow("lh7 far match before the start")
        << u"-lh7-"_s << bits("0000000000000001 00000 00000 000000000 111111101 00000 10000 111111111111111")
        << 256 << QByteArray(256, ' ');
    // Two blocks. The second: temporary table n=4 with lengths 0 0 1 (no zeros skipped) 1;
    // literal table n=68 as 66 zeros (symbol 2, 9 bits 46) and two lengths of 1 (symbol 3),
    // so 'B' is 0 and 'C' is 1.
    QTest::newRow("two blocks")
        << u"-lh5-"_s
        << bits("0000000000000001 00000 00000 000000000 001000001 0000 0000"
                "0000000000000010 00100 000 000 001 00 001 001000100 0 000101110 1 1 0000 0000 0 1")
        << 3 << "ABC"_ba;
    QTest::newRow("stored") << u"-lh0-"_s << "plain"_ba << 5 << "plain"_ba;
    // Size 0 needs no block, so an empty stream is valid here, while brokenStreams refuses the
    // same stream for a size of 10.
    QTest::newRow("empty member") << u"-lh5-"_s << QByteArray() << 0 << QByteArray();
}

void tst_Codec::handMadeStreams()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, packed);
    QFETCH(int, originalSize);
    QFETCH(QByteArray, expected);
    lzh::Bytes out;
    std::string error;
    QVERIFY2(lzh::decode(method.toStdString(), u8(packed), std::size_t(packed.size()),
                         std::uint64_t(originalSize), out, &error),
             error.c_str());
    QCOMPARE(fromBytes(out), expected);
}

void tst_Codec::jlhaStreams_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("data");

    const QByteArray text = shiftJisText();
    const QByteArray rtf = readFile(kSamples + u"d0rianb_file-sample_100kB.rtf"_s);
    const QByteArray big = longManuscript();
    // Three levels, three methods and three inputs make 27 rows. The levels take firstMember
    // through each of its header branches, with options such as -c0o5 for level 0 and -lh5-.
    for (const char *level : {"0", "1", "2"}) {
        for (const char *m : {"5", "6", "7"}) {
            const QString option = u"-c"_s + QLatin1StringView(level) + u"o"_s + QLatin1StringView(m);
            const QByteArray method = "-lh"_ba + m + "-";
            const QByteArray name = "level "_ba + level + " " + method;
            QTest::newRow((name + " Shift_JIS text").constData()) << option << method << text;
            QTest::newRow((name + " RTF").constData()) << option << method << rtf;
            QTest::newRow((name + " long text").constData()) << option << method << big;
        }
    }
}

void tst_Codec::jlhaStreams()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    QFile f(dir.filePath(u"in.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    // Running inside the temporary directory lets both file names stay relative.
    QCOMPARE(run(u"jlha"_s, {option, u"a.lzh"_s, u"in.txt"_s}, dir.path()), 0);

    const FirstMember m = firstMember(readFile(dir.filePath(u"a.lzh"_s)));
    // The header fields are compared before decoding, so a misread header shows up as a wrong
    // field and not as a puzzling decode error.
    QCOMPARE(m.method, method);
    QCOMPARE(qsizetype(m.originalSize), data.size());
    QCOMPARE(m.crc, lzh::crc16(u8(data), std::size_t(data.size())));
    lzh::Bytes out;
    std::string error;
    QVERIFY2(lzh::decode(m.method.toStdString(), u8(m.data), std::size_t(m.data.size()), m.originalSize, out,
                         &error),
             error.c_str());
    QCOMPARE(fromBytes(out), data);
}

void tst_Codec::brokenStreams_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<qulonglong>("originalSize");

    const QByteArray text = shiftJisText();
    // The dereference needs the text to shrink, which the "Shift_JIS text" row of roundTrip checks
    // for the same bytes.
    const lzh::Bytes good = *lzh::encodeLh5(u8(text), std::size_t(text.size()));
    const QByteArray stream = fromBytes(good);
    const qulonglong size = qulonglong(text.size());

    QTest::newRow("nothing for a non-empty file") << u"-lh5-"_s << QByteArray() << 10ull;
    QTest::newRow("truncated to half") << u"-lh5-"_s << stream.left(stream.size() / 2) << size;
    QTest::newRow("truncated to one byte") << u"-lh5-"_s << stream.left(1) << size;
    QTest::newRow("truncated by one byte") << u"-lh5-"_s << stream.chopped(1) << size;
    QTest::newRow("size larger than the stream holds") << u"-lh5-"_s << stream << size + 1;
    QTest::newRow("size of 4 GiB from a short stream") << u"-lh5-"_s << stream << 0xFFFFFFFFull;
    // A block with a count of 0 yields no output and must be refused. The hand-made rows below aim
    // at one table rule each.
    QTest::newRow("block of no codes") << u"-lh5-"_s << bits("0000000000000000 00000 00000") << 1ull;
    // 10100 is 20, one more than the 19 allowed.
    QTest::newRow("temporary table longer than 19") << u"-lh5-"_s << bits("0000000000000001 10100") << 1ull;
    // Lengths 1 and 0 use only half of the code space, so some bit patterns would match no symbol.
    // The next row has three codes of 1 bit where only two fit.
    QTest::newRow("temporary table incomplete")
        << u"-lh5-"_s << bits("0000000000000001 00010 001 000") << 1ull;
    QTest::newRow("temporary table oversubscribed")
        << u"-lh5-"_s << bits("0000000000000001 00011 001 001 001 00") << 1ull;
    // Three ones read as length 7 and each further one before the 0 adds 1, so more than nine
    // further ones exceed 16.
    QTest::newRow("code length over 16")
        << u"-lh5-"_s << bits("0000000000000001 00010 1111111111111111111110 001") << 1ull;
    // Lengths 1, 2 and 2 form a complete code, which leaves the skip as the only error: 11 skips 3
    // entries after the third, past n = 3.
    QTest::newRow("zero skip past the table's end")
        << u"-lh5-"_s << bits("0000000000000001 00011 001 010 010 11") << 1ull;
    // A single symbol must lie below the table's limit: 10011 is 19, while the last valid one is
    // 18. The literal symbol 510 and the position symbol 14 in later rows are also one too high.
    QTest::newRow("single temporary symbol out of range")
        << u"-lh5-"_s << bits("0000000000000001 00000 10011") << 1ull;
    QTest::newRow("literal table longer than 510")
        << u"-lh5-"_s << bits("0000000000000001 00000 00000 111111111") << 1ull;
    QTest::newRow("single literal symbol out of range")
        << u"-lh5-"_s << bits("0000000000000001 00000 00000 000000000 111111110") << 1ull;
    // Temporary code: symbols 0 and 1 of 1 bit; 1 + 4 bits 15 = 18 zeros past n = 2.
    QTest::newRow("zero run past the literal table's end")
        << u"-lh5-"_s << bits("0000000000000001 00010 001 001 000000010 1 1111") << 1ull;
    QTest::newRow("position table longer than 14")
        << u"-lh5-"_s << bits("0000000000000001 00000 00000 000000000 100000000 1111") << 3ull;
    QTest::newRow("single position symbol out of range")
        << u"-lh5-"_s << bits("0000000000000001 00000 00000 000000000 100000000 0000 1110") << 3ull;
    QTest::newRow("codes run out before the size")
        << u"-lh5-"_s << bits("0000000000000011 00000 00000 000000000 001000001 0000 0000") << 4000000ull;
    QTest::newRow("stored data shorter than its size") << u"-lh0-"_s << "abc"_ba << 4ull;
    QTest::newRow("unknown method") << u"-lh9-"_s << stream << size;
    // Refused even with size 0, unlike an empty -lh5- member.
    QTest::newRow("directory entry has no data") << u"-lhd-"_s << QByteArray() << 0ull;
}

void tst_Codec::brokenStreams()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, packed);
    QFETCH(qulonglong, originalSize);
    // Filled beforehand, so that the final check proves a failed decode empties the output and
    // leaves neither old nor partial bytes.
    lzh::Bytes out{1, 2, 3};
    std::string error;
    QVERIFY(!lzh::decode(method.toStdString(), u8(packed), std::size_t(packed.size()), originalSize, out,
                         &error));
    QVERIFY(!error.empty());
    QVERIFY(out.empty());
}


// However large the stated size, the data comes out in pieces no larger than the unpacker's
// ring, and the pieces together are the data.
void tst_Codec::unpacksInPieces_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<qulonglong>("originalSize");
    // Leaving it empty for the zero rows avoids holding a second 64 MiB array just to compare
    // with.
    QTest::addColumn<QByteArray>("expected"); // empty: originalSize zero bytes

    const qulonglong big = 64ull << 20;
    QTest::newRow("64 MiB of zeros from a few KiB") << u"-lh5-"_s << zerosStream(big) << big << QByteArray();
    QTest::newRow("zeros ending inside a match") << u"-lh5-"_s << zerosStream(big - 100) << big - 100
                                                 << QByteArray();
    const QByteArray text = longManuscript();
    QTest::newRow("matches across the ring's end")
        << u"-lh5-"_s << fromBytes(*lzh::encodeLh5(u8(text), std::size_t(text.size()))) << qulonglong(text.size())
        << text;
    const QByteArray random = randomBytes(200000, 21);
    QTest::newRow("stored") << u"-lh0-"_s << random << qulonglong(random.size()) << random;
    // The stated size ends the output: 70000 of the 200000 stored bytes come out, followed by a
    // normal end.
    QTest::newRow("stored, less than its data") << u"-lh0-"_s << random << 70000ull << random.left(70000);
}

void tst_Codec::unpacksInPieces()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, packed);
    QFETCH(qulonglong, originalSize);
    QFETCH(QByteArray, expected);
    lzh::Unpacker unpacker(method.toStdString(), u8(packed), std::size_t(packed.size()), originalSize);
    const std::uint8_t *piece = nullptr;
    std::size_t size = 0;
    std::uint64_t total = 0;
    int pieces = 0;
    lzh::Unpacker::Step step;
    // next() reports its piece through the pointer and size. The loop ends on either End or
    // Broken, so the step has to be examined afterwards.
    while ((step = unpacker.next(piece, size)) == lzh::Unpacker::Step::Piece) {
        ++pieces;
        QVERIFY(size > 0 && size <= lzh::Unpacker::kMaxPiece);
        if (expected.isEmpty()) {
            if (std::any_of(piece, piece + size, [](std::uint8_t b) { return b != 0; }))
                QFAIL(qPrintable(u"a byte other than 0 in the piece at %1"_s.arg(total)));
        } else if (QByteArrayView(piece, qsizetype(size)) != expected.mid(qsizetype(total), qsizetype(size))) {
            QFAIL(qPrintable(u"the piece at %1 differs"_s.arg(total)));
        }
        // Added only after the checks, because until then total is the offset of the current piece
        // in the data.
        total += size;
        QCOMPARE(unpacker.produced(), total);
    }
    QVERIFY2(step == lzh::Unpacker::Step::End, unpacker.error().c_str());
    QCOMPARE(total, originalSize);
    // Division rounded up: a size of twice kMaxPiece plus 1 must take 3 pieces. The data therefore
    // has to come in the fewest pieces the limit allows.
    QCOMPARE(qulonglong(pieces), (originalSize + lzh::Unpacker::kMaxPiece - 1) / lzh::Unpacker::kMaxPiece);
    // Asked again, it stays at the end.
    QVERIFY(unpacker.next(piece, size) == lzh::Unpacker::Step::End && size == 0);
}

// The member's CRC is taken over the pieces: a wrong one, or data that ends before the stated
// size, makes the member broken after its pieces, never a clean end.
void tst_Codec::memberReaderChecksTheCrc_data()
{
    QTest::addColumn<qulonglong>("statedSize");
    QTest::addColumn<int>("crcChange");
    QTest::addColumn<QString>("error"); // empty: it ends cleanly

    const qulonglong size = 16ull << 20;
    QTest::newRow("right CRC") << size << 0 << QString();
    QTest::newRow("wrong CRC") << size << 1 << u"CRC error"_s;
    // The CRC is right for the bytes that exist, so only the missing 70000 can make this row fail.
    QTest::newRow("stated size beyond the data") << size + 70000 << 0 << u"empty block"_s;
}

void tst_Codec::memberReaderChecksTheCrc()
{
    QFETCH(qulonglong, statedSize);
    QFETCH(int, crcChange);
    QFETCH(QString, error);
    // Must equal the size in the _data slot, or the "right CRC" row no longer states the true
    // length.
    const qulonglong size = 16ull << 20;
    const QByteArray stream = zerosStream(size);
    lzh::Member m;
    m.method = "-lh5-";
    m.packedSize = std::uint64_t(stream.size());
    m.originalSize = statedSize;
    m.crc = std::uint16_t(crcChange); // zero bytes leave CRC-16/ARC at its initial 0
    lzh::MemberReader reader(u8(stream), std::size_t(stream.size()), m);
    const std::uint8_t *piece = nullptr;
    std::size_t n = 0;
    std::uint64_t total = 0;
    lzh::Unpacker::Step step;
    // Pieces are handed out before the CRC can be known, so data from next() counts as good only
    // once End is returned.
    while ((step = reader.next(piece, n)) == lzh::Unpacker::Step::Piece) {
        QVERIFY(n <= lzh::Unpacker::kMaxPiece);
        total += n;
    }
    QCOMPARE(QString::fromStdString(reader.error()), error);
    // The message and the last step have to agree: an empty message goes with End, any other with
    // Broken.
    QCOMPARE(step, error.isEmpty() ? lzh::Unpacker::Step::End : lzh::Unpacker::Step::Broken);
    // For a broken member the number of bytes delivered before the error is left open.
    if (error.isEmpty()) QCOMPARE(total, statedSize);
}

// Creates a QCoreApplication, so the tests run without a display. The moc include is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_Codec)
#include "tst_codec.moc"
