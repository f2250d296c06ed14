#include "sheetpdf.h"

#include "base/error.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <podofo/podofo.h>

#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tovi {
namespace {

using namespace PoDoFo;

hb_tag_t kTag(const char *t)
{
    return hb_tag_from_string(t, 4);
}

// How one font of the PDF shows a glyph: the text it maps back to and the metrics it is
// written with (font units). A glyph used two ways takes a second font.
struct Use {
    QString text;
    int advance = 0;
    QPoint offset; // vertical fonts: where the pen stands from the glyph's origin
    bool operator==(const Use &) const = default;
};

// A subset of the font: the glyphs' new indexes and the font program.
struct Subset {
    QByteArray program;
    std::map<quint32, quint32> index; // old glyph → new
    bool trueType = false;
};

// One Type0 font of the PDF: vertical (Identity-V) or horizontal, with its own subset of the
// font, whose glyph indexes are its CIDs.
struct Font {
    bool vertical = false;
    std::map<quint32, Use> glyphs; // by the font's own glyph index
    Subset subset;
    PdfObject *object = nullptr;
    std::string name; // its resource name

    // The uses by CID, in order.
    std::map<quint32, const Use *> byCid() const
    {
        std::map<quint32, const Use *> out;
        for (const auto &[glyph, use] : glyphs)
            if (const auto it = subset.index.find(glyph); it != subset.index.end()) out.emplace(it->second, &use);
        return out;
    }
};

class Fonts {
public:
    // The font of fonts that shows glyph (the subset's index) as use, adding one when none does.
    int fontFor(bool vertical, quint32 glyph, const Use &use)
    {
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            Font &f = m_fonts[i];
            if (f.vertical != vertical) continue;
            auto it = f.glyphs.find(glyph);
            if (it == f.glyphs.end()) {
                f.glyphs.emplace(glyph, use);
                return int(i);
            }
            if (it->second == use) return int(i);
        }
        Font f;
        f.vertical = vertical;
        f.glyphs.emplace(glyph, use);
        f.name = (vertical ? "TvV" : "TvH") + std::to_string(m_fonts.size());
        m_fonts.push_back(std::move(f));
        return int(m_fonts.size() - 1);
    }
    std::vector<Font> &all() { return m_fonts; }

private:
    std::vector<Font> m_fonts;
};

// A number as a content stream writes it: three decimals at most, no trailing zeros.
std::string number(double v)
{
    if (std::abs(v) < 0.0005) return "0";
    char buf[32];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    if (error != std::errc()) return "0";
    std::string s(buf, end);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string hex4(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

// The font as one blob-backed face. The face the glyphs were shaped with hands out its tables
// through a callback, one copy each, which the subsetter does not keep alive while it works;
// put into a font file of their own, the tables live as long as the face.
hb_face_t *wholeFace(hb_face_t *face)
{
    static const char *const kTables[] = {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap", "name", "post",
                                          "OS/2", "cvt ", "fpgm", "prep", "gasp", "CFF ", "CFF2", "VORG", "vhea",
                                          "vmtx"};
    hb_face_t *builder = hb_face_builder_create();
    for (const char *tag : kTables) {
        hb_blob_t *table = hb_face_reference_table(face, kTag(tag));
        if (hb_blob_get_length(table) > 0) hb_face_builder_add_table(builder, kTag(tag), table);
        hb_blob_destroy(table);
    }
    hb_blob_t *file = hb_face_reference_blob(builder);
    hb_face_destroy(builder);
    hb_face_t *whole = hb_face_create(file, 0);
    hb_blob_destroy(file);
    hb_face_set_upem(whole, hb_face_get_upem(face));
    return whole;
}

Subset subsetOf(hb_face_t *face, const std::vector<quint32> &glyphs)
{
    Subset out;
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input) return out;
    hb_set_t *set = hb_subset_input_glyph_set(input);
    for (quint32 g : glyphs) hb_set_add(set, g);
    // A PDF shows glyphs by index: the layout tables and the character map are no use to it.
    hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *t : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "vhea", "vmtx", "VORG", "kern", "DSIG"})
        hb_set_add(drop, kTag(t));
    hb_subset_plan_t *plan = hb_subset_plan_create_or_fail(face, input);
    hb_subset_input_destroy(input);
    if (!plan) return out;
    const hb_map_t *map = hb_subset_plan_old_to_new_glyph_mapping(plan);
    for (quint32 g : glyphs) {
        const hb_codepoint_t n = hb_map_get(map, g);
        if (n != HB_MAP_VALUE_INVALID) out.index[g] = n;
    }
    hb_face_t *subset = hb_subset_plan_execute_or_fail(plan);
    hb_subset_plan_destroy(plan);
    if (!subset) return out;
    hb_blob_t *blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    out.program = QByteArray(data, int(length));
    hb_blob_destroy(blob);
    hb_blob_t *glyf = hb_face_reference_table(subset, kTag("glyf"));
    out.trueType = hb_blob_get_length(glyf) > 0;
    hb_blob_destroy(glyf);
    hb_face_destroy(subset);
    return out;
}

quint16 read16(const QByteArray &b, qsizetype at)
{
    return at + 1 < b.size() ? quint16((uchar(b[at]) << 8) | uchar(b[at + 1])) : 0;
}

void write16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

QByteArray tableOf(hb_face_t *face, hb_tag_t tag)
{
    hb_blob_t *blob = hb_face_reference_table(face, tag);
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    QByteArray out(data, qsizetype(length));
    hb_blob_destroy(blob);
    return out;
}

// The program with the horizontal advances of some glyphs (new index → font units) set: a
// reader that measures text by the font program's own advances (MuPDF) then sees a line of
// cells as touching, as the PDF's widths say. hmtx is written out in full, one advance per
// glyph; the rest of the font is as the subsetter made it, HarfBuzz writing the table directory.
QByteArray withAdvances(const QByteArray &program, const std::map<quint32, int> &advances)
{
    if (advances.empty()) return program;
    hb_blob_t *blob = hb_blob_create(program.constData(), unsigned(program.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    QByteArray hhea = tableOf(face, kTag("hhea")), hmtx = tableOf(face, kTag("hmtx")), maxp = tableOf(face, kTag("maxp"));
    const int glyphs = read16(maxp, 4), longs = read16(hhea, 34);
    QByteArray out = program;
    if (hhea.size() >= 36 && longs > 0 && glyphs >= longs && hmtx.size() >= 4 * longs + 2 * (glyphs - longs)) {
        QByteArray metrics(4 * glyphs, '\0');
        quint16 widest = 0;
        for (int g = 0; g < glyphs; ++g) {
            quint16 advance = read16(hmtx, 4 * std::min(g, longs - 1));
            const quint16 lsb = g < longs ? read16(hmtx, 4 * g + 2) : read16(hmtx, 4 * longs + 2 * (g - longs));
            if (const auto it = advances.find(quint32(g)); it != advances.end()) advance = quint16(std::clamp(it->second, 0, 0xFFFF));
            write16(metrics, 4 * g, advance);
            write16(metrics, 4 * g + 2, lsb);
            widest = std::max(widest, advance);
        }
        write16(hhea, 10, widest);
        write16(hhea, 34, quint16(glyphs));
        hb_face_t *builder = hb_face_builder_create();
        hb_tag_t tags[64];
        unsigned count = 64;
        hb_face_get_table_tags(face, 0, &count, tags);
        for (unsigned i = 0; i < count; ++i) {
            const QByteArray *replaced = tags[i] == kTag("hmtx") ? &metrics : tags[i] == kTag("hhea") ? &hhea : nullptr;
            hb_blob_t *table = replaced ? hb_blob_create(replaced->constData(), unsigned(replaced->size()),
                                                         HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr)
                                        : hb_face_reference_table(face, tags[i]);
            hb_face_builder_add_table(builder, tags[i], table);
            hb_blob_destroy(table);
        }
        hb_blob_t *built = hb_face_reference_blob(builder);
        unsigned length = 0;
        const char *data = hb_blob_get_data(built, &length);
        if (length > 0) out = QByteArray(data, qsizetype(length));
        hb_blob_destroy(built);
        hb_face_destroy(builder);
    }
    hb_face_destroy(face);
    return out;
}

std::string postScriptName(hb_face_t *face)
{
    char buf[128];
    unsigned size = sizeof buf;
    if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buf) == 0) return "Mincho";
    std::string name(buf);
    // A PDF name of letters, digits and hyphens.
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uchar(c)) && c != '-'; }),
               name.end());
    return name.empty() ? "Mincho" : name;
}

// Six capitals that tell this subset from another of the same font.
std::string subsetTag(const std::vector<quint32> &glyphs)
{
    quint32 h = 2166136261u;
    for (quint32 g : glyphs) h = (h ^ g) * 16777619u;
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + h % 26);
        h /= 26;
    }
    return tag;
}

std::string toUnicode(const Font &f)
{
    std::vector<std::pair<quint32, QString>> entries;
    for (const auto &[cid, use] : f.byCid())
        if (!use->text.isEmpty()) entries.emplace_back(cid, use->text);
    std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        s += std::to_string(n) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            s += '<' + hex4(entries[j].first) + "> <";
            for (QChar c : entries[j].second) s += hex4(c.unicode());
            s += ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}

PdfObject *streamObject(PdfVecObjects &objects, const std::string &data)
{
    PdfObject *o = objects.CreateObject();
    o->GetStream()->Set(data.data(), pdf_long(data.size()));
    return o;
}

// The Type0 font over the shared descriptor: W (horizontal advances) or W2 (vertical
// advances and pen offsets), in thousandths of the em.
PdfObject *writeFont(PdfVecObjects &objects, const Font &f, const std::string &baseFont, PdfObject *descriptor,
                     bool trueType, double upem)
{
    auto scaled = [&](double v) { return pdf_int64(std::lround(v * 1000.0 / upem)); };
    PdfArray widths;
    const std::map<quint32, const Use *> uses = f.byCid();
    for (auto it = uses.begin(); it != uses.end();) {
        // Consecutive glyphs in one list.
        PdfArray run;
        const quint32 first = it->first;
        quint32 next = first;
        for (; it != uses.end() && it->first == next; ++it, ++next) {
            const Use &u = *it->second;
            if (f.vertical) {
                run.push_back(PdfObject(-scaled(u.advance)));
                run.push_back(PdfObject(scaled(u.offset.x())));
                run.push_back(PdfObject(scaled(u.offset.y())));
            } else {
                run.push_back(PdfObject(scaled(u.advance)));
            }
        }
        widths.push_back(PdfObject(pdf_int64(first)));
        widths.push_back(PdfObject(run));
    }
    PdfObject *cid = objects.CreateObject("Font");
    PdfDictionary &d = cid->GetDictionary();
    d.AddKey(PdfName("Subtype"), PdfName(trueType ? "CIDFontType2" : "CIDFontType0"));
    d.AddKey(PdfName("BaseFont"), PdfName(baseFont));
    PdfDictionary info;
    info.AddKey(PdfName("Registry"), PdfString("Adobe"));
    info.AddKey(PdfName("Ordering"), PdfString("Identity"));
    info.AddKey(PdfName("Supplement"), PdfObject(pdf_int64(0)));
    d.AddKey(PdfName("CIDSystemInfo"), info);
    d.AddKey(PdfName("FontDescriptor"), descriptor->Reference());
    if (trueType) d.AddKey(PdfName("CIDToGIDMap"), PdfName("Identity"));
    d.AddKey(PdfName(f.vertical ? "W2" : "W"), widths);
    // A vertical font's glyphs all take a cell down the column; readers that measure a column's
    // characters by their widths (poppler) see them touch, as they do along the column.
    if (f.vertical && !f.glyphs.empty()) d.AddKey(PdfName("DW"), PdfObject(scaled(f.glyphs.begin()->second.advance)));

    PdfObject *type0 = objects.CreateObject("Font");
    PdfDictionary &t = type0->GetDictionary();
    t.AddKey(PdfName("Subtype"), PdfName("Type0"));
    t.AddKey(PdfName("BaseFont"), PdfName(baseFont));
    t.AddKey(PdfName("Encoding"), PdfName(f.vertical ? "Identity-V" : "Identity-H"));
    PdfArray descendants;
    descendants.push_back(cid->Reference());
    t.AddKey(PdfName("DescendantFonts"), descendants);
    t.AddKey(PdfName("ToUnicode"), streamObject(objects, toUnicode(f))->Reference());
    return type0;
}

PdfObject *writeDescriptor(PdfVecObjects &objects, hb_face_t *face, const Subset &subset, const std::string &baseFont,
                           double upem)
{
    hb_font_t *font = hb_font_create(face);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font, &extents);
    hb_font_destroy(font);
    // The bounding box from the head table: xMin, yMin, xMax, yMax at bytes 36 to 43.
    qint16 box[4] = {0, qint16(extents.descender), qint16(upem), qint16(extents.ascender)};
    hb_blob_t *head = hb_face_reference_table(face, kTag("head"));
    unsigned length = 0;
    const auto *h = reinterpret_cast<const uchar *>(hb_blob_get_data(head, &length));
    if (length >= 44)
        for (int i = 0; i < 4; ++i) box[i] = qint16((h[36 + 2 * i] << 8) | h[37 + 2 * i]);
    hb_blob_destroy(head);
    auto scaled = [&](double v) { return pdf_int64(std::lround(v * 1000.0 / upem)); };

    PdfObject *file = objects.CreateObject();
    file->GetStream()->Set(subset.program.constData(), pdf_long(subset.program.size()));
    if (subset.trueType) file->GetDictionary().AddKey(PdfName("Length1"), PdfObject(pdf_int64(subset.program.size())));
    else file->GetDictionary().AddKey(PdfName("Subtype"), PdfName("OpenType"));

    PdfObject *descriptor = objects.CreateObject("FontDescriptor");
    PdfDictionary &d = descriptor->GetDictionary();
    d.AddKey(PdfName("FontName"), PdfName(baseFont));
    d.AddKey(PdfName("Flags"), PdfObject(pdf_int64(4))); // symbolic: the glyphs are by index
    PdfArray bbox;
    for (qint16 v : box) bbox.push_back(PdfObject(scaled(v)));
    d.AddKey(PdfName("FontBBox"), bbox);
    d.AddKey(PdfName("ItalicAngle"), PdfObject(pdf_int64(0)));
    d.AddKey(PdfName("Ascent"), PdfObject(scaled(extents.ascender)));
    d.AddKey(PdfName("Descent"), PdfObject(scaled(extents.descender)));
    d.AddKey(PdfName("CapHeight"), PdfObject(scaled(extents.ascender)));
    d.AddKey(PdfName("StemV"), PdfObject(pdf_int64(80)));
    d.AddKey(PdfName(subset.trueType ? "FontFile2" : "FontFile3"), file->Reference());
    return descriptor;
}

PdfObject *resolved(PdfVecObjects &objects, PdfObject *o)
{
    while (o && o->IsReference()) o = objects.GetObject(o->GetReference());
    return o;
}

// One page's text: BT ... ET, glyphs of a line in one TJ where they follow each other.
class PageText {
public:
    PageText(const SheetPdfText &in, double pageHeight, double upem) : m_in(in), m_height(pageHeight), m_upem(upem) {}

    void add(const SheetGlyphs::TextGlyph &t, const Font &font, quint32 cid, int advance)
    {
        const double k = m_in.fontPixels / m_upem;
        // The pen: the vertical origin of a glyph set down a column, else its origin.
        const QPointF pen = t.vertical ? t.origin + QPointF(t.offset.x() * k, -t.offset.y() * k) : t.origin;
        const double eps = m_in.fontPixels * 1e-3;
        bool follows = m_open && &font == m_font && t.transform == m_transform;
        double adjust = 0;
        if (follows) {
            const QPointF d = pen - m_pen;
            if (font.vertical && std::abs(d.x()) < eps) adjust = -m_advance * 1000.0 / m_upem + d.y() * 1000.0 / m_in.fontPixels;
            else if (!font.vertical && std::abs(d.y()) < eps) adjust = m_advance * 1000.0 / m_upem - d.x() * 1000.0 / m_in.fontPixels;
            else follows = false;
        }
        if (!follows || t.colour != m_colour) closeArray();
        if (t.colour != m_colour || !m_begun) {
            begin();
            m_s += number(t.colour.redF()) + ' ' + number(t.colour.greenF()) + ' ' + number(t.colour.blueF()) + " rg\n";
            m_colour = t.colour;
        }
        if (&font != m_font) {
            begin();
            m_s += '/' + font.name + ' ' + number(m_in.fontPixels) + " Tf\n";
        }
        if (!follows) {
            // Text space: the run's coordinates from the pen, y up, in device pixels; the matrix
            // takes them to the page's points.
            const QTransform toPage = t.transform * QTransform(m_in.pointsPerPixel, 0, 0, -m_in.pointsPerPixel,
                                                               m_in.offset.x(), m_height - m_in.offset.y());
            const QPointF o = toPage.map(pen);
            const QPointF ux = toPage.map(pen + QPointF(1, 0)) - o;
            const QPointF uy = toPage.map(pen + QPointF(0, -1)) - o;
            m_s += number(ux.x()) + ' ' + number(ux.y()) + ' ' + number(uy.x()) + ' ' + number(uy.y()) + ' ' +
                   number(o.x()) + ' ' + number(o.y()) + " Tm\n";
            adjust = 0;
        }
        if (!m_array) {
            m_s += '[';
            m_array = true;
        }
        if (std::abs(adjust) >= 0.05) m_s += number(adjust);
        m_s += '<' + hex4(cid) + '>';
        m_open = true;
        m_font = &font;
        m_transform = t.transform;
        m_pen = pen;
        m_advance = advance;
    }

    std::string finish()
    {
        closeArray();
        if (m_begun) m_s += "ET\n";
        return m_s;
    }

private:
    void begin()
    {
        if (m_begun) return;
        m_s += "BT\n";
        m_begun = true;
    }
    void closeArray()
    {
        if (!m_array) return;
        m_s += "] TJ\n";
        m_array = false;
    }

    const SheetPdfText &m_in;
    double m_height;
    double m_upem;
    std::string m_s;
    bool m_begun = false;
    bool m_array = false;
    bool m_open = false;
    const Font *m_font = nullptr;
    QTransform m_transform;
    QColor m_colour;
    QPointF m_pen;
    int m_advance = 0;
};

} // namespace

QByteArray addSheetText(const QByteArray &pdf, const SheetPdfText &in)
{
    if (!in.glyphs || !in.sheets || in.fontPixels <= 0) return pdf;
    PdfError::EnableLogging(false);
    PdfError::EnableDebug(false);
    try {
        PdfMemDocument doc;
        doc.LoadFromBuffer(pdf.constData(), long(pdf.size()));
        const int pages = doc.GetPageCount();
        auto sheetOf = [&](int page) -> const SheetGlyphs::Output * {
            const size_t s = size_t(in.firstSheet + page);
            return s < in.sheets->size() ? &(*in.sheets)[s] : nullptr;
        };

        // Each glyph into the first font that shows it the same way (or has not got it).
        Fonts fonts;
        struct Placed {
            const SheetGlyphs::TextGlyph *glyph;
            int font;
        };
        std::vector<std::vector<Placed>> placed;
        placed.resize(size_t(pages));
        for (int p = 0; p < pages; ++p) {
            const SheetGlyphs::Output *o = sheetOf(p);
            if (!o) continue;
            for (const SheetGlyphs::TextGlyph &t : o->text) {
                const Use use{t.text, t.advance,
                              t.vertical ? QPoint(int(std::lround(t.offset.x())), int(std::lround(t.offset.y()))) : QPoint()};
                placed[size_t(p)].push_back({&t, fonts.fontFor(t.vertical, t.glyph, use)});
            }
        }
        if (fonts.all().empty()) return pdf;

        // Each font its own subset. A horizontal one carries its advances in the program as
        // well: MuPDF measures text by the program's advances, not the PDF's widths.
        hb_face_t *face = wholeFace(in.glyphs->face());
        const auto release = qScopeGuard([face] { hb_face_destroy(face); });
        const double upem = in.glyphs->unitsPerEm();
        PdfVecObjects &objects = doc.GetObjects();
        const std::string psName = postScriptName(face);
        for (Font &f : fonts.all()) {
            std::vector<quint32> glyphs{0};
            for (const auto &[glyph, use] : f.glyphs) glyphs.push_back(glyph);
            f.subset = subsetOf(face, glyphs);
            if (f.subset.program.isEmpty()) throw streamWriteFailed();
            if (!f.vertical) {
                std::map<quint32, int> advances;
                for (const auto &[cid, use] : f.byCid()) advances.emplace(cid, use->advance);
                f.subset.program = withAdvances(f.subset.program, advances);
            }
            const std::string baseFont = subsetTag(glyphs) + '+' + psName;
            PdfObject *descriptor = writeDescriptor(objects, face, f.subset, baseFont, upem);
            f.object = writeFont(objects, f, baseFont, descriptor, f.subset.trueType, upem);
        }

        for (int p = 0; p < pages; ++p) {
            if (placed[size_t(p)].empty()) continue;
            PdfPage *page = doc.GetPage(p);
            PageText text(in, page->GetMediaBox().GetHeight(), upem);
            for (const Placed &g : placed[size_t(p)]) {
                const Font &f = fonts.all()[size_t(g.font)];
                const auto cid = f.subset.index.find(g.glyph->glyph);
                if (cid != f.subset.index.end()) text.add(*g.glyph, f, cid->second, g.glyph->advance);
            }
            // Qt's drawing wrapped in q ... Q, so that whatever state it leaves, the text starts
            // from the page's own coordinates.
            PdfObject *pageObject = page->GetObject();
            PdfObject *contents = pageObject->GetDictionary().GetKey(PdfName("Contents"));
            PdfArray array;
            array.push_back(streamObject(objects, "q\n")->Reference());
            if (contents && contents->IsArray()) {
                for (const PdfObject &c : contents->GetArray()) array.push_back(c);
            } else if (contents) {
                array.push_back(*contents);
            }
            array.push_back(streamObject(objects, "Q\n" + text.finish())->Reference());
            pageObject->GetDictionary().AddKey(PdfName("Contents"), array);

            PdfObject *resources = resolved(objects, pageObject->GetDictionary().GetKey(PdfName("Resources")));
            if (!resources) {
                pageObject->GetDictionary().AddKey(PdfName("Resources"), PdfDictionary());
                resources = pageObject->GetDictionary().GetKey(PdfName("Resources"));
            }
            PdfObject *fontDict = resolved(objects, resources->GetDictionary().GetKey(PdfName("Font")));
            if (!fontDict) {
                resources->GetDictionary().AddKey(PdfName("Font"), PdfDictionary());
                fontDict = resources->GetDictionary().GetKey(PdfName("Font"));
            }
            for (const Font &f : fonts.all()) fontDict->GetDictionary().AddKey(PdfName(f.name), f.object->Reference());
        }

        PdfRefCountedBuffer buffer;
        PdfOutputDevice device(&buffer);
        doc.Write(&device);
        return QByteArray(buffer.GetBuffer(), qsizetype(device.GetLength()));
    } catch (const PdfError &) {
        throw streamReadFailed();
    }
}

} // namespace tovi
