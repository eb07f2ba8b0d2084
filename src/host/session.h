// SPDX-License-Identifier: MIT
// One session of the game on a front end: the one way every program (the
// window, the headless runner, the page, the hall's replays) starts a game,
// ends it and learns how it went.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/base/game.h"

namespace glyph {

class Host;
class KeyRecorder;
class KeyReplayer;
class Trace;
struct Pc;

// The exit status of a replay whose game went another way than the recorded one.
constexpr int replayMismatchStatus = 3;

// What watches or answers the session's reads, besides the front end.
struct SessionLogs {
    Trace* trace = nullptr;          // gets every event and, at the end, "end"
    KeyRecorder* recorder = nullptr; // writes every read, and the end record
    // Answers every read instead of the keyboard (made on the same front end);
    // its recorded skill answer wins over the settings'.
    KeyReplayer* replayer = nullptr;
    // Told each game's result as its GAME OVER comes (the window sends the
    // session to the hall then).
    std::function<void(const GameResult&)> gameEnded{};
    // Told as each game begins (the hall's replay times a game's reads from there).
    std::function<void()> gameStarted{};
};

struct SessionEnd {
    int status = 0;                // the program's exit status
    bool byItself = false;         // the game came to its end, not a closed window or Ctrl-Break
    std::string mismatch;          // how a replay went another way (status replayMismatchStatus)
    bool recordingFailed = false;  // the recording could not be written whole
    std::vector<GameResult> games; // every game that reached its GAME OVER, in order
};

// Plays on `host` until the program ends: wires the PC to the host and the
// logs, plays, closes the logs as they were when the game ended (the
// recording's end, the trace's "end"), lets the queued sound play out when
// the game ended by itself, and silences the speaker. The only place the
// program's ProgramExit is caught, from the game's waits and the play-out's
// alike: a play-out ended so (a signal) gives the program its status.
SessionEnd runSession(Pc& pc, Host& host, GameSettings settings, const SessionLogs& logs = {});

} // namespace glyph
