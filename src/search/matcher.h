#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace tovi {

// The find options that decide what counts as an occurrence of the search word. Each is off by
// default, which finds the word as it is written, upper and lower case alike.
struct MatchOptions {
    bool matchCase = false;  // off: upper and lower case alike (Qt's case folding)
    bool wholeWord = false;  // the match neither starts right after nor ends right before a word character
    bool pattern = false;    // the word is a regular expression with Unicode properties (\p{Han}, \d as Unicode)
    bool widthBlind = false; // full- and half-width forms alike (Ａ and A, ｶﾞ and ガ, the ideographic space and ' ')
    bool kanaBlind = false;  // hiragana and katakana alike
};

// One occurrence, in the searched text's own positions (UTF-16 indexes).
struct TextMatch {
    qsizetype start = -1;
    qsizetype length = 0;
    QStringList captures; // with a pattern: \0..\N as the original text's characters; else empty
    bool isValid() const { return start >= 0; }
};

// Finds a search word, or a regular expression, in a searchable copy of the text.
// Owns: the word as the options fold it and its compiled expression. No widget, no document:
// the caller makes the text (paragraph and line breaks as '\n') and says where to look.
// Width- and kana-blind matching fold the text and the word alike; what is found is reported
// in the original text's positions, and a match never splits a surrogate pair or a ｶﾞ that
// folds to one character. An empty match is never returned, so stepping through matches always
// advances. In a pattern ^ and $ stand at each paragraph's start and end, . takes no break, and
// a full-width sign that width-blind matching folds to ASCII (（ ＼ ＊) stays a literal character.
class Matcher {
public:
    Matcher(const QString &word, const MatchOptions &options);

    bool isValid() const;      // false for an empty word or a bad pattern
    // For a bad pattern "正規表現が正しくありません: " with Qt's message and where it lies, as the
    // 1-based character of the pattern as typed ("… (3 文字目)"); empty otherwise.
    QString errorText() const;

    // The first match starting at or after `from` that ends at or before `to` (-1: the text's end).
    TextMatch find(QStringView text, qsizetype from = 0, qsizetype to = -1) const;
    // Every match in [from, to), left to right, not overlapping, at most `limit` of them.
    QList<TextMatch> findAll(QStringView text, qsizetype from = 0, qsizetype to = -1,
                             qsizetype limit = 1'000'000) const;
    // `selected` as a whole is one match: the match, or an invalid one.
    TextMatch matchWhole(QStringView selected) const;
    // What replaces a match. With a pattern: \0..\9 and $0..$9 are the captures, \n a paragraph
    // break ('\n'), \t a tab, \\ a backslash, $$ a dollar sign. Without one, the template as it is.
    QString replacementFor(const TextMatch &match, const QString &replaceTemplate) const;

private:
    struct Subject;
    Subject prepare(QStringView text, qsizetype to) const;
    QList<TextMatch> search(QStringView text, qsizetype from, qsizetype to, qsizetype limit) const;
    bool wholeWordAt(QStringView text, qsizetype start, qsizetype end) const;

    MatchOptions m_options;
    bool m_folds = false;      // width- or kana-blind: the text is folded before it is searched
    QString m_word;            // a plain word as searched: folded, breaks as '\n'
    Qt::CaseSensitivity m_cs = Qt::CaseInsensitive;
    QRegularExpression m_base;  // the pattern as given (folded)
    QRegularExpression m_regex; // the pattern, with the whole-word guards when they apply
    QRegularExpression m_whole; // the pattern anchored at both ends, for matchWhole
    bool m_anchored = false;    // m_whole holds the pattern (it may not take the wrapping)
    QString m_error;
    bool m_valid = false;
};

// The folding behind width- and kana-blind matching: the folded text and, for each folded UTF-16
// unit, the index in `text` of the character it comes from (one more entry at the end:
// text.size()). A lone surrogate becomes U+FFFD, so the folded text is always valid UTF-16.
struct FoldedText {
    QString text;
    std::vector<qsizetype> origin;
};
FoldedText foldForMatching(QStringView text, bool widthBlind, bool kanaBlind);

} // namespace tovi
