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

struct DiffOptions
{
    std::string first;
    std::string second;
    bool exact = false;
    bool json = false;
};

std::string SourceText(const CameraSource& source)
{
    if (source.where.fromArchive)
        return Printable(source.fileName) + " in the archive " + Printable(source.where.path);
    return Printable(source.where.path);
}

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
    return "unknown";
}

// A value for JSON: the mode word as an integer; a float as cam show writes it (six
// digits, angles in degrees, null when not finite) or, exactly, as cam export writes it
// (the number that reads back to the same float, angles in radians, and "inf", "-inf"
// or "nan:0x..." for values that are not finite).
nlohmann::ordered_json JsonValue(const FieldDifference& field, uint32_t word, bool exact)
{
    if (field.isMode)
        return static_cast<int32_t>(word);
    float value;
    std::memcpy(&value, &word, sizeof value);
    if (!exact)
        return JsonNumber(field.isAngle ? Util::RadToDeg(value) : double(value));
    const std::string text = Vize::FloatToText(value);
    if (!std::isfinite(value))
        return text;
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

int Diff(const DiffOptions& options)
{
    const CameraSource first = OpenCameraFile(options.first);
    const CameraSource second = OpenCameraFile(options.second);
    const Vize::CamFileDifference difference = Vize::DiffCamFiles(*first.file, *second.file);
    const std::string summary = Vize::DifferenceSummary(difference, "A", "B");

    if (options.json) {
        nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
        for (const CameraDifference& camera : difference.cameras) {
            nlohmann::ordered_json entry = {{"group", Vize::CameraGroupName(camera.group)},
                                            {"index", camera.indexInGroup},
                                            {"status", KindName(camera.kind)}};
            if (camera.kind == CameraDifference::Kind::Changed) {
                nlohmann::ordered_json fields = nlohmann::ordered_json::array();
                for (const FieldDifference& field : camera.fields)
                    fields.push_back({{"field", field.field},
                                      {"a", JsonValue(field, field.first, options.exact)},
                                      {"b", JsonValue(field, field.second, options.exact)}});
                entry["fields"] = std::move(fields);
            }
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
    if (!difference.IsSame()) {
        Table table({"Camera", "Field", "A", "B"});
        for (const CameraDifference& camera : difference.cameras) {
            const std::string name = std::string(Vize::CameraGroupName(camera.group)) + " "
                                   + std::to_string(camera.indexInGroup);
            switch (camera.kind) {
            case CameraDifference::Kind::OnlyInFirst:
                table.AddRow({name, "only in A"});
                break;
            case CameraDifference::Kind::OnlyInSecond:
                table.AddRow({name, "only in B"});
                break;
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

void AddCamDiffCommand(CLI::App& cam, Action& action)
{
    auto diff = std::make_shared<DiffOptions>();
    CLI::App* command = cam.add_subcommand(
        "diff", "Compare two camera files. The cameras of each group (TV1, TV2, Pitlane) are paired\n"
                "by their index inside the group; for each pair every stored value that differs is\n"
                "listed with both values (angles in degrees, six significant digits, as cam show\n"
                "writes them; the mode as free or fixed), then the cameras that only one file holds,\n"
                "then a summary line. Exit status 0 when both files hold the same cameras, 1 when\n"
                "they differ (or a file could not be read).");
    const char* const pathHelp = "A camera file, or a track folder or archive (.dat) for its camera file";
    command->add_option("A", diff->first, pathHelp)->required();
    command->add_option("B", diff->second, pathHelp)->required();
    command->add_flag("--exact", diff->exact,
                      "Write every value exactly as cam export does (angles in radians, the mode word)");
    command->add_flag("--json", diff->json, "Write JSON instead of a table");
    command->callback([&action, diff] { action = [diff] { return Diff(*diff); }; });
}

} // namespace Kelto::Cli
