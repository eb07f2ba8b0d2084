// SPDX-License-Identifier: MIT
// Any text as a key script given to --keys, played through the whole game on
// the headless front end and its virtual clock: the run ends when the script
// runs out of keys or the game ends, and never hangs, however late the times
// the script names. Screenshots are left out: a fuzzed file name could be
// anywhere.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bounded_game.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    glyph::KeyScript parsed;
    try {
        parsed = glyph::parseKeyScript(text, "fuzz.keys");
    } catch (const glyph::KeyScriptError&) {
        return 0;
    }
    glyph::HeadlessConfig config;
    for (const glyph::ScriptLine& line : parsed.lines) {
        config.script.addLine(line.tick, line.lineNumber);
        for (const glyph::ScriptItem& item : parsed.itemsOf(line))
            if (!item.isShot()) config.script.addKey(item.key(), item.breakKey);
    }
    glyph::Pc pc;
    glyph::HeadlessHost headless(pc, std::move(config));
    glyph::fuzz::BoundedHost bounded(headless);
    pc.host = &bounded;
    glyph::fuzz::playBounded(pc, nullptr);
    return 0;
}
