#include "app/KovalenApp.h"

#include "app/KovalenDlg.h"
#include "app/PostInforEvent.h"

#include <QCoreApplication>

bool CKovalenApp::InitInstance()
{
    // The settings key of the program; nothing is stored under it.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    SetWindowSystem(&QtWindowSystem());
    {
        CKovalenDlg dialog;
        dialog.exec();
    }
    SetWindowSystem(nullptr);
    return false;
}
