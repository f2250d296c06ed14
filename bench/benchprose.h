#pragma once
// The plain manuscript of the 原稿用紙 benchmarks: prose with dialogue, small kana, long dashes
// and some half-width figures, in paragraphs of 20 to 300 characters each opened by a
// full-width space, as a novel's manuscript has them, or as one paragraph without a break.
#include <QRandomGenerator>
#include <QString>
#include <iterator>

inline QString benchProse(qsizetype chars, bool paragraphs = true)
{
    using namespace Qt::StringLiterals;
    const QString pieces[] = {
        u"吾輩は猫である。"_s,
        u"名前はまだ無い。"_s,
        u"どこで生れたかとんと見当がつかぬ。"_s,
        u"「何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。」"_s,
        u"ちょっと待ってくれ――と言いかけて、"_s,
        u"しかしその当時は何という考もなかったから……"_s,
        u"『吾輩はここで始めて人間というものを見た』"_s,
        u"昭和12年3月のこと、"_s,
        u"（それからしばらくの間は）"_s,
        u"ジャッキー・ヴォーカルはフェルトのキャップを被った。"_s,
    };
    QRandomGenerator rng(400);
    QString text;
    text.reserve(chars + 400);
    while (text.size() < chars) {
        if (!paragraphs) {
            text += pieces[rng.bounded(quint32(std::size(pieces)))];
            continue;
        }
        if (!text.isEmpty()) text += u'\n';
        text += u'　';
        const int length = 20 + int(rng.bounded(281));
        const qsizetype start = text.size();
        while (text.size() - start < length)
            text += pieces[rng.bounded(quint32(std::size(pieces)))];
    }
    text.truncate(chars);
    return text;
}
