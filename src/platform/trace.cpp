#include "platform/trace.h"

#include <charconv>
#include <cmath>

namespace glyph {

namespace {

// A trace line is built in one string and written at once; the numbers are
// put straight into it, as the trace of a long headless game holds millions.
template <typename Number> void appendNumber(std::string& out, Number value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Most numbers of a pass are small whole numbers or halves and quarters
// (positions, lives, the level): their shortest form is the plain decimal,
// written here without the general search. Everything else takes it.
void appendFloat(std::string& out, float value) {
    constexpr float plainLimit = 10000; // below this the plain form is never longer
    const float quarters = value * 4;
    if (value > -plainLimit && value < plainLimit && quarters == float(int(quarters)) &&
        !(value == 0 && std::signbit(value))) {
        const int q = int(quarters);
        const int magnitude = q < 0 ? -q : q;
        if (q < 0) out += '-';
        appendNumber(out, magnitude / 4);
        static constexpr const char* fractions[] = {"", ".25", ".5", ".75"};
        out += fractions[magnitude % 4];
        return;
    }
    appendNumber(out, value);
}

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    out += '"';
    std::size_t plainFrom = 0; // runs of plain characters are copied whole
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
        if (plain) continue;
        out.append(text.data() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Bytes outside ASCII are shown as the code page 437 code they are.
            out += "\\u00";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xF];
        }
    }
    out.append(text.data() + plainFrom, text.size() - plainFrom);
    out += '"';
}

} // namespace

std::string formatFloat(float value) {
    std::string text;
    appendFloat(text, value);
    return text;
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

void Trace::event(std::string_view name, std::uint64_t tick, std::initializer_list<Field> fields) {
    std::string& line = line_;
    line.clear();
    line += "{\"ev\":\"";
    line += name;
    line += "\",\"t\":";
    appendNumber(line, tick);
    for (const Field& field : fields) {
        line += ",\"";
        line += field.name;
        line += "\":";
        if (auto* f = std::get_if<float>(&field.value)) {
            appendFloat(line, *f);
        } else if (auto* i = std::get_if<std::int64_t>(&field.value)) {
            appendNumber(line, *i);
        } else if (auto* s = std::get_if<std::string_view>(&field.value)) {
            appendJsonString(line, *s);
        } else {
            const Pair& p = std::get<Pair>(field.value);
            line += '[';
            appendFloat(line, p.c);
            line += ',';
            appendFloat(line, p.r);
            line += ']';
        }
    }
    line += "}\n";
    out_.write(line.data(), std::streamsize(line.size()));
}

} // namespace glyph
