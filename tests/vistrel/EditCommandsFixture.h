#pragma once

// The editor started on a small track, with what the tests of the Edit menu, the
// camera clipboard, the coverage view and the checks share.

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/EditCommands.h"
#include "Vistrel/MemoryStream.h"

#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

namespace EditorTest {

class EditCommandsFixture : public EditorFixture
{
protected:
    // Starts the editor on monza/monza.cam holding these cameras; returns its path.
    std::string OpenTrack(const std::vector<TrackRecord>& tv1, const std::vector<TrackRecord>& tv2 = {},
                          const PitRecord& pit = {})
    {
        const std::string path = MakeTrack("monza", {{"monza.cam", CamBytes(tv1, tv2, pit)}}) + "/monza.cam";
        Start({Q(path)});
        return path;
    }

    Vistrel::EditCommands* Edit() const { return Frame()->GetEditCommands(); }
    QUndoStack* Stack() const { return Doc()->GetUndoStack(); }

    // The document's camera file as its bytes.
    Bytes FileBytes() const
    {
        auto stream = std::make_shared<MemoryStream>();
        Doc()->GetCamFile()->Write(stream);
        return stream->Bytes();
    }

    Kelto::Vize::GPLTrackCamera::Record TrackWords(uint32_t index) const
    {
        return dynamic_cast<const Kelto::Vize::GPLTrackCamera&>(*Cam(index)).GetRecord();
    }

    int SelectedIndex() const { return CCamTreeView::IndexOf(Tree()->SelectedItem()); }

    // Triggers a menu command as a click on its item does.
    void Trigger(const char* action)
    {
        QAction* item = Action(action);
        ASSERT_TRUE(item) << action;
        ASSERT_TRUE(item->isEnabled()) << action;
        item->trigger();
    }

    // Types text into a field of the camera on show and leaves the camera for the root
    // of the TV1 group, so that the form commits.
    void EditField(int index, const char* field, const QString& text)
    {
        Click(Tree()->CameraItem(index));
        Type(Field(field), text);
        Click(Tree()->TV1Root());
    }
};

// A fixed camera whose mode word is 7, with a value in every word.
inline TrackRecord OddFixedTrack(float longitude)
{
    TrackRecord record = Track(longitude, -250);
    record.mode = 7;
    record.yaw = 0.5f;
    record.pitch = -0.125f;
    record.roll = 0.01f;
    record.fieldOfVision1 = 1.3612566f;
    record.fieldOfVision2 = 0.25f;
    record.fieldOfVision3 = -0.125f;
    return record;
}

} // namespace EditorTest
