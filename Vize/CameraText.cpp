#include "Vize/CameraText.h"

#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Assert.h"
#include "Util/Exception.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Kelto::Vize {

namespace {

using Json = nlohmann::ordered_json;

// The names of a track camera's record words, in record order (word i is field i).
const char* const TrackFields[] = {"longitude",
                                   "latitude",
                                   "altitude",
                                   "switchLongitudeOffset",
                                   "mode",
                                   "startZoom",
                                   "midZoom",
                                   "endZoom",
                                   "yaw",
                                   "pitch",
                                   "roll",
                                   "fieldOfVision1",
                                   "fieldOfVision2",
                                   "fieldOfVision3"};
constexpr size_t ModeField = GPLTrackCamera::ModeWord;

// The names of the pit-lane camera's value words, in record order; the four reserved
// words that follow are always zero and have no field.
const char* const PitlaneFields[] = {
    "x", "y", "z", "yaw", "pitch", "roll", "fieldOfVision1", "fieldOfVision2", "fieldOfVision3"};

// The CSV columns: the group, then the union of both kinds' fields.
const char* const CsvColumns[] = {"group",
                                  "longitude",
                                  "latitude",
                                  "altitude",
                                  "switchLongitudeOffset",
                                  "x",
                                  "y",
                                  "z",
                                  "mode",
                                  "startZoom",
                                  "midZoom",
                                  "endZoom",
                                  "yaw",
                                  "pitch",
                                  "roll",
                                  "fieldOfVision1",
                                  "fieldOfVision2",
                                  "fieldOfVision3"};
constexpr size_t CsvColumnCount = sizeof CsvColumns / sizeof CsvColumns[0];

const char* const Format = "vistrel-cameras";
constexpr int Version = 1;

const char* const NonFiniteForms = "\"inf\", \"-inf\" or \"nan:0x...\"";

float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t FloatToBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::optional<Camera::Type> GroupFromName(std::string_view name)
{
    for (Camera::Type type : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        if (name == CameraGroupName(type))
            return type;
    }
    return std::nullopt;
}

// Where a piece of text came from, for the messages of XFileFormat.
struct Place
{
    const std::string& source;
    std::string where; // "cameras[3]", "line 4" or empty

    [[noreturn]] void Fail(const std::string& message) const
    {
        throw Util::XFileFormat(
            source, "Camera text" + (where.empty() ? std::string(": ") : ", " + where + ": ") + message);
    }
};

// The longest piece of the input that a message repeats. Messages name what is wrong
// and where; they never repeat a large input.
constexpr size_t MaxQuoted = 40;

// The text, cut after MaxQuoted bytes (never inside a UTF-8 sequence) with "..." to
// say so.
std::string Excerpt(std::string_view text)
{
    if (text.size() <= MaxQuoted)
        return std::string(text);
    size_t end = MaxQuoted;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

std::string Quoted(std::string_view text)
{
    return "\"" + Excerpt(text) + "\"";
}

// A JSON value as a message shows it: a number, true, false or null as JSON writes it,
// a string quoted (cut as Excerpt cuts it), an array or an object by its kind alone.
std::string Shown(const Json& value)
{
    if (value.is_object())
        return "an object";
    if (value.is_array())
        return "an array";
    if (value.is_string())
        return Json(Excerpt(value.get_ref<const std::string&>()))
            .dump(-1, ' ', false, Json::error_handler_t::replace);
    return value.dump();
}

enum class NumberStatus { Ok, NotANumber, OutOfRange };

// A double fits a float when it rounds to a finite one: below FLT_MAX plus half a
// unit in the last place (at exactly that midpoint it rounds to even, the infinity).
// The shortest text of FLT_MAX, 3.4028235e+38, is such a value just above FLT_MAX.
NumberStatus DoubleToFloat(double value, float& result)
{
    constexpr double limit = 0x1.ffffffp+127;
    if (!std::isfinite(value) || std::fabs(value) >= limit)
        return NumberStatus::OutOfRange;
    result = static_cast<float>(value);
    return NumberStatus::Ok;
}

std::optional<double> ParseDouble(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "inf", "-inf", "nan" or "nan:0x" with up to eight hex digits of a NaN's bits.
std::optional<float> ParseNonFinite(std::string_view text)
{
    if (text == "inf")
        return std::numeric_limits<float>::infinity();
    if (text == "-inf")
        return -std::numeric_limits<float>::infinity();
    if (text == "nan")
        return BitsToFloat(0x7FC00000u);
    constexpr std::string_view prefix = "nan:0x";
    if (text.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = text.substr(prefix.size());
    uint32_t bits = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    if (digits.empty() || digits.size() > 8 || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    const float value = BitsToFloat(bits);
    if (!std::isnan(value))
        return std::nullopt;
    return value;
}

NumberStatus ParseFloat(std::string_view text, float& result)
{
    if (const auto nonFinite = ParseNonFinite(text)) {
        result = *nonFinite;
        return NumberStatus::Ok;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range && end == text.data() + text.size())
        return NumberStatus::OutOfRange;
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return NumberStatus::NotANumber; // also "infinity" and other spellings we do not write
    return DoubleToFloat(value, result);
}

// A finite float as the double that the shortest fitting decimal text stands for; the
// text goes through a double on its way back (JSON numbers are doubles), so the choice
// is checked along that very path.
double FiniteToDouble(float value, std::string* text)
{
    char buffer[64];
    const auto tryText = [&](std::to_chars_result result) -> std::optional<double> {
        const std::string_view candidate(buffer, size_t(result.ptr - buffer));
        const auto parsed = ParseDouble(candidate);
        if (parsed && FloatToBits(static_cast<float>(*parsed)) == FloatToBits(value)) {
            if (text)
                *text = std::string(candidate);
            return parsed;
        }
        return std::nullopt;
    };
    if (auto d = tryText(std::to_chars(buffer, buffer + sizeof buffer, value)))
        return *d;
    if (auto d = tryText(std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9)))
        return *d;
    // The float's exact value as a double always comes back unchanged.
    const auto exact = tryText(std::to_chars(buffer, buffer + sizeof buffer, double(value)));
    KELTO_CHECK(exact.has_value());
    return *exact;
}

Json FloatToJson(uint32_t bits)
{
    const float value = BitsToFloat(bits);
    if (std::isfinite(value))
        return FiniteToDouble(value, nullptr);
    return FloatToText(value);
}

uint32_t FloatFromJson(const Json& value, const char* field, const Place& place)
{
    float result = 0;
    if (value.is_number()) {
        if (DoubleToFloat(value.get<double>(), result) != NumberStatus::Ok)
            place.Fail("field " + Quoted(field) + " value " + Shown(value) + " does not fit a float");
        return FloatToBits(result);
    }
    if (value.is_string()) {
        if (const auto nonFinite = ParseNonFinite(value.get_ref<const std::string&>()))
            return FloatToBits(*nonFinite);
    }
    place.Fail("field " + Quoted(field) + " must be a number or " + NonFiniteForms + ", not " + Shown(value));
}

uint32_t ModeFromJson(const Json& value, const Place& place)
{
    const std::string field = Quoted(TrackFields[ModeField]);
    if (!value.is_number_integer())
        place.Fail("field " + field + " must be an integer, not " + Shown(value));
    bool fits;
    if (value.is_number_unsigned())
        fits = value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max());
    else
        fits = value.get<int64_t>() >= std::numeric_limits<int32_t>::min()
            && value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
    if (!fits)
        place.Fail("field " + field + " value " + Shown(value) + " does not fit a 32-bit signed integer");
    return static_cast<uint32_t>(static_cast<int32_t>(value.get<int64_t>()));
}

// Reads an integer cell of the CSV form.
uint32_t ModeFromText(std::string_view text, const Place& place)
{
    int32_t mode = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mode);
    if (error == std::errc::result_out_of_range)
        place.Fail(Quoted(TrackFields[ModeField]) + " value " + Quoted(text)
                   + " does not fit a 32-bit signed integer");
    if (error != std::errc() || end != text.data() + text.size())
        place.Fail(Quoted(TrackFields[ModeField]) + " value " + Quoted(text) + " is not an integer");
    return static_cast<uint32_t>(mode);
}

uint32_t FloatFromCell(std::string_view text, const char* field, const Place& place)
{
    float result = 0;
    switch (ParseFloat(text, result)) {
    case NumberStatus::Ok:
        return FloatToBits(result);
    case NumberStatus::OutOfRange:
        place.Fail(Quoted(field) + " value " + Quoted(text) + " does not fit a float");
    case NumberStatus::NotANumber:
        break;
    }
    place.Fail(Quoted(field) + " value " + Quoted(text) + " is not a number or " + NonFiniteForms);
}

CountedPtr<Camera> MakeTrackCamera(Camera::Type type, const GPLTrackCamera::Record& record)
{
    auto camera = std::make_shared<GPLTrackCamera>(type);
    camera->SetRecord(record);
    return camera;
}

CountedPtr<Camera> MakePitlaneCamera(const GPLPitlaneCamera::Record& record)
{
    auto camera = std::make_shared<GPLPitlaneCamera>();
    camera->SetRecord(record);
    return camera;
}

std::string CellText(uint32_t bits)
{
    return FloatToText(BitsToFloat(bits));
}

Json CameraToJsonValue(const Camera& camera)
{
    Json object = Json::object();
    object["group"] = CameraGroupName(camera.GetType());
    if (const auto* track = dynamic_cast<const GPLTrackCamera*>(&camera)) {
        const auto& record = track->GetRecord();
        for (size_t i = 0; i < record.size(); ++i) {
            if (i == ModeField)
                object[TrackFields[i]] = track->GetModeWord();
            else
                object[TrackFields[i]] = FloatToJson(record[i]);
        }
        return object;
    }
    const auto* pitlane = dynamic_cast<const GPLPitlaneCamera*>(&camera);
    KELTO_CHECK(pitlane != nullptr);
    const auto& record = pitlane->GetRecord();
    for (size_t i = 0; i < std::size(PitlaneFields); ++i)
        object[PitlaneFields[i]] = FloatToJson(record[i]);
    return object;
}

CountedPtr<Camera> CameraFromJsonValue(const Json& object, const Place& place)
{
    if (!object.is_object())
        place.Fail("a camera must be a JSON object, not " + Shown(object));
    const auto group = object.find("group");
    if (group == object.end())
        place.Fail("missing field \"group\"");
    if (!group->is_string())
        place.Fail("field \"group\" must be a string, not " + Shown(*group));
    const auto type = GroupFromName(group->get_ref<const std::string&>());
    if (!type)
        place.Fail("unknown group " + Shown(*group) + "; expected \"TV1\", \"TV2\" or \"Pitlane\"");

    const bool isTrack = *type != Camera::Pitlane;
    const char* const* fields = isTrack ? TrackFields : PitlaneFields;
    const size_t fieldCount = isTrack ? std::size(TrackFields) : std::size(PitlaneFields);

    for (const auto& item : object.items()) {
        bool known = item.key() == "group";
        for (size_t i = 0; i < fieldCount && !known; ++i)
            known = item.key() == fields[i];
        if (!known)
            place.Fail("unknown field " + Quoted(item.key()) + " for a " + CameraGroupName(*type)
                       + " camera");
    }

    std::vector<uint32_t> words(fieldCount);
    for (size_t i = 0; i < fieldCount; ++i) {
        const auto value = object.find(fields[i]);
        if (value == object.end())
            place.Fail("missing field " + Quoted(fields[i]));
        words[i] = isTrack && i == ModeField ? ModeFromJson(*value, place)
                                             : FloatFromJson(*value, fields[i], place);
    }

    if (isTrack) {
        GPLTrackCamera::Record record{};
        std::copy(words.begin(), words.end(), record.begin());
        return MakeTrackCamera(*type, record);
    }
    GPLPitlaneCamera::Record record{};
    std::copy(words.begin(), words.end(), record.begin());
    return MakePitlaneCamera(record);
}

// The cameras of a file in the order the file stores them: TV1, TV2, pit lane.
std::vector<CountedPtr<const Camera>> CamerasInFileOrder(const CamFile& file)
{
    std::vector<CountedPtr<const Camera>> cameras;
    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
            auto camera = file.GetCamera(i);
            if (camera->GetType() == group)
                cameras.push_back(std::move(camera));
        }
    }
    return cameras;
}

// Builds a camera file from cameras read from text; places[i] says where camera i
// came from. Exactly one pit-lane camera, and it is the last.
CountedPtr<GPLCamFile> BuildFile(const std::vector<CountedPtr<Camera>>& cameras,
                                 const std::vector<Place>& places, const Place& whole)
{
    auto file = std::make_shared<GPLCamFile>();
    for (size_t i = 0; i < cameras.size(); ++i) {
        const bool last = i + 1 == cameras.size();
        const uint32_t pitlaneIndex = file->GetCameraCount() - 1;
        if (cameras[i]->GetType() == Camera::Pitlane) {
            if (!last)
                places[i].Fail("the pit-lane camera must be the last camera");
            file->GetCamera(pitlaneIndex)->CopyFrom(*cameras[i]);
        } else {
            if (last)
                places[i].Fail("the last camera must be the pit-lane camera");
            file->InsertCamera(cameras[i]->GetType(), pitlaneIndex);
            file->GetCamera(pitlaneIndex)->CopyFrom(*cameras[i]);
        }
    }
    if (cameras.empty())
        whole.Fail("there is no camera; the pit-lane camera is needed at least");
    return file;
}

// How deep arrays and objects may nest in camera text. The format needs three levels
// (the file, its list of cameras, a camera); the rest is room for the errors that
// name a misplaced value.
constexpr size_t MaxJsonDepth = 32;

// Refuses text whose arrays and objects nest deeper than MaxJsonDepth before the
// parser builds anything: a value nested thousands of levels deep takes as many
// levels of recursion to print, compare or copy, and overflows the stack. The scan
// reads brackets and strings as the parser does, so up to the parser's first error
// both see the same depth.
void CheckJsonDepth(std::string_view text, const Place& place)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MaxJsonDepth)
                place.Fail("arrays and objects nest deeper than " + std::to_string(MaxJsonDepth) + " levels");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

// The parser's message, whose end repeats the token it was reading ("last read:
// '...'", "number overflow parsing '...'"), which may be as long as the input: that
// token is cut as Excerpt cuts.
std::string ParseErrorText(const std::string& what)
{
    static const std::string lastRead = "last read: '";
    static const std::string parsing = "parsing '";
    size_t at = what.find(lastRead);
    if (at == std::string::npos)
        at = what.find(parsing);
    if (at == std::string::npos)
        return what.substr(0, 200);
    const size_t start = what.find('\'', at) + 1;
    // The token ends at the last quote, or at the one before "; expected ...".
    size_t end = what.rfind("'; expected ");
    if (end == std::string::npos || end < start)
        end = what.size() > start && what.back() == '\'' ? what.size() - 1 : what.size();
    std::string after = end < what.size() ? what.substr(end) : std::string("'");
    // What follows the token is the parser's short "; expected ..." unless the token
    // itself holds that text: then it is the rest of the token, cut the same way.
    if (after.size() > MaxQuoted)
        after = Excerpt(after);
    return what.substr(0, start) + Excerpt(std::string_view(what).substr(start, end - start)) + after;
}

Json ParseJson(const std::string& text, const Place& place)
{
    CheckJsonDepth(text, place);
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        place.Fail("is not valid JSON: " + ParseErrorText(e.what()));
    }
}

// One line of CSV split into cells; quoted cells may hold commas and doubled quotes.
std::vector<std::string> SplitCsvLine(std::string_view line, const Place& place)
{
    std::vector<std::string> cells;
    size_t i = 0;
    for (;;) {
        std::string cell;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size())
                    place.Fail("a quoted value is not closed");
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += line[i++];
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i < line.size() && line[i] != ',')
                place.Fail("unexpected text after a quoted value");
        } else {
            const size_t comma = line.find(',', i);
            const size_t end = comma == std::string_view::npos ? line.size() : comma;
            cell = std::string(line.substr(i, end - i));
            while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
                cell.pop_back();
            i = end;
        }
        cells.push_back(std::move(cell));
        if (i >= line.size())
            return cells;
        ++i; // the comma
    }
}

size_t CsvColumn(const char* name)
{
    for (size_t i = 0; i < CsvColumnCount; ++i) {
        if (std::strcmp(CsvColumns[i], name) == 0)
            return i;
    }
    KELTO_UNSUPPORTED();
}

CountedPtr<Camera> CameraFromCsvRow(const std::vector<std::string>& cells, const Place& place)
{
    if (cells.size() != CsvColumnCount)
        place.Fail("expected " + std::to_string(CsvColumnCount) + " values, found "
                   + std::to_string(cells.size()));
    const auto type = GroupFromName(cells[0]);
    if (!type)
        place.Fail("unknown group " + Quoted(cells[0]) + "; expected \"TV1\", \"TV2\" or \"Pitlane\"");

    const bool isTrack = *type != Camera::Pitlane;
    const char* const* fields = isTrack ? TrackFields : PitlaneFields;
    const size_t fieldCount = isTrack ? std::size(TrackFields) : std::size(PitlaneFields);

    std::vector<bool> used(CsvColumnCount, false);
    used[0] = true;
    std::vector<uint32_t> words(fieldCount);
    for (size_t i = 0; i < fieldCount; ++i) {
        const size_t column = CsvColumn(fields[i]);
        used[column] = true;
        const std::string& cell = cells[column];
        if (cell.empty())
            place.Fail("missing value for " + Quoted(fields[i]));
        words[i] = isTrack && i == ModeField ? ModeFromText(cell, place)
                                             : FloatFromCell(cell, fields[i], place);
    }
    for (size_t column = 0; column < CsvColumnCount; ++column) {
        if (!used[column] && !cells[column].empty())
            place.Fail(Quoted(CsvColumns[column]) + " must be empty for a " + CameraGroupName(*type)
                       + " camera");
    }

    if (isTrack) {
        GPLTrackCamera::Record record{};
        std::copy(words.begin(), words.end(), record.begin());
        return MakeTrackCamera(*type, record);
    }
    GPLPitlaneCamera::Record record{};
    std::copy(words.begin(), words.end(), record.begin());
    return MakePitlaneCamera(record);
}

std::string JoinedColumns()
{
    std::string header;
    for (size_t i = 0; i < CsvColumnCount; ++i) {
        if (i)
            header += ',';
        header += CsvColumns[i];
    }
    return header;
}

const std::string CsvHeaderText = JoinedColumns();

} // namespace

const char* const CsvHeader = CsvHeaderText.c_str();

std::string FloatToText(float value)
{
    if (std::isnan(value)) {
        static const char hex[] = "0123456789abcdef";
        const uint32_t bits = FloatToBits(value);
        std::string text = "nan:0x";
        for (int shift = 28; shift >= 0; shift -= 4)
            text += hex[(bits >> shift) & 0xF];
        return text;
    }
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    std::string text;
    FiniteToDouble(value, &text);
    return text;
}

std::optional<float> FloatFromText(std::string_view text)
{
    float result = 0;
    if (ParseFloat(text, result) != NumberStatus::Ok)
        return std::nullopt;
    return result;
}

std::string CameraToJson(const Camera& camera)
{
    return CameraToJsonValue(camera).dump(2);
}

CountedPtr<Camera> CameraFromJson(const std::string& text, const std::string& sourceName)
{
    const Place place{sourceName, ""};
    return CameraFromJsonValue(ParseJson(text, place), place);
}

std::string CamFileToJson(const CamFile& file)
{
    return CamerasToJson(CamerasInFileOrder(file));
}

std::string CamerasToJson(const std::vector<CountedPtr<const Camera>>& cameras)
{
    Json list = Json::array();
    for (const auto& camera : cameras)
        list.push_back(CameraToJsonValue(*camera));
    Json document = Json::object();
    document["format"] = Format;
    document["version"] = Version;
    document["cameras"] = std::move(list);
    return document.dump(2) + "\n";
}

namespace {

// The cameras of a whole file's JSON text, in its order; places[i] says where camera i
// came from.
std::vector<CountedPtr<Camera>> CamerasOfDocument(const std::string& text, const std::string& sourceName,
                                                  std::vector<Place>& places)
{
    const Place whole{sourceName, ""};
    const Json document = ParseJson(text, whole);
    if (!document.is_object())
        whole.Fail("the top level must be a JSON object");
    for (const auto& item : document.items()) {
        if (item.key() != "format" && item.key() != "version" && item.key() != "cameras")
            whole.Fail("unknown field " + Quoted(item.key()));
    }
    const auto format = document.find("format");
    if (format == document.end() || *format != Format)
        whole.Fail("field \"format\" must be \"" + std::string(Format) + "\"");
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() || *version != Version)
        whole.Fail("field \"version\" must be " + std::to_string(Version));
    const auto list = document.find("cameras");
    if (list == document.end() || !list->is_array())
        whole.Fail("field \"cameras\" must be an array");

    std::vector<CountedPtr<Camera>> cameras;
    for (size_t i = 0; i < list->size(); ++i) {
        places.push_back(Place{sourceName, "cameras[" + std::to_string(i) + "]"});
        cameras.push_back(CameraFromJsonValue((*list)[i], places.back()));
    }
    return cameras;
}

} // namespace

CountedPtr<GPLCamFile> CamFileFromJson(const std::string& text, const std::string& sourceName)
{
    std::vector<Place> places;
    const std::vector<CountedPtr<Camera>> cameras = CamerasOfDocument(text, sourceName, places);
    return BuildFile(cameras, places, Place{sourceName, ""});
}

std::vector<CountedPtr<Camera>> CamerasFromJson(const std::string& text, const std::string& sourceName)
{
    std::vector<Place> places;
    return CamerasOfDocument(text, sourceName, places);
}

std::string CamFileToCsv(const CamFile& file)
{
    std::string text = CsvHeaderText + "\n";
    for (const auto& camera : CamerasInFileOrder(file)) {
        std::vector<std::string> cells(CsvColumnCount);
        cells[0] = CameraGroupName(camera->GetType());
        if (const auto* track = dynamic_cast<const GPLTrackCamera*>(camera.get())) {
            const auto& record = track->GetRecord();
            for (size_t i = 0; i < record.size(); ++i) {
                cells[CsvColumn(TrackFields[i])] = i == ModeField ? std::to_string(track->GetModeWord())
                                                                  : CellText(record[i]);
            }
        } else {
            const auto* pitlane = dynamic_cast<const GPLPitlaneCamera*>(camera.get());
            KELTO_CHECK(pitlane != nullptr);
            for (size_t i = 0; i < std::size(PitlaneFields); ++i)
                cells[CsvColumn(PitlaneFields[i])] = CellText(pitlane->GetRecord()[i]);
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i)
                text += ',';
            text += cells[i];
        }
        text += '\n';
    }
    return text;
}

CountedPtr<GPLCamFile> CamFileFromCsv(const std::string& text, const std::string& sourceName)
{
    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") // a byte-order mark that spreadsheets put first
        rest.remove_prefix(3);

    std::vector<CountedPtr<Camera>> cameras;
    std::vector<Place> places;
    bool header = true;
    for (size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;

        Place place{sourceName, "line " + std::to_string(lineNumber)};
        const std::vector<std::string> cells = SplitCsvLine(line, place);
        if (header) {
            bool matches = cells.size() == CsvColumnCount;
            for (size_t i = 0; matches && i < CsvColumnCount; ++i)
                matches = cells[i] == CsvColumns[i];
            if (!matches)
                place.Fail("the header must be " + CsvHeaderText);
            header = false;
            continue;
        }
        cameras.push_back(CameraFromCsvRow(cells, place));
        places.push_back(std::move(place));
    }
    const Place whole{sourceName, ""};
    if (header)
        whole.Fail("there is no header line; it must be " + CsvHeaderText);
    return BuildFile(cameras, places, whole);
}

} // namespace Kelto::Vize
