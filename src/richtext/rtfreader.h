#pragma once

#include <QByteArrayView>
#include <QTextCharFormat>

class QTextDocument;

namespace tovi::rtf {

// True when the bytes start with "{\rtf", exactly as word processors write it.
bool isRtf(QByteArrayView bytes);

// Replaces the document's content with the RTF's. `base` is the character format of text
// without explicit attributes (the editor's default font). Reading is lenient: unbalanced
// braces and control words nobody knows are not errors. Throws tovi::Error
// (streamReadFailed) when the data is not RTF; the document is then left as it was. The
// load is not undoable.
void read(QByteArrayView rtf, QTextDocument *doc, const QTextCharFormat &base = {});

} // namespace tovi::rtf
