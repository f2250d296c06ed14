/*
 * Builds the program's file errors and the text of its error box from fixed Japanese messages.
 */
#include "error.h"

namespace tovi {

QString errorBoxText(const QString &message)
{
    // The empty test comes first because back() needs a character. A closing "。" sorts after "."
    // and so still gets one.
    if (message.isEmpty() || message.back() <= QLatin1Char('.'))
        return message;
    return message + QLatin1Char('.');
}

Error cannotOpenFile(const QString &path)
{
    return Error(QStringLiteral("ファイル %1 は開けません").arg(path));
}

Error cannotCreateFile(const QString &path)
{
    return Error(QStringLiteral("ファイル %1 を作成できません").arg(path));
}

Error streamReadFailed()
{
    return Error(QStringLiteral("ストリームからの読み込みに失敗しました"));
}

Error streamWriteFailed()
{
    return Error(QStringLiteral("ストリームへの書き込みに失敗しました"));
}

} // namespace tovi
