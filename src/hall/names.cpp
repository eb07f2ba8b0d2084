// SPDX-License-Identifier: MIT
#include "hall/names.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace glyph::hall {

namespace {

// The code point of the UTF-8 sequence at `at`, moving past it; -1 when
// the bytes there are not one (overlong forms and surrogates included).
long nextCodePoint(std::string_view text, std::size_t& at) {
    // The cast matters where char is signed: a byte such as 0xE2 would be negative, and the
    // comparisons and shifts below need 0 to 255. The caller must pass `at` below text.size(),
    // since the first byte is read unchecked.
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
    const std::uint8_t first = byte(at);
    std::size_t length = 0;
    // `least` is the smallest code point that needs this many bytes, so the last test can refuse
    // overlong forms: C0 80 decodes to 0, below 0x80.
    long point = 0, least = 0;
    if (first < 0x80) {
        ++at;
        return first;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2, point = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, point = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, point = first & 0x07, least = 0x10000;
    } else {
        // A stray continuation byte (0x80 to 0xBF) or 0xF8 and above. `at` has not moved here, so
        // a caller that went on after -1 would loop forever; it has to stop.
        return -1;
    }
    if (text.size() - at < length) return -1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return -1;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    at += length;
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return -1;
    return point;
}

} // namespace

// The limit counts bytes, not characters: eight four-byte emoji fill 32. checkName runs this
// twice, on the name as given and on its normalized form.
std::string nameRefusal(std::string_view name) {
    if (name.empty()) return "a name is needed (?name=...)";
    if (name.size() > maxNameBytes)
        return "the name is longer than " + std::to_string(maxNameBytes) + " bytes";
    for (std::size_t at = 0; at < name.size();) {
        const long point = nextCodePoint(name, at);
        if (point < 0) return "the name is not UTF-8";
        // Refuses C0 controls, DEL with the C1 range up to 0x9F, and the Unicode line and
        // paragraph separators, which can break a line just as a newline does.
        if (point < 0x20 || (point >= 0x7F && point < 0xA0) || point == 0x2028 || point == 0x2029)
            return "the name holds a control character";
    }
    return {};
}

namespace {

// ICU is called twice, first without a buffer to learn the length, then to fill one of that size.
// The first call reports an overflow by design; it is cleared because ICU functions do nothing
// when handed a failed status. Any other failure stays in `status` for the caller.
std::u16string utf16Of(std::string_view text, UErrorCode& status) {
    std::int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), std::int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) status = U_ZERO_ERROR;
    std::u16string out(std::size_t(length), u'\0');
    u_strFromUTF8(out.data(), length, nullptr, text.data(), std::int32_t(text.size()), &status);
    return out;
}

std::string utf8Of(const std::u16string& text, UErrorCode& status) {
    std::int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), std::int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) status = U_ZERO_ERROR;
    std::string out(std::size_t(length), '\0');
    u_strToUTF8(out.data(), length, nullptr, text.data(), std::int32_t(text.size()), &status);
    return out;
}

// A spoof checker of each thread's own, made once.
USpoofChecker* spoofChecker() {
    struct Close {
        void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
    };
    // The initializer runs once for each thread, so a failed open leaves that thread with null
    // from then on; checkName tests for it.
    thread_local const std::unique_ptr<USpoofChecker, Close> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<USpoofChecker, Close>(uspoof_open(&status));
    }();
    return checker.get();
}

} // namespace

// Callers must look at `refusal` first: a refused name may still come with `name` filled in.
CheckedName checkName(std::string_view given) {
    CheckedName out;
    if (out.refusal = nameRefusal(given); !out.refusal.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string text = utf16Of(given, status);
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    // NFC grows UTF-16 text at most threefold, so this buffer suffices: 32 ASCII letters get 97
    // units.
    std::u16string normal(text.size() * 3 + 1, u'\0');
    const std::int32_t length =
        U_SUCCESS(status) ? unorm2_normalize(nfc, text.data(), std::int32_t(text.size()),
                                             normal.data(), std::int32_t(normal.size()), &status)
                          : 0;
    USpoofChecker* checker = spoofChecker();
    if (U_FAILURE(status) || !checker) {
        out.refusal = "the hall cannot read the name";
        return out;
    }
    normal.resize(std::size_t(length));
    out.name = utf8Of(normal, status);
    // Checked again because normalizing can lengthen a name: U+0958 is three bytes but its NFC
    // form is two code points of three bytes each, so ten of them go from 30 bytes to 60.
    if (out.refusal = nameRefusal(out.name); !out.refusal.empty()) return out;
    bool shown = false;
    for (std::size_t at = 0; at < out.name.size();) {
        // No test for -1 is needed, as nameRefusal has just decoded this same text to its end.
        const auto point = UChar32(nextCodePoint(out.name, at));
        // The format category also holds the zero-width joiner, so emoji built with it are refused
        // too.
        if (u_charType(point) == U_FORMAT_CHAR || u_hasBinaryProperty(point, UCHAR_BIDI_CONTROL)) {
            out.refusal = "the name holds an invisible format or direction character";
            return out;
        }
        // One character that is not white space is enough; spaces around or inside the name are
        // kept as they are.
        shown |= !u_isUWhiteSpace(point);
    }
    if (!shown) {
        out.refusal = "a name is needed (?name=...)";
        return out;
    }
    const std::int32_t skeletonLength =
        uspoof_getSkeleton(checker, 0, normal.data(), length, nullptr, 0, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) status = U_ZERO_ERROR;
    // The skeleton is measured, then written, as in utf16Of. The clamp keeps a negative length
    // from turning into a huge size.
    std::u16string skeleton(std::size_t(std::max(skeletonLength, 0)), u'\0');
    uspoof_getSkeleton(checker, 0, normal.data(), length, skeleton.data(), skeletonLength, &status);
    out.skeleton = utf8Of(skeleton, status);
    // `status` carries a failure from any step since the normalizing, so this one test covers them
    // all.
    if (U_FAILURE(status)) out.refusal = "the hall cannot read the name";
    return out;
}

// A single pass over the input, so the ampersands of the entities it writes are not escaped again.
// Bytes of multi-byte characters pass through unchanged.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string logSafe(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // Unsigned, so that `byte >> 4` stays within the 16 digits. A newline becomes \x0a and
        // cannot start a log line of its own.
        const auto byte = std::uint8_t(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
            out += c;
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    // The text takes 20 characters and its terminator. Its fixed width makes these dates sort as
    // text in time order.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace glyph::hall
