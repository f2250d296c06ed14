#pragma once

#include <QByteArrayView>

namespace tovi::rtf {

struct Token {
    enum Type : unsigned char {
        End,
        GroupOpen,
        GroupClose,
        Word,    // control word: text = name, hasParam/param
        Symbol,  // control symbol: symbol
        Hex,     // \'xx: param = byte value, or -1 for an escape without two hex digits
        Text,    // literal bytes: text
        Binary,  // the bytes of \binN: text
    };
    Token() = default;
    explicit Token(Type t) : type(t) {}

    Type type = End;
    bool hasParam = false;
    char symbol = 0;
    int param = 0;
    QByteArrayView text;
};

// Splits RTF bytes into tokens. Line breaks in the source are dropped (they are not text in
// RTF); a space ending a control word is eaten; \binN takes its N bytes raw.
class Tokenizer {
public:
    explicit Tokenizer(QByteArrayView data) : m_data(data) {}

    Token next();

    // The code page raw text is in, when it is a double-byte one: a lead byte then takes the
    // next byte as its trail even when that is a backslash or a brace, as writers that put
    // raw Shift_JIS into RTF expect. 0 for none.
    void setDoubleByteCodePage(int codePage) { m_dbcs = codePage; }

    qsizetype position() const { return m_pos; }

private:
    Token controlSequence();

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    int m_dbcs = 0;
};

// The value of a hexadecimal digit (either case), −1 for any other byte: \'xx escapes and the
// hex data of pictures.
inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace tovi::rtf
