/*
 * Proofreads the prose of a manuscript: dropped ら and い, doubled meanings, preferred forms, rows
 * of one particle, long sentences and words spelled in more than one way. proofread() judges a
 * paragraph by its text alone, and check() caches the result under that text, so that after an
 * edit mainly the changed paragraphs are analysed again. Mixed spellings need the whole
 * manuscript: count() keeps totals of word forms as paragraphs come and go, and check() compares
 * them once the totals are up to date. setRules() comes before check() and empties the cache when
 * the rules or the preferred forms differ.
 */
#include "proofread.h"

#include "base/error.h"

#include <QFile>
#include <QMap>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace tovi {
namespace {

constexpr int kContextSide = 10;           // characters shown on each side of a finding
constexpr qint64 kMaxPreferredFile = 512 * 1024;
constexpr int kMaxProbes = 20000;          // verb forms remembered for ら抜き

// Phrases that say one thing twice. The stem is matched so that every inflection is found.
const char16_t *const kRedundant[] = {
    u"頭痛が痛", u"馬から落馬", u"一番最初", u"一番最後", u"後で後悔", u"あとで後悔",
    u"違和感を感じ", u"今の現状", u"被害を被", u"犯罪を犯", u"返事を返", u"過半数を超",
    u"必ず必要", u"元旦の朝", u"第一日目", u"炎天下の下", u"挙式を挙げ", u"日本に来日",
    u"まず最初に", u"思いがけないハプニング", u"従来から", u"古来から", u"製造メーカー",
    u"収入が入", u"期待して待", u"成功裏のうちに", u"あらかじめ予約", u"予め予約",
    u"最後の締め", u"各家庭ごと", u"上に上が", u"下に下が", u"歌を歌",
};

// Each half of a surrogate pair counts as kanji, so a rare kanji such as 𠮷 reaches kanjiOf() with
// both its units.
bool isKanji(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || u == u'々' || c.isSurrogate();
}
bool isKatakana(QChar c) { return (c >= u'ァ' && c <= u'ヺ') || c == u'ー'; }
bool isHiragana(QChar c) { return c >= u'ぁ' && c <= u'ゖ'; }
bool isKana(QChar c) { return isKatakana(c) || isHiragana(c); }
// False for empty text. writtenWord() relies on that to turn away a word whose base adds nothing
// after the part it shares with the surface.
bool allOf(QStringView s, bool (*pred)(QChar)) { return !s.isEmpty() && std::all_of(s.begin(), s.end(), pred); }

// A katakana letter stands 0x60 above its hiragana: あ U+3042 becomes ア U+30A2. Other characters
// pass unchanged.
QString toKatakana(QStringView s)
{
    QString out = s.toString();
    for (QChar &c : out)
        if (isHiragana(c)) c = QChar(c.unicode() + 0x60);
    return out;
}

// 取り扱い gives 取扱, and a form in kana gives empty text. check() compares these to tell whether two
// forms can be one word.
QString kanjiOf(const QString &form)
{
    QString out;
    for (QChar c : form)
        if (isKanji(c)) out += c;
    return out;
}

// Each search starts after the last hit, so order counts: 子 is found in 子供, 供子 is not. Empty small
// text is found in any other.
bool isSubsequence(const QString &small, const QString &big)
{
    qsizetype at = 0;
    for (QChar c : small) {
        at = big.indexOf(c, at);
        if (at < 0) return false;
        ++at;
    }
    return true;
}

// The key a word's forms are counted under, and the form, or an empty key for a word that
// is not counted: only content words, and not proper nouns, numbers or formal nouns.
WrittenWord writtenWord(const Token &t)
{
    // Each early return gives w back before its key is set, and proofread() then leaves the word
    // out.
    WrittenWord w;
    const bool conjugates = t.pos == u"動詞" || t.pos == u"形容詞";
    if (t.pos == u"名詞") {
        if (t.pos1 == u"固有名詞" || t.pos1 == u"数" || t.pos1 == u"非自立" || t.pos1 == u"接尾" || t.pos1 == u"特殊")
            return w;
    } else if (conjugates) {
        if (t.pos1 != u"自立") return w;
        // と言う / という: quoting is written in kana by convention, speaking in kanji.
        if (t.base == u"いう" || t.base == u"言う") return w;
    } else if (t.pos != u"副詞") {
        return w;
    }
    if (t.surface.size() < 2 && allOf(t.surface, isKana)) return w; // one kana: too many words share it
    QString reading = t.reading;
    // A word the dictionary does not know has no reading. In katakana it can serve as its own;
    // otherwise there is nothing to key it by.
    if (reading.isEmpty()) {
        if (!allOf(t.surface, isKatakana)) return w;
        reading = t.surface;
    }
    QString baseReading = reading;
    // Turns the reading of the form met into that of the base form, so that 書い and 書く count
    // together: the shared part is 書, イ comes off カイ and ク goes on, which gives カク. A word whose
    // tail does not fit its reading is left out.
    if (conjugates && t.base != t.surface) {
        qsizetype common = 0;
        while (common < t.surface.size() && common < t.base.size() && t.surface[common] == t.base[common]) ++common;
        const QString tail = toKatakana(QStringView(t.surface).mid(common));
        const QStringView baseTail = QStringView(t.base).mid(common);
        if (!allOf(baseTail, isKana) || !reading.endsWith(tail)) return w;
        baseReading = reading.chopped(tail.size()) + toKatakana(baseTail);
    }
    while (baseReading.endsWith(u'ー')) baseReading.chop(1); // サーバー and サーバ
    if (baseReading.isEmpty()) return w;
    // そこ the pronoun is not 底; nouns of the common kinds are one class.
    // たくさん the adverbial noun and 沢山 the adverb are one word.
    QString kind = conjugates ? t.conjType : QString();
    QString pos = t.pos;
    if (t.pos == u"名詞" && t.pos1 == u"副詞可能") pos = QStringLiteral("副詞");
    else if (t.pos == u"名詞" && t.pos1 == u"代名詞") kind = t.pos1;
    // The conjugation type keeps verbs of the same sound apart: 切る is 五段 and 着る is 一段, so they get
    // different keys although both read キル.
    w.key = pos + u'|' + kind + u'|' + baseReading;
    w.form = conjugates ? t.base : t.surface;
    w.position = t.position;
    w.length = t.length;
    return w;
}

// The position counts from the start of the paragraph. check() adds the block's position to a
// copy, so a cached finding holds wherever its paragraph moves.
CheckFinding finding(const char *rule, int position, int length, const QString &message)
{
    CheckFinding f;
    f.rule = QString::fromLatin1(rule);
    f.position = position;
    f.length = length;
    f.message = message;
    return f;
}

// Where in its paragraph a finding is, as the list shows it: column and context.
void place(CheckFinding &f, const QString &text)
{
    const int at = f.position;
    const QStringView before = QStringView(text).left(at);
    // Low surrogates are not counted. For a finding at unit 2, right after 𠮷, this is 2 − 1 + 1,
    // column 2.
    f.column = int(before.size() - std::count_if(before.begin(), before.end(), [](QChar c) { return c.isLowSurrogate(); })) + 1;
    const int from = std::max(0, at - kContextSide);
    const int to = std::min(int(text.size()), at + f.length + kContextSide);
    f.context = text.mid(from, to - from);
    f.contextStart = at - from;
    f.contextLength = f.length;
}

// Which units of a paragraph are inside 「」 or 『』.
std::vector<bool> dialogueUnits(const QString &text)
{
    // The brackets themselves count as inside. A 「 that is not closed leaves the rest of the
    // paragraph inside, and a 」 with nothing open counts as outside.
    std::vector<bool> inside(size_t(text.size()), false);
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'「' || c == u'『') {
            ++depth;
            inside[size_t(i)] = true;
        } else if ((c == u'」' || c == u'』') && depth > 0) {
            inside[size_t(i)] = true;
            --depth;
        } else {
            inside[size_t(i)] = depth > 0;
        }
    }
    return inside;
}

// The ASCII full stop is not among them, so 3.5 ends no sentence.
bool endsSentence(QChar c) { return c == u'。' || c == u'．' || c == u'！' || c == u'？' || c == u'!' || c == u'?'; }

// 青空文庫 ruby 《…》 and its ｜ are no prose either; turned into blanks unit for unit.
QString withoutRuby(QString text)
{
    qsizetype at = text.indexOf(u'《');
    while (at >= 0) {
        const qsizetype end = text.indexOf(u'》', at);
        // A 《 without its 》 stays as text, and the search stops there.
        if (end < 0) break;
        for (qsizetype i = at; i <= end; ++i) text[i] = u'\u3000';
        at = text.indexOf(u'《', end);
    }
    text.replace(u'｜', u'\u3000');
    return text;
}

// Needs at least one form, since takeLast() must have something to take; check() passes two or
// more. With 子ども once and 子供 three times it gives 「子ども」(1) と「子供」(3).
QString formList(const QList<QPair<QString, int>> &forms)
{
    QStringList parts;
    for (const auto &[form, count] : forms) parts << QStringLiteral("「%1」(%2)").arg(form).arg(count);
    const QString last = parts.takeLast();
    return parts.join(u'、') + QStringLiteral(" と") + last;
}

} // namespace

// One pair to a line; blank lines and lines that begin with # are skipped. Any other line without
// two different forms throws with its line number, so a caller does not get half a list. An empty
// path means no list.
QList<QPair<QString, QString>> readPreferredForms(const QString &path)
{
    QList<QPair<QString, QString>> pairs;
    if (path.isEmpty()) return pairs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("%1: cannot read the list of preferred forms").arg(path));
    if (file.size() > kMaxPreferredFile)
        throw Error(QStringLiteral("%1: a list of preferred forms is at most %2 bytes").arg(path).arg(kMaxPreferredFile));
    const QStringList lines = QString::fromUtf8(file.read(kMaxPreferredFile + 1)).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        qsizetype sep = -1;
        // The separators are tried in this order, not by their place in the line: a,b→c is split
        // at the arrow, into a,b and c.
        for (const char16_t *s : {u"→", u"\t", u",", u"，", u"、"}) {
            sep = line.indexOf(QStringView(s));
            if (sep >= 0) break;
        }
        // A separator at index 0 leaves no form to look for, so it counts as a malformed line like
        // one without a separator.
        const QString from = sep > 0 ? line.left(sep).trimmed() : QString();
        const QString to = sep > 0 ? line.mid(sep + 1).trimmed() : QString();
        if (from.isEmpty() || to.isEmpty() || from == to)
            throw Error(QStringLiteral("%1:%2: expected a form and the form to write instead, as 下さい→ください, found \"%3\"")
                            .arg(path).arg(i + 1).arg(line));
        if (pairs.size() >= kMaxPreferredForms)
            throw Error(QStringLiteral("%1: at most %2 preferred forms").arg(path).arg(kMaxPreferredForms));
        pairs.append({from, to});
    }
    return pairs;
}

Proofreader::Proofreader(const Morphology &morphology) : m_morphology(morphology)
{
}

// The list is read before anything changes, so when reading throws, the old rules and cache stay.
// It is read on each call, which also catches a file that was edited while the rules stayed the
// same.
void Proofreader::setRules(const CheckRules &rules)
{
    QList<QPair<QString, QString>> preferred = readPreferredForms(rules.preferredForms());
    if (rules == m_rules && preferred == m_preferred) return;
    m_rules = rules;
    m_preferred = std::move(preferred);
    clear();
}

bool Proofreader::isPotentialWithoutRa(const Token &t) const
{
    // 見れる, 来れる: the dictionary holds them as verbs of their own. They are ら抜き when
    // taking れる off and putting る on gives a 一段 verb read the same way, or 来る.
    if (!t.base.endsWith(u"れる") || t.base.size() < 3 || kanjiOf(t.base).isEmpty()) return false;
    // 見れる gives 見る, and the answer is remembered under that plain form. 走れる gives 走る, a 五段 verb,
    // so it is an ordinary potential and the answer is false.
    const QString plain = t.base.chopped(2) + u'る';
    if (const auto it = m_probes.constFind(plain); it != m_probes.constEnd()) return *it;
    const QList<Token> probe = m_morphology.analyse(plain);
    bool ra = false;
    if (probe.size() == 1 && probe[0].pos == u"動詞" && probe[0].base == plain) {
        if (probe[0].conjType.startsWith(u"カ変")) {
            ra = true;
        } else if (probe[0].conjType == u"一段") {
            // 見れる is ミレル and 見る ミル; 流れる (ナガレル) is no 流る (ナガレル) without ら.
            const QList<Token> whole = m_morphology.analyse(t.base);
            const QString reading = whole.size() == 1 ? whole[0].reading : QString();
            ra = reading.endsWith(u"レル") && probe[0].reading == reading.chopped(2) + u'ル';
        }
    }
    // A full memory is emptied at once; answers can be worked out again. They depend on the
    // dictionary and not on the rules, so clear() leaves them alone.
    if (m_probes.size() >= kMaxProbes) m_probes.clear();
    m_probes.insert(plain, ra);
    return ra;
}

// Expects text whose other parts are already blanks. The rules run one after another and append,
// so findings are not in order of position here; check() sorts them. Without the analyser tokens
// is empty, but the rules for doubled phrases, preferred forms and sentences still work.
ParagraphProof Proofreader::proofread(const QString &text) const
{
    ParagraphProof out;
    const bool words = m_morphology.available();
    const bool skipDialogue = m_rules.isOn(QStringLiteral("proof-skip-dialogue"));
    const std::vector<bool> dialogue = dialogueUnits(text);
    // Exempts speech from the い抜き, particle and sentence rules when the option is on. The ら抜き,
    // doubled phrase, preferred form and variant rules do not ask it.
    auto styleSkips = [&](int at) { return skipDialogue && at < int(dialogue.size()) && dialogue[size_t(at)]; };
    const QList<Token> tokens = words ? m_morphology.analyse(text) : QList<Token>();

    if (m_rules.isOn(QStringLiteral("proof-ranuki"))) {
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const Token &t = tokens[i];
            if (t.pos != u"動詞") continue;
            const bool ichidan = t.conjType == u"一段" || t.conjType.startsWith(u"カ変");
            // 食べれる comes as 食べ and れる, while the suffix of 食べられる is られる and does not match. The
            // suffix must follow without a gap, because the finding covers both words as one
            // stretch.
            if (ichidan && t.conjForm == u"未然形" && i + 1 < tokens.size() && tokens[i + 1].pos1 == u"接尾"
                && tokens[i + 1].base == u"れる" && tokens[i + 1].position == t.position + t.length) {
                const Token &re = tokens[i + 1];
                out.findings << finding("proof-ranuki", t.position, t.length + re.length,
                                        QStringLiteral("「%1」はら抜き言葉です（「%2」）")
                                            .arg(t.surface + re.surface, t.surface + u'ら' + re.surface));
            } else if (t.pos1 == u"自立" && t.conjType == u"一段" && isPotentialWithoutRa(t)) {
                // Puts ら before the first れ of the form met: 見れ, as in 見れない, becomes 見られ.
                const QString right = t.surface.size() >= 2 ? t.surface.left(t.surface.indexOf(u'れ')) : QString();
                const QString instead = right.isEmpty() ? QString() : right + u'ら' + t.surface.mid(right.size());
                out.findings << finding("proof-ranuki", t.position, t.length,
                                        instead.isEmpty() ? QStringLiteral("「%1」はら抜き言葉です").arg(t.surface)
                                                          : QStringLiteral("「%1」はら抜き言葉です（「%2」）").arg(t.surface, instead));
            }
        }
    }
    if (m_rules.isOn(QStringLiteral("proof-inuki"))) {
        for (qsizetype i = 1; i < tokens.size(); ++i) {
            const Token &t = tokens[i];
            if (t.pos != u"動詞" || t.pos1 != u"非自立" || (t.base != u"てる" && t.base != u"でる")) continue;
            if (tokens[i - 1].pos != u"動詞" || styleSkips(t.position)) continue;
            // い goes in after the first kana: てる becomes ている, でれ becomes でいれ.
            const QString full = t.surface.left(1) + u'い' + t.surface.mid(1);
            out.findings << finding("proof-inuki", t.position, t.length,
                                    QStringLiteral("「%1」はい抜き言葉です（「%2」）").arg(t.surface, full));
        }
    }
    if (m_rules.isOn(QStringLiteral("proof-redundant"))) {
        for (const char16_t *phrase : kRedundant) {
            const QStringView p(phrase);
            for (qsizetype at = text.indexOf(p); at >= 0; at = text.indexOf(p, at + p.size()))
                out.findings << finding("proof-redundant", int(at), int(p.size()),
                                        QStringLiteral("「%1」は重ね言葉です（同じ意味が重なっています）").arg(p));
        }
    }
    if (m_rules.isOn(QStringLiteral("proof-preferred"))) {
        // With words, a form counts only where it is whole words: 下さい, not the middle of one.
        QSet<int> starts, ends;
        for (const Token &t : tokens) {
            starts.insert(t.position);
            ends.insert(t.position + t.length);
        }
        for (const auto &[from, to] : m_preferred) {
            for (qsizetype at = text.indexOf(from); at >= 0; at = text.indexOf(from, at + from.size())) {
                // In 見て下さい the word 下さい starts at 2 and ends at 5, and both are in the sets. A
                // form made of several words passes too when its ends fall on word borders.
                // Without the analyser a hit anywhere counts.
                if (words && !(starts.contains(int(at)) && ends.contains(int(at + from.size())))) continue;
                CheckFinding f = finding("proof-preferred", int(at), int(from.size()),
                                         QStringLiteral("「%1」は「%2」と書きます").arg(from, to));
                f.replacement = to;
                out.findings << f;
            }
        }
    }
    if (m_rules.isOn(QStringLiteral("proof-particles"))) {
        QHash<QString, QList<const Token *>> seen; // this clause's particles
        // Lives until the next boundary, while seen is cleared by any other particle, so a second
        // row of the same particle in one clause is not told again.
        QSet<QString> told;
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const Token &t = tokens[i];
            const bool boundary = t.surface.contains(u'、') || t.surface.contains(u'，')
                                  || std::any_of(t.surface.begin(), t.surface.end(), endsSentence)
                                  || t.surface.contains(u'「') || t.surface.contains(u'」');
            // Tested before speech is skipped, so a bracket or 。 inside speech ends the row as
            // well.
            if (boundary) {
                seen.clear();
                told.clear();
                continue;
            }
            if (t.pos != u"助詞" || styleSkips(t.position)) continue;
            const bool counted = (t.pos1 == u"格助詞" && t.pos2 != u"引用" && t.pos2 != u"連語") || t.pos1 == u"連体化"
                                 || (t.pos1 == u"係助詞" && t.surface == u"は");
            // In a row: 東京の大学の先生の本, not 港のほうから漁船のエンジンの音, which another
            // particle breaks.
            // ように, そうに: the に belongs to the auxiliary, not to the clause's cases.
            if (counted && i > 0 && tokens[i - 1].pos2 == u"助動詞語幹") continue;
            // Nouns and other words went past above without touching seen, so they do not break a
            // row. A different particle does, whether it is a counted one or not.
            if (!counted || !seen.contains(t.surface)) seen.clear();
            if (!counted) continue;
            QList<const Token *> &list = seen[t.surface];
            list << &t;
            // 東京の大学の先生の本 has の at 2, 5 and 8; the third makes a finding at 2 of length 7. A fourth
            // の in the row adds no other finding.
            if (list.size() == 3 && !told.contains(t.surface)) {
                told.insert(t.surface);
                const int from = list.first()->position;
                out.findings << finding("proof-particles", from, t.position + t.length - from,
                                        QStringLiteral("一続きの文節に「%1」が 3 つ続いています").arg(t.surface));
            }
        }
    }
    const bool longOn = m_rules.isOn(QStringLiteral("proof-long-sentence"));
    const bool commasOn = m_rules.isOn(QStringLiteral("proof-commas"));
    if (longOn || commasOn) {
        // start and last are the first and last units taken into the sentence, so the finding
        // leaves out blanks around it. A start of −1 means no sentence has begun.
        int start = -1, characters = 0, commas = 0, last = -1;
        auto close = [&] {
            if (start >= 0) {
                const int length = last + 1 - start;
                // The limit itself is still allowed; one character more is reported.
                if (longOn && characters > m_rules.sentenceLength())
                    out.findings << finding("proof-long-sentence", start, length,
                                            QStringLiteral("%1 字の文です（%2 字まで）").arg(characters).arg(m_rules.sentenceLength()));
                if (commasOn && commas > m_rules.commas())
                    out.findings << finding("proof-commas", start, length,
                                            QStringLiteral("読点が %1 つある文です（%2 つまで）").arg(commas).arg(m_rules.commas()));
            }
            start = -1;
            characters = commas = 0;
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Skipped speech takes its own 。 with it: in 彼は「行く。」と言った。 the last 。 is the one that
            // ends the sentence. The stretch reported still covers the speech, though its
            // characters are not counted.
            if (styleSkips(int(i))) continue;
            if (c.isSpace() || c == u'\u3000') continue;
            if (start < 0) start = int(i);
            last = int(i);
            if (!c.isLowSurrogate()) ++characters;
            if (c == u'、' || c == u'，') ++commas;
            // Further marks widen the stretch but are not counted: 何！？ is 2 characters and 3 units
            // long.
            if (endsSentence(c)) {
                // ！？ and the like end one sentence together.
                while (i + 1 < text.size() && endsSentence(text[i + 1])) last = int(++i);
                close();
            }
        }
        // The paragraph may end without a mark, and its last sentence is measured all the same.
        close();
    }
    // Words are just collected here. Whether a spelling is mixed depends on the other paragraphs,
    // so check() decides it.
    if (words && m_rules.isOn(QStringLiteral("proof-variants"))) {
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            WrittenWord w = writtenWord(tokens[i]);
            if (!w.key.isEmpty()) out.words << std::move(w);
        }
    }
    return out;
}

// These go together: m_blocks and m_holders keep plain pointers to entries that m_cache owns, and
// emptying the cache alone would leave them dangling.
void Proofreader::clear()
{
    m_cache.clear();
    m_blocks.clear();
    m_forms.clear();
    m_holders.clear();
    m_mixed.clear();
}

// Adds a number of uses of a paragraph to the totals, or takes them off when change is negative.
// Two paragraphs with the same prose count their words twice. A key is in m_mixed while it has two
// forms or more, so check() need not look through the rest.
void Proofreader::count(Entry *entry, int change)
{
    const int before = entry->uses;
    entry->uses += change;
    for (const WrittenWord &w : entry->proof.words) {
        QHash<QString, int> &forms = m_forms[w.key];
        int &n = forms[w.form];
        n += change;
        // n refers into forms, and forms into m_forms, so neither may be read after its removal.
        // That is why m_mixed is settled before an empty forms is removed.
        if (n <= 0) forms.remove(w.form);
        if (forms.size() >= 2) m_mixed.insert(w.key);
        else m_mixed.remove(w.key);
        if (forms.isEmpty()) m_forms.remove(w.key);
        // The holders change when uses leaves 0 or comes back to it; in between the entry is
        // already in the set.
        if (before == 0 && entry->uses > 0) m_holders[w.key].insert(entry);
        else if (entry->uses <= 0) {
            if (auto h = m_holders.find(w.key); h != m_holders.end()) {
                h->remove(entry);
                if (h->isEmpty()) m_holders.erase(h);
            }
        }
    }
}

QList<CheckFinding> Proofreader::check(const QTextDocument &doc, bool *truncated)
{
    // Stamped on entries as mark, so the marks of earlier checks go out of date by themselves and
    // need no clearing.
    const quint64 checkId = ++m_checks;
    m_analysed = 0;
    std::vector<BlockState> blocks;
    blocks.reserve(size_t(doc.blockCount()));
    std::vector<Entry *> touched;
    // Gathers the net change of each entry: −1 for an old use, +1 for a new one. A paragraph that
    // stays comes to 0 and costs no recount. When pending passes through 0 an entry can be listed
    // twice; the loop below resets it, so the second visit counts nothing.
    auto use = [&](Entry *e, int change) {
        if (e->pending == 0) touched.push_back(e);
        e->pending += change;
    };
    for (const BlockState &old : m_blocks) use(old.entry, -1);
    // Most paragraphs are as they were: the same block at the same index, or shifted by the
    // paragraphs an edit put in or took out.
    const qsizetype shift = qsizetype(doc.blockCount()) - qsizetype(m_blocks.size());
    // Another document's blocks (or a new one's where a deleted one was) are no guide.
    const bool sameDocument = m_document == &doc;
    m_document = &doc;
    int index = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next(), ++index) {
        BlockState state{block.fragmentIndex(), block.revision(), QString(), nullptr};
        // With 10 paragraphs before and 11 now, shift is 1: above the edit the same index matches,
        // and below it paragraph 7 is found at old index 6.
        for (const qsizetype at : {qsizetype(index), qsizetype(index) - shift}) {
            if (!sameDocument || at < 0 || at >= qsizetype(m_blocks.size())) continue;
            const BlockState &old = m_blocks[size_t(at)];
            // length() includes the paragraph break, hence the 1 added to the text size.
            if (old.fragment == state.fragment && old.revision == state.revision && old.text.size() + 1 == block.length()) {
                state.text = old.text;
                state.entry = old.entry;
                break;
            }
        }
        if (!state.entry) {
            state.text = block.text();
            const QString prose = withoutRuby(proseText(block));
            // Paragraphs with the same prose share one entry, analysed once. The map holds shared
            // pointers, so the plain pointers in m_blocks stay good when the hash moves its
            // contents.
            std::shared_ptr<Entry> &entry = m_cache[prose];
            if (!entry) {
                entry = std::make_shared<Entry>();
                entry->prose = prose;
                entry->proof = proofread(prose);
                for (CheckFinding &f : entry->proof.findings) place(f, state.text);
                ++m_analysed;
            }
            state.entry = entry.get();
        }
        use(state.entry, +1);
        blocks.push_back(std::move(state));
    }
    std::vector<QString> gone;
    for (Entry *e : touched) {
        if (e->pending != 0) count(e, e->pending);
        e->pending = 0;
        // Noted by its prose and removed at the end of the check. Until m_blocks is replaced, the
        // old states still point to the entry.
        if (e->uses <= 0) gone.push_back(e->prose);
    }
    m_blocks = std::move(blocks);

    // 表記ゆれ: the words written in more than one way over the whole manuscript.
    QHash<QString, QString> rare; // key + form → the message of its group
    for (const QString &key : std::as_const(m_mixed)) {
        const QHash<QString, int> &forms = m_forms[key];
        // Rarer forms first, as the message lists them.
        QList<QPair<QString, int>> all;
        for (auto f = forms.cbegin(); f != forms.cend(); ++f) all << QPair<QString, int>{f.key(), f.value()};
        std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        // Kanji forms of different kanji are different words (橋, 箸); a kana form goes with
        // the kanji form only when there is one word in kanji it can be.
        QList<QStringList> words;
        // Kana forms wait here, since where they belong depends on how many words in kanji there
        // turn out to be.
        QStringList kana;
        for (const auto &[form, n] : all) {
            const QString kanji = kanjiOf(form);
            if (kanji.isEmpty()) {
                kana << form;
                continue;
            }
            bool placed = false;
            for (QStringList &word : words) {
                const QString other = kanjiOf(word.first());
                // Compared with the first form of the group. 子ども has 子, which is part of 子供, so
                // they join; 取り扱い and 取扱い both have 取扱; 橋 and 箸 share nothing and begin two
                // groups.
                if (isSubsequence(kanji, other) || isSubsequence(other, kanji)) {
                    word << form;
                    placed = true;
                    break;
                }
            }
            if (!placed) words << QStringList{form};
        }
        // A word of one kanji has many of the same sound (書く, 描く, かく; 着く, つく): its
        // kana form could be any of them. With two kanji or more (出来る, 沢山) it is rarely so.
        if (words.size() <= 1 && (words.isEmpty() || kanjiOf(words.first().first()).size() >= 2)) {
            // With kana forms alone there is no group yet, so one is made. Kana are added last,
            // which keeps a kanji form first where there is one.
            if (words.isEmpty()) words << QStringList();
            words.first() << kana;
        }
        for (const QStringList &word : words) {
            if (word.size() < 2) continue;
            // Forms that share their kanji (子供, 子ども; 取り扱い, 取扱い) or are kana alike
            // are one word for certain. Kana against kanji may be a word of the same sound
            // (なくなる, 亡くなる): that needs one form clearly the usual one.
            bool sure = true;
            const QString firstKanji = kanjiOf(word.first());
            for (const QString &form : word)
                if (kanjiOf(form).isEmpty() != firstKanji.isEmpty()) sure = false;
            // Keeps the rising order of all, so the last entry is the commonest form and the one
            // before it the runner-up. Both exist, because groups of fewer than two were passed
            // over.
            QList<QPair<QString, int>> counts;
            for (const auto &pair : all)
                if (word.contains(pair.first)) counts << pair;
            const int mostCount = counts.last().second;
            // On a tie the form that sorts last stands as the usual one: with 子ども and 子供 once
            // each, 子ども is reported.
            const QString most = counts.last().first;
            const int second = counts[counts.size() - 2].second;
            // 出来る once against できる once is passed over; once against five times, 出来る is reported.
            if (!sure && (mostCount < 2 || second >= mostCount)) continue;
            const QString message = formList(counts) + QStringLiteral(" が混在しています");
            for (const auto &[form, n] : counts) {
                if (form == most) continue;
                rare.insert(key + u'\x1f' + form, message);
                // The mark is coarse: an entry that holds the key may have just the usual form.
                // The look-up in rare below decides word by word.
                for (Entry *e : m_holders.value(key)) e->mark = checkId;
            }
        }
    }

    QList<CheckFinding> all;
    bool cut = false;
    // m_blocks is in document order, so p is also the block number.
    for (size_t p = 0; p < m_blocks.size() && !cut; ++p) {
        const BlockState &state = m_blocks[p];
        const Entry &entry = *state.entry;
        if (entry.proof.findings.isEmpty() && entry.mark != checkId) continue;
        // A copy, because the variants belong to this check and must not enter the cached proof,
        // which later checks use again.
        QList<CheckFinding> here = entry.proof.findings;
        if (entry.mark == checkId)
            for (const WrittenWord &w : entry.proof.words)
                if (const auto it = rare.constFind(w.key + u'\x1f' + w.form); it != rare.constEnd()) {
                    here << finding("proof-variants", w.position, w.length, *it);
                    place(here.last(), state.text);
                }
        std::stable_sort(here.begin(), here.end(), [](const CheckFinding &a, const CheckFinding &b) { return a.position < b.position; });
        const QTextBlock block = doc.findBlockByNumber(int(p)); // only for paragraphs with findings
        for (CheckFinding f : here) {
            // Asked before adding, so cut means at least one finding was left over; a list that is
            // exactly full does not count as cut.
            if (all.size() >= kMaxCheckFindings) {
                cut = true;
                break;
            }
            f.line = int(p) + 1;
            f.position += block.position();
            all << f;
        }
    }
    if (truncated) *truncated = cut;
    // Only the paragraphs the manuscript has now stay.
    for (const QString &prose : gone) m_cache.remove(prose);
    return all;
}

// A single check that keeps nothing: the reader and its cache end with the call. A malformed list
// of preferred forms throws out of setRules() before anything is checked.
QList<CheckFinding> proofreadManuscript(const QTextDocument &doc, const CheckRules &rules, const Morphology &m)
{
    Proofreader reader(m);
    reader.setRules(rules);
    return reader.check(doc);
}

} // namespace tovi
