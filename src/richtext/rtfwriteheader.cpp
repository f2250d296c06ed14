// The header of the RTF the writer makes: the font table, each family with its class word
// (the one it was read with, or a guess from its name), its charset (Japanese or not) and its
// name in code page 932; and the colour table.
#include "richtext/rtfreader.h"
#include "richtext/rtfwriting.h"

#include <QBrush>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tovi::rtf::writing {
namespace {

bool containsAny(const QString &s, std::initializer_list<QStringView> words)
{
    for (QStringView w : words)
        if (s.contains(w, Qt::CaseInsensitive)) return true;
    return false;
}

// Families whose names are ASCII but which are Japanese fonts: Word picks the script of a font
// from its charset, so these need \fcharset128 as much as "ＭＳ 明朝" does.
bool isJapaneseFamily(const QString &family)
{
    for (QChar ch : family)
        if (ch.unicode() >= 0x80) return true;
    if (containsAny(family, {u"gothic", u"mincho", u"meiryo", u"CJK JP", u"Sans JP", u"Serif JP"}))
        return true;
    for (QStringView prefix : {u"IPA", u"Hiragino", u"Osaka", u"Takao", u"HG"})
        if (family.startsWith(prefix, Qt::CaseInsensitive)) return true;
    return false;
}

const char *guessedFamilyClass(const QString &family)
{
    if (containsAny(family, {u"明朝", u"mincho", u"century", u"times", u"serif"}) &&
        !family.contains(u"sans"_s, Qt::CaseInsensitive))
        return "\\froman";
    if (containsAny(family, {u"Ｐゴシック", u"PGothic", u"UI Gothic", u"arial", u"helvetica", u"sans"}))
        return "\\fswiss";
    if (containsAny(family, {u"ゴシック", u"gothic", u"courier", u"mono"})) return "\\fmodern";
    return "\\fnil";
}

// Font names have no \u fallback convention that old readers share, so they are written in
// the code page of their charset; characters it lacks fall back to \uN?.
QByteArray fontNameBytes(const QString &name)
{
    const auto &t = cp932Table();
    QByteArray out;
    char buf[16];
    const char16_t *p = QStringView(name).utf16();
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) continue;
            if (c == '\\' || c == '{' || c == '}') out.append('\\').append(char(c));
            else if (c == ';') out.append(buf, putHexByte(buf, ';'));
            else out.append(char(c));
        } else if (!QChar::isSurrogate(c) && t.size[c] && !t.fitted[c]) {
            if (t.size[c] == 2) out.append(buf, putHexByte(buf, t.bytes[c] >> 8));
            out.append(buf, putHexByte(buf, t.bytes[c] & 0xFF));
        } else {
            out.append(buf, putUnicode(buf, c)).append('?');
        }
    }
    return out;
}

} // namespace

QString Writer::familyOf(const QTextCharFormat &f) const
{
    const QVariant families = f.property(QTextFormat::FontFamilies);
    if (families.isValid()) {
        const QStringList list = families.toStringList();
        if (!list.isEmpty() && !list.first().isEmpty()) return list.first();
    }
    const QString family = f.stringProperty(QTextFormat::FontFamily);
    return family.isEmpty() ? m_defaultFamily : family;
}

int Writer::fontIndex(const QString &family)
{
    auto it = m_fontIndex.constFind(family);
    if (it != m_fontIndex.constEnd()) return *it;
    const int index = int(m_fonts.size());
    m_fonts.append(family);
    m_fontIndex.insert(family, index);
    return index;
}

QByteArray Writer::familyClass(const QString &family) const
{
    const QByteArray kept = m_fontClasses.value(family).toByteArray();
    // Only a class word, so that no stored value writes anything else.
    static const QByteArray known[] = {"\\fnil", "\\froman", "\\fswiss", "\\fmodern",
                                       "\\fscript", "\\fdecor", "\\ftech", "\\fbidi"};
    for (const QByteArray &k : known)
        if (kept == k) return kept;
    return guessedFamilyClass(family);
}

int Writer::colorIndex(const QBrush &brush)
{
    if (brush.style() == Qt::NoBrush) return 0;
    const QRgb rgb = brush.color().rgb() & 0xFFFFFF;
    auto it = m_colorIndex.constFind(rgb);
    if (it != m_colorIndex.constEnd()) return *it;
    m_colors.push_back(rgb);
    const int index = int(m_colors.size());
    m_colorIndex.insert(rgb, index);
    return index;
}

void Writer::writeHeader()
{
    constexpr char start[] = "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1041";
    token(start, sizeof start - 1, true);
    token("{\\fonttbl", 9, true);
    for (int i = 0; i < m_fonts.size(); ++i) {
        const QString &name = m_fonts[i];
        QByteArray entry = "{\\f" + QByteArray::number(i) + familyClass(name) +
                           (isJapaneseFamily(name) ? "\\fcharset128 " : "\\fcharset0 ");
        entry += fontNameBytes(name);
        entry += ";}";
        token(entry.constData(), entry.size(), false);
    }
    token("}", 1, false);
    endLine();
    token("{\\colortbl;", 11, false);
    for (QRgb rgb : m_colors) {
        char buf[48];
        int n = 0;
        for (auto [name, value] : {std::pair{"\\red", qRed(rgb)}, {"\\green", qGreen(rgb)}, {"\\blue", qBlue(rgb)}}) {
            const int len = int(std::strlen(name));
            std::memcpy(buf + n, name, size_t(len));
            n += len;
            n += putInt(buf + n, value);
        }
        buf[n++] = ';';
        token(buf, n, false);
    }
    token("}", 1, false);
    endLine();
    word("viewkind4");
    word("uc1");
    m_uc = 1;
}

} // namespace tovi::rtf::writing
