// Packing a manuscript folder: our -lh5- encoder against jlha's -lh5- and gzip -6 on the
// same files in the same run. Sizes are of the packed data alone (no headers). Then unpacking:
// a member that states 1 GiB of zeros in a few KiB, piece by piece, with the process's peak
// memory before and after it, and the folder's streams.
#include "base/cp932.h"
#include "benchsupport.h"
#include "lzh/lzh.h"
#include "zerosstream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Words and particles of manuscript prose, strung together at random into sentences.
const char16_t *const kWords[] = {
    u"原稿",   u"組版", u"活字", u"写植",       u"見出し",   u"本文",     u"段落", u"校正",   u"ルビ",
    u"行間",   u"文字", u"書体", u"明朝",       u"ゴシック", u"版面",     u"余白", u"ページ", u"章",
    u"節",     u"注",   u"作者", u"編集者",     u"印刷所",   u"読者",     u"物語", u"季節",   u"雨",
    u"風",     u"山",   u"川",   u"東京",       u"昭和",     u"手紙",     u"記憶", u"時間",   u"言葉",
    u"気持ち", u"景色", u"電車", u"窓",         u"カタカナ", u"ひらがな", u"漢字", u"句読点", u"改行",
    u"字下げ", u"指定", u"赤字", u"一九八五年", u"第三章",
};
// These are zero-terminated UTF-16 strings, so fromUtf16 finds each length by itself. A single
// kana and the two-kana から are drawn with equal chance.
const char16_t *const kParticles[] = {u"は", u"が", u"を", u"に",   u"の",
                                      u"で", u"と", u"も", u"から", u"まで"};
const char16_t *const kEndings[] = {u"である。", u"だった。",   u"ではない。", u"と思う。", u"らしい。",
                                    u"ました。", u"でしょう。", u"、そして",   u"。",       u"！"};

// Appends whole sentences until the text has reached the asked length, so the result runs over by
// up to one sentence. The length counts UTF-16 units, and the text depends only on the generator's
// state.
QString prose(QRandomGenerator &rng, int characters)
{
    QString s;
    while (s.size() < characters) {
        // bounded(6) gives 0 to 5, so a sentence has 3 to 8 words, each followed by a particle.
        const int words = 3 + int(rng.bounded(6));
        for (int i = 0; i < words; ++i) {
            s += QString::fromUtf16(kWords[rng.bounded(int(std::size(kWords)))]);
            s += QString::fromUtf16(kParticles[rng.bounded(int(std::size(kParticles)))]);
        }
        s += QString::fromUtf16(kEndings[rng.bounded(int(std::size(kEndings)))]);
        // One sentence in five ends its paragraph, with CR LF and a full-width space as the indent
        // of the next.
        if (rng.bounded(5) == 0) s += u"\r\n　"_s;
    }
    return s;
}

// Rich text of the kind a word processor writes: a header, then paragraphs of \'xx escapes.
QByteArray rtfLike(QRandomGenerator &rng, int size)
{
    QByteArray r = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 "
                   "\\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}{\\f1\\fswiss Arial;}}\r\n"
                   "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n"
                   "\\viewkind4\\uc1\\pard\\lang1041\\f0\\fs21 "_ba;
    // The size is tested before each paragraph, so the result exceeds it by part of the last
    // paragraph and the closing brace.
    while (r.size() < size) {
        const QByteArray para = tovi::cp932::encode(prose(rng, 60 + int(rng.bounded(200))));
        for (char c : para) {
            const unsigned char b = static_cast<unsigned char>(c);
            // A byte from 0x80 up takes four characters: の is 82 CC in CP932 and becomes \'82\'cc.
            // Line ends of the prose are dropped, because the switch below writes the paragraph
            // marks.
            if (b >= 0x80)
                r += "\\'"_ba + QByteArray::number(b, 16).rightJustified(2, '0');
            else if (b == '\r' || b == '\n')
                continue;
            else
                r += c;
        }
        // The four endings are equally likely. The bold of case 1 stays on through later
        // paragraphs until case 2 writes \b0, so runs of formatting differ in length.
        switch (rng.bounded(4)) {
        case 0:
            r += "\\par\r\n"_ba;
            break;
        case 1:
            r += "\\par\r\n\\pard\\qc\\b\\fs28 "_ba;
            break;
        case 2:
            r += "\\b0\\fs21\\par\r\n\\pard\\fi210 "_ba;
            break;
        default:
            // The colour table opens with an empty entry 0, so \cf2 is the red one, and the braces
            // keep it to this one character.
            r += "{\\cf2 \\'81\\'9a}\\par\r\n"_ba;
            break;
        }
    }
    return r + "}\r\n"_ba;
}

// Low byte first: le(40, 4) gives 28 00 00 00. n may be at most 4, since shifting a 32-bit value
// by 32 is undefined; the calls here use 2 and 4.
QByteArray le(quint32 v, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char(v >> (8 * i));
    return b;
}

// A 24-bit bitmap of smooth gradients with a little noise, as scanned figures are.
QByteArray bitmap(QRandomGenerator &rng, int w, int h)
{
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels are 15 bytes and take 16, while
    // 640 pixels are 1920 and need no padding.
    const int stride = (w * 3 + 3) & ~3;
    // The pixels start at 54, after a file header of 14 bytes and an info header of 40. For
    // 640×480 the stated file size is 54 + 1920 × 480 = 921,654.
    QByteArray b = "BM"_ba + le(quint32(54 + stride * h), 4) + le(0, 4) + le(54, 4) + le(40, 4) +
                   le(quint32(w), 4) + le(quint32(h), 4) + le(1, 2) + le(24, 2) + le(0, 4) +
                   le(quint32(stride * h), 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
    // Shifts the green gradient, so that bitmaps of the same size can differ in more than their
    // noise.
    const int phase = int(rng.bounded(256));
    for (int y = 0; y < h; ++y) {
        // Filled with zeros first, which leaves the padding bytes at the end of a row defined.
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            // One pixel in eight draws a value of -1, 0 or 1, so about one in twelve really
            // changes, and only in blue, the first byte of a pixel.
            const int noise = rng.bounded(8) == 0 ? int(rng.bounded(3)) - 1 : 0;
            row[3 * x] = char((x * 255 / w + noise) & 0xFF);
            row[3 * x + 1] = char((y * 255 / h + phase) & 0xFF);
            row[3 * x + 2] = char(((x + y) / 4) & 0xFF);
        }
        b += row;
    }
    return b;
}

// A photograph: a JFIF header and entropy-coded (incompressible) data.
QByteArray jpegLike(QRandomGenerator &rng, int size)
{
    // The _ba literal carries its own length; as a plain C string it would end at the first zero
    // byte inside the header.
    QByteArray b = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x48\x00\x48\x00\x00"_ba;
    b += QByteArray(600, '\x10');
    // Stops two bytes early so that the end marker brings the result to exactly the asked size,
    // provided that size is more than the 620 bytes already there.
    while (b.size() < size - 2)
        b += char(rng.bounded(256));
    return b + "\xFF\xD9"_ba;
}

struct Level2Sizes {
    qint64 packed = 0;
    int members = 0;
};

// Sum of the data sizes of a level-2 archive's members.
Level2Sizes level2Sizes(const QByteArray &a)
{
    // Walks from header to header without reading any packed data. A zero in the place of a
    // header's first byte ends the archive, and the test for 22 bytes keeps the reads below within
    // the array.
    Level2Sizes s;
    qsizetype at = 0;
    while (at + 22 <= a.size() && a[at] != 0) {
        const int total = quint8(a[at]) | quint8(a[at + 1]) << 8;
        // Widened before the shifts, since a top byte of 0x80 or more shifted by 24 would not fit
        // a positive int.
        const qint64 packed = qint64(quint8(a[at + 7])) | qint64(quint8(a[at + 8])) << 8 |
                              qint64(quint8(a[at + 9])) << 16 | qint64(quint8(a[at + 10])) << 24;
        s.packed += packed;
        ++s.members;
        // The header size at level 2 covers the whole header, extensions included: a header of 50
        // bytes with 1,000 packed bytes puts the next member 1,050 further on.
        at += total + packed;
    }
    return s;
}

// The counterpart in bytes of bench::report. A value equal to the limit passes, and a miss is only
// noted in bench's list, so the run goes on.
void reportSize(const char *what, double value, double limit)
{
    const bool pass = value <= limit;
    if (!pass) bench::missedTargets().emplace_back(what);
    std::printf("%-56s %12.0f bytes (target <= %.0f)  %s\n", what, value, limit, pass ? "PASS" : "MISS");
}

// Linux gives ru_maxrss in KiB. It is a high-water mark that does not fall when memory is freed,
// so only growth after an earlier reading can be told from it.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

// A wrong result or a failed tool ends the run at once through qFatal, while a missed target is
// collected and left to bench::finish. The memory test has to stay ahead of the folder, whose
// buffers would raise the peak for good.
int main()
{
    // 1 GiB of zeros stated by a few KiB, unpacked a piece at a time with its CRC.
    const std::uint64_t big = std::uint64_t(1) << 30;
    const QByteArray stream = zerosStream(big); // the fixture of the codec tests
    const lzh::Bytes zeros(stream.begin(), stream.end());
    // Read once the packed stream is in memory, so that its own few KiB do not count as growth.
    const double before = peakMegabytes();
    lzh::Member m;
    m.method = "-lh5-";
    m.packedSize = zeros.size();
    m.originalSize = big;
    // The CRC-16 of LHA archives starts from zero, and zero bytes leave it at zero whatever their
    // number.
    m.crc = 0; // of zero bytes
    lzh::MemberReader reader(zeros.data(), zeros.size(), m);
    const std::uint8_t *piece = nullptr;
    std::size_t n = 0;
    std::uint64_t produced = 0;
    QElapsedTimer z;
    z.start();
    lzh::Unpacker::Step step;
    // Only the length of each piece is added up; keeping the pieces would itself take the 1 GiB
    // that this test is to show is not needed.
    while ((step = reader.next(piece, n)) == lzh::Unpacker::Step::Piece)
        produced += n;
    const double zerosMs = bench::msSince(z);
    // Both conditions count: a clean end with too few bytes is as wrong as an error.
    if (step != lzh::Unpacker::Step::End || produced != big) qFatal("the zeros did not unpack: %s", reader.error().c_str());
    std::printf("1 GiB of zeros from %zu bytes: %.0f ms (%.0f MB/s), peak memory %.1f MB before, %.1f MB after\n",
                zeros.size(), zerosMs, double(big) / 1e3 / zerosMs, before, peakMegabytes());
    // Measured first, while the peak is still the process's start: one piece and the window.
    const double growth = peakMegabytes() - before;
    const bool bounded = growth < 1.0;
    if (!bounded) bench::missedTargets().emplace_back("peak memory growth unpacking 1 GiB");
    std::printf("%-56s %12.2f MB (target < 1 MB)  %s\n", "peak memory growth unpacking 1 GiB", growth,
                bounded ? "PASS" : "MISS");


    QTemporaryDir dir;
    // The fixed seed gives the same folder on each run. All files draw from this one generator, so
    // changing the order or number of the calls below changes every file after that point.
    QRandomGenerator rng(2026);
    QStringList names;
    qint64 total = 0;
    auto add = [&](const QString &name, const QByteArray &data) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
        f.write(data);
        names << name;
        total += data.size();
    };
    // The number is padded to two digits, CH00.TXT to CH39.TXT, and the lengths run from 20,000 to
    // 79,999 characters before the overshoot of prose.
    for (int i = 0; i < 40; ++i)
        add(u"CH%1.TXT"_s.arg(i, 2, 10, QChar(u'0')),
            tovi::cp932::encode(prose(rng, 20000 + int(rng.bounded(60000)))));
    for (int i = 0; i < 40; ++i)
        add(u"CH%1.RTF"_s.arg(i, 2, 10, QChar(u'0')), rtfLike(rng, 100000 + int(rng.bounded(200000))));
    for (int i = 0; i < 6; ++i)
        add(u"FIG%1.bmp"_s.arg(i), bitmap(rng, 640, 480));
    for (int i = 0; i < 6; ++i)
        add(u"PHOTO%1.JPG"_s.arg(i), jpegLike(rng, 300000 + int(rng.bounded(400000))));
    std::printf("folder: %lld files, %lld bytes\n", qlonglong(names.size()), qlonglong(total));

    // Ours: every file encoded, stored when it does not shrink.
    qint64 ours = 0;
    double oursMs = 0;
    double decodeMs = 0;
    qint64 decodedBytes = 0;
    int stored = 0;
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(name));
        const QByteArray data = f.readAll();
        QElapsedTimer t;
        t.start();
        // Only the encoding in memory is timed; the file has been read before the timer starts.
        const auto packed = lzh::encodeLh5(reinterpret_cast<const std::uint8_t *>(data.constData()),
                                           std::size_t(data.size()));
        oursMs += bench::msSince(t);
        if (packed) {
            ours += qint64(packed->size());
            lzh::Bytes back;
            QElapsedTimer d;
            d.start();
            // Each packed file is decoded and compared with its source, so a small size cannot
            // come from lost data. The decoding has its own timer and stays out of oursMs.
            const bool decoded =
                lzh::decode("-lh5-", packed->data(), packed->size(), std::uint64_t(data.size()), back);
            decodeMs += bench::msSince(d);
            decodedBytes += data.size();
            if (!decoded || QByteArray(reinterpret_cast<const char *>(back.data()), qsizetype(back.size())) != data)
                qFatal("round trip failed for %s", qPrintable(name));
        } else {
            ours += data.size();
            ++stored;
        }
    }

    // jlha -lh5-, level 2, all files in one run.
    QProcess jlha;
    jlha.setWorkingDirectory(dir.path());
    QElapsedTimer t;
    t.start();
    // Run inside the folder, so the names go in without a path. The time covers the whole process,
    // with its start, its reading and its writing.
    jlha.start(u"jlha"_s, QStringList{u"-c2o5"_s, u"peer.lzh"_s} + names);
    if (!jlha.waitForFinished(-1) || jlha.exitCode() != 0) qFatal("jlha failed");
    const double jlhaMs = bench::msSince(t);
    QFile peer(dir.filePath(u"peer.lzh"_s));
    if (!peer.open(QIODevice::ReadOnly)) qFatal("jlha wrote nothing");
    const Level2Sizes j = level2Sizes(peer.readAll());
    // Also guards the header walk: had it lost its place, the count would hardly match and the
    // packed sum would mean nothing.
    if (j.members != names.size()) qFatal("jlha archive has %d members", j.members);

    // gzip -6 per file; its 18 bytes of header and trailer left out.
    qint64 gzip = 0;
    double gzipMs = 0;
    for (const QString &name : names) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QElapsedTimer g;
        g.start();
        // -n leaves the file name out of the header, which makes it 10 bytes; with the trailer of
        // 8 that is the 18 taken off below.
        p.start(u"gzip"_s, {u"-6"_s, u"-n"_s, u"-c"_s, name});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) qFatal("gzip failed");
        gzipMs += bench::msSince(g);
        gzip += p.readAllStandardOutput().size() - 18;
    }

    std::printf("ours   -lh5-: %11lld bytes (%.1f %%), %d stored, %.0f ms\n", qlonglong(ours),
                100.0 * ours / total, stored, oursMs);
    std::printf("jlha   -lh5-: %11lld bytes (%.1f %%), %.0f ms (whole run)\n", qlonglong(j.packed),
                100.0 * j.packed / total, jlhaMs);
    std::printf("gzip -6     : %11lld bytes (%.1f %%), %.0f ms (per file, summed)\n", qlonglong(gzip),
                100.0 * gzip / total, gzipMs);
    std::printf("decoding    : %11lld bytes in %.0f ms (%.0f MB/s)\n", qlonglong(decodedBytes), decodeMs,
                double(decodedBytes) / 1e3 / decodeMs);

    reportSize("packed size vs jlha -lh5-", double(ours), double(j.packed));
    // Ten per cent of slack: if gzip needs 1,000,000 bytes, ours may take 1,100,000.
    reportSize("packed size vs gzip -6 + 10 %", double(ours), 1.10 * double(gzip));
    // The limit comes from this run's own measurement: 400 ms for jlha allows 200 ms here.
    bench::report("encoding time vs half of jlha's", oursMs, jlhaMs / 2);
    return bench::finish();
}
