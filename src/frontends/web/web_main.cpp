// SPDX-License-Identifier: MIT
// GLYPH-LEAPS in a web page: the game on the browser front end, with the
// record kept in the browser's storage and a small interface for the page's
// tests (picture() and trace(), exported below).
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/web/web_host.h"
#include "frontends/web/web_page.h"
#include "game/base/rules_version.h"
#include "host/session.h"
#include "pc/pc.h"
#include "pc/trace.h"
#include "replay/key_recorder.h"
#include "replay/key_replayer.h"

namespace {

// The one game of the page. It outlives main(), which returns when the game
// ends: the page's test interface still reads its last picture and its trace.
struct Session {
    glyph::Pc pc;
    std::unique_ptr<glyph::Host> host;
    std::ostringstream traceOut;
    glyph::Trace trace{traceOut};
    // Watching (?watch=URL): the recording fetched by the page; else the
    // recording of this session, which the page may send to the hall.
    std::unique_ptr<glyph::KeyReplayer> replayer;
    std::unique_ptr<glyph::KeyRecorder> recorder;
    std::vector<std::uint8_t> picture; // width, height (4 bytes each), then RGBA
    std::string traceText;
};
Session* session = nullptr;

// The record as the browser's storage has it, put where the game reads it.
void restoreRecord() {
    ::mkdir(glyph::webDataDir, 0777);
    const std::vector<std::uint8_t> bytes = glyph::pageLoadRecord();
    if (bytes.empty()) return;
    if (std::FILE* f = std::fopen(glyph::webRecordPath, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The page fetched a recording to watch into /watch (with SCORE.DAT's record
// it was played beside): the game is that recording's, and its record stays
// out of the player's.
bool startWatching(Session& s, glyph::GameSettings& settings) {
    struct stat file {};
    if (::stat(glyph::webWatchRecording, &file) != 0) return false;
    glyph::CheckedRecording parsed = glyph::loadRecording(glyph::webWatchRecording);
    if (!parsed.recording ||
        !glyph::replayRefusal(parsed.recording->header, glyph::rulesVersion, GLYPH_VERSION)
             .empty()) {
        glyph::pageShowNote("This recording cannot be watched here: it is damaged or was made "
                            "under other rules.");
        return false;
    }
    s.replayer = std::make_unique<glyph::KeyReplayer>(s.pc, *s.host, std::move(*parsed.recording));
    settings.dataDir = glyph::webWatchDir;
    settings.legacyScoreDir = glyph::webWatchDir;
    return true;
}

} // namespace

extern "C" {

// The address of the hall the page sends its games to, when the build names one.
EMSCRIPTEN_KEEPALIVE const char* glyph_hall_url() {
    return GLYPH_WEB_HALL_URL;
}

// The screen as the page's test interface shows it: width and height, then RGBA rows.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* glyph_picture() {
    if (session == nullptr) return nullptr;
    const glyph::RgbImage image = glyph::renderRgb(session->pc.screen);
    std::vector<std::uint8_t> rgba;
    glyph::toRgba(image, rgba);
    session->picture.resize(8);
    const std::int32_t size[2] = {image.width, image.height};
    std::memcpy(session->picture.data(), size, sizeof size);
    session->picture.insert(session->picture.end(), rgba.begin(), rgba.end());
    return session->picture.data();
}

// The trace lines written so far (empty unless the page was opened with ?trace).
EMSCRIPTEN_KEEPALIVE const char* glyph_trace() {
    if (session == nullptr) return "";
    session->traceText = session->traceOut.str();
    return session->traceText.c_str();
}

// True while the game holds a beaten record not yet saved (at "PLAY AGAIN?"
// or in the name entry): the page asks before it is left.
EMSCRIPTEN_KEEPALIVE int glyph_record_unsaved() {
    return session != nullptr && session->pc.close.keepNow ? 1 : 0;
}

// The page is going and the game cannot wait for its keys: the record is
// saved now under the name typed so far (none at the question). Called while
// the game sleeps in a wait; it never sleeps itself.
EMSCRIPTEN_KEEPALIVE void glyph_keep_record() {
    if (session == nullptr || !session->pc.close.keepNow) return;
    glyph::CloseRequest& close = session->pc.close;
    const std::string name = close.key == "\r" && close.typed ? *close.typed : std::string();
    const auto keep = std::move(close.keepNow);
    close.keepNow = nullptr;
    keep(name);
    glyph::storeRecordInPage();
}

} // extern "C"

int main() {
    restoreRecord();
    session = new Session; // never deleted: see Session
    glyph::Pc& pc = session->pc;
    session->host = glyph::makeWebHost(pc);
    glyph::Host& host = *session->host;
    glyph::SessionLogs logs;
    if (EM_ASM_INT({ return GlyphPage.tracing ? 1 : 0; }) != 0) logs.trace = &session->trace;

    glyph::GameSettings settings;
    settings.assetsDir = glyph::webAssetsDir;
    settings.dataDir = glyph::webDataDir;
    settings.legacyScoreDir = glyph::webDataDir;
    if (startWatching(*session, settings)) {
        logs.replayer = session->replayer.get();
    } else {
        try {
            session->recorder = std::make_unique<glyph::KeyRecorder>(
                pc, glyph::webSessionRecording,
                glyph::RecordingHeader{GLYPH_VERSION, 0, glyph::rulesVersion});
            logs.recorder = session->recorder.get();
        } catch (const std::runtime_error&) {
            // Played all the same; only the hall cannot have it.
        }
    }
    // Ctrl-Break in the line editor ends the game as it does on the PC.
    glyph::runSession(pc, host, settings, logs);
    pc.close = {};                     // the game that named them is gone
    host.waitUntil(host.now(), false); // the last picture and the record go out
    glyph::pageShowEnd();
    return 0;
}
