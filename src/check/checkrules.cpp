/*
 * Keeps the table of rules and turns stored or written text into a CheckRules and back. The table
 * drives the rest: the constructor makes one switch per row, and loading, saving and file reading
 * go by the rows' ids. The two sources are treated differently: saved() starts from the defaults
 * and passes over a switch, standard or limit it cannot parse, while readFile() and readText() lay
 * a file over the current rules and throw at the first entry they cannot take. The parse helpers
 * return nullopt so that each caller can make that choice.
 */
#include "checkrules.h"

#include "base/error.h"
#include "base/settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tovi {
namespace {

// The id doubles as settings key, rules file key and object name of the dialog's tick box, so
// renaming one leaves a saved choice behind and the rule returns to its default. Ids must be
// unique, plain Latin-1 and different from the four keys below, which readText() tests before it
// looks here. The row order is the order on screen.
const CheckRule kRules[] = {
    // characters
    {"nec-special", u"機種依存文字（NEC 特殊文字: ①、Ⅰ、㈱ など）", true},
    {"ibm-extension", u"機種依存文字（IBM 拡張文字: 髙、﨑 など）", true},
    {"user-defined", u"外字（私用領域の文字）", true},
    {"outside-jis", u"JIS にない文字", true},
    {"halfwidth-kana", u"半角カタカナ", true},
    {"emoji", u"絵文字・絵記号", true},
    {"control", u"制御文字", true},
    {"replacement", u"読み込めなかった文字（U+FFFD）", true},
    // forms
    {"mixed-digits", u"全角と半角の数字の混在", true},
    {"mixed-letters", u"全角と半角の英字の混在", true},
    {"halfwidth-indent", u"半角空白による字下げ", true},
    {"missing-indent", u"字下げのない段落", true},
    {"trailing-blanks", u"段落末の空白", true},
    {"empty-paragraphs", u"続く空行", true},
    {"single-leader", u"1 つだけの「…」「―」", true},
    // brackets
    {"brackets", u"括弧の対応", true},
    {"period-before-bracket", u"閉じ括弧の前の句点（。」）", false},
    // instructions
    {"instruction", u"写植指定の書体・級数・送り", true},
    // proofreading (words by the word analyser)
    {"proof-variants", u"表記ゆれ（同じ語の異なる書き方）", true},
    {"proof-preferred", u"表記の統一（指定した表記の一覧）", true},
    {"proof-ranuki", u"ら抜き言葉（見れる、来れる）", true},
    {"proof-inuki", u"い抜き言葉（してる、見てる）", false},
    {"proof-redundant", u"重ね言葉（頭痛が痛い、一番最初）", true},
    {"proof-particles", u"一続きの文節に同じ助詞が 3 つ", true},
    {"proof-long-sentence", u"長すぎる文", true},
    {"proof-commas", u"読点の多すぎる文", true},
    {"proof-skip-dialogue", u"会話文（「」の中）は文体の校正から外す", true},
};

const QString kJisKey = QStringLiteral("jis");
const QString kSentenceKey = QStringLiteral("sentence-length");
const QString kCommasKey = QStringLiteral("commas");
const QString kPreferredKey = QStringLiteral("preferred-forms");

// Trims, then takes a whole decimal number above 0: " 120 " gives 120, while "0", "-3", "12a", an
// empty text or a number too big for int give nullopt. Upper and lower limits are left to the
// setters, which clamp.
std::optional<int> parseCount(const QString &value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok && n > 0 ? std::optional<int>(n) : std::nullopt;
}
constexpr qint64 kMaxRulesFile = 64 * 1024; // a rules file is a few lines

const QString kSettingsKey = QStringLiteral("Software\\tovi\\Check\\");

// Case does not matter, so "TRUE" and "1" are both on. Anything else is nullopt rather than off,
// which lets saved() keep the default and readText() refuse the value.
std::optional<bool> parseSwitch(const QString &value)
{
    const QString v = value.trimmed().toLower();
    if (v == u"true" || v == u"1") return true;
    if (v == u"false" || v == u"0") return false;
    return std::nullopt;
}

// Compared as text, so the leading zero counts: "208" is refused. In a JSON file the value
// therefore has to be a string, "0208", not a number.
std::optional<JisStandard> parseJis(const QString &value)
{
    const QString v = value.trimmed();
    if (v == u"0208") return JisStandard::X0208;
    if (v == u"0213") return JisStandard::X0213;
    return std::nullopt;
}

} // namespace

// The span and the row pointers handed out below refer to a static array, so callers may keep
// them.
std::span<const CheckRule> checkRules() { return kRules; }

// The match is exact, case included; a short linear scan is enough for a table of this size.
const CheckRule *findCheckRule(QStringView id)
{
    for (const CheckRule &rule : kRules)
        if (id == QLatin1StringView(rule.id)) return &rule;
    return nullptr;
}

QString checkRuleName(const QString &id)
{
    const CheckRule *rule = findCheckRule(id);
    return rule ? QString::fromUtf16(rule->name) : id;
}

// Gives each row an entry. setOn() never adds one, so two CheckRules always hold the same ids and
// the defaulted comparison sees only differing states.
CheckRules::CheckRules()
{
    for (const CheckRule &rule : kRules) m_on.insert(QString::fromLatin1(rule.id), rule.onByDefault);
}

// An id without a row counts as off.
bool CheckRules::isOn(const QString &id) const
{
    const auto it = m_on.constFind(id);
    return it != m_on.constEnd() && *it;
}

// Uses find() and not operator[], which would insert the unknown id and make otherwise equal rules
// compare unequal.
void CheckRules::setOn(const QString &id, bool on)
{
    if (const auto it = m_on.find(id); it != m_on.end()) *it = on;
}

// Begins with the defaults and replaces a value only when the stored one parses, so one bad entry
// does not disturb the others.
CheckRules CheckRules::saved()
{
    CheckRules rules;
    const Settings key(kSettingsKey);
    for (const CheckRule &rule : kRules) {
        const QString id = QString::fromLatin1(rule.id);
        if (const auto value = key.value(id))
            if (const auto on = parseSwitch(*value)) rules.setOn(id, *on);
    }
    if (const auto jis = parseJis(key.string(QStringLiteral("JIS")))) rules.setJis(*jis);
    // The setters clamp what parses: a stored 5 becomes a sentence length of 10.
    if (const auto n = parseCount(key.string(kSentenceKey))) rules.setSentenceLength(*n);
    if (const auto n = parseCount(key.string(kCommasKey))) rules.setCommas(*n);
    rules.setPreferredForms(key.string(kPreferredKey));
    return rules;
}

// Writes each switch even when it equals its default. Once saved, a later change of onByDefault in
// the table no longer reaches these settings.
void CheckRules::save() const
{
    Settings key(kSettingsKey);
    for (const CheckRule &rule : kRules) {
        const QString id = QString::fromLatin1(rule.id);
        key.setValue(id, isOn(id) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    key.setValue(QStringLiteral("JIS"), m_jis == JisStandard::X0213 ? QStringLiteral("0213") : QStringLiteral("0208"));
    key.setValue(kSentenceKey, QString::number(m_sentenceLength));
    key.setValue(kCommasKey, QString::number(m_commas));
    key.setValue(kPreferredKey, m_preferredForms);
    key.sync();
}

void CheckRules::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("%1: cannot read the rules file").arg(path));
    // Tested before any content is read: 65536 bytes still pass, 65537 do not.
    if (file.size() > kMaxRulesFile)
        throw Error(QStringLiteral("%1: a rules file is at most %2 bytes").arg(path).arg(kMaxRulesFile));
    readText(file.read(kMaxRulesFile + 1), path);
}

// A first non-blank "{" selects JSON, anything else the INI form; both reduce an entry to key and
// value text and hand it to the same lambda. Entries go into a copy that replaces *this at the
// end. Empty text changes nothing, and a key repeated in the INI form takes its last value.
void CheckRules::readText(const QByteArray &text, const QString &where)
{
    CheckRules read = *this; // all or nothing: a bad file changes no rule
    auto apply = [&](const QString &place, const QString &key, const QString &value) {
        if (key == kJisKey) {
            const auto jis = parseJis(value);
            if (!jis) throw Error(QStringLiteral("%1: jis takes 0208 or 0213, not \"%2\"").arg(place, value));
            read.m_jis = *jis;
            return;
        }
        if (key == kSentenceKey || key == kCommasKey) {
            const auto n = parseCount(value);
            if (!n) throw Error(QStringLiteral("%1: %2 takes a number above 0, not \"%3\"").arg(place, key, value));
            // A number outside the range is no error here: "sentence-length = 5" is stored as 10
            // and "commas = 5000" as 1000.
            if (key == kSentenceKey) read.setSentenceLength(*n);
            else read.setCommas(*n);
            return;
        }
        if (key == kPreferredKey) {
            read.setPreferredForms(value.trimmed());
            return;
        }
        // Has to come before setOn(), which silently ignores an unknown id; a misspelt rule would
        // otherwise go unnoticed.
        if (!findCheckRule(key)) throw Error(QStringLiteral("%1: no rule is called \"%2\"").arg(place, key));
        const auto on = parseSwitch(value);
        if (!on) throw Error(QStringLiteral("%1: %2 takes true, false, 1 or 0, not \"%3\"").arg(place, key, value));
        read.setOn(key, *on);
    };

    const QString all = QString::fromUtf8(text);
    if (all.trimmed().startsWith(u'{')) {
        QJsonParseError fault;
        const QJsonDocument json = QJsonDocument::fromJson(text, &fault);
        if (json.isNull())
            throw Error(QStringLiteral("%1: not valid JSON at byte %2: %3").arg(where).arg(fault.offset).arg(fault.errorString()));
        const QJsonObject object = json.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Values become the text an INI line would hold. Other numbers are wrapped in an
            // array, since a JSON document needs a container, and the brackets are cut off again:
            // 100 becomes "[100]" and then "100", which parseCount() accepts. A null becomes
            // "null" and is refused as a switch.
            const QJsonValue v = it.value();
            QString value;
            if (v.isBool()) value = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            else if (v.isString()) value = v.toString();
            else if (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1)) value = QString::number(v.toInt());
            else value = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
            apply(where, it.key(), value);
        }
    } else {
        // A JSON list would pass for an INI section.
        if (QJsonDocument::fromJson(text).isArray())
            throw Error(QStringLiteral("%1: a JSON rules file is an object of rule names").arg(where));
        const QStringList lines = all.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Trimming also removes the carriage return of a CRLF line.
            const QString line = lines[i].trimmed();
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
            if (line.startsWith(u'[') && line.endsWith(u']')) continue;
            const QString place = QStringLiteral("%1:%2").arg(where).arg(i + 1);
            // Splits at the first "=", so a path may contain more of them: "preferred-forms =
            // a=b.txt" gives the value "a=b.txt".
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0) throw Error(QStringLiteral("%1: expected rule = value, found \"%2\"").arg(place, line));
            apply(place, line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    *this = read;
}

} // namespace tovi
