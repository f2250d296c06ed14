#pragma once

#include <QList>
#include <QString>

class QTextDocument;

namespace tovi {

// How two versions are compared.
struct CompareOptions {
    bool ignoreBlanks = false;      // half- and full-width blanks count for nothing
    bool ignoreWidth = false;       // Ａ and A, ｶﾞ and ガ alike (the find options' width folding)
    bool ignoreLineBreaks = false;  // a line break inside a paragraph counts for nothing
};

// One change between the older and the newer text. Positions are QTextDocument positions in
// each document; a paragraph break is a character ('\n' in the texts below).
struct TextChange {
    enum Kind { Insertion, Deletion, Replacement, Formatting };
    Kind kind = Replacement;
    int oldStart = 0, oldLength = 0; // in the older document (0 long for an insertion)
    int newStart = 0, newLength = 0; // in the newer document (0 long for a deletion)
    QString oldText, newText;        // the characters removed and put in ('\n' for a break)
    // Where the change is in the newer text (where a deletion was): the 1-based paragraph and
    // the 1-based character (code point) in it.
    int line = 0, column = 0;
    QString before, after;           // up to ten characters of the newer text either side
    QString formatting;              // Formatting: what differs, in Japanese ("色", "太字", "文字サイズ")
};

struct Comparison {
    QList<TextChange> changes; // in the newer text's order
    bool equal() const { return changes.isEmpty(); }
};

// Compares the text (and, for text that is the same, its colour, bold and size) of two
// documents character by character — a character being a grapheme, so that a surrogate pair or
// a base with its combining marks is never split — with paragraph breaks as characters and the
// window's line wrapping never seen.
Comparison compareDocuments(const QTextDocument &older, const QTextDocument &newer, const CompareOptions &options = {});

} // namespace tovi
