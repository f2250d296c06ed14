// The proofreading (校正) of a long manuscript with the word analyser: a first check of
// 1,000,000 characters, and a check again after an edit of one paragraph, which analyses that
// paragraph alone.
#include "benchprose.h"
#include "benchsupport.h"
#include "check/proofread.h"

#include <QFile>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// The test's corpus of prose without its marks, its paragraphs numbered so that none repeats.
QString corpus(qsizetype chars)
{
    QFile file(QStringLiteral(TOVI_CORPUS));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    text.remove(u'⟧');
    static const QRegularExpression mark(u"⟦[a-z-]+\\|"_s);
    text.remove(mark);
    const QStringList paragraphs = text.split(u'\n', Qt::SkipEmptyParts);
    QString out;
    for (int n = 0; out.size() < chars; ++n)
        out += u"　%1。"_s.arg(n) + paragraphs[n % paragraphs.size()].trimmed() + u'\n';
    out.truncate(chars);
    return out;
}

void measure(const char *what, const QString &text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    std::printf("%s: %d characters, %d paragraphs\n", what, doc.characterCount(), doc.blockCount());
    tovi::Proofreader reader;
    tovi::CheckRules rules;
    rules.setOn(u"proof-inuki"_s, true);
    reader.setRules(rules);
    QList<tovi::CheckFinding> findings;
    bench::report("first proofreading, 1,000,000 characters",
                  bench::bestOf(1, [&] { findings = reader.check(doc); }), 3000);
    std::printf("findings: %lld, paragraphs analysed: %d\n", static_cast<long long>(findings.size()), reader.analysedLastTime());
    int edit = 0;
    bench::report("proofreading again after an edit of one paragraph",
                  bench::bestOf(5, [&] {
                      QTextCursor c(doc.findBlockByNumber(1000 + 37 * edit++));
                      c.insertText(u"また"_s);
                      findings = reader.check(doc);
                  }), 5);
    std::printf("paragraphs analysed: %d\n", reader.analysedLastTime());
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (!tovi::Morphology::shared().available()) {
        std::printf("%s\n", qPrintable(tovi::Morphology::shared().message()));
        return 1;
    }
    measure("prose of varied paragraphs", benchProse(1'000'000));
    measure("the proofreading test's manuscript, numbered", corpus(1'000'000));
    return bench::finish();
}
