#pragma once

#include <QList>
#include <QString>
#include <QStringView>

struct mecab_t;

namespace tovi {

// One word of a paragraph as the word analyser sees it (ipadic's fields).
struct Token {
    int position = 0;       // in the paragraph, UTF-16
    int length = 0;         // UTF-16 units
    QString surface;        // as written
    QString pos;            // 品詞: 名詞, 動詞, 助詞 …
    QString pos1, pos2, pos3; // its sub-kinds, "*" when none
    QString conjType;       // 活用型: 一段, 五段・ラ行, カ変・来ル … or "*"
    QString conjForm;       // 活用形: 基本形, 未然形 … or "*"
    QString base;           // 原形
    QString reading;        // 読み in katakana; empty for a word the dictionary does not know
};

// The word analyser: MeCab with the dictionary /etc/mecabrc names, loaded once per object.
// Without MeCab's dictionary available() is false, message() says why and analyse() gives
// nothing, so the checks that need words can say so while the others run.
// Owns: the MeCab tagger. Not for use from two threads at once.
class Morphology {
public:
    Morphology();
    ~Morphology();
    Morphology(const Morphology &) = delete;
    Morphology &operator=(const Morphology &) = delete;

    // The one the program shares, made on first use.
    static const Morphology &shared();

    bool available() const { return m_tagger != nullptr; }
    QString message() const { return m_message; }

    // The words of one paragraph, in order; blanks between words are no token. A paragraph
    // longer than kMaxPiece is analysed in pieces cut after a 。 (or, with none, anywhere).
    QList<Token> analyse(QStringView paragraph) const;

    static constexpr int kMaxPiece = 20000; // UTF-16 units: at most 60 KiB of UTF-8 per call

private:
    void analysePiece(QStringView piece, int offset, QList<Token> &out) const;

    mecab_t *m_tagger = nullptr;
    QString m_message;
};

} // namespace tovi
