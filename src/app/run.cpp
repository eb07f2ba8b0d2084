// SPDX-License-Identifier: MIT
#include "app/run.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "files/png_file.h"
#include "files/wav_file.h"
#include "frontends/headless/headless_host.h"
#include "game/base/game.h"
#include "game/base/rules_version.h"
#include "game/flow/game_flow.h"
#include "replay/key_recorder.h"
#include "replay/key_replayer.h"

namespace glyph {

namespace {

namespace fs = std::filesystem;

// The program cannot start as asked: one line on stderr, and this status.
struct StartRefused {
    int status;
    std::string message;
};

// The exit status of a command line the program refuses.
constexpr int usageStatus = 2;
// The exit status of a replay whose game went another way than the recorded one.
constexpr int replayMismatchStatus = 3;

constexpr std::size_t traceBufferSize = std::size_t(1) << 16;

void complain(const std::string& message) {
    std::cerr << "glyph-leaps: " << message << '\n';
}

bool hasShapes(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "GSHP1.BAS", ec);
}

fs::path programDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : exe.parent_path();
}

// The shape files: --assets, else beside the program (a build tree or an
// unpacked archive), else the data folder of the prefix it was installed in
// (wherever that prefix was moved), else the configured data folder.
fs::path findAssets(const Options& o) {
    if (!o.assetsDir.empty()) return o.assetsDir;
    const fs::path besides[] = {programDir() / "assets", programDir(),
                                programDir().parent_path() / "share" / "glyph-leaps"};
    for (const fs::path& dir : besides)
        if (hasShapes(dir)) return dir;
    return fs::path(GLYPH_INSTALL_DATADIR);
}

// The player's data folder, as desktop programs keep it on Linux.
fs::path findDataDir(const Options& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "glyph-leaps";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "glyph-leaps";
    return fs::path(".");
}

int skillPlayed(const Game& game) {
    const int skill = int(game.state.skill);
    return skill >= SkillLevel::master && skill <= SkillLevel::beginner ? skill : 0;
}

// Options that cannot go together.
void checkOptions(const Options& options) {
    if (!options.recordFile.empty() && !options.replayFile.empty())
        throw StartRefused{usageStatus, "--record and --replay cannot be used together"};
    if (!options.replayFile.empty() && options.skill)
        throw StartRefused{usageStatus,
                           "--skill cannot be used with --replay (the recording has it)"};
}

// Everything the run reads, read and checked before anything is written.
struct Inputs {
    std::optional<Recording> recording;
    KeyScript script;
};

Inputs openInputs(const Options& options) {
    Inputs inputs;
    if (!options.replayFile.empty()) {
        ParsedRecording parsed = loadRecording(options.replayFile);
        if (!parsed.recording)
            throw StartRefused{usageStatus, options.replayFile.string() + ": " + parsed.error};
        if (const std::string refusal =
                replayRefusal(parsed.recording->header, rulesVersion, GLYPH_VERSION);
            !refusal.empty())
            throw StartRefused{usageStatus, options.replayFile.string() + ": " + refusal};
        if (!parsed.recording->end)
            complain(options.replayFile.string() +
                     " was not closed by the program that made it; the replay ends where it does");
        inputs.recording = std::move(parsed.recording);
    }
    if (options.headless && !options.keysFile.empty()) {
        try {
            inputs.script = loadKeyScript(options.keysFile);
        } catch (const KeyScriptError& e) {
            throw StartRefused{usageStatus, e.what()};
        }
        // A replay takes no keys from its script, only the screenshots.
        if (inputs.recording)
            for (ScriptLine& line : inputs.script.lines)
                std::erase_if(line.items, [](const ScriptItem& item) { return !item.key.empty(); });
    }
    return inputs;
}

// The files the run writes as it goes: the recording and the trace.
struct Outputs {
    std::unique_ptr<KeyRecorder> recorder;
    // A long headless game writes millions of trace lines: a large buffer
    // spares most of the system calls (it has to be set before the open).
    std::vector<char> traceBuffer;
    std::ofstream traceOut;
    std::unique_ptr<Trace> trace;
};

void openOutputs(const Options& options, Pc& pc, Outputs& outputs) {
    if (!options.recordFile.empty()) {
        try {
            outputs.recorder = std::make_unique<KeyRecorder>(
                pc, options.recordFile,
                RecordingHeader{GLYPH_VERSION, options.skill.value_or(0), rulesVersion});
        } catch (const std::runtime_error& e) {
            throw StartRefused{usageStatus, e.what()};
        }
        pc.keySource = outputs.recorder.get();
    }
    if (!options.traceFile.empty()) {
        outputs.traceBuffer.resize(traceBufferSize);
        outputs.traceOut.rdbuf()->pubsetbuf(outputs.traceBuffer.data(),
                                            std::streamsize(outputs.traceBuffer.size()));
        outputs.traceOut.open(options.traceFile, std::ios::binary);
        if (!outputs.traceOut)
            throw StartRefused{usageStatus,
                               "cannot write the trace file \"" + options.traceFile.string() + '"'};
        outputs.trace = std::make_unique<Trace>(outputs.traceOut);
        pc.trace = outputs.trace.get();
    }
}

// The front end, and the clocks that watch it: the recorder's or the replayer's.
struct Hosts {
    std::unique_ptr<Host> frontEnd;
    HeadlessHost* headless = nullptr;
    std::unique_ptr<KeyReplayer> replayer;
};

void makeHosts(const Options& options, Pc& pc, Inputs& inputs, Outputs& outputs,
               const WindowHostFactory& makeWindowHost, Hosts& hosts) {
    if (options.headless) {
        HeadlessConfig config;
        config.script = std::move(inputs.script);
        config.untilTick = options.untilTick;
        config.keepAudio = !options.wavFile.empty();
        auto headless = std::make_unique<HeadlessHost>(pc, std::move(config));
        hosts.headless = headless.get();
        hosts.frontEnd = std::move(headless);
    } else {
        try {
            hosts.frontEnd = makeWindowHost(pc, options.window);
        } catch (const std::exception& e) {
            throw StartRefused{1, std::string(e.what()) + " (try --headless)"};
        }
    }
    pc.host = outputs.recorder ? &outputs.recorder->watch(*hosts.frontEnd) : hosts.frontEnd.get();
    if (inputs.recording) {
        hosts.replayer =
            std::make_unique<KeyReplayer>(pc, *hosts.frontEnd, std::move(*inputs.recording));
        pc.host = &hosts.replayer->host();
        pc.keySource = hosts.replayer.get();
    }
}

// Plays until the program ends; returns its exit status.
int play(Game& game, KeyReplayer* replayer, const Options& options) {
    try {
        runGame(game);
        if (replayer) {
            if (const std::string difference = replayer->checkEnd(skillPlayed(game));
                !difference.empty())
                throw ReplayMismatch(difference);
        }
    } catch (const ProgramExit& exit) {
        return exit.status;
    } catch (const ReplayMismatch& mismatch) {
        complain("the game no longer follows " + options.replayFile.string() + ": " +
                 mismatch.what());
        return replayMismatchStatus;
    }
    return 0;
}

// Closes the files of the run; a write that failed turns a 0 status into 1.
int writeOutputs(const Options& options, Pc& pc, const Game& game, Outputs& outputs,
                 const Hosts& hosts, int status) {
    const auto failed = [&status](const std::string& message) {
        complain(message);
        if (status == 0) status = 1;
    };
    const std::uint64_t endTime = pc.now();
    if (outputs.recorder &&
        !outputs.recorder->finish(RecordingEnd{skillPlayed(game), endTime, status}))
        failed("cannot write the recording " + options.recordFile.string());
    if (outputs.trace) {
        outputs.trace->event("end", pc.traceTick());
        outputs.trace->flush();
    }
    if (!options.screenshotFile.empty() && !writePng(options.screenshotFile, renderRgb(pc.screen)))
        failed("cannot write \"" + options.screenshotFile.string() + '"');
    if (hosts.headless && !options.wavFile.empty() &&
        !writeWav(options.wavFile.c_str(), hosts.headless->audio(), hosts.headless->sampleRate()))
        failed("cannot write \"" + options.wavFile.string() + '"');
    return status;
}

} // namespace

int runProgram(const Options& options, const WindowHostFactory& makeWindowHost) {
    Pc pc;
    Outputs outputs;
    Hosts hosts;
    try {
        checkOptions(options);
        Inputs inputs = openInputs(options);
        openOutputs(options, pc, outputs);
        makeHosts(options, pc, inputs, outputs, makeWindowHost, hosts);
    } catch (const StartRefused& refused) {
        complain(refused.message);
        return refused.status;
    }

    Game game(pc);
    game.settings.assetsDir = findAssets(options);
    game.settings.dataDir = findDataDir(options);
    game.settings.skillAnswer = options.skill;
    if (hosts.replayer && hosts.replayer->skillAnswer() != 0)
        game.settings.skillAnswer = hosts.replayer->skillAnswer();

    const int status = play(game, hosts.replayer.get(), options);
    const int finalStatus = writeOutputs(options, pc, game, outputs, hosts, status);
    pc.sound.stopAll();
    return finalStatus;
}

} // namespace glyph
