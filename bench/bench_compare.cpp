// 赤字照合: two versions of a manuscript compared character by character.
#include "benchprose.h"
#include "benchsupport.h"
#include "compare/comparison.h"

#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextDocument>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Measures how long tovi::compareDocuments takes on generated texts and how far memory grows
// meanwhile. Each case makes an older and a newer text, by scattered edits or by drawing two
// independent texts, and hands them to one routine that loads them into documents, compares them
// once and reports. Memory comes from the Linux status file of the process, where a field that
// cannot be read counts as 0. Fixed seeds keep the texts the same from run to run.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // A line such as "VmRSS:   2048 kB" loses its field name, is trimmed to "2048 kB" and gives
    // 2048.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The peak resident size is set back to the present one, so that VmHWM afterwards is the peak of
// what runs in between.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

QString withEdits(QString text, int edits, quint32 seed)
{
    QRandomGenerator rng(seed);
    const QString pieces[] = {u"赤"_s, u"字"_s, u"校正"_s, u"、"_s, u""_s};
    for (int i = 0; i < edits; ++i) {
        // The size is read anew because each edit can change it. The start is at most size - 5, so
        // the one or two characters that may be removed exist; the text must stay longer than four
        // characters.
        const int at = int(rng.bounded(quint32(text.size() - 4)));
        text.replace(at, int(rng.bounded(3)), pieces[rng.bounded(quint32(std::size(pieces)))]);
    }
    return text;
}

// Both texts draw on the same characters, so they still share many by chance. A line break comes
// about once in 120 characters and never first.
QString unrelated(qsizetype chars, quint32 seed)
{
    const QString alphabet = u"あいうえおかきくけこさしすせそたちつてとなにぬねの猫犬空海山川人日月火水木金土。、"_s;
    QRandomGenerator rng(seed);
    QString s;
    s.reserve(chars);
    while (s.size() < chars) s += (rng.bounded(120) == 0 && !s.isEmpty()) ? u'\n' : alphabet.at(rng.bounded(int(alphabet.size())));
    return s;
}

void run(const char *what, const QString &older, const QString &newer, double msTarget, double mbTarget)
{
    QTextDocument a, b;
    a.setPlainText(older);
    b.setPlainText(newer);
    int changes = 0;
    // The documents are filled before the peak is reset, so loading them is not counted as growth
    // caused by the comparison.
    resetPeak();
    const long before = statusKb("VmRSS:");
    const double ms = bench::bestOf(1, [&] { changes = int(tovi::compareDocuments(a, b).changes.size()); });
    const double mb = double(statusKb("VmHWM:") - before) / 1024.0;
    bench::report(what, ms, msTarget);
    // A memory target of 0 or less means the growth is printed but not judged.
    const bool pass = mbTarget <= 0 || mb < mbTarget;
    if (!pass) bench::missedTargets().emplace_back(std::string(what) + " (memory)");
    std::printf("  %d changes; peak RSS growth %.1f MB%s\n", changes, mb,
                mbTarget > 0 ? (pass ? "  (target < 300 MB)  PASS" : "  (target < 300 MB)  MISS") : "");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString million = benchProse(1'000'000);
    run("1,000,000 characters, 1,000 scattered changes", million, withEdits(million, 1000, 1), 1000, 300);
    run("1,000,000 characters, 10,000 scattered changes", million, withEdits(million, 10000, 2), 0, 0);
    run("1,000,000 characters, 100 scattered changes", million, withEdits(million, 100, 3), 0, 0);
    run("two unrelated texts of 100,000 characters", unrelated(100'000, 4), unrelated(100'000, 5), 5000, 0);
    const QString oneParagraph = benchProse(100'000, false);
    run("one paragraph of 100,000 characters, 100 changes", oneParagraph, withEdits(oneParagraph, 100, 6), 0, 0);
    return bench::finish();
}
