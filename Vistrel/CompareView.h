#pragma once

#include "Vize/CamFile.h"
#include "Vize/CameraDiff.h"

#include <QWidget>

#include <memory>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace Vistrel {

// The differences between the document's cameras and another camera file (the saved
// file, or one the user picked), as DiffCamFiles finds them: one line per value that
// differs, with the camera (counted from 1 inside its group, as the Check Cameras list
// counts), the field as the form names it, the document's value and the file's value
// as the form shows them (six significant digits, angles in degrees, the switch
// longitude absolute rather than the stored offset); and one line for
// each camera that only one side holds. A summary line sits above the list.
// Double-clicking a line (or Enter on it) asks for the document's camera to be
// selected. Refresh() compares again with the document's current values.
class CompareView : public QWidget
{
    Q_OBJECT

public:
    explicit CompareView(QWidget* parent = nullptr);

    // Compares document (not kept alive: once nobody else holds it, nothing is listed)
    // with other (kept: it was read for the comparison), which otherName names in the
    // summary.
    void SetFiles(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& document,
                  const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& other, const QString& otherName);
    // Compares the other file, kept as it is, with the document's new cameras.
    void SetDocument(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& document);
    // Lists nothing, and says why.
    void Clear(const QString& reason);

    bool HasComparison() const { return bool(m_other); }
    const QString& OtherName() const { return m_otherName; }
    const Kelto::Vize::CamFileDifference& GetDifference() const { return m_difference; }
    QString SummaryText() const;

    // The form's name of a field of the export ("switchLongitudeOffset" is "Switch
    // Longitude Offset", "fieldOfVision1" is "FoV").
    static QString FieldName(const char* field);
    // A value as the form shows it; the mode as "Tracking", "Fixed" or "Fixed (N)".
    static QString ValueText(const Kelto::Vize::FieldDifference& field, uint32_t word);

public slots:
    void Refresh();

signals:
    // The user picked a line of the document's camera with this index in its file.
    void cameraActivated(int index);

private:
    void OnItemActivated(QTreeWidgetItem* item);

    std::weak_ptr<const Kelto::Vize::CamFile> m_document;
    Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile> m_other;
    QString m_otherName;
    Kelto::Vize::CamFileDifference m_difference;
    QLabel* m_summary;
    QTreeWidget* m_list;
};

} // namespace Vistrel
