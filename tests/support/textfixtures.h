#pragma once
// What the editor's, the manuscript's and the sheet views' tests share: long text, files read and
// written whole, the message of the error a call throws, and byte positions counted from scratch.

#include "base/cp932.h"
#include "base/error.h"

#include <QFile>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

namespace textfixtures {

// piece, times times over: a long paragraph of a test's own.
inline QString repeated(const QString &piece, int times)
{
    QString s;
    s.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const tovi::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Bytes of the document text before a document position, counted from scratch.
inline int bruteBytes(QTextDocument *doc, int docPos)
{
    QTextCursor c(doc);
    c.setPosition(docPos, QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    s.replace(QChar::ParagraphSeparator, QLatin1String("\r\n")).replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return tovi::cp932::width(s);
}

} // namespace textfixtures
