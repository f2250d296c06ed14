#include "app/application.h"
#include "app/convert.h"
#include "app/mainform.h"
#include "base/dialogs.h"

#include <QTextStream>
#include <cstring>
#include <optional>

namespace {

// The answer to a command line that opens no window and converts nothing, or nothing.
std::optional<int> answer(const tovi::ParsedCommandLine &parsed)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (parsed.action) {
    case tovi::CommandLineAction::Help:
        out << tovi::usageText();
        return 0;
    case tovi::CommandLineAction::Version:
        out << tovi::versionText();
        return 0;
    case tovi::CommandLineAction::Invalid:
        err << "tovi: " << parsed.error << Qt::endl << tovi::usageText();
        return 2;
    case tovi::CommandLineAction::Convert:
    case tovi::CommandLineAction::Check:
    case tovi::CommandLineAction::Compare:
    case tovi::CommandLineAction::OpenWindow:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    // Help, the version and a wrong command line are answered before any application exists:
    // no platform is loaded, so nothing but their text is printed, also without a display.
    QStringList raw;
    for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    const tovi::ParsedCommandLine early = tovi::parseCommandLine(raw);
    if (const auto code = answer(early)) return *code;
    // Conversions and checks run without a window, also where there is no display, so the platform is
    // chosen before the application exists.
    const bool windowless =
        early.action == tovi::CommandLineAction::Convert || early.action == tovi::CommandLineAction::Check ||
        early.action == tovi::CommandLineAction::Compare;
    if (windowless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Qt takes its own options (-platform, -style, ...) out of the command line and knows no
    // "--": what follows it is kept from Qt and given back behind what Qt left.
    int end = argc; // of what Qt sees
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            end = i;
            break;
        }
    int qtArgc = end; // Qt shortens it by what it takes
    tovi::Application app(qtArgc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    arguments += raw.mid(end - 1);
    const tovi::ParsedCommandLine parsed = tovi::parseCommandLine(arguments);
    if (const auto code = answer(parsed)) return *code;
    if (parsed.action == tovi::CommandLineAction::Convert) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return tovi::runConversion(parsed.convert, out, err);
    }
    if (parsed.action == tovi::CommandLineAction::Check) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return tovi::runCheck(parsed.check, out, err);
    }
    if (parsed.action == tovi::CommandLineAction::Compare) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return tovi::runCompare(parsed.compare, out, err);
    }

    tovi::QtDialogs dialogs;
    app.setDialogs(&dialogs);
    tovi::TMainForm form(dialogs, parsed.arguments);
    dialogs.setParent(&form);
    form.show();
    return app.exec();
}
