/*
 * Finds which form fields differ between two states of a camera and makes a step name from them.
 * Both states are first turned into lists of labels and texts as the form shows them, and those
 * texts are compared, not the stored numbers. The functions keep no state, and the comparison
 * relies on both lists having their fields in the same order.
 */
#include "Vistrel/StepNames.h"

#include "Vistrel/Numbers.h"

#include "Util/Helpers.h"

#include <string>
#include <utility>
#include <vector>

using Kelto::Vize::Camera;

namespace Vistrel {

namespace {

using ShownFields = std::vector<std::pair<const char*, std::string>>;

// Each field the form shows for the camera, with its label and its text.
ShownFields Shown(const Camera& camera)
{
    // A difference too small to appear in the text does not count as a change.
    auto text = [](double value) { return FormatNumber(value, 6); };
    auto degrees = [&](float radians) { return text(float(Kelto::Util::RadToDeg(radians))); };
    ShownFields fields;
    if (camera.HasXYZ()) {
        fields = {{"X", text(camera.GetX())}, {"Y", text(camera.GetY())}, {"Z", text(camera.GetZ())}};
    } else if (camera.HasTrackPosition()) {
        const float longitude = camera.GetLongitude();
        // The offset is stored relative to the longitude, but the sum is shown. Longitude 100 with
        // offset -20 shows 80; after a move to 110 with offset -30 it still shows 80, so only
        // "Longitude" counts as changed.
        const float switchLongitude = camera.GetSwitchLongitudeOffset() + longitude;
        fields = {{"Longitude", text(longitude)},
                  {"Latitude", text(camera.GetLatitude())},
                  {"Altitude", text(camera.GetAltitude())},
                  {"Switch Longitude", text(switchLongitude)}};
    }
    if (camera.IsFixed()) {
        fields.insert(fields.end(), {{"Yaw", degrees(camera.GetYaw())},
                                     {"Pitch", degrees(camera.GetPitch())},
                                     {"Roll", degrees(camera.GetRoll())},
                                     {"FoV", degrees(camera.GetFieldOfVision1())},
                                     {"Unk1", text(camera.GetFieldOfVision2())},
                                     {"Unk2", text(camera.GetFieldOfVision3())}});
    } else if (camera.IsFree()) {
        fields.insert(fields.end(), {{"Start Zoom", text(camera.GetStartZoom())},
                                     {"Mid Zoom", text(camera.GetMidZoom())},
                                     {"End Zoom", text(camera.GetEndZoom())}});
    }
    return fields;
}

} // namespace

QStringList ChangedFields(const Camera& before, const Camera& after)
{
    // Fixed and free cameras have different fields after the position, so pairing by index would
    // set Yaw against Start Zoom. A change of mode is therefore reported alone, whatever else
    // changed.
    if (before.IsFixed() != after.IsFixed())
        return {QStringLiteral("Mode")};
    const ShownFields a = Shown(before);
    const ShownFields b = Shown(after);
    QStringList changed;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].second != b[i].second)
            changed.append(QLatin1String(a[i].first));
    }
    return changed;
}

QString ChangeStepName(const Camera& before, const Camera& after)
{
    const QStringList changed = ChangedFields(before, after);
    // A new pitch alone gives "Change Pitch". Two or more changed fields, or none that shows, give
    // the general name.
    return changed.size() == 1 ? QStringLiteral("Change %1").arg(changed.constFirst())
                               : QStringLiteral("Change Camera");
}

} // namespace Vistrel
