// Tables in the RTF the writer makes: row definitions with column widths and merged cells,
// cells with their paragraphs, and tables nested in cells as Word writes them.
#include "richtext/rtfwriting.h"

#include <QTextTable>

namespace tovi::rtf::writing {
namespace {

constexpr int kCellGapTwips = 108;
} // namespace

// A table at `level` 1 is written as Word writes any table; deeper ones as nested tables,
// their cells ended by \nestcell and their row definitions in \nesttableprops.
void Writer::writeTable(const QTextTable *table, int level, int width)
{
    const int rows = table->rows();
    const int cols = table->columns();
    if (rows <= 0 || cols <= 0) return;

    const QList<QTextLength> constraints = table->format().columnWidthConstraints();
    std::vector<int> widths(size_t(cols), 0);
    int fixed = 0, variable = 0;
    for (int c = 0; c < cols; ++c) {
        const QTextLength len = c < constraints.size() ? constraints[c] : QTextLength();
        if (len.type() == QTextLength::FixedLength) widths[size_t(c)] = twips(len.rawValue());
        else if (len.type() == QTextLength::PercentageLength)
            widths[size_t(c)] = qRound(len.rawValue() * width / 100.0);
        if (widths[size_t(c)] > 0) fixed += widths[size_t(c)];
        else ++variable;
    }
    if (variable) {
        const int share = qMax(width / (cols * 4), (width - fixed) / variable);
        for (int &w : widths)
            if (w <= 0) w = share;
    }

    for (int r = 0; r < rows; ++r) {
        bool nests = false;
        if (level == 1) {
            writeRowDefinition(table, r, widths);
            endLine();
        }
        for (int c = 0; c < cols; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() == r && cell.column() == c) {
                for (auto it = cell.begin(); !it.atEnd(); ++it)
                    if (qobject_cast<const QTextTable *>(it.currentFrame())) nests = true;
                int cellWidth = 0;
                for (int i = 0; i < cell.columnSpan(); ++i) cellWidth += widths[size_t(c + i)];
                writeCell(cell, level, qMax(cellWidth - 2 * kCellGapTwips, 150));
            } else {
                word("pard");
                word("intbl");
                if (level > 1) word("itap", level);
            }
            word(level > 1 ? "nestcell" : "cell");
        }
        if (level > 1) {
            word("pard");
            word("intbl");
            word("itap", level);
            token("{\\*\\nesttableprops", 18, true);
            writeRowDefinition(table, r, widths);
            word("nestrow");
            // Readers that know no nested tables see each row as a paragraph.
            token("}{\\nonesttables", 15, true);
            word("par");
            token("}", 1, false);
        } else {
            // After a nested table's own definitions, the outer row's again, as Word does.
            if (nests) writeRowDefinition(table, r, widths);
            word("row");
        }
        endLine();
    }
}

void Writer::writeRowDefinition(const QTextTable *table, int r, const std::vector<int> &widths)
{
    word("trowd");
    word("trgaph", kCellGapTwips);
    int x = 0;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        if (cell.row() != r) word("clvmrg");
        else if (cell.rowSpan() > 1) word("clvmgf");
        if (cell.column() != c) word("clmrg");
        else if (cell.columnSpan() > 1) word("clmgf");
        x += widths[size_t(c)];
        word("cellx", x);
    }
}

// The cell's paragraphs and the tables nested in it, in order.
void Writer::writeCell(const QTextTableCell &cell, int level, int width)
{
    QTextBlock previous;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (auto nested = qobject_cast<const QTextTable *>(it.currentFrame())) {
            if (previous.isValid()) writeSeparator();
            writeTable(nested, level + 1, width);
            previous = QTextBlock();
            continue;
        }
        const QTextBlock b = it.currentBlock();
        if (!b.isValid()) continue;
        if (previous.isValid()) writeSeparator();
        writeParagraph(b, level, breaksBefore(b) || breaksAfter(previous));
        previous = b;
    }
}

} // namespace tovi::rtf::writing
