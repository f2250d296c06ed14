// The 入稿 check of a long manuscript: every rule on, the JIS X 0208 and X 0213 choices.
#include "benchdocument.h"
#include "benchsupport.h"
#include "check/manuscriptcheck.h"

#include <QGuiApplication>
#include <QTextDocument>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTextDocument doc;
    buildDocument(&doc, 1'000'000);
    std::printf("manuscript: %d characters, %d paragraphs\n", doc.characterCount(), doc.blockCount());

    tovi::CheckRules rules;
    for (const tovi::CheckRule &rule : tovi::checkRules()) rules.setOn(QString::fromLatin1(rule.id), true);
    QList<tovi::CheckFinding> findings;
    // The first run builds the character tables once.
    bench::report("first check, 1,000,000 characters (tables built)",
                  bench::bestOf(1, [&] { findings = tovi::checkManuscript(doc, rules); }), 0);
    bench::report("check, 1,000,000 characters, all rules, JIS X 0208",
                  bench::bestOf(3, [&] { findings = tovi::checkManuscript(doc, rules); }), 500);
    std::printf("findings: %lld\n", static_cast<long long>(findings.size()));
    rules.setJis(tovi::JisStandard::X0213);
    bench::report("check, 1,000,000 characters, all rules, JIS X 0213",
                  bench::bestOf(3, [&] { findings = tovi::checkManuscript(doc, rules); }), 500);
    // Prose without findings, so that the walk itself is measured, not the list.
    QTextDocument clean;
    clean.setPlainText(QString(u"　吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n"_s).repeated(28'000));
    bench::report("check, 1,000,000 characters of clean prose",
                  bench::bestOf(3, [&] { findings = tovi::checkManuscript(clean, rules); }), 500);
    return bench::finish();
}
