// SPDX-License-Identifier: MIT
// A small libretro front end of the tests' own: it loads the core with
// dlopen, answers its environment calls, feeds it keys and RetroPad buttons
// frame by frame, and keeps the frames and samples it gives.
#pragma once

#include <dlfcn.h>
#include <libretro.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace glyph::test {

// Plays the front end's side of the libretro interface inside a test process. The constructor
// opens the core, looks up its entry points and hands over static callbacks; load() then starts
// the content, and each run() is one frame. During these calls the core calls back into
// environment(), video(), audioBatch() and inputState(), which find the host through current_,
// because libretro callbacks carry no user pointer. They read the options and held buttons from it
// and leave pictures, samples, messages and flags in public fields for a test to check.
class RetroHost {
  public:
    // What the front end offers is fixed here for the host's whole life: the callbacks answer from
    // this copy, and GET_VARIABLE_UPDATE reports no change.
    struct Options {
        std::filesystem::path saveDir;
        std::filesystem::path systemDir;
        std::map<std::string, std::string> variables;
        bool canDupe = true;
        bool xrgb8888 = true;
        bool bitmasks = false; // the RetroPad read in one call, as RetroArch offers
        std::string tracePath; // the core's trace, when not empty
    };

    // The order matters: current_ is set before the core gets a callback, since each callback goes
    // through it, and the environment callback is in place before init(), as libretro requires.
    // The trace is opened before load(), so that it can cover the game from its start.
    RetroHost(const std::filesystem::path& core, Options options) : options_(std::move(options)) {
        if (current_ != nullptr) throw std::logic_error("one RetroHost at a time");
        current_ = this;
        // RTLD_LOCAL and a fresh load each time: every host starts the core anew.
        handle_ = dlopen(core.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
        symbol(api.init, "retro_init");
        symbol(api.deinit, "retro_deinit");
        symbol(api.setEnvironment, "retro_set_environment");
        symbol(api.setVideo, "retro_set_video_refresh");
        symbol(api.setAudioBatch, "retro_set_audio_sample_batch");
        symbol(api.setInputPoll, "retro_set_input_poll");
        symbol(api.setInputState, "retro_set_input_state");
        symbol(api.systemInfo, "retro_get_system_info");
        symbol(api.avInfo, "retro_get_system_av_info");
        symbol(api.loadGame, "retro_load_game");
        symbol(api.unloadGame, "retro_unload_game");
        symbol(api.run, "retro_run");
        symbol(api.reset, "retro_reset");
        symbol(api.serializeSize, "retro_serialize_size");
        symbol(api.serialize, "retro_serialize");
        symbol(api.unserialize, "retro_unserialize");
        symbol(api.traceTo, "glyph_leaps_trace_to");
        symbol(api.writeRecording, "glyph_leaps_write_recording");
        api.setEnvironment(&RetroHost::environment);
        api.setVideo(&RetroHost::video);
        api.setAudioBatch(&RetroHost::audioBatch);
        api.setInputPoll([] {});
        api.setInputState(&RetroHost::inputState);
        api.init();
        if (!options_.tracePath.empty()) api.traceTo(options_.tracePath.c_str());
    }
    // Unloads only what is still loaded, then shuts the core down and closes the library. current_
    // is cleared last, because the core may still call back while it unloads or deinitialises.
    ~RetroHost() {
        if (loaded_) api.unloadGame();
        api.deinit();
        dlclose(handle_);
        current_ = nullptr;
    }
    RetroHost(const RetroHost&) = delete;
    RetroHost& operator=(const RetroHost&) = delete;

    // A null game starts the core without content, which a core announces with
    // SET_SUPPORT_NO_GAME.
    bool load() {
        loaded_ = api.loadGame(nullptr);
        return loaded_;
    }
    // Clearing loaded_ keeps the destructor from unloading a second time. A test can so close the
    // game and look at the saved files while the host still exists.
    void unload() {
        api.unloadGame();
        loaded_ = false;
    }

    // One frame with these RetroPad buttons held (RETRO_DEVICE_ID_JOYPAD_*).
    void run(std::initializer_list<unsigned> held = {}) {
        // Buttons do not carry over: one held for two frames must be named in both calls. Ids have
        // to be below 16, the size of pad_.
        pad_ = {};
        for (unsigned id : held) pad_[id] = true;
        frameGiven_ = false;
        api.run();
        ++frames;
    }
    void runFrames(int count) {
        for (int i = 0; i < count; ++i) run();
    }
    // A key pressed in this frame and let go in the next (RETROK_*).
    void tap(unsigned keycode, std::uint32_t character = 0) {
        key(true, keycode, character);
        run();
        key(false, keycode, 0);
        run();
    }
    // Goes straight to the core's callback, outside api.run(), so the core has the event before
    // the next frame. Nothing happens until the core has registered a callback.
    void key(bool down, unsigned keycode, std::uint32_t character = 0) {
        if (keyboard_) keyboard_(down, keycode, character, 0);
    }
    // Letters by their keys (the game keeps Caps Lock on), digits and spaces.
    void type(const std::string& text) {
        for (char c : text) {
            // RETROK codes for letters are the lower-case ASCII values, so 'A' is sent as keycode
            // 97 with character 65. Other characters serve as their own keycode. Each one takes
            // two frames, through tap().
            const bool upper = c >= 'A' && c <= 'Z';
            tap(upper ? unsigned(c - 'A' + 'a') : unsigned(c), std::uint32_t(c));
        }
    }

    // An empty result means that the core refused to save.
    std::vector<std::uint8_t> serialize() {
        std::vector<std::uint8_t> state(api.serializeSize());
        if (!api.serialize(state.data(), state.size())) state.clear();
        return state;
    }
    bool unserialize(const std::vector<std::uint8_t>& state) {
        return api.unserialize(state.data(), state.size());
    }

    struct Api {
        void (*init)();
        void (*deinit)();
        void (*setEnvironment)(retro_environment_t);
        void (*setVideo)(retro_video_refresh_t);
        void (*setAudioBatch)(retro_audio_sample_batch_t);
        void (*setInputPoll)(retro_input_poll_t);
        void (*setInputState)(retro_input_state_t);
        void (*systemInfo)(retro_system_info*);
        void (*avInfo)(retro_system_av_info*);
        bool (*loadGame)(const retro_game_info*);
        void (*unloadGame)();
        void (*run)();
        void (*reset)();
        size_t (*serializeSize)();
        bool (*serialize)(void*, size_t);
        bool (*unserialize)(const void*, size_t);
        void (*traceTo)(const char*);
        bool (*writeRecording)(const char*);
    } api{};

    // What the core gave: the last picture (0xRRGGBB), each frame's kind.
    std::vector<std::uint32_t> picture;
    unsigned width = 0, height = 0;
    int frames = 0;
    int framesShown = 0; // frames with a picture, not a repeat
    int repeats = 0;     // frames given as NULL (the last picture again)
    bool frameGiven_ = false;
    int framesWithoutVideo = 0;
    std::vector<std::int16_t> samples; // interleaved stereo
    std::vector<std::string> messages;
    bool shutdown = false;
    bool noGameSupported = false;
    bool keyboardSet() const { return keyboard_ != nullptr; }
    std::vector<retro_input_descriptor> descriptors;
    std::vector<std::string> descriptorTexts;
    std::vector<std::string> optionKeys;

  private:
    // F is deduced from the Api member, so the signature declared there decides the cast; dlsym
    // knows only the name and cannot check it. A missing symbol throws instead of leaving a null
    // pointer to be called later.
    template <typename F> void symbol(F& f, const char* name) {
        void* p = dlsym(handle_, name);
        if (p == nullptr) throw std::runtime_error(std::string("no ") + name);
        f = reinterpret_cast<F>(p);
    }

    static bool RETRO_CALLCONV environment(unsigned cmd, void* data) {
        RetroHost& h = *current_;
        switch (cmd) {
        case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
            h.noGameSupported = *static_cast<const bool*>(data);
            return true;
        // Version 2 lets the core describe its options through SET_CORE_OPTIONS_V2, handled next.
        case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
            *static_cast<unsigned*>(data) = 2;
            return true;
        case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
            const auto* options = static_cast<const retro_core_options_v2*>(data);
            // The definitions end at an entry with a null key.
            for (const auto* d = options->definitions; d->key; ++d) h.optionKeys.push_back(d->key);
            return true;
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* v = static_cast<retro_variable*>(data);
            const auto it = h.options_.variables.find(v->key);
            // The pointer goes into the map's own string; it stays valid because the variables are
            // not changed after construction. An option the test did not set gives null and false.
            v->value = it == h.options_.variables.end() ? nullptr : it->second.c_str();
            return v->value != nullptr;
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = false;
            return true;
        case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY: {
            // The core receives a bare pointer, so the text must live in a member and not in a
            // temporary from path::string(). An empty path counts as no directory.
            const std::string& dir =
                (cmd == RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY ? h.saveDirText_ : h.systemDirText_);
            *static_cast<const char**>(data) = dir.empty() ? nullptr : dir.c_str();
            return !dir.empty();
        }
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            h.format_ = *static_cast<const retro_pixel_format*>(data);
            // Only XRGB8888 can be refused. A core that then asks for another format overwrites
            // format_, which video() uses to decode the pixels.
            return h.format_ == RETRO_PIXEL_FORMAT_XRGB8888 ? h.options_.xrgb8888 : true;
        case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS:
            // The return value alone is the answer here; data is not written.
            return h.options_.bitmasks;
        case RETRO_ENVIRONMENT_GET_CAN_DUPE:
            *static_cast<bool*>(data) = h.options_.canDupe;
            return true;
        case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
            // The list ends at a null description. The copied struct still points at the core's
            // text, so the text is also kept as a string of the host's own.
            for (const auto* d = static_cast<const retro_input_descriptor*>(data); d->description;
                 ++d) {
                h.descriptors.push_back(*d);
                h.descriptorTexts.emplace_back(d->description);
            }
            return true;
        case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
            h.keyboard_ = static_cast<const retro_keyboard_callback*>(data)->callback;
            return true;
        case RETRO_ENVIRONMENT_SET_MESSAGE:
            h.messages.emplace_back(static_cast<const retro_message*>(data)->msg);
            return true;
        case RETRO_ENVIRONMENT_SHUTDOWN:
            // Only noted: the host goes on running frames for as long as the test asks.
            h.shutdown = true;
            return true;
        default:
            return false;
        }
    }

    static void RETRO_CALLCONV video(const void* data, unsigned w, unsigned h, size_t pitch) {
        RetroHost& host = *current_;
        host.frameGiven_ = true;
        // A null picture means the last one again, so picture stays as it was and can still be
        // compared.
        if (data == nullptr) {
            ++host.repeats;
            return;
        }
        ++host.framesShown;
        host.width = w;
        host.height = h;
        host.picture.assign(std::size_t(w) * h, 0);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                // pitch is the row length in bytes and may exceed the visible width, so rows are
                // found by it and not by w. The memcpy calls below read pixels without relying on
                // alignment.
                const auto* row = static_cast<const std::uint8_t*>(data) + pitch * y;
                if (host.format_ == RETRO_PIXEL_FORMAT_XRGB8888) {
                    std::uint32_t p;
                    std::memcpy(&p, row + 4 * x, 4);
                    host.picture[std::size_t(y) * w + x] = p & 0xFFFFFF;
                } else {
                    std::uint16_t p;
                    std::memcpy(&p, row + 2 * x, 2);
                    // Widens RGB565 to 0xRRGGBB with the low bits left zero: 0xFFFF gives
                    // 0xF80000, 0xFC00 and 0xF8, together 0xF8FCF8. An XRGB8888 picture masked
                    // with 0xF8FCF8 can therefore be compared with it.
                    host.picture[std::size_t(y) * w + x] =
                        std::uint32_t((p >> 11) << 19 | ((p >> 5) & 63) << 10 | (p & 31) << 3);
                }
            }
    }

    static size_t RETRO_CALLCONV audioBatch(const std::int16_t* data, size_t frames) {
        // A frame here is a left and right pair, so 800 frames add 1600 values. Returning the full
        // count tells the core that all were taken.
        current_->samples.insert(current_->samples.end(), data, data + 2 * frames);
        return frames;
    }

    static std::int16_t RETRO_CALLCONV inputState(unsigned port, unsigned device, unsigned,
                                                  unsigned id) {
        if (port != 0 || device != RETRO_DEVICE_JOYPAD) return 0;
        if (id == RETRO_DEVICE_ID_JOYPAD_MASK && current_->options_.bitmasks) {
            int mask = 0;
            // Bit i stands for button id i: B (0) and A (8) held give 1 + 256 = 257. Id 15 lands
            // in the sign bit, so the result can be negative with its bits intact.
            for (unsigned i = 0; i < 16; ++i) mask |= current_->pad_[i] ? 1 << i : 0;
            return std::int16_t(mask);
        }
        // Guards pad_ against larger ids, among them the mask id when bitmasks are off.
        if (id >= 16) return 0;
        return current_->pad_[id] ? 1 : 0;
    }

    static inline RetroHost* current_ = nullptr;
    // Must stay declared before the two directory texts, whose initialisers read it; members are
    // initialised in order of declaration.
    Options options_;
    std::string saveDirText_ = options_.saveDir.string();
    std::string systemDirText_ = options_.systemDir.string();
    void* handle_ = nullptr;
    bool loaded_ = false;
    retro_keyboard_event_t keyboard_ = nullptr;
    // libretro's default format, in force until the core sets another.
    retro_pixel_format format_ = RETRO_PIXEL_FORMAT_0RGB1555;
    std::array<bool, 16> pad_{};
};

} // namespace glyph::test
