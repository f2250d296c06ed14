#pragma once

#include <QByteArrayView>
#include <QStringList>
#include <QTextCharFormat>

class QTextDocument;

namespace tovi::rtf {

// Character format properties the reader sets and the writer reads back.
enum Property : int {
    // bool: the text is hidden (\v). It stays in the document, shown with a grey dotted
    // underline, so that a save keeps it.
    HiddenText = QTextFormat::UserProperty + 0x5200,
    // On a picture Qt cannot draw (WMF, EMF, PICT, DIB): its bytes as they came, and the
    // control words that describe them (kind, sizes, scaling), written back unchanged. The
    // image resource shown in its place is a framed placeholder of its size.
    PictureData,
    PictureHeader,
};

// The colour of the marking of hidden text; the writer knows the marking by it.
inline constexpr QRgb kHiddenMarkColor = 0xFF909090;

// What a read could not keep: the names of the kinds of content it skipped ("図形",
// "テキストボックス", "オブジェクト", ...), each once, in the order met.
struct ReadResult {
    QStringList skipped;
};

// True when the bytes start with "{\rtf", exactly as word processors write it.
bool isRtf(QByteArrayView bytes);

// Replaces the document's content with the RTF's. `base` is the character format of text
// without explicit attributes (the editor's default font). Reading is lenient: unbalanced
// braces and control words nobody knows are not errors. Throws tovi::Error
// (streamReadFailed) when the data is not RTF; the document is then left as it was. The
// load is not undoable. Returns the kinds of content it had to leave out.
ReadResult read(QByteArrayView rtf, QTextDocument *doc, const QTextCharFormat &base = {});

} // namespace tovi::rtf
