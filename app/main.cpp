// kovalen: the dialog program.
#include "app/KovalenApp.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Answered before QApplication is created, so it needs no display. With further arguments the
    // dialog starts instead.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kovalen %s\n", KOVALEN_VERSION);
        return 0;
    }
    QApplication application(argc, argv);
    CKovalenApp app;
    app.InitInstance();
    return 0;
}
