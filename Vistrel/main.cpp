#include "Vistrel/AppIcon.h"
#include "Vistrel/CVistrelApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    CVistrelApp theApp;
    return theApp.Run(QApplication::arguments().mid(1));
}
