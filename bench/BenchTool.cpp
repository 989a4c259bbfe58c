// The helper program of the whole-program comparisons (bench/compare.py):
//
//   vize_benchtool make-track FOLDER MEGABYTES FILES   fills FOLDER with a track's files
//   vize_benchtool make-cam PATH CAMERAS                 writes a camera file
//   vize_benchtool pack FOLDER                           packs FOLDER into FOLDER/<name>.dat
//                                                        with the library's archive builder
//   vize_benchtool split ARCHIVE FOLDER                  writes each member of ARCHIVE into
//                                                        a new file of FOLDER, plainly
//   vize_benchtool split-durable ARCHIVE FOLDER          the same, each file flushed under a
//                                                        temporary name and then renamed
//
// pack is the builder alone (CollectSubFiles and WriteArchive), as a program that the
// comparison times beside cat. split is the least that extracting can cost on this
// machine: the system calls alone (one open and one copy_file_range per member, no
// checks, no temporary names). split-durable is the least that extracting durably can
// cost: the same plus what makes each file safe from a power cut (a temporary name,
// fsync, rename, and one fsync of the folder at the end), with no checks around them.

#include "bench/BenchData.h"

#include "Vize/ICR2DatFile.h"
#include "Vize/VizeDirectory.h"

#include "Util/Exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

using namespace Kelto;

namespace {

int Usage()
{
    std::cerr << "usage: vize_benchtool make-track FOLDER MEGABYTES FILES\n"
                 "       vize_benchtool make-cam PATH CAMERAS [LAP]\n"
                 "       vize_benchtool make-trk PATH SECTIONS TRACES\n"
                 "       vize_benchtool pack FOLDER\n"
                 "       vize_benchtool split ARCHIVE FOLDER\n"
                 "       vize_benchtool split-durable ARCHIVE FOLDER\n";
    return 2;
}

std::string AsFolder(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

int Split(const char* archivePath, const std::string& folder, bool durable)
{
    const int archive = ::open(archivePath, O_RDONLY | O_CLOEXEC);
    if (archive < 0 || ::mkdir(folder.c_str(), 0755) != 0)
        return 1;
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return 1;
    uint8_t header[2];
    if (::pread(archive, header, 2, 0) != 2)
        return 1;
    const int count = int16_t(uint16_t(header[0] | (header[1] << 8)));
    std::vector<uint8_t> records(27 * size_t(count > 0 ? count : 0));
    if (::pread(archive, records.data(), records.size(), 2) != ssize_t(records.size()))
        return 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* record = records.data() + 27 * size_t(i);
        uint32_t size, offset;
        std::memcpy(&size, record + 2, 4);
        std::memcpy(&offset, record + 23, 4);
        const std::string name(reinterpret_cast<const char*>(record + 10),
                               strnlen(reinterpret_cast<const char*>(record + 10), 13));
        const std::string created = durable ? "." + name + ".part" : name;
        const int out = ::openat(directory, created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0)
            return 1;
        loff_t position = offset;
        for (size_t left = size; left > 0;) {
            const ssize_t done = ::copy_file_range(archive, &position, out, nullptr, left, 0);
            if (done <= 0)
                return 1;
            left -= size_t(done);
        }
        if (durable && ::fsync(out) != 0)
            return 1;
        ::close(out);
        if (durable && ::renameat(directory, created.c_str(), directory, name.c_str()) != 0)
            return 1;
    }
    if (durable && ::fsync(directory) != 0)
        return 1;
    ::close(directory);
    ::close(archive);
    return 0;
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
        if (command == "make-cam" && (argc == 4 || argc == 5)) {
            // With a lap length, each group's cameras are spread evenly round that lap.
            const double lap = argc == 5 ? std::strtod(argv[4], nullptr) : 0;
            Bench::WriteFile(argv[2], Bench::MakeCamFile(unsigned(std::strtoul(argv[3], nullptr, 10)), lap));
            return 0;
        }
        if (command == "make-trk" && argc == 5) {
            Bench::WriteFile(argv[2], Bench::MakeTrackFile(unsigned(std::strtoul(argv[3], nullptr, 10)),
                                                           unsigned(std::strtoul(argv[4], nullptr, 10))));
            return 0;
        }
        if (command == "pack" && argc == 3) {
            const Vize::VizeDirectory folder(argv[2]);
            Vize::ICR2DatFile archive(Vize::NewArchive, folder.Path() + folder.Name() + ".dat");
            archive.CollectSubFiles(false);
            archive.WriteArchive();
            return 0;
        }
        if ((command == "split" || command == "split-durable") && argc == 4)
            return Split(argv[2], argv[3], command == "split-durable");
        return Usage();
    } catch (const Util::Exception& error) {
        std::cerr << error.GetText() << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    }
    return 1;
}
