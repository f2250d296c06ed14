#include "sheetprinter.h"

#include "markup/sheetdrawing.h"
#include "sheetpdf.h"

#include <QFileInfo>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tovi {
namespace {

constexpr double kGapCells = SheetGeometry::kGapCells;
// Below the frame: the file name and the sheet number, in cells of the usual sheet.
constexpr double kMarginCells = 1.0;
constexpr double kLabelCells = 0.42;
// The lines of the cells and the frame's, in cells.
constexpr double kLineCells = 1.0 / 40;
constexpr double kFrameCells = 1.0 / 18;
// Paragraphs laid out between two progress reports.
constexpr int kBlocksPerStep = 200;

} // namespace

SheetPrinter::SheetPrinter() = default;
SheetPrinter::~SheetPrinter() = default;

QRectF SheetPrinter::cellRect(int line, int column) const
{
    return m_geometry.cellRect(line, column);
}

bool SheetPrinter::layout(const QTextDocument &document, const Options &options, const QRectF &area,
                          const std::function<bool(int, int)> &progress)
{
    m_options = options;
    m_options.size.rows = std::max(options.size.rows, 1);
    m_options.size.columns = std::max(options.size.columns, 1);
    const int rows = m_options.size.rows;
    const int columns = m_options.size.columns;
    if (!m_glyphs) m_glyphs = std::make_unique<SheetGlyphs>();
    m_glyphs->setKeepsText(true);

    // The grid as large as the area allows with its frame and the margin line below that, all
    // inside the area, centred. The margin's words keep the size they have on the usual 20×20
    // sheet, and the frame and the lines do too where the cells are larger than that sheet's,
    // so that a sheet of a few large cells does not print them huge.
    auto gridCells = [&](SheetSize size) { return SheetGeometry::gridCells(size, options.vertical); };
    // The frame's line lies a gap outside the grid; a pixel is left for its least width.
    constexpr double kOutsideCells = kGapCells + kFrameCells / 2;
    const QSizeF usual = gridCells({20, 20});
    const double usualCell =
        std::max(0.0, std::min((area.width() - 1) / (usual.width() + 2 * kOutsideCells),
                               (area.height() - 1) / (usual.height() + 2 * kOutsideCells + kMarginCells)));
    const double band = usualCell * kMarginCells;
    const QSizeF cells = gridCells(m_options.size);
    m_cell = std::min((area.width() - 1) / (cells.width() + 2 * kOutsideCells),
                      (area.height() - 1 - band) / (cells.height() + 2 * kOutsideCells));
    if (m_cell > usualCell) {
        // The frame's room stays the usual sheet's; the cells take the rest.
        const double outside = usualCell * kOutsideCells + 0.5;
        m_cell = std::min((area.width() - 2 * outside) / cells.width(),
                          (area.height() - 2 * outside - band) / cells.height());
    }
    m_cell = std::max(m_cell, 0.0);
    const double normal = std::min(m_cell, usualCell);
    m_pens.pad = normal * kGapCells;
    m_pens.line = std::max(normal * kLineCells, 0.5);
    m_pens.frame = std::max(normal * kFrameCells, 1.0);
    m_labelPixels = std::max(1.0, usualCell * kLabelCells);
    m_area = area;
    const QSizeF gridSize(cells.width() * m_cell, cells.height() * m_cell);
    const double outside = m_pens.pad + m_pens.frame / 2;
    const double height = gridSize.height() + 2 * outside + band;
    m_grid = QRectF(area.left() + (area.width() - gridSize.width()) / 2,
                    area.top() + (area.height() - height) / 2 + outside, gridSize.width(), gridSize.height());
    m_band = QRectF(area.left(), m_grid.bottom() + outside, area.width(), band);
    m_geometry = {m_options.size, options.vertical, m_cell, m_grid.topLeft()};
    m_glyphs->setGeometry(m_geometry);

    m_sheets.clear();
    m_lineStarts.clear();
    m_sheetCount = 0;
    auto sheetGlyphs = [&](int sheet) -> SheetGlyphs::Output & {
        if (int(m_sheets.size()) <= sheet) m_sheets.resize(size_t(sheet) + 1);
        return m_sheets[size_t(sheet)];
    };

    const int blocks = document.blockCount();
    int done = 0;
    int lineBase = 0; // the document line where the paragraph starts
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const SheetAnnotations notes = SheetAnnotations::of(block);
        const QList<SheetCell> cells = layoutParagraph(text, columns, options.rules, notes.upright);
        const int lines = paragraphLines(text, columns, options.rules, notes.upright);
        m_lineStarts.push_back({block.position(), lineBase});
        for (const SheetCell &cell : cells) {
            if (lineBase + cell.line != m_lineStarts.back().line)
                m_lineStarts.push_back({block.position() + cell.start, lineBase + cell.line});
        }

        SheetColours colours(block, 0, int(text.size()));
        m_glyphs->place(
            text, 0, int(text.size()), cells,
            [&](const SheetCell &cell) { return cellRect((lineBase + cell.line) % rows, cell.column); },
            [&](int pos) { return colours.at(pos); },
            [&](const SheetCell &cell) -> SheetGlyphs::Output & { return sheetGlyphs((lineBase + cell.line) / rows); },
            &notes);
        lineBase += lines;
        if (progress && ++done % kBlocksPerStep == 0 && !progress(done, blocks)) {
            m_sheets.clear();
            m_lineStarts.clear();
            return false;
        }
    }
    m_sheetCount = std::max(1, (lineBase + rows - 1) / rows);
    sheetGlyphs(m_sheetCount - 1);
    if (progress && !progress(blocks, blocks)) {
        m_sheets.clear();
        m_lineStarts.clear();
        m_sheetCount = 0;
        return false;
    }
    return true;
}

int SheetPrinter::sheetOfPosition(int position) const
{
    if (m_sheetCount == 0 || m_lineStarts.empty()) return 0;
    auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position,
                                  [](int pos, const LineStart &start) { return pos < start.position; });
    const int line = after == m_lineStarts.begin() ? 0 : std::prev(after)->line;
    return std::min(line / std::max(m_options.size.rows, 1), m_sheetCount - 1) + 1;
}

void SheetPrinter::paintMargin(QPainter &painter, int sheet) const
{
    painter.save();
    QFont font(QStringLiteral("IPAGothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, int(std::lround(m_labelPixels))));
    painter.setFont(font);
    painter.setPen(QColor(90, 90, 90));
    const QFontMetricsF metrics = painter.fontMetrics();
    const QString number = QStringLiteral("%1 / %2").arg(sheet + 1).arg(m_sheetCount);
    const QString name = m_options.fileName.isEmpty() ? QString() : QFileInfo(m_options.fileName).fileName();
    // Under the frame, from its left edge to its right; as wide as the two need with a space
    // between them when the frame is narrower, up to the whole area; the name shortened where
    // even that is too narrow.
    const double outside = m_pens.pad + m_pens.frame / 2;
    const double space = metrics.horizontalAdvance(QStringLiteral("　"));
    const double numberWidth = metrics.horizontalAdvance(number);
    const double need = (name.isEmpty() ? 0 : metrics.horizontalAdvance(name) + space) + numberWidth;
    const double width = std::clamp(need, m_grid.width() + 2 * outside, m_area.width());
    const double left = std::clamp(m_grid.center().x() - width / 2, m_area.left(), m_area.right() - width);
    const QRectF line(left, m_band.top(), width, m_band.height());
    if (!name.isEmpty()) {
        const double room = width - numberWidth - space;
        if (room > 0)
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             metrics.elidedText(name, Qt::ElideMiddle, room));
    }
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, number);
    painter.restore();
}

void SheetPrinter::paintSheet(QPainter &painter, int sheet, SheetGlyphs::Text text) const
{
    if (sheet < 0 || sheet >= m_sheetCount) return;
    paintSheetGrid(painter, m_geometry, m_pens);
    if (size_t(sheet) < m_sheets.size()) m_glyphs->paint(painter, m_sheets[size_t(sheet)], text);
    paintMargin(painter, sheet);
}

bool SheetPrinter::writesPdfText() const
{
    return m_glyphs && m_glyphs->hasGlyphOutlines();
}

QByteArray SheetPrinter::withText(const QByteArray &pdf, double pointsPerPixel, QPointF offset, int firstSheet) const
{
    SheetPdfText text;
    text.glyphs = m_glyphs.get();
    text.fontPixels = m_glyphs ? m_glyphs->fontPixels() : 0;
    text.pointsPerPixel = pointsPerPixel;
    text.offset = offset;
    text.firstSheet = firstSheet;
    text.sheets = &m_sheets;
    return addSheetText(pdf, text);
}

} // namespace tovi
