// track map: a track's plan from its track file, with its cameras placed on it.

#include "tools/CameraSource.h"
#include "tools/CliApp.h"
#include "tools/Interrupts.h"
#include "tools/TextOutput.h"

#include "Vize/Camera.h"
#include "Vize/PathName.h"
#include "Vize/TrackFacets.h"
#include "Vize/TrackGeometry.h"
#include "Vize/VizeDirectory.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/Platform.h"
#include "Util/SafeFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

namespace Kelto::Cli {

namespace Platform = Util::Platform;
using Vize::Camera;
using Vize::TrackGeometry;

namespace {

struct MapOptions
{
    std::string track;
    bool json = false;
    // Empty means that no drawing is asked for.
    std::string output;
};

// A camera of the TV groups where the track map places it.
struct PlacedCamera
{
    Camera::Type group = Camera::TV1;
    uint32_t index = 0; // within its group, from 0, as cam show counts
    double longitude = 0;
    double latitude = 0;
    Vize::TrackPlace place;
};

// Everything the three outputs need: MakeMap fills it once, and PrintJsonMap, PrintSummary and Svg
// only read it, so they agree on the same cameras and warnings.
struct TrackMap
{
    std::string name; // the track folder's name
    Util::CountedPtr<const TrackGeometry> geometry;
    Vize::MakeTrackGeometry::Source source;
    bool camerasFound = false;
    // Already made printable when it is set, so the summary writes it as it stands.
    std::string cameraFile; // where the cameras were read from, for the summary
    // Holds only cameras with a position along the track; one without is left out but still uses
    // up its number.
    std::vector<PlacedCamera> cameras;
    // Kept apart from the others because it comes with its own x, y and z and is not placed by
    // longitude and latitude. Empty when the file has none.
    std::optional<Vize::TrackPoint> pitlane;
    std::vector<std::string> warnings;
};

// Reads the track file and then the camera file. A failure with the track file goes to the caller
// and ends the command; a missing or unreadable camera file only adds a warning.
TrackMap MakeMap(const std::string& path)
{
    const Vize::PathName pathName(path);
    bool isDirectory = false;
    if (!Platform::GetAttributes(pathName.FullName(), isDirectory))
        throw Util::XFileOpen(pathName.FullName(), Platform::ErrorText(Platform::ErrorNotFound));

    TrackMap map;
    map.name = Vize::VizeDirectory(pathName.FullName()).Name();
    // The track file first: without it there is no map, and nothing is written.
    map.geometry = Vize::ReadTrackGeometry(pathName.FullName(), &map.source);
    map.warnings = map.geometry->Warnings();

    // The cameras as the editor finds them; a track without a camera file is still mapped.
    try {
        const CameraSource source = OpenCameraFile(pathName.FullName());
        map.camerasFound = true;
        map.cameraFile = source.where.fromArchive
                           ? Printable(source.fileName) + " in the archive " + Printable(source.where.path)
                           : Printable(source.where.path);
        // One counter for each group, indexed by the type's own value, so the types from TV1 to
        // Pitlane must lie between 0 and 2. A further type in that range needs a larger array.
        uint32_t counts[3] = {0, 0, 0};
        for (uint32_t i = 0; i < source.file->GetCameraCount(); ++i) {
            const auto camera = source.file->GetCamera(i);
            const Camera::Type type = camera->GetType();
            // Counted before the position is looked at, so a skipped camera leaves a gap: if the
            // second of three TV1 cameras has no track position, the map shows 0 and 2.
            const uint32_t index = type >= Camera::TV1 && type <= Camera::Pitlane ? counts[type]++ : 0;
            if (camera->HasTrackPosition()) {
                PlacedCamera placed;
                placed.group = type;
                placed.index = index;
                placed.longitude = camera->GetLongitude();
                placed.latitude = camera->GetLatitude();
                // The geometry turns the distance along the lap and the offset from the centreline
                // into a point on the plan, its ground height and its heading.
                placed.place = map.geometry->PlaceAt(placed.longitude, placed.latitude);
                map.cameras.push_back(placed);
            } else if (type == Camera::Pitlane && camera->HasXYZ()) {
                // If the file holds more than one such camera, the last one stays.
                map.pitlane = Vize::TrackPoint{camera->GetX(), camera->GetY(), camera->GetZ()};
            }
        }
        // Compares the whole camera file with the lap, so it needs the geometry read above. The
        // warning does not stop the cameras from being placed.
        if (Vize::CamerasPastLapLength(*source.file, *map.geometry))
            map.warnings.push_back(Vize::CameraUnitsWarning);
    } catch (const Util::XFileOpen& error) {
        // A camera file that does not exist and one that cannot be opened raise the same type; the
        // reason tells them apart and decides the wording of the warning.
        if (error.GetReason() != "File not found")
            map.warnings.push_back("The camera file cannot be read: " + error.GetText());
        else
            map.warnings.push_back("No camera file: " + Printable(error.GetName())
                                   + " is neither loose nor in the archive");
    } catch (const Util::RuntimeError& error) {
        map.warnings.push_back("The camera file cannot be read: " + error.GetText());
    }
    // The library's texts end in a line feed; a warning is one line.
    for (std::string& warning : map.warnings) {
        // Line feeds at the end go first; otherwise the replacement below would turn them into
        // trailing spaces.
        while (!warning.empty() && warning.back() == '\n')
            warning.pop_back();
        std::replace(warning.begin(), warning.end(), '\n', ' ');
    }
    return map;
}

// A number in metres or degrees for JSON: to the millimetre (or 1/10000 degree); null
// when not finite.
nlohmann::ordered_json Rounded(double value, double step = 1e-3)
{
    if (!std::isfinite(value))
        return nullptr;
    // Gives the nearest multiple of the step: 12.34567 becomes 12346 steps. Multiplying back by
    // 0.001 can leave a tiny binary error, which the text below removes.
    const double rounded = std::round(value / step) * step;
    // Shortest text of the rounded value, which JSON writes as it stands.
    char buffer[64];
    // The number of decimals follows the step, three for 1e-3 and four for 1e-4. A finer step
    // would need more decimals here, or its extra digits would be lost.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed,
                                      step < 1e-3 ? 4 : 3);
    // Starts from the rounded value because from_chars leaves its target alone when it finds no
    // number.
    double back = rounded;
    std::from_chars(buffer, result.ptr, back);
    // -0.0002 rounds to -0.0, which compares equal to 0 and is replaced by a plain zero.
    return back == 0 ? 0.0 : back; // no "-0.0"
}

// Text for the summary and the drawing: fixed, two decimals, classic locale.
std::string Fixed(double value, int decimals = 2)
{
    // A value that is not finite has no decimals to fix, so it is written as nan, inf or -inf.
    if (!std::isfinite(value))
        return FormatNumber(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      decimals);
    std::string text(buffer, result.ptr);
    // A small negative value can round to zero and keep its sign: -0.004 gives "-0.00", which is
    // cut to "0.00". Only zero, one and two decimals are covered; the calls with three pass sizes
    // of the drawing, which are not negative.
    return text == "-0.00" || text == "-0.0" || text == "-0" ? text.substr(1) : text;
}

// Lengths and places worked out from the geometry are rounded to the millimetre, while numbers
// taken over from the camera file keep six significant digits. With the same value 1234.5678, the
// first way gives 1234.568 and the second 1234.57.
void PrintJsonMap(const TrackMap& map)
{
    // Made as an array from the start, so that an empty list is written as [] and not as null. The
    // other lists do the same.
    nlohmann::ordered_json traces = nlohmann::ordered_json::array();
    for (double offset : map.geometry->TraceOffsets())
        traces.push_back(Rounded(offset));
    nlohmann::ordered_json centreline = nlohmann::ordered_json::array();
    // Three numbers in braces become an array [x, y, z]; the JSON library makes an object only of
    // pairs that begin with a string.
    for (const Vize::TrackPoint& point : map.geometry->Centreline())
        centreline.push_back({Rounded(point.x), Rounded(point.y), Rounded(point.z)});
    nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
    for (const PlacedCamera& camera : map.cameras) {
        // Each inner pair begins with a string, so the braces make an object, and the ordered type
        // keeps the keys in the order written here.
        cameras.push_back({{"group", Vize::CameraGroupName(camera.group)},
                           {"index", camera.index},
                           {"longitude", JsonNumber(camera.longitude)},
                           {"latitude", JsonNumber(camera.latitude)},
                           {"x", Rounded(camera.place.x)},
                           {"y", Rounded(camera.place.y)},
                           {"groundZ", Rounded(camera.place.groundZ)},
                           {"heading", Rounded(camera.place.heading, 1e-4)}});
    }
    // Stays null when the camera file has no pit-lane camera, so the key is present in every map.
    nlohmann::ordered_json pitlane = nullptr;
    if (map.pitlane)
        pitlane = {{"x", JsonNumber(map.pitlane->x)},
                   {"y", JsonNumber(map.pitlane->y)},
                   {"z", JsonNumber(map.pitlane->z)}};
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    // Warnings can carry file names whose bytes are not valid UTF-8, which the JSON writer would
    // refuse.
    for (const std::string& warning : map.warnings)
        warnings.push_back(JsonText(warning));
    PrintJson(std::cout, {{"track", JsonText(map.name)},
                          {"lapLength", Rounded(map.geometry->LapLength())},
                          {"closureGap", Rounded(map.geometry->ClosureGap())},
                          {"sections", map.geometry->SectionCount()},
                          {"traces", traces},
                          {"centreline", centreline},
                          {"cameras", cameras},
                          {"pitlane", pitlane},
                          {"warnings", warnings}});
}

// Prints one labelled line for each fact and the warnings last, one to a line. Text from files is
// made printable here, except the camera file's description, which arrives that way.
void PrintSummary(const TrackMap& map)
{
    const TrackGeometry& track = *map.geometry;
    const std::vector<double> offsets = track.TraceOffsets();
    // Offsets grow to the left, so the smallest is the right edge. The results point into offsets,
    // which must stay alive while they are used and must hold at least one trace. Offsets of -6, 0
    // and 7.5 print as "3, from -6.00 m to 7.50 m (+ left)".
    const auto [right, left] = std::minmax_element(offsets.begin(), offsets.end());
    std::string source = Printable(map.source.path);
    // For a track in an archive the path is the archive's, so the member's name is put in front of
    // it.
    if (map.source.fromArchive)
        source = Printable(map.name + ".trk") + " in the archive " + source;

    std::string cameras;
    if (map.camerasFound) {
        size_t tv1 = 0;
        // The comparison adds 1 for a TV1 camera and 0 for another, and whatever remains is shown
        // as TV2: five cameras with three in TV1 give "3 TV1, 2 TV2".
        for (const PlacedCamera& camera : map.cameras)
            tv1 += camera.group == Camera::TV1;
        cameras = std::to_string(tv1) + " TV1, " + std::to_string(map.cameras.size() - tv1) + " TV2"
                + (map.pitlane ? ", the pit-lane camera" : "") + " (" + map.cameraFile + ")";
    } else {
        // Stands for a camera file that was not opened; an opened file with no placed camera
        // prints "0 TV1, 0 TV2" instead.
        cameras = "none";
    }

    std::cout << "Track file:   " << source << "\n"
              << "Lap length:   " << Fixed(track.LapLength()) << " m\n"
              << "Sections:     " << track.SectionCount() << "\n"
              << "Traces:       " << offsets.size() << ", from " << Fixed(*right) << " m to " << Fixed(*left)
              << " m (+ left)\n"
              << "Closure gap:  " << Fixed(track.ClosureGap()) << " m\n"
              << "Cameras:      " << cameras << "\n";
    if (map.warnings.empty()) {
        std::cout << "Warnings:     none\n";
    } else {
        std::cout << "Warnings:\n";
        for (const std::string& warning : map.warnings)
            std::cout << "  " << PrintableLines(warning) << "\n";
    }
}

// ---- the plan as SVG ---------------------------------------------------------------

// The plan's metres to the picture's: x kept, y turned over (SVG's y runs down), both
// moved so that the drawing begins at the margin.
class PlanToPicture
{
public:
    PlanToPicture(double minX, double maxY, double margin)
        : m_minX(minX)
        , m_maxY(maxY)
        , m_margin(margin)
    {
    }
    // The leftmost point lands on the margin: with minX -100 and margin 10, x = -100 becomes
    // 10.00.
    std::string X(double x) const { return Fixed(x - m_minX + m_margin); }
    // The topmost point lands on the margin and lower ones get larger values: with maxY 50 and
    // margin 10, y = 50 becomes 10.00 and y = 30 becomes 30.00.
    std::string Y(double y) const { return Fixed(m_maxY - y + m_margin); }
    std::string Point(double x, double y) const { return X(x) + "," + Y(y); }

private:
    double m_minX;
    double m_maxY;
    double m_margin;
};

// Makes text fit for XML content and quoted attributes. It goes through the input once, so the
// ampersands it writes are not escaped again. Bytes of longer UTF-8 characters pass unchanged, but
// invalid ones do too, so the caller runs JsonText first.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Measures everything to be drawn, derives the margin and all sizes from that, and then writes the
// shapes from the bottom up, because later SVG elements cover earlier ones: background, surface,
// centreline, start line, arrow, cameras. Points are worked out in plan metres and converted only
// when written.
std::string Svg(const TrackMap& map)
{
    const TrackGeometry& track = *map.geometry;
    const auto left = track.LeftEdge();
    const auto right = track.RightEdge();
    const auto centre = track.Centreline();

    // Starting from the infinities, the first finite point sets all four limits.
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    auto extend = [&](double x, double y) {
        // One NaN or infinite coordinate would spoil the size of the whole picture, so such a
        // point does not count. The drawing of the cameras below leaves them out as well.
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    // The list holds pointers so that the three point lists are not copied.
    for (const auto* line : {&left, &right, &centre})
        for (const Vize::TrackPoint& point : *line)
            extend(point.x, point.y);
    // Cameras can stand well outside the track, so they widen the picture too; otherwise they
    // would fall beyond its edge.
    for (const PlacedCamera& camera : map.cameras)
        extend(camera.place.x, camera.place.y);
    if (map.pitlane)
        extend(map.pitlane->x, map.pitlane->y);
    // The longer side sets every size, so tracks of any length look alike; the 10 metres keep the
    // strokes and the font from shrinking to nothing. A plan of 1200 by 600 gives a margin of 60,
    // a picture of 1320 by 720, a stroke of 2, a font of 20 and a marker of 8.
    const double extent = std::max({maxX - minX, maxY - minY, 10.0});
    const double margin = extent / 20;
    const double width = maxX - minX + 2 * margin;
    const double height = maxY - minY + 2 * margin;
    const PlanToPicture to(minX, maxY, margin);
    const double stroke = extent / 600;
    const double font = extent / 60;
    const double marker = extent / 150;

    // The first point moves the pen and the others draw lines to it. The path is left open;
    // whoever wants a closed shape adds the Z.
    auto path = [&](const std::vector<Vize::TrackPoint>& points) {
        std::string d;
        for (size_t i = 0; i < points.size(); ++i)
            d += (i == 0 ? "M" : " L") + to.Point(points[i].x, points[i].y);
        return d;
    };

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox is in metres, and the longer side is shown 1600 pixels wide or high with the
    // proportions kept: 1320 by 720 metres becomes 1600 by 873.
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Fixed(width) + " " + Fixed(height)
         + "\" width=\"" + Fixed(std::min(1600.0, 1600 * width / std::max(width, height)), 0) + "\" height=\""
         + Fixed(std::min(1600.0, 1600 * height / std::max(width, height)), 0) + "\">\n";
    // JsonText comes first because the header promises UTF-8; Escaped then deals with the
    // characters that XML reserves.
    svg += "<title>" + Escaped(JsonText(map.name)) + ": track map (metres; " + Fixed(track.LapLength())
         + " m lap)</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#f4f4ee\"/>\n";
    // The surface between the outermost traces: both edges as one shape, filled even-odd.
    svg += "<path id=\"surface\" d=\"" + path(left) + " Z " + path(right)
         + " Z\" fill=\"#b8b8b8\" fill-rule=\"evenodd\" stroke=\"#555\" stroke-width=\"" + Fixed(stroke, 3)
         + "\"/>\n";
    // No Z here, unlike the edges: the line stops at the last point, so a gap between the lap's
    // end and its start is not drawn over.
    svg += "<path id=\"centreline\" d=\"" + path(centre) + "\" fill=\"none\" stroke=\"#fff\" stroke-width=\""
         + Fixed(stroke, 3) + "\" stroke-dasharray=\"" + Fixed(4 * stroke, 3) + "\"/>\n";

    // The start/finish line across the track, and an arrow along the direction of travel.
    const std::vector<double> offsets = track.TraceOffsets();
    const auto [lowest, highest] = std::minmax_element(offsets.begin(), offsets.end());
    // Both ends lie at distance 0 of the lap, one at the rightmost trace and one at the leftmost,
    // so the line spans the whole surface.
    const Vize::TrackPlace from = track.PlaceAt(0, *lowest);
    const Vize::TrackPlace to_ = track.PlaceAt(0, *highest);
    svg += "<line id=\"start-finish\" x1=\"" + to.X(from.x) + "\" y1=\"" + to.Y(from.y) + "\" x2=\""
         + to.X(to_.x) + "\" y2=\"" + to.Y(to_.y) + "\" stroke=\"#c00\" stroke-width=\""
         + Fixed(3 * stroke, 3) + "\"/>\n";
    // The arrow's tip lies a little past the start line, but never more than a twentieth of the
    // lap: a lap of 3000 metres and a font of 20 give min(150, 100) = 100 metres.
    const double ahead = std::min(track.LapLength() / 20, 5 * font);
    const Vize::TrackPlace tip = track.PlaceAt(ahead, 0);
    // The heading is in degrees and the standard functions below expect radians.
    const double h = Util::DegToRad(tip.heading);
    const double size = 1.5 * font;
    // Finds a point so far behind the tip and so far to the left of travel; a negative side means
    // right. With heading 0 and size 30, corner(30, 15) lies 30 metres back in x and 15 up in y.
    // The turn is done before the picture's y is flipped, so the usual anticlockwise formulas
    // hold.
    auto corner = [&](double back, double side) {
        return to.Point(tip.x - back * std::cos(h) - side * std::sin(h),
                        tip.y - back * std::sin(h) + side * std::cos(h));
    };
    svg += "<polygon id=\"direction\" points=\"" + corner(0, 0) + " " + corner(size, size / 2) + " "
         + corner(size, -size / 2) + "\" fill=\"#c00\"/>\n";

    // The cameras: TV1 blue, TV2 orange, each with its number in its group; the pit-lane
    // camera a green square.
    auto label = [&](double x, double y, const std::string& colour, const std::string& text) {
        // Set off to the upper right of the marker; adding to y moves up, since the conversion
        // turns y over. The text goes in unescaped, which fits the numbers and the fixed word
        // passed below; a name would need Escaped.
        return "<text x=\"" + to.X(x + marker * 1.2) + "\" y=\"" + to.Y(y + marker * 1.2)
             + "\" font-family=\"sans-serif\" font-size=\"" + Fixed(font, 3) + "\" fill=\"" + colour + "\">"
             + text + "</text>";
    };
    for (const PlacedCamera& camera : map.cameras) {
        // Formatted as they are, such coordinates would put "nan" or "inf" into the attributes.
        if (!std::isfinite(camera.place.x) || !std::isfinite(camera.place.y))
            continue;
        const std::string group = Vize::CameraGroupName(camera.group);
        const std::string colour = camera.group == Camera::TV1 ? "#1f5fbf" : "#e07b00";
        svg += "<g class=\"camera ";
        svg += group;
        svg += "\"><title>";
        svg += group;
        svg += " ";
        svg += std::to_string(camera.index);
        svg += "</title><circle cx=\"";
        svg += to.X(camera.place.x);
        svg += "\" cy=\"";
        svg += to.Y(camera.place.y);
        svg += "\" r=\"";
        svg += Fixed(marker, 3);
        svg += "\" fill=\"";
        svg += colour;
        svg += "\"/>";
        svg += label(camera.place.x, camera.place.y, colour, std::to_string(camera.index));
        svg += "</g>\n";
    }
    if (map.pitlane && std::isfinite(map.pitlane->x) && std::isfinite(map.pitlane->y)) {
        // SVG places a rectangle by its upper left corner, hence x minus and y plus one marker in
        // the plan; the side of two markers then centres it on the camera.
        svg += "<g class=\"camera Pitlane\"><title>Pitlane</title><rect x=\"" + to.X(map.pitlane->x - marker)
             + "\" y=\"" + to.Y(map.pitlane->y + marker) + "\" width=\"" + Fixed(2 * marker, 3)
             + "\" height=\"" + Fixed(2 * marker, 3) + "\" fill=\"#2a8a2a\"/>"
             + label(map.pitlane->x, map.pitlane->y, "#2a8a2a", "Pit") + "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

// The text is complete before the file is created, so a failure while drawing touches no file.
// Commit comes last, and an exception from Write skips it.
void WriteSvg(const std::string& path, const std::string& text)
{
    // A signal that ends the program while the hidden file exists removes it.
    std::shared_ptr<Util::SafeFile> file;
    // Declared after the file and outside the block below: it has to stay in force through Write
    // and Commit, and it is destroyed before the file.
    std::optional<RemovedOnInterrupt> cleanup;
    {
        // Interrupts are held until the temporary file is registered; a signal between the two
        // steps would leave the file behind. The block ends right after that, so the writing
        // itself can be interrupted.
        const InterruptsHeld held;
        file = std::make_shared<Util::SafeFile>(path);
        cleanup.emplace(file->GetTemporaryPath());
    }
    file->Write(uint32_t(text.size()), text.data());
    file->Commit();
}

// The map is built first and the drawing written before anything is printed, so a failure in
// either ends the command without a report that looks like success.
int Map(const MapOptions& options)
{
    const TrackMap map = MakeMap(options.track);
    if (!options.output.empty())
        WriteSvg(options.output, Svg(map));
    if (options.json)
        PrintJsonMap(map);
    else
        PrintSummary(map);
    return ExitSuccess;
}

} // namespace

void AddTrackMapCommand(CLI::App& track, Action& action)
{
    // Shared by the callback and the action, which both outlive this function.
    auto map = std::make_shared<MapOptions>();
    CLI::App* command = track.add_subcommand(
        "map", "Read the track's geometry from its track file (<name>.trk, loose in the folder or in\n"
               "its archive) and place the cameras of its camera file on it. Prints the lap length,\n"
               "the sections, the traces, the closure gap (how far the walk round the lap ends from\n"
               "where it began), the cameras placed and any warnings. Lengths are metres (the track\n"
               "file's 1/500 inch converted); the cameras' longitude and latitude are taken as\n"
               "metres, as the camera file's public description says (unverified). Exit status 1\n"
               "when the track file is missing or damaged; nothing is written then.");
    command->add_option("TRACK", map->track, "The track folder, or its archive")->required();
    command->add_flag("--json", map->json,
                      "Write JSON instead of text: track, lapLength, closureGap, sections, traces,\n"
                      "centreline ([x, y, z] every 5 m at most), cameras (group, index, longitude,\n"
                      "latitude, x, y, groundZ, heading in degrees anticlockwise from +x), pitlane,\n"
                      "warnings");
    command
        ->add_option("-o,--output", map->output,
                     "Also draw the plan as SVG into FILE.svg: the surface, the centreline, the\n"
                     "start/finish line, the direction of travel and every camera with its number")
        ->type_name("FILE.svg");
    // As with track info, parsing only stores the action. It holds its own share of the options,
    // while the reference to the caller's action must stay valid until parsing ends.
    command->callback([&action, map] { action = [map] { return Map(*map); }; });
}

} // namespace Kelto::Cli
