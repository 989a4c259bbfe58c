/*
 * Compares two camera files group by group and puts the differences into words. DiffCamFiles turns
 * each camera into its raw record words, pairs the cameras of a group by longitude or by position,
 * and lists the words that differ in each pair; cameras without a partner are listed with all
 * their values. Pairing by longitude goes through AlignLongitudes, which keeps both lists in order
 * and falls back to a greedy walk for very long groups. The text functions at the end work on the
 * finished result and need no camera file.
 */
#include "Vize/CameraDiff.h"

#include "Vize/CameraText.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Assert.h"
#include "Util/Helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace Kelto::Vize {

namespace {

// Which mode uses a value.
enum class Use {
    Always,
    Free,
    Fixed,
};

// Describes one record word; its place in the table is the word's index in the record. Values
// marked isAngle are stored in radians and converted only for display.
struct FieldInfo
{
    const char* name;
    bool isMode;
    bool isAngle;
    Use use;
};

// A track camera's record words, in record order.
const FieldInfo TrackFields[] = {{"longitude", false, false, Use::Always},
                                 {"latitude", false, false, Use::Always},
                                 {"altitude", false, false, Use::Always},
                                 {"switchLongitudeOffset", false, false, Use::Always},
                                 {"mode", true, false, Use::Always},
                                 {"startZoom", false, false, Use::Free},
                                 {"midZoom", false, false, Use::Free},
                                 {"endZoom", false, false, Use::Free},
                                 {"yaw", false, true, Use::Fixed},
                                 {"pitch", false, true, Use::Fixed},
                                 {"roll", false, true, Use::Fixed},
                                 {"fieldOfVision1", false, true, Use::Fixed},
                                 {"fieldOfVision2", false, false, Use::Fixed},
                                 {"fieldOfVision3", false, false, Use::Fixed}};
// Guards the number of entries only: the table is indexed by record word, so a missing entry would
// be read past the end. The order has to be kept by hand.
static_assert(std::size(TrackFields) == std::tuple_size_v<GPLTrackCamera::Record>);

// The pit-lane camera's value words; the reserved words after them are always zero.
// It is always fixed.
const FieldInfo PitlaneFields[] = {{"x", false, false, Use::Always},
                                   {"y", false, false, Use::Always},
                                   {"z", false, false, Use::Always},
                                   {"yaw", false, true, Use::Always},
                                   {"pitch", false, true, Use::Always},
                                   {"roll", false, true, Use::Always},
                                   {"fieldOfVision1", false, true, Use::Always},
                                   {"fieldOfVision2", false, false, Use::Always},
                                   {"fieldOfVision3", false, false, Use::Always}};

// The largest alignment worked out in full (cells of its table, a byte each); longer
// groups pair greedily along their longitudes in list order.
constexpr size_t AlignmentCells = size_t(1) << 24;

// A camera's words with the fields they stand for.
std::vector<uint32_t> WordsOf(const Camera& camera, const FieldInfo*& fields)
{
    // The table handed back through fields also tells the camera kind, which DiffCamFiles uses to
    // check that both cameras of a pair are alike.
    if (const auto* track = dynamic_cast<const GPLTrackCamera*>(&camera)) {
        fields = TrackFields;
        const auto& record = track->GetRecord();
        return std::vector<uint32_t>(record.begin(), record.end());
    }
    const auto* pitlane = dynamic_cast<const GPLPitlaneCamera*>(&camera);
    KELTO_CHECK(pitlane != nullptr);
    fields = PitlaneFields;
    const auto& record = pitlane->GetRecord();
    // Copies only as many words as the table describes, so the reserved words never show up as a
    // difference.
    return std::vector<uint32_t>(record.begin(), record.begin() + std::size(PitlaneFields));
}

float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The indices in the file of each group's cameras, in list order.
std::vector<uint32_t> GroupMembers(const CamFile& file, Camera::Type group)
{
    std::vector<uint32_t> members;
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        if (file.GetCamera(i)->GetType() == group)
            members.push_back(i);
    }
    return members;
}

std::string Cameras(uint32_t count)
{
    return std::to_string(count) + (count == 1 ? " camera" : " cameras");
}

uint32_t FloatWord(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool InMode(const FieldInfo& field, const std::vector<uint32_t>& words)
{
    // Must come before the mode word is read: a pit-lane camera has no such word, and its fields
    // are all marked Always.
    if (field.use == Use::Always)
        return true;
    // The mode word of a track camera: 0 is free, any other word fixed.
    const bool fixed = words[GPLTrackCamera::ModeWord] != 0;
    // With mode word 0 fixed is false, so startZoom is in use and yaw is not; with mode word 1 it
    // is the other way round.
    return fixed == (field.use == Use::Fixed);
}

// A camera's words as differences against nothing: every value in the word of its file.
std::vector<FieldDifference> AllFields(const Camera& camera, bool inFirst)
{
    // The side without the camera gets 0 in each word as a filler, which is not a stored value;
    // the kind set by DiffCamFiles tells which side is real.
    const FieldInfo* fields = nullptr;
    const std::vector<uint32_t> words = WordsOf(camera, fields);
    std::vector<FieldDifference> result;
    for (size_t i = 0; i < words.size(); ++i)
        result.push_back({fields[i].name, fields[i].isMode, fields[i].isAngle, InMode(fields[i], words),
                          inFirst ? words[i] : 0, inFirst ? 0 : words[i]});
    return result;
}

// Ranks alignments of the same part of two lists: more pairs, then more identical
// pairs, then less distance between paired longitudes.
struct AlignmentScore
{
    uint32_t pairs = 0;
    uint32_t identical = 0;
    double distance = 0;

    // Greater means better, so the distance compares the other way round. Two pairs 80 apart in
    // total beat a single identical pair, because the number of pairs is decided first.
    bool operator>(const AlignmentScore& other) const
    {
        if (pairs != other.pairs)
            return pairs > other.pairs;
        if (identical != other.identical)
            return identical > other.identical;
        return distance < other.distance;
    }
};

// Walks both lists once without looking ahead, so time and memory grow with their summed length.
// With limit 50, first 100, 400 and second 120, 250, 410 give the steps (0, 0), (-1, 1), (1, 2).
std::vector<std::pair<int, int>> GreedyAlignment(const std::vector<float>& first,
                                                 const std::vector<float>& second, double limit)
{
    std::vector<std::pair<int, int>> steps;
    size_t i = 0;
    size_t j = 0;
    while (i < first.size() || j < second.size()) {
        // The camera that comes first along the lap goes alone unless the other is near;
        // a value that is not finite goes alone at once.
        bool paired = false;
        // Settles the case where one list has run out: the rest of the other list then goes alone,
        // one camera per step. The block below overrides it while both still have cameras.
        bool firstAlone = j == second.size();
        if (i < first.size() && j < second.size()) {
            // When both values are not finite the first list's camera goes alone now and the
            // second's in a later step. Equal bit patterns of such values do not pair here, unlike
            // in the full alignment.
            if (!std::isfinite(first[i]) || !std::isfinite(second[j]))
                firstAlone = !std::isfinite(first[i]);
            else if (std::fabs(double(first[i]) - double(second[j])) < limit)
                paired = true;
            else
                firstAlone = first[i] < second[j];
        }
        if (paired)
            steps.emplace_back(int(i++), int(j++));
        else if (firstAlone)
            steps.emplace_back(int(i++), -1);
        else
            steps.emplace_back(-1, int(j++));
    }
    return steps;
}

} // namespace

// Half the median distance between neighbouring longitudes, with the gaps of both lists pooled.
// For 0, 100, 300 and 0, 120 the gaps are 100, 200 and 120, the median is 120 and the limit 60.
double NearLongitudeLimit(const std::vector<float>& first, const std::vector<float>& second)
{
    std::vector<double> gaps;
    for (const std::vector<float>* list : {&first, &second}) {
        std::vector<double> values;
        for (float value : *list) {
            if (std::isfinite(value))
                values.push_back(value);
        }
        std::sort(values.begin(), values.end());
        // Duplicates would add gaps of 0 and pull the median down. Without them each gap is above
        // 0, and so is the limit, which lets equal longitudes pass the strict comparison with it.
        values.erase(std::unique(values.begin(), values.end()), values.end());
        for (size_t i = 1; i < values.size(); ++i)
            gaps.push_back(values[i] - values[i - 1]);
    }
    // Happens when neither list has two different finite longitudes. There is no spacing to judge
    // by, so any two finite longitudes count as near.
    if (gaps.empty())
        return std::numeric_limits<double>::infinity();
    const auto middle = gaps.begin() + std::ptrdiff_t(gaps.size() / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    double median = *middle;
    // For an even count the median is the mean of the two central gaps. nth_element leaves nothing
    // greater than *middle before it, so the largest value there is the lower of the two: gaps 100
    // and 200 give 150.
    if (gaps.size() % 2 == 0)
        median = (median + *std::max_element(gaps.begin(), middle)) / 2;
    return median / 2;
}

// Returns steps in which each camera of both lists appears exactly once and in order, with -1
// where it has no partner. For first 100, 200 and second 190 the only gap is 100 and the limit 50,
// so 100 goes alone and 200 pairs with 190: (0, -1), (1, 0).
std::vector<std::pair<int, int>> AlignLongitudes(const std::vector<float>& first,
                                                 const std::vector<float>& second,
                                                 const std::function<bool(size_t, size_t)>& identical)
{
    const double limit = NearLongitudeLimit(first, second);
    const size_t n = first.size();
    const size_t m = second.size();
    // Dividing keeps n * m from overflowing, and the test for 0 keeps the division valid. Two
    // groups of 4096 cameras still fit the table exactly; 4096 against 4097 take the greedy path.
    if (n != 0 && m > AlignmentCells / n)
        return GreedyAlignment(first, second, limit);

    // The best alignment of first[i..] with second[j..], from the ends backwards: row i
    // of the scores in `here`, row i + 1 in `below`; each cell's choice in `choices`.
    enum Choice : uint8_t { Pair, SkipFirst, SkipSecond };
    // The choices are kept for the whole table because the way through it is retraced from the
    // start afterwards; the scores are needed for two rows only.
    std::vector<uint8_t> choices(n * m);
    std::vector<AlignmentScore> below(m + 1);
    std::vector<AlignmentScore> here(m + 1);
    for (size_t i = n + 1; i-- > 0;) {
        // Runs from right to left because a cell needs here[j + 1] of the same row, and this also
        // overwrites what the swap left in the row.
        for (size_t j = m + 1; j-- > 0;) {
            // With one list used up no pair is possible, so the score is empty. No choice is
            // stored, and the retracing does not look one up there.
            if (i == n || j == m) {
                here[j] = AlignmentScore();
                continue;
            }
            // Ties go to pairing, then to leaving out the first list's camera: earlier
            // cameras pair first.
            AlignmentScore best = below[j];
            uint8_t choice = SkipFirst;
            if (here[j + 1] > best) {
                best = here[j + 1];
                choice = SkipSecond;
            }
            // Compares bits, so two equal NaN patterns or infinities can pair. Their distance is
            // set to 0 because subtracting them would give NaN and spoil the summed distance.
            const bool same = FloatWord(first[i]) == FloatWord(second[j]);
            const double distance = same ? 0.0 : std::fabs(double(first[i]) - double(second[j]));
            if (same || (std::isfinite(distance) && distance < limit)) {
                AlignmentScore paired = below[j + 1];
                ++paired.pairs;
                // The callback may be empty; alignments are then ranked by pairs and distance
                // alone.
                if (identical && identical(i, j))
                    ++paired.identical;
                paired.distance += distance;
                // Not being worse is enough, which is how a tie goes to pairing.
                if (!(best > paired)) {
                    best = paired;
                    choice = Pair;
                }
            }
            here[j] = best;
            choices[i * m + j] = choice;
        }
        // The finished row becomes row i + 1 for the next pass.
        std::swap(here, below);
    }

    std::vector<std::pair<int, int>> steps;
    size_t i = 0;
    size_t j = 0;
    // Follows the stored choices from the start of both lists. Each step advances at least one
    // index, so the loop ends after at most n + m steps.
    while (i < n || j < m) {
        if (j == m) {
            steps.emplace_back(int(i++), -1);
        } else if (i == n) {
            steps.emplace_back(-1, int(j++));
        } else {
            switch (choices[i * m + j]) {
            case Pair:
                steps.emplace_back(int(i++), int(j++));
                break;
            case SkipFirst:
                steps.emplace_back(int(i++), -1);
                break;
            default:
                steps.emplace_back(-1, int(j++));
                break;
            }
        }
    }
    return steps;
}

// Both files are only read. Listed cameras come out by group, and within a group in the order of
// the pairing steps.
CamFileDifference DiffCamFiles(const CamFile& first, const CamFile& second, CameraPairing pairing)
{
    CamFileDifference result;
    result.firstCount = first.GetCameraCount();
    result.secondCount = second.GetCameraCount();
    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        const std::vector<uint32_t> a = GroupMembers(first, group);
        const std::vector<uint32_t> b = GroupMembers(second, group);
        // Entry k belongs to the k-th camera of the group, the same numbering AlignLongitudes
        // passes to its callback, so records can be compared there without reading the cameras
        // again.
        std::vector<std::vector<uint32_t>> wordsA;
        std::vector<std::vector<uint32_t>> wordsB;
        wordsA.reserve(a.size());
        wordsB.reserve(b.size());
        const FieldInfo* fields = nullptr;
        for (uint32_t index : a)
            wordsA.push_back(WordsOf(*first.GetCamera(index), fields));
        for (uint32_t index : b)
            wordsB.push_back(WordsOf(*second.GetCamera(index), fields));

        std::vector<std::pair<int, int>> steps;
        // The pit-lane camera is placed by x, y and z rather than by a longitude, so it is paired
        // by position in either mode.
        if (pairing == CameraPairing::ByLongitude && group != Camera::Pitlane) {
            std::vector<float> longitudesA;
            std::vector<float> longitudesB;
            longitudesA.reserve(a.size());
            longitudesB.reserve(b.size());
            for (uint32_t index : a)
                longitudesA.push_back(first.GetCamera(index)->GetLongitude());
            for (uint32_t index : b)
                longitudesB.push_back(second.GetCamera(index)->GetLongitude());
            steps = AlignLongitudes(longitudesA, longitudesB,
                                    [&](size_t i, size_t j) { return wordsA[i] == wordsB[j]; });
        } else {
            // Pairs by place in the group; the longer list's surplus goes alone. Three cameras
            // against five give three pairs, then (-1, 3) and (-1, 4).
            for (size_t k = 0; k < std::max(a.size(), b.size()); ++k)
                steps.emplace_back(k < a.size() ? int(k) : -1, k < b.size() ? int(k) : -1);
        }

        for (const auto& [i, j] : steps) {
            CameraDifference camera;
            camera.group = group;
            camera.firstIndexInGroup = i;
            camera.secondIndexInGroup = j;
            // The first file's number is preferred; the second's is used only for a camera the
            // first file lacks.
            camera.indexInGroup = uint32_t(i >= 0 ? i : j);
            camera.firstIndex = i >= 0 ? int(a[size_t(i)]) : -1;
            camera.secondIndex = j >= 0 ? int(b[size_t(j)]) : -1;
            if (j < 0) {
                camera.kind = CameraDifference::Kind::OnlyInFirst;
                camera.fields = AllFields(*first.GetCamera(a[size_t(i)]), true);
                ++result.onlyInFirst;
            } else if (i < 0) {
                camera.kind = CameraDifference::Kind::OnlyInSecond;
                camera.fields = AllFields(*second.GetCamera(b[size_t(j)]), false);
                ++result.onlyInSecond;
            } else {
                const FieldInfo* fieldsA = nullptr;
                const FieldInfo* fieldsB = nullptr;
                const std::vector<uint32_t> ours = WordsOf(*first.GetCamera(a[size_t(i)]), fieldsA);
                const std::vector<uint32_t> theirs = WordsOf(*second.GetCamera(b[size_t(j)]), fieldsB);
                KELTO_CHECK(fieldsA == fieldsB);
                for (size_t w = 0; w < ours.size(); ++w) {
                    // Compares bits, so 0.0 and -0.0 differ while equal NaN patterns do not. The
                    // field counts as in use if either camera's mode uses it, so the start zoom
                    // still counts when a free camera became fixed.
                    if (ours[w] != theirs[w])
                        camera.fields.push_back({fieldsA[w].name, fieldsA[w].isMode, fieldsA[w].isAngle,
                                                 InMode(fieldsA[w], ours) || InMode(fieldsA[w], theirs),
                                                 ours[w], theirs[w]});
                }
                // A pair with equal words is counted but not listed, even if its number in the
                // group has changed.
                if (camera.fields.empty()) {
                    ++result.unchanged;
                    continue;
                }
                ++result.changed;
            }
            result.cameras.push_back(std::move(camera));
        }
    }
    return result;
}

std::string DifferenceCameraName(const CameraDifference& camera, const std::string& secondName)
{
    if (camera.firstIndexInGroup < 0)
        return CameraName(camera.group, uint32_t(camera.secondIndexInGroup));
    std::string name = CameraName(camera.group, uint32_t(camera.firstIndexInGroup));
    // Adds the second file's number only where it differs: indices 3 and 4 in TV1 give "TV1 4 (5
    // in b)" when secondName is "b".
    if (camera.secondIndexInGroup >= 0 && camera.secondIndexInGroup != camera.firstIndexInGroup)
        name += " (" + std::to_string(camera.secondIndexInGroup + 1) + " in " + secondName + ")";
    return name;
}

std::string ShortNumberText(double value)
{
    char buffer[64];
    // Six significant digits, whatever the locale: 1234.5678 becomes "1234.57" and 1234567 becomes
    // "1.23457e+06". to_chars writes no terminating zero, so the string is built from the range.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                            6);
    KELTO_CHECK(error == std::errc());
    return std::string(buffer, end);
}

std::string DifferenceValueText(const FieldDifference& field, uint32_t word, bool exact)
{
    if (field.isMode) {
        const int32_t mode = static_cast<int32_t>(word);
        if (exact)
            return std::to_string(mode);
        if (mode == 0)
            return "free";
        // Any mode word but 0 reads as fixed, as in InMode, and an unusual one is shown with its
        // signed value: 2 gives "fixed (2)".
        return mode == 1 ? "fixed" : "fixed (" + std::to_string(mode) + ")";
    }
    const float value = BitsToFloat(word);
    if (exact)
        return FloatToText(value);
    // Only the short form converts angles, so a stored yaw of about 1.570796 reads "90"; the exact
    // form above stays in radians.
    return ShortNumberText(field.isAngle ? Util::RadToDeg(value) : double(value));
}

std::string DifferenceSummary(const CamFileDifference& difference, const std::string& firstName,
                              const std::string& secondName)
{
    if (difference.IsSame())
        return "The cameras are the same (" + Cameras(difference.firstCount) + ").";
    // cameras holds only the differing ones, so its size is the sum of the three counts below.
    std::string text = Cameras(uint32_t(difference.cameras.size()))
                     + (difference.cameras.size() == 1 ? " differs: " : " differ: ");
    std::vector<std::string> parts;
    if (difference.changed)
        parts.push_back(std::to_string(difference.changed) + " changed");
    if (difference.onlyInFirst)
        parts.push_back(std::to_string(difference.onlyInFirst) + " only in " + firstName);
    if (difference.onlyInSecond)
        parts.push_back(std::to_string(difference.onlyInSecond) + " only in " + secondName);
    // Counts of 0 were left out of parts, so the commas fall only between parts that exist. Two
    // changed, one only in the first file and nine equal give "3 cameras differ: 2 changed, 1 only
    // in a; 9 the same."
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + parts[i];
    return text + "; " + std::to_string(difference.unchanged) + " the same.";
}

} // namespace Kelto::Vize
