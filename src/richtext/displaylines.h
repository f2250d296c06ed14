#pragma once

#include <QString>

namespace tovi {

// The lines a view shows the manuscript in, as the commands that speak of lines see them (the
// position panel, go to line, Enter's indentation): the page view's display lines, the sheet
// view's sheet lines. Lines are numbered from 0 over the whole text; positions count code page
// 932 bytes, as everywhere the commands speak.
class DisplayLines {
public:
    virtual ~DisplayLines() = default;
    virtual int lineCount() const = 0;
    virtual QString lineText(int line) const = 0; // without its line break
    virtual int lineFromChar(int pos) const = 0;  // −1: the caret's line
    virtual int lineIndex(int line) const = 0;    // −1: the caret's line; missing line: −1
    // What the position panel shows for the caret in this view; empty: its line and column.
    virtual QString caretPlaceText() const { return {}; }
};

} // namespace tovi
