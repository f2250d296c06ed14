#pragma once

#include "checkrules.h"
#include "manuscriptcheck.h"
#include "morphology.h"

#include <QTextDocument>

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>


namespace tovi {

// A word written one way in a paragraph, for the 表記ゆれ count across the manuscript.
struct WrittenWord {
    QString key;  // part of speech, conjugation type and reading of the base form
    QString form; // how it is written (the base form for a word that conjugates)
    int position = 0; // in the paragraph, UTF-16
    int length = 0;
};

// What the proofreading found in one paragraph, positions within the paragraph: the
// findings of the paragraph's own checks (line and context not yet set) and its words.
struct ParagraphProof {
    QList<CheckFinding> findings;
    QList<WrittenWord> words;
};

// The preferred forms of a user's list: "下さい→ください" or "下さい,ください" (a tab also
// separates), one pair a line, "#" comments. Throws tovi::Error naming the file and the line.
QList<QPair<QString, QString>> readPreferredForms(const QString &path);
constexpr int kMaxPreferredForms = 5000;

// The proofreading (校正) of a manuscript: 表記ゆれ, the user's preferred forms, ら抜き and
// い抜き, 重ね言葉, a particle repeated in one clause, long sentences and too many 、, by the
// rules that are on. Keeps what it found in each paragraph keyed by the paragraph's text, so
// that a check after an edit analyses only the paragraphs that changed.
// Owns: the per-paragraph cache and the preferred forms. Borrows: the word analyser.
class Proofreader {
public:
    explicit Proofreader(const Morphology &morphology = Morphology::shared());

    // The rules to proofread by; a change empties the cache. Reads the preferred-forms file
    // the rules name, and throws tovi::Error when it cannot be read.
    void setRules(const CheckRules &rules);
    const CheckRules &rules() const { return m_rules; }

    // Every finding, in document order, at most kMaxCheckFindings (*truncated says whether
    // more were left out).
    QList<CheckFinding> check(const QTextDocument &doc, bool *truncated = nullptr);

    // Empty, or why the checks that need the word analyser were not run.
    QString message() const { return m_morphology.available() ? QString() : m_morphology.message(); }
    // How many paragraphs the last check analysed anew (the rest came from the cache).
    int analysedLastTime() const { return m_analysed; }

private:
    // One paragraph text's findings and how many paragraphs of the manuscript have it.
    struct Entry {
        QString prose;
        ParagraphProof proof;
        int uses = 0;
        int pending = 0;   // the change to uses this check makes
        quint64 mark = 0;  // the check that wants its 表記ゆれ words
    };
    // What the last check saw of each paragraph: the same block at the same revision is not
    // read again.
    struct BlockState {
        int fragment = 0; // the block's own mark in the document, for as long as it lives
        int revision = 0;
        QString text;
        Entry *entry = nullptr;
    };

    ParagraphProof proofread(const QString &text) const;
    bool isPotentialWithoutRa(const Token &t) const;
    void clear();
    void count(Entry *entry, int change);

    const Morphology &m_morphology;
    CheckRules m_rules;
    QList<QPair<QString, QString>> m_preferred;
    QHash<QString, std::shared_ptr<Entry>> m_cache; // by the paragraph's prose
    std::vector<BlockState> m_blocks;
    QPointer<const QTextDocument> m_document; // whose blocks m_blocks are
    QHash<QString, QHash<QString, int>> m_forms;    // word key → form → occurrences
    QHash<QString, QSet<Entry *>> m_holders;        // word key → the paragraphs that have it
    QSet<QString> m_mixed;                          // word keys written in more than one form
    quint64 m_checks = 0;
    mutable QHash<QString, bool> m_probes; // verb base forms already looked up for ら抜き
    int m_analysed = 0;
};

// One proofreading of doc, without a cache.
QList<CheckFinding> proofreadManuscript(const QTextDocument &doc, const CheckRules &rules, const Morphology &m);

} // namespace tovi
