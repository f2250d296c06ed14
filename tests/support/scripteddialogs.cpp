/*
 * Plays the user for code that asks through Dialogs: a call that wants a reply first records what
 * was shown, then takes the oldest queued reply of its kind. Questions, inputs, file dialogs and
 * recovery choices have separate queues, so queueing order matters only within one kind. An empty
 * queue never blocks; it gives a cancelling or default reply and raises m_unanswered.
 */
#include "scripteddialogs.h"

#include "base/error.h"

#include <QStringList>
#include <QTest>

using namespace Qt::StringLiterals;

namespace tovi {

ScriptedDialogs::~ScriptedDialogs()
{
    const QStringList rest = leftOver();
    // A test that failed already stopped before its questions came; say nothing more then.
    if (rest.isEmpty() || QTest::currentTestFailed() || !QTest::currentTestFunction()) return;
    // qFail marks the running test as failed but does not leave the function, and it needs a
    // current test, which the check above ensures.
    QTest::qFail(qPrintable(u"queued but never asked for: "_s + rest.join(u", "_s)), __FILE__, __LINE__);
}

QStringList ScriptedDialogs::leftOver() const
{
    QStringList out;
    for (Answer a : m_answers) {
        const char *name = a == Answer::Yes ? "Yes" : a == Answer::No ? "No" : a == Answer::Ok ? "Ok" : "Cancel";
        out << u"answer "_s + QLatin1StringView(name);
    }
    // An entry without a value is a queued cancel: "/a.rtf" followed by a cancel lists as "file
    // /a.rtf", "cancelled file dialog".
    for (const auto &f : m_files) out << (f ? u"file "_s + *f : u"cancelled file dialog"_s);
    for (const auto &i : m_inputs) out << (i ? u"input "_s + *i : u"cancelled input"_s);
    for (const RecoveryChoice &c : m_recoveryChoices) out << u"recovery choice %1"_s.arg(int(c.answer));
    return out;
}

RecoveryChoice ScriptedDialogs::chooseRecovery(const QList<RecoveryOffer> &offers)
{
    // Offers are kept apart from m_prompts, so prompts() does not show recovery dialogs.
    m_recoveryOffers << offers;
    if (m_recoveryChoices.isEmpty()) {
        ++m_unanswered;
        return {};
    }
    return m_recoveryChoices.dequeue();
}

QList<ScriptedDialogs::Prompt> ScriptedDialogs::prompts(Type type) const
{
    QList<Prompt> out;
    for (const Prompt &p : m_prompts)
        if (p.type == type) out << p;
    return out;
}

QStringList ScriptedDialogs::errors() const
{
    QStringList out;
    for (const Prompt &p : m_prompts)
        if (p.type == Type::Error) out << p.text;
    return out;
}

// Also drops replies still queued, so the destructor no longer reports them.
void ScriptedDialogs::clear()
{
    m_answers.clear();
    m_files.clear();
    m_inputs.clear();
    m_recoveryChoices.clear();
    m_recoveryOffers.clear();
    m_prompts.clear();
    m_unanswered = 0;
}

Answer ScriptedDialogs::ask(const Question &question)
{
    m_prompts << Prompt{Type::Question, question.text, question.caption(), question.kind,
                        question.buttons, {}};
    if (m_answers.isEmpty()) {
        ++m_unanswered;
        // The question itself decides what Escape means, so the reply can differ between
        // questions.
        return question.escapeAnswer();
    }
    return m_answers.dequeue();
}

void ScriptedDialogs::notice(const QString &text)
{
    m_prompts << Prompt{Type::Notice, text, {}, {}, Button::Ok, {}};
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &caption, const QString &prompt,
                                                 const QString &)
{
    m_prompts << Prompt{Type::Input, prompt, caption, {}, {}, {}};
    if (m_inputs.isEmpty()) {
        ++m_unanswered;
        return std::nullopt;
    }
    return m_inputs.dequeue();
}

void ScriptedDialogs::errorBox(const QString &message)
{
    // Stored as errorBoxText returns it, so compare errors() with that text, not with the raw
    // message.
    m_prompts << Prompt{Type::Error, errorBoxText(message), {}, {}, Button::Ok, {}};
}

// Open and save dialogs share m_files: a queued path goes to whichever comes first, and type only
// marks the record.
std::optional<QString> ScriptedDialogs::nextFile(Type type, const FileDialog &dialog)
{
    m_prompts << Prompt{type, {}, dialog.title, {}, {}, dialog};
    if (m_files.isEmpty()) {
        ++m_unanswered;
        return std::nullopt;
    }
    return m_files.dequeue();
}

std::optional<QString> ScriptedDialogs::chooseOpenFile(const FileDialog &dialog)
{
    return nextFile(Type::OpenFile, dialog);
}

std::optional<QString> ScriptedDialogs::chooseSaveFile(const FileDialog &dialog)
{
    return nextFile(Type::SaveFile, dialog);
}

} // namespace tovi
