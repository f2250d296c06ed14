#pragma once

#include <QHash>
#include <QString>
#include <algorithm>
#include <span>

namespace tovi {

// The rules of the 入稿 check: what a shop refuses in the manuscripts it accepts. Each rule is
// a row of one table; which are on, and which JIS standard the characters are held against,
// is a CheckRules.
struct CheckRule {
    const char *id;       // the settings key, the rules file's key, the command line's kind
    const char16_t *name; // as the rules dialog and the panel show it
    bool onByDefault;
};

// Every rule, in the order the dialog lists them.
std::span<const CheckRule> checkRules();
// The row of id, or nullptr.
const CheckRule *findCheckRule(QStringView id);
// The rule's name to show; the id itself when there is no such rule.
QString checkRuleName(const QString &id);

enum class JisStandard { X0208, X0213 };

class CheckRules {
public:
    CheckRules(); // every rule as it is by default, JIS X 0208

    bool isOn(const QString &id) const;
    void setOn(const QString &id, bool on); // ignores an unknown id
    JisStandard jis() const { return m_jis; }
    void setJis(JisStandard jis) { m_jis = jis; }

    // The proofreading's limits: a sentence longer than this many characters, or with more
    // 、 than this, is a finding; the file of preferred forms (empty: none).
    int sentenceLength() const { return m_sentenceLength; }
    void setSentenceLength(int characters) { m_sentenceLength = std::clamp(characters, 10, 10000); }
    int commas() const { return m_commas; }
    void setCommas(int count) { m_commas = std::clamp(count, 1, 1000); }
    QString preferredForms() const { return m_preferredForms; }
    void setPreferredForms(const QString &path) { m_preferredForms = path; }

    // From the settings key Software\tovi\Check\ (what it lacks stays as by default), and back.
    static CheckRules saved();
    void save() const;

    // A rules file over these rules: INI ("id = true", ";" or "#" comments, sections ignored)
    // or a JSON object ({"id": false}), values true/false/1/0, and jis = 0208 or 0213,
    // sentence-length = N, commas = N, preferred-forms = PATH. Throws
    // tovi::Error naming the file and what is wrong in it.
    void readFile(const QString &path);
    // The same from text; where names the source in the error messages.
    void readText(const QByteArray &text, const QString &where);

    bool operator==(const CheckRules &other) const = default;

private:
    QHash<QString, bool> m_on;
    JisStandard m_jis = JisStandard::X0208;
    int m_sentenceLength = 100;
    int m_commas = 4;
    QString m_preferredForms;
};

} // namespace tovi
