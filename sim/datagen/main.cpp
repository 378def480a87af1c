// kovalen-datagen OUTDIR: writes the virtual reader's sample data
// (travel-document data sets, face images, identity records, CPU card profile).
#include "sim/datagen/Generators.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kovalen-datagen OUTDIR\n");
        return 2;
    }
    QCoreApplication app(argc, argv);   // image-format plug-ins
    const std::string root = argv[1];
    const bool ok = MakeDirs(root) && WriteIcaoExample(root) && WritePassportSets(root) && WriteEacDataSets(root) &&
                    WriteIdentityRecords(root) && WriteCpuProfile(root) && WriteProfiles(root);
    return ok ? 0 : 1;
}
