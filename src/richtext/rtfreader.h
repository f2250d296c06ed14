#pragma once

#include <QByteArrayView>
#include <QStringList>
#include <QTextCharFormat>
#include <optional>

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
    // QString on the characters of a field's result: the field's instruction as it came
    // (PAGE, EQ \o\ad(...), HYPERLINK "..."), so that a save writes the field back
    // around them. A hyperlink is also a Qt anchor with its address.
    FieldInstruction,
    // int: which field of the file the result belongs to, so that two fields side by side
    // with the same instruction stay two.
    FieldNumber,
};

// A QVariantHash on the document from the last read: font family name → the family class
// word of its font table entry (\fnil, \froman, ...), which the writer keeps.
inline constexpr char kFontClasses[] = "toviRtfFontClasses";

// The address a HYPERLINK field instruction names (its target, with a \l bookmark as the
// fragment); nothing when the instruction is no hyperlink.
std::optional<QString> hyperlinkAddress(QStringView instruction);

// The colour of the marking of hidden text; the writer knows the marking by it.
inline constexpr QRgb kHiddenMarkColor = 0xFF909090;

// What a read could not keep: the names of the kinds of content it skipped ("図形",
// "テキストボックス", "オブジェクト", "フィールド", ...), each once, in the order met.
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
