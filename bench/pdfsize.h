#pragma once
// How a PDF's bytes divide between its embedded font programs and the rest (page contents,
// mostly), read with MuPDF through the tests' PDF reader.

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <cstdio>

namespace bench {

inline void reportPdfSize(const char *what, const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TOVI_PDF_READER), QStringLiteral("fonts"), pdf});
    qint64 fonts = 0;
    QStringList names;
    if (p.waitForFinished(120000) && p.exitCode() == 0) {
        for (const QByteArray &line : p.readAllStandardOutput().trimmed().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space <= 0) continue;
            fonts += line.left(space).toLongLong();
            names << QString::fromUtf8(line.mid(space + 1)) + QLatin1Char(' ') + QString::fromLatin1(line.left(space));
        }
    }
    std::printf("%s: %lld bytes of PDF; embedded font programs %lld bytes (decoded: %s)\n", what,
                qlonglong(QFileInfo(pdf).size()), qlonglong(fonts), qPrintable(names.join(QStringLiteral(", "))));
}

} // namespace bench
