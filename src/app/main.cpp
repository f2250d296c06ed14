/*
 * Starts the program: it parses the arguments, then either prints a text, runs a conversion or
 * opens the window. The first parse only picks the platform; the second decides what is done.
 */
#include "app/application.h"
#include "app/convert.h"
#include "app/mainform.h"
#include "base/dialogs.h"

#include <QTextStream>

int main(int argc, char *argv[])
{
    // Conversions and the help text run without a window, also where there is no display, so
    // the platform is chosen before the application exists.
    QStringList raw;
    for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    // A platform already set in the environment is kept.
    if (tovi::parseCommandLine(raw).action != tovi::CommandLineAction::OpenWindow &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    tovi::Application app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Parsed again because Qt takes its own options, such as -platform, out of the arguments.
    const tovi::ParsedCommandLine parsed = tovi::parseCommandLine(arguments);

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
        return tovi::runConversion(parsed.convert, out, err);
    case tovi::CommandLineAction::OpenWindow:
        break;
    }

    // Declared before the form and so destroyed after it: the form's destructor still reports
    // failures through the dialogs.
    tovi::QtDialogs dialogs;
    app.setDialogs(&dialogs);
    tovi::TMainForm form(dialogs, parsed.arguments);
    dialogs.setParent(&form);
    form.show();
    return app.exec();
}
