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
#include "host/session.h"
#include "pc/pc.h"
#include "pc/trace.h"

namespace {

// The one game of the page. It outlives main(), which returns when the game
// ends: the page's test interface still reads its last picture and its trace.
struct Session {
    glyph::Pc pc;
    std::unique_ptr<glyph::Host> host;
    std::ostringstream traceOut;
    glyph::Trace trace{traceOut};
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

} // namespace

extern "C" {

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
    // Ctrl-Break in the line editor ends the game as it does on the PC.
    glyph::runSession(pc, host, settings, logs);
    host.waitUntil(host.now(), false); // the last picture and the record go out
    glyph::pageShowEnd();
    return 0;
}
