#pragma once

#include "base/dialogs.h"

#include <QList>
#include <QQueue>
#include <variant>

namespace tovi {

// A dialog service for tests: answers from queues and records every prompt. A prompt that
// finds its queue empty is answered as the user pressing Escape would, and counted. Answers
// still queued when it goes away fail the running test: a question the test expected was
// never asked.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs() = default;
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    enum class Type { Question, Notice, Input, OpenFile, SaveFile, Error };
    struct Prompt {
        Type type;
        QString text;    // question, notice or input prompt text; error box text with its "."
        QString caption; // question caption, input caption
        QuestionKind kind = QuestionKind::Information;
        Buttons buttons;
        FileDialog dialog;
    };

    void answer(Answer a) { m_answers.enqueue(a); }
    void chooseFile(const QString &path) { m_files.enqueue(path); }
    void cancelNextFileDialog() { m_files.enqueue(std::nullopt); }
    void enterText(const QString &text) { m_inputs.enqueue(text); }
    void cancelNextInput() { m_inputs.enqueue(std::nullopt); }

    const QList<Prompt> &prompts() const { return m_prompts; }
    QList<Prompt> prompts(Type type) const;
    QStringList errors() const; // the error box texts, in order
    int unanswered() const { return m_unanswered; }
    // What is still queued, one line per answer ("answer Yes", "file /a.rtf", "input 1").
    QStringList leftOver() const;
    void clear();

    using Dialogs::ask;
    Answer ask(const Question &question) override;
    void notice(const QString &text) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &value) override;
    void errorBox(const QString &message) override;
    // The recovery dialog: the offers it was shown each time, and the queued choices.
    RecoveryChoice chooseRecovery(const QList<RecoveryOffer> &offers) override;
    void chooseRecoveryAnswer(RecoveryAnswer answer, int offer = 0) { m_recoveryChoices.enqueue({answer, offer}); }
    const QList<QList<RecoveryOffer>> &recoveryOffers() const { return m_recoveryOffers; }

protected:
    std::optional<QString> chooseOpenFile(const FileDialog &dialog) override;
    std::optional<QString> chooseSaveFile(const FileDialog &dialog) override;

private:
    std::optional<QString> nextFile(Type type, const FileDialog &dialog);

    QQueue<Answer> m_answers;
    QQueue<std::optional<QString>> m_files;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<RecoveryChoice> m_recoveryChoices;
    QList<QList<RecoveryOffer>> m_recoveryOffers;
    QList<Prompt> m_prompts;
    int m_unanswered = 0;
};

} // namespace tovi
