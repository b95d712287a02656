#include "intake/form1.h"
#include "platform/toolkit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    toolkit::InitApplication(app);
    Form1 form;
    form.show();
    return QApplication::exec();
}
