#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace tovi {

// A failure the user must see, with the program's own message text.
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text of the standard error box: the message with "." appended, unless it is empty or
// already ends with "." or a character that sorts before it.
QString errorBoxText(const QString &message);

// The program's file errors.
Error cannotOpenFile(const QString &path);   // "ファイル %s は開けません"
Error cannotCreateFile(const QString &path); // "ファイル %s を作成できません"
Error streamReadFailed();                    // "ストリームからの読み込みに失敗しました"
Error streamWriteFailed();                   // "ストリームへの書き込みに失敗しました"

} // namespace tovi
