#pragma once

#include <QByteArray>

class QTextDocument;

namespace tovi::rtf {

// The document as RTF that Word, WordPad and LibreOffice read, and that our reader reads back
// identically. Text is written as \uN with code page 932 fallback bytes, so readers that know
// only Shift_JIS still get the text. Pictures are written from the document's image resources,
// those the reader kept without drawing them (WMF, EMF, ...) as they were read.
//
// Paragraphs are separated by \par; the last one gets no \par of its own unless it is empty,
// because word processors take a final \par as the end of the last paragraph and would drop
// an empty one after it.
QByteArray write(const QTextDocument *doc);

} // namespace tovi::rtf
