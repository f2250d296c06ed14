#pragma once

#include <QObject>
#include <QStringList>
#include <span>

class QLineEdit;
class QWidget;

namespace tovi {

class Dialogs;

// The two buttons of the archive box: pack the current folder's manuscript files and pictures
// into an LZH archive, and make a self-extracting program of an archive.
// Owns: nothing between runs; each run creates its archive component and frees it.
// Borrows from the frame: the archive name field ArchiveEdit of the typesetting panel and the
// window that owns the archiver's dialogs.
class Archiving : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QLineEdit *archiveEdit = nullptr;
        QWidget *window = nullptr;
    };

    Archiving(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    void ArchiveBtnClick();
    void SFXBtnClick();

    // The masks of the files packed, in this order.
    static QStringList masks();

    struct Handler {
        const char *name;
        void (Archiving::*member)();
    };
    static std::span<const Handler> handlers();

private:
    Dialogs &m_dialogs;
    Controls m_c;
};

} // namespace tovi
