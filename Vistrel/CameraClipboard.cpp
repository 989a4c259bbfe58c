/*
 * Carries cameras through the clipboard as JSON text and decides which camera may be pasted where.
 * Copying writes one of two text forms, and Read recognises the form by its "cameras" key and
 * builds new cameras from it. Text that cannot be parsed comes back as a message in
 * Content::error, so callers test the result instead of catching the parser's exceptions. The two
 * Check methods only judge, with an empty string for yes, and leave the change itself to the
 * caller.
 */
#include "Vistrel/CameraClipboard.h"

#include "Vize/CameraText.h"

#include "Util/Exception.h"

#include <QClipboard>
#include <QGuiApplication>

using Kelto::Vize::Camera;

namespace Vistrel {

namespace {

QClipboard* Resolve(QClipboard* clipboard)
{
    // The application's clipboard needs a running QGuiApplication; passing a clipboard goes round
    // that.
    return clipboard ? clipboard : QGuiApplication::clipboard();
}

bool IsTrackCamera(const Camera& camera)
{
    return camera.GetType() == Camera::TV1 || camera.GetType() == Camera::TV2;
}

} // namespace

void CameraClipboard::Copy(const Camera& camera, QClipboard* clipboard)
{
    const std::string text = Kelto::Vize::CameraToJson(camera) + "\n";
    Resolve(clipboard)->setText(QString::fromStdString(text));
}

void CameraClipboard::CopyCameras(const std::vector<Kelto::Vize::CountedPtr<const Camera>>& cameras,
                                  QClipboard* clipboard)
{
    // A single camera is written without the list, which is how Read tells it from a whole file's
    // text.
    if (cameras.size() == 1) {
        Copy(*cameras.front(), clipboard);
        return;
    }
    Resolve(clipboard)->setText(QString::fromStdString(Kelto::Vize::CamerasToJson(cameras)));
}

CameraClipboard::Content CameraClipboard::Read(QClipboard* clipboard)
{
    const QString text = Resolve(clipboard)->text();
    // Text that does not even begin like a JSON object is not an attempt at a camera.
    if (!text.trimmed().startsWith('{'))
        return {nullptr, QObject::tr("The clipboard holds no camera. Please copy a camera first."), {}};
    try {
        Content content;
        // Several cameras come as a whole file's text, which has a list "cameras".
        if (text.contains(QStringLiteral("\"cameras\"")))
            content.cameras = Kelto::Vize::CamerasFromJson(text.toStdString(), "the clipboard");
        else
            content.cameras = {Kelto::Vize::CameraFromJson(text.toStdString(), "the clipboard")};
        // A file's text may list no cameras at all, and front() below needs at least one.
        if (content.cameras.empty())
            return {nullptr, QObject::tr("The clipboard holds no camera. Please copy a camera first."), {}};
        content.camera = content.cameras.front();
        return content;
    } catch (const Kelto::Util::XFileFormat& error) {
        return {nullptr,
                QObject::tr("The text on the clipboard is not a camera:\n%1")
                    .arg(QString::fromStdString(error.GetMessage())),
                {}};
    } catch (const Kelto::Util::Exception& error) {
        return {nullptr,
                QObject::tr("The text on the clipboard is not a camera:\n%1")
                    .arg(QString::fromStdString(error.GetText())),
                {}};
    }
}

QString CameraClipboard::CheckPasteAfter(const Camera& pasted)
{
    if (!IsTrackCamera(pasted))
        return QObject::tr("The pit-lane camera can only be pasted onto the pit-lane camera.");
    return QString();
}

QString CameraClipboard::CheckPasteValues(const Camera& target, const Camera& pasted)
{
    // TV1 values may go onto a TV2 camera and the other way round.
    if (IsTrackCamera(target) && IsTrackCamera(pasted))
        return QString();
    if (target.GetType() == Camera::Pitlane && pasted.GetType() == Camera::Pitlane)
        return QString();
    // The order of the checks picks the message: beyond this one the pasted camera is not a
    // pit-lane camera, so the target must be the obstacle.
    if (pasted.GetType() == Camera::Pitlane)
        return QObject::tr("The pit-lane camera can only be pasted onto the pit-lane camera.");
    return QObject::tr("Only a pit-lane camera can be pasted onto the pit-lane camera.");
}

} // namespace Vistrel
