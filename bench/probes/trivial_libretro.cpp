// SPDX-License-Identifier: MIT
// The yardstick for RetroArch's CPU with our core: a core that does nothing
// but give one black 320 x 200 picture, repeat it, and give a frame's silence.
#include <libretro.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// The frontend hands over its callbacks first; retro_load_game then uses the environment one to
// settle the pixel format, and each retro_run calls the other three. None is checked for null, so
// the setters must run before those calls. The picture and the silence are built once and only
// read afterwards, so a frame computes nothing.
retro_environment_t environment;
retro_video_refresh_t video;
retro_audio_sample_batch_t audio;
retro_input_poll_t poll;
std::vector<std::uint32_t> black(320 * 200, 0);
// Interleaved left and right samples for one frame: 48000 a second / 60 frames = 800 pairs, 1600
// values. A change to the timing in retro_get_system_av_info must change this size and the count
// in retro_run.
std::vector<std::int16_t> silence(2 * 800, 0);
bool shown = false;
} // namespace

extern "C" {
RETRO_API void retro_set_environment(retro_environment_t e) {
    environment = e;
    bool noGame = true;
    // Lets the core start without content, so retro_load_game can get a null pointer and leaves
    // its argument unread.
    e(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t v) {
    video = v;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t a) {
    audio = a;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t p) {
    poll = p;
}
RETRO_API void retro_set_input_state(retro_input_state_t) {}
RETRO_API void retro_init(void) {}
RETRO_API void retro_deinit(void) {}
RETRO_API unsigned retro_api_version(void) {
    return RETRO_API_VERSION;
}
RETRO_API void retro_get_system_info(retro_system_info* info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "trivial";
    info->library_version = "1";
    info->valid_extensions = "";
}
RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    std::memset(info, 0, sizeof *info);
    info->geometry = {320, 200, 320, 200, 4.0f / 3.0f};
    info->timing = {60.0, 48000.0};
}
RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}
RETRO_API void retro_reset(void) {}
RETRO_API void retro_run(void) {
    poll();
    // A null picture tells the frontend to show the last one again. The pitch is in bytes: 320
    // pixels of 4 bytes make 1280.
    video(shown ? nullptr : black.data(), 320, 200, 320 * 4);
    shown = true;
    audio(silence.data(), 800);
}
RETRO_API size_t retro_serialize_size(void) {
    return 0;
}
RETRO_API bool retro_serialize(void*, size_t) {
    return false;
}
RETRO_API bool retro_unserialize(const void*, size_t) {
    return false;
}
RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}
RETRO_API bool retro_load_game(const retro_game_info*) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    // The pixels in black are 32 bits wide, so loading fails if the frontend refuses this format.
    return environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
}
RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    return false;
}
RETRO_API void retro_unload_game(void) {}
RETRO_API unsigned retro_get_region(void) {
    return RETRO_REGION_NTSC;
}
RETRO_API void* retro_get_memory_data(unsigned) {
    return nullptr;
}
RETRO_API size_t retro_get_memory_size(unsigned) {
    return 0;
}
}
