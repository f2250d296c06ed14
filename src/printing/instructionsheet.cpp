/*
 * Turns a manuscript into a typesetter's list and sends that list to a printer or a PDF file. The
 * items come from a scan of the manuscript, and their page numbers from laying the same manuscript
 * out again on a throwaway PDF device. Both results go into a fresh QTextDocument as title,
 * details and table. Printing builds that document and hands it to Qt, and the PDF export is the
 * same printing with a printer set to file output. The caller's layout object is shared by all of
 * this, so it must already hold the settings to number by.
 */
#include "instructionsheet.h"

#include "markup/instructionlist.h"
#include "pagesettings.h"
#include "previewprinter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace tovi {
namespace {

// Sizes the width, heading and cell arrays, so a new column needs an entry in each. The width
// shares must still add up to 100, as 7 + 52 + 32 + 9 do.
constexpr int kColumns = 4;
// The columns' shares of the width, in per cent: number, instruction, what it stands before,
// page.
constexpr int kColumnPercent[kColumns] = {7, 52, 32, 9};
constexpr double kTextPoints = 10;
constexpr double kTitlePoints = 18;

QFont sheetFont(double points)
{
    QFont font(QStringLiteral("IPAGothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

// The page of every item in the printer's layout of the manuscript.
std::vector<int> pagesOf(const QTextDocument &manuscript, PreviewPrinter &layout,
                         const std::vector<InstructionItem> &items)
{
    // Only measured on, never painted: the layout takes the printer's sheet and resolution.
    QBuffer nowhere;
    nowhere.open(QIODevice::WriteOnly);
    // The writer keeps a pointer to the buffer, so the buffer is declared first and outlives it.
    QPdfWriter device(&nowhere);
    // Sheet and resolution are set before the layout runs, because line and page breaks depend on
    // both.
    device.setPageLayout(layout.sheet());
    device.setResolution(PreviewPrinter::kPdfDpi);
    std::vector<int> pages(items.size(), 0);
    // When the layout fails every page stays 0, which the table shows as an empty cell.
    if (!layout.LayoutRichText(manuscript, &device)) return pages;
    for (size_t i = 0; i < items.size(); ++i)
        pages[i] = layout.pageOfPosition(items[i].position);
    return pages;
}

// An instruction is shown by its text alone; any other kind gets its kind's name and a space in
// front of its content.
QString contentOf(const InstructionItem &item)
{
    if (item.kind == InstructionItem::Instruction) return item.text;
    return itemKindName(item) + u' ' + itemContent(item);
}

} // namespace

std::unique_ptr<QTextDocument> instructionSheetDocument(const QTextDocument &manuscript,
                                                        PreviewPrinter &layout, const InstructionSheet &sheet)
{
    const std::vector<InstructionItem> items = InstructionList::scan(manuscript);
    // Runs parallel to items: pages[i] belongs to items[i].
    const std::vector<int> pages = pagesOf(manuscript, layout, items);
    const bool sheets = layout.Setup.Mode == PrintMode::Sheets;

    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(sheetFont(kTextPoints));
    QTextCursor c(doc.get());
    c.beginEditBlock();

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setBottomMargin(8);
    QTextCharFormat title;
    title.setFont(sheetFont(kTitlePoints));
    title.setFontWeight(QFont::Bold);
    // A new document already has one empty block. The title formats that one, since inserting
    // another would leave a blank line above it.
    c.setBlockFormat(centred);
    c.insertText(QStringLiteral("指定紙"), title);

    QTextBlockFormat plain;
    plain.setBottomMargin(2);
    const QTextCharFormat text;
    const QString name =
        sheet.documentName.isEmpty() ? QStringLiteral("無題") : QFileInfo(sheet.documentName).fileName();
    c.insertBlock(plain, text);
    c.insertText(QStringLiteral("文書: ") + name);
    c.insertBlock(plain, text);
    c.insertText(QStringLiteral("日付: ") + sheet.date.toString(QStringLiteral("yyyy年M月d日")));
    QTextBlockFormat last = plain;
    last.setBottomMargin(8);
    c.insertBlock(last, text);
    c.insertText(QStringLiteral("%1 件").arg(items.size()));

    QTextTableFormat table;
    table.setHeaderRowCount(1);
    table.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    table.setBorder(1);
    table.setBorderBrush(QColor(120, 120, 120));
    table.setBorderCollapse(true);
    table.setCellPadding(3);
    table.setCellSpacing(0);
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QList<QTextLength> widths;
    for (int percent : kColumnPercent)
        widths << QTextLength(QTextLength::PercentageLength, percent);
    table.setColumnWidthConstraints(widths);
    // One row more than there are items, for the headings. A manuscript without items still gets a
    // table with its heading row.
    QTextTable *t = c.insertTable(int(items.size()) + 1, kColumns, table);

    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setBackground(QColor(230, 230, 230));
    const QString headings[kColumns] = {QStringLiteral("番号"), QStringLiteral("指定"),
                                        QStringLiteral("対象"),
                                        sheets ? QStringLiteral("枚") : QStringLiteral("ページ")};
    for (int column = 0; column < kColumns; ++column) {
        QTextTableCell cell = t->cellAt(0, column);
        // Starts from the cell's own format so that only the background changes. Shading the cell
        // fills its whole area, while the background in the text format reaches just behind the
        // letters.
        QTextCharFormat shade = cell.format();
        shade.setBackground(heading.background());
        cell.setFormat(shade);
        cell.firstCursorPosition().insertText(headings[column], heading);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const int row = int(i) + 1;
        // Item 0 stands in row 1 and is numbered 1, as row 0 holds the headings.
        const QString cells[kColumns] = {QString::number(row), contentOf(items[i]), items[i].following,
                                         pages[i] > 0 ? QString::number(pages[i]) : QString()};
        for (int column = 0; column < kColumns; ++column)
            t->cellAt(row, column).firstCursorPosition().insertText(cells[column], text);
    }
    c.endEditBlock();
    return doc;
}

void printInstructionSheet(const QTextDocument &manuscript, PreviewPrinter &layout,
                           const InstructionSheet &sheet, QPrinter *printer)
{
    const std::unique_ptr<QTextDocument> doc = instructionSheetDocument(manuscript, layout, sheet);
    // Qt lays the sheet out on the printer's pages and numbers them at their foot.
    doc->print(printer);
}

bool writeInstructionSheetPdf(const QTextDocument &manuscript, PreviewPrinter &layout,
                              const InstructionSheet &sheet, const QString &path)
{
    {
        // Opening the file for writing shows whether the path can be used, before any layout work.
        // It also empties a file that is already there. The block closes the probe before the
        // printer opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(layout.sheet());
    printer.setCreator(QStringLiteral("tovi"));
    printInstructionSheet(manuscript, layout, sheet, &printer);
    // Printing returns no result here, so success is read from the file: the probe left it empty,
    // and any size above 0 was written by the printer.
    return QFileInfo(path).size() > 0;
}

} // namespace tovi
