// SPDX-License-Identifier: MIT
#include "game/progression/score_text.h"

#include <cmath>
#include <string>

#include "pc/float_text.h"
#include "pc/video/screen.h"

namespace glyph {

namespace {

constexpr std::uint8_t endOfFileMark = 0x1A;
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t comma = ',';
constexpr std::uint8_t quote = '"';

// Walks the file's bytes as a sequential file of the PC is read: the mark
// 0x1A, or the last byte, is the end of the file.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            if (bytes_[i] == endOfFileMark) {
                bytes_ = bytes_.first(i);
                break;
            }
        }
    }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::uint8_t peek() const { return bytes_[pos_]; }
    std::uint8_t next() { return bytes_[pos_++]; }
    void skipBlanks() {
        while (!atEnd() && peek() == blank) ++pos_;
    }
    // A carriage return that ends a field takes a line feed after it along.
    void takeLineEnd() {
        if (!atEnd() && peek() == carriageReturn) {
            ++pos_;
            if (!atEnd() && peek() == lineFeed) ++pos_;
        } else if (!atEnd() && peek() == lineFeed) {
            ++pos_;
        }
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool endsScoreField(std::uint8_t c) {
    return c == comma || c == blank || c == carriageReturn || c == lineFeed;
}

// The score field is read as a decimal number in single precision: its leading numeric part counts
// (an optional sign, digits with at most one point, an optional exponent E or D with its own sign
// and digits) and the first character that does not fit ends it, so "12AB" reads 12 and "AB" 0. A
// number beyond the range of single precision reads as 0, as a failed read.
float readDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    std::string number;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        const std::size_t firstDigit = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') exponent += text[j++];
        if (j > firstDigit) number += exponent; // "1E" alone is just 1
    }

    float value = 0;
    if (!readFloat(number.data(), number.data() + number.size(), value) || !std::isfinite(value))
        return 0;
    return negative ? -value : value;
}

// The score field: blanks before it skipped, ended by a comma, a blank or a
// line end. A field longer than the limit is cut; the rest of it is dropped.
float readScoreField(Reader& in) {
    in.skipBlanks();
    std::string field;
    while (!in.atEnd() && !endsScoreField(in.peek())) {
        const std::uint8_t c = in.next();
        if (field.size() < scoreFieldLimit) field += char(c);
    }
    // What ended the field: blanks after it, then a comma or a line end, belong to it.
    in.skipBlanks();
    if (!in.atEnd() && in.peek() == comma)
        in.next();
    else
        in.takeLineEnd();
    return readDecimal(field);
}

// The name field: between double quotes everything counts up to the closing
// quote (or the end of the file); without quotes it runs to a comma or a
// carriage return, line feeds left out and trailing blanks dropped. A line feed
// followed by a carriage return is left out as a pair and does not end the name.
std::string readNameField(Reader& in) {
    in.skipBlanks();
    std::string name;
    if (in.atEnd()) return name;
    if (in.peek() == quote) {
        in.next();
        while (!in.atEnd() && in.peek() != quote && name.size() < scoreFieldLimit)
            name += char(in.next());
        return name;
    }
    while (!in.atEnd() && name.size() < scoreFieldLimit) {
        const std::uint8_t c = in.peek();
        if (c == comma || c == carriageReturn) break;
        in.next();
        if (c == lineFeed) {
            if (!in.atEnd() && in.peek() == carriageReturn) in.next();
            continue;
        }
        name += char(c);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

} // namespace

ScoreRecord parseScoreFile(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    ScoreRecord record;
    if (in.atEnd()) return record;
    record.score = readScoreField(in);
    record.name = readNameField(in);
    return record;
}

std::vector<std::uint8_t> formatScoreFile(float score, std::string_view name) {
    std::string text = formatNumberBare(score);
    text += ",\"";
    text += name;
    text += "\"\r\n";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(endOfFileMark); // the end-of-file mark closes a sequential file
    return bytes;
}

} // namespace glyph
