#include "sheetprinter.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace tovi {
namespace {

// The strip between two lines of cells, and the centre fold of a 20-line sheet, in cells.
constexpr double kGapCells = 0.3;
constexpr double kFoldCells = 1.0;
// The characters' em in a cell: a little room is left to the cell's lines.
constexpr double kEmInCell = 0.82;
// The least room between a shared cell's mark and the ends of its share, in cells.
constexpr double kInkInsetCells = 0.06;
// Below the frame: the file name and the sheet number, in cells of the usual sheet.
constexpr double kMarginCells = 1.0;
constexpr double kLabelCells = 0.42;
// The lines of the cells and the frame's, in cells.
constexpr double kLineCells = 1.0 / 40;
constexpr double kFrameCells = 1.0 / 18;
// Paragraphs laid out between two progress reports.
constexpr int kBlocksPerStep = 200;

const QColor kGridColour(132, 186, 150);

// Mincho faces, best first; the first one the machine has is the sheets' font.
const char *const kMinchoFamilies[] = {"IPAMincho", "IPA明朝", "Noto Serif CJK JP", "Source Han Serif JP",
                                       "IPAexMincho", "TakaoMincho"};

QFont sheetFont()
{
    const QStringList known = QFontDatabase::families(QFontDatabase::Japanese);
    QFont font;
    for (const char *family : kMinchoFamilies) {
        if (known.contains(QString::fromUtf8(family))) {
            font.setFamily(QString::fromUtf8(family));
            break;
        }
    }
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(100);
    return font;
}

// Half-width letters, digits and signs: set apart from the Japanese text in 縦書き.
bool isLatin(char16_t c)
{
    return c > 0x20 && c < 0x7F;
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'　' || c == QChar::LineSeparator;
}

// HarfBuzz reads the tables of the very font engine Qt draws with.
hb_blob_t *fontTable(hb_face_t *, hb_tag_t tag, void *userData)
{
    if (tag == 0) return nullptr;
    const auto *raw = static_cast<const QRawFont *>(userData);
    const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    auto *data = new QByteArray(raw->fontTable(name));
    if (data->isEmpty()) {
        delete data;
        return nullptr;
    }
    return hb_blob_create(data->constData(), uint(data->size()), HB_MEMORY_MODE_READONLY, data,
                          [](void *p) { delete static_cast<QByteArray *>(p); });
}

struct Shaped {
    std::vector<hb_glyph_info_t> info;
    std::vector<hb_glyph_position_t> pos;
};

} // namespace

// What one sheet draws: glyph runs by colour, and the pieces that need a transform of their own
// (Latin turned a quarter, a squeezed 縦中横), and characters the font has no glyph for.
struct SheetPrinter::Glyphs {
    struct Run {
        QColor colour;
        QTransform transform;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    struct Fallback {
        QColor colour;
        QRectF box;
        QString text;
    };
    std::vector<Run> runs;
    std::vector<Fallback> fallbacks;
};

struct SheetPrinter::Shaper {
    QRawFont raw;
    hb_face_t *face = nullptr;
    hb_font_t *font = nullptr;
    hb_buffer_t *buffer = nullptr;
    double upem = 1000;
    double emTop = 880; // the em box's top above the baseline, in font units
    bool hasVrt2 = false;

    Shaper()
    {
        raw = QRawFont::fromFont(sheetFont(), QFontDatabase::Japanese);
        face = hb_face_create_for_tables(fontTable, &raw, nullptr);
        upem = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 1000;
        hb_face_set_upem(face, uint(upem));
        font = hb_font_create(face);
        hb_font_set_scale(font, int(upem), int(upem));
        buffer = hb_buffer_create();
        hb_tag_t tags[64];
        unsigned count = 64;
        for (unsigned start = 0;; start += count) {
            count = 64;
            hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, start, &count, tags);
            for (unsigned i = 0; i < count; ++i)
                hasVrt2 = hasVrt2 || tags[i] == HB_TAG('v', 'r', 't', '2');
            if (count < 64) break;
        }
        // The vertical origin of an ideograph: where the em box's top lies.
        const Shaped ref = shape(u"国", true);
        if (!ref.pos.empty() && ref.pos[0].y_offset != 0) emTop = -ref.pos[0].y_offset;
        else emTop = raw.ascent() / std::max(raw.pixelSize(), 1.0) * upem;
    }
    ~Shaper()
    {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
    }

    Shaped shape(QStringView text, bool vertical)
    {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), 0,
                            int(text.size()));
        hb_buffer_set_direction(buffer, vertical ? HB_DIRECTION_TTB : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
        hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
        // vrt2 replaces vert in a font that has both; applying both could turn a glyph twice.
        const hb_feature_t features[] = {
            {HB_TAG('v', 'e', 'r', 't'), 0, 0, ~0u},
            {HB_TAG('v', 'r', 't', '2'), 1, 0, ~0u},
        };
        hb_shape(font, buffer, vertical && hasVrt2 ? features : nullptr, vertical && hasVrt2 ? 2 : 0);
        unsigned n = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer, &n);
        return {std::vector<hb_glyph_info_t>(info, info + n), std::vector<hb_glyph_position_t>(pos, pos + n)};
    }
};

SheetPrinter::SheetPrinter() = default;
SheetPrinter::~SheetPrinter() = default;

QRectF SheetPrinter::cellRect(int line, int column) const
{
    const double along = column * m_cell;
    const double across = line * (m_cell + m_gap) + (m_fold > 0 && line >= m_options.size.rows / 2 ? m_fold - m_gap : 0);
    if (m_options.vertical) return QRectF(m_grid.right() - across - m_cell, m_grid.top() + along, m_cell, m_cell);
    return QRectF(m_grid.left() + along, m_grid.top() + across, m_cell, m_cell);
}

bool SheetPrinter::layout(const QTextDocument &document, const Options &options, const QRectF &area,
                          const std::function<bool(int, int)> &progress)
{
    m_options = options;
    m_options.size.rows = std::max(options.size.rows, 1);
    m_options.size.columns = std::max(options.size.columns, 1);
    const int rows = m_options.size.rows;
    const int columns = m_options.size.columns;
    if (!m_shaper) m_shaper = std::make_unique<Shaper>();
    Shaper &shaper = *m_shaper;

    // The grid as large as the area allows with its frame and the margin line below that, all
    // inside the area, centred. The margin's words keep the size they have on the usual 20×20
    // sheet, and the frame and the lines do too where the cells are larger than that sheet's,
    // so that a sheet of a few large cells does not print them huge.
    auto gridCells = [&](SheetSize size) {
        const bool fold = size.rows == 20;
        const double across = size.rows + (size.rows - 1) * kGapCells + (fold ? kFoldCells - kGapCells : 0);
        return options.vertical ? QSizeF(across, size.columns) : QSizeF(size.columns, across);
    };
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
    m_gap = m_cell * kGapCells;
    m_fold = rows == 20 ? m_cell * kFoldCells : 0;
    m_pad = normal * kGapCells;
    m_linePen = std::max(normal * kLineCells, 0.5);
    m_framePen = std::max(normal * kFrameCells, 1.0);
    m_labelPixels = std::max(1.0, usualCell * kLabelCells);
    m_area = area;
    const QSizeF gridSize(cells.width() * m_cell, cells.height() * m_cell);
    const double outside = m_pad + m_framePen / 2;
    const double height = gridSize.height() + 2 * outside + band;
    m_grid = QRectF(area.left() + (area.width() - gridSize.width()) / 2,
                    area.top() + (area.height() - height) / 2 + outside, gridSize.width(), gridSize.height());
    m_band = QRectF(area.left(), m_grid.bottom() + outside, area.width(), band);
    m_fontPixels = m_cell * kEmInCell;
    shaper.raw.setPixelSize(m_fontPixels);
    const double k = m_fontPixels / shaper.upem; // font units to device pixels
    const double emTop = shaper.emTop * k;
    const double emInset = (m_cell - m_fontPixels) / 2;

    m_sheets.clear();
    m_sheetCount = 0;
    // Where each sheet's glyphs go: upright runs by colour, kept apart per sheet.
    std::vector<QHash<QRgb, int>> runOf;
    auto sheetGlyphs = [&](int sheet) -> Glyphs & {
        while (int(m_sheets.size()) <= sheet) {
            m_sheets.emplace_back();
            runOf.emplace_back();
        }
        return m_sheets[size_t(sheet)];
    };
    auto uprightRun = [&](int sheet, const QColor &colour) -> Glyphs::Run & {
        Glyphs &g = sheetGlyphs(sheet);
        const auto it = runOf[size_t(sheet)].constFind(colour.rgba());
        if (it != runOf[size_t(sheet)].constEnd()) return g.runs[size_t(*it)];
        runOf[size_t(sheet)].insert(colour.rgba(), int(g.runs.size()));
        g.runs.push_back({colour, {}, {}, {}});
        return g.runs.back();
    };

    // Where glyphs drawn through `local` have to move (and shrink, when too long) so that their
    // ink lies inside slot along the line, a little way from its ends; identity when it does.
    const double inset = m_cell * kInkInsetCells;
    auto fitInto = [&](const QRectF &slot, const QList<quint32> &glyphs, const QList<QPointF> &positions,
                       const QTransform &local) {
        QRectF ink;
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            ink |= shaper.raw.boundingRect(glyphs[i]).translated(positions[i]);
        ink = local.mapRect(ink);
        QTransform move;
        if (ink.isEmpty()) return move;
        const bool down = options.vertical;
        const double lo = down ? ink.top() : ink.left();
        const double hi = down ? ink.bottom() : ink.right();
        const double first = (down ? slot.top() : slot.left()) + inset;
        const double last = (down ? slot.bottom() : slot.right()) - inset;
        const double room = std::max(last - first, 0.0);
        const double scale = hi - lo > room ? room / (hi - lo) : 1.0;
        const double middle = (lo + hi) / 2;
        const double half = (hi - lo) * scale / 2;
        const double to = std::clamp(middle, first + half, std::max(last - half, first + half));
        if (scale == 1.0 && to == middle) return move;
        const QPointF pivot = ink.center();
        const QPointF along = down ? QPointF(0, to - middle) : QPointF(to - middle, 0);
        move.translate(pivot.x() + along.x(), pivot.y() + along.y());
        move.scale(scale, scale);
        move.translate(-pivot.x(), -pivot.y());
        return move;
    };

    const int blocks = document.blockCount();
    int done = 0;
    int lineBase = 0; // the document line where the paragraph starts
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QList<SheetCell> cells = layoutParagraph(text, columns, options.rules);
        const int lines = paragraphLines(text, columns, options.rules);

        // The colours of the paragraph's stretches.
        struct Stretch {
            int end;
            QColor colour;
        };
        std::vector<Stretch> stretches;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QBrush b = f.charFormat().foreground();
            stretches.push_back({f.position() - block.position() + f.length(),
                                 b.style() == Qt::NoBrush ? QColor(Qt::black) : b.color()});
        }
        size_t stretch = 0;
        auto colourAt = [&](int pos) {
            while (stretch < stretches.size() && stretches[stretch].end <= pos)
                ++stretch;
            return stretch < stretches.size() ? stretches[stretch].colour : QColor(Qt::black);
        };

        const Shaped shaped = shaper.shape(text, options.vertical);
        size_t gi = 0;
        std::vector<size_t> clusters;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        int latinStart = 0, latinEnd = 0; // the run of half-width characters last met
        for (const SheetCell &cell : cells) {
            const int docLine = lineBase + cell.line;
            const int sheet = docLine / rows;
            const QRectF box = cellRect(docLine % rows, cell.column);
            const char16_t first = text.at(cell.start).unicode();
            const int end = cell.start + cell.length;
            // The glyphs of the cell's characters.
            while (gi < shaped.info.size() && int(shaped.info[gi].cluster) < cell.start)
                ++gi;
            const size_t g0 = gi;
            while (gi < shaped.info.size() && int(shaped.info[gi].cluster) < end)
                ++gi;
            if (isBlank(first)) continue;
            const QColor colour = colourAt(cell.start);
            // A hanging mark takes the far half of the line's last cell, beside the character there.
            const double from = cell.hanging ? m_cell / 2 : 0;
            const QRectF own = options.vertical ? box.adjusted(0, from, 0, 0) : box.adjusted(from, 0, 0, 0);
            bool missing = false;
            for (size_t i = g0; i < gi; ++i)
                missing = missing || shaped.info[i].codepoint == 0;
            if (missing || g0 == gi) {
                sheetGlyphs(sheet).fallbacks.push_back({colour, own, text.mid(cell.start, cell.length)});
                continue;
            }

            if (isLatin(first)) {
                // Half-width text is shaped on its own, left to right.
                const Shaped latin = shaper.shape(QStringView(text).mid(cell.start, cell.length), false);
                double width = 0;
                for (const hb_glyph_position_t &p : latin.pos)
                    width += p.x_advance * k;
                // The run this cell belongs to, measured once at its first cell.
                if (cell.start >= latinEnd) {
                    latinStart = cell.start;
                    latinEnd = end;
                    while (latinEnd < text.size() && isLatin(text.at(latinEnd).unicode()))
                        ++latinEnd;
                }
                const bool turned = options.vertical && latinEnd - latinStart > 2;
                Glyphs::Run run{colour, {}, {}, {}};
                const QPointF centre = own.center();
                run.transform.translate(centre.x(), centre.y());
                if (turned) run.transform.rotate(90);
                else if (width > m_fontPixels) run.transform.scale(m_fontPixels / width, 1);
                const double baseline = emTop - m_fontPixels / 2;
                double x = -width / 2;
                for (size_t i = 0; i < latin.info.size(); ++i) {
                    run.glyphs.append(latin.info[i].codepoint);
                    run.positions.append(QPointF(x + latin.pos[i].x_offset * k, baseline - latin.pos[i].y_offset * k));
                    x += latin.pos[i].x_advance * k;
                }
                if (cell.hanging) run.transform *= fitInto(own, run.glyphs, run.positions, run.transform);
                sheetGlyphs(sheet).runs.push_back(std::move(run));
                continue;
            }

            // The characters of the cell one by one (a character with the marks joined to it is
            // one cluster): 。」 are two that share a cell.
            clusters.clear();
            for (size_t i = g0; i < gi; ++i)
                if (i == g0 || shaped.info[i].cluster != shaped.info[i - 1].cluster) clusters.push_back(i);
            clusters.push_back(gi);
            const size_t count = clusters.size() - 1;
            // Characters that share a cell split their part of it along the line, and each keeps
            // its ink inside its share.
            const double share = (m_cell - from) / double(count);
            const bool fit = cell.hanging || count > 1;
            for (size_t c = 0; c < count; ++c) {
                const size_t a = clusters[c], b = clusters[c + 1];
                const double start = from + share * double(c);
                positions.clear();
                if (options.vertical) {
                    // HarfBuzz's pen runs down the middle of the column from the em box's top.
                    double penY = box.top() + emInset + start;
                    const double penX = box.center().x();
                    for (size_t i = a; i < b; ++i) {
                        positions.append(QPointF(penX + shaped.pos[i].x_offset * k, penY - shaped.pos[i].y_offset * k));
                        penY -= shaped.pos[i].y_advance * k;
                    }
                } else {
                    double width = 0;
                    for (size_t i = a; i < b; ++i)
                        width += shaped.pos[i].x_advance * k;
                    double x = box.left() + start + (m_cell - std::min(width, m_fontPixels)) / 2;
                    const double baseline = box.top() + emInset + emTop;
                    for (size_t i = a; i < b; ++i) {
                        positions.append(QPointF(x + shaped.pos[i].x_offset * k, baseline - shaped.pos[i].y_offset * k));
                        x += shaped.pos[i].x_advance * k;
                    }
                }
                glyphs.clear();
                for (size_t i = a; i < b; ++i)
                    glyphs.append(shaped.info[i].codepoint);
                QTransform placed;
                if (fit) {
                    const QRectF slot = options.vertical ? QRectF(box.left(), box.top() + start, m_cell, share)
                                                         : QRectF(box.left() + start, box.top(), share, m_cell);
                    placed = fitInto(slot, glyphs, positions, {});
                }
                if (placed.type() == QTransform::TxTranslate) {
                    // Moved only: the glyphs stay in the colour's one run.
                    for (QPointF &p : positions)
                        p += QPointF(placed.dx(), placed.dy());
                    placed.reset();
                }
                if (placed.isIdentity()) {
                    Glyphs::Run &run = uprightRun(sheet, colour);
                    run.glyphs.append(glyphs);
                    run.positions.append(positions);
                } else {
                    sheetGlyphs(sheet).runs.push_back({colour, placed, glyphs, positions});
                }
            }
        }
        lineBase += lines;
        if (progress && ++done % kBlocksPerStep == 0 && !progress(done, blocks)) {
            m_sheets.clear();
            return false;
        }
    }
    m_sheetCount = std::max(1, (lineBase + rows - 1) / rows);
    sheetGlyphs(m_sheetCount - 1);
    if (progress && !progress(blocks, blocks)) {
        m_sheets.clear();
        m_sheetCount = 0;
        return false;
    }
    return true;
}

void SheetPrinter::paintGrid(QPainter &painter) const
{
    const int rows = m_options.size.rows;
    const int columns = m_options.size.columns;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kGridColour, m_linePen));
    QList<QLineF> lines;
    lines.reserve((rows + 1) * (columns + 3));
    for (int line = 0; line < rows; ++line) {
        const QRectF a = cellRect(line, 0);
        const QRectF b = cellRect(line, columns - 1);
        const QRectF whole = a.united(b);
        // The line's two long sides, and a divider between each two cells.
        if (m_options.vertical) {
            lines << QLineF(whole.topLeft(), whole.bottomLeft()) << QLineF(whole.topRight(), whole.bottomRight());
            for (int c = 0; c <= columns; ++c) {
                const double y = whole.top() + c * m_cell;
                lines << QLineF(whole.left(), y, whole.right(), y);
            }
        } else {
            lines << QLineF(whole.topLeft(), whole.topRight()) << QLineF(whole.bottomLeft(), whole.bottomRight());
            for (int c = 0; c <= columns; ++c) {
                const double x = whole.left() + c * m_cell;
                lines << QLineF(x, whole.top(), x, whole.bottom());
            }
        }
    }
    painter.drawLines(lines);
    // The frame around it all, a little heavier.
    painter.setPen(QPen(kGridColour, m_framePen));
    painter.drawRect(m_grid.adjusted(-m_pad, -m_pad, m_pad, m_pad));
    if (m_fold > 0) {
        // The fold: the band between the two halves, with its centre line and a mark at each end.
        const QRectF before = cellRect(rows / 2 - 1, 0);
        const QRectF after = cellRect(rows / 2, 0);
        painter.setPen(QPen(kGridColour, m_linePen));
        if (m_options.vertical) {
            const double x = (before.left() + after.right()) / 2;
            const double w = m_fold / 2 - m_gap;
            for (double y : {m_grid.top() + m_cell * 0.6, m_grid.bottom() - m_cell * 0.6}) {
                const QPointF diamond[] = {{x, y - w}, {x + w / 2, y}, {x, y + w}, {x - w / 2, y}};
                painter.setBrush(kGridColour);
                painter.drawPolygon(diamond, 4);
            }
        } else {
            const double y = (before.bottom() + after.top()) / 2;
            const double w = m_fold / 2 - m_gap;
            for (double x : {m_grid.left() + m_cell * 0.6, m_grid.right() - m_cell * 0.6}) {
                const QPointF diamond[] = {{x - w, y}, {x, y + w / 2}, {x + w, y}, {x, y - w / 2}};
                painter.setBrush(kGridColour);
                painter.drawPolygon(diamond, 4);
            }
        }
    }
    painter.restore();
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
    const double outside = m_pad + m_framePen / 2;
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

void SheetPrinter::paintSheet(QPainter &painter, int sheet) const
{
    if (sheet < 0 || sheet >= m_sheetCount) return;
    paintGrid(painter);
    if (size_t(sheet) < m_sheets.size()) {
        const Glyphs &g = m_sheets[size_t(sheet)];
        QGlyphRun run;
        run.setRawFont(m_shaper->raw);
        for (const Glyphs::Run &r : g.runs) {
            painter.save();
            painter.setTransform(r.transform, true);
            painter.setPen(r.colour);
            run.setGlyphIndexes(r.glyphs);
            run.setPositions(r.positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
            painter.restore();
        }
        if (!g.fallbacks.empty()) {
            // Characters the mincho font lacks, in whatever font Qt finds for them.
            QFont font = sheetFont();
            font.setPixelSize(std::max(1, int(std::lround(m_fontPixels))));
            painter.save();
            painter.setFont(font);
            for (const Glyphs::Fallback &f : g.fallbacks) {
                painter.setPen(f.colour);
                painter.drawText(f.box, Qt::AlignCenter | Qt::TextSingleLine, f.text);
            }
            painter.restore();
        }
    }
    paintMargin(painter, sheet);
}

} // namespace tovi
