#include "recovery.h"

#include "base/dialogs.h"
#include "richtext/manuscript.h"
#include "richtext/rtfreader.h"
#include "richtext/rtfwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tovi {
namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

// The document as it stands, taken on the UI thread: its paragraphs as formats and runs of
// text, which a worker builds into a document of its own. A format that points at an object
// of the document (a list, a frame) names it by its index in this document, which means
// nothing in another: a paragraph keeps its list by the list's place in `lists`, and the list
// is made again in the copy. A document with tables, frames or floating pictures, or with an
// object the copy cannot make again, is cloned whole instead, which takes longer.
struct Capture {
    struct Block {
        QTextBlockFormat format; // without an object index
        QTextCharFormat charFormat;
        int list = -1; // index into lists
        std::vector<std::pair<QString, QTextCharFormat>> runs;
    };
    QFont defaultFont;
    QVariant fontClasses; // what the RTF writer keeps of the font table the document came from
    qreal indentWidth = 40;
    QTextFrameFormat rootFormat;
    std::vector<Block> blocks;
    std::vector<QTextListFormat> lists;
    QList<std::pair<QUrl, QVariant>> images;
    // When this is set, rtf() writes it directly and the blocks, font and root format stay unused.
    std::shared_ptr<QTextDocument> clone;

    static std::shared_ptr<Capture> take(const QTextDocument &doc)
    {
        if (!doc.rootFrame()->childFrames().isEmpty()) return cloneOf(doc);
        auto c = std::make_shared<Capture>();
        c->fontClasses = doc.property(rtf::kFontClasses);
        c->defaultFont = doc.defaultFont();
        c->indentWidth = doc.indentWidth();
        c->rootFormat = doc.rootFrame()->frameFormat();
        c->blocks.reserve(size_t(doc.blockCount()));
        QHash<int, int> listOfObject; // the document's object index → index into lists
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            Block block{b.blockFormat(), b.charFormat(), -1, {}};
            if (block.format.objectIndex() != -1) {
                const QTextList *list = b.textList();
                if (!list) return cloneOf(doc);
                block.list = listOfObject.value(list->objectIndex(), -1);
                if (block.list < 0) {
                    block.list = int(c->lists.size());
                    listOfObject.insert(list->objectIndex(), block.list);
                    c->lists.push_back(list->format());
                }
                block.format.setObjectIndex(-1);
            }
            if (block.charFormat.objectIndex() != -1) return cloneOf(doc);
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.objectIndex() != -1) return cloneOf(doc);
                block.runs.emplace_back(it.fragment().text(), f);
            }
            c->blocks.push_back(std::move(block));
            c->addImages(doc, b);
        }
        return c;
    }

    static std::shared_ptr<Capture> cloneOf(const QTextDocument &doc)
    {
        auto c = std::make_shared<Capture>();
        c->clone.reset(doc.clone());
        c->clone->setProperty(rtf::kFontClasses, doc.property(rtf::kFontClasses));
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            c->addImages(doc, b);
        for (const auto &[url, image] : std::as_const(c->images))
            c->clone->addResource(QTextDocument::ImageResource, url, image);
        return c;
    }

    void addImages(const QTextDocument &doc, const QTextBlock &b)
    {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QUrl name(f.toImageFormat().name());
            QVariant image = doc.resource(QTextDocument::ImageResource, name);
            // A pixmap belongs to the UI thread; the worker gets the image.
            if (image.typeId() == QMetaType::QPixmap) image = image.value<QPixmap>().toImage();
            if (image.isValid()) images.append({name, image});
        }
    }

    // On the worker.
    QByteArray rtf() const
    {
        if (clone) return rtf::write(clone.get());
        QTextDocument doc;
        doc.setDefaultFont(defaultFont);
        doc.setProperty(rtf::kFontClasses, fontClasses);
        doc.setIndentWidth(indentWidth);
        for (const auto &[url, image] : images)
            doc.addResource(QTextDocument::ImageResource, url, image);
        std::vector<QTextList *> made(lists.size(), nullptr);
        QTextCursor cursor(&doc);
        bool first = true;
        for (const Block &b : blocks) {
            if (first) {
                cursor.setBlockFormat(b.format);
                cursor.setBlockCharFormat(b.charFormat);
                first = false;
            } else {
                cursor.insertBlock(b.format, b.charFormat);
            }
            if (b.list >= 0) {
                QTextList *&list = made[size_t(b.list)];
                if (list)
                    list->add(cursor.block());
                else
                    list = cursor.createList(lists[size_t(b.list)]);
            }
            for (const auto &[text, format] : b.runs)
                cursor.insertText(text, format);
        }
        doc.rootFrame()->setFrameFormat(rootFormat);
        return rtf::write(&doc);
    }
};

// The file is replaced only when every byte reached it. The buffer is flushed before the
// commit: QSaveFile's commit does not see a failure of its own last flush (a full disk) and
// would put a cut-off copy in place of a whole one.
bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() && file.commit();
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

} // namespace

QString Recovery::folder()
{
    if (!folderOverride().isEmpty()) return folderOverride();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("recovery"));
}

void Recovery::setFolder(const QString &folder)
{
    folderOverride() = folder;
}

Recovery::Recovery(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls),
      m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setObjectName(QStringLiteral("Recovery1"));
    m_timer.setInterval(kIntervalMs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_c.manuscript->document()->isModified()) writeNow();
    });
    QTextDocument *doc = m_c.manuscript->document();
    connect(doc, &QTextDocument::contentsChange, this, &Recovery::contentsChange);
    connect(doc, &QTextDocument::modificationChanged, this, &Recovery::modificationChanged);
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, &Recovery::finished);
}

Recovery::~Recovery()
{
    closing();
}

QString Recovery::copyPath() const
{
    return QDir(folder()).filePath(m_id + QStringLiteral(".rtf"));
}

QString Recovery::descriptionPath() const
{
    return QDir(folder()).filePath(m_id + QStringLiteral(".json"));
}

void Recovery::contentsChange(int, int removed, int added)
{
    // Changes that neither remove nor add characters do not count towards a copy.
    if (m_closed || (removed == 0 && added == 0)) return;
    // The minute runs from the first unsaved change and is not put off by typing.
    if (!m_timer.isActive()) m_timer.start();
    // Heavy editing gets a copy before the timer runs out; writeNow() sets the counter back to
    // zero.
    if (++m_changes >= kChangesPerCopy) writeNow();
}

void Recovery::modificationChanged(bool modified)
{
    if (m_closed) return;
    if (modified) {
        if (!m_timer.isActive()) m_timer.start();
        return;
    }
    // Saved, replaced or undone to what was saved: nothing left to recover.
    discardOwn();
}

bool Recovery::lockOwn()
{
    // Taken at the first copy and then held until closing(), so a window that never wrote one
    // leaves no lock file.
    if (m_lock) return true;
    if (!QDir().mkpath(folder())) return false;
    auto lock = std::make_unique<QLockFile>(QDir(folder()).filePath(m_id + QStringLiteral(".lock")));
    // With 0 a lock does not go stale through age, so a window open for hours keeps its own, while
    // the lock of a dead process can still be taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return false;
    m_lock = std::move(lock);
    return true;
}

void Recovery::writeNow()
{
    if (m_closed) return;
    m_changes = 0;
    if (m_c.manuscript->document()->isModified()) m_timer.start();
    if (m_watcher.isRunning()) {
        m_pending = true;
        return;
    }
    const int revision = m_c.manuscript->document()->revision();
    // Without the lock nothing is written; the timer, running while the text is modified,
    // tries again.
    if (revision == m_writtenRevision || !lockOwn()) return;
    m_writingRevision = revision;
    const std::shared_ptr<Capture> capture = Capture::take(*m_c.manuscript->document());
    QJsonObject description;
    description[QStringLiteral("file")] = m_c.fileName ? m_c.fileName() : QString();
    description[QStringLiteral("time")] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    description[QStringLiteral("pid")] = qint64(QCoreApplication::applicationPid());
    description[QStringLiteral("host")] = hostName();
    const QByteArray json = QJsonDocument(description).toJson();
    const QString copy = copyPath(), described = descriptionPath();
    m_watcher.setFuture(QtConcurrent::run([capture, json, copy, described] {
        // The copy first: a description never names a copy that is not there yet.
        return writeAtomically(copy, capture->rtf()) && writeAtomically(described, json);
    }));
}

void Recovery::finished()
{
    if (m_closed) return;
    // A copy that did not reach the disk is written again at the next tick of the timer.
    const bool ok = m_watcher.result();
    if (ok) {
        m_writtenRevision = m_writingRevision;
        Q_EMIT written();
    }
    if (!m_c.manuscript->document()->isModified()) {
        discardOwn(); // saved while the copy was on its way
        return;
    }
    if (ok) removeStandIn(); // the restored text is on disk in this window's own copy now
    if (m_pending) {
        m_pending = false;
        writeNow();
    }
}

void Recovery::wait()
{
    m_watcher.waitForFinished();
    // waitForFinished() blocks without running the event loop, and the watcher reports through
    // posted events. Sending them here makes finished() run before wait() returns.
    QCoreApplication::sendPostedEvents(&m_watcher);
}

void Recovery::discardOwn()
{
    m_timer.stop();
    m_changes = 0;
    m_pending = false;
    m_watcher.waitForFinished();
    m_writingRevision = -1; // a write that ends after this does not count as written
    m_writtenRevision = -1;
    removeCopies(m_id);
    removeStandIn();
}

bool Recovery::ownCopyIsCurrent() const
{
    return m_writtenRevision == m_c.manuscript->document()->revision() && QFile::exists(copyPath());
}

void Recovery::removeStandIn()
{
    if (m_standIn.isEmpty()) return;
    removeCopies(m_standIn);
    release(m_standIn);
    m_standIn.clear();
}

void Recovery::removeCopies(const QString &id)
{
    const QDir dir(folder());
    // The reverse of the order of writing: the description goes first, so that stopping in between
    // leaves no description without its copy.
    QFile::remove(dir.filePath(id + QStringLiteral(".json")));
    QFile::remove(dir.filePath(id + QStringLiteral(".rtf")));
}

void Recovery::closing()
{
    if (m_closed) return;
    // The worker is waited for and the copies are removed while the lock is still held. Unlocking
    // first would let another window offer files that are about to vanish.
    discardOwn();
    // From here on, late signals of the document, the timer or the watcher do nothing. A second
    // call, such as the destructor's after an explicit closing(), returns at once.
    m_closed = true;
    m_leftoverLocks.clear();
    m_lock.reset(); // removes the lock file
}

QList<RecoveryOffer> Recovery::leftovers()
{
    QList<RecoveryOffer> offers;
    const QDir dir(folder());
    const QStringList names = dir.entryList({QStringLiteral("*.json"), QStringLiteral("*.rtf")}, QDir::Files);
    QStringList ids;
    for (const QString &n : names) {
        // "abc.json" and "abc.rtf" both give "abc", so a pair makes one offer, and a copy or
        // description left alone still makes one.
        const QString id = n.section(u'.', 0, 0);
        if (id != m_id && !ids.contains(id)) ids << id;
    }
    for (const QString &id : std::as_const(ids)) {
        // A lock from an earlier call is used again. A second QLockFile on that file would find it
        // held by this very process, and the offer would be missing.
        std::shared_ptr<QLockFile> lock = m_leftoverLocks.value(id);
        if (!lock) {
            // A live window holds its lock; one that died left it stale, and it is taken over.
            lock = std::make_shared<QLockFile>(dir.filePath(id + QStringLiteral(".lock")));
            lock->setStaleLockTime(0);
            if (!lock->tryLock(0)) continue;
            m_leftoverLocks.insert(id, lock);
        }
        RecoveryOffer offer;
        offer.id = id;
        QFile description(dir.filePath(id + QStringLiteral(".json")));
        const QJsonObject d = description.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(description.readAll()).object()
                                                                    : QJsonObject();
        offer.originalName = d.value(QStringLiteral("file")).toString();
        offer.time = QDateTime::fromString(d.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        QFile copy(dir.filePath(id + QStringLiteral(".rtf")));
        // Without a usable description, the copy's file time takes its place in the sorting.
        if (!offer.time.isValid()) offer.time = QFileInfo(copy).lastModified();
        // Needs a description with content and a copy whose first five bytes are "{\rtf". Only the
        // start is checked, so a later load can still fail.
        offer.readable = !d.isEmpty() && copy.open(QIODevice::ReadOnly) && copy.read(5) == "{\\rtf";
        offers << offer;
    }
    std::sort(offers.begin(), offers.end(), [](const RecoveryOffer &a, const RecoveryOffer &b) { return a.time > b.time; });
    return offers;
}

void Recovery::release(const QString &id)
{
    // Dropping the last reference destroys the QLockFile, which unlocks it and removes its file.
    m_leftoverLocks.remove(id);
}

void Recovery::offerLeftovers(const std::function<void(const QString &, const QString &)> &restore)
{
    QList<RecoveryOffer> offers = leftovers();
    while (!offers.isEmpty()) {
        const RecoveryChoice choice = m_dialogs.chooseRecovery(offers);
        if (choice.answer == RecoveryAnswer::Later || choice.offer < 0 || choice.offer >= offers.size()) break;
        const RecoveryOffer offer = offers.takeAt(choice.offer);
        if (choice.answer == RecoveryAnswer::Restore) {
            // A copy that cannot be read stays where it is.
            if (!offer.readable) {
                offers.insert(choice.offer, offer);
                continue;
            }
            restore(QDir(folder()).filePath(offer.id + QStringLiteral(".rtf")), offer.originalName);
            // The text lives in this window now: its own copy first, then the old one goes.
            // When this window's copy could not be written, the old one is the only copy on
            // disk: it stays, locked by this window, until its own copy is written.
            writeNow();
            wait();
            if (ownCopyIsCurrent()) {
                removeCopies(offer.id);
                release(offer.id);
            } else {
                m_standIn = offer.id;
                m_dialogs.notice(QStringLiteral("復元した文書のコピーを書き込めませんでした。前回のコピーは残してあります。"));
            }
            break; // one window, one document
        }
        removeCopies(offer.id);
        release(offer.id);
    }
    // What is left is offered again at the next start.
    const std::shared_ptr<QLockFile> standIn = m_leftoverLocks.value(m_standIn);
    m_leftoverLocks.clear();
    if (standIn) m_leftoverLocks.insert(m_standIn, standIn);
}

} // namespace tovi
