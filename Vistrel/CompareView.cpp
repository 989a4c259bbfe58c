/*
 * Shows where a document's cameras and another file's cameras differ, as a flat four-column list
 * under a summary. SetFiles and SetDocument store what they are given and leave the work to
 * Refresh, which runs DiffCamFiles and builds all rows anew. The document is held weakly and
 * locked for each rebuild, while the other file is owned. Each row carries its camera's index in
 * the document, which OnItemActivated reads back to emit cameraActivated.
 */
#include "Vistrel/CompareView.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

using Kelto::Vize::Camera;
using Kelto::Vize::CameraDifference;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::FieldDifference;

namespace Vistrel {

namespace {

// Refresh also uses this role to tell rows it has finished from new ones, so nothing else may set
// it earlier.
constexpr int IndexRole = Qt::UserRole;

// The switch longitude as the form shows it: the sum rounded to float.
float SwitchLongitude(const Camera& camera)
{
    // Different offsets can round to one result: at longitude 1000, offsets of 0.00001 and 0.00002
    // both give 1000, since floats there lie about 0.00006 apart.
    return float(double(camera.GetLongitude()) + camera.GetSwitchLongitudeOffset());
}

// Unlike ==, this tells 0 from -0 and takes two NaNs of the same bits as equal, so a NaN on both
// sides is no difference.
bool SameBits(float a, float b)
{
    uint32_t bitsA = 0;
    uint32_t bitsB = 0;
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsB, &b, sizeof b);
    return bitsA == bitsB;
}

// The fields that stand before the switch longitude in a track camera's record.
bool IsPosition(const char* field)
{
    return std::strcmp(field, "longitude") == 0 || std::strcmp(field, "latitude") == 0
        || std::strcmp(field, "altitude") == 0;
}

// The camera as every view names it ("TV1 4"), with its number in the file after it
// when that differs ("TV1 4 (5 in the file)").
QString CameraName(const CameraDifference& camera)
{
    return QString::fromStdString(Kelto::Vize::DifferenceCameraName(camera, "the file"));
}

} // namespace

CompareView::CompareView(QWidget* parent)
    : QWidget(parent)
    , m_summary(new QLabel(this))
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("compareView"));
    m_summary->setObjectName(QStringLiteral("compareSummary"));
    m_summary->setWordWrap(true);
    // The summary contains the other file's name; as plain text, a name with something like <b> in
    // it is shown as it is.
    m_summary->setTextFormat(Qt::PlainText);
    m_list->setObjectName(QStringLiteral("compareList"));
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({tr("Camera"), tr("Field"), tr("Document"), tr("File")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { OnItemActivated(item); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);
    // Comes last because Clear writes to both child widgets.
    Clear(tr("Nothing compared yet: choose File > Compare With Saved or Compare With File."));
}

void CompareView::SetFiles(const CountedPtr<const CamFile>& document, const CountedPtr<const CamFile>& other,
                           const QString& otherName)
{
    m_document = document;
    m_other = other;
    m_otherName = otherName;
    Refresh();
}

// May be called before there is a comparison: the document is stored and the message on screen
// stays.
void CompareView::SetDocument(const CountedPtr<const CamFile>& document)
{
    m_document = document;
    Refresh();
}

void CompareView::Clear(const QString& reason)
{
    m_document.reset();
    m_other.reset();
    m_otherName.clear();
    // Emptied along with the list, so that GetDifference() does not report rows that are no longer
    // shown.
    m_difference = {};
    m_list->clear();
    m_summary->setText(reason);
}

QString CompareView::SummaryText() const
{
    return m_summary->text();
}

// The table is searched by text, so its keys must match the field names in the differences
// exactly.
QString CompareView::FieldName(const char* field)
{
    static const struct
    {
        const char* field;
        const char* name;
    } names[] = {
        {"longitude", "Longitude"},
        {"latitude", "Latitude"},
        {"altitude", "Altitude"},
        {"switchLongitudeOffset", "Switch Longitude Offset"},
        {"mode", "Mode"},
        {"startZoom", "Start Zoom"},
        {"midZoom", "Mid Zoom"},
        {"endZoom", "End Zoom"},
        {"yaw", "Yaw"},
        {"pitch", "Pitch"},
        {"roll", "Roll"},
        {"fieldOfVision1", "FoV"},
        {"fieldOfVision2", "Unk1"},
        {"fieldOfVision3", "Unk2"},
        {"x", "X"},
        {"y", "Y"},
        {"z", "Z"},
    };
    for (const auto& entry : names) {
        if (std::strcmp(entry.field, field) == 0)
            return QString::fromLatin1(entry.name);
    }
    // A field missing from the table appears under its own name rather than as a blank.
    return QString::fromLatin1(field);
}

// The word is the raw 32 bits of one side; callers pass field.first for the document or
// field.second for the file.
QString CompareView::ValueText(const FieldDifference& field, uint32_t word)
{
    if (field.isMode) {
        // Read as signed, so 0xFFFFFFFF becomes "Fixed (-1)". Every mode but 0 counts as fixed,
        // and those other than 1 show their number.
        const int32_t mode = static_cast<int32_t>(word);
        if (mode == 0)
            return tr("Tracking");
        return mode == 1 ? tr("Fixed") : tr("Fixed (%1)").arg(mode);
    }
    return QString::fromStdString(Kelto::Vize::DifferenceValueText(field, word, false));
}

void CompareView::Refresh()
{
    // Without another file the list and the reason that Clear wrote are left alone.
    if (!m_other)
        return;
    // The lock keeps the document alive until the rebuild is done.
    const CountedPtr<const CamFile> document = m_document.lock();
    m_list->clear();
    if (!document) {
        m_difference = {};
        m_summary->setText(tr("The document's cameras are gone."));
        return;
    }
    m_difference = Kelto::Vize::DiffCamFiles(*document, *m_other);

    // Rows are collected here and handed to the list in one call at the end; until then no widget
    // owns them.
    QList<QTreeWidgetItem*> items;
    for (const CameraDifference& camera : m_difference.cameras) {
        const QString name = CameraName(camera);
        switch (camera.kind) {
        case CameraDifference::Kind::OnlyInFirst:
        case CameraDifference::Kind::OnlyInSecond: {
            // The camera with the values its mode uses, as the form shows them, in the
            // column of the side that holds it.
            const bool ours = camera.kind == CameraDifference::Kind::OnlyInFirst;
            items.append(new QTreeWidgetItem(
                {name, ours ? tr("only in the document") : tr("only in the file"), QString(), QString()}));
            // Each index is used only with the file it belongs to, and only the side that holds
            // the camera is asked.
            const CountedPtr<const Camera> held = ours ? document->GetCamera(uint32_t(camera.firstIndex))
                                                       : m_other->GetCamera(uint32_t(camera.secondIndex));
            for (const FieldDifference& field : camera.fields) {
                if (!field.inMode)
                    continue;
                QString fieldName = FieldName(field.field);
                QString value = ValueText(field, ours ? field.first : field.second);
                // A track camera's stored offset is replaced by the absolute value: longitude 1000
                // with offset -50 stands for 950.
                if (std::strcmp(field.field, "switchLongitudeOffset") == 0 && held->HasTrackPosition()) {
                    fieldName = tr("Switch Longitude");
                    value = QString::fromStdString(Kelto::Vize::ShortNumberText(SwitchLongitude(*held)));
                }
                items.append(new QTreeWidgetItem(
                    {name, fieldName, ours ? value : QString(), ours ? QString() : value}));
            }
            break;
        }
        case CameraDifference::Kind::Changed: {
            // As the form shows a track camera: its switch longitude absolute.
            const CountedPtr<const Camera> ours = document->GetCamera(uint32_t(camera.firstIndex));
            const CountedPtr<const Camera> theirs = m_other->GetCamera(uint32_t(camera.secondIndex));
            // The absolute values are worked out only if both sides have a track position;
            // otherwise both stay 0 and switchDiffers is false.
            const bool track = ours->HasTrackPosition() && theirs->HasTrackPosition();
            const float switchOurs = track ? SwitchLongitude(*ours) : 0;
            const float switchTheirs = track ? SwitchLongitude(*theirs) : 0;
            // This can hold with equal offsets: moving the longitude from 1000 to 1010 at offset
            // -50 takes the switch longitude from 950 to 960.
            const bool switchDiffers = track && !SameBits(switchOurs, switchTheirs);
            const FieldDifference* offset = nullptr;
            bool longitudeDiffers = false;
            // A pass ahead of the rows, because placeSwitch needs to know about the offset and the
            // longitude before the first row is made.
            for (const FieldDifference& field : camera.fields) {
                if (std::strcmp(field.field, "switchLongitudeOffset") == 0)
                    offset = &field;
                longitudeDiffers = longitudeDiffers || std::strcmp(field.field, "longitude") == 0;
            }
            auto row = [&](const QString& field, const QString& ourText, const QString& theirText) {
                items.append(new QTreeWidgetItem({name, field, ourText, theirText}));
            };
            // The switch longitude in record order: after the position, before the mode.
            bool placed = !track;
            // Adds at most one row, however often it is called. If the longitude goes from 1000 to
            // 1010 and the offset from -50 to -60, both sums are 950 and no switch row appears. If
            // only the offset changed and the sums still agree, the offset itself is listed, so
            // that the change does not go unseen.
            auto placeSwitch = [&] {
                if (placed)
                    return;
                placed = true;
                if (switchDiffers)
                    row(tr("Switch Longitude"),
                        QString::fromStdString(Kelto::Vize::ShortNumberText(switchOurs)),
                        QString::fromStdString(Kelto::Vize::ShortNumberText(switchTheirs)));
                else if (offset && !longitudeDiffers) // bits that the form's six digits hide
                    row(FieldName(offset->field), ValueText(*offset, offset->first),
                        ValueText(*offset, offset->second));
            };
            for (const FieldDifference& field : camera.fields) {
                // The first field past the position brings in the switch longitude: changes to
                // longitude and mode give Longitude, Switch Longitude, Mode.
                if (!IsPosition(field.field))
                    placeSwitch();
                // Compared by address, which works because offset points into this same list.
                if (&field != offset)
                    row(FieldName(field.field), ValueText(field, field.first),
                        ValueText(field, field.second));
            }
            // Needed when only position fields differ, as the loop then never placed the row;
            // otherwise it does nothing.
            placeSwitch();
            break;
        }
        }
        // Walks back over the rows just added for this camera and stops at the first that has an
        // index. With 5 finished rows and 3 new ones it handles 7, 6 and 5 and stops at 4. Any row
        // left without an index would be claimed by the next camera.
        for (qsizetype i = items.size(); i-- > 0 && items.at(i)->data(0, IndexRole).isNull();) {
            items.at(i)->setData(0, IndexRole, camera.firstIndex);
            items.at(i)->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            items.at(i)->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // The list takes ownership of the rows; the next clear() deletes them.
    m_list->addTopLevelItems(items);
    // Both texts go into a single arg() call, so a %2 inside the file's name is not taken for a
    // placeholder.
    m_summary->setText(tr("The document against %1: %2")
                           .arg(m_otherName, QString::fromStdString(Kelto::Vize::DifferenceSummary(
                                                 m_difference, "the document", "the file"))));
}

void CompareView::OnItemActivated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    bool ok = false;
    // The index dates from the last Refresh, so the rows must be rebuilt after cameras are added
    // or removed. A negative index names no camera of the document and emits nothing.
    const int index = item->data(0, IndexRole).toInt(&ok);
    if (ok && index >= 0)
        emit cameraActivated(index);
}

} // namespace Vistrel
