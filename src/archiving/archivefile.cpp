#include "archivefile.h"

#include "base/error.h"
#include "unlha.h"

#include <vector>

namespace tovi {

ArchiveFile::ArchiveFile(Dialogs &dialogs, QObject *owner) : QObject(owner), m_dialogs(dialogs) {}

QString ArchiveFile::commandLine(QChar command, const QStringList &masks) const
{
    // A quote in the name would end the quoted argument and let the rest of the name pass for
    // further arguments.
    if (FileName.contains(u'"')) throw Error(QStringLiteral("書庫名 %1 には \" を使えません").arg(FileName));
    QString line = command;
    line += QStringLiteral(" -+");
    if (Options.x) line += QStringLiteral(" -x%1").arg(*Options.x);
    if (Options.gw) line += QStringLiteral(" -gw%1").arg(*Options.gw);
    line += u' '; // the user's own switches: none
    line += QStringLiteral(" \"%1\"").arg(FileName);
    for (const QString &mask : masks) line += QStringLiteral(" \"%1\"").arg(mask);
    line += u' '; // the user's file list: none
    return line;
}

int ArchiveFile::run(QWidget *owner, const QString &line)
{
    std::vector<char> buffer(std::size_t(std::max(OutputSize, 1)), '\0');
    const int code = Unlha(m_dialogs)(owner, line, buffer.data(), buffer.size());
    Output = QByteArray(buffer.data());
    return code;
}

int ArchiveFile::PackFiles(QWidget *owner, const QStringList &masks)
{
    return run(owner, commandLine(u'u', masks));
}

int ArchiveFile::MakeSfx(QWidget *owner)
{
    return run(owner, commandLine(u's'));
}

} // namespace tovi
