#pragma once

#include "Vize/Camera.h"

#include <QString>
#include <QStringList>

namespace Vistrel {

// The labels of the form's fields whose shown values differ between two cameras of the
// same kind ("Longitude", "Switch Longitude", "FoV"; "Mode" when one is fixed and the
// other free). Values are compared as the form shows them: six significant digits,
// angles in degrees, the switch longitude as longitude + offset. Cameras that differ
// only below what the form shows give none.
QStringList ChangedFields(const Kelto::Vize::Camera& before, const Kelto::Vize::Camera& after);

// The name of the undo step that commits the form's values: "Change " and the one
// changed field ("Change Longitude"), or "Change Camera" when several changed or none.
QString ChangeStepName(const Kelto::Vize::Camera& before, const Kelto::Vize::Camera& after);

} // namespace Vistrel
