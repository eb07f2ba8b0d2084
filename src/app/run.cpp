// SPDX-License-Identifier: MIT
#include "app/run.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/hall_client.h"
#include "app/settings.h"
#include "files/leftovers.h"
#include "files/read_file.h"
#include "files/safe_write.h"
#include "files/safe_write_buffer.h"
#include "frontends/headless/headless_host.h"
#include "game/base/game.h"
#include "game/base/icon.h"
#include "game/base/rules_version.h"
#include "host/session.h"
#include "media/png_file.h"
#include "media/wav_file.h"
#include "os/os.h"
#include "os/shown_text.h"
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
// The exit status when a file cannot be written, found at the start or later.
constexpr int outputStatus = 1;

constexpr std::size_t traceBufferSize = std::size_t(1) << 16;
constexpr int windowIconSize = 64;
// Every refusal of the command line ends so.
constexpr char seeHelp[] = "; see glyph-leaps --help";

// Names in the message (and words of the files read) show their control
// bytes as \xHH: no name forges a line or moves the cursor.
void complain(const std::string& message) {
    std::cerr << "glyph-leaps: " << os::shownText(message) << '\n';
}

std::string quoted(const fs::path& file) {
    return '"' + os::utf8Of(file) + '"';
}

bool hasShapes(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "GSHP1.BAS", ec);
}

bool hasAnyShape(const fs::path& dir) {
    std::error_code ec;
    for (int n = 1; n <= 6; ++n)
        if (fs::exists(dir / ("GSHP" + std::to_string(n) + ".BAS"), ec)) return true;
    return false;
}

// Where the shape files are looked for: --assets alone, else the system's
// folders for the program's own files (beside the program, and on Linux the
// data folders of its install prefix); each named once.
std::vector<fs::path> assetFolders(const Options& o) {
    if (!o.assetsDir.empty()) return {o.assetsDir};
    std::vector<fs::path> folders;
    for (const fs::path& dir : os::programDataFolders(GLYPH_INSTALL_DATADIR))
        if (std::find(folders.begin(), folders.end(), dir.lexically_normal()) == folders.end())
            folders.push_back(dir.lexically_normal());
    return folders;
}

// The first of them that holds the shape files; the last when none does.
fs::path findAssets(const std::vector<fs::path>& folders) {
    for (std::size_t i = 0; i + 1 < folders.size(); ++i)
        if (hasShapes(folders[i])) return folders[i];
    return folders.back();
}

// The player's data folder, as desktop programs keep it on Linux.
fs::path findDataDir(const Options& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    const fs::path dataHome = os::dataHome();
    return dataHome.empty() ? fs::path(".") : dataHome / "glyph-leaps";
}

// Options that cannot go together.
void checkOptions(const Options& options) {
    if (!options.recordFile.empty() && !options.replayFile.empty())
        throw StartRefused{usageStatus,
                           std::string("--record and --replay cannot be used together") + seeHelp};
    if (!options.replayFile.empty() && options.skill)
        throw StartRefused{
            usageStatus,
            std::string("--skill cannot be used with --replay (the recording has it)") + seeHelp};
}

// Everything the run reads, read and checked before anything is written.
struct Inputs {
    std::optional<RecordingFile> recording;
    KeyScript script;
};

Inputs openInputs(const Options& options) {
    Inputs inputs;
    if (!options.replayFile.empty()) {
        CheckedRecording parsed = loadRecording(options.replayFile);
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
        if (inputs.recording) inputs.script.keepShotsOnly();
    }
    return inputs;
}

// No file is both read and written, nor written by two options: a trace
// over its own key script would destroy the script.
void checkFilesDiffer(const Options& options, const Inputs& inputs) {
    struct Named {
        const char* option;
        fs::path file;
        bool output;
    };
    std::vector<Named> named = {{"--keys", options.keysFile, false},
                                {"--replay", options.replayFile, false},
                                {"--record", options.recordFile, true},
                                {"--trace", options.traceFile, true},
                                {"--screenshot", options.screenshotFile, true},
                                {"--wav", options.wavFile, true}};
    std::erase_if(named, [](const Named& n) { return n.file.empty(); });
    const auto refuseSame = [](const Named& a, const Named& b) {
        if ((!a.output && !b.output) || std::string_view(a.option) == b.option) return;
        if (sameFile(a.file, b.file))
            throw StartRefused{usageStatus, std::string(a.option) + " and " + b.option +
                                                " name the same file \"" + b.file.string() + '"' +
                                                seeHelp};
    };
    for (std::size_t i = 0; i < named.size(); ++i)
        for (std::size_t j = i + 1; j < named.size(); ++j) refuseSame(named[i], named[j]);
    // The script's screenshots may share a name among themselves; each is
    // checked against the options once (a script may hold a great many).
    std::unordered_set<std::string_view> seen;
    for (const ScriptItem& item : inputs.script.items) {
        if (!item.isShot()) continue;
        const fs::path shot = inputs.script.shotOf(item);
        if (!seen.insert(inputs.script.shotName(item)).second) continue;
        const Named asShot{"a shot: of --keys", shot, true};
        for (const Named& option : named) refuseSame(option, asShot);
    }
}

// Refused before the run: a WAV file for a run that lasts longer than one can
// hold sound for. It lasts to --until when given, else at least to the key
// script's last line, and a replay to its recorded end.
void checkWavLength(const Options& options, const Inputs& inputs, int sampleRate) {
    if (options.wavFile.empty()) return;
    std::uint64_t tick = 0;
    const char* run = "a run to tick ";
    if (options.untilTick) {
        tick = *options.untilTick;
    } else {
        if (!inputs.script.lines.empty()) {
            tick = inputs.script.lines.back().tick;
            run = "a key script to tick ";
        }
        if (inputs.recording && inputs.recording->end &&
            inputs.recording->end->time / unitsPerTick > tick) {
            tick = inputs.recording->end->time / unitsPerTick;
            run = "a recording to tick ";
        }
    }
    const double bytes = double(tick) * double(pitClocksPerUnit * unitsPerTick) /
                         double(pitClockHz) * double(sampleRate) * 2;
    if (bytes > double(wavLargestData))
        throw StartRefused{usageStatus, "--wav: " + std::string(run) + std::to_string(tick) +
                                            " has more sound than a WAV file can hold (4 GiB)" +
                                            seeHelp};
}

// Whether `file` can be written, found without changing anything there: a
// file that is there opened for writing and closed again, a new name made
// and removed. A device or a FIFO is taken as it comes.
std::error_code writability(const fs::path& file) {
    std::error_code error;
    const os::FileInfo info = os::fileInfo(file, true);
    if (info.kind == os::Kind::folder) return std::make_error_code(std::errc::is_a_directory);
    if (info.kind == os::Kind::regular) {
        os::File open = os::File::openInPlace(file, false, true, os::Pipes::dontWait, error);
        return error;
    }
    if (info.kind != os::Kind::missing) return {};
    if (os::fileInfo(file).kind == os::Kind::link) return {}; // a dangling link: made at its end
    os::File made = os::File::createNew(file, 0644, error);
    if (error) return error;
    made.close(error);
    fs::remove(file, error);
    return {};
}

// Every output checked before the first is opened: a typo in the last one
// refuses the start with the files of the others as they were.
void checkOutputs(const Options& options) {
    const fs::path outputs[] = {options.recordFile, options.traceFile, options.screenshotFile,
                                options.headless ? options.wavFile : fs::path()};
    for (const fs::path& file : outputs) {
        if (file.empty()) continue;
        if (const std::error_code error = writability(file))
            throw StartRefused{outputStatus,
                               "cannot write " + quoted(file) + ": " + error.message()};
    }
}

// The files the run writes as it goes: the recording, the trace and the sound.
struct Outputs {
    std::unique_ptr<KeyRecorder> recorder;
    std::filesystem::path recordingFile; // --record's, or one of the run's own for the hall
    bool ownRecording = false;           // removed when the program ends
    // A long headless game writes millions of trace lines: a large buffer
    // spares most of the system calls.
    std::unique_ptr<SafeWriteBuffer> traceFile;
    std::unique_ptr<std::ostream> traceOut;
    std::unique_ptr<Trace> trace;
    std::unique_ptr<WavWriter> wav;
};

// The recording last: once it is open nothing refuses the start, and each
// output opened before it goes again without a trace when the next cannot be.
void openOutputs(const Options& options, Pc& pc, Outputs& outputs, bool forHall) {
    if (!options.traceFile.empty()) {
        // The trace grows under its own name, so that it can be followed.
        outputs.traceFile = std::make_unique<SafeWriteBuffer>(
            options.traceFile, SafeWriteOptions{.asItGoes = true}, traceBufferSize);
        if (outputs.traceFile->failed())
            throw StartRefused{outputStatus, "cannot write the trace file " +
                                                 quoted(options.traceFile) + ": " +
                                                 outputs.traceFile->error()};
        outputs.traceOut = std::make_unique<std::ostream>(outputs.traceFile.get());
        outputs.trace = std::make_unique<Trace>(*outputs.traceOut);
    }
    if (options.headless && !options.wavFile.empty()) {
        outputs.wav = std::make_unique<WavWriter>(options.wavFile, HeadlessConfig{}.sampleRate);
        if (outputs.wav->failed())
            throw StartRefused{outputStatus, "cannot write " + quoted(options.wavFile) + ": " +
                                                 outputs.wav->error()};
    }
    if (!options.recordFile.empty()) {
        outputs.recordingFile = options.recordFile;
    } else if (forHall) {
        // The hall needs the session's recording: one of the run's own.
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (!ec) sweepSessionRecordings(folder); // a killed window's, and one of our id
        const std::filesystem::path file = folder / sessionRecordingName(os::processId());
        if (!ec) os::File::createNew(file, 0600, ec); // closed at once: the recorder opens it
        if (!ec) {
            outputs.recordingFile = file;
            outputs.ownRecording = true;
        }
    }
    if (!outputs.recordingFile.empty()) {
        try {
            outputs.recorder = std::make_unique<KeyRecorder>(
                pc, outputs.recordingFile,
                RecordingHeader{GLYPH_VERSION, options.skill.value_or(0), rulesVersion});
        } catch (const std::runtime_error& e) {
            throw StartRefused{outputStatus, "cannot write the recording " +
                                                 quoted(options.recordFile) + ": " + e.what()};
        }
    }
}

// The window's remembered settings file, and what it held at the start
// (the settings as the player leaves them are written back when they differ).
struct RememberedSettings {
    std::filesystem::path file;
    WindowSettings loaded;
    std::vector<std::string> otherLines; // lines not ours, kept at the save
    bool leaveAlone = false;             // a file that could not be read
};

// The window's settings: the options, and the remembered settings where the
// command line said nothing.
WindowSettings windowSettings(const Options& options, RememberedSettings& remembered) {
    WindowSettings settings = options.window;
    remembered.file = settingsFile(os::configHome());
    SettingsFile saved = loadSettingsFile(remembered.file);
    remembered.otherLines = std::move(saved.otherLines);
    remembered.leaveAlone = saved.leaveAlone;
    if (saved.settings) {
        remembered.loaded = *saved.settings;
        applySettings(*saved.settings, options.given, settings);
    }
    return settings;
}

// The name the window's games go to the hall under: the player's login.
std::string hallName() {
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"})
        if (const char* name = std::getenv(variable); name && *name) {
            std::string shown = std::string(name).substr(0, 32);
            // It goes in a line of the settings file with its claim.
            std::erase_if(shown,
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
            if (!shown.empty()) return shown;
        }
    return "PLAYER";
}

// Between the recorder and the window: once a game is over, its first wait
// (the question after it, for which the recorder has just put every read in
// the file) hands the session's recording so far to the hall, which sends it
// on a thread of its own.
class HallSender : public Host {
  public:
    HallSender(Host& window, HallClient& hall, std::filesystem::path recording)
        : window_(window), hall_(hall), recording_(std::move(recording)) {}
    std::uint64_t now() override { return window_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        if (gameEnded) {
            gameEnded = false;
            const FileBytes read = readFileBytes(recording_, maxRecordingFileSize);
            if (read.status == FileBytes::Status::read) hall_.send(read.bytes);
        }
        window_.waitUntil(deadline, wakeOnKey);
    }
    void playOut() override { window_.playOut(); }
    void recordNotSaved(std::string_view reason) override { window_.recordNotSaved(reason); }
    bool waitAside(std::chrono::milliseconds wait) override { return window_.waitAside(wait); }
    void recordWaits(bool waiting) override { window_.recordWaits(waiting); }
    void recordSavedUnlocked(std::string_view reason) override {
        window_.recordSavedUnlocked(reason);
    }
    bool gameEnded = false;

  private:
    Host& window_;
    HallClient& hall_;
    std::filesystem::path recording_;
};

// The front end, and the clocks that watch it: the recorder's or the replayer's.
struct Hosts {
    RememberedSettings settings;
    std::shared_ptr<HallClient> hall; // the window's hall of fame, when it has one
    std::string hallUrl;              // as its claims are kept
    std::unique_ptr<Host> frontEnd;
    HeadlessHost* headless = nullptr;
    HostCore* window = nullptr;
    std::unique_ptr<KeyReplayer> replayer;
};

// A claim the hall has just given the player's name, written to the
// settings file at once: the hall shows it only this once. False when it
// could not be kept (said on stderr, the token never).
bool keepNewClaim(Hosts& hosts) {
    const std::string claim = hosts.hall->takeNewClaim();
    if (claim.empty()) return true;
    RememberedSettings& remembered = hosts.settings;
    keepHallClaim(remembered.otherLines, hosts.hallUrl, hallName(), claim);
    std::string why = "the settings file could not be read at the start";
    if (!remembered.leaveAlone &&
        saveSettings(remembered.file, remembered.loaded, why, remembered.otherLines))
        return true;
    complain("the hall's claim to the name " + hallName() +
             " cannot be kept in the settings file " + quoted(remembered.file) + ": " + why +
             "; the next game under it will be refused");
    return false;
}

void makeHosts(const Options& options, Pc& pc, Inputs& inputs, Outputs& outputs,
               const WindowHostFactory& makeWindowHost, Hosts& hosts) {
    if (options.headless) {
        HeadlessConfig config;
        config.script = std::move(inputs.script);
        config.untilTick = options.untilTick;
        // The WAV file is opened once the start can no longer be refused.
        if (!options.wavFile.empty())
            config.soundOut = [&outputs](std::span<const std::int16_t> samples) {
                if (!outputs.wav) return true;
                outputs.wav->append(samples.data(), samples.size());
                return !outputs.wav->failed(); // a file given up takes no more sound
            };
        config.loudness = options.window.mute ? 0.0f : speakerLoudness(options.window.volume);
        catchStopSignals();
        auto headless = std::make_unique<HeadlessHost>(pc, std::move(config));
        hosts.headless = headless.get();
        hosts.frontEnd = std::move(headless);
    } else {
        try {
            const WindowSettings settings = windowSettings(options, hosts.settings);
            std::unique_ptr<HostCore> window =
                makeWindowHost(pc, settings, WindowIcon{drawIcon(windowIconSize), windowIconSize});
            hosts.window = window.get();
            hosts.frontEnd = std::move(window);
            // A replay is nobody's new game: only a game played here goes to the hall.
            if (!settings.hall.empty() && !inputs.recording) {
                hosts.hallUrl = settings.hall;
                while (hosts.hallUrl.size() > 1 && hosts.hallUrl.back() == '/')
                    hosts.hallUrl.pop_back();
                hosts.hall = std::make_shared<HallClient>(
                    settings.hall, hallName(),
                    hallClaimIn(hosts.settings.otherLines, hosts.hallUrl, hallName()));
                hosts.window->platform().showNoticesFrom([&hosts] {
                    // A claim comes with its submission's lines.
                    std::vector<std::string> lines = hosts.hall->takeNotice();
                    if (!lines.empty() && !keepNewClaim(hosts))
                        lines.emplace_back("ITS CLAIM TO THE NAME IS LOST");
                    return lines;
                });
            }
        } catch (const std::exception& e) {
            throw StartRefused{1, std::string(e.what()) + " (try --headless)"};
        }
    }
    if (inputs.recording)
        hosts.replayer =
            std::make_unique<KeyReplayer>(pc, *hosts.frontEnd, std::move(*inputs.recording));
}

// Turns a 0 status into 1 when a file could not be written, with one line.
struct Failures {
    int status;
    void operator()(const std::string& message) {
        complain(message);
        if (status == 0) status = 1;
    }
};

// Closes the trace file, whose last line the session wrote.
void closeTrace(const Options& options, Outputs& outputs, Failures& failed) {
    if (!outputs.trace) return;
    if (!outputs.traceFile->commit())
        failed("cannot write the trace file " + quoted(options.traceFile) + ": " +
               outputs.traceFile->error());
}

// The files made when the program ends: the picture and the sound.
void writeFinalFiles(const Options& options, Pc& pc, Outputs& outputs, const Hosts& hosts,
                     Failures& failed) {
    std::string why;
    if (!options.screenshotFile.empty() &&
        !writePng(options.screenshotFile, renderRgb(pc.screen), &why))
        failed("cannot write \"" + options.screenshotFile.string() + "\": " + why);
    if (outputs.wav && !outputs.wav->finish())
        failed("cannot write \"" + options.wavFile.string() + "\": " + outputs.wav->error());
    if (hosts.headless && hosts.headless->failedShots() > 0 && failed.status == 0)
        failed.status = 1; // each said so when it happened
}

// Where the game finds its pictures and keeps its record, and the skill given.
// Without its pictures the game still plays: said in one line, and in the
// window too (a desktop launch shows no terminal).
GameSettings gameSettings(const Options& options, const Hosts& hosts) {
    GameSettings settings;
    const std::vector<fs::path> folders = assetFolders(options);
    settings.assetsDir = findAssets(folders);
    if (!hasAnyShape(settings.assetsDir)) {
        // Named as the system writes folders (backslashes on Windows).
        std::vector<std::string> shown;
        std::string list;
        for (const fs::path& dir : folders) {
            const fs::path named = fs::path(dir).make_preferred();
            shown.push_back(os::shownPath(named));
            if (!list.empty()) list += &dir == &folders.back() ? " or " : ", ";
            list += os::utf8Of(named);
        }
        complain("no shape files in " + list + ": plays without pictures");
        if (hosts.window != nullptr) hosts.window->platform().showNoShapes(shown);
    }
    settings.dataDir = findDataDir(options);
    // Only the default folder takes an older record from the current one.
    if (!options.dataDir.empty()) settings.legacyScoreDir.clear();
    settings.skillAnswer = options.skill;
    return settings;
}

// The window's size, fullscreen, volume and mute, when the player changed them.
void saveWindowSettings(const Hosts& hosts) {
    if (hosts.window == nullptr || hosts.settings.file.empty() || hosts.settings.leaveAlone) return;
    const std::optional<WindowSettings> left = hosts.window->platform().settings();
    if (!left || rememberedAlike(*left, hosts.settings.loaded)) return;
    if (std::string why; !saveSettings(hosts.settings.file, *left, why, hosts.settings.otherLines))
        complain("cannot write the settings file " + quoted(hosts.settings.file) + ": " + why);
}

} // namespace

int runProgram(const Options& options, const WindowHostFactory& makeWindowHost) {
    os::ignoreBrokenPipes();
    Pc pc;
    Outputs outputs;
    Hosts hosts;
    try {
        checkOptions(options);
        Inputs inputs = openInputs(options);
        checkWavLength(options, inputs, HeadlessConfig{}.sampleRate);
        checkFilesDiffer(options, inputs);
        checkOutputs(options);
        // The window first: a start it refuses leaves every output untouched.
        makeHosts(options, pc, inputs, outputs, makeWindowHost, hosts);
        openOutputs(options, pc, outputs, hosts.hall != nullptr);
    } catch (const StartRefused& refused) {
        complain(refused.message);
        return refused.status;
    }

    std::optional<HallSender> hallSender;
    SessionLogs logs{outputs.trace.get(), outputs.recorder.get(), hosts.replayer.get(), {}};
    if (hosts.hall && outputs.recorder) {
        hallSender.emplace(*hosts.frontEnd, *hosts.hall, outputs.recordingFile);
        logs.gameEnded = [&hallSender](const GameResult&) { hallSender->gameEnded = true; };
    }
    const SessionEnd end =
        runSession(pc, hallSender ? static_cast<Host&>(*hallSender) : *hosts.frontEnd,
                   gameSettings(options, hosts), logs);
    if (!end.mismatch.empty())
        complain("the game no longer follows " + options.replayFile.string() + ": " + end.mismatch);
    if (end.recordingFailed && !outputs.ownRecording)
        complain("cannot write the recording " + quoted(options.recordFile) + ": " +
                 outputs.recorder->error());
    if (outputs.ownRecording) {
        outputs.recorder.reset();
        std::error_code ignored;
        std::filesystem::remove(outputs.recordingFile, ignored);
    }
    if (hosts.hall) {
        hosts.hall->finish();
        keepNewClaim(hosts);
    }
    Failures failed{end.status};
    closeTrace(options, outputs, failed);
    writeFinalFiles(options, pc, outputs, hosts, failed);
    saveWindowSettings(hosts);
    return failed.status;
}

} // namespace glyph
