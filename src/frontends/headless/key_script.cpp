// SPDX-License-Identifier: MIT
#include "frontends/headless/key_script.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>

#include "pc/host.h"
#include "pc/keys/keyboard.h"

namespace glyph {

namespace {

// Far enough for any run, and small enough that the time in units stays exact.
constexpr std::uint64_t maxTick = std::numeric_limits<std::uint64_t>::max() / unitsPerTick - 1;
constexpr std::string_view shotPrefix = "shot:";
constexpr std::string_view breakName = "CTRL-BREAK";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class LineParser {
  public:
    LineParser(std::string_view text, std::string_view fileName, int lineNumber)
        : text_(text), fileName_(fileName), lineNumber_(lineNumber) {}

    // False for a blank or comment-only line.
    bool parse(std::uint64_t previousTick, ScriptLine& out) {
        if (atEnd()) return false;
        out.lineNumber = lineNumber_;
        out.tick = time(previousTick);
        while (!atEnd()) {
            if (text_[pos_] == '"')
                quoted(out.items);
            else
                item(bareToken(), out.items);
        }
        return true;
    }

  private:
    [[noreturn]] void fail(const std::string& message) const {
        throw KeyScriptError(std::string(fileName_) + ":" + std::to_string(lineNumber_) + ": " +
                             message);
    }

    // Skips blanks; true at the end of the line or at a comment.
    bool atEnd() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
        return pos_ >= text_.size() || text_[pos_] == '#';
    }

    std::string_view bareToken() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != '#' &&
               text_[pos_] != '"')
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::uint64_t time(std::uint64_t previousTick) {
        const std::string_view token = text_[pos_] == '"' ? std::string_view{} : bareToken();
        if (token.empty()) fail("the line must start with a tick count or +N");
        const bool relative = token[0] == '+';
        const std::string_view digits = relative ? token.substr(1) : token;
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || end != digits.data() + digits.size() ||
            error == std::errc::invalid_argument)
            fail("bad time " + std::string(token));
        if (error == std::errc::result_out_of_range || value > maxTick ||
            (relative && value > maxTick - previousTick))
            fail("time " + std::string(token) + " is too large");
        const std::uint64_t tick = relative ? previousTick + value : value;
        if (tick < previousTick)
            fail("time " + std::to_string(tick) + " is before the previous line's time " +
                 std::to_string(previousTick));
        return tick;
    }

    // A string types its characters one by one; \" and \\ stand for " and \.
    void quoted(std::vector<ScriptItem>& items) {
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated string");
            char c = text_[pos_++];
            if (c == '"') return;
            if (c == '\\') {
                if (pos_ >= text_.size()) fail("unterminated string");
                c = text_[pos_++];
                if (c != '"' && c != '\\') fail(std::string("unknown escape \\") + c);
            }
            ScriptItem typed;
            typed.key = charKey(c);
            items.push_back(std::move(typed));
        }
    }

    void item(std::string_view token, std::vector<ScriptItem>& items) {
        if (token.starts_with(shotPrefix)) {
            const std::string_view file = token.substr(shotPrefix.size());
            if (file.empty()) fail("shot: needs a file name");
            ScriptItem shot;
            shot.shot = std::filesystem::path(file);
            items.push_back(std::move(shot));
            return;
        }
        std::string key = keyFromName(std::string(token));
        if (key.empty()) fail("unknown key name " + std::string(token));
        ScriptItem pressed;
        pressed.key = std::move(key);
        pressed.breakKey = sameLetters(token, breakName);
        items.push_back(std::move(pressed));
    }

    std::string_view text_;
    std::string_view fileName_;
    int lineNumber_;
    std::size_t pos_ = 0;
};

} // namespace

KeyScript parseKeyScript(std::string_view text, std::string_view fileName) {
    KeyScript script;
    std::uint64_t previousTick = 0;
    int lineNumber = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ScriptLine line;
        if (LineParser(text.substr(start, end - start), fileName, ++lineNumber)
                .parse(previousTick, line)) {
            previousTick = line.tick;
            script.lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return script;
}

KeyScript loadKeyScript(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw KeyScriptError(file.string() + ": cannot read the key script");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw KeyScriptError(file.string() + ": cannot read the key script");
    return parseKeyScript(text, file.string());
}

} // namespace glyph
