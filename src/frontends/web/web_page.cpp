// SPDX-License-Identifier: MIT
#include "frontends/web/web_page.h"

#include <emscripten.h>

// The page's side of each call is in page.js, as `GlyphPage`.

// clang-format off
EM_JS(double, jsNowMs, (), { return performance.now(); });
// The shift turns the byte address into an index of 32-bit words, so address 4096 goes over as
// 1024.
EM_JS(int, jsTakeEvent, (int* out), { return GlyphPage.takeEvent(out >> 2); });
// The await suspends the C++ stack through Asyncify until the page's promise settles, so browser
// events and exported functions can run in the middle of the caller.
EM_ASYNC_JS(void, jsSleep, (double ms), { await GlyphPage.sleep(ms); });
EM_JS(void, jsPresent, (const std::uint8_t* rgba, int width, int height, const std::int32_t* changed), { GlyphPage.present(rgba, width, height, changed >> 2); });
EM_JS(void, jsSetWaitingForKey, (int waiting, int question), { GlyphPage.setWaitingForKey(waiting != 0, question); });
EM_JS(void, jsShow, (int what), { GlyphPage.show(what); });
EM_JS(void, jsShowNote, (const char* text), { GlyphPage.note(UTF8ToString(text)); });
EM_JS(void, jsPollPads, (), { GlyphPage.pollPads(); });
EM_JS(double, jsAudioFrame, (), { return GlyphPage.audioFrame(); });
EM_JS(void, jsSetAudioRunning, (int running), { GlyphPage.setAudioRunning(running != 0); });
// Here the pointer goes over as a plain byte address, unlike the shifted ones above.
EM_JS(void, jsPlaySamples, (const std::int16_t* samples, int count, double frame), { GlyphPage.playSamples(samples, count, frame); });
EM_JS(int, jsRecordSize, (), { return GlyphPage.loadRecord().length; });
// Writes the whole record with no bound of its own: `to` must have room for jsRecordSize() bytes.
EM_JS(void, jsCopyRecord, (std::uint8_t* to), { HEAPU8.set(GlyphPage.loadRecord(), to); });
// slice() copies the bytes out of the program's memory, so the caller may free its buffer after
// the call.
EM_JS(void, jsStoreRecord, (const char* bytes, int size), { GlyphPage.storeRecord(HEAPU8.slice(bytes, bytes + size)); });
// clang-format on

namespace glyph {

double pageNowMs() {
    return jsNowMs();
}

// Overwrites `event` even when the queue is empty; the false returned then ends the loop in
// pumpEvents().
bool pageTakeEvent(PageEvent& event) {
    int fields[3] = {};
    event.type = jsTakeEvent(fields);
    event.a = fields[0];
    event.b = fields[1];
    return event.type != PageEvent::none;
}

void pageSleep(double ms) {
    jsSleep(ms);
}

void pagePresent(const std::uint8_t* rgba, int width, int height, const std::int32_t* changed) {
    jsPresent(rgba, width, height, changed);
}

void pageSetWaitingForKey(bool waiting, int question) {
    jsSetWaitingForKey(waiting ? 1 : 0, question);
}

void pageShowStart() {
    jsShow(0);
}

void pageShowPause(bool paused) {
    // Codes of jsShow: 0 start, 1 paused, 2 going on again, 3 end.
    jsShow(paused ? 1 : 2);
}

void pageShowEnd() {
    jsShow(3);
}

void pageShowNote(const char* text) {
    jsShowNote(text);
}

void pagePollPads() {
    jsPollPads();
}

double pageAudioFrame() {
    return jsAudioFrame();
}

void pageSetAudioRunning(bool running) {
    jsSetAudioRunning(running ? 1 : 0);
}

void pagePlaySamples(const std::int16_t* samples, std::size_t count, double frame) {
    // The narrowing holds for playSound(), whose blocks are at most one second of samples.
    jsPlaySamples(samples, int(count), frame);
}

// Asks for the size first, to allocate the buffer, then copies. An empty result is what callers
// take as no stored record.
std::vector<std::uint8_t> pageLoadRecord() {
    const auto size = static_cast<std::size_t>(jsRecordSize());
    std::vector<std::uint8_t> bytes(size);
    if (!bytes.empty()) jsCopyRecord(bytes.data());
    return bytes;
}

void pageStoreRecord(const char* bytes, std::size_t size) {
    jsStoreRecord(bytes, int(size));
}

} // namespace glyph
