#include "sheetdrawing.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovi {
namespace {

// The characters' em in a cell: a little room is left to the cell's lines.
constexpr double kEmInCell = 0.82;
// The least room between a shared cell's mark and the ends of its share, in cells.
constexpr double kInkInsetCells = 0.06;
// How much of the strip between two lines a ruby's or a 傍点's em fills across.
constexpr double kStripFill = 0.92;
// How far a ruby may overhang onto a kana beside its base, in cells: half a base character.
constexpr double kOverhangCells = 0.5;

bool isKana(char16_t c)
{
    return (c >= 0x3041 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF && c != u'・');
}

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

// Whether the run of half-width characters around position is longer than two: such a run is
// turned in 縦書き. At most three characters are looked at on either side, within [lo, hi)
// (a 縦中横 run beside it is a cell of its own).
bool inLongLatinRun(QStringView text, int position, int lo = 0, int hi = std::numeric_limits<int>::max())
{
    hi = std::min(hi, int(text.size()));
    int n = 1;
    for (int i = position - 1; i >= lo && n <= 2 && isLatin(text.at(i).unicode()); --i)
        ++n;
    for (int i = position + 1; i < hi && n <= 2 && isLatin(text.at(i).unicode()); ++i)
        ++n;
    return n > 2;
}

// The characters each of a cluster's glyphs stands for: one code point each in turn, the last
// glyph the rest (a ligature's single glyph all of them); glyphs beyond the characters none.
QList<QString> shareOfCluster(QStringView chars, qsizetype glyphs)
{
    QList<QString> out;
    qsizetype at = 0;
    for (qsizetype g = 0; g < glyphs; ++g) {
        if (g + 1 == glyphs) {
            out.append(chars.sliced(std::min(at, chars.size())).toString());
            break;
        }
        const qsizetype n = at + 1 < chars.size() && chars[at].isHighSurrogate() && chars[at + 1].isLowSurrogate() ? 2 : 1;
        out.append(chars.mid(at, at < chars.size() ? n : 0).toString());
        at = std::min(at + n, chars.size());
    }
    return out;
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

// ---- annotations -------------------------------------------------------------------------

SheetAnnotations SheetAnnotations::of(const QTextBlock &block)
{
    return {annotation::rubiesOf(block), annotation::uprightRunsOf(block), annotation::emphasisRunsOf(block)};
}

namespace {

// A run [start, start + size) after `length` characters were put in at `at`.
void moveForInsertion(int &start, int &size, int at, int length)
{
    if (start >= at) start += length;
    else if (start + size > at) size += length;
}

} // namespace

void SheetAnnotations::makeRoom(QList<annotation::Run> &runs, int at, int length)
{
    for (annotation::Run &r : runs)
        moveForInsertion(r.start, r.length, at, length);
}

void SheetAnnotations::makeRoom(int at, int length)
{
    auto move = [&](int &start, int &size) { moveForInsertion(start, size, at, length); };
    for (annotation::Ruby &r : rubies) {
        const bool inside = r.start < at && r.start + r.length > at;
        move(r.start, r.length);
        // A mono ruby's readings stay one to a base character: the new ones have none.
        if (inside && r.mono) {
            r.mono = false;
            r.reading = r.readings.join(QString());
        }
    }
    makeRoom(upright, at, length);
    for (annotation::EmphasisRun &r : emphasis)
        move(r.start, r.length);
}

// ---- colours ------------------------------------------------------------------------------

SheetColours::SheetColours(const QTextBlock &block, int from, int to)
{
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int start = f.position() - block.position();
        const int end = start + f.length();
        if (end <= from) continue;
        if (start >= to && start > from) break;
        const QBrush b = f.charFormat().foreground();
        m_stretches.push_back({end, b.style() == Qt::NoBrush ? QColor(Qt::black) : b.color()});
    }
}

QColor SheetColours::at(int position)
{
    // A position before the one last asked for starts over.
    if (m_next > 0 && m_next <= m_stretches.size() && m_stretches[m_next - 1].end > position) m_next = 0;
    while (m_next < m_stretches.size() && m_stretches[m_next].end <= position)
        ++m_next;
    return m_next < m_stretches.size() ? m_stretches[m_next].colour : QColor(Qt::black);
}

// ---- geometry ---------------------------------------------------------------------------

QSizeF SheetGeometry::gridCells(SheetSize size, bool vertical)
{
    const bool fold = size.rows == 20;
    const double across = size.rows + (size.rows - 1) * kGapCells + (fold ? kFoldCells - kGapCells : 0);
    return vertical ? QSizeF(across, size.columns) : QSizeF(size.columns, across);
}

QRectF SheetGeometry::gridRect() const
{
    const QSizeF cells = gridCells(size, vertical);
    return QRectF(origin, QSizeF(cells.width() * cell, cells.height() * cell));
}

QRectF SheetGeometry::cellRect(int line, int column) const
{
    const double along = column * cell;
    const double across = line * (cell + gap()) + (fold() > 0 && line >= size.rows / 2 ? fold() - gap() : 0);
    if (vertical) return QRectF(gridRect().right() - across - cell, origin.y() + along, cell, cell);
    return QRectF(origin.x() + along, origin.y() + across, cell, cell);
}

QRectF SheetGeometry::ownPart(const QRectF &cell, bool hanging) const
{
    if (!hanging) return cell;
    return vertical ? cell.adjusted(0, cell.height() / 2, 0, 0) : cell.adjusted(cell.width() / 2, 0, 0, 0);
}

QColor sheetGridColour()
{
    return QColor(132, 186, 150);
}

void paintSheetGrid(QPainter &painter, const SheetGeometry &g, const SheetPens &pens, const QColor &colour)
{
    const int rows = g.size.rows;
    const int columns = g.size.columns;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, pens.line));
    QList<QLineF> lines;
    lines.reserve((rows + 1) * (columns + 3));
    for (int line = 0; line < rows; ++line) {
        const QRectF whole = g.cellRect(line, 0).united(g.cellRect(line, columns - 1));
        // The line's two long sides, and a divider between each two cells.
        if (g.vertical) {
            lines << QLineF(whole.topLeft(), whole.bottomLeft()) << QLineF(whole.topRight(), whole.bottomRight());
            for (int c = 0; c <= columns; ++c) {
                const double y = whole.top() + c * g.cell;
                lines << QLineF(whole.left(), y, whole.right(), y);
            }
        } else {
            lines << QLineF(whole.topLeft(), whole.topRight()) << QLineF(whole.bottomLeft(), whole.bottomRight());
            for (int c = 0; c <= columns; ++c) {
                const double x = whole.left() + c * g.cell;
                lines << QLineF(x, whole.top(), x, whole.bottom());
            }
        }
    }
    painter.drawLines(lines);
    // The frame around it all, a little heavier.
    const QRectF grid = g.gridRect();
    painter.setPen(QPen(colour, pens.frame));
    painter.drawRect(grid.adjusted(-pens.pad, -pens.pad, pens.pad, pens.pad));
    if (g.fold() > 0) {
        // The fold: the band between the two halves, with a mark at each end.
        const QRectF before = g.cellRect(rows / 2 - 1, 0);
        const QRectF after = g.cellRect(rows / 2, 0);
        painter.setPen(QPen(colour, pens.line));
        painter.setBrush(colour);
        const double w = g.fold() / 2 - g.gap();
        if (g.vertical) {
            const double x = (before.left() + after.right()) / 2;
            for (double y : {grid.top() + g.cell * 0.6, grid.bottom() - g.cell * 0.6}) {
                const QPointF diamond[] = {{x, y - w}, {x + w / 2, y}, {x, y + w}, {x - w / 2, y}};
                painter.drawPolygon(diamond, 4);
            }
        } else {
            const double y = (before.bottom() + after.top()) / 2;
            for (double x : {grid.left() + g.cell * 0.6, grid.right() - g.cell * 0.6}) {
                const QPointF diamond[] = {{x - w, y}, {x, y + w / 2}, {x + w, y}, {x, y - w / 2}};
                painter.drawPolygon(diamond, 4);
            }
        }
    }
    painter.restore();
}

// ---- glyphs -------------------------------------------------------------------------------

struct SheetGlyphs::Shaper {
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
        const Shaped ref = shape(u"国", 0, 1, true);
        if (!ref.pos.empty() && ref.pos[0].y_offset != 0) emTop = -ref.pos[0].y_offset;
        else emTop = raw.ascent() / std::max(raw.pixelSize(), 1.0) * upem;
    }
    ~Shaper()
    {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
    }

    // [from, to) of text, the rest as context; clusters are positions in text.
    Shaped shape(QStringView text, int from, int to, bool vertical)
    {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), uint(from),
                            to - from);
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

void SheetGlyphs::Output::addUpright(const QColor &colour, const QList<quint32> &glyphs,
                                     const QList<QPointF> &positions)
{
    for (Run &r : runs) {
        if (r.colour == colour && r.transform.isIdentity()) {
            r.glyphs.append(glyphs);
            r.positions.append(positions);
            return;
        }
    }
    runs.push_back({colour, {}, glyphs, positions});
}

void SheetGlyphs::Output::add(const QColor &colour, const QTransform &transform, const QList<quint32> &glyphs,
                              const QList<QPointF> &positions)
{
    if (transform.isIdentity()) return addUpright(colour, glyphs, positions);
    for (Run &r : runs) {
        if (r.colour == colour && r.transform == transform) {
            r.glyphs.append(glyphs);
            r.positions.append(positions);
            return;
        }
    }
    runs.push_back({colour, transform, glyphs, positions});
}

SheetGlyphs::SheetGlyphs() : m_shaper(std::make_unique<Shaper>()) {}
SheetGlyphs::~SheetGlyphs() = default;

void SheetGlyphs::setGeometry(const SheetGeometry &geometry)
{
    m_geometry = geometry;
    m_fontPixels = geometry.cell * kEmInCell;
    if (m_fontPixels > 0) m_shaper->raw.setPixelSize(m_fontPixels);
}

const QRawFont &SheetGlyphs::font() const
{
    return m_shaper->raw;
}

double SheetGlyphs::fontPixels() const
{
    return m_fontPixels;
}

void SheetGlyphs::place(QStringView text, int from, int to, const QList<SheetCell> &cells,
                        const std::function<QRectF(const SheetCell &)> &boxOf,
                        const std::function<QColor(int)> &colourAt,
                        const std::function<Output &(const SheetCell &)> &outputOf,
                        const SheetAnnotations *annotations)
{
    if (cells.isEmpty() || m_fontPixels <= 0) return;
    Shaper &shaper = *m_shaper;
    const bool vertical = m_geometry.vertical;
    const double cellSide = m_geometry.cell;
    const double k = m_fontPixels / shaper.upem; // font units to device pixels
    const double emTop = shaper.emTop * k;
    const double emInset = (cellSide - m_fontPixels) / 2;
    const double inset = cellSide * kInkInsetCells;

    // Where glyphs drawn through `local` have to move (and shrink, when too long) so that their
    // ink lies inside slot along the line, a little way from its ends; identity when it does.
    auto fitInto = [&](const QRectF &slot, const QList<quint32> &glyphs, const QList<QPointF> &positions,
                       const QTransform &local) {
        QRectF ink;
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            ink |= shaper.raw.boundingRect(glyphs[i]).translated(positions[i]);
        ink = local.mapRect(ink);
        QTransform move;
        if (ink.isEmpty()) return move;
        const double lo = vertical ? ink.top() : ink.left();
        const double hi = vertical ? ink.bottom() : ink.right();
        const double first = (vertical ? slot.top() : slot.left()) + inset;
        const double last = (vertical ? slot.bottom() : slot.right()) - inset;
        const double room = std::max(last - first, 0.0);
        const double scale = hi - lo > room ? room / (hi - lo) : 1.0;
        const double middle = (lo + hi) / 2;
        const double half = (hi - lo) * scale / 2;
        const double at = std::clamp(middle, first + half, std::max(last - half, first + half));
        if (scale == 1.0 && at == middle) return move;
        const QPointF pivot = ink.center();
        const QPointF along = vertical ? QPointF(0, at - middle) : QPointF(at - middle, 0);
        move.translate(pivot.x() + along.x(), pivot.y() + along.y());
        move.scale(scale, scale);
        move.translate(-pivot.x(), -pivot.y());
        return move;
    };

    // ---- annotations: ruby and 傍点 in the strip beside the cells -----------------------------
    const SheetAnnotations *notes = annotations && !annotations->isEmpty() ? annotations : nullptr;
    const double strip = m_geometry.gap();
    const double acrossEm = std::min(m_fontPixels / 2, strip * kStripFill);
    // The middle of the strip beside a cell's box: after the cell (right in 縦書き, above in
    // 横書き) or before it (left, below).
    auto stripMiddle = [&](const QRectF &box, bool after) {
        if (vertical) return after ? box.right() + strip / 2 : box.left() - strip / 2;
        return after ? box.top() - strip / 2 : box.bottom() + strip / 2;
    };
    auto inRuby = [&](int pos) {
        if (!notes) return false;
        auto it = std::upper_bound(notes->rubies.cbegin(), notes->rubies.cend(), pos,
                                   [](int p, const annotation::Ruby &r) { return p < r.start; });
        return it != notes->rubies.cbegin() && pos < std::prev(it)->start + std::prev(it)->length;
    };
    // A reading set along [lo, hi) of the line (device coordinates along it), beside box, with
    // room for `before` and `after` beyond its ends; align as annotation::Ruby has it.
    auto placeReading = [&](QStringView reading, double lo, double hi, double before, double after, int align,
                            const QRectF &box, const QColor &colour, Output &out) {
        if (reading.isEmpty()) return;
        const Shaped r = shaper.shape(reading, 0, int(reading.size()), vertical);
        std::vector<size_t> starts; // the first glyph of each character
        for (size_t i = 0; i < r.info.size(); ++i)
            if (i == 0 || r.info[i].cluster != r.info[i - 1].cluster) starts.push_back(i);
        const int n = int(starts.size());
        if (n == 0) return;
        starts.push_back(r.info.size());
        double pitch = cellSide / 2;
        const double base = hi - lo;
        double need = pitch * n;
        double start = lo, between = 0;
        if (need <= base) {
            const double spare = base - need;
            switch (align) {
            case 1: // distributed, no room at the ends
                if (n > 1) between = spare / (n - 1);
                else start = lo + spare / 2;
                break;
            case 2: // distributed, half the room between two characters at each end
                between = spare / n;
                start = lo + between / 2;
                break;
            case 3:
                break;
            case 4:
                start = lo + spare;
                break;
            default:
                start = lo + spare / 2;
            }
        } else {
            // Centred, overhanging as far as the characters beside the base allow; the rest
            // of what does not fit squeezes the ruby.
            const double excess = need - base;
            double b = std::min(before, excess / 2), a = std::min(after, excess / 2);
            double rest = excess - a - b;
            const double more = std::min(rest, before - b);
            b += more;
            rest -= more;
            a += std::min(rest, after - a);
            start = lo - b;
            pitch = std::min(pitch, (base + a + b) / n);
            need = pitch * n;
        }
        const double alongEm = m_fontPixels * pitch / cellSide;
        const double sAlong = alongEm / m_fontPixels, sAcross = acrossEm / m_fontPixels;
        const QTransform scale = vertical ? QTransform::fromScale(sAcross, sAlong) : QTransform::fromScale(sAlong, sAcross);
        const double middle = stripMiddle(box, true);
        QList<quint32> gl;
        QList<QPointF> pos;
        for (int c = 0; c < n; ++c) {
            const double centre = start + pitch * (c + 0.5) + between * c;
            if (vertical) {
                double penY = (centre - alongEm / 2) / sAlong;
                const double penX = middle / sAcross;
                for (size_t i = starts[size_t(c)]; i < starts[size_t(c) + 1]; ++i) {
                    gl.append(r.info[i].codepoint);
                    pos.append(QPointF(penX + r.pos[i].x_offset * k, penY - r.pos[i].y_offset * k));
                    penY -= r.pos[i].y_advance * k;
                }
            } else {
                double width = 0;
                for (size_t i = starts[size_t(c)]; i < starts[size_t(c) + 1]; ++i)
                    width += r.pos[i].x_advance * k;
                double x = centre / sAlong - width / 2;
                const double baseline = (middle - acrossEm / 2) / sAcross + emTop;
                for (size_t i = starts[size_t(c)]; i < starts[size_t(c) + 1]; ++i) {
                    gl.append(r.info[i].codepoint);
                    pos.append(QPointF(x + r.pos[i].x_offset * k, baseline - r.pos[i].y_offset * k));
                    x += r.pos[i].x_advance * k;
                }
            }
        }
        out.add(colour, scale, gl, pos);
    };
    // The ruby over the base cells [ci, cj) of one line, the cells of ruby `ruby`'s base there.
    auto placeRuby = [&](const annotation::Ruby &ruby, qsizetype ci, qsizetype cj, const QColor &colour,
                         Output &out) {
        const SheetCell &firstCell = cells[ci];
        const SheetCell &lastCell = cells[cj - 1];
        const QRectF firstBox = boxOf(firstCell), lastBox = boxOf(lastCell);
        if (firstBox.isEmpty() || lastBox.isEmpty()) return;
        // What lies beside the base on its line: a kana without ruby of its own lets the ruby
        // overhang onto it.
        auto overhang = [&](qsizetype i) {
            if (i < 0 || i >= cells.size() || cells[i].line != firstCell.line || cells[i].hanging) return 0.0;
            const int at = cells[i].start;
            return isKana(text.at(at).unicode()) && !inRuby(at) ? cellSide * kOverhangCells : 0.0;
        };
        const double lo = vertical ? firstBox.top() : firstBox.left();
        const double hi = vertical ? lastBox.bottom() : lastBox.right();
        const bool mono = ruby.mono && ruby.readings.size() == ruby.length;
        if (mono) {
            for (qsizetype i = ci; i < cj; ++i) {
                const QRectF box = boxOf(cells[i]);
                QString reading;
                for (int p = cells[i].start; p < cells[i].start + cells[i].length; ++p)
                    if (p >= ruby.start && p < ruby.start + ruby.length) reading += ruby.readings[p - ruby.start];
                const double a = vertical ? box.top() : box.left();
                const double b = vertical ? box.bottom() : box.right();
                placeReading(reading, a, b, i == ci ? overhang(i - 1) : 0, i + 1 == cj ? overhang(cj) : 0, 0, box,
                             colour, out);
            }
            return;
        }
        // A base broken over lines: each part takes its share of the reading.
        const QString reading = ruby.mono ? ruby.readings.join(QString()) : ruby.reading;
        const int length = std::max(ruby.length, 1);
        const int a = std::clamp(firstCell.start, ruby.start, ruby.start + ruby.length) - ruby.start;
        const int b = std::clamp(lastCell.start + lastCell.length, ruby.start, ruby.start + ruby.length) - ruby.start;
        const qsizetype r0 = qsizetype(std::lround(double(reading.size()) * a / length));
        const qsizetype r1 = qsizetype(std::lround(double(reading.size()) * b / length));
        placeReading(QStringView(reading).mid(r0, r1 - r0), lo, hi, overhang(ci - 1), overhang(cj), ruby.align,
                     firstBox, colour, out);
    };
    // The 傍点 marks' glyphs, shaped once each.
    struct Mark {
        quint32 glyph = 0;
        QPointF ink; // the middle of its ink from its origin, at the font's size
        double scale = 0; // half the base's size, or less where its ink would not fit the strip
        bool shaped = false;
    };
    Mark marks[5];
    auto placeMark = [&](annotation::Emphasis kind, const QRectF &box, bool hasRuby, const QColor &colour,
                         Output &out) {
        Mark &m = marks[std::clamp(int(kind), 0, 4)];
        if (!m.shaped) {
            m.shaped = true;
            const QString glyph = annotation::emphasisGlyph(kind);
            const Shaped g = shaper.shape(glyph, 0, int(glyph.size()), vertical);
            if (!g.info.empty()) {
                m.glyph = g.info[0].codepoint;
                const QRectF ink = shaper.raw.boundingRect(m.glyph);
                m.ink = ink.center();
                const double inkAcross = vertical ? ink.width() : ink.height();
                m.scale = inkAcross > 0 ? std::min(0.5, strip * kStripFill / inkAcross) : 0.5;
            }
        }
        if (m.glyph == 0) return;
        const bool after = (kind != annotation::Emphasis::UnderDot) != hasRuby;
        const double s = m.scale;
        const double across = stripMiddle(box, after);
        const QPointF target = vertical ? QPointF(across, box.center().y()) : QPointF(box.center().x(), across);
        out.add(colour, QTransform::fromScale(s, s), {m.glyph}, {target / s - m.ink});
    };
    qsizetype nextRuby = 0, nextEmphasis = 0, nextUpright = 0;

    from = std::clamp(from, 0, int(text.size()));
    to = std::clamp(to, from, int(text.size()));
    const Shaped shaped = shaper.shape(text, from, to, vertical);
    size_t gi = 0;
    std::vector<size_t> clusters;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (qsizetype ci = 0; ci < cells.size(); ++ci) {
        const SheetCell &cell = cells[ci];
        const char16_t first = text.at(cell.start).unicode();
        const int end = cell.start + cell.length;
        // The glyphs of the cell's characters.
        while (gi < shaped.info.size() && int(shaped.info[gi].cluster) < cell.start)
            ++gi;
        const size_t g0 = gi;
        while (gi < shaped.info.size() && int(shaped.info[gi].cluster) < end)
            ++gi;
        // A blank draws nothing, but the text keeps its full-width and half-width spaces.
        if (isBlank(first) && !(m_keepsText && (first == u'　' || first == u' '))) continue;
        const QRectF box = boxOf(cell);
        if (box.isEmpty()) continue;
        Output &out = outputOf(cell);
        const QColor colour = colourAt(cell.start);
        bool upright = false;
        int latinFrom = 0, latinTo = std::numeric_limits<int>::max();
        if (notes) {
            // Rubies and runs are in order, as the cells are.
            const auto &rubies = notes->rubies;
            while (nextRuby < rubies.size() && rubies[nextRuby].start + rubies[nextRuby].length <= cell.start)
                ++nextRuby;
            bool hasRuby = false;
            if (nextRuby < rubies.size() && rubies[nextRuby].start < end && !cell.hanging) {
                const annotation::Ruby &ruby = rubies[nextRuby];
                hasRuby = true;
                const bool starts = ci == 0 || cells[ci - 1].line != cell.line ||
                                    cells[ci - 1].start + cells[ci - 1].length <= ruby.start;
                if (starts) {
                    qsizetype cj = ci + 1;
                    while (cj < cells.size() && cells[cj].line == cell.line && !cells[cj].hanging &&
                           cells[cj].start < ruby.start + ruby.length)
                        ++cj;
                    placeRuby(ruby, ci, cj, colour, out);
                }
            }
            const auto &marked = notes->emphasis;
            while (nextEmphasis < marked.size() && marked[nextEmphasis].start + marked[nextEmphasis].length <= cell.start)
                ++nextEmphasis;
            if (nextEmphasis < marked.size() && marked[nextEmphasis].start <= cell.start && !cell.hanging)
                placeMark(marked[nextEmphasis].kind, box, hasRuby, colour, out);
            const auto &runs = notes->upright;
            while (nextUpright < runs.size() && runs[nextUpright].start + runs[nextUpright].length <= cell.start)
                ++nextUpright;
            upright = nextUpright < runs.size() && runs[nextUpright].start == cell.start &&
                      cell.length >= runs[nextUpright].length;
            // The half-width text around the cell stops at the 縦中横 runs beside it.
            latinFrom = nextUpright > 0 ? runs[nextUpright - 1].start + runs[nextUpright - 1].length : 0;
            latinTo = nextUpright < runs.size() && runs[nextUpright].start >= end ? runs[nextUpright].start
                                                                                  : std::numeric_limits<int>::max();
        }
        const double lead = cell.hanging ? cellSide / 2 : 0;
        const QRectF own = m_geometry.ownPart(box, cell.hanging);
        bool missing = false;
        for (size_t i = g0; i < gi; ++i)
            missing = missing || shaped.info[i].codepoint == 0;
        if (missing || g0 == gi) {
            out.fallbacks.push_back({colour, own, text.mid(cell.start, cell.length).toString()});
            continue;
        }

        if (isLatin(first) || upright) {
            // Half-width text is shaped on its own, left to right, and so is a 縦中横 cell.
            const Shaped latin = shaper.shape(text, cell.start, end, false);
            double width = 0;
            for (const hb_glyph_position_t &p : latin.pos)
                width += p.x_advance * k;
            const bool turned = vertical && !upright && inLongLatinRun(text, cell.start, latinFrom, latinTo);
            Run run{colour, {}, {}, {}};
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
            if (!m_keepsText) {
                out.runs.push_back(std::move(run));
                continue;
            }
            for (size_t i = 0; i < latin.info.size();) {
                size_t j = i + 1;
                while (j < latin.info.size() && latin.info[j].cluster == latin.info[i].cluster) ++j;
                const int from = int(latin.info[i].cluster);
                const int until = j < latin.info.size() ? int(latin.info[j].cluster) : end;
                const QList<QString> texts = shareOfCluster(text.mid(from, until - from), qsizetype(j - i));
                for (size_t g = i; g < j; ++g) {
                    TextGlyph t;
                    t.glyph = run.glyphs[qsizetype(g)];
                    t.origin = run.positions[qsizetype(g)];
                    t.transform = run.transform;
                    t.colour = colour;
                    t.text = texts[qsizetype(g - i)];
                    // Half a cell: a cell's two half-width characters then read as touching
                    // the cells beside them.
                    t.advance = int(std::lround(cellSide / k / 2));
                    out.text.push_back(std::move(t));
                }
                i = j;
            }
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
        const double share = (cellSide - lead) / double(count);
        const bool fit = cell.hanging || count > 1;
        for (size_t c = 0; c < count; ++c) {
            const size_t a = clusters[c], b = clusters[c + 1];
            const double start = lead + share * double(c);
            positions.clear();
            if (vertical) {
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
                double x = box.left() + start + (cellSide - std::min(width, m_fontPixels)) / 2;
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
                const QRectF slot = vertical ? QRectF(box.left(), box.top() + start, cellSide, share)
                                             : QRectF(box.left() + start, box.top(), share, cellSide);
                placed = fitInto(slot, glyphs, positions, {});
            }
            if (placed.type() == QTransform::TxTranslate) {
                // Moved only: the glyphs stay in the colour's one run.
                for (QPointF &p : positions)
                    p += QPointF(placed.dx(), placed.dy());
                placed.reset();
            }
            if (m_keepsText) {
                const int from = int(shaped.info[a].cluster);
                const int until = c + 1 < count ? int(shaped.info[clusters[c + 1]].cluster) : end;
                const QList<QString> texts = shareOfCluster(text.mid(from, until - from), qsizetype(b - a));
                for (size_t i = a; i < b; ++i) {
                    TextGlyph t;
                    t.glyph = shaped.info[i].codepoint;
                    t.origin = positions[qsizetype(i - a)];
                    t.transform = placed;
                    t.colour = colour;
                    t.text = texts[qsizetype(i - a)];
                    t.vertical = vertical;
                    t.offset = QPointF(-shaped.pos[i].x_offset, -shaped.pos[i].y_offset);
                    // Its share of the cell along the line (the whole cell for most), so that
                    // a line of cells reads as one run.
                    t.advance = int(std::lround(share / k));
                    out.text.push_back(std::move(t));
                }
            } else if (placed.isIdentity()) {
                out.addUpright(colour, glyphs, positions);
            } else {
                out.runs.push_back({colour, placed, glyphs, positions});
            }
        }
    }
}

hb_face_t *SheetGlyphs::face() const
{
    return m_shaper->face;
}

double SheetGlyphs::unitsPerEm() const
{
    return m_shaper->upem;
}

bool SheetGlyphs::hasGlyphOutlines() const
{
    hb_blob_t *glyf = hb_face_reference_table(m_shaper->face, HB_TAG('g', 'l', 'y', 'f'));
    const bool has = hb_blob_get_length(glyf) > 0;
    hb_blob_destroy(glyf);
    return has;
}

void SheetGlyphs::paint(QPainter &painter, const Output &output, Text text) const
{
    QGlyphRun run;
    run.setRawFont(m_shaper->raw);
    auto draw = [&](const QColor &colour, const QTransform &transform, const QList<quint32> &glyphs,
                    const QList<QPointF> &positions) {
        painter.save();
        painter.setTransform(transform, true);
        if (text == Text::Apart) {
            // Outlines: ink that no reader of the PDF takes for text.
            QPainterPath outline;
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                outline.addPath(m_shaper->raw.pathForGlyph(glyphs[i]).translated(positions[i]));
            painter.fillPath(outline, colour);
        } else {
            painter.setPen(colour);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        painter.restore();
    };
    for (const Run &r : output.runs)
        draw(r.colour, r.transform, r.glyphs, r.positions);
    if (text == Text::Drawn) {
        // The kept text in runs of one colour and transform.
        QList<quint32> glyphs;
        QList<QPointF> positions;
        for (size_t i = 0; i < output.text.size(); ++i) {
            const TextGlyph &t = output.text[i];
            glyphs.append(t.glyph);
            positions.append(t.origin);
            const bool last = i + 1 == output.text.size() || output.text[i + 1].colour != t.colour ||
                              output.text[i + 1].transform != t.transform;
            if (!last) continue;
            draw(t.colour, t.transform, glyphs, positions);
            glyphs.clear();
            positions.clear();
        }
    }
    if (output.fallbacks.empty()) return;
    // Characters the mincho font lacks, in whatever font Qt finds for them.
    QFont font = sheetFont();
    font.setPixelSize(std::max(1, int(std::lround(m_fontPixels))));
    painter.save();
    painter.setFont(font);
    for (const Fallback &f : output.fallbacks) {
        painter.setPen(f.colour);
        painter.drawText(f.box, Qt::AlignCenter | Qt::TextSingleLine, f.text);
    }
    painter.restore();
}

} // namespace tovi
