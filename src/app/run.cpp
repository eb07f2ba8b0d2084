#include "app/run.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "game/base/game.h"
#include "game/flow/game_flow.h"
#include "frontends/headless/headless_host.h"
#include "files/png_file.h"
#include "replay/key_recorder.h"
#include "replay/key_replayer.h"
#include "pc/sound/speaker.h"

namespace glyph {

namespace {

namespace fs = std::filesystem;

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

constexpr std::size_t traceBufferSize = std::size_t(1) << 16;

// The exit status of a replay whose game went another way than the recorded one.
constexpr int replayMismatchStatus = 3;

// A replay takes no keys from its script, only the screenshots.
void keepOnlyScreenshots(KeyScript& script) {
    for (ScriptLine& line : script.lines)
        std::erase_if(line.items, [](const ScriptItem& item) { return !item.key.empty(); });
}

int skillPlayed(const Game& game) {
    const int skill = int(game.state.skill);
    return skill >= SkillLevel::master && skill <= SkillLevel::beginner ? skill : 0;
}

} // namespace

int runProgram(const Options& options, const WindowHostFactory& makeWindowHost) {
    Pc pc;

    if (!options.recordFile.empty() && !options.replayFile.empty()) {
        std::cerr << "glyph-leaps: --record and --replay cannot be used together\n";
        return 2;
    }
    if (!options.replayFile.empty() && options.skill) {
        std::cerr << "glyph-leaps: --skill cannot be used with --replay (the recording has it)\n";
        return 2;
    }
    // The whole recording is checked before anything starts.
    std::optional<Recording> recording;
    if (!options.replayFile.empty()) {
        ParsedRecording parsed = loadRecording(options.replayFile);
        if (!parsed.recording) {
            std::cerr << "glyph-leaps: " << options.replayFile.string() << ": " << parsed.error
                      << '\n';
            return 2;
        }
        if (!parsed.recording->end)
            std::cerr << "glyph-leaps: " << options.replayFile.string()
                      << " was not closed by the program that made it; the replay ends where "
                         "it does\n";
        recording = std::move(parsed.recording);
    }
    std::unique_ptr<KeyRecorder> recorder;
    if (!options.recordFile.empty()) {
        try {
            recorder = std::make_unique<KeyRecorder>(
                pc, options.recordFile, RecordingHeader{GLYPH_VERSION, options.skill.value_or(0)});
        } catch (const std::runtime_error& e) {
            std::cerr << "glyph-leaps: " << e.what() << '\n';
            return 2;
        }
        pc.keySource = recorder.get();
    }

    // A long headless game writes millions of trace lines: a large buffer
    // spares most of the system calls (it has to be set before the open).
    std::vector<char> traceBuffer;
    std::ofstream traceOut;
    std::unique_ptr<Trace> trace;
    if (!options.traceFile.empty()) {
        traceBuffer.resize(traceBufferSize);
        traceOut.rdbuf()->pubsetbuf(traceBuffer.data(), std::streamsize(traceBuffer.size()));
        traceOut.open(options.traceFile, std::ios::binary);
        if (!traceOut) {
            std::cerr << "glyph-leaps: cannot write the trace file " << options.traceFile << '\n';
            return 2;
        }
        trace = std::make_unique<Trace>(traceOut);
        pc.trace = trace.get();
    }

    std::unique_ptr<Host> host;
    HeadlessHost* headless = nullptr;
    if (options.headless) {
        HeadlessConfig config;
        try {
            if (!options.keysFile.empty()) config.script = loadKeyScript(options.keysFile);
        } catch (const KeyScriptError& e) {
            std::cerr << "glyph-leaps: " << e.what() << '\n';
            return 2;
        }
        if (recording) keepOnlyScreenshots(config.script);
        config.untilTick = options.untilTick;
        config.keepAudio = !options.wavFile.empty();
        auto h = std::make_unique<HeadlessHost>(pc, std::move(config));
        headless = h.get();
        host = std::move(h);
    } else {
        try {
            host = makeWindowHost(pc, options.window);
        } catch (const std::exception& e) {
            std::cerr << "glyph-leaps: " << e.what() << " (try --headless)\n";
            return 1;
        }
    }
    pc.host = recorder ? &recorder->watch(*host) : host.get();

    std::unique_ptr<KeyReplayer> replayer;
    if (recording) {
        replayer = std::make_unique<KeyReplayer>(pc, *host, std::move(*recording));
        pc.host = &replayer->host();
        pc.keySource = replayer.get();
    }

    Game game(pc);
    game.settings.assetsDir = findAssets(options);
    game.settings.dataDir = findDataDir(options);
    game.settings.skillAnswer = options.skill;
    if (replayer && replayer->skillAnswer() != 0)
        game.settings.skillAnswer = replayer->skillAnswer();

    int status = 0;
    try {
        runGame(game);
        if (replayer) {
            if (const std::string difference = replayer->checkEnd(skillPlayed(game));
                !difference.empty())
                throw ReplayMismatch(difference);
        }
    } catch (const ProgramExit& exit) {
        status = exit.status;
    } catch (const ReplayMismatch& mismatch) {
        std::cerr << "glyph-leaps: the game no longer follows " << options.replayFile.string()
                  << ": " << mismatch.what() << '\n';
        status = replayMismatchStatus;
    }
    const std::uint64_t endTime = pc.now();
    if (recorder && !recorder->finish(RecordingEnd{skillPlayed(game), endTime, status})) {
        std::cerr << "glyph-leaps: cannot write the recording " << options.recordFile.string()
                  << '\n';
        status = status ? status : 1;
    }
    if (trace) {
        trace->event("end", pc.traceTick());
        trace->flush();
    }
    if (!options.screenshotFile.empty() &&
        !writePng(options.screenshotFile, renderRgb(pc.screen))) {
        std::cerr << "glyph-leaps: cannot write " << options.screenshotFile << '\n';
        status = status ? status : 1;
    }
    if (headless && !options.wavFile.empty() &&
        !writeWav(options.wavFile.c_str(), headless->audio(), headless->sampleRate())) {
        std::cerr << "glyph-leaps: cannot write " << options.wavFile << '\n';
        status = status ? status : 1;
    }
    pc.sound.stopAll();
    return status;
}

} // namespace glyph
