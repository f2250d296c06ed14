#pragma once

#include <QDate>
#include <QString>
#include <memory>

class QPrinter;
class QTextDocument;

namespace tovi {

class PreviewPrinter;

// The 指定紙 for the typesetter: under the title, the document's name and the date, every
// instruction and grid of the manuscript in order in a table of its number, the instruction,
// what it stands before and the page it is printed on — or, when the printer prints 原稿用紙
// sheets, the sheet. The pages and sheets are the printer's own: the manuscript is laid out
// with its settings (which replaces its last layout).
struct InstructionSheet {
    QString documentName; // the file's name or path; empty for an untitled document
    QDate date;
};

// The sheet as a document of its own, a table that runs over as many pages as it needs with
// its heading row on each.
std::unique_ptr<QTextDocument> instructionSheetDocument(const QTextDocument &manuscript,
                                                        PreviewPrinter &layout,
                                                        const InstructionSheet &sheet);

// Prints the sheet to a printer (or, with its file output, to a PDF file).
void printInstructionSheet(const QTextDocument &manuscript, PreviewPrinter &layout,
                           const InstructionSheet &sheet, QPrinter *printer);

// The sheet as a PDF file at path; false when the file cannot be written.
bool writeInstructionSheetPdf(const QTextDocument &manuscript, PreviewPrinter &layout,
                              const InstructionSheet &sheet, const QString &path);

} // namespace tovi
