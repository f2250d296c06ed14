#pragma once

#include "app/checkcommand.h"
#include "app/comparecommand.h"
#include "markup/sheetlayout.h"

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

namespace tovi {

// tovi --convert-to txt|rtf|pdf|aozora [--outdir DIR] [--from aozora] [--sheets CxL [--vertical]]
// [--] FILE...: each file is read as a document is opened (rich text, or plain text when it is
// not; with --from aozora plain text is read as 青空文庫 notation) and written into DIR as code
// page 932 plain text (as the plain-text export writes it), as rich text, as printed pages or
// 原稿用紙 sheets, or as 青空文庫 notation (a .txt).
struct ConvertRequest {
    QString format; // "txt", "rtf", "pdf" or "aozora"
    QString outDir; // empty: the current folder
    QStringList files;
    // pdf only: 原稿用紙 sheets of this size instead of pages, 縦書き when vertical.
    std::optional<SheetSize> sheets;
    bool vertical = false;
    QString from = {}; // "aozora": plain-text inputs are notation
};

enum class CommandLineAction { OpenWindow, Convert, Check, Compare, Help, Version, Invalid };

struct ParsedCommandLine {
    CommandLineAction action = CommandLineAction::OpenWindow;
    ConvertRequest convert;
    CheckRequest check;
    CompareRequest compare;
    QString error;         // for Invalid
    QStringList arguments; // for OpenWindow: what the window gets, the options taken out
};

// arguments: the command line after the program name. An argument that starts with "--" is
// an option, and one this program does not know makes the command line Invalid, whatever it
// asks for; "--" ends the options, so that a file may be named "-x" or "--x". Help and
// version win over everything else.
ParsedCommandLine parseCommandLine(const QStringList &arguments);
QString usageText();
QString versionText(); // "tovi 1.11" and a line break

// Converts every file into outDir, which is made when missing. A file whose output would
// replace a file of the batch or an earlier output is not converted. One line on err for each
// file that failed, and one for each converted file that lost characters to '?' (still a
// success). Returns the process exit code: 0 when all were converted, 1 otherwise.
int runConversion(const ConvertRequest &request, QTextStream &out, QTextStream &err);

} // namespace tovi
