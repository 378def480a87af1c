// kovalen: the dialog program.
#include "KovalenApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CKovalenApp app;
    app.InitInstance();
    return 0;
}
