/*
 * Loads two manuscripts, has them compared and prints the changes as text lines or as one JSON
 * list. Both files must load before anything goes to out, and the first failure ends the run with
 * 2. Notices and failures go to err, so out holds results alone. The exit code follows the changes
 * that are left after filtering, not all that the comparison found.
 */
#include "comparecommand.h"

#include "base/error.h"
#include "compare/comparison.h"
#include "richtext/manuscript.h"
#include "richtext/rtfreader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocument>
#include <QTextStream>
#include <memory>
#include <new>

namespace tovi {

namespace {

// Breaks and tabs would break the line apart: each has a sign of its own.
QString shown(QString text)
{
    // Only the text form goes through here. JSON gets the strings as they are, because
    // QJsonDocument escapes breaks and tabs itself.
    text.replace(u'\n', u'↵');
    text.replace(QChar::LineSeparator, u'⏎');
    text.replace(u'\t', u'⇥');
    return text;
}

QString kindName(TextChange::Kind kind)
{
    switch (kind) {
    case TextChange::Insertion: return QStringLiteral("insertion");
    case TextChange::Deletion: return QStringLiteral("deletion");
    case TextChange::Replacement: return QStringLiteral("replacement");
    case TextChange::Formatting: return QStringLiteral("formatting");
    }
    return {};
}

bool isRichTextFile(const QString &path)
{
    // The first 64 bytes are enough to recognise rich text. A file that cannot be opened counts as
    // plain, so this is asked only after both files have loaded.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && rtf::isRtf(f.read(64));
}

} // namespace

int runCompare(const CompareRequest &request, QTextStream &out, QTextStream &err)
{
    Manuscript older, newer;
    // The pairs hold pointers, so the loop fills the two manuscripts declared above. The older
    // file comes first: when neither can be read, it is the one reported.
    for (auto [manuscript, file] : {std::pair(&older, request.older), std::pair(&newer, request.newer)}) {
        QString failure;
        try {
            manuscript->loadFromFile(file);
        } catch (const Error &e) {
            failure = e.message();
        } catch (const std::bad_alloc &) {
            failure = QStringLiteral("not enough memory to read it");
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!failure.isEmpty()) {
            err << QStringLiteral("%1: %2").arg(file, failure) << Qt::endl;
            return 2;
        }
    }
    // Plain text has no formats of its own: against rich text only the text can be compared.
    const bool textOnly = isRichTextFile(request.older) != isRichTextFile(request.newer);
    if (textOnly) err << QStringLiteral("rich text against plain text: the text alone is compared") << Qt::endl;

    const Comparison comparison = compareDocuments(*older.document(), *newer.document());
    // QTextDocument counts the closing paragraph separator as a character: "abc" has a count of 4,
    // and its text ends at 3.
    const int newerEnd = newer.document()->characterCount() - 1;
    QJsonArray json;
    bool differ = false;
    for (const TextChange &c : comparison.changes) {
        // Skipping before differ is set matters: files that differ only in formatting then exit
        // with 0 when just one of them is rich text.
        if (textOnly && c.kind == TextChange::Formatting) continue;
        differ = true;
        if (request.json) {
            json.append(QJsonObject{{QStringLiteral("line"), c.line},
                                    {QStringLiteral("column"), c.column},
                                    {QStringLiteral("kind"), kindName(c.kind)},
                                    {QStringLiteral("old"), c.oldText},
                                    {QStringLiteral("new"), c.newText}});
            continue;
        }
        QString what = QStringLiteral("%1:%2: -「%3」 +「%4」").arg(c.line).arg(c.column).arg(shown(c.oldText), shown(c.newText));
        if (c.kind == TextChange::Formatting) what += QStringLiteral(" (%1)").arg(c.formatting);
        // With newStart 25 and 10 characters before, 15 characters lie further ahead and "…" is
        // shown; with newStart 4 and 4 before, the context reaches the start and it is not.
        const bool more = c.newStart - c.before.size() > 0;
        // With newStart 25, newLength 3 and 10 characters after, the context ends at 38, so a text
        // ending at 40 gets the sign and one ending at 38 does not.
        const bool moreAfter = c.newStart + c.newLength + c.after.size() < newerEnd;
        out << what << '\t' << (more ? QStringLiteral("…") : QString()) << shown(c.before) << '['
            << shown(c.oldText) << QStringLiteral("→") << shown(c.newText) << ']' << shown(c.after)
            << (moreAfter ? QStringLiteral("…") : QString()) << '\n';
    }
    // Written also when there were no changes, so a reader of the output gets a valid empty list.
    if (request.json) out << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    out.flush();
    return differ ? 1 : 0;
}

} // namespace tovi
