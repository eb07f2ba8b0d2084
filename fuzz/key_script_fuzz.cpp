// SPDX-License-Identifier: MIT
// Any text as a key script: parsed, or refused with a KeyScriptError; never
// anything else. Every key it yields has a name that reads back to it, as the
// trace and the recordings write keys by those names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontends/headless/key_script.h"
#include "pc/keys/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    glyph::KeyScript script;
    try {
        script = glyph::parseKeyScript(text, "fuzz.keys");
    } catch (const glyph::KeyScriptError&) {
        return 0;
    }
    std::uint64_t previous = 0;
    for (const glyph::ScriptLine& line : script.lines) {
        if (line.tick < previous) std::abort(); // times never go back
        previous = line.tick;
        for (const glyph::ScriptItem& item : script.itemsOf(line)) {
            if (item.isShot()) {
                if (script.shotOf(item).empty()) std::abort();
                continue;
            }
            const std::string name = glyph::keyName(item.key());
            if (name.empty() || glyph::keyFromName(name) != item.key()) std::abort();
        }
    }
    return 0;
}
