#pragma once

#include <QString>

class QTextStream;

namespace tovi {

// tovi --compare OLD NEW [--format json]: both files are read as documents are opened and
// compared character by character (赤字照合).
struct CompareRequest {
    QString older, newer;
    bool json = false;
};

// One line per change on out,
//   LINE:COLUMN: -「old」 +「new」<TAB>…before[old→new]after…
// (LINE the paragraph and COLUMN the character of the newer text, both 1-based; before and after
// up to ten characters of the newer text, "…" where it goes on beyond them; a paragraph break
// shown as ↵, a line break as ⏎, a tab as ⇥); a formatting change ends its first part with
// " (色)" and the like. Or one JSON list of {line, column, kind, old, new}. Rich text against
// plain text compares the text alone, said once on err. Returns the exit code: 2 when a file
// could not be read, else 1 when the versions differ, else 0.
int runCompare(const CompareRequest &request, QTextStream &out, QTextStream &err);

} // namespace tovi
