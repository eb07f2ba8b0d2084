#include "platform/trace.h"

#include <charconv>
#include <cstdio>

namespace glyph {

std::string formatFloat(float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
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
            if (c < 0x20 || c >= 0x7F) {
                // Bytes outside ASCII are shown as the code page 437 code they are.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

void Trace::event(std::string_view name, std::uint64_t tick, std::initializer_list<Field> fields) {
    std::string line = "{\"ev\":";
    line += jsonString(name);
    line += ",\"t\":";
    line += std::to_string(tick);
    for (const Field& field : fields) {
        line += ',';
        line += jsonString(field.name);
        line += ':';
        if (auto* f = std::get_if<float>(&field.value)) {
            line += formatFloat(*f);
        } else if (auto* i = std::get_if<std::int64_t>(&field.value)) {
            line += std::to_string(*i);
        } else if (auto* s = std::get_if<std::string_view>(&field.value)) {
            line += jsonString(*s);
        } else {
            const Pair& p = std::get<Pair>(field.value);
            line += '[' + formatFloat(p.c) + ',' + formatFloat(p.r) + ']';
        }
    }
    line += "}\n";
    out_ << line;
}

} // namespace glyph
