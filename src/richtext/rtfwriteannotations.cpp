// Annotations in the RTF writer as the word processors write them: a 縦中横 run as a group with
// \horzvert1, a ruby as LibreOffice's EQ field (its base in the instruction, its result
// empty), a mono ruby as one such field per base character. Emphasis marks are character
// properties (rtfwriter.cpp).
#include "richtext/rtfwriting.h"

#include <cstring>

namespace tovi::rtf::writing {

// A group, so that the run ends where the group does: LibreOffice reads \horzvert0 as text
// rotated to the line as well.
void Writer::openUpright(int id)
{
    m_upright = id;
    m_outsideUpright = m_state;
    m_ucOutsideUpright = m_uc;
    token("{", 1, false);
    word("horzvert", 1);
}

void Writer::closeUpright()
{
    if (!m_upright) return;
    token("}", 1, false);
    m_state = m_outsideUpright;
    m_uc = m_ucOutsideUpright;
    m_upright = 0;
}

// The ruby whose base starts at the iterator's fragment, to its last fragment, where the
// iterator is left. The base is written in the format of its first character.
void Writer::writeRuby(QTextBlock::iterator &it, const QTextCharFormat &format)
{
    const int halfPoints = m_state.halfPoints > 0 ? m_state.halfPoints : m_defaultHalfPoints;
    RubyField field;
    field.align = format.hasProperty(annotation::RubyAlign) ? format.intProperty(annotation::RubyAlign) : 2;
    const int size = format.intProperty(annotation::RubySize);
    field.halfPoints = size > 0 ? size : defaultRubyHalfPoints(halfPoints);
    const int raise = format.intProperty(annotation::RubyRaise);
    field.raise = raise != 0 ? raise : defaultRubyRaise(halfPoints);
    field.font = format.stringProperty(annotation::RubyFont);
    const int id = format.intProperty(annotation::RubyId);
    const bool mono = format.boolProperty(annotation::RubyMono);

    field.reading = format.stringProperty(annotation::RubyText);
    field.base = it.fragment().text();
    int monoIndex = 0;
    auto writeMono = [&] {
        // One field a character, a surrogate pair being one.
        const QString text = field.base;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            field.base = text.sliced(i, n);
            writeRubyField(field, monoIndex++);
            i += n;
        }
    };
    for (auto next = ++QTextBlock::iterator(it); !next.atEnd(); ++next) {
        const QTextFragment frag = next.fragment();
        const QTextCharFormat f = frag.charFormat();
        if (!annotation::hasRuby(f) || f.intProperty(annotation::RubyId) != id || f.isImageFormat()) break;
        it = next;
        if (!mono) {
            field.base += frag.text();
            continue;
        }
        writeMono();
        field.reading = f.stringProperty(annotation::RubyText);
        field.base = frag.text();
    }
    if (mono) writeMono();
    else writeRubyField(field, -1);
}

// {\field{\*\fldinst { EQ ...}}{\fldrslt {}}}, after the mark that tells this reader which
// character of a mono ruby the field is (other readers skip it). The font is named only when
// it is the ruby's own.
void Writer::writeRubyField(const RubyField &field, int monoIndex)
{
    if (monoIndex >= 0) {
        token("{\\*", 3, false);
        word("tovimonoruby", monoIndex);
        token("}", 1, false);
    }
    static const char *const directives[] = {"", "\\\\ad", "\\\\ad", "\\\\al", "\\\\ar"};
    const int align = field.align >= 0 && field.align <= 4 ? field.align : 2;
    const int uc = m_uc;
    m_keepLine = true;
    char buf[80];
    int n = 0;
    auto put = [&](const char *s) {
        const size_t len = std::strlen(s);
        std::memcpy(buf + n, s, len);
        n += int(len);
    };
    put("{\\field{\\*\\fldinst { EQ \\\\* jc");
    n += putInt(buf + n, align);
    token(buf, n, false);
    if (!field.font.isEmpty()) {
        constexpr char font[] = " \\\\* \"Font:";
        token(font, sizeof font - 1, false);
        QString name = field.font;
        writeText(name.remove(u'"'));
        token("\"", 1, false);
    }
    n = 0;
    put(" \\\\* hps");
    n += putInt(buf + n, field.halfPoints);
    put(" \\\\o");
    put(directives[align]);
    put("(\\\\s\\\\up ");
    n += putInt(buf + n, field.raise);
    put("(");
    token(buf, n, false);
    writeRubyArgument(field.reading);
    token("),", 2, false);
    writeRubyArgument(field.base);
    constexpr char end[] = ")}}{\\fldrslt {}}}";
    token(end, sizeof end - 1, false);
    m_keepLine = false;
    m_uc = uc;
}

// An argument of the EQ field: its own parentheses, commas and backslashes escaped.
void Writer::writeRubyArgument(QStringView argument)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument[i];
        if (c != u'(' && c != u')' && c != u',' && c != u'\\') continue;
        writeText(argument.sliced(from, i - from));
        token("\\\\", 2, false);
        writeText(argument.sliced(i, 1));
        from = i + 1;
    }
    writeText(argument.sliced(from));
}

} // namespace tovi::rtf::writing
