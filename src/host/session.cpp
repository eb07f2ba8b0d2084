// SPDX-License-Identifier: MIT
#include "host/session.h"

#include <utility>

#include "game/flow/game_flow.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "replay/key_recorder.h"
#include "replay/key_replayer.h"

namespace glyph {

namespace {

// Connects a PC to its front end and logs, plays the game through, and gathers the outcome in one
// SessionEnd. Reads go through the recorder or replayer where one is given, else straight to the
// front end. The ending runs in a fixed order: the logs are closed while the clock still stands
// where the game left it, then the sound plays out, then the speaker is silenced.
int skillPlayed(const Game& game) {
    const int skill = int(game.state.skill);
    return skill >= SkillLevel::master && skill <= SkillLevel::beginner ? skill : 0;
}

void wire(Pc& pc, Host& host, const SessionLogs& logs) {
    pc.trace = logs.trace;
    pc.host = &host;
    if (logs.recorder) {
        pc.host = &logs.recorder->watch(host);
        pc.keySource = logs.recorder;
    }
    // Comes after the recorder's turn, so with both given the replayer's host and key source are
    // the ones left in place.
    if (logs.replayer) {
        pc.host = &logs.replayer->host();
        pc.keySource = logs.replayer;
    }
}

// The one place the program's ProgramExit is caught: every wait can throw
// it, the play-out's too (a signal while the last tunes are written).
template <typename Steps> void untilExit(SessionEnd& end, Steps&& steps) {
    try {
        steps();
    } catch (const ProgramExit& exit) {
        end.status = exit.status;
    } catch (const ReplayMismatch& mismatch) {
        end.status = replayMismatchStatus;
        end.mismatch = mismatch.what();
    }
}

void play(Game& game, const SessionLogs& logs, SessionEnd& end) {
    untilExit(end, [&] {
        runGame(game);
        if (logs.replayer) {
            if (std::string difference = logs.replayer->checkEnd(skillPlayed(game));
                !difference.empty())
                throw ReplayMismatch(difference);
        }
        end.byItself = true;
    });
}

} // namespace

SessionEnd runSession(Pc& pc, Host& host, GameSettings settings, const SessionLogs& logs) {
    wire(pc, host, logs);
    if (logs.replayer && logs.replayer->skillAnswer() != 0)
        settings.skillAnswer = logs.replayer->skillAnswer();
    SessionEnd end;
    Game game(pc);
    game.settings = std::move(settings);
    game.endedGames = &end.games;
    game.gameEnded = logs.gameEnded;
    game.gameStarted = logs.gameStarted;
    // The game reads SCORE.DAT before any key: the recording's header holds
    // the record it found, for a replay to start from.
    if (logs.recorder) logs.recorder->startRecordFrom([&game] { return game.state.highScore; });
    play(game, logs, end);

    // The logs end as the game did, before the sound plays out.
    if (logs.recorder &&
        !logs.recorder->finish(RecordingEnd{skillPlayed(game), pc.now(), end.status})) {
        end.recordingFailed = true;
        if (end.status == 0) end.status = 1;
    }
    if (logs.trace) logs.trace->event("end", tickCount(pc));
    // On the front end itself: the clocks of a recording or a replay have
    // seen their end already.
    if (end.byItself) untilExit(end, [&host] { host.playOut(); });
    pc.sound.stopAll();
    return end;
}

} // namespace glyph
