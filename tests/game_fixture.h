// SPDX-License-Identifier: MIT
// A game on the headless PC for tests: scripted keys, a virtual clock, the
// built shape files and a trace kept in memory.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/headless_host.h"
#include "game/base/game.h"
#include "game/base/pyramid.h"
#include "game/flow/startup.h"
#include "game/progression/level.h"

namespace glyph::test {

// The lines of a trace that record one kind of event.
inline std::vector<std::string> traceEvents(const std::string& trace, const std::string& ev) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    const std::string tag = "{\"ev\":\"" + ev + "\"";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0) lines.push_back(line);
    return lines;
}

inline HeadlessConfig headlessConfig(const std::string& keys) {
    HeadlessConfig config;
    config.script = parseKeyScript(keys, "test-keys");
    return config;
}

struct GameFixture {
    explicit GameFixture(const std::string& keys = "", bool withShapes = true)
        : host(pc, headlessConfig(keys)), game(pc), trace(traceText) {
        pc.host = &host;
        pc.trace = &trace;
        game.settings.assetsDir = withShapes ? GLYPH_TEST_ASSETS : "/nonexistent";
    }

    // The state of a new game on the graphics screen, as the start-up leaves it.
    void startBoard(int skill = 1) {
        setStartValues(game.state);
        game.state.skill = float(skill);
        pc.screen.setGraphicsMode(true);
        pc.screen.setColours(0, 0);
        loadPictures(game);
        setUpLevel(game, SetUp::full);
    }

    // The trace lines of one kind of event.
    std::vector<std::string> events(const std::string& ev) const {
        return traceEvents(traceText.str(), ev);
    }

    Pc pc;
    HeadlessHost host;
    Game game;
    std::ostringstream traceText;
    Trace trace;
};

// The raw JSON text of a field of a trace line: "[6.5,1.5]", "120", "\"ghost\"".
inline std::string field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    std::size_t at = line.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    std::size_t end = at;
    if (line[at] == '[') {
        end = line.find(']', at) + 1;
    } else if (line[at] == '"') {
        end = at + 1;
        while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2u : 1u;
        ++end;
    } else {
        while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    }
    return line.substr(at, end - at);
}

} // namespace glyph::test
