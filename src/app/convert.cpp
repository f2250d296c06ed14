#include "convert.h"

#include "base/error.h"
#include "richtext/editor.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace tovi {

QString usageText()
{
    return QStringLiteral(
        "Usage: tovi [FILE]\n"
        "       tovi --convert-to txt|rtf [--outdir DIR] FILE...\n"
        "\n"
        "Without options, opens the editor; FILE is loaded into an untitled document.\n"
        "\n"
        "  --convert-to txt|rtf  convert each FILE without opening a window: rich text or\n"
        "                        plain text is read, and written as code page 932 plain text\n"
        "                        (txt) or as rich text (rtf) under the same base name\n"
        "  --outdir DIR          where the converted files go (default: the current folder)\n"
        "  --help                show this text\n"
        "\n"
        "A file that fails is reported on its own line and the others are still converted;\n"
        "the exit status is 1 when any file failed.\n");
}

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    ParsedCommandLine parsed;
    const bool converting = arguments.contains(u"--convert-to") ||
                            std::any_of(arguments.begin(), arguments.end(),
                                        [](const QString &a) { return a.startsWith(u"--convert-to="); });
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        parsed.action = CommandLineAction::Help;
        return parsed;
    }
    if (!converting) {
        parsed.arguments = arguments;
        return parsed;
    }
    auto invalid = [&](const QString &error) {
        parsed.action = CommandLineAction::Invalid;
        parsed.error = error;
        return parsed;
    };
    parsed.action = CommandLineAction::Convert;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        auto value = [&](const QString &option) -> std::optional<QString> {
            if (a == option) {
                if (i + 1 >= arguments.size()) return std::nullopt;
                return arguments[++i];
            }
            return a.mid(option.size() + 1);
        };
        if (!optionsEnded && (a == u"--convert-to" || a.startsWith(u"--convert-to="))) {
            const auto format = value(QStringLiteral("--convert-to"));
            if (!format) return invalid(QStringLiteral("--convert-to needs txt or rtf"));
            parsed.convert.format = format->toLower();
        } else if (!optionsEnded && (a == u"--outdir" || a.startsWith(u"--outdir="))) {
            const auto dir = value(QStringLiteral("--outdir"));
            if (!dir) return invalid(QStringLiteral("--outdir needs a folder"));
            parsed.convert.outDir = *dir;
        } else if (!optionsEnded && a == u"--") {
            optionsEnded = true;
        } else if (!optionsEnded && a.startsWith(u"--")) {
            return invalid(QStringLiteral("unknown option %1").arg(a));
        } else {
            parsed.convert.files << a;
        }
    }
    if (parsed.convert.format != u"txt" && parsed.convert.format != u"rtf")
        return invalid(QStringLiteral("--convert-to takes txt or rtf, not %1").arg(parsed.convert.format));
    if (parsed.convert.files.isEmpty()) return invalid(QStringLiteral("no files to convert"));
    return parsed;
}

int runConversion(const ConvertRequest &request, QTextStream &out, QTextStream &err)
{
    const QDir outDir(request.outDir.isEmpty() ? QDir::currentPath() : request.outDir);
    if (!outDir.exists()) {
        err << QStringLiteral("%1: no such folder").arg(request.outDir) << Qt::endl;
        return 1;
    }
    int failed = 0;
    Editor editor;
    for (const QString &file : request.files) {
        const QString target = outDir.filePath(QFileInfo(file).completeBaseName() + u'.' + request.format);
        try {
            editor.setPlainTextMode(false);
            editor.loadFromFile(file);
            editor.setPlainTextMode(request.format == u"txt");
            editor.saveToFile(target);
            editor.setPlainTextMode(false);
            out << QStringLiteral("%1 -> %2").arg(file, target) << Qt::endl;
        } catch (const Error &e) {
            editor.setPlainTextMode(false);
            ++failed;
            err << QStringLiteral("%1: %2").arg(file, e.message()) << Qt::endl;
        }
    }
    return failed ? 1 : 0;
}

} // namespace tovi
