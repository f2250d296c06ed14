#pragma once

#include "checkrules.h"

#include <QList>
#include <QString>

class QTextBlock;
class QTextDocument;

namespace tovi {

// One place where the manuscript breaks a rule of the shop.
struct CheckFinding {
    QString rule;      // the rule's id (checkRules())
    int position = 0;  // document position (UTF-16) of the text found
    int length = 0;    // in UTF-16 units
    int line = 0;      // 1-based paragraph
    int column = 0;    // 1-based code point within the paragraph
    QString context;   // about 20 characters around the text found, within its paragraph
    int contextStart = 0;  // where the text found begins in context (UTF-16)
    int contextLength = 0; // and its length there
    QString message;   // what it is and what to do, as the user reads it
    QString replacement; // the text offered in place of the text found; empty when none is
};

// At most this many findings are given: a manuscript made of nothing but ① gives a list a
// person can still read, and memory stays bounded.
constexpr int kMaxCheckFindings = 5000;

// Every finding of the rules that are on, in document order. The program's own red
// typesetting instructions and blue manuscript grids are checked as instructions and grids,
// not as prose; 青空文庫 notation (［＃…］, 《…》, ｜) is not prose either. *truncated, when
// given, tells whether findings past kMaxCheckFindings were left out.
// The paragraph's text with all that is not prose (the program's instructions and grids,
// 青空文庫 notation) turned into U+3000, unit for unit: what the proofreading reads.
QString proseText(const QTextBlock &block);

QList<CheckFinding> checkManuscript(const QTextDocument &doc, const CheckRules &rules, bool *truncated = nullptr);

} // namespace tovi
