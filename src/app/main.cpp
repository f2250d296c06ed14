#include "app/application.h"
#include "app/mainform.h"
#include "base/dialogs.h"

int main(int argc, char *argv[])
{
    tovi::Application app(argc, argv);
    tovi::QtDialogs dialogs;
    app.setDialogs(&dialogs);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    tovi::TMainForm form(dialogs, arguments);
    dialogs.setParent(&form);
    form.show();
    return app.exec();
}
