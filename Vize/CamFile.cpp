#include "Vize/CamFile.h"

namespace Kelto::Vize {

CamFile::~CamFile() = default;

} // namespace Kelto::Vize
