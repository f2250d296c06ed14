/*
 * Connects two button handlers, listed by name in a static table, to the archiver. Each click
 * reads the archive name afresh, fills a new ArchiveFile and runs it once, so no settings carry
 * over between runs.
 */
#include "archiving.h"

#include "archivefile.h"

#include <QLineEdit>
#include <QStringList>
#include <memory>

namespace tovi {
namespace {

const Archiving::Handler kHandlers[] = {
    {"ArchiveBtnClick", &Archiving::ArchiveBtnClick},
    {"SFXBtnClick", &Archiving::SFXBtnClick},
};

// Bytes for the archiver's output text; at the default OutputSize of 0, run() would allocate just
// one.
constexpr int kOutputSize = 8192;

} // namespace

std::span<const Archiving::Handler> Archiving::handlers()
{
    return kHandlers;
}

QStringList Archiving::masks()
{
    return {QStringLiteral("*.RTF"), QStringLiteral("*.bmp"), QStringLiteral("*.GIF"), QStringLiteral("*.JPG"),
            QStringLiteral("*.htm")};
}

Archiving::Archiving(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
}

// The archiver tells its own failures; its return code and output text are not shown.
void Archiving::ArchiveBtnClick()
{
    const QStringList list = masks();
    // The window is the QObject parent, but the unique_ptr deletes the component on leaving, also
    // when a quote in the name makes PackFiles throw Error.
    auto archive = std::make_unique<ArchiveFile>(m_dialogs, m_c.window);
    archive->FileName = m_c.archiveEdit->text();
    archive->setArchiverType(ArchiverType::Lha);
    archive->Options.x = 1;
    archive->OutputSize = kOutputSize;
    archive->PackFiles(m_c.window, list);
}

void Archiving::SFXBtnClick()
{
    auto archive = std::make_unique<ArchiveFile>(m_dialogs, m_c.window);
    archive->FileName = m_c.archiveEdit->text();
    archive->setArchiverType(ArchiverType::Lha);
    archive->Options.x = 1;
    // The line becomes s -+ -x1 -gw3 and the quoted name, with no masks after it.
    archive->Options.gw = 3;
    archive->OutputSize = kOutputSize;
    archive->MakeSfx(m_c.window);
}

} // namespace tovi
