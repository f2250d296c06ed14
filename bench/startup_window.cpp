// The editor started as the program starts it, ended after the window's first paint.
#include "startupprobe.h"

#include "app/application.h"
#include "app/mainform.h"
#include "base/dialogs.h"

int main(int argc, char *argv[])
{
    tovi::Application app(argc, argv);
    tovi::QtDialogs dialogs;
    app.setDialogs(&dialogs);
    tovi::TMainForm form(dialogs, {});
    dialogs.setParent(&form);
    new bench::QuitAfterFirstPaint(&form);
    form.show();
    return app.exec();
}
