// SPDX-License-Identifier: MIT
#include "app/options.h"

#include "app/hall_client.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <string>
#include <utility>

#include "os/os.h"
#include "os/shown_text.h"
#include "pc/host.h"

namespace glyph {

namespace {

// Turns the command line's words into a ParsedCommandLine, or into one line on the error stream
// and exit code 2. CLI11 does the first pass: each option is tied to a field of the Options being
// filled, with range and existence checks run during the parse. What CLI11 can't judge is checked
// afterwards, in order: empty output names, the hall's address, the tick of --until, and options
// that need --headless. The first refusal ends the work, so one mistake is told at a time. A
// caller must look at run before it uses the options.
constexpr std::uint64_t maxUntilTick = maxClockUnits / unitsPerTick;

// --until takes a tick count: digits only, so that "-1" or "" is refused
// instead of read as a huge number or as none.
std::optional<std::uint64_t> untilTickOf(const std::string& text) {
    std::uint64_t tick = 0;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that is no digit and reports a number too large for
    // 64 bits as an error. "12x" gives tick 12 with stop at the x, short of end, so it is refused
    // rather than cut to 12.
    const auto [stop, error] = std::from_chars(text.data(), end, tick);
    // The limit was rounded down when divided, so an accepted tick times unitsPerTick never
    // exceeds maxClockUnits.
    if (text.empty() || text[0] == '+' || text[0] == '-' || stop != end || error != std::errc{} ||
        tick > maxUntilTick)
        return std::nullopt;
    return tick;
}

// CLI::ExistingFile and CLI::ExistingDirectory with the same words, the name
// read as UTF-8 (theirs would take it in the narrow conversion, which on
// Windows is a byte to a character).
CLI::Validator existing(bool folder) {
    return CLI::Validator(
        [folder](std::string& name) {
            // With an error_code, status() reports a failed lookup here instead of throwing. It
            // follows links, so a link to a folder counts as a folder.
            std::error_code error;
            const std::filesystem::file_type type =
                std::filesystem::status(os::pathFromUtf8(name), error).type();
            const bool missing = error || type == std::filesystem::file_type::none ||
                                 type == std::filesystem::file_type::not_found;
            const bool isFolder = type == std::filesystem::file_type::directory;
            if (folder && missing) return "Directory does not exist: " + name;
            if (folder && !isFolder) return "Directory is actually a file: " + name;
            if (!folder && missing) return "File does not exist: " + name;
            if (!folder && isFolder) return "File is actually a directory: " + name;
            // CLI11 takes an empty string from a validator as acceptance and other text as the
            // error to show. With folder false, whatever exists and is no folder passes, a device
            // or a pipe too.
            return std::string();
        },
        ""); // the option's own value name says what it takes
}

// CLI11's "The following arguments were not expected: 1 -s" (in the reversed
// order it was handed the words) said as the word that is no option, with
// the options a short one may have meant: every option but -h is long.
std::string unexpectedWords(const CLI::App& app, const std::vector<std::string>& words) {
    // A word with a dash wins over plain ones, as a plain word may be just the value left behind
    // by an unknown option: from "1" and "-s", in either order, "-s" is named. With several dashed
    // words the last in the list is taken.
    std::string word = words.empty() ? std::string() : words.back();
    for (const std::string& w : words)
        if (w.starts_with('-')) word = w;
    if (!word.starts_with('-')) return "\"" + word + "\" is not an option (options begin with --)";
    std::string said = word + " is not an option";
    // Looks for long names that begin with the letter after the single dash. The size test keeps a
    // lone "-" from being read past its end. For "-s" the answer reads "-s is not an option (did
    // you mean --screenshot, --skill or --scale?)"; with no match the bracket is neither opened
    // nor closed.
    if (word.size() >= 2 && word[1] != '-') {
        std::vector<std::string> meant;
        for (const CLI::Option* option : app.get_options())
            for (const std::string& name : option->get_lnames())
                if (name.starts_with(word[1])) meant.push_back("--" + name);
        for (std::size_t i = 0; i < meant.size(); ++i)
            said += (i == 0 ? " (did you mean " : i + 1 == meant.size() ? " or " : ", ") + meant[i];
        if (!meant.empty()) said += "?)";
    }
    return said;
}

} // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                   std::ostream& err) {
    ParsedCommandLine parsed;
    // The options below write through this reference during the parse, so a field whose option is
    // not given keeps its default.
    Options& o = parsed.options;
    CLI::App app{"GLYPH-LEAPS: jump the archaeologist over the pyramid, fill every block, "
                 "and keep clear of the ghost and the cobra.",
                 "glyph-leaps"};
    app.set_version_flag("--version", std::string("glyph-leaps ") + GLYPH_VERSION);
    app.add_flag("--headless", o.headless,
                 "Run without a window or sound device, on a virtual clock");
    // Names are the command line's UTF-8, made paths by pathFromUtf8.
    const auto pathOption = [&app](const char* name, std::filesystem::path& file,
                                   const char* about) {
        // The inner lambda runs only in app.parse(), long after pathOption has returned. Its
        // reference stays good because it names a field of parsed.options, not a local of the
        // helper.
        return app.add_option_function<std::string>(
            name, [&file](const std::string& text) { file = os::pathFromUtf8(text); }, about);
    };
    // Files that are read must exist already, so they carry the existing() check; names to be
    // written don't, as they may be new.
    pathOption("--keys", o.keysFile, "Scripted keys (headless)")
        ->type_name("FILE")
        ->check(existing(false));
    pathOption("--screenshot", o.screenshotFile, "Write the picture as PNG when the program ends")
        ->type_name("FILE.png");
    pathOption("--wav", o.wavFile, "Write the speaker's sound as a WAV file (headless)")
        ->type_name("FILE.wav");
    pathOption("--trace", o.traceFile, "Write a JSON-lines trace of the game")->type_name("FILE");
    // Kept as text through the parse and converted by untilTickOf afterwards, so the refusal can
    // quote what was typed.
    std::string untilText;
    CLI::Option* until =
        app.add_option("--until", untilText, "End a headless run when the clock reaches this tick")
            ->type_name("TICK");
    // The ranges are the validators' and the texts' both: the value's name
    // alone shows.
    app.add_option("--skill", o.skill, "Answer the skill question: 1 Master, 2 Expert, 3 Beginner")
        ->type_name("N")
        ->check(CLI::Range(1, 3).description(""));
    pathOption("--assets", o.assetsDir, "Folder holding the shape files GSHP1.BAS ... GSHP6.BAS")
        ->type_name("DIR")
        ->check(existing(true));
    pathOption("--data-dir", o.dataDir, "Folder for the high-score file SCORE.DAT")
        ->type_name("DIR");
    app.add_option("--scale", o.window.scale, "Window size as a multiple of 320 x 240, 1 to 16")
        ->type_name("N")
        ->check(CLI::Range(1, 16).description(""));
    app.add_flag("--fullscreen", o.window.fullscreen, "Start in fullscreen");
    app.add_option("--volume", o.window.volume,
                   "Sound volume, 0 to 100 (default " + std::to_string(defaultVolume) +
                       "; 100 is as loud as it goes without clipping)")
        ->type_name("N")
        ->check(CLI::Range(0, 100).description(""));
    app.add_flag("--mute", o.window.mute, "Start with the sound muted (a WAV file stays silent)");
    app.add_option("--hall", o.window.hall,
                   "Send each game of the window to this hall of fame (http://HOST:PORT), "
                   "remembered; --hall off stops it")
        ->type_name("URL");
    app.add_option("--renderer", o.window.renderer,
                   "What draws the window: auto (the GPU, or SDL's software renderer where the "
                   "GPU's is one in software), software or gpu; remembered")
        ->type_name("WHICH")
        ->check(CLI::IsMember({"auto", "software", "gpu"}).description(""));
    pathOption("--record", o.recordFile, "Record every keyboard read into a file")
        ->type_name("FILE");
    pathOption("--replay", o.replayFile, "Answer every keyboard read from a recording")
        ->type_name("FILE")
        ->check(existing(false));

    // CLI11 takes words off the back of the vector it is given, so they go in reversed. This form
    // of parse expects no program name among them.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Help and version are answers, not errors: they go to out, and exitCode stays 0. Like the
        // extras error, they derive from ParseError, so their handlers must stand before that
        // general one.
        out << app.help();
        parsed.run = false;
        return parsed;
    } catch (const CLI::CallForVersion&) {
        out << app.version() << '\n';
        parsed.run = false;
        return parsed;
    } catch (const CLI::ExtrasError&) {
        err << "glyph-leaps: " << os::shownText(unexpectedWords(app, app.remaining()))
            << "; see glyph-leaps --help\n";
        parsed.run = false;
        parsed.exitCode = 2;
        return parsed;
    } catch (const CLI::ParseError& e) {
        err << "glyph-leaps: " << os::shownText(e.what()) << "; see glyph-leaps --help\n";
        parsed.run = false;
        parsed.exitCode = 2;
        return parsed;
    }
    // An empty name would quietly mean no file at all.
    const std::pair<const char*, const std::filesystem::path*> named[] = {
        {"--screenshot", &o.screenshotFile},
        {"--trace", &o.traceFile},
        {"--wav", &o.wavFile},
        {"--record", &o.recordFile},
        {"--data-dir", &o.dataDir}};
    // --keys, --replay and --assets are not in the list, as their check has already asked for
    // something that exists.
    for (const auto& [name, file] : named) {
        if (app.count(name) == 0 || !file->empty()) continue;
        err << "glyph-leaps: " << name << " needs a name, not \"\"; see glyph-leaps --help\n";
        parsed.run = false;
        parsed.exitCode = 2;
        return parsed;
    }
    // Filled by position, so the order must match the fields of WindowGiven; all are bools, and a
    // swap would still compile. Counting uses of the option, not comparing values, lets a value
    // equal to the default still win over the remembered one.
    o.given = {app.count("--scale") > 0,  app.count("--fullscreen") > 0,
               app.count("--volume") > 0, app.count("--mute") > 0,
               app.count("--hall") > 0,   app.count("--renderer") > 0};
    // The word becomes an empty address, while given.hall stays true: that tells "off" apart from
    // an option not given at all.
    if (o.window.hall == "off") o.window.hall.clear();
    if (!o.window.hall.empty()) {
        // hallUrlRefusal returns the reason for a refusal, and an empty string when the address
        // will do.
        if (const std::string why = hallUrlRefusal(o.window.hall); !why.empty()) {
            err << "glyph-leaps: " << os::shownText(why) << "; see glyph-leaps --help\n";
            parsed.run = false;
            parsed.exitCode = 2;
            return parsed;
        }
    }
    // Asks whether the option was used, not whether its text is empty, so --until "" reaches the
    // refusal. Without the option, untilTick stays empty.
    if (until->count() > 0) {
        o.untilTick = untilTickOf(untilText);
        if (!o.untilTick) {
            // At most 40 bytes of the text are quoted, with "..." only when more followed.
            err << "glyph-leaps: --until needs a tick count from 0 to " << maxUntilTick
                << ", not \"" << untilText.substr(0, 40) << (untilText.size() > 40 ? "..." : "")
                << "\"; see glyph-leaps --help\n";
            parsed.run = false;
            parsed.exitCode = 2;
            return parsed;
        }
    }
    // The window plays its keys from the keyboard and its sound on the
    // sound device; these would be ignored there.
    const std::pair<bool, const char*> headlessOnly[] = {{bool(o.untilTick), "--until"},
                                                         {!o.keysFile.empty(), "--keys"},
                                                         {!o.wavFile.empty(), "--wav"}};
    for (const auto& [given, name] : headlessOnly) {
        // The test for --until is whether untilTick holds a value, so --until 0 counts as given.
        // With several such options only the first in the list is named.
        if (o.headless || !given) continue;
        err << "glyph-leaps: " << name << " needs --headless; see glyph-leaps --help\n";
        parsed.run = false;
        parsed.exitCode = 2;
        break;
    }
    return parsed;
}

} // namespace glyph
