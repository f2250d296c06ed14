// The recovery copy: what it holds, when it is written and removed, and what a later start
// offers — with a real window killed by SIGKILL in a child process.
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "document/documentfiles.h"
#include "document/recovery.h"
#include "richtext/editor.h"
#include "richtext/rtfreader.h"
#include "richtext/rtfwriter.h"
#include "scripteddialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

// A file that is missing or cannot be opened gives the same empty array as an empty file, so
// callers see it as a comparison that does not match, not as an error of its own.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY leaves only the function it stands in: after a failed open the test is marked failed,
// but the caller goes on with its next statement.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The copy of a window that is gone: its files as it left them, its lock not held.
void leaveCopy(const QString &folder, const QString &id, const QString &name, const QString &time, const QByteArray &rtf)
{
    // Succeeds when the folder is already there, so several copies can be left side by side in one
    // folder.
    QDir().mkpath(folder);
    writeFile(QDir(folder).filePath(id + u".rtf"_s), rtf);
    // The fields are the ones a description holds: file name, time in ISO form, process and host.
    // An empty name stands for a document that has no file yet.
    QJsonObject d{{u"file"_s, name}, {u"time"_s, time}, {u"pid"_s, 999999}, {u"host"_s, u"here"_s}};
    writeFile(QDir(folder).filePath(id + u".json"_s), QJsonDocument(d).toJson());
}

// A folder that does not exist gives an empty list. The order by name lets tests compare whole
// lists: for one id, .json comes before .lock and .lock before .rtf.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// What keeps a window from writing its copy, for real: another holder of its lock, or a disk
// with room for a lock file but not for a copy (this process may write no file past its first
// kilobyte).
enum class Obstacle { HeldLock, FullDisk };

// Holds the obstacle from construction until lift() or the destructor, whichever comes first. Both
// kinds affect more than one object: the lock is a file in the recovery folder, and the size limit
// covers the whole process, worker threads included.
class Blocked {
public:
    // With HeldLock the recovery folder must exist already, since QLockFile does not create
    // directories.
    Blocked(Obstacle obstacle, const Recovery &recovery)
    {
        if (obstacle == Obstacle::HeldLock) {
            m_lock.emplace(QDir(Recovery::folder()).filePath(recovery.id() + u".lock"_s));
            // Zero means that the lock never becomes stale through age, so it holds however long
            // the test takes.
            m_lock->setStaleLockTime(0);
            // Zero milliseconds: take the lock now or fail, without waiting for another holder.
            QVERIFY(m_lock->tryLock(0));
            return;
        }
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &m_limit) == 0);
        rlimit small = m_limit;
        // Only the soft limit goes down. The hard limit stays as it was, which lets lift() raise
        // the soft one again without privileges.
        small.rlim_cur = 1024;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails, not the process
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // Set last, so that lift() restores the limit and the handler only after both have really
        // been changed.
        m_limited = true;
    }
    // A second lift() does nothing: the optional is already empty and m_limited is false. A test
    // may therefore lift the obstacle early and still let the object go out of scope.
    ~Blocked() { lift(); }
    void lift()
    {
        // Destroying the QLockFile unlocks it and removes its file, which frees the name for the
        // window's own lock.
        m_lock.reset();
        if (!m_limited) return;
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        // Comes after the limit is back. With the default handler in place and the limit still
        // low, one long write would end the process.
        std::signal(SIGXFSZ, m_oldHandler);
        m_limited = false;
    }

private:
    std::optional<QLockFile> m_lock;
    rlimit m_limit{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_limited = false;
};

} // namespace

// The obstacle column keeps its values as QVariant, which needs the enum known to the meta-type
// system. The macro specialises a template at global scope, so it stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Obstacle)

class tst_Recovery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installJapaneseFontSubstitutes(); }
    void init();
    void cleanup();
    void copyIsTheDocumentsRtf_data();
    void copyIsTheDocumentsRtf();
    void listsTablesAndPicturesReachTheCopy_data();
    void listsTablesAndPicturesReachTheCopy();
    void writtenAfterTheIntervalAndAfter300Changes();
    void removedWhenSavedReplacedOrClosed();
    void leftoversAreOfferedNewestFirst();
    void restoreDiscardAndLater();
    void failedCopyIsWrittenLater_data();
    void failedCopyIsWrittenLater();
    void restoreKeepsTheOldCopyUntilItsOwnIsWritten_data();
    void restoreKeepsTheOldCopyUntilItsOwnIsWritten();
    void liveWindowsCopiesAreNotOffered();
    void killedWindowIsRecovered();

private:
    // An optional, so that init() can make a new directory for each run and cleanup() can delete
    // it by resetting.
    std::optional<QTemporaryDir> m_dir;
    QString m_folder;
};

// Qt Test calls this before each test function and again before each data row, so no row sees the
// files of another. The directory comes first because both paths are built from it.
void tst_Recovery::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->filePath(u"settings"_s));
    m_folder = m_dir->filePath(u"recovery"_s);
    Recovery::setFolder(m_folder);
}

// Runs after a failed test as well. The two folders are let go before the directory they lie in is
// deleted.
void tst_Recovery::cleanup()
{
    Recovery::setFolder({});
    Settings::setStorageFolder({});
    m_dir.reset();
}

void tst_Recovery::copyIsTheDocumentsRtf_data()
{
    QTest::addColumn<QString>("sample"); // a file of another program, or a document made here
    // A row for one of these files is added only where the file exists; elsewhere the test runs
    // with the two documents it builds itself.
    const QDir samples(u"/work/shared/rtf-samples"_s);
    QTest::newRow("formats, colours, breaks") << QString();
    // This is a keyword that the test looks for, not a path; any other text that is not empty is
    // loaded as a file.
    QTest::newRow("a table") << u"table"_s;
    for (const char *name : {"kota7_eastasia.rtf", "kota7_abiword.rtf", "joshy_TX_RTF32_18.rtf"})
        if (samples.exists(QString::fromLatin1(name))) QTest::newRow(name) << samples.filePath(QString::fromLatin1(name));
}

// Builds or loads a document, has its copy written, and compares that copy byte for byte with what
// the RTF writer makes of the same document. The description beside it is checked field by field.
void tst_Recovery::copyIsTheDocumentsRtf()
{
    QFETCH(QString, sample);
    Editor editor;
    QTextDocument *doc = editor.document();
    QTextCursor c(doc);
    if (sample.isEmpty()) {
        QTextCharFormat red;
        red.setForeground(QColor(255, 0, 0));
        red.setFontPointSize(14);
        c.insertText(u"本文"_s);
        c.insertText(u"【指定】"_s, red);
        // The line separator breaks the line inside the same paragraph, and the empty format ends
        // the red, so the copy has to carry a line break and a change of format without a new
        // paragraph.
        c.insertText(QString(QChar::LineSeparator) + u"次の行"_s, QTextCharFormat());
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        centred.setLeftMargin(20);
        c.insertBlock(centred);
        c.insertText(u"中央"_s);
    } else if (sample == u"table") {
        c.insertText(u"前"_s);
        QTextTable *t = c.insertTable(2, 2);
        // Rows and columns count from 0, so this is the last cell of the 2 × 2 table; the other
        // three stay empty.
        t->cellAt(1, 1).firstCursorPosition().insertText(u"表"_s);
    } else {
        editor.loadFromFile(sample);
    }
    ScriptedDialogs dialogs;
    // The function given here supplies the document's file name, which must come back as "file" in
    // the description.
    Recovery recovery(dialogs, {editor.manuscript(), [] { return u"/docs/a.rtf"_s; }});
    // Set by hand, so that the document counts as changed whichever of the three ways filled it.
    editor.setModified(true);
    recovery.writeNow();
    // The copy is made by a worker, so the files may be read only after this returns.
    recovery.wait();
    QCOMPARE(readFile(recovery.copyPath()), rtf::write(doc));
    const QJsonObject d = QJsonDocument::fromJson(readFile(recovery.descriptionPath())).object();
    QCOMPARE(d.value(u"file"_s).toString(), u"/docs/a.rtf"_s);
    QCOMPARE(d.value(u"pid"_s).toInteger(), QCoreApplication::applicationPid());
    QCOMPARE(d.value(u"host"_s).toString(), QSysInfo::machineHostName());
    // The time is stored as text, so it is parsed again and may differ from the present by less
    // than a minute in either direction.
    QVERIFY(qAbs(QDateTime::fromString(d.value(u"time"_s).toString(), Qt::ISODateWithMs).secsTo(QDateTime::currentDateTimeUtc())) < 60);
}

// A red picture of 3 × 2 pixels, as a web page carries one inline.
const QString kPicture = u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8AAQQxwFgBB0gX7h/C5SAAAAABJRU5ErkJggg=="_s;

void tst_Recovery::listsTablesAndPicturesReachTheCopy_data()
{
    // Pasted: HTML that goes in through the clipboard as a paste from a browser does. Read: one
    // of the RTF files in data/.
    QTest::addColumn<QString>("html");
    // Each row fills either html or rtfFile; an empty html makes the test load the file instead.
    QTest::addColumn<QString>("rtfFile");
    QTest::addColumn<QStringList>("texts"); // in this order in the copy read back
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("tables");
    // The expected texts are shared by the pasted and the read rows, so a change here must also
    // fit the matching file in the test data.
    const QStringList list{u"箇条書き"_s, u"一つ目"_s, u"二つ目"_s, u"甲"_s, u"乙"_s, u"終わり"_s};
    const QStringList nested{u"外一"_s, u"内一"_s, u"内二"_s, u"外二"_s, u"終わり"_s};
    const QStringList table{u"表の前"_s, u"表一"_s, u"表二"_s, u"表三"_s, u"表四"_s, u"表の後"_s};
    const QStringList picture{u"図の前"_s, u"図の後"_s};
    QTest::newRow("lists pasted")
        << u"<p>箇条書き</p><ul><li>一つ目</li><li>二つ目</li></ul><ol><li>甲</li><li>乙</li></ol><p>終わり</p>"_s
        << QString() << list << 0 << 0;
    QTest::newRow("nested lists pasted")
        << u"<ul><li>外一<ol><li>内一</li><li>内二</li></ol></li><li>外二</li></ul><p>終わり</p>"_s
        << QString() << nested << 0 << 0;
    QTest::newRow("table with a list in a cell pasted")
        << u"<p>表の前</p><table border=\"1\"><tr><td>表一</td><td>表二</td></tr>"
           "<tr><td>表三</td><td><ul><li>表四</li></ul></td></tr></table><p>表の後</p>"_s
        << QString() << table << 0 << 1;
    QTest::newRow("picture pasted")
        << u"<p>図の前<img src=\"%1\">図の後</p>"_s.arg(kPicture) << QString() << picture << 1 << 0;
    QTest::newRow("floating picture pasted")
        << u"<p>図の前<img style=\"float: right\" src=\"%1\">図の後</p>"_s.arg(kPicture) << QString() << picture << 1 << 0;
    QTest::newRow("lists read") << QString() << u"list.rtf"_s << list << 0 << 0;
    QTest::newRow("nested lists read") << QString() << u"nestedlist.rtf"_s << nested << 0 << 0;
    QTest::newRow("table read") << QString() << u"table.rtf"_s << table << 0 << 1;
    QTest::newRow("picture read") << QString() << u"image.rtf"_s << picture << 1 << 0;
}

// Checks the copy twice: against the writer's output, and by reading it back. The first alone
// would pass if the writer itself dropped a list, a table or a picture.
void tst_Recovery::listsTablesAndPicturesReachTheCopy()
{
    QFETCH(QString, html);
    QFETCH(QString, rtfFile);
    QFETCH(QStringList, texts);
    QFETCH(int, pictures);
    QFETCH(int, tables);
    Editor editor;
    if (!html.isEmpty()) {
        auto *mime = new QMimeData;
        mime->setHtml(html);
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        editor.paste();
    } else {
        editor.loadFromFile(QStringLiteral(TOVI_TEST_DATA "/") + rtfFile);
    }
    // An empty document already counts one character, its last paragraph separator. More than 1
    // means that the paste or the load really brought something in.
    QVERIFY(editor.document()->characterCount() > 1);
    ScriptedDialogs dialogs;
    Recovery recovery(dialogs, {editor.manuscript(), {}});
    // Connected before the change that starts the writing, so the signal cannot be missed.
    QSignalSpy written(&recovery, &Recovery::written);
    editor.setModified(true);
    // The copy is made by the worker that the window's minute starts.
    recovery.setInterval(10);
    // This edit sets the short interval running. The character is in none of the expected texts,
    // so it does not disturb the search below.
    editor.textCursor().insertText(u"末"_s);
    QVERIFY(written.wait(10000));
    const QByteArray copy = readFile(recovery.copyPath());
    QCOMPARE(copy, rtf::write(editor.document()));

    // A new document has none of the editor's resources, so a picture found in it must have come
    // out of the RTF.
    QTextDocument back;
    rtf::read(copy, &back);
    const QString text = back.toPlainText();
    qsizetype at = 0;
    for (const QString &t : std::as_const(texts)) {
        // Each search starts where the last text was found, which checks the order too. In "箇条書き",
        // "一つ目", "二つ目" on three lines the hits are at 0, 5 and 9. It starts at the hit and not
        // behind it, so a text listed twice in a row would match the same place twice.
        at = text.indexOf(t, at);
        QVERIFY2(at >= 0, qPrintable(t + u" in "_s + text));
    }
    int found = 0;
    // Walking the blocks also goes through those inside table cells, so a picture in a cell would
    // be counted as well.
    for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat()) continue;
            const QVariant image = back.resource(QTextDocument::ImageResource,
                                                 QUrl(it.fragment().charFormat().toImageFormat().name()));
            // An image resource can be held as a QImage or as the encoded bytes of the file; both
            // are turned into a QImage here.
            const QImage shown = image.typeId() == QMetaType::QImage ? image.value<QImage>() : QImage::fromData(image.toByteArray());
            QCOMPARE(shown.size(), QSize(3, 2));
            // The middle pixel of the lower row: its colour shows that the picture was decoded and
            // not merely given the right size.
            QCOMPARE(shown.pixelColor(1, 1), QColor(255, 0, 0));
            ++found;
        }
    QCOMPARE(found, pictures);
    int tablesBack = 0;
    // Adds 1 for each frame that is a table. Only direct children of the root frame are looked at,
    // so a table inside a table would not be counted.
    for (QTextFrame *f : back.rootFrame()->childFrames()) tablesBack += qobject_cast<QTextTable *>(f) != nullptr;
    QCOMPARE(tablesBack, tables);
}

// The waits are set against the intervals: 3000 ms leaves ample room for the 400 ms interval, and
// the 900 ms of silence is more than two intervals long.
void tst_Recovery::writtenAfterTheIntervalAndAfter300Changes()
{
    ScriptedDialogs dialogs;
    Editor editor;
    Recovery recovery(dialogs, {editor.manuscript(), {}});
    QSignalSpy written(&recovery, &Recovery::written);
    // The interval runs from the first change, whatever follows.
    recovery.setInterval(400);
    QTextCursor c(editor.document());
    c.insertText(u"一"_s);
    // No time has been given to the event loop since the change, so the timer cannot have fired
    // yet.
    QVERIFY(!QFile::exists(recovery.copyPath()));
    QVERIFY(written.wait(3000));
    QVERIFY(QFile::exists(recovery.copyPath()));
    // Unchanged, it is not written again; changed, again after the interval.
    QVERIFY(!written.wait(900));
    c.insertText(u"二"_s);
    QVERIFY(written.wait(3000));
    // Two in all: one for each change, none for the quiet time between them.
    QCOMPARE(written.count(), 2);

    // 300 changes write at once, long before the interval.
    recovery.setInterval(60'000);
    written.clear();
    // Each insertText is one change. The copy was just written, so the count starts from nothing
    // and stops one short of 300.
    for (int i = 0; i < 299; ++i) c.insertText(u"三"_s);
    // Gives a write that came too early the chance to report itself before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(written.count(), 0);
    c.insertText(u"四"_s);
    QVERIFY(written.wait(3000));
    // The end of the RTF is enough to show that the copy was taken after the last insertion.
    QVERIFY(readFile(recovery.copyPath()).contains(rtf::write(editor.document()).right(40)));
}

// Works on a whole window, because saving, New, undo and closing are what remove the copy. Every
// case first makes a copy with typeAndCopy, so its absence afterwards is due to that step.
void tst_Recovery::removedWhenSavedReplacedOrClosed()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    auto *recovery = form.findChild<Recovery *>(u"Recovery1"_s);
    QVERIFY(recovery);
    auto typeAndCopy = [&] {
        form.editor()->textCursor().insertText(u"原稿"_s);
        recovery->writeNow();
        recovery->wait();
        return QFile::exists(recovery->copyPath()) && QFile::exists(recovery->descriptionPath());
    };
    // Saved: gone.
    QVERIFY(typeAndCopy());
    // Answers are laid down before the action that asks for them, since the dialogs are scripted
    // and trigger() returns only when the action is done.
    dialogs.chooseFile(m_dir->filePath(u"a.rtf"_s));
    form.findChild<QAction *>(u"FileSaveItem"_s)->trigger();
    QVERIFY(!form.editor()->modified());
    QVERIFY(!QFile::exists(recovery->copyPath()));
    // Replaced by New after answering No: gone.
    QVERIFY(typeAndCopy());
    dialogs.answer(Answer::No);
    form.findChild<QAction *>(u"FileNewItem"_s)->trigger();
    QVERIFY(!QFile::exists(recovery->copyPath()));
    // Undone to what was saved: gone.
    QVERIFY(typeAndCopy());
    // Takes back the one insertion of typeAndCopy, which leaves the document as New made it.
    form.editor()->undo();
    QVERIFY(!QFile::exists(recovery->copyPath()));
    // The window closes normally after No: nothing is left, lock included.
    QVERIFY(typeAndCopy());
    dialogs.answer(Answer::No);
    QVERIFY(form.close());
    QCOMPARE(filesIn(m_folder), QStringList());
}

// The copies are left in the order old, new, broken, and by name they would be broken, new, old.
// Only their times, 2 December, 1 December and 30 November, give the order expected here.
void tst_Recovery::leftoversAreOfferedNewestFirst()
{
    leaveCopy(m_folder, u"old"_s, u"/docs/第一章.rtf"_s, u"2026-12-01T10:00:00.000Z"_s, "{\\rtf1 a}");
    leaveCopy(m_folder, u"new"_s, QString(), u"2026-12-02T10:00:00.000Z"_s, "{\\rtf1 b}");
    leaveCopy(m_folder, u"broken"_s, u"/docs/壊れ.rtf"_s, u"2026-11-30T10:00:00.000Z"_s, "not a document");
    ScriptedDialogs dialogs;
    Editor editor;
    Recovery recovery(dialogs, {editor.manuscript(), {}});
    const QList<RecoveryOffer> offers = recovery.leftovers();
    QCOMPARE(offers.size(), 3);
    QCOMPARE(offers[0].id, u"new"_s);
    QCOMPARE(offers[0].originalName, QString());
    QCOMPARE(offers[1].originalName, u"/docs/第一章.rtf"_s);
    QCOMPARE(offers[1].time, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    QVERIFY(offers[0].readable && offers[1].readable);
    QCOMPARE(offers[2].originalName, u"/docs/壊れ.rtf"_s);
    // A copy that is not RTF is still listed, with its name and time, but marked as one that
    // cannot be read.
    QVERIFY(!offers[2].readable);
}

// Two starts over the same folder: the first answers without restoring anything, the second
// restores.
void tst_Recovery::restoreDiscardAndLater()
{
    Editor source;
    QTextCursor(source.document()).insertText(u"回復する本文"_s);
    const QByteArray rtf = rtf::write(source.document());
    leaveCopy(m_folder, u"a"_s, u"/docs/a.rtf"_s, u"2026-12-03T10:00:00.000Z"_s, rtf);
    leaveCopy(m_folder, u"b"_s, u"/docs/b.rtf"_s, u"2026-12-02T10:00:00.000Z"_s, rtf);
    leaveCopy(m_folder, u"c"_s, u"/docs/c.rtf"_s, u"2026-12-01T10:00:00.000Z"_s, "broken");

    // Restore on the broken one does nothing; Discard b; then Later keeps a and c.
    {
        ScriptedDialogs dialogs;
        // The number is the row in the list as shown, newest first: a is 0, b is 1 and c is 2.
        dialogs.chooseRecoveryAnswer(RecoveryAnswer::Restore, 2);
        dialogs.chooseRecoveryAnswer(RecoveryAnswer::Discard, 1);
        dialogs.chooseRecoveryAnswer(RecoveryAnswer::Later);
        TMainForm form(dialogs);
        QCOMPARE(dialogs.recoveryOffers().size(), 3);
        // The list is shown again after the failed Restore and after Discard, so there are three
        // lists in all; the third holds only a and c.
        QCOMPARE(dialogs.recoveryOffers()[2].size(), 2);
        QVERIFY(!form.editor()->modified());
        QVERIFY(!QFile::exists(QDir(m_folder).filePath(u"b.rtf"_s)));
        QVERIFY(QFile::exists(QDir(m_folder).filePath(u"a.rtf"_s)));
        QVERIFY(QFile::exists(QDir(m_folder).filePath(u"c.rtf"_s)));
    }
    // Next start: Restore a, the newest; it opens modified under its own name.
    ScriptedDialogs dialogs;
    dialogs.chooseRecoveryAnswer(RecoveryAnswer::Restore, 0);
    TMainForm form(dialogs);
    // A Restore that succeeds ends the questions, although the broken copy is still there.
    QCOMPARE(dialogs.recoveryOffers().size(), 1);
    QCOMPARE(dialogs.recoveryOffers()[0][0].originalName, u"/docs/a.rtf"_s);
    QCOMPARE(form.editor()->text(), u"回復する本文"_s);
    QVERIFY(form.editor()->modified());
    QCOMPARE(form.findChild<DocumentFiles *>()->CurrentFileName, u"/docs/a.rtf"_s);
    // The restored text is this window's copy now; the old one is gone, the broken one kept.
    auto *recovery = form.findChild<Recovery *>(u"Recovery1"_s);
    QVERIFY(QFile::exists(recovery->copyPath()));
    QVERIFY(!QFile::exists(QDir(m_folder).filePath(u"a.rtf"_s)));
    QVERIFY(QFile::exists(QDir(m_folder).filePath(u"c.rtf"_s)));
    dialogs.answer(Answer::No);
    form.close();
}

void tst_Recovery::failedCopyIsWrittenLater_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::newRow("the lock is held") << Obstacle::HeldLock;
    QTest::newRow("the disk is full") << Obstacle::FullDisk;
}

void tst_Recovery::failedCopyIsWrittenLater()
{
    QFETCH(Obstacle, obstacle);
    ScriptedDialogs dialogs;
    Editor editor;
    Recovery recovery(dialogs, {editor.manuscript(), {}});
    QSignalSpy written(&recovery, &Recovery::written);
    recovery.setInterval(100);
    // The obstacle may need to put a lock file here before Recovery has written anything.
    QDir().mkpath(m_folder);
    // 800 characters, none of them ASCII, so each takes more than one byte in RTF and the copy
    // passes the 1024 bytes that the full disk allows.
    QTextCursor(editor.document()).insertText(u"書けなかった原稿"_s.repeated(100)); // more than a kilobyte of RTF
    {
        // The inner scope ends the obstacle before the test waits for the timer; otherwise the
        // second attempt would fail like the first.
        Blocked blocked(obstacle, recovery);
        recovery.writeNow();
        recovery.wait();
    }
    // A failed attempt does not send written(), so the wait below can only be ended by a later one
    // that succeeds.
    QCOMPARE(written.count(), 0);
    QVERIFY(!QFile::exists(recovery.copyPath()));
    // Unchanged since, the same text is written at the next tick of the timer.
    QVERIFY(written.wait(5000));
    QCOMPARE(readFile(recovery.copyPath()), rtf::write(editor.document()));
}

void tst_Recovery::restoreKeepsTheOldCopyUntilItsOwnIsWritten_data()
{
    failedCopyIsWrittenLater_data();
}

// The old copy may be deleted only when the window has one of its own; until then it is the only
// saved form of the text. The test blocks the window's first write and follows both sets of files
// until the next tick.
void tst_Recovery::restoreKeepsTheOldCopyUntilItsOwnIsWritten()
{
    QFETCH(Obstacle, obstacle);
    Editor source;
    QTextCursor(source.document()).insertText(u"回復する本文"_s.repeated(100));
    leaveCopy(m_folder, u"old"_s, u"/docs/a.rtf"_s, u"2026-12-03T10:00:00.000Z"_s, rtf::write(source.document()));
    const QStringList oldFiles{u"old.json"_s, u"old.rtf"_s};

    ScriptedDialogs dialogs;
    dialogs.chooseRecoveryAnswer(RecoveryAnswer::Restore, 0);
    Editor editor;
    Recovery recovery(dialogs, {editor.manuscript(), [] { return u"/docs/a.rtf"_s; }});
    QSignalSpy written(&recovery, &Recovery::written);
    recovery.setInterval(200);
    // Built only inside the callback below, so it has to exist empty before that.
    std::optional<Blocked> blocked;
    // The callback is handed the path of the old copy and loads it. Its return is followed by the
    // attempt to write the window's own copy, so the obstacle has to be in place by then.
    recovery.offerLeftovers([&](const QString &copy, const QString &) {
        editor.loadFromFile(copy);
        editor.setModified(true);
        blocked.emplace(obstacle, recovery); // the window's own copy cannot be written now
    });
    QCOMPARE(editor.text(), u"回復する本文"_s.repeated(100));
    blocked->lift();
    // Its own copy is not there: the old one stays, and the user is told.
    QVERIFY(!QFile::exists(recovery.copyPath()));
    for (const QString &f : oldFiles) QVERIFY2(QFile::exists(QDir(m_folder).filePath(f)), qPrintable(f));
    const auto notices = dialogs.prompts(ScriptedDialogs::Type::Notice);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0].text, u"復元した文書のコピーを書き込めませんでした。前回のコピーは残してあります。"_s);
    // This window still holds it: another one does not offer it.
    {
        ScriptedDialogs otherDialogs;
        Manuscript otherManuscript;
        // A second Recovery in the same process is enough to stand for another window, because the
        // lock file keeps the two apart.
        Recovery other(otherDialogs, {&otherManuscript, {}});
        QVERIFY(other.leftovers().isEmpty());
    }
    // The next tick writes this window's copy, and only then the old one goes.
    QVERIFY(written.wait(5000));
    QCOMPARE(readFile(recovery.copyPath()), rtf::write(editor.document()));
    // The whole list is compared, so any file left under the old id would show. The window's own
    // lock stays as long as the window lives.
    QCOMPARE(filesIn(m_folder), QStringList({recovery.id() + u".json"_s, recovery.id() + u".lock"_s, recovery.id() + u".rtf"_s}));
}

void tst_Recovery::liveWindowsCopiesAreNotOffered()
{
    ScriptedDialogs dialogs;
    // Recovery reads the model alone; no view is needed.
    Manuscript first, second;
    Recovery live(dialogs, {&first, {}});
    QTextCursor(first.document()).insertText(u"生きている"_s);
    live.writeNow();
    live.wait();
    QVERIFY(QFile::exists(live.copyPath()));
    Recovery other(dialogs, {&second, {}});
    QVERIFY(other.leftovers().isEmpty());
    // Once the first is gone without a word (its lock dropped as a dead process leaves it),
    // the copy is offered.
    QFile::remove(QDir(m_folder).filePath(live.id() + u".lock"_s));
    QCOMPARE(other.leftovers().size(), 1);
}

// The child gets the path of a file for the expected RTF, and prints a line once its copy is
// written. It is killed after that line, and a window in this process then finds the copy and
// restores it.
void tst_Recovery::killedWindowIsRecovered()
{
    const QString child = QStringLiteral(TOVI_RECOVERY_CHILD);
    const QString expected = m_dir->filePath(u"expected.rtf"_s);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Moves the child's data folder into the temporary directory, so its recovery folder is
    // data/tovi/recovery there and the user's own is not touched.
    env.insert(u"XDG_DATA_HOME"_s, m_dir->filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir->filePath(u"config"_s));
    p.setProcessEnvironment(env);
    p.start(child, {expected});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForReadyRead(20000));
    // Killing the child before this line could leave no copy or half of one.
    QCOMPARE(p.readLine().trimmed(), QByteArray("written"));
    ::kill(pid_t(p.processId()), SIGKILL);
    // Until the dead child has been waited for, its process id still exists and its lock could
    // pass for one that is held.
    QVERIFY(p.waitForFinished(10000));

    const QString folder = m_dir->filePath(u"data/tovi/recovery"_s);
    QCOMPARE(filesIn(folder).filter(u".rtf"_s).size(), 1);
    Recovery::setFolder(folder);
    {
        ScriptedDialogs dialogs;
        dialogs.chooseRecoveryAnswer(RecoveryAnswer::Restore, 0);
        TMainForm form(dialogs);
        QCOMPARE(dialogs.recoveryOffers().size(), 1);
        // The child's document had no file name, so the window must open it as untitled and still
        // modified.
        QCOMPARE(dialogs.recoveryOffers()[0][0].originalName, QString());
        QVERIFY(form.editor()->modified());
        QCOMPARE(form.findChild<DocumentFiles *>()->CurrentFileName, DocumentFiles::untitledMarker());
        // The text has gone from RTF to a document and back, and must give the same bytes as the
        // child's document did.
        QCOMPARE(rtf::write(form.editor()->document()), readFile(expected));
        dialogs.answer(Answer::No);
        form.close();
    }
    // A normal close left nothing behind.
    QCOMPARE(filesIn(folder), QStringList());
}

// The class with Q_OBJECT is defined in a source file, so the code that moc generates for it has
// to be included at the end, after the class is complete.
QTEST_MAIN(tst_Recovery)
#include "tst_recovery.moc"
