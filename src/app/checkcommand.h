#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

namespace tovi {

// tovi --check [--rules FILE] [--format json] [--] FILE...: each file is read as a document is
// opened and checked against the shop's rules (the saved ones, with FILE's over them).
// tovi --proofread takes the same options and gives the same lines: the proofreading's
// findings (表記ゆれ, ら抜き, …) in place of the 入稿 rules'.
struct CheckRequest {
    QString rulesFile; // empty: the saved rules alone
    bool proofread = false;
    bool json = false;
    QStringList files;
};

// One line per finding on out, "FILE:LINE:COLUMN: message" (LINE the paragraph, COLUMN the
// character, both 1-based), or one JSON list of {file, line, column, kind, message}; one line
// on err for each file that could not be read. Returns the exit code: 2 when a file could not
// be read or the rules file is bad, else 1 when anything was found, else 0.
int runCheck(const CheckRequest &request, QTextStream &out, QTextStream &err);

} // namespace tovi
