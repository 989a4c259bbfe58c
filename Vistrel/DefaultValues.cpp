/*
 * Carries a whole camera to and from the profile, one key per value, and falls back to the
 * built-in constant for each key by itself. ReadDefaultCamera and WriteDefaultCamera use the same
 * key names, so a name changed in one must change in the other. The integers "Fixed" and "Free"
 * decide in both directions whether the aim and the zooms take part. The helpers open the profile
 * themselves, so no state is kept here between calls.
 */
#include "Vistrel/DefaultValues.h"

#include "Vistrel/Numbers.h"
#include "Vistrel/Profile.h"

#include "Vize/Camera.h"

namespace DefaultValues {

namespace {

const QString Section = QStringLiteral("Default/");

int ReadDefaultInt(const char* name, int builtIn)
{
    const QVariant stored = Profile::Open()->value(Section + QLatin1String(name));
    bool ok = false;
    const int value = stored.toInt(&ok);
    // A stored 0 is a real answer and is returned; a missing value, or text such as "abc" that
    // toInt refuses, gives builtIn.
    return stored.isValid() && ok ? value : builtIn;
}

void WriteDefaultInt(const char* name, int value)
{
    Profile::Open()->setValue(Section + QLatin1String(name), value);
}

} // namespace

double ReadDefaultValue(const char* name, double builtIn)
{
    // The built-in takes the same way through text as a stored value, so both come back equally
    // rounded: 1.3612566 becomes 1.36126.
    const std::string text = Vistrel::FormatNumber(builtIn);
    const QVariant stored = Profile::Open()->value(Section + QLatin1String(name));
    double value = 0;
    if (stored.isValid() && Vistrel::ScanNumber(stored.toString().toStdString(), value))
        return value;
    Vistrel::ScanNumber(text, value);
    return value;
}

bool WriteDefaultValue(const char* name, double value)
{
    auto profile = Profile::Open();
    profile->setValue(Section + QLatin1String(name), QString::fromStdString(Vistrel::FormatNumber(value)));
    // QSettings may hold a new value in memory for a while; without sync the status could not yet
    // tell of a failed write.
    profile->sync();
    return profile->status() == QSettings::NoError;
}

void ReadDefaultCamera(Kelto::Vize::Camera& camera)
{
    camera.SetTrackPosition(ReadDefaultValue("Longitude", Longitude), ReadDefaultValue("Latitude", Latitude),
                            ReadDefaultValue("Altitude", Altitude),
                            ReadDefaultValue("SwitchLongitudeOffset", SwitchLongitudeOffset));
    // With the flag at 0 SetFixed is not called at all, and the aim keys are not read.
    if (ReadDefaultInt("Fixed", Fixed) != 0) {
        camera.SetFixed(ReadDefaultValue("Yaw", Yaw), ReadDefaultValue("Pitch", Pitch),
                        ReadDefaultValue("Roll", Roll), ReadDefaultValue("FieldOfVision1", FieldOfVision1),
                        ReadDefaultValue("FieldOfVision2", FieldOfVision2),
                        ReadDefaultValue("FieldOfVision3", FieldOfVision3));
    }
    if (ReadDefaultInt("Free", Free) != 0) {
        camera.SetFree(ReadDefaultValue("StartZoom", StartZoom), ReadDefaultValue("MidZoom", MidZoom),
                       ReadDefaultValue("EndZoom", EndZoom));
    }
}

void ApplyBuiltInDefaults(Kelto::Vize::Camera& camera)
{
    // The flags Fixed (0) and Free (1) are not tested here: the calls simply match them, so
    // changing either constant means changing this function too.
    camera.SetTrackPosition(Longitude, Latitude, Altitude, SwitchLongitudeOffset);
    camera.SetFree(StartZoom, MidZoom, EndZoom);
}

void WriteDefaultCamera(const Kelto::Vize::Camera& camera)
{
    WriteDefaultValue("Longitude", camera.GetLongitude());
    WriteDefaultValue("Latitude", camera.GetLatitude());
    WriteDefaultValue("Altitude", camera.GetAltitude());
    WriteDefaultValue("SwitchLongitudeOffset", camera.GetSwitchLongitudeOffset());
    WriteDefaultInt("Fixed", camera.IsFixed() ? 1 : 0);
    // Aim keys from an earlier fixed camera stay in the profile; the 0 just stored makes
    // ReadDefaultCamera pass over them.
    if (camera.IsFixed()) {
        WriteDefaultValue("Yaw", camera.GetYaw());
        WriteDefaultValue("Pitch", camera.GetPitch());
        WriteDefaultValue("Roll", camera.GetRoll());
        WriteDefaultValue("FieldOfVision1", camera.GetFieldOfVision1());
        WriteDefaultValue("FieldOfVision2", camera.GetFieldOfVision2());
        WriteDefaultValue("FieldOfVision3", camera.GetFieldOfVision3());
    }
    WriteDefaultInt("Free", camera.IsFree() ? 1 : 0);
    if (camera.IsFree()) {
        WriteDefaultValue("StartZoom", camera.GetStartZoom());
        WriteDefaultValue("MidZoom", camera.GetMidZoom());
        WriteDefaultValue("EndZoom", camera.GetEndZoom());
    }
}

} // namespace DefaultValues
