/*
 * Defines the archive interface's destructor and the single shared options object.
 */
#include "Vize/DatFile.h"

namespace Kelto::Vize {

DatFile::~DatFile() = default;

DatFileOptions& DatFileOptions::Instance()
{
    static DatFileOptions options;
    return options;
}

} // namespace Kelto::Vize
