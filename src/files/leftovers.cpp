// SPDX-License-Identifier: MIT
#include "files/leftovers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>

#include "os/os.h"

namespace glyph {

namespace {

namespace fs = std::filesystem;

// Builds and recognises the names of temporary files and session recordings, and deletes those
// that ended processes left behind. The names carry the process id, so the code that builds a name
// and the code that parses it have to change together. A temporary file goes only when its name,
// kind, age and process all allow it; a recording is judged by its owner instead of its age.
// Sweeping reports nothing: an error while listing ends the walk, and a file that cannot be
// removed is passed over.
constexpr std::string_view tempMark = ".tmp-";
constexpr std::string_view oldScorePrefix = "SCORE.DAT.tmp-";
constexpr std::size_t mostLetters = 16;

bool isLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool areLetters(std::string_view letters) {
    return !letters.empty() && letters.size() <= mostLetters &&
           std::all_of(letters.begin(), letters.end(), isLetterOrDigit);
}

// The process id in .NAME.tmp-PID-LETTERS, when the name is one.
std::optional<std::uint64_t> processOf(std::string_view fileName) {
    if (!fileName.starts_with('.')) return std::nullopt;
    // The last mark counts, since the target's own name may contain ".tmp-". In
    // ".settings.tmp-42-aB3" the mark is at 9, the rest is "42-aB3", the dash is at 2 and the id
    // is 42. A mark below 2 would leave no target name after the dot.
    const std::size_t mark = fileName.rfind(tempMark);
    if (mark == std::string_view::npos || mark < 2) return std::nullopt;
    const std::string_view rest = fileName.substr(mark + tempMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, id);
    if (error != std::errc{} || end != rest.data() + dash) return std::nullopt;
    if (!areLetters(rest.substr(dash + 1))) return std::nullopt;
    return id;
}

bool isOld(const fs::directory_entry& entry) {
    std::error_code error;
    const fs::file_time_type written = entry.last_write_time(error);
    // A time that cannot be read, or one in the future, counts as not old, so the file stays.
    return !error &&
           fs::file_time_type::clock::now() - written > std::chrono::minutes(leftoverMinutes);
}

} // namespace

// `letters` has to be 1 to 16 ASCII letters or digits, or isTempName will not know the name again
// and the file is never swept.
std::string tempNameFor(std::string_view targetName, std::uint64_t processId,
                        std::string_view letters) {
    std::string name = ".";
    name += targetName;
    name += tempMark;
    name += std::to_string(processId);
    name += '-';
    name += letters;
    return name;
}

bool isTempName(std::string_view fileName) {
    if (fileName.starts_with(oldScorePrefix))
        return areLetters(fileName.substr(oldScorePrefix.size()));
    return processOf(fileName).has_value();
}

void sweepLeftoversOnce(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<fs::path> swept;
    {
        // The lock covers only the set, not the sweep, so a second caller for the same folder may
        // return while the first is still sweeping. Folders are told apart by their spelling,
        // apart from the empty path, which counts as ".".
        const std::lock_guard lock(mutex);
        if (!swept.insert(folder.empty() ? fs::path(".") : folder).second) return;
    }
    sweepLeftovers(folder);
}

void sweepLeftovers(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isTempName(name)) continue;
        if (os::fileInfo(it->path()).kind != os::Kind::regular || !isOld(*it)) continue;
        // Names with the old score prefix carry no process id, so for them age alone decides. An
        // id that is in use again by another process merely keeps the file for a later sweep.
        if (const std::optional<std::uint64_t> id = processOf(name); id && os::processRuns(*id))
            continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

namespace {

constexpr std::string_view sessionPrefix = "glyph-leaps-session-";
constexpr std::string_view sessionSuffix = ".rec";

std::optional<std::uint64_t> sessionProcessOf(std::string_view fileName) {
    if (!fileName.starts_with(sessionPrefix) || !fileName.ends_with(sessionSuffix))
        return std::nullopt;
    // The subtraction cannot wrap: the prefix holds no '.', so it cannot overlap the suffix, and a
    // name that passed both tests is at least as long as the two together.
    const std::string_view digits = fileName.substr(
        sessionPrefix.size(), fileName.size() - sessionPrefix.size() - sessionSuffix.size());
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return id;
}

} // namespace

std::string sessionRecordingName(std::uint64_t processId) {
    return std::string(sessionPrefix) + std::to_string(processId) + std::string(sessionSuffix);
}

void sweepSessionRecordings(const fs::path& folder) {
    const std::optional<std::uint32_t> user = os::userId();
    const std::uint64_t self = os::processId();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::optional<std::uint64_t> id = sessionProcessOf(it->path().filename().string());
        if (!id) continue;
        const os::FileInfo info = os::fileInfo(it->path());
        if (info.kind != os::Kind::regular || info.owner != user) continue;
        // A recording under this process's own id is taken for one left by an earlier process with
        // the same id and is removed, so the sweep has to run before this process starts its own
        // recording in the folder.
        if (*id != self && os::processRuns(*id)) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

} // namespace glyph
