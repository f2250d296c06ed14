#pragma once

#include <QString>
#include <cstddef>

class QWidget;

namespace tovi {

class Dialogs;

// The LZH archiver behind the archive component: one command line in, a return code and an
// output text out, as the command entry of an archiver library takes them.
//   u [-switches] "archive" "mask"…   add the current folder's files matching the masks (without
//                                     regard to case) that are new or newer than their member;
//                                     ".lzh" is added to a name without extension
//   s [-switches] "archive"           write archive.exe beside the archive: the Windows
//                                     self-extractor followed by the archive
// Switches: -+ (the command line alone decides), -x / -xN (paths kept, always so here), -gwN
// (the kind of self-extractor; there is one). Anything else is refused.
// Its own messages (nothing to pack, an archive that cannot be written or is missing, files
// left out or refused for their names) and the progress of a long packing are shown over owner
// through the dialog service.
class Unlha {
public:
    enum Result {
        Ok = 0,
        Refused = 1,       // a command line it does not take
        NothingToPack = 2, // no file matches
        WriteFailed = 3,   // the archive or the program cannot be written
        NoArchive = 4,     // s: the archive is missing or no archive
        ReadFailed = 5,    // a file or the old archive cannot be read
        Cancelled = 6,
        NamesCollide = 7,  // u: two files would be one member (their names differ only in case)
        SomeLeftOut = 8,   // u: the archive was written without the files whose names it cannot hold
    };

    explicit Unlha(Dialogs &dialogs) : m_dialogs(dialogs) {}

    // The output text goes into output (code page 932, NUL-terminated, cut to outputSize).
    int operator()(QWidget *owner, const QString &commandLine, char *output, std::size_t outputSize);

    // How long packing runs before it shows its progress, in milliseconds.
    void setProgressDelay(int ms) { m_progressDelayMs = ms; }

private:
    Dialogs &m_dialogs;
    int m_progressDelayMs = 400;
};

} // namespace tovi
