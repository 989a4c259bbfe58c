#pragma once

#include "Vize/CamFile.h"
#include "Vize/CameraChecks.h"

#include <QDialog>

#include <memory>

#include <vector>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace Vistrel {

// "Check Cameras": the likely mistakes of a camera file (CheckCameras), one line each
// with the camera it concerns. It only reports and changes nothing. Double-clicking a
// line (or Enter on it) asks for that camera to be selected; "Check Again" looks at the
// file's current values. The dialog is modeless, so the user can fix one camera after
// the other while it stays open.
class CheckCamerasDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CheckCamerasDialog(QWidget* parent = nullptr);

    // The file to check; checks it at once. An empty handle lists nothing, and so does a
    // file that nobody else holds any more (the dialog does not keep it alive).
    void SetCamFile(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& file);
    const std::vector<Kelto::Vize::CameraIssue>& GetIssues() const { return m_issues; }

    // The list's text for a camera, as `vistrel-cli cam check` names it: the group and
    // the index within it, counted from 0 ("TV1 2", "Pitlane 0").
    static QString CameraName(const Kelto::Vize::CameraIssue& issue);

public slots:
    // Checks the file again and lists what it finds now.
    void Recheck();

signals:
    // The user picked the line of the camera with this index in the file.
    void cameraActivated(int index);

private:
    void OnItemActivated(QTreeWidgetItem* item);
    void WidenToFit();

    // Not kept alive by the view: a camera file that only the track's cache holds is
    // read again from disk when it is opened again.
    std::weak_ptr<const Kelto::Vize::CamFile> m_file;
    std::vector<Kelto::Vize::CameraIssue> m_issues;
    QLabel* m_summary;
    QTreeWidget* m_list;
};

} // namespace Vistrel
