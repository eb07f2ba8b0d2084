// SPDX-License-Identifier: MIT
#include "game/progression/score_store.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "files/read_file.h"
#include "files/safe_write.h"
#include "files/save_lock.h"
#include "game/base/game.h"
#include "game/progression/score_rule.h"
#include "game/progression/score_text.h"
#include "os/shown_text.h"

namespace glyph {

namespace {

namespace fs = std::filesystem;

// A score file is one short line; nothing beyond this much is looked at.
constexpr std::size_t readLimit = 64 * 1024;
// SCORE.DAT was made 0644 before the safe writer made it; it stays so.
constexpr unsigned newFileMode = 0644;
// A save waits this long for another copy's before it says so, and at most
// this long in all: a copy that holds the lock longer is stopped or hung, and
// the record is saved without it.
constexpr std::chrono::milliseconds lockPatience{1000};
constexpr std::chrono::milliseconds lockBound{10000};

// The file the record is read from: the data folder's, or, when it has none
// yet, the old one in the current directory.
fs::path scoreFileToRead(const GameSettings& settings) {
    fs::path file = settings.dataDir / scoreFileName;
    std::error_code error;
    if (!fs::exists(file, error) && !settings.legacyScoreDir.empty())
        file = settings.legacyScoreDir / scoreFileName;
    return file;
}

// Only a plain file is read: a pipe or a device could keep the read waiting,
// or give no end. What cannot be read has no record; the reason comes along.
FileBytes readRecordFile(const fs::path& file) {
    if (os::fileInfo(file, true).kind != os::Kind::regular) return {};
    FileBytes read = readFileBytes(file, readLimit, os::Pipes::dontWait);
    // Past the limit the first bytes are all that is looked at.
    if (read.status == FileBytes::Status::tooLarge) read.status = FileBytes::Status::read;
    return read;
}

// The record the game reads; none when the file is missing, unreadable or empty.
std::optional<ScoreRecord> recordOnDisk(const Game& game) {
    const FileBytes read = readRecordFile(scoreFileToRead(game.settings));
    if (read.bytes.empty()) return std::nullopt;
    return parseScoreFile(read.bytes);
}

void takeRecord(Game& game, const ScoreRecord& record) {
    game.state.highScore = record.score;
    game.state.highScoreName = record.name;
}

std::string quoted(const fs::path& file) {
    return "\"" + os::shownPath(file) + "\"";
}

bool notSaved(Game& game, const fs::path& file, const std::string& reason) {
    game.recordSave = {RecordSave::Result::failed,
                       "cannot save the record in " + quoted(file) + ": " + reason};
    std::cerr << "glyph-leaps: " << game.recordSave.message << '\n';
    if (game.pc.host != nullptr) game.pc.host->recordNotSaved(reason);
    return false;
}

} // namespace

void loadScoreFile(Game& game) {
    if (const auto& bytes = game.settings.scoreFileAtStart) {
        if (!bytes->empty()) takeRecord(game, parseScoreFile(*bytes));
        return;
    }
    // Missing, unreadable or empty: 0 and no name stay.
    if (const std::optional<ScoreRecord> record = recordOnDisk(game)) takeRecord(game, *record);
}

std::vector<std::uint8_t> scoreFileBytes(const GameSettings& settings) {
    return readRecordFile(scoreFileToRead(settings)).bytes;
}

bool takeNewerRecord(Game& game) {
    const std::optional<ScoreRecord> record = recordOnDisk(game);
    if (!record || !(record->score > game.state.highScore)) return false;
    takeRecord(game, *record);
    return true;
}

bool saveScoreFile(Game& game) {
    // Played again to where it was, the session's saves were made then.
    if (game.settings.savesHeld && *game.settings.savesHeld) {
        game.recordSave = {RecordSave::Result::saved, {}};
        return true;
    }
    const fs::path& folder = game.settings.dataDir;
    const fs::path file = folder / scoreFileName;
    std::error_code error;
    if (!folder.empty()) {
        fs::create_directories(folder, error);
        if (error) return notSaved(game, file, error.message());
    }
    const fs::path lockFile = folder / scoreLockName;
    Host* host = game.pc.host;
    bool told = false;
    bool asked = false; // the program was asked to end meanwhile
    const SaveLock lock(lockFile, [&](std::chrono::milliseconds waited) {
        if (!told && waited >= lockPatience) {
            told = true;
            std::cerr << "glyph-leaps: waiting for another copy of the game to save "
                      << quoted(file) << '\n';
            if (host != nullptr) host->recordWaits(true);
        }
        if (waited >= lockBound) return false;
        if (host == nullptr) {
            std::this_thread::sleep_for(SaveLock::retry);
            return true;
        }
        asked = !host->waitAside(SaveLock::retry);
        return !asked;
    });
    if (told && host != nullptr) host->recordWaits(false);
    // Given up, the save goes on as without a lock: the file is read again
    // just before it is replaced, so the higher record stays either way.
    std::string unlocked;
    if (lock.givenUp()) {
        unlocked = asked ? "the program was asked to end while another copy of the game saved"
                         : "another copy of the game held the record's lock for " +
                               std::to_string(lockBound.count() / 1000) + " s";
        std::cerr << "glyph-leaps: " << unlocked << "; saving " << quoted(file)
                  << " without waiting longer\n";
    }
    // A save without the lock is told once it is done: a folder that takes
    // no lock file mostly takes no record either, and that one line says why.
    const auto toldUnlocked = [&] {
        if (!lock.held() && !lock.givenUp())
            std::cerr << "glyph-leaps: cannot lock " << quoted(lockFile) << ": " << lock.error()
                      << "; saved without it\n";
        if (!unlocked.empty() && host != nullptr) host->recordSavedUnlocked(unlocked);
        return true;
    };

    // Another copy of the game may have saved a record since this one read
    // the file: a record the score does not beat stays, here too. (Saves go to
    // the data folder only, so the old place's file cannot have changed.) A
    // record that cannot be read is never written over.
    if (os::fileInfo(file, true).kind == os::Kind::regular) {
        const FileBytes read = readRecordFile(file);
        if (read.status != FileBytes::Status::read)
            return notSaved(game, file, "it cannot be read (" + read.error + ")");
        const ScoreRecord saved = parseScoreFile(read.bytes);
        if (!read.bytes.empty() && !beatsSavedRecord(game.state.score, saved)) {
            takeRecord(game, saved);
            game.recordSave = {RecordSave::Result::kept, {}};
            return toldUnlocked();
        }
    }

    // The record goes into a file of its own first and replaces SCORE.DAT only
    // once it is safely on the disk, so a full disk or a crash never leaves a
    // half-written record behind; a pipe or a device is written as it is.
    const std::vector<std::uint8_t> record =
        formatScoreFile(game.state.score, game.state.highScoreName);
    SafeWrite out(file,
                  {.pipes = os::Pipes::dontWait, .newMode = newFileMode, .followLinks = false});
    out.write(record.data(), record.size());
    if (!out.commit()) return notSaved(game, file, out.error());
    game.recordSave = {RecordSave::Result::saved, {}};
    return toldUnlocked();
}

} // namespace glyph
