// Annotations in the RTF writer as the word processors write them: a 縦中横 run as a group with
// \horzvert1, a ruby as LibreOffice's EQ field (its base in the instruction, its result
// empty), a mono ruby as one such field per base character. Emphasis marks are character
// properties (rtfwriter.cpp).
#include "richtext/rtfwriting.h"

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

void Writer::writeRuby(const annotation::Ruby &ruby, QStringView base, const QTextCharFormat &format)
{
    const int halfPoints = m_state.halfPoints > 0 ? m_state.halfPoints : m_defaultHalfPoints;
    RubyField field;
    field.align = ruby.align;
    field.halfPoints = ruby.size > 0 ? ruby.size : defaultRubyHalfPoints(halfPoints);
    field.raise = ruby.raise != 0 ? ruby.raise : defaultRubyRaise(halfPoints);
    field.font = ruby.font.isEmpty() ? familyOf(format) : ruby.font;
    if (!ruby.mono) {
        field.reading = ruby.reading;
        field.base = base.toString();
        writeRubyField(field, -1);
        return;
    }
    // One field a character, a surrogate pair being one.
    for (qsizetype i = 0, index = 0; i < base.size(); ++index) {
        const qsizetype n = base[i].isHighSurrogate() && i + 1 < base.size() && base[i + 1].isLowSurrogate() ? 2 : 1;
        field.reading = ruby.readings.value(i);
        field.base = base.sliced(i, n).toString();
        writeRubyField(field, int(index));
        i += n;
    }
}

// {\field{\*\fldinst { EQ ...}}{\fldrslt {}}}, after the mark that tells this reader which
// character of a mono ruby the field is (other readers skip it).
void Writer::writeRubyField(const RubyField &field, int monoIndex)
{
    if (monoIndex >= 0) {
        token("{\\*", 3, false);
        word("tovimonoruby", monoIndex);
        token("}", 1, false);
    }
    const int uc = m_uc;
    constexpr char open[] = "{\\field{\\*\\fldinst {";
    token(open, sizeof open - 1, false);
    m_keepLine = true;
    writeText(rubyFieldInstruction(field));
    token("}}", 2, false);
    m_keepLine = false;
    m_uc = uc;
    constexpr char result[] = "{\\fldrslt {}}}";
    token(result, sizeof result - 1, false);
}

} // namespace tovi::rtf::writing
