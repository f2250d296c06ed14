/*
 * Measures the proofreader on a long text with known slips. unmark turns the marked corpus into
 * clean text and a list of where the slips lie; the clean text goes through a Proofreader, and
 * slips and findings are matched in both directions, by rule and by overlap. A slip without a
 * finding is a miss, and a finding without a slip is a false alarm. Without the word analyser the
 * test is skipped.
 */
#include "check/proofread.h"

#include <QFile>
#include <QTest>
#include <QTextDocument>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// A planted slip: the rule that must find it and where it is in the clean text.
struct Planted {
    QString rule;
    int position = 0;
    int length = 0;
};

// The corpus marks each planted slip as ⟦rule|text⟧; the clean text drops the marks.
QString unmark(const QString &marked, QList<Planted> &planted)
{
    QString clean;
    clean.reserve(marked.size());
    qsizetype at = 0;
    while (at < marked.size()) {
        const qsizetype open = marked.indexOf(u'⟦', at);
        if (open < 0) {
            clean += QStringView(marked).mid(at);
            break;
        }
        clean += QStringView(marked).mid(at, open - at);
        const qsizetype bar = marked.indexOf(u'|', open);
        const qsizetype close = marked.indexOf(u'⟧', open);
        // A missing end gives -1, which is less than bar, so the second test covers it. A mark
        // without its own bar finds that of a later mark, beyond close, and stops here too.
        if (bar < 0 || close < bar) qFatal("a mark without its rule or its end");
        const QString rule = u"proof-"_s + marked.mid(open + 1, bar - open - 1);
        const QString text = marked.mid(bar + 1, close - bar - 1);
        // Taken before text is appended, so the position is in the clean text: ab⟦redundant|xy⟧c
        // gives proof-redundant at 2 with length 2, and the clean text abxyc.
        planted << Planted{rule, int(clean.size()), int(text.size())};
        clean += text;
        at = close + 1;
    }
    return clean;
}

} // namespace

// A manuscript of correct prose with slips planted in it: every slip must be found, and of
// all the findings fewer than one in ten may be false alarms.
class tst_ProofreadCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plantedSlipsAreFoundWithFewFalseAlarms();
};

void tst_ProofreadCorpus::plantedSlipsAreFoundWithFewFalseAlarms()
{
    const Morphology &m = Morphology::shared();
    if (!m.available()) QSKIP(qPrintable(m.message()));
    QFile file(QStringLiteral(TOVI_TEST_DATA "/proofread-corpus.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<Planted> planted;
    const QString text = unmark(QString::fromUtf8(file.readAll()), planted);

    CheckRules rules;
    rules.setPreferredForms(QStringLiteral(TOVI_TEST_DATA "/proofread-forms.txt"));
    QTextDocument doc;
    doc.setPlainText(text);
    Proofreader reader;
    reader.setRules(rules);
    const QList<CheckFinding> findings = reader.check(doc);

    // Ends are exclusive: a slip at 10 of length 3 meets a finding that starts at 12, but not one
    // that starts at 13. A finding may thus cover more or less than the planted text.
    auto overlaps = [](const CheckFinding &f, const Planted &p) {
        return f.position < p.position + p.length && p.position < f.position + f.length;
    };
    QStringList missed;
    for (const Planted &p : planted) {
        const bool found = std::any_of(findings.begin(), findings.end(),
                                       [&](const CheckFinding &f) { return f.rule == p.rule && overlaps(f, p); });
        if (!found) missed << p.rule + u' ' + text.mid(p.position, p.length);
    }
    int falseAlarms = 0;
    for (const CheckFinding &f : findings) {
        const bool plantedHere = std::any_of(planted.begin(), planted.end(),
                                             [&](const Planted &p) { return f.rule == p.rule && overlaps(f, p); });
        if (!plantedHere) {
            ++falseAlarms;
            qInfo().noquote() << "false alarm:" << f.line << f.rule << text.mid(f.position, f.length) << f.message;
        }
    }
    qInfo().noquote() << QStringLiteral("%1 characters, %2 planted slips, %3 findings, %4 false alarms (%5 %)")
                             .arg(text.size()).arg(planted.size()).arg(findings.size()).arg(falseAlarms)
                             .arg(findings.isEmpty() ? 0.0 : 100.0 * falseAlarms / findings.size(), 0, 'f', 1);
    // A short corpus or a handful of slips would make the two checks below say little.
    QVERIFY2(text.size() >= 20000, qPrintable(QString::number(text.size())));
    QVERIFY(planted.size() >= 25);
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(u"; ")));
    // In whole numbers: of 30 findings 2 may be false, since 20 < 30, but 3 may not. No findings
    // at all fails too, as 0 < 0 is false.
    QVERIFY2(falseAlarms * 10 < findings.size(), "one finding in ten or more is a false alarm");
}

QTEST_GUILESS_MAIN(tst_ProofreadCorpus)
#include "tst_proofreadcorpus.moc"
