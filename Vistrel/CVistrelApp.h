#pragma once

#include "Vistrel/CRecentFileList.h"

#include <QObject>
#include <QStringList>

#include <memory>

class CMainFrame;
class CVistrelDoc;

// The application: the profile, the document and the main window, the command line at
// start-up and the order of things at the end. The QApplication is made by the caller.
class CVistrelApp : public QObject
{
    Q_OBJECT

public:
    CVistrelApp();
    ~CVistrelApp() override;

    // Start-up and the message loop: returns the program's exit status, non-zero when
    // the command line could not be carried out. The arguments follow the program's name
    // (Qt's own options taken out); --help and --version print and return 0 without a
    // window, an unknown option or a second path prints the usage and returns 1.
    int Run(const QStringList& arguments);

    // Loads the recent-file list, makes the document and the main window, and carries
    // out the command line: no argument makes a new document, one path opens it. False
    // when that failed; the main window is then gone and was never shown.
    bool InitInstance(const QStringList& arguments);
    // The end: the main window with its views goes (the tree stores the default camera
    // values), then the document, then the recent-file list is stored. Returns 0.
    int ExitInstance();

    // The About box.
    void OnAppAbout();

    CMainFrame* GetMainFrame() const { return m_mainFrame.get(); }
    CVistrelDoc* GetDocument() const { return m_doc.get(); }
    CRecentFileList& GetRecentFileList() { return m_recentFiles; }

private:
    CRecentFileList m_recentFiles;
    std::unique_ptr<CVistrelDoc> m_doc;
    std::unique_ptr<CMainFrame> m_mainFrame;
    bool m_exited = false;
};
