/*
 * Cuts RTF bytes into braces, control words, symbols, escapes, text and raw binary, one token per
 * call. next() handles braces and text itself and hands a backslash to controlSequence(); both
 * move the shared position forward, so no byte ends up in two tokens. Token texts are views into
 * the input, which has to outlive them. A double-byte code page set between calls takes effect
 * from the next token on.
 */
#include "richtext/rtftokenizer.h"

#include "richtext/rtfcodepage.h"

#include <climits>

namespace tovi::rtf {

namespace {

bool isLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

Token Tokenizer::next()
{
    const qsizetype size = m_data.size();
    const auto *p = reinterpret_cast<const unsigned char *>(m_data.data());
    while (m_pos < size) {
        const unsigned char c = p[m_pos];
        switch (c) {
        case '{':
            ++m_pos;
            return Token(Token::GroupOpen);
        case '}':
            ++m_pos;
            return Token(Token::GroupClose);
        case '\\':
            return controlSequence();
        case '\r':
        case '\n':
        case '\0':
            ++m_pos;
            continue;
        default:
            break;
        }
        const qsizetype start = m_pos;
        while (m_pos < size) {
            const unsigned char b = p[m_pos];
            if (b == '{' || b == '}' || b == '\\' || b == '\r' || b == '\n' || b == '\0') break;
            ++m_pos;
            // In Shift_JIS 0x95 0x5C is one character whose trail byte is a backslash; taking both
            // here keeps it from opening a control word. Bytes under 0x40, line breaks among them,
            // are not taken as trails.
            if (m_dbcs && b >= 0x80 && m_pos < size && p[m_pos] >= 0x40 && isLeadByte(m_dbcs, b))
                ++m_pos;
        }
        Token t{Token::Text};
        t.text = m_data.sliced(start, m_pos - start);
        return t;
    }
    return Token(Token::End);
}

Token Tokenizer::controlSequence()
{
    const qsizetype size = m_data.size();
    const auto *p = reinterpret_cast<const unsigned char *>(m_data.data());
    ++m_pos; // the backslash
    if (m_pos >= size) return Token(Token::End);

    const unsigned char c = p[m_pos];
    if (!isLetter(c)) {
        ++m_pos;
        if (c == '\'') {
            // Two hex digits; an escape broken off early still swallows the characters that
            // stood for its digits, but never a brace or a backslash.
            Token t{Token::Hex};
            int value = 0;
            int digits = 0;
            bool valid = true;
            while (digits < 2 && m_pos < size) {
                const unsigned char d = p[m_pos];
                if (d == '{' || d == '}' || d == '\\') break;
                ++m_pos;
                if (d == '\r' || d == '\n') continue;
                const int v = hexValue(d);
                if (v < 0) valid = false;
                value = value * 16 + (v < 0 ? 0 : v);
                ++digits;
            }
            // \'e9 gives 14 * 16 + 9 = 233, while \'4} gives -1 and leaves the brace to close its
            // group.
            t.param = valid && digits == 2 ? value : -1;
            return t;
        }
        Token t{Token::Symbol};
        // A backslash before CR LF gives one newline symbol; next() then skips the LF.
        t.symbol = c == '\r' ? '\n' : char(c);
        return t;
    }

    Token t{Token::Word};
    const qsizetype nameStart = m_pos;
    while (m_pos < size && isLetter(p[m_pos])) ++m_pos;
    t.text = m_data.sliced(nameStart, m_pos - nameStart);

    bool negative = false;
    // A minus belongs to the word only before a digit; otherwise it stays as text.
    if (m_pos + 1 < size && p[m_pos] == '-' && isDigit(p[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < size && isDigit(p[m_pos])) {
        long long value = 0;
        while (m_pos < size && isDigit(p[m_pos])) {
            // Growth stops past INT_MAX, but the remaining digits are still consumed so that they
            // do not turn into text; 99999999999 ends as INT_MAX.
            if (value <= INT_MAX) value = value * 10 + (p[m_pos] - '0');
            ++m_pos;
        }
        if (negative) value = -value;
        t.hasParam = true;
        t.param = int(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value);
    }
    if (m_pos < size && p[m_pos] == ' ') ++m_pos;

    // The delimiting space is already gone, so the data starts right here. A count beyond the
    // input is cut to what remains, and \bin0 comes back as a plain word.
    if (t.text == "bin" && t.hasParam && t.param > 0) {
        const qsizetype n = qMin<qsizetype>(t.param, size - m_pos);
        Token b{Token::Binary};
        b.text = m_data.sliced(m_pos, n);
        m_pos += n;
        return b;
    }
    return t;
}

} // namespace tovi::rtf
