#pragma once

#include <QDialog>

// The About box: the application icon, "Vistrel Version 1.0", a second line, and OK.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
