#pragma once

#include "base/dialogs.h"

#include <QFutureWatcher>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QTextDocument;

namespace tovi {

class Manuscript;

// The crash copy of the document: while it is modified, its state goes to a recovery file in
// the user's data folder at most a minute after the first unsaved change and every minute
// after that, and after every 300 changes, whichever comes first. The document is captured on
// the UI thread in a few milliseconds; the RTF is made and written on a worker. The copy is
// removed whenever the document is no longer modified (saved, replaced by New or Open, undone
// to what was saved) and when the window closes.
//
// Each running window owns one id: "<id>.rtf", "<id>.json" (the original file name, the time,
// the process id and the host name) and "<id>.lock", held while the window runs, so that
// another instance never takes the copies of a live one.
// Borrows: the manuscript; the document's name comes from a function of the frame.
class Recovery : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Manuscript *manuscript = nullptr;
        std::function<QString()> fileName; // the document's path, empty when untitled
    };

    Recovery(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);
    ~Recovery() override;

    // AppDataLocation/recovery, unless a test set another.
    static QString folder();
    static void setFolder(const QString &folder);
    static constexpr int kIntervalMs = 60'000;
    static constexpr int kChangesPerCopy = 300;
    // Tests shorten the minute.
    void setInterval(int ms) { m_timer.setInterval(ms); }

    QString id() const { return m_id; }
    QString copyPath() const;        // <id>.rtf
    QString descriptionPath() const; // <id>.json

    // The copies of windows that no longer run, newest first. Each one listed stays locked by
    // this window until it is restored, discarded or let go.
    QList<RecoveryOffer> leftovers();
    // Shows the leftovers in the dialog until the user chooses Later or none is left; restore
    // loads one copy into the window (name: the original, or empty for untitled). The restored
    // copy is removed once this window's own copy is on disk; when that write fails, the user
    // is told, and the old copy stays, held by this window, until a later write succeeds or the
    // window's own copy goes (saved, replaced, closed).
    void offerLeftovers(const std::function<void(const QString &copy, const QString &originalName)> &restore);

    // Writes the copy now (the capture here, the writing on the worker); wait() for it.
    void writeNow();
    void wait();
    // The window closes: the copy goes, whatever the user answered.
    void closing();

Q_SIGNALS:
    void written(); // a copy reached the disk

private:
    void contentsChange(int from, int removed, int added);
    void modificationChanged(bool modified);
    void finished();
    void discardOwn();
    bool ownCopyIsCurrent() const; // the copy on disk holds the document as it stands
    void removeStandIn();
    bool lockOwn();
    void release(const QString &id); // lets go of a leftover's lock
    void removeCopies(const QString &id);

    Dialogs &m_dialogs;
    Controls m_c;
    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
    QHash<QString, std::shared_ptr<QLockFile>> m_leftoverLocks;
    QTimer m_timer;
    int m_changes = 0;
    int m_writingRevision = -1; // the revision on its way to the disk
    int m_writtenRevision = -1; // the revision that reached it
    // A restored leftover whose copy stays until this window's own copy is on disk.
    QString m_standIn;
    bool m_pending = false; // a copy was asked for while one was being written
    bool m_closed = false;
    QFutureWatcher<bool> m_watcher;
};

} // namespace tovi
