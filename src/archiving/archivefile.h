#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tovi {

class Dialogs;

enum class ArchiverType { None, Lha };

// The numeric switches of the command line, in the order they are written.
struct ArchiverOptions {
    std::optional<int> x;
    std::optional<int> gw;
};

// The archive component: builds the archiver's command line from its settings and runs it
// once. Errors it raises itself are tovi::Error; what the archiver reports is its return code
// and output text.
class ArchiveFile : public QObject {
    Q_OBJECT
public:
    ArchiveFile(Dialogs &dialogs, QObject *owner);

    QString FileName;
    ArchiverOptions Options;
    int OutputSize = 0;

    ArchiverType archiverType() const { return m_type; }
    void setArchiverType(ArchiverType type) { m_type = type; }

    // The command line for command with the masks, exactly as it is handed over. Throws Error
    // when the archive name holds a double quote, which would end the quoted name early.
    QString commandLine(QChar command, const QStringList &masks = {}) const;

    // u with the masks; s. Each runs the archiver once and returns its return code.
    int PackFiles(QWidget *owner, const QStringList &masks);
    int MakeSfx(QWidget *owner);

    // The archiver's output text of the last run.
    QByteArray Output;

private:
    int run(QWidget *owner, const QString &line);

    Dialogs &m_dialogs;
    ArchiverType m_type = ArchiverType::None;
};

} // namespace tovi
