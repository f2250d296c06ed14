/*
 * Runs one archiver command: it parses the line, then either joins the self-extractor and an
 * existing archive into a program, or packs matching files of the current folder into an archive.
 * Packing goes in stages: choose by mask, encode and check the names, read the files, merge them
 * with the old archive in memory, write. Anything that stops a run comes before the commit of a
 * QSaveFile, so a failed or cancelled run leaves the previous file as it was. The result code is
 * returned, while the text gathers in one string that is encoded into the caller's buffer on the
 * way out.
 */
#include "unlha.h"

#include "base/cp932.h"
#include "base/dialogs.h"
#include "lzh/lzh.h"
#include "sfxstub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstring>

namespace tovi {
namespace {

// When error is not empty the other fields may be half filled, so the caller tests error first.
struct Command {
    QChar verb;
    // The name as typed; archivePath turns it into a full path.
    QString archive;
    QStringList masks;
    QString error; // why the line is refused
};

// Blank-separated arguments; a double quote starts and ends a quoted stretch, and a quoted
// argument is never a switch. Not QProcess::splitCommand: it drops an empty quoted argument
// (an empty archive name would let the first mask pass for the name), takes an unclosed quote
// as closed, and cannot tell a quoted name such as "-x1" from a switch.
Command parse(const QString &line)
{
    Command c;
    QStringList args;
    QList<bool> quoted;
    QString current;
    bool inQuotes = false, started = false, wasQuoted = false;
    for (QChar ch : line) {
        if (ch == u'"') {
            inQuotes = !inQuotes;
            // A quote alone starts an argument, so "" yields an empty one. Quotes may also sit
            // inside an argument: a"b c"d becomes the single argument ab cd, marked as quoted.
            started = wasQuoted = true;
        } else if (!inQuotes && (ch == u' ' || ch == u'\t')) {
            if (started) {
                args << current;
                quoted << wasQuoted;
            }
            current.clear();
            started = wasQuoted = false;
        } else {
            current += ch;
            started = true;
        }
    }
    if (inQuotes) {
        c.error = QStringLiteral("引用符が閉じていません");
        return c;
    }
    // The last argument has no blank after it to store it, so it is stored here.
    if (started) {
        args << current;
        quoted << wasQuoted;
    }
    if (args.isEmpty()) {
        c.error = QStringLiteral("コマンドがありません");
        return c;
    }
    const QString verb = args.takeFirst().toLower();
    // args and quoted are parallel lists; dropping the verb from one means dropping it from the
    // other, or quoted[i] would describe the wrong argument.
    quoted.removeFirst();
    if (verb != u"u" && verb != u"s") {
        c.error = QStringLiteral("コマンド %1 には対応していません").arg(verb);
        return c;
    }
    c.verb = verb.at(0);
    // The anchors make the whole argument count: -x, -x1 and -GW3 pass, -x2 and -gw do not.
    static const QRegularExpression switches(QStringLiteral("^-(\\+[01]?|x[01-]?|gw\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    bool haveArchive = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Switches may stand anywhere after the verb, even between masks. They are checked and
        // then dropped, as none changes what the command does.
        if (!quoted[i] && a.startsWith(u'-')) {
            if (!switches.match(a).hasMatch()) {
                c.error = QStringLiteral("スイッチ %1 には対応していません").arg(a);
                return c;
            }
            continue;
        }
        // A separate flag is needed because an empty name also counts as given: in u "" *.bmp the
        // mask must not move up into the archive's place.
        if (!haveArchive) {
            c.archive = a;
            haveArchive = true;
        } else {
            c.masks << a;
        }
    }
    // Catches both a name that was not given and one given as "".
    if (c.archive.isEmpty()) c.error = QStringLiteral("書庫名がありません");
    else if (c.verb == u's' && !c.masks.isEmpty()) c.error = QStringLiteral("s にファイルは指定できません");
    return c;
}

// The archive's path: a name without extension gets ".lzh", or ".LZH" where only that exists.
QString archivePath(QString name)
{
    name.replace(u'\\', u'/');
    QString path = QDir::current().absoluteFilePath(name);
    // Any suffix counts as an extension: pics becomes pics.lzh, while pics.v2 stays as it is.
    if (QFileInfo(path).suffix().isEmpty()) {
        if (!QFileInfo::exists(path + QStringLiteral(".lzh")) && QFileInfo::exists(path + QStringLiteral(".LZH")))
            path += QStringLiteral(".LZH");
        else
            path += QStringLiteral(".lzh");
    }
    // The cleaned form matters to the caller, which compares it with the cleaned paths of the
    // folder's files to keep the archive out of itself.
    return QDir::cleanPath(path);
}

void put(const QString &text, char *output, std::size_t size)
{
    if (!output || size == 0) return;
    const QByteArray bytes = cp932::encode(text);
    // Cut at a character's end: half a double-byte character would garble what follows it.
    std::size_t n = 0;
    while (n < std::size_t(bytes.size())) {
        const std::size_t width = cp932::isLeadByte(quint8(bytes[qsizetype(n)])) ? 2 : 1;
        // One byte stays reserved for the NUL. With size 4 and the bytes 61 82 A0 82 A2, n goes to
        // 1 and then 3; the next pair would need 5, over the limit of 3, so three bytes are copied
        // and the NUL lands at index 3.
        if (n + width > size - 1) break;
        n += width;
    }
    std::memcpy(output, bytes.constData(), n);
    output[n] = '\0';
}

// One line for each of items, the first kListed of them, for a message box.
QString listed(const QStringList &items)
{
    constexpr qsizetype kListed = 20;
    QString text = items.mid(0, kListed).join(u'\n');
    // With 23 items the text has 20 names and a last line that counts the other 3.
    if (items.size() > kListed) text += QStringLiteral("\nほか %1 個").arg(items.size() - kListed);
    return text;
}

} // namespace

int Unlha::operator()(QWidget *owner, const QString &commandLine, char *output, std::size_t outputSize)
{
    QString out;
    // Every return below goes through finish, directly or by way of failWith; a plain return would
    // leave the caller's buffer unwritten.
    const auto finish = [&](int code) {
        put(out, output, outputSize);
        return code;
    };
    // The message is appended, not assigned, so lines about files left out earlier stay in the
    // output.
    const auto failWith = [&](int code, const QString &message) {
        out += message + u'\n';
        m_dialogs.notice(message);
        return finish(code);
    };

    const Command c = parse(commandLine);
    if (!c.error.isEmpty()) {
        // A refused line is reported in the output text alone, without a message box.
        out = c.error + u'\n';
        return finish(Refused);
    }
    const QString path = archivePath(c.archive);
    const QString shown = QDir::toNativeSeparators(path);

    if (c.verb == u's') {
        QFile in(path);
        if (!in.exists()) return failWith(NoArchive, QStringLiteral("書庫 %1 が見つかりません").arg(shown));
        if (!in.open(QIODevice::ReadOnly)) return failWith(ReadFailed, QStringLiteral("ファイル %1 は開けません").arg(shown));
        const QByteArray archive = in.readAll();
        const lzh::Listing listing =
            lzh::readMembers(reinterpret_cast<const std::uint8_t *>(archive.constData()), std::size_t(archive.size()));
        // An archive that reads without error but has no members is refused as well.
        if (listing.members.empty() || !listing.error.empty())
            return failWith(NoArchive, QStringLiteral("%1 は LZH 書庫ではありません").arg(shown));
        const QFileInfo info(path);
        // completeBaseName drops just the last suffix: a.b.lzh gives a.b.exe.
        const QString exe = info.dir().filePath(info.completeBaseName() + QStringLiteral(".exe"));
        QSaveFile file(exe);
        // The order of these tests is the order of the bytes: the stub first, then the archive,
        // and the commit only when both were written in full.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char *>(sfxStub()), qint64(sfxStubSize())) != qint64(sfxStubSize()) ||
            file.write(archive) != archive.size() || !file.commit())
            return failWith(WriteFailed, QStringLiteral("ファイル %1 を作成できません").arg(QDir::toNativeSeparators(exe)));
        out = QStringLiteral("%1 を作りました（%2 個のファイル）\n").arg(QDir::toNativeSeparators(exe)).arg(listing.members.size());
        return finish(Ok);
    }

    // u: the current folder's files that match a mask, each once, the archive itself left out.
    QStringList chosen;
    // Files only, so subfolders are not entered. The list is read once; the result follows the
    // order of the masks, and within one mask the order of the names.
    const QFileInfoList entries = QDir::current().entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &mask : c.masks) {
        // The expression is anchored at both ends, so a mask must fit the whole file name.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                    QRegularExpression::CaseInsensitiveOption);
        for (const QFileInfo &f : entries) {
            const QString full = f.absoluteFilePath();
            if (re.match(f.fileName()).hasMatch() && !chosen.contains(full) && QDir::cleanPath(full) != path) chosen << full;
        }
    }
    // Also the outcome of a u command without masks.
    if (chosen.isEmpty()) return failWith(NothingToPack, QStringLiteral("書庫に入れるファイルがありません"));

    // Packing a folder of pictures takes a while: after a moment it shows how far it has come.
    QPointer<QProgressDialog> progress;
    QElapsedTimer clock;
    clock.start();
    // Called by updateArchive as it works; returning false asks it to stop. With the default
    // delay, a call at 390 ms shows nothing and one at 410 ms opens the dialog, unless the work is
    // already done.
    const auto report = [&](std::size_t done, std::size_t total) {
        if (!progress && clock.elapsed() >= m_progressDelayMs && done < total) {
            progress = new QProgressDialog(QStringLiteral("圧縮しています…"), QStringLiteral("キャンセル"), 0, int(total), owner);
            progress->setObjectName(QStringLiteral("ArchiveProgress"));
            progress->setWindowTitle(QStringLiteral("圧縮"));
            progress->setWindowModality(Qt::WindowModal);
            // The clock has done the waiting, so the dialog must not add its own delay.
            progress->setMinimumDuration(0);
            // Left on, these two would reset the dialog when the value reaches the total, and with
            // it the cancelled state that is read again after packing.
            progress->setAutoClose(false);
            progress->setAutoReset(false);
        }
        if (!progress) return true;
        // For a modal dialog setValue also processes events, which is how a click on the cancel
        // button gets noticed during the packing.
        progress->setValue(int(done));
        return !progress->wasCanceled();
    };

    // Names the archive cannot hold: those code page 932 cannot write, and two that an update
    // takes for one member (a Windows folder cannot hold both either). The user is told of both;
    // the first are left out, the second refuse the run, so that no file is missing unsaid.
    struct Chosen {
        QString path;
        // The member name in code page 932, as it is stored in the archive.
        QByteArray name;
    };
    QList<Chosen> packable;
    QStringList leftOut;
    for (const QString &full : std::as_const(chosen)) {
        const QString fileName = QFileInfo(full).fileName();
        bool lossless = false;
        // A best-fit character counts as lossless: é.bmp is stored as e.bmp. Two different names
        // on disk can thus encode alike, and the collision test below compares the encoded bytes.
        const QByteArray name = cp932::encode(fileName, &lossless);
        if (!lossless) {
            out += QStringLiteral("%1: 名前が Shift_JIS で書けないので入れません\n").arg(fileName);
            leftOut << fileName;
            continue;
        }
        packable.push_back({full, name});
    }
    if (!leftOut.isEmpty())
        m_dialogs.notice(QStringLiteral("名前が Shift_JIS で書けないので、次のファイルは書庫に入れません:\n") +
                         listed(leftOut));
    QStringList collisions;
    // With j below i each pair is tested once; three names that are all alike give three lines.
    for (qsizetype i = 0; i < packable.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (lzh::sameMemberName(std::string_view(packable[j].name.constData(), std::size_t(packable[j].name.size())),
                                    std::string_view(packable[i].name.constData(), std::size_t(packable[i].name.size()))))
                collisions << QStringLiteral("%1 と %2").arg(QFileInfo(packable[j].path).fileName(),
                                                             QFileInfo(packable[i].path).fileName());
    if (!collisions.isEmpty()) {
        delete progress;
        return failWith(NamesCollide,
                        QStringLiteral("名前が大文字と小文字しか違わないファイルは一つの書庫に入れられません:\n") +
                            listed(collisions));
    }

    std::vector<lzh::NewFile> files;
    for (const Chosen &c : std::as_const(packable)) {
        const QString &full = c.path;
        const QFileInfo info(full);
        const QByteArray &name = c.name;
        QFile f(full);
        if (!f.open(QIODevice::ReadOnly)) {
            delete progress;
            return failWith(ReadFailed, QStringLiteral("ファイル %1 は開けません").arg(QDir::toNativeSeparators(full)));
        }
        // All contents are held in memory together until the new archive has been built.
        const QByteArray data = f.readAll();
        lzh::NewFile file;
        file.name.assign(name.constData(), std::size_t(name.size()));
        file.data.assign(data.begin(), data.end());
        file.mtime = info.lastModified().toSecsSinceEpoch();
        files.push_back(std::move(file));
    }
    // Reached when every chosen file was left out for its name; an empty choice has already
    // returned above.
    if (files.empty()) {
        out += QStringLiteral("書庫に入れるファイルがありません\n");
        m_dialogs.notice(QStringLiteral("書庫に入れるファイルがありません"));
        return finish(NothingToPack);
    }

    // Stays empty when there is no archive yet, and the update then starts from zero bytes.
    QByteArray old;
    if (QFileInfo::exists(path)) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            delete progress;
            return failWith(ReadFailed, QStringLiteral("ファイル %1 は開けません").arg(shown));
        }
        old = in.readAll();
    }
    std::string error;
    const std::optional<lzh::Bytes> archive = lzh::updateArchive(
        reinterpret_cast<const std::uint8_t *>(old.constData()), std::size_t(old.size()), files, report, &error);
    // Read before the dialog is deleted, and tested before the archive, so that a cancelled run is
    // not reported as a bad archive. A finished archive is dropped too if the user cancelled at
    // the last moment.
    const bool cancelled = progress && progress->wasCanceled();
    delete progress;
    if (cancelled) {
        out += QStringLiteral("中止しました\n");
        return finish(Cancelled);
    }
    if (!archive) return failWith(ReadFailed, QStringLiteral("%1 は LZH 書庫ではありません").arg(shown));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(archive->data()), qint64(archive->size())) != qint64(archive->size()) ||
        !file.commit())
        return failWith(WriteFailed, QStringLiteral("ファイル %1 を作成できません").arg(shown));
    for (const lzh::NewFile &f : files) out += cp932::decode(QByteArrayView(f.name.data(), qsizetype(f.name.size()))) + u'\n';
    out += QStringLiteral("%1 に %2 個のファイルを入れました\n").arg(shown).arg(files.size());
    // A result other than Ok does not mean here that nothing was written: SomeLeftOut comes after
    // a successful commit.
    return finish(leftOut.isEmpty() ? Ok : SomeLeftOut);
}

} // namespace tovi
