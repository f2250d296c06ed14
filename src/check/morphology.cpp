/*
 * Splits paragraphs into words with MeCab and gives each word its place in UTF-16 units and its
 * dictionary fields. analyse() cuts a long paragraph into pieces; analysePiece() parses one piece
 * as UTF-8 and maps byte positions back to units of the paragraph. When the tagger cannot be made,
 * the object keeps a message and analyse() gives an empty list.
 */
#include "morphology.h"

#include <mecab.h>

namespace tovi {

Morphology::Morphology()
{
    // An empty argument list: MeCab reads /etc/mecabrc (or $MECABRC) for its dictionary.
    m_tagger = mecab_new2("");
    if (!m_tagger) {
        const char *why = mecab_strerror(nullptr);
        m_message = QStringLiteral("単語解析（MeCab）の辞書を読み込めません: %1")
                        .arg(why && *why ? QString::fromLocal8Bit(why) : QStringLiteral("mecab-ipadic-utf8 を入れてください"));
    }
}

Morphology::~Morphology()
{
    if (m_tagger) mecab_destroy(m_tagger);
}

const Morphology &Morphology::shared()
{
    static const Morphology one;
    return one;
}

QList<Token> Morphology::analyse(QStringView paragraph) const
{
    QList<Token> tokens;
    if (!m_tagger || paragraph.isEmpty()) return tokens;
    int from = 0;
    while (from < paragraph.size()) {
        int to = int(paragraph.size());
        if (to - from > kMaxPiece) {
            const QStringView window = paragraph.mid(from, kMaxPiece);
            // Cutting after the last 。 of the window keeps sentences whole: found at index 19000,
            // it gives a piece of 19001 units.
            const qsizetype stop = window.lastIndexOf(u'。');
            to = from + (stop > 0 ? int(stop) + 1 : kMaxPiece);
            // Never between the halves of a surrogate pair.
            if (to < paragraph.size() && paragraph[to - 1].isHighSurrogate()) --to;
        }
        analysePiece(paragraph.mid(from, to - from), from, tokens);
        from = to;
    }
    return tokens;
}

void Morphology::analysePiece(QStringView piece, int offset, QList<Token> &out) const
{
    const QByteArray utf8 = piece.toUtf8();
    // The nodes point into utf8 and belong to the tagger until its next parse, so neither may
    // change during the loop.
    const mecab_node_t *node = mecab_sparse_tonode2(m_tagger, utf8.constData(), size_t(utf8.size()));
    int bytesSeen = 0, unitsSeen = 0; // how far the byte → UTF-16 mapping has gone
    // Converts just the bytes since the last call, so positions must not go down. 𠮷 is 4 bytes and
    // 2 units, か is 3 bytes and 1 unit.
    auto unitsAt = [&](int byte) {
        unitsSeen += int(QString::fromUtf8(utf8.constData() + bytesSeen, byte - bytesSeen).size());
        bytesSeen = byte;
        return unitsSeen;
    };
    for (; node; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
        const int byte = int(node->surface - utf8.constData());
        if (byte < 0 || byte + int(node->length) > utf8.size()) continue;
        Token t;
        t.position = offset + unitsAt(byte);
        t.surface = QString::fromUtf8(node->surface, node->length);
        t.length = int(t.surface.size());
        const QStringList f = QString::fromUtf8(node->feature).split(u',');
        auto field = [&](int i) { return i < f.size() ? f[i] : QStringLiteral("*"); };
        t.pos = field(0);
        t.pos1 = field(1);
        t.pos2 = field(2);
        t.pos3 = field(3);
        t.conjType = field(4);
        t.conjForm = field(5);
        t.base = field(6);
        if (t.base == u"*") t.base = t.surface;
        t.reading = f.size() > 7 && f[7] != u"*" ? f[7] : QString();
        out.append(std::move(t));
    }
}

} // namespace tovi
