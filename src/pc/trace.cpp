// SPDX-License-Identifier: MIT
#include "pc/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "pc/float_text.h"

namespace glyph {

namespace {

// A trace line is written straight into one buffer of a size it cannot
// outgrow, and then to the file at once: the trace of a long headless game
// holds millions of lines, so each piece is copied without checks of room.
constexpr std::size_t numberRoom = 32; // the longest number form, with room to spare
static_assert(numberRoom >= floatTextRoom);
constexpr std::size_t escapedCharRoom = 6; // \u00XX

class LineWriter {
  public:
    explicit LineWriter(char* at) : at_(at) {}

    template <std::size_t N> void literal(const char (&text)[N]) {
        std::memcpy(at_, text, N - 1);
        at_ += N - 1;
    }
    // A field's or an event's name: a few bytes, copied in pieces of fixed
    // size, which cost less than a call to copy a length known only here.
    void name(std::string_view text) {
        const char* from = text.data();
        std::size_t n = text.size();
        for (; n >= 8; n -= 8, from += 8, at_ += 8) std::memcpy(at_, from, 8);
        if (n >= 4) {
            std::memcpy(at_, from, 4);
            n -= 4, from += 4, at_ += 4;
        }
        if (n >= 2) {
            std::memcpy(at_, from, 2);
            n -= 2, from += 2, at_ += 2;
        }
        if (n != 0) *at_++ = *from;
    }
    void put(char c) { *at_++ = c; }
    template <typename Number> void number(Number value) {
        if constexpr (std::is_floating_point_v<Number>)
            at_ = writeShortestFloat(at_, value);
        else
            at_ = std::to_chars(at_, at_ + numberRoom, value).ptr;
    }

    // Most numbers of a pass are small whole numbers or halves and quarters
    // (positions, lives, the level): their shortest form is the plain decimal,
    // written here without the general search. Everything else takes it.
    void floatNumber(float value) {
        constexpr float plainLimit = 10000; // below this the plain form is never longer
        const float quarters = value * 4;
        if (value > -plainLimit && value < plainLimit && quarters == float(int(quarters)) &&
            !(value == 0 && std::signbit(value))) {
            const int q = int(quarters);
            const int magnitude = q < 0 ? -q : q;
            if (q < 0) put('-');
            number(magnitude / 4);
            switch (magnitude % 4) {
            case 1:
                literal(".25");
                break;
            case 2:
                literal(".5");
                break;
            case 3:
                literal(".75");
                break;
            }
            return;
        }
        number(value);
    }

    void jsonString(std::string_view text) {
        static constexpr char hexDigits[] = "0123456789abcdef";
        put('"');
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                put(ch);
                continue;
            }
            switch (c) {
            case '"':
                literal("\\\"");
                break;
            case '\\':
                literal("\\\\");
                break;
            case '\n':
                literal("\\n");
                break;
            case '\r':
                literal("\\r");
                break;
            case '\t':
                literal("\\t");
                break;
            default:
                // Bytes outside ASCII are shown as the code page 437 code they are.
                literal("\\u00");
                put(hexDigits[c >> 4]);
                put(hexDigits[c & 0xF]);
            }
        }
        put('"');
    }

    char* end() const { return at_; }

  private:
    char* at_;
};

std::size_t jsonStringRoom(std::string_view text) {
    return 2 + escapedCharRoom * text.size();
}

} // namespace

std::string formatFloat(float value) {
    char buffer[numberRoom + 8];
    LineWriter writer(buffer);
    writer.floatNumber(value);
    return std::string(buffer, writer.end());
}

std::string jsonString(std::string_view text) {
    std::string out(jsonStringRoom(text), '\0');
    LineWriter writer(out.data());
    writer.jsonString(text);
    out.resize(std::size_t(writer.end() - out.data()));
    return out;
}

void Trace::event(std::string_view name, std::uint64_t tick, std::initializer_list<Field> fields) {
    // Each piece is given its room as it comes ({"ev":"","t": and the tick
    // first, then each field with its ,"": and its value, and the "}\n" of
    // the end with the last): the line's room, kept from event to event,
    // hardly ever grows.
    const auto roomFor = [this](const LineWriter& line, std::size_t more) {
        const std::size_t used = std::size_t(line.end() - line_.data());
        if (line_.size() >= used + more) return line;
        line_.resize(std::max(2 * line_.size(), used + more));
        return LineWriter(line_.data() + used);
    };
    constexpr std::size_t endRoom = 2;
    LineWriter line = roomFor(LineWriter(line_.data()), 16 + name.size() + numberRoom + endRoom);
    line.literal("{\"ev\":\"");
    line.name(name);
    line.literal("\",\"t\":");
    line.number(tick);
    for (const Field& field : fields) {
        const std::size_t nameRoom = 4 + field.name.size() + endRoom; // ,"":
        if (auto* s = std::get_if<std::string_view>(&field.value)) {
            line = roomFor(line, nameRoom + jsonStringRoom(*s));
        } else {
            line = roomFor(line, nameRoom + 3 + 2 * numberRoom); // the largest: a pair
        }
        line.literal(",\"");
        line.name(field.name);
        line.literal("\":");
        if (auto* f = std::get_if<float>(&field.value)) {
            line.floatNumber(*f);
        } else if (auto* i = std::get_if<std::int64_t>(&field.value)) {
            line.number(*i);
        } else if (auto* s = std::get_if<std::string_view>(&field.value)) {
            line.jsonString(*s);
        } else {
            const Pair& p = std::get<Pair>(field.value);
            line.put('[');
            line.floatNumber(p.c);
            line.put(',');
            line.floatNumber(p.r);
            line.put(']');
        }
    }
    line.literal("}\n");
    out_.write(line_.data(), line.end() - line_.data());
}

} // namespace glyph
