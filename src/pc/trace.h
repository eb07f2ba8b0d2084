// SPDX-License-Identifier: MIT
// The JSON-lines trace: one object per line for every pass, tone, key and
// phase of the game, so that scripted games can be checked from outside.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace glyph {

// Shortest decimal that reads back to the same single-precision value.
std::string formatFloat(float value);
// A JSON string literal, quotes included.
std::string jsonString(std::string_view text);

class Trace {
  public:
    explicit Trace(std::ostream& out) : out_(out) {}

    // A field value: numbers print in the shortest form, pairs as [c,r],
    // strings as JSON strings.
    struct Pair {
        float c, r;
    };
    using Value = std::variant<float, std::int64_t, std::string_view, Pair>;
    struct Field {
        std::string_view name;
        Value value;
    };

    // {"ev":name,"t":tick, fields...}. The event's and the fields' names are
    // the game's own plain identifiers and are written as they stand; string
    // values are escaped.
    void event(std::string_view name, std::uint64_t tick, std::initializer_list<Field> fields = {});
    void flush() { out_.flush(); }

  private:
    std::ostream& out_;
    std::string line_; // one line at a time, its room kept from event to event
};

} // namespace glyph
