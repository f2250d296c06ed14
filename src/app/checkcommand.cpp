/*
 * Runs the manuscript checks over a list of files and turns the outcome into an exit code. The
 * rules are settled first, then each file is loaded in turn into a reused Manuscript, whose
 * document goes either to the Proofreader or to checkManuscript. Findings go to out, while
 * failures and notices go to err, so the findings stay free of them.
 */
#include "checkcommand.h"

#include "base/error.h"
#include "check/manuscriptcheck.h"
#include "check/proofread.h"
#include "richtext/manuscript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <memory>
#include <new>
#include <optional>

namespace tovi {

// Rules that fail to load or to be set return 2 before a manuscript is read, with nothing written
// to out, not even an empty JSON array.
int runCheck(const CheckRequest &request, QTextStream &out, QTextStream &err)
{
    CheckRules rules = CheckRules::saved();
    if (!request.rulesFile.isEmpty()) {
        try {
            rules.readFile(request.rulesFile);
        } catch (const Error &e) {
            err << e.message() << Qt::endl;
            return 2;
        }
    }
    std::optional<Proofreader> proofreader;
    if (request.proofread) {
        proofreader.emplace();
        try {
            proofreader->setRules(rules);
        } catch (const Error &e) {
            err << e.message() << Qt::endl;
            return 2;
        }
        // Without the word analyser the checks that need words are left out, and said so.
        if (!proofreader->message().isEmpty()) err << proofreader->message() << Qt::endl;
    }
    bool unreadable = false, found = false;
    QJsonArray json;
    auto manuscript = std::make_unique<Manuscript>();
    for (const QString &file : request.files) {
        QString failure;
        try {
            // Set again for each file, since the manuscript may still hold the state of the one
            // before.
            manuscript->setPlainTextMode(false);
            manuscript->loadFromFile(file);
        } catch (const Error &e) {
            failure = e.message();
        } catch (const std::bad_alloc &) {
            failure = QStringLiteral("not enough memory to read it");
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!failure.isEmpty()) {
            unreadable = true;
            err << QStringLiteral("%1: %2").arg(file, failure) << Qt::endl;
            // A failed load may leave the manuscript half-way; the next file starts afresh.
            manuscript = std::make_unique<Manuscript>();
            continue;
        }
        bool truncated = false;
        const QList<CheckFinding> findings = proofreader ? proofreader->check(*manuscript->document(), &truncated)
                                                         : checkManuscript(*manuscript->document(), rules, &truncated);
        found = found || !findings.isEmpty();
        for (const CheckFinding &f : findings) {
            // JSON objects from all files gather in one array that is written after the loop; text
            // goes out finding by finding, as in a.rtf:3:5: followed by the message.
            if (request.json)
                json.append(QJsonObject{{QStringLiteral("file"), file},
                                        {QStringLiteral("line"), f.line},
                                        {QStringLiteral("column"), f.column},
                                        {QStringLiteral("kind"), f.rule},
                                        {QStringLiteral("message"), f.message}});
            else
                out << QStringLiteral("%1:%2:%3: %4").arg(file, QString::number(f.line), QString::number(f.column), f.message) << '\n';
        }
        if (truncated)
            err << QStringLiteral("%1: only the first %2 findings are listed").arg(file).arg(kMaxCheckFindings) << Qt::endl;
    }
    if (request.json) out << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    out.flush();
    // An unreadable file outranks findings: one unreadable file and another with findings give 2.
    // A truncated list does not change the code.
    return unreadable ? 2 : found ? 1 : 0;
}

} // namespace tovi
