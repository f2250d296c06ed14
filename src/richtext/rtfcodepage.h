#pragma once

#include <QByteArrayView>
#include <QString>
#include <map>
#include <memory>

namespace tovi::rtf {

// The Windows code page an RTF \fcharsetN stands for; 0 for "the document's own" (\fcharset1
// and the values no code page belongs to).
int codePageOfCharset(int charset);

// True when the code page is a double-byte one and b starts a two-byte character in it.
bool isLeadByte(int codePage, unsigned char b);

// Decodes the bytes of RTF text in Windows code pages. Code page 932 goes through the
// program's own table (it has the vendor rows); the others through iconv, one converter per
// code page kept open for the life of the decoder. Bytes a code page cannot decode become
// U+FFFD; a code page nobody knows reads as 1252.
class CodePageDecoder {
public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    void decode(int codePage, QByteArrayView bytes, QString *out);
    QString decode(int codePage, QByteArrayView bytes)
    {
        QString s;
        decode(codePage, bytes, &s);
        return s;
    }

private:
    struct Converter;
    Converter *converter(int codePage);
    std::map<int, std::unique_ptr<Converter>> m_converters;
};

} // namespace tovi::rtf
