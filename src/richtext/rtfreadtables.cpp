// Paragraphs and tables in the RTF reader: where an ended paragraph goes (the body, or a cell
// of the table at its depth, which ends the tables nested deeper), rows and cells as \cell,
// \row and their nested forms end them, and the tables made into QTextTable grids, with
// merged cells, or into tab-separated lines when too large for a grid.
#include "richtext/rtfreading.h"

#include <QTextCursor>
#include <QTextTable>
#include <algorithm>

namespace tovi::rtf::reading {
namespace {

constexpr qsizetype kMaxTableCells = qsizetype(1) << 20;

// The paragraphs of a cell, those of the tables nested in it included, in reading order.
void collectParas(const Cell &cell, std::vector<Para> &out)
{
    for (const CellItem &item : cell.items) {
        if (!item.table) {
            out.push_back(item.para);
            continue;
        }
        for (const Row &r : item.table->rows)
            for (const Cell &c : r.cells) collectParas(c, out);
    }
}

bool hasContent(const Cell &cell)
{
    for (const CellItem &item : cell.items)
        if (item.table || !item.para.text.isEmpty()) return true;
    return false;
}

} // namespace

void Reader::endParagraph(bool intoCell)
{
    const int level = top().para.itap;
    endParagraphAt(intoCell ? qMax(level, 1) : level);
}

// Ends the paragraph into the table at `level` (0: the body), which ends the tables nested
// deeper than that.
void Reader::endParagraphAt(int level)
{
    flushBytes();
    flushHighSurrogate();
    Para p = std::move(m_para);
    m_para = Para{};
    const Group &g = top();
    // A result that spans paragraphs would come back as one field per paragraph.
    if (g.field >= 0) m_fields[size_t(g.field)].kept = false;
    p.props = g.para;
    p.mark = g.chr;
    closeTables(level);
    if (level > 0) {
        tableLevel(level).cell.items.push_back({std::move(p), nullptr});
    } else {
        m_items.emplace_back(std::move(p));
    }
}

void Reader::endCell(int level)
{
    endParagraphAt(level);
    TableLevel &l = tableLevel(level);
    l.row.cells.push_back(std::move(l.cell));
    l.cell = Cell{};
}

void Reader::endRow(int level)
{
    flushBytes();
    flushHighSurrogate();
    // Text after the last \cell still belongs to the row.
    if (!m_para.text.isEmpty()) endParagraphAt(level);
    if (qsizetype(m_levels.size()) < level) return;
    closeTables(level);
    TableLevel &l = m_levels[size_t(level - 1)];
    if (!l.cell.items.empty()) {
        l.row.cells.push_back(std::move(l.cell));
        l.cell = Cell{};
    }
    if (!l.row.cells.empty()) {
        l.row.defs = l.defs;
        l.table.rows.push_back(std::move(l.row));
        l.row = Row{};
    }
}

// The table at `level`, and the ones around it, opened where they are not yet.
TableLevel &Reader::tableLevel(int level)
{
    while (qsizetype(m_levels.size()) < level) m_levels.emplace_back();
    return m_levels[size_t(level - 1)];
}

// Ends the tables deeper than `keep`: each goes into the cell around it, the outermost into
// the body.
void Reader::closeTables(int keep)
{
    while (qsizetype(m_levels.size()) > keep) {
        TableLevel l = std::move(m_levels.back());
        m_levels.pop_back();
        if (!l.cell.items.empty()) l.row.cells.push_back(std::move(l.cell));
        if (!l.row.cells.empty()) {
            l.row.defs = l.defs;
            l.table.rows.push_back(std::move(l.row));
        }
        if (l.table.rows.empty()) continue;
        if (m_levels.empty())
            m_items.emplace_back(std::move(l.table));
        else
            m_levels.back().cell.items.push_back({{}, std::make_unique<Table>(std::move(l.table))});
    }
}

void Reader::finishDocument()
{
    flushBytes();
    flushHighSurrogate();
    // The last \par ends the last paragraph; it does not open an empty one after it.
    if (!m_para.text.isEmpty()) endParagraph(false);
    closeTables(0);
    // The paragraph after a last table, which the document has anyway, keeps its format, and
    // so does the one empty paragraph of a document without text.
    if (m_para.text.isEmpty() && (m_items.empty() || std::holds_alternative<Table>(m_items.back()))) {
        m_trailing = std::move(m_para);
        m_trailing->props = top().para;
        m_trailing->mark = top().chr;
        m_para = Para{};
    }
}

void Reader::insertCell(QTextCursor &c, const Cell &cell, bool freshBlock)
{
    for (const CellItem &item : cell.items) {
        if (item.table) {
            freshBlock = insertTable(c, *item.table, freshBlock);
        } else {
            insertPara(c, item.para, freshBlock);
            freshBlock = false;
        }
    }
}

bool Reader::insertTable(QTextCursor &c, const Table &t, bool freshBlock)
{
    qsizetype columns = 0;
    for (const Row &r : t.rows) columns = qMax(columns, qsizetype(r.cells.size()));
    const qsizetype rows = qsizetype(t.rows.size());

    if (columns > kMaxColumns || rows * columns > kMaxTableCells) {
        // Too big for a grid: each row becomes lines of tab-separated cells.
        for (const Row &r : t.rows) {
            std::vector<Para> lines;
            for (const Cell &cell : r.cells) {
                std::vector<Para> paras;
                collectParas(cell, paras);
                for (size_t i = 0; i < paras.size(); ++i) {
                    const Para &p = paras[i];
                    if (lines.empty() || i > 0) {
                        lines.push_back(p);
                        continue;
                    }
                    Para &line = lines.back();
                    line.runs.push_back({line.text.size(), line.mark, -1});
                    line.text.append(u'\t');
                    for (const Run &run : p.runs)
                        line.runs.push_back({line.text.size() + run.start, run.props, run.image});
                    line.text.append(p.text);
                }
            }
            for (const Para &line : lines) {
                insertPara(c, line, freshBlock);
                freshBlock = false;
            }
        }
        return false;
    }

    QTextTableFormat tf;
    tf.setCellSpacing(0);
    tf.setCellPadding(2);
    tf.setBorderCollapse(true);
    tf.setBorder(1);
    // Column widths from the first row that defines every column, when they make sense.
    for (const Row &r : t.rows) {
        if (qsizetype(r.cells.size()) != columns || qsizetype(r.defs.size()) != columns) continue;
        QList<QTextLength> widths;
        int left = 0;
        for (const CellDef &d : r.defs) {
            if (d.right <= left) break;
            widths.append(QTextLength(QTextLength::FixedLength, (d.right - left) / 15.0));
            left = d.right;
        }
        if (widths.size() == columns) tf.setColumnWidthConstraints(widths);
        break;
    }

    // Merged cells: the grid position whose cell covers each position.
    const auto at = [columns](qsizetype r, qsizetype col) { return size_t(r * columns + col); };
    std::vector<qsizetype> origin(size_t(rows * columns));
    for (qsizetype r = 0; r < rows; ++r) {
        const Row &row = t.rows[size_t(r)];
        for (qsizetype col = 0; col < columns; ++col) {
            const bool defined = col < qsizetype(row.cells.size()) && col < qsizetype(row.defs.size());
            const CellDef d = defined ? row.defs[size_t(col)] : CellDef{};
            qsizetype o = qsizetype(at(r, col));
            if (d.merged && col > 0) o = origin[at(r, col - 1)];
            else if (d.vMerged && r > 0) o = origin[at(r - 1, col)];
            origin[at(r, col)] = o;
        }
    }
    std::vector<qsizetype> covered(origin.size(), 0);
    for (qsizetype o : origin) ++covered[size_t(o)];

    struct Merge {
        int row, column, rows, columns;
    };
    std::vector<Merge> merges;
    for (qsizetype p = 0; p < qsizetype(origin.size()); ++p) {
        if (origin[size_t(p)] != p || covered[size_t(p)] < 2) continue;
        const qsizetype r = p / columns, col = p % columns;
        qsizetype r1 = r, c1 = col;
        while (c1 + 1 < columns && origin[at(r, c1 + 1)] == p) ++c1;
        while (r1 + 1 < rows && origin[at(r1 + 1, col)] == p) ++r1;
        bool rectangle = covered[size_t(p)] == (r1 - r + 1) * (c1 - col + 1);
        for (qsizetype i = r; rectangle && i <= r1; ++i)
            for (qsizetype j = col; j <= c1; ++j) rectangle = rectangle && origin[at(i, j)] == p;
        if (rectangle) {
            merges.push_back({int(r), int(col), int(r1 - r + 1), int(c1 - col + 1)});
        } else {
            // A shape no grid can hold: its cells stay apart.
            for (qsizetype &o : origin)
                if (o == p) o = qsizetype(&o - origin.data());
        }
    }

    QTextTable *table = c.insertTable(int(rows), int(columns), tf);
    // Cells are filled before they are merged: the first paragraph's mark format goes where
    // the cell keeps its span.
    for (qsizetype r = 0; r < rows; ++r) {
        const Row &row = t.rows[size_t(r)];
        for (qsizetype col = 0; col < qsizetype(row.cells.size()); ++col) {
            if (origin[at(r, col)] != qsizetype(at(r, col))) continue;
            QTextCursor cc = table->cellAt(int(r), int(col)).firstCursorPosition();
            insertCell(cc, row.cells[size_t(col)], true);
        }
    }
    for (const Merge &m : merges) table->mergeCells(m.row, m.column, m.rows, m.columns);
    for (qsizetype r = 0; r < rows; ++r) {
        const Row &row = t.rows[size_t(r)];
        for (qsizetype col = 0; col < qsizetype(row.cells.size()); ++col) {
            const qsizetype o = origin[at(r, col)];
            if (o == qsizetype(at(r, col)) || !hasContent(row.cells[size_t(col)])) continue;
            // Text in a covered cell is not lost: it joins the cell that covers it.
            QTextCursor cc = table->cellAt(int(o / columns), int(o % columns)).lastCursorPosition();
            insertCell(cc, row.cells[size_t(col)], false);
        }
    }
    c.setPosition(table->lastPosition() + 1);
    return true;
}

} // namespace tovi::rtf::reading
