/*
 * Takes the program from its command line to its exit status. Run prints the answer to a command
 * line that does not ask for editing; otherwise InitInstance builds the document and the window,
 * the event loop runs, and ExitInstance takes both down. The window is handed a plain pointer to
 * the document, so it is made after the document and destroyed before it.
 */
#include "Vistrel/CVistrelApp.h"

#include "Vistrel/CAboutDlg.h"
#include "Vistrel/CMainFrame.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CommandLine.h"
#include "Vistrel/Profile.h"
#include "Vistrel/UserPrompts.h"

#include <QApplication>

#include <cstdio>

CVistrelApp::CVistrelApp()
{
    // The names that place the user's data folder (QStandardPaths::AppDataLocation),
    // where the recovery files are kept: ~/.local/share/Kelto/Vistrel on Linux.
    QCoreApplication::setOrganizationName(Profile::Organisation);
    QCoreApplication::setApplicationName(Profile::Application);
}

CVistrelApp::~CVistrelApp()
{
    ExitInstance();
}

int CVistrelApp::Run(const QStringList& arguments)
{
    const CommandLine line = ParseCommandLine(arguments);
    if (line.action != CommandLine::Action::Edit)
        return PrintCommandLineAnswer(line);
    if (!InitInstance(line.file.isEmpty() ? QStringList() : QStringList(line.file))) {
        ExitInstance();
        return 1;
    }
    const int status = QApplication::exec();
    ExitInstance();
    return status;
}

bool CVistrelApp::InitInstance(const QStringList& arguments)
{
    m_exited = false;
    m_recentFiles.Load();
    if (arguments.size() > 1) {
        std::fprintf(stderr, "%s", qPrintable(UsageLine()));
        return false;
    }

    m_doc = std::make_unique<CVistrelDoc>();
    m_mainFrame = std::make_unique<CMainFrame>(this, m_doc.get(), m_recentFiles);
    // Any result other than Opened counts as a failed start.
    const bool started = arguments.isEmpty() ? m_mainFrame->OnFileNew()
                                             : m_mainFrame->OpenDocumentFile(arguments.constFirst())
                                                   == CMainFrame::OpenResult::Opened;
    if (!started) {
        m_mainFrame.reset();
        return false;
    }
    m_mainFrame->show();
    m_mainFrame->OfferRecovery();
    return true;
}

int CVistrelApp::ExitInstance()
{
    // Run and the destructor both come here; the flag lets the second call return at once.
    if (m_exited)
        return 0;
    m_exited = true;
    m_mainFrame.reset();
    m_doc.reset();
    // Stored last, so the list is written as it stands once the window that was given it has gone.
    m_recentFiles.Save();
    return 0;
}

void CVistrelApp::OnAppAbout()
{
    CAboutDlg dialog(m_mainFrame.get());
    Prompts().RunDialog(dialog);
}
