// SPDX-License-Identifier: MIT
// The temporary files of the safe writer, and the sweep of those a killed
// copy of the program left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace glyph {

// The name a write of `targetName` is made under first:
// .NAME.tmp-PID-LETTERS, LETTERS up to 16 letters or digits.
std::string tempNameFor(std::string_view targetName, std::uint64_t processId,
                        std::string_view letters);
// Whether a name is one of those, for any target; the older names
// SCORE.DAT.tmp-LETTERS count too.
bool isTempName(std::string_view fileName);

// A leftover is removed only when it is this old, so that no save or WAV of
// another running copy is ever taken from under it.
constexpr int leftoverMinutes = 5;

// Removes from `folder` the plain files under temporary names (never a link,
// a folder or any other name) that are older than leftoverMinutes and whose
// process, where the name says, no longer runs.
void sweepLeftovers(const std::filesystem::path& folder);
// The same, once a run for each folder (the safe writer, before it writes).
void sweepLeftoversOnce(const std::filesystem::path& folder);

// The recording a window with a hall keeps of its session in the system's
// temporary folder: glyph-leaps-session-PID.rec, removed at its end.
std::string sessionRecordingName(std::uint64_t processId);
// Removes from `folder` the session recordings of copies that no longer run
// (a window killed) and the one named for this process (an earlier process
// of the same id left it, and this one has not made its own yet): only plain
// files of this user, never a link or anyone else's.
void sweepSessionRecordings(const std::filesystem::path& folder);

} // namespace glyph
