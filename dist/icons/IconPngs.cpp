// kovalen-icons OUTDIR NAME SIZE...: writes the dialog's icon, drawn by the
// dialog's own code, as OUTDIR/<size>x<size>/apps/NAME.png for each size
// (the hicolor icon theme's layout).
#include "res/AppIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: kovalen-icons OUTDIR NAME SIZE...\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = dir + "/" + name + ".png";
        if (size <= 0 || !QDir().mkpath(dir) || !DrawAppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "kovalen-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
