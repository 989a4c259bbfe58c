// The editor process that a test starts and kills (see EditorTestSupport.h).

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/RecoveryStore.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace EditorTest {

// Opens the camera file named by argv[2], makes two unsaved changes, then polls for the recovery
// file and announces it on stdout while the event loop runs on. The caller must have checked that
// argc is at least 3; if the editor cannot start on the file, the process ends with 3.
int RunEditorChild(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    InstallPrompts(&Fallback());
    CVistrelApp editor;
    if (!editor.InitInstance({QString::fromLocal8Bit(argv[2])}))
        return 3;
    CVistrelDoc* doc = editor.GetDocument();
    const auto camera = doc->GetCamFile()->GetCamera(0);
    const auto state = camera->Clone();
    state->SetTrackPosition(1234.5678, camera->GetLatitude(), camera->GetAltitude(),
                            camera->GetSwitchLongitudeOffset());
    doc->ChangeCamera(camera, *state, QStringLiteral("Change Longitude"));
    doc->DeleteCamera(1);

    const QString recovery = editor.GetMainFrame()->GetRecoveryStore()->FilePath();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileInfo::exists(recovery)) {
            poll.stop();
            std::printf("recovery written\n");
            // Piped output is buffered and a killed process does not flush it, so without this the
            // line could be lost.
            std::fflush(stdout);
        }
    });
    poll.start(20);
    return QApplication::exec();
}

} // namespace EditorTest
