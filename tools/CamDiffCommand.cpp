// cam diff: the differences between two tracks' camera files.

#include "tools/CameraSource.h"
#include "tools/CliApp.h"
#include "tools/TextOutput.h"

#include "Vize/CameraDiff.h"
#include "Vize/CameraText.h"

#include "Util/Helpers.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>

namespace Kelto::Cli {

using Vize::CameraDifference;
using Vize::FieldDifference;

namespace {

// CLI11 fills these fields while the command line is parsed, and Diff reads them only afterwards.
// The defaults are what a run without flags gets: pairing by longitude, rounded values and a
// table.
struct DiffOptions
{
    std::string first;
    std::string second;
    // Besides the number format, this widens the table: a camera held by one file then lists every
    // stored value, not just those its mode uses.
    bool exact = false;
    bool json = false;
    bool byIndex = false;
};

// For a loose file the path already names the camera file, so it stands alone; for an archive the
// path names only the container, so the member's name goes in front.
std::string SourceText(const CameraSource& source)
{
    if (source.where.fromArchive)
        return Printable(source.fileName) + " in the archive " + Printable(source.where.path);
    return Printable(source.where.path);
}

// Both kinds of source give the same three keys, so a reader tests inArchive to know whether
// location is the camera file itself or the archive holding it.
nlohmann::ordered_json SourceJson(const CameraSource& source)
{
    return {{"cameraFile", JsonText(source.fileName)},
            {"location", JsonText(source.where.path)},
            {"inArchive", source.where.fromArchive}};
}

const char* KindName(CameraDifference::Kind kind)
{
    switch (kind) {
    case CameraDifference::Kind::Changed:
        return "changed";
    case CameraDifference::Kind::OnlyInFirst:
        return "onlyInA";
    case CameraDifference::Kind::OnlyInSecond:
        return "onlyInB";
    }
    // Reached only by a value outside the enumerators. Leaving default out of the switch lets
    // compilers warn when a new kind is not handled.
    return "unknown";
}

// A value for JSON: the mode word as an integer; a float as cam show writes it (six
// digits, angles in degrees, null when not finite) or, exactly, as cam export writes it
// (the number that reads back to the same float, angles in radians, and "inf", "-inf"
// or "nan:0x..." for values that are not finite).
nlohmann::ordered_json JsonValue(const FieldDifference& field, uint32_t word, bool exact)
{
    // The mode's word is an integer, not the bits of a float, so it must leave before the copy
    // below. The cast makes it signed: 0xFFFFFFFF is written as -1.
    if (field.isMode)
        return static_cast<int32_t>(word);
    float value;
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, where a
    // plain conversion would give 1065353216.
    std::memcpy(&value, &word, sizeof value);
    if (!exact)
        return JsonNumber(field.isAngle ? Util::RadToDeg(value) : double(value));
    const std::string text = Vize::FloatToText(value);
    // JSON has no number for infinity or NaN, so the text itself becomes a string value.
    if (!std::isfinite(value))
        return text;
    double number = 0;
    // Parsing the text as a double keeps the JSON short. If the text is 0.1, the output is 0.1,
    // whereas widening the float directly would give 0.10000000149011612. from_chars also ignores
    // the locale.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

// Opens both files, compares them once and writes the result as JSON or as a table. Exceptions
// from opening pass through to Run, which reports them and returns 1, the same status as for files
// that differ.
int Diff(const DiffOptions& options)
{
    // A is opened before B, so when neither can be read the error is about A.
    const CameraSource first = OpenCameraFile(options.first);
    const CameraSource second = OpenCameraFile(options.second);
    const Vize::CamFileDifference difference = Vize::DiffCamFiles(
        *first.file, *second.file,
        options.byIndex ? Vize::CameraPairing::ByIndex : Vize::CameraPairing::ByLongitude);
    const std::string summary = Vize::DifferenceSummary(difference, "A", "B");

    if (options.json) {
        // Made an array explicitly, because a default-constructed value is null and identical
        // files would then give null instead of an empty list.
        nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
        for (const CameraDifference& camera : difference.cameras) {
            // Positions in the group counted from 0, null in the file that lacks the camera.
            const auto position = [](int index) {
                // Both branches are JSON values so that the conditional has one type: 0 stays 0,
                // while a negative index becomes null.
                return index >= 0 ? nlohmann::ordered_json(index) : nlohmann::ordered_json();
            };
            nlohmann::ordered_json entry = {{"group", Vize::CameraGroupName(camera.group)},
                                            {"index", camera.indexInGroup},
                                            {"indexInA", position(camera.firstIndexInGroup)},
                                            {"indexInB", position(camera.secondIndexInGroup)},
                                            {"status", KindName(camera.kind)}};
            nlohmann::ordered_json fields = nlohmann::ordered_json::array();
            // No inMode test here, unlike the table: JSON carries each field of a camera that only
            // one file holds, with or without --exact.
            for (const FieldDifference& field : camera.fields) {
                nlohmann::ordered_json value = {{"field", field.field}};
                // A side that lacks the camera gets no key at all. A null under "a" or "b"
                // therefore means a value that is not finite, not a missing camera.
                if (camera.kind != CameraDifference::Kind::OnlyInSecond)
                    value["a"] = JsonValue(field, field.first, options.exact);
                if (camera.kind != CameraDifference::Kind::OnlyInFirst)
                    value["b"] = JsonValue(field, field.second, options.exact);
                fields.push_back(std::move(value));
            }
            entry["fields"] = std::move(fields);
            cameras.push_back(std::move(entry));
        }
        PrintJson(std::cout, {{"a", SourceJson(first)},
                              {"b", SourceJson(second)},
                              {"same", difference.IsSame()},
                              {"exact", options.exact},
                              {"summary",
                               {{"changed", difference.changed},
                                {"onlyInA", difference.onlyInFirst},
                                {"onlyInB", difference.onlyInSecond},
                                {"unchanged", difference.unchanged},
                                {"text", summary}}},
                              {"cameras", cameras}});
        return difference.IsSame() ? ExitSuccess : ExitFailure;
    }

    std::cout << "A: " << SourceText(first) << "\n"
              << "B: " << SourceText(second) << "\n\n";
    // Identical files skip the table, so no bare heading is printed and the summary follows the
    // two source lines.
    if (!difference.IsSame()) {
        Table table({"Camera", "Field", "A", "B"});
        for (const CameraDifference& camera : difference.cameras) {
            const std::string name = Vize::DifferenceCameraName(camera, "B");
            switch (camera.kind) {
            case CameraDifference::Kind::OnlyInFirst:
            case CameraDifference::Kind::OnlyInSecond: {
                // The camera's values in its file's column: those its mode uses, or with
                // --exact every stored value.
                const bool inFirst = camera.kind == CameraDifference::Kind::OnlyInFirst;
                // Added before the values are filtered, so the camera still shows up when none of
                // its values pass the test below.
                table.AddRow({name, inFirst ? "only in A" : "only in B"});
                for (const FieldDifference& field : camera.fields) {
                    if (!field.inMode && !options.exact)
                        continue;
                    // Only the word from the file that holds the camera is read, so first or
                    // second is chosen by the camera's kind.
                    const std::string value = Vize::DifferenceValueText(
                        field, inFirst ? field.first : field.second, options.exact);
                    table.AddRow({name, field.field, inFirst ? value : "", inFirst ? "" : value});
                }
                break;
            }
            // Changed cameras are not filtered by inMode. A difference in a value the mode does
            // not use is still listed, so a camera counted as changed shows why.
            case CameraDifference::Kind::Changed:
                for (const FieldDifference& field : camera.fields)
                    table.AddRow({name, field.field,
                                  Vize::DifferenceValueText(field, field.first, options.exact),
                                  Vize::DifferenceValueText(field, field.second, options.exact)});
                break;
            }
        }
        table.Print(std::cout);
        std::cout << "\n";
    }
    std::cout << summary << "\n";
    return difference.IsSame() ? ExitSuccess : ExitFailure;
}

} // namespace

// Only registers the command and its options. No file is touched until Run calls the stored
// action.
void AddCamDiffCommand(CLI::App& cam, Action& action)
{
    // Shared because parsing happens after this function returns: CLI11 keeps references to the
    // fields, and the callback's copy of the pointer keeps them alive. A local struct would leave
    // those references dangling.
    auto diff = std::make_shared<DiffOptions>();
    CLI::App* command = cam.add_subcommand(
        "diff", "Compare two camera files. The cameras of each group (TV1, TV2) are paired along the\n"
                "lap: the two files' cameras are aligned by longitude, keeping their order, so that a\n"
                "camera inserted or deleted in one file is one camera only in that file and the others\n"
                "still pair. Two longitudes pair when they are identical or less than half the group's\n"
                "median spacing apart. For each pair every stored value that differs is listed with\n"
                "both values (angles in degrees, six significant digits, as cam show writes them; the\n"
                "mode as free or fixed); a camera only one file holds is listed with its values; a\n"
                "summary line ends the list. Cameras are named by their number in the group counted\n"
                "from 1 in A (TV1 4 is the fourth TV1 camera), with their number in B after it when it\n"
                "differs: TV1 4 (5 in B). In JSON, index, indexInA and indexInB are positions in the\n"
                "group counted from 0. Exit status 0 when both files hold the same cameras, 1 when\n"
                "they differ (or a file could not be read).");
    const char* const pathHelp = "A camera file, or a track folder or archive (.dat) for its camera file";
    command->add_option("A", diff->first, pathHelp)->required();
    command->add_option("B", diff->second, pathHelp)->required();
    command->add_flag("--exact", diff->exact,
                      "Write every value exactly as cam export does (angles in radians, the mode word)");
    command->add_flag("--json", diff->json, "Write JSON instead of a table");
    command->add_flag(
        "--by-index", diff->byIndex,
        "Pair the cameras of each group by their position in the group instead of along the lap");
    // Stores the work instead of doing it, so Diff runs after parsing, inside Run's handlers.
    // action is captured by reference and must outlive the parse; diff is captured by value, so
    // the stored action owns the options too.
    command->callback([&action, diff] { action = [diff] { return Diff(*diff); }; });
}

} // namespace Kelto::Cli
