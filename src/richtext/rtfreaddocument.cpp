// The QTextDocument the RTF reader fills from what it read: character formats (one per set
// of properties), block formats, paragraphs with their runs and pictures, and the document's
// image resources and font classes. Tables are built in rtfreadtables.cpp.
#include "richtext/annotations.h"
#include "richtext/rtfreading.h"

#include <algorithm>

#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace tovi::rtf::reading {

QColor Reader::color(int index) const
{
    if (index < 0 || size_t(index) >= m_colors.size()) return {};
    return m_colors[size_t(index)];
}

namespace {

// Letter width, letter spacing, case and hidden text.
void setShapeAndHidden(const CharProps &p, QTextCharFormat &f)
{
    if (p.scaleX > 0) f.setFontStretch(p.scaleX);
    if (p.spacing) {
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(p.spacing / 15.0);
    }
    if (p.caps == Tri::On) f.setFontCapitalization(QFont::AllUppercase);
    else if (p.smallCaps == Tri::On) f.setFontCapitalization(QFont::SmallCaps);
    else if (p.caps == Tri::Off || p.smallCaps == Tri::Off) f.setFontCapitalization(QFont::MixedCase);
    if (p.hidden) {
        // Marked by a grey underline, dotted unless the text is underlined itself; the writer
        // tells the marking from a real underline by its colour.
        f.setProperty(HiddenText, true);
        f.setUnderlineColor(QColor::fromRgba(kHiddenMarkColor));
        if (!f.fontUnderline()) f.setUnderlineStyle(QTextCharFormat::DotLine);
    }
}

} // namespace

QTextCharFormat Reader::charFormat(const CharProps &p)
{
    auto it = m_formats.constFind(p);
    if (it != m_formats.constEnd()) return *it;

    QTextCharFormat f = m_base;
    auto font = m_fonts.constFind(p.font >= 0 ? p.font : m_deff);
    if (font != m_fonts.constEnd() && !font->name.isEmpty()) {
        f.setFontFamilies({font->name});
        // Qt's format table hashes a string list by its type alone, so documents with
        // thousands of fonts would make every insertion compare against all of them; the
        // single-family property, a plain string, keeps the formats apart.
        f.setProperty(QTextFormat::FontFamily, font->name);
    }
    if (p.size > 0) f.setFontPointSize(p.size / 2.0);
    if (p.bold != Tri::Unset) f.setFontWeight(p.bold == Tri::On ? QFont::Bold : QFont::Normal);
    if (p.italic != Tri::Unset) f.setFontItalic(p.italic == Tri::On);
    if (p.underline != Tri::Unset) f.setFontUnderline(p.underline == Tri::On);
    if (p.strike != Tri::Unset) f.setFontStrikeOut(p.strike == Tri::On);
    if (p.valign >= 0) {
        f.setVerticalAlignment(p.valign == 1   ? QTextCharFormat::AlignSuperScript
                               : p.valign == 2 ? QTextCharFormat::AlignSubScript
                                               : QTextCharFormat::AlignNormal);
    }
    if (const QColor c = color(p.fg); c.isValid()) f.setForeground(c);
    else f.clearForeground();
    if (const QColor c = color(p.bg); c.isValid()) f.setBackground(c);
    else f.clearBackground();
    setShapeAndHidden(p, f);
    if (p.upright) f.setProperty(annotation::Upright, p.upright);
    if (p.emphasis) f.setProperty(annotation::EmphasisMark, int(p.emphasis));
    m_formats.insert(p, f);
    return f;
}

QTextBlockFormat Reader::blockFormat(const Para &p) const
{
    QTextBlockFormat f;
    const ParaProps &pp = p.props;
    if (pp.align) f.setAlignment(pp.align);
    // Twips to pixels at 96 dpi: 1440 twips are an inch of 96 pixels.
    if (pp.li) f.setLeftMargin(pp.li / 15.0);
    if (pp.ri) f.setRightMargin(pp.ri / 15.0);
    if (pp.fi) f.setTextIndent(pp.fi / 15.0);
    if (pp.sb) f.setTopMargin(pp.sb / 15.0);
    if (pp.sa) f.setBottomMargin(pp.sa / 15.0);
    if (p.pageBreak || pp.pageBreakBefore) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (pp.sl < 0) f.setLineHeight(-pp.sl / 15.0, QTextBlockFormat::FixedHeight);
    else if (pp.sl > 0 && pp.slMult) f.setLineHeight(pp.sl * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
    else if (pp.sl > 0) f.setLineHeight(pp.sl / 15.0, QTextBlockFormat::MinimumHeight);
    return f;
}

void Reader::insertPara(QTextCursor &c, const Para &p, bool freshBlock)
{
    const QTextBlockFormat bf = blockFormat(p);
    const QTextCharFormat mark = charFormat(p.mark);
    if (freshBlock) {
        c.setBlockFormat(bf);
        c.setBlockCharFormat(mark);
    } else {
        c.insertBlock(bf, mark);
    }
    for (size_t i = 0; i < p.runs.size(); ++i) {
        const Run &r = p.runs[i];
        if (r.image >= 0) {
            const Image &img = m_images[size_t(r.image)];
            QTextImageFormat f;
            f.setName(img.url);
            if (img.width > 0) f.setWidth(img.width);
            if (img.height > 0) f.setHeight(img.height);
            if (!img.placeholder.isNull()) {
                f.setProperty(PictureData, img.data);
                f.setProperty(PictureHeader, img.header);
            }
            c.insertImage(withField(f, r.field).toImageFormat());
            continue;
        }
        const qsizetype end = i + 1 < p.runs.size() ? p.runs[i + 1].start : p.text.size();
        c.insertText(p.text.mid(r.start, end - r.start), withRuby(withField(charFormat(r.props), r.field), r.ruby));
    }
}

void Reader::build(QTextDocument *doc, const QTextCharFormat &base)
{
    m_base = base;
    m_formats.clear();
    const QFont font = doc->defaultFont();
    m_defaultFamily = font.families().value(0, font.family());
    if (font.pointSizeF() > 0) m_defaultHalfPoints = qMax(1, qRound(font.pointSizeF() * 2));
    else if (font.pixelSize() > 0) m_defaultHalfPoints = qMax(1, qRound(font.pixelSize() * 0.75 * 2));
    doc->clear();
    for (const Image &img : m_images) {
        if (img.placeholder.isNull()) doc->addResource(QTextDocument::ImageResource, QUrl(img.url), img.data);
        else doc->addResource(QTextDocument::ImageResource, QUrl(img.url), img.placeholder);
    }
    QTextCursor c(doc);
    c.beginEditBlock();
    bool freshBlock = true;
    for (const Item &item : m_items) {
        if (const Para *p = std::get_if<Para>(&item)) {
            insertPara(c, *p, freshBlock);
            freshBlock = false;
        } else {
            freshBlock = insertTable(c, std::get<Table>(item), freshBlock);
        }
    }
    if (freshBlock && m_trailing) insertPara(c, *m_trailing, true);
    else if (freshBlock && m_items.empty()) c.setBlockCharFormat(base);
    c.endEditBlock();
    setFontClasses(doc);
}

void Reader::setFontClasses(QTextDocument *doc) const
{
    // Where the table names one font twice with two classes, the first entry's class is the
    // name's, whatever order the fonts are kept in.
    QList<int> numbers = m_fonts.keys();
    std::sort(numbers.begin(), numbers.end());
    QVariantHash classes;
    for (int number : std::as_const(numbers)) {
        const Font &f = m_fonts[number];
        if (!f.name.isEmpty() && !f.family.isEmpty() && !classes.contains(f.name)) classes.insert(f.name, f.family);
    }
    doc->setProperty(kFontClasses, classes);
}

} // namespace tovi::rtf::reading
