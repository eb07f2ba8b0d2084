// SPDX-License-Identifier: MIT
// GLYPH-LEAPS as a libretro core: RetroArch's entry points over one session
// of the game (libretro_session.h). libretro calls a core's functions without
// a context, so the core's state is this file's one object.
#include <dlfcn.h>
#include <libretro.h>

#include <array>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/libretro/libretro_input.h"
#include "frontends/libretro/libretro_session.h"
#include "pc/sound/speaker.h"
#include "pc/trace.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;
using glyph::CoreInput;

// This one rate goes both to the front end in retro_get_system_av_info and to the session in
// core.start.sampleRate. If the two differed, the samples made per frame would no longer fit the
// pace at which they are played.
constexpr unsigned sampleRate = 48000;
constexpr unsigned screenWidth = 320;
constexpr unsigned screenHeight = 200;
// Declared as the greatest width, so that present can go from 320 to 640 pixels in mid-game
// without new AV information.
constexpr unsigned widestScreen = 640; // the 80-column text screen at the end

// The callbacks outlive retro_deinit. What the front end grants (xrgb8888, canDupe, padBitmask) is
// asked again at each retro_load_game. The rest belongs to the running game or is a buffer reused
// from frame to frame.
struct Core {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audioBatch = nullptr;
    retro_input_poll_t inputPoll = nullptr;
    retro_input_state_t inputState = nullptr;
    retro_log_printf_t log = nullptr;

    // When false, present converts each picture to RGB565 before sending it.
    bool xrgb8888 = false;
    bool canDupe = false;
    bool padBitmask = false; // the RetroPad's buttons read in one call
    // Keeps retro_run from asking for the shutdown again in the frames that still run after the
    // game has ended.
    bool shutdownAsked = false;
    // Null before a game is loaded, after it is unloaded and while the shape files are missing, so
    // the entry points test it before use.
    std::unique_ptr<glyph::CoreSession> session;
    // Kept after the session is made, because retro_unserialize builds the loaded session from the
    // same settings.
    glyph::SessionStart start;
    // Doubles as a flag: while it is not empty, retro_run shows missingPicture and retro_reset
    // does nothing.
    std::string missingAssets; // when the shape files were not found: what to say
    glyph::RgbImage missingPicture;
    std::vector<std::uint32_t> frame;
    std::vector<std::uint16_t> frame565;
    std::vector<std::int16_t> stereo;
    // Filled by keyboardEvent and then readPad, handed to runFrame and emptied once per retro_run.
    std::vector<CoreInput> events;
    // The buttons and axes as last read: readPad makes events only from differences to these.
    std::array<bool, glyph::retroPadButtons> buttons{};
    std::array<int, 2> axes{};
    // True once a frame of this game has gone out, since a repeat needs an earlier frame to
    // repeat. Loading and resetting clear it.
    bool framePresented = false;
    // The last frame's size: a repeat (a NULL frame) names it again.
    unsigned frameWidth = 0, frameHeight = 0;
    std::size_t framePitch = 0;
    // Our test host's: a trace of the session into a file.
    std::string tracePath;
    std::ofstream traceOut;
    std::unique_ptr<glyph::Trace> trace;
};
Core core;

// The text is an argument of "%s", not the format itself, so a per cent sign in a path or message
// does no harm. Without a log callback the line is dropped.
void logLine(retro_log_level level, const std::string& text) {
    if (core.log) core.log(level, "%s\n", text.c_str());
}

void showMessage(const std::string& text) {
    logLine(RETRO_LOG_WARN, text);
    // The second field is how long the message stays up, counted in frames and not in
    // milliseconds.
    retro_message message{text.c_str(), 300};
    if (core.environment) core.environment(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

// Gives null when there is no environment callback, when the front end refuses the request or when
// it has no value. Callers must test for that. The string belongs to the front end, so it is used
// at once and not kept.
const char* variable(const char* key) {
    retro_variable v{key, nullptr};
    if (core.environment && core.environment(RETRO_ENVIRONMENT_GET_VARIABLE, &v)) return v.value;
    return nullptr;
}

// "off" wins over the volume: with the sound off and the volume at 80 the result is 0. A missing
// sound option counts as on, and a missing volume as defaultVolume.
float loudnessFromOptions() {
    const char* sound = variable("glyph_leaps_sound");
    if (sound && std::strcmp(sound, "off") == 0) return 0;
    const char* volume = variable("glyph_leaps_volume");
    return glyph::speakerLoudness(volume ? std::atoi(volume) : glyph::defaultVolume);
}

// Only the terminating entry: the options are shown without categories.
retro_core_option_v2_category optionCategories[] = {{nullptr, nullptr, nullptr}};

// The keys and values must stay the same as the strings that newSession and loudnessFromOptions
// compare with. A null label shows the value itself, the last field is the default, and an entry
// of nulls ends each value list and the whole table.
retro_core_option_v2_definition optionDefinitions[] = {
    {"glyph_leaps_monitor",
     "Monitor",
     nullptr,
     "The answer to the game's first question, or the question asked. Takes effect at the next "
     "start of the game.",
     nullptr,
     nullptr,
     {{"ask", "Asked"}, {"colour", "Colour"}, {"bw", "Black and white"}, {nullptr, nullptr}},
     "ask"},
    {"glyph_leaps_skill",
     "Skill",
     nullptr,
     "The answer to the skill question, or the question asked. Takes effect at the next start of "
     "the game.",
     nullptr,
     nullptr,
     {{"ask", "Asked"}, {"1", "Master"}, {"2", "Expert"}, {"3", "Beginner"}, {nullptr, nullptr}},
     "ask"},
    {"glyph_leaps_sound",
     "Sound",
     nullptr,
     "The speaker's sound, or silence.",
     nullptr,
     nullptr,
     {{"on", "On"}, {"off", "Off"}, {nullptr, nullptr}},
     "on"},
    {"glyph_leaps_volume",
     "Volume",
     nullptr,
     "How loud the speaker plays, in per cent.",
     nullptr,
     nullptr,
     {{"10", nullptr},
      {"20", nullptr},
      {"30", nullptr},
      {"40", nullptr},
      {"50", nullptr},
      {"60", nullptr},
      {"70", nullptr},
      {"80", nullptr},
      {"90", nullptr},
      {"100", nullptr},
      {nullptr, nullptr}},
     "50"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

retro_core_options_v2 options{optionCategories, optionDefinitions};

// What each RetroPad button does, for RetroArch's remap screen.
retro_input_descriptor inputDescriptors[] = {
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP,
     "Jump right and up (with Left: up-left)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT,
     "Jump right and down (with Up: up-right)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN,
     "Jump left and down (with Right: down-right)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT,
     "Jump left and up (with Down: down-left)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Yes (Y)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "No (N)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "Colour monitor (C)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "Beginner (3)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, "Master (1)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "Expert (2)"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Enter"},
    {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Esc"},
    {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X,
     "Jump (stick left/right)"},
    {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y,
     "Jump (stick up/down)"},
    {0, 0, 0, 0, nullptr},
};

// `which` is the environment command that asks for a folder. A refusal, a null and an empty path
// all become nullopt, so callers have one case to handle.
std::optional<fs::path> directory(unsigned which) {
    const char* dir = nullptr;
    if (core.environment && core.environment(which, &dir) && dir && *dir) return fs::path(dir);
    return std::nullopt;
}

// The folder this core was loaded from.
std::optional<fs::path> coreFolder() {
    // dladdr finds the library that holds a given address. Any function of this library would
    // serve, and retro_init is one.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&retro_init), &info) == 0 || !info.dli_fname)
        return std::nullopt;
    // The loader may report the path as it was given, which can be relative, so it is made
    // absolute before its folder is taken.
    return fs::absolute(fs::path(info.dli_fname)).parent_path();
}

bool hasShapeFiles(const fs::path& folder) {
    // With an error code, is_regular_file answers false for a folder that can't be read instead of
    // throwing, and the search goes on to the next one.
    std::error_code error;
    // All six files are needed, GSHP1.BAS to GSHP6.BAS: a folder with five of them is passed over.
    for (int n = 1; n <= 6; ++n)
        if (!fs::is_regular_file(folder / ("GSHP" + std::to_string(n) + ".BAS"), error))
            return false;
    return true;
}

// The shape files beside the core (a build tree has them in assets/), in
// RetroArch's system folder, or where the game's package puts them.
std::optional<fs::path> findAssets(std::vector<fs::path>& looked) {
    // The order of the pushes is the order of preference. `looked` is filled in full before the
    // search, so that on failure the caller can show every folder tried.
    if (const auto folder = coreFolder()) {
        looked.push_back(*folder);
        looked.push_back(*folder / "assets");
        // lexically_normal folds ".." away without touching the disk (/a/b/../c becomes /a/c),
        // which keeps the path short in the missing-files picture.
        looked.push_back((*folder / GLYPH_LIBRETRO_TO_DATA).lexically_normal());
    }
    if (const auto system = directory(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY)) {
        looked.push_back(*system / "glyph-leaps");
        looked.push_back(*system);
    }
    looked.emplace_back(GLYPH_INSTALL_DATADIR);
    for (const fs::path& folder : looked)
        if (hasShapeFiles(folder)) return folder;
    return std::nullopt;
}

// The picture that says the shape files are missing, on the PC's own screen.
glyph::RgbImage missingAssetsPicture(const std::vector<fs::path>& looked) {
    glyph::Screen screen;
    screen.setTextMode(40);
    screen.locate(2, 2);
    screen.printText("GLYPH-LEAPS cannot start: its shape", true);
    screen.printText(" files GSHP1.BAS - GSHP6.BAS are not in", true);
    screen.printText(" RetroArch's system folder, nor beside", true);
    screen.printText(" the core. Looked in:", true);
    for (const fs::path& folder : looked) {
        std::string text = folder.string();
        // A line has 40 columns. A long path keeps its last 35 characters, the telling end, behind
        // "...": 38 in all, and 39 with the leading space.
        if (text.size() > 38) text = "..." + text.substr(text.size() - 35);
        screen.printText(" " + text, true);
    }
    return glyph::renderRgb(screen);
}

// Reads the options anew, which is why the monitor and skill answers change only at a start.
// assetsDir and dataDir must already be set in core.start. An old session still held would be
// replaced without keepRecord, so retro_reset calls endSession first.
void newSession() {
    core.start.loudness = loudnessFromOptions();
    core.start.trace = core.trace.get();
    const char* monitor = variable("glyph_leaps_monitor");
    // 0 gives no answer in advance: the session presses a key for the monitor question only when
    // this is not 0.
    core.start.monitorAnswer = monitor && std::strcmp(monitor, "colour") == 0 ? 'C'
                               : monitor && std::strcmp(monitor, "bw") == 0   ? 'B'
                                                                              : 0;
    const char* skill = variable("glyph_leaps_skill");
    core.start.settings.skillAnswer = std::nullopt;
    // Accepts exactly one digit from 1 to 3: "2" gives 2, while "ask" and "12" leave the skill
    // unset and the question is asked.
    if (skill && skill[0] >= '1' && skill[0] <= '3' && skill[1] == 0)
        core.start.settings.skillAnswer = skill[0] - '0';
    // Unset, it makes the new session read the score file as it is now, with any record the last
    // game saved.
    core.start.settings.scoreFileAtStart = std::nullopt;
    core.session = std::make_unique<glyph::CoreSession>(core.start);
}

// The record must be kept before the reset, which ends the game's thread and joins it. Without a
// session it does nothing, so unload and deinit may both call it.
void endSession() {
    if (!core.session) return;
    core.session->keepRecord();
    core.session.reset();
}

// Only queues the event: the game sees it when retro_run next hands the queue to runFrame.
void RETRO_CALLCONV keyboardEvent(bool down, unsigned keycode, uint32_t character,
                                  uint16_t modifiers) {
    const glyph::KeyPosition position = glyph::keyPositionOfRetroKey(keycode);
    // A key without a place is dropped before it reaches the queue, so it doesn't make readPad
    // take that frame's pad changes for typing either.
    if (position == glyph::keypos::unknown) return;
    CoreInput event;
    event.kind = down ? CoreInput::Kind::keyDown : CoreInput::Kind::keyUp;
    event.code = position;
    event.layout = glyph::layoutPressOfRetroKey(keycode, character);
    event.ctrlHeld = (modifiers & RETROKMOD_CTRL) != 0;
    core.events.push_back(event);
}

// The RetroPad's changes since the last frame, as the window's controller
// events. RetroArch maps the keyboard onto player 1's RetroPad by default:
// a change that comes with a keyboard event (`typed`) is that key again, and
// is left out, so that the Up key does not jump twice nor X type "XN".
void readPad(bool typed) {
    if (!core.inputState) return;
    // Bit n of the mask is the button with id n: a mask of 0x0009 means buttons 0 and 3, B and
    // Start, are down. Without the mask each button costs a call of its own.
    const auto mask =
        core.padBitmask
            ? unsigned(core.inputState(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK))
            : 0u;
    for (unsigned id = 0; id < glyph::retroPadButtons; ++id) {
        const bool down = core.padBitmask ? (mask & (1u << id)) != 0
                                          : core.inputState(0, RETRO_DEVICE_JOYPAD, 0, id) != 0;
        if (down == core.buttons[id]) continue;
        // Stored even when the change is left out as typed. Otherwise the held button would still
        // differ in the next frame and would be reported then.
        core.buttons[id] = down;
        if (typed) continue;
        // Ids without a counterpart, such as L2 and R2, give nullopt and make no event.
        if (const auto button = glyph::padButtonOfRetroPad(id))
            core.events.push_back({CoreInput::Kind::padButton, *button, down ? 1 : 0, {}, false});
    }
    for (unsigned axis = 0; axis < 2; ++axis) {
        const int value =
            core.inputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                            axis == 0 ? RETRO_DEVICE_ID_ANALOG_X : RETRO_DEVICE_ID_ANALOG_Y);
        // An axis makes an event only when its raw value moves, so a stick held still sends
        // nothing.
        if (value == core.axes[axis]) continue;
        core.axes[axis] = value;
        if (typed) continue;
        core.events.push_back({CoreInput::Kind::padAxis, int(axis), value, {}, false});
    }
}

// Allowed only if the front end takes NULL frames and a frame has gone out before; both callers
// test canDupe and framePresented first.
void repeatFrame() {
    core.video(nullptr, core.frameWidth, core.frameHeight, core.framePitch);
}

// Remembers size and pitch for repeatFrame and sends the picture in the agreed format. The rows
// lie without gaps, so the pitch in bytes is the width times the pixel size: for 320 pixels, 1280
// in XRGB8888 and 640 in RGB565.
void present(const glyph::RgbImage& image) {
    const auto width = unsigned(image.width);
    const auto height = unsigned(image.height);
    core.frameWidth = width;
    core.frameHeight = height;
    if (core.xrgb8888) {
        core.frame = image.pixels;
        core.framePitch = width * sizeof(std::uint32_t);
        core.video(core.frame.data(), width, height, core.framePitch);
        return;
    }
    core.frame565.resize(image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        // Keeps the top 5 bits of red, 6 of green and 5 of blue, each shifted to its place.
        // 0xAA5500 gives 0xA800 for red, 0x02A0 for green and 0 for blue, together 0xAAA0.
        core.frame565[i] =
            std::uint16_t(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x1F));
    }
    core.framePitch = width * sizeof(std::uint16_t);
    core.video(core.frame565.data(), width, height, core.framePitch);
}

void presentFrame() {
    if (!core.video) return;
    // takePictureChange clears the flag as it reads it, so a change must be presented here and
    // now.
    if (core.session && core.session->takePictureChange()) {
        present(core.session->picture());
        core.framePresented = true;
        return;
    }
    if (core.canDupe && core.framePresented) {
        repeatFrame();
        return;
    }
    // Reached when nothing changed but no repeat is possible: the same picture is sent again in
    // full. Before the game has drawn anything the picture is empty and no frame goes out.
    if (core.session && !core.session->picture().pixels.empty()) {
        present(core.session->picture());
        core.framePresented = true;
    }
}

void playFrameSound() {
    if (!core.audioBatch || !core.session) return;
    // Takes the samples out of the session, so each is played once at most.
    const std::vector<std::int16_t> mono = core.session->takeSamples();
    // The speaker is mono: each sample is written twice, for left and right.
    core.stereo.resize(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        core.stereo[2 * i] = core.stereo[2 * i + 1] = mono[i];
    std::size_t done = 0;
    // The callback counts in stereo frames and may take fewer than offered. If it takes 500 of
    // 800, the next call starts at element 1000 and offers 300. When it takes none the rest is
    // dropped, as waiting here would hold up the frame.
    while (done < mono.size()) {
        const std::size_t taken =
            core.audioBatch(core.stereo.data() + 2 * done, mono.size() - done);
        if (taken == 0) break;
        done += taken;
    }
}

} // namespace

extern "C" {

RETRO_API void retro_set_environment(retro_environment_t environment) {
    core.environment = environment;
    bool noGame = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    unsigned version = 0;
    // Below version 2 no options are announced. The readers of the options then treat a null as
    // sound on, default volume and both questions asked.
    if (environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2)
        environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options);
    retro_log_callback logging{};
    if (environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)) core.log = logging.log;
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t video) {
    core.video = video;
}
// Left empty because playFrameSound sends its samples in batches.
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t batch) {
    core.audioBatch = batch;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t poll) {
    core.inputPoll = poll;
}
RETRO_API void retro_set_input_state(retro_input_state_t state) {
    core.inputState = state;
}

RETRO_API void retro_init(void) {}

// The session is ended first, as assigning over it would destroy it without keeping its record.
RETRO_API void retro_deinit(void) {
    endSession();
    // A front end may load the core again without unloading the library:
    // it starts afresh but for the callbacks it has set.
    Core fresh;
    fresh.environment = core.environment;
    fresh.video = core.video;
    fresh.audioBatch = core.audioBatch;
    fresh.inputPoll = core.inputPoll;
    fresh.inputState = core.inputState;
    fresh.log = core.log;
    // The trace path isn't among the members carried over, so it must be set again before the next
    // load.
    core = std::move(fresh);
}

RETRO_API unsigned retro_api_version(void) {
    return RETRO_API_VERSION;
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
    *info = {};
    info->library_name = "GLYPH-LEAPS";
    info->library_version = GLYPH_VERSION;
    info->valid_extensions = "";
    info->need_fullpath = false;
    info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    *info = {};
    // The 320 by 200 picture fills a 4:3 screen, so its pixels are taller than wide, by 6 to 5.
    info->geometry = {screenWidth, screenHeight, widestScreen, screenHeight, 4.0f / 3.0f};
    info->timing = {double(glyph::coreFramesPerSecond), double(sampleRate)};
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset(void) {
    // There is no session to restart, and the folders are searched again only by retro_load_game.
    if (!core.missingAssets.empty()) return;
    endSession();
    // Without this a front end that takes repeats could be told to show the old game's last frame
    // before the new one has drawn.
    core.framePresented = false;
    newSession();
}

// The game info is ignored, since the core runs without content. What the front end can do is
// settled first, and then the shape files are looked for. Missing files still return true, so that
// retro_run can show the picture that says so.
RETRO_API bool retro_load_game(const retro_game_info*) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    // XRGB8888 is asked for first because it is the form the pictures already have. RGB565 is the
    // fallback.
    core.xrgb8888 = core.environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
    if (!core.xrgb8888) {
        format = RETRO_PIXEL_FORMAT_RGB565;
        core.environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
    }
    bool dupe = false;
    // Both the call and its answer must be true: a front end may know the question and still say
    // no.
    core.canDupe = core.environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &dupe) && dupe;
    core.padBitmask = core.environment(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
    // A state is the session's recording so far: it grows as the game goes.
    std::uint64_t quirks = RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE;
    core.environment(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
    core.environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, inputDescriptors);
    retro_keyboard_callback keyboard{keyboardEvent};
    core.environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    core.shutdownAsked = false;
    core.framePresented = false;
    // With everything taken as released, a button held down during the load counts as a press in
    // the first frame.
    core.buttons = {};
    core.axes = {};
    core.events.clear();

    std::vector<fs::path> looked;
    const std::optional<fs::path> assets = findAssets(looked);
    if (!assets) {
        core.missingAssets = "GLYPH-LEAPS: the shape files GSHP1.BAS - GSHP6.BAS are missing; "
                             "put them in RetroArch's system folder";
        showMessage(core.missingAssets);
        core.missingPicture = missingAssetsPicture(looked);
        return true;
    }
    // An earlier load may have failed: were its message left, retro_run would go on showing the
    // picture instead of the game.
    core.missingAssets.clear();
    glyph::GameSettings& settings = core.start.settings;
    settings.assetsDir = *assets;
    // SCORE.DAT in RetroArch's save folder, else in its system folder.
    settings.dataDir =
        directory(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY)
            .value_or(directory(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY).value_or(*assets));
    settings.legacyScoreDir.clear();
    core.start.sampleRate = int(sampleRate);
    // Opened once: a later load finds the trace still there and writes on into the same stream
    // instead of truncating the file.
    if (!core.tracePath.empty() && !core.trace) {
        core.traceOut.open(core.tracePath, std::ios::binary | std::ios::trunc);
        core.trace = std::make_unique<glyph::Trace>(core.traceOut);
    }
    newSession();
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    return false;
}

RETRO_API void retro_unload_game(void) {
    endSession();
}

RETRO_API unsigned retro_get_region(void) {
    return RETRO_REGION_NTSC;
}

// One frame: options, input, the game's turn, picture, sound, messages. The poll comes before
// readPad, which reads what was polled, and the picture and samples are taken only after runFrame
// has made them.
RETRO_API void retro_run(void) {
    bool updated = false;
    if (core.environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated &&
        core.session)
        core.session->setLoudness(loudnessFromOptions());
    if (core.inputPoll) core.inputPoll();
    if (!core.missingAssets.empty()) {
        if (core.canDupe && core.framePresented)
            repeatFrame();
        else if (core.video)
            present(core.missingPicture);
        core.framePresented = true;
        return;
    }
    if (!core.session) return;
    // Decided before readPad adds events of its own: at this point the queue can hold only
    // keyboard events.
    readPad(!core.events.empty());
    core.session->runFrame(core.events);
    core.events.clear();
    presentFrame();
    playFrameSound();
    for (const std::string& message : core.session->takeMessages()) showMessage(message);
    // The session stays after its end, and runFrame then gives silence until the front end unloads
    // the core.
    if (core.session->ended() && !core.shutdownAsked) {
        core.shutdownAsked = true;
        core.environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
}

RETRO_API size_t retro_serialize_size(void) {
    // Builds the whole state just to measure it, so the answer holds only until the game runs on.
    return core.session ? core.session->state().size() : 0;
}

RETRO_API bool retro_serialize(void* data, size_t size) {
    if (!core.session) return false;
    const std::vector<std::uint8_t> state = core.session->state();
    // The game may have grown past the size asked for earlier. Then nothing is written and the
    // save is refused.
    if (state.size() > size) return false;
    std::memcpy(data, state.data(), state.size());
    std::memset(static_cast<std::uint8_t*>(data) + state.size(), 0, size - state.size());
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    if (!core.session) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> state(bytes, bytes + size);
    // The loaded game is played again up to its saved frame before this returns, while the current
    // session still exists. A state that is refused therefore leaves the running game as it was.
    std::unique_ptr<glyph::CoreSession> loaded = glyph::CoreSession::load(core.start, state);
    if (!loaded) {
        showMessage("GLYPH-LEAPS: this state is not one of this game's, or another version's");
        return false;
    }
    // The game left behind keeps a new record it holds, as at a close.
    endSession();
    // No need to clear framePresented: on reaching its saved frame the loaded session marks its
    // picture as changed, so the next presentFrame sends it.
    core.session = std::move(loaded);
    return true;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API void* retro_get_memory_data(unsigned) {
    return nullptr;
}
RETRO_API size_t retro_get_memory_size(unsigned) {
    return 0;
}

// For our test host: the session's trace goes into this file (set before
// retro_load_game), and the recording so far is written out.
RETRO_API void glyph_leaps_trace_to(const char* path) {
    // A null path clears the setting, but a trace already open goes on, as the path is read only
    // in retro_load_game.
    core.tracePath = path ? path : "";
}
RETRO_API bool glyph_leaps_write_recording(const char* path) {
    if (!core.session || !path) return false;
    // recording() flushes the recorder first, so the bytes include the latest keys.
    const std::vector<std::uint8_t> bytes = core.session->recording();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that couldn't be opened leaves the stream failed, and so gives false here.
    return bool(out);
}

} // extern "C"
