// The helper program of the whole-program comparisons (bench/compare.py):
//
//   vize_benchtool make-track FOLDER MEGABYTES FILES   fills FOLDER with a track's files
//   vize_benchtool make-cam PATH CAMERAS                 writes a camera file
//   vize_benchtool pack FOLDER                           packs FOLDER into FOLDER/<name>.dat
//                                                        with the library's archive builder
//
// pack is the builder alone (CollectSubFiles and WriteArchive), as a program that the
// comparison times beside cat.

#include "bench/BenchData.h"

#include "Vize/ICR2DatFile.h"
#include "Vize/VizeDirectory.h"

#include "Util/Exception.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

using namespace Kelto;

namespace {

int Usage()
{
    std::cerr << "usage: vize_benchtool make-track FOLDER MEGABYTES FILES\n"
                 "       vize_benchtool make-cam PATH CAMERAS\n"
                 "       vize_benchtool pack FOLDER\n";
    return 2;
}

std::string AsFolder(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "make-track" && argc == 5) {
            const uint64_t bytes = std::strtoull(argv[3], nullptr, 10) << 20;
            Bench::MakeTrackFolder(AsFolder(argv[2]), bytes, unsigned(std::strtoul(argv[4], nullptr, 10)));
            return 0;
        }
        if (command == "make-cam" && argc == 4) {
            Bench::WriteFile(argv[2], Bench::MakeCamFile(unsigned(std::strtoul(argv[3], nullptr, 10))));
            return 0;
        }
        if (command == "pack" && argc == 3) {
            const Vize::VizeDirectory folder(argv[2]);
            Vize::ICR2DatFile archive(Vize::NewArchive, folder.Path() + folder.Name() + ".dat");
            archive.CollectSubFiles(false);
            archive.WriteArchive();
            return 0;
        }
        return Usage();
    } catch (const Util::Exception& error) {
        std::cerr << error.GetText() << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    }
    return 1;
}
