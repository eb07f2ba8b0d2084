// SPDX-License-Identifier: MIT
// What the C++ side of the browser front end asks of the page (page.js) and
// hears from it. The page queues its events; the host takes them in its waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/video/screen.h"

namespace glyph {

// Where the record lives in the program's file system; the page keeps a copy
// of its bytes in the browser's storage.
constexpr const char* webDataDir = "/data";
constexpr const char* webRecordPath = "/data/SCORE.DAT";
constexpr const char* webAssetsDir = "/assets";
// ?watch=URL: the page puts the recording and the record it was played
// beside here before the game starts.
constexpr const char* webWatchDir = "/watch";
constexpr const char* webWatchRecording = "/watch/game.rec";
// The session's own recording, which the page may send to the hall.
constexpr const char* webSessionRecording = "/session.rec";

struct PageEvent {
    enum Type : int {
        none = 0,
        keyDown = 1,      // a: key position, b: the layout's character, bit 24 AltGr
        keyUp = 2,        // a: key position
        focus = 3,        // a: 1 the page is visible and has the focus, 0 not
        started = 4,      // the first click or key
        audio = 10,       // the sound device plays: a: its sample rate
        volume = 5,       // a: 0-100
        mute = 6,         // a: 1 muted
        padButton = 7,    // a: button, b: 1 down, 0 up
        padAxis = 8,      // a: axis, b: -32768-32767
        padConnected = 9, // a: 1 a gamepad is connected, 0 none is
        speed = 12,       // a: how many times as fast as it was played (1, 2, 4)
        record = 11,      // another page of the game stored a record
    };
    int type = none;
    int a = 0;
    int b = 0;
};

double pageNowMs();
bool pageTakeEvent(PageEvent& event);
// Yields to the browser for `ms` milliseconds (for ever when negative), or
// until the page queues an event.
void pageSleep(double ms);
// The picture, with two columns a row, [first, end), the part of the row
// that may differ from the last picture presented (first == end: none).
void pagePresent(const std::uint8_t* rgba, int width, int height, const std::int32_t* changed);
// A key wait begins or ends; `question` is what it waits on (Question, web_questions.h).
void pageSetWaitingForKey(bool waiting, int question = 0);
void pageShowStart();
void pageShowPause(bool paused);
void pageShowEnd();
// A line on the page under the picture.
void pageShowNote(const char* text);
void pagePollPads();
// The sound device's clock, in frames, and a block of samples for the frames from `frame` on.
double pageAudioFrame();
void pageSetAudioRunning(bool running);
void pagePlaySamples(const std::int16_t* samples, std::size_t count, double frame);
std::vector<std::uint8_t> pageLoadRecord();
void pageStoreRecord(const char* bytes, std::size_t size);

// 0xRRGGBB pixels as the canvas takes them: red, green, blue, opaque.
void toRgba(const RgbImage& picture, std::vector<std::uint8_t>& rgba);

} // namespace glyph
