// SPDX-License-Identifier: MIT
#include "pc/video/screen.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GLYPH_PUT_AVX2 1
#endif

#include "pc/video/shape_image.h"

namespace glyph {

namespace {

constexpr int cellSize = 8;
constexpr int cellStride = 80; // cells_ holds 80 columns per row in every mode
constexpr int maxColourIndex = 3;
constexpr int maxColourNumber = 15;
constexpr int brightFrom = 8; // backgrounds 8-15 switch on the bright colour set
constexpr int glyphIndex = 3; // text in graphics mode is drawn in index 3
constexpr Point screenCentre{160, 100};
constexpr int significantDigits = 7; // single precision prints at most seven
constexpr unsigned char blank = ' ';

bool validColour(int colour) {
    return colour >= 0 && colour <= maxColourIndex;
}

// Drawing coordinates are 16-bit integers on the PC; larger ones are out of range.
bool validCoordinate(int v) {
    return v >= std::numeric_limits<std::int16_t>::min() &&
           v <= std::numeric_limits<std::int16_t>::max();
}

Point toPoint(int x, int y) {
    return Point{std::int16_t(x), std::int16_t(y)};
}

int clampX(int x) {
    return std::clamp(x, 0, screenWidth - 1);
}
int clampY(int y) {
    return std::clamp(y, 0, screenHeight - 1);
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// ---- Eight pixels at a time ----
// The raster keeps one byte a pixel, so a 64-bit word holds eight neighbours.
// Words are read in memory order (lowest address in the low byte) on every
// host, so that the masks below mean the same everywhere.

constexpr std::uint64_t everyByte = 0x0101010101010101ULL;
constexpr std::uint64_t lowSevenBits = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

constexpr std::uint64_t inMemoryOrder(std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        return w;
    } else {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((w >> (8 * i)) & 0xFF);
        return swapped;
    }
}

std::uint64_t load8(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return inMemoryOrder(w);
}

void store8(std::uint8_t* p, std::uint64_t w) {
    w = inMemoryOrder(w);
    std::memcpy(p, &w, 8);
}

constexpr std::uint64_t repeated(std::uint8_t value) {
    return everyByte * value;
}

// The top bit set in each byte of v that is not zero, exactly (no carry from
// one byte into the next).
constexpr std::uint64_t nonZeroBytes(std::uint64_t v) {
    return (((v & lowSevenBits) + lowSevenBits) | v) & highBits;
}
constexpr std::uint64_t zeroBytes(std::uint64_t v) {
    return ~nonZeroBytes(v) & highBits;
}

// Index (0-7, in memory order) of the first and the last marked byte of a
// mask that is not 0.
int firstMarked(std::uint64_t marks) {
    return std::countr_zero(marks) / 8;
}
int lastMarked(std::uint64_t marks) {
    return (63 - std::countl_zero(marks)) / 8;
}

// The first n bytes (n 0-7).
constexpr std::uint64_t firstBytes(int n) {
    return (std::uint64_t(1) << (8 * n)) - 1;
}
// Bytes 0 to n (n 0-7).
constexpr std::uint64_t bytesUpTo(int n) {
    return ~std::uint64_t(0) >> (56 - 8 * n);
}

// Scan-line flood fill over the raster. Runs still to be looked at wait in a
// fixed first-in-first-out ring; a fill that needs more room stops early.
struct PendingRun {
    std::int16_t row;
    std::int16_t left;
    std::int16_t right;
    std::int8_t direction; // +1 down, -1 up
};

constexpr std::size_t pendingRunCapacity = 4096;
static_assert((pendingRunCapacity & (pendingRunCapacity - 1)) == 0);

// The eight pixels of a glyph row byte, bit 7 leftmost: glyph pixels get
// index 3, the rest of the cell index 0.
constexpr auto glyphRowPixels = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int x = 0; x < 8; ++x)
            table[std::size_t(b)][std::size_t(x)] = (b & (0x80 >> x)) ? glyphIndex : 0;
    return table;
}();

// target ^= from over `chunks` 16-byte chunks; target is 16-byte aligned.
// Every put works on the same aligned chunks of the screen, so that a put
// reading back what the last one wrote reads whole chunks that were written
// whole, which the processor hands on at once.
constexpr std::size_t chunkSize = 16;
constexpr std::size_t wideChunkSize = 32;

void exclusiveOrChunks(std::uint8_t* target, const std::uint8_t* from, std::size_t chunks) {
#if defined(__SSE2__)
    for (std::size_t i = 0; i < chunks * chunkSize; i += chunkSize) {
        const __m128i screen16 = _mm_load_si128(reinterpret_cast<const __m128i*>(target + i));
        const __m128i image16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(target + i), _mm_xor_si128(screen16, image16));
    }
#else
    for (std::size_t i = 0; i < chunks * chunkSize; i += 8) {
        std::uint64_t screen8, image8;
        std::memcpy(&screen8, target + i, 8);
        std::memcpy(&image8, from + i, 8);
        screen8 ^= image8;
        std::memcpy(target + i, &screen8, 8);
    }
#endif
}

// The rows of an exclusive-or put: `chunks` 16-byte chunks from `target`
// on each row, one row of the picture (`pitch` bytes long) after another.
void exclusiveOrRows(std::uint8_t* target, const std::uint8_t* from, std::size_t chunks, int rows,
                     std::size_t pitch) {
    for (int row = 0; row < rows; ++row, from += pitch, target += screenWidth)
        exclusiveOrChunks(target, from, chunks);
}

#if defined(GLYPH_PUT_AVX2)
// The same 32 bytes at a time, where the processor has AVX2: `chunks`
// 32-byte chunks, `target` 32-byte aligned.
__attribute__((target("avx2"))) void exclusiveOrRowsWide(std::uint8_t* target,
                                                         const std::uint8_t* from,
                                                         std::size_t chunks, int rows,
                                                         std::size_t pitch) {
    for (int row = 0; row < rows; ++row, from += pitch, target += screenWidth) {
        for (std::size_t i = 0; i < chunks * 32; i += 32) {
            __m256i* at = reinterpret_cast<__m256i*>(target + i);
            const __m256i image = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
            _mm256_store_si256(at, _mm256_xor_si256(_mm256_load_si256(at), image));
        }
    }
}

bool wideChunks() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

class ScanLineFill {
  public:
    ScanLineFill(std::uint8_t* raster, std::uint8_t paint, std::uint8_t border, std::size_t room)
        : raster_(raster), paint_(paint), border_(border), paint8_(repeated(paint)),
          border8_(repeated(border)), room_(std::min(room, pendingRunCapacity)) {}

    FillExtent extent() const { return extent_; }

    void run(int x, int y) {
        std::uint8_t* line = raster_ + y * screenWidth;
        if (line[x] == border_) return;
        bool changed = false;
        const int right = fillRight(line, x, changed);
        const int left = fillLeft(line, x - 1, changed);
        filled(y, left, right);
        if (!add(y, left, right, +1)) return;
        if (!process(PendingRun{std::int16_t(y), std::int16_t(left), std::int16_t(right), -1}))
            return;
        while (count_ > 0) {
            const PendingRun next = unpack(queue_[head_]);
            head_ = (head_ + 1) & (pendingRunCapacity - 1);
            --count_;
            if (!process(next)) return;
        }
    }

  private:
    // Fills from x rightwards up to a border pixel or through the edge and
    // returns the last filled column (x - 1 when x itself stops the fill).
    // `changed` is set when a filled pixel was not in the paint colour.
    int fillRight(std::uint8_t* line, int x, bool& changed) const {
        std::uint64_t differs = 0;
        for (; x + 8 <= screenWidth; x += 8) {
            const std::uint64_t pixels = load8(line + x);
            const std::uint64_t stops = zeroBytes(pixels ^ border8_);
            if (stops != 0) {
                const int n = firstMarked(stops);
                const std::uint64_t filled = firstBytes(n);
                differs |= (pixels ^ paint8_) & filled;
                store8(line + x, (pixels & ~filled) | (paint8_ & filled));
                changed |= differs != 0;
                return x + n - 1;
            }
            differs |= pixels ^ paint8_;
            store8(line + x, paint8_);
        }
        changed |= differs != 0;
        for (; x < screenWidth && line[x] != border_; ++x) {
            changed |= line[x] != paint_;
            line[x] = paint_;
        }
        return x - 1;
    }

    // Fills from x leftwards likewise and returns the leftmost filled column
    // (x + 1 when x itself stops the fill).
    int fillLeft(std::uint8_t* line, int x, bool& changed) const {
        std::uint64_t differs = 0;
        for (; x >= 7; x -= 8) {
            const std::uint64_t pixels = load8(line + x - 7);
            const std::uint64_t stops = zeroBytes(pixels ^ border8_);
            if (stops != 0) {
                const int n = lastMarked(stops);
                const std::uint64_t kept = bytesUpTo(n);
                differs |= (pixels ^ paint8_) & ~kept;
                store8(line + x - 7, (pixels & kept) | (paint8_ & ~kept));
                changed |= differs != 0;
                return x - 7 + n + 1;
            }
            differs |= pixels ^ paint8_;
            store8(line + x - 7, paint8_);
        }
        changed |= differs != 0;
        for (; x >= 0 && line[x] != border_; --x) {
            changed |= line[x] != paint_;
            line[x] = paint_;
        }
        return x + 1;
    }

    // The first column from x to r that is not a border pixel, r + 1 when
    // there is none.
    int skipBorder(const std::uint8_t* line, int x, int r) const {
        for (; x <= r && x + 8 <= screenWidth; x += 8) {
            const std::uint64_t open = nonZeroBytes(load8(line + x) ^ border8_);
            if (open != 0) return std::min(x + firstMarked(open), r + 1);
        }
        while (x <= r && line[x] == border_) ++x;
        return std::min(x, r + 1);
    }

    // A waiting run is kept as one word: it is often read back at once, and a
    // whole-word store hands its value straight on to the load that follows.
    static std::uint64_t pack(int row, int left, int right, int direction) {
        return std::uint64_t(std::uint16_t(row)) | std::uint64_t(std::uint16_t(left)) << 16 |
               std::uint64_t(std::uint16_t(right)) << 32 |
               std::uint64_t(std::uint16_t(direction)) << 48;
    }
    static PendingRun unpack(std::uint64_t word) {
        return PendingRun{std::int16_t(std::uint16_t(word)),
                          std::int16_t(std::uint16_t(word >> 16)),
                          std::int16_t(std::uint16_t(word >> 32)),
                          std::int8_t(std::int16_t(std::uint16_t(word >> 48)))};
    }

    bool add(int row, int left, int right, int direction) {
        if (count_ == room_) return false;
        queue_[(head_ + count_) & (pendingRunCapacity - 1)] = pack(row, left, right, direction);
        ++count_;
        return true;
    }

    // Carries a run one row on in its direction. False when the pending list
    // overflowed and the fill has to stop.
    bool process(const PendingRun& run) {
        const int row = run.row + run.direction;
        if (row < 0 || row >= screenHeight) return true;
        std::uint8_t* line = raster_ + row * screenWidth;
        const int l = run.left;
        const int r = run.right;
        const int d = run.direction;

        int x = skipBorder(line, l, r);
        if (x > r) return true;

        bool changedRight = false;
        bool changedLeft = false;
        int right = fillRight(line, x, changedRight);
        const int left = fillLeft(line, x - 1, changedLeft);
        filled(row, left, right);
        // The part beyond the run's left end may open into the row it came from.
        if (left < l - 1 && changedLeft && !add(row, left, l - 1, -d)) return false;
        if ((changedLeft || changedRight) && !add(row, left, right, d)) return false;
        if (right > r + 1 && !add(row, r + 2, right, -d)) return false;

        while (right < r) {
            x = skipBorder(line, right + 1, r);
            if (x > r) break;
            bool changed = false;
            right = fillRight(line, x, changed);
            filled(row, x, right);
            if (changed && !add(row, x, right, d)) return false;
            if (right > r + 1 && !add(row, r + 2, right, -d)) return false;
        }
        return true;
    }

    // Row `row` was filled from `left` to `right` (none when right < left).
    void filled(int row, int left, int right) {
        if (right < left) return;
        extent_.left = std::min(extent_.left, left);
        extent_.right = std::max(extent_.right, right);
        extent_.top = std::min(extent_.top, row);
        extent_.bottom = std::max(extent_.bottom, row);
    }

    std::uint8_t* raster_;
    std::uint8_t paint_;
    std::uint8_t border_;
    std::uint64_t paint8_;
    std::uint64_t border8_;
    std::size_t room_; // the most runs that may wait at once
    std::array<std::uint64_t, pendingRunCapacity> queue_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    FillExtent extent_;
};

// The digits of a magnitude in single-precision decimal printing:
// seven significant digits at most, no leading zero before the point, and the
// scaled form d.ddddddE+XX where the plain form would need more than seven
// digit places (from ten million on, and for small fractions).
std::string magnitudeDigits(double magnitude) {
    if (magnitude == 0) return "0";
    char buffer[32];
    // "d.dddddde+XX": the magnitude rounded to seven significant digits.
    std::snprintf(buffer, sizeof buffer, "%.*e", significantDigits - 1, magnitude);
    std::string digits;
    digits += buffer[0];
    digits.append(buffer + 2, significantDigits - 1);
    const int exponent = std::atoi(buffer + significantDigits + 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int count = int(digits.size());

    const int leadingZeros = -exponent - 1; // zeros after the point before the first digit
    const bool plain =
        exponent >= 0 ? exponent < significantDigits : leadingZeros + count <= significantDigits;
    if (!plain) {
        std::string text(1, digits[0]);
        if (count > 1) text += '.' + digits.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return text + tail;
    }
    if (exponent < 0) return '.' + std::string(std::size_t(leadingZeros), '0') + digits;
    if (count <= exponent + 1) return digits + std::string(std::size_t(exponent + 1 - count), '0');
    return digits.substr(0, std::size_t(exponent + 1)) + '.' +
           digits.substr(std::size_t(exponent + 1));
}

// Room for the longest number text: the sign position, "d.dddddd" and
// "E+XX", a blank.
constexpr std::size_t numberTextRoom = 16;

// Writes the digits of printNumber's text (no sign, no blanks) at `to` and
// returns the end.
char* writeNumberBody(char* to, float value) {
    // An overflowed value shows as the largest single; not-a-number as 0.
    double magnitude = std::fabs(double(value));
    if (std::isnan(value)) magnitude = 0;
    if (std::isinf(value)) magnitude = std::numeric_limits<float>::max();
    // A whole number of up to seven digits prints as its digits (scores,
    // lives and levels, every pass): the general rule gives the same.
    if (magnitude < 1e7 && double(std::uint32_t(magnitude)) == magnitude)
        return std::to_chars(to, to + significantDigits, std::uint32_t(magnitude)).ptr;
    const std::string digits = magnitudeDigits(magnitude);
    return std::copy(digits.begin(), digits.end(), to);
}

// printNumber's whole text at `to`: the sign position, the digits, a blank.
std::size_t writeNumber(char* to, float value) {
    char* at = to;
    *at++ = value < 0 ? '-' : ' ';
    at = writeNumberBody(at, value);
    *at++ = ' ';
    return std::size_t(at - to);
}

} // namespace

FillExtent floodFill(std::array<std::uint8_t, screenWidth * screenHeight>& raster, int x, int y,
                     std::uint8_t paint, std::uint8_t border, std::size_t pendingRoom) {
    ScanLineFill fill(raster.data(), paint, border, pendingRoom);
    fill.run(x, y);
    return fill.extent();
}

std::string formatNumber(float value) {
    char text[numberTextRoom];
    return std::string(text, writeNumber(text, value));
}

std::string formatNumberBare(float value) {
    char text[numberTextRoom];
    char* at = text;
    if (value < 0) *at++ = '-';
    return std::string(text, writeNumberBody(at, value));
}

Screen::Screen() {
    blankCells();
    markAll();
}

void Screen::addMark(int x1, int y1, int x2, int y2) {
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), pictureWidth() - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), screenHeight - 1);
    if (left > right || top > bottom) return;
    const MarkedArea area{std::int16_t(left), std::int16_t(top), std::int16_t(right),
                          std::int16_t(bottom)};
    if (markCount_ > 0) {
        // Within the last: nothing new.
        MarkedArea& last = marked_[std::size_t(markCount_ - 1)];
        if (area.left >= last.left && area.right <= last.right && area.top >= last.top &&
            area.bottom <= last.bottom)
            return;
        if (last.top == area.top && last.bottom == area.bottom && area.left <= last.right + 1 &&
            area.right + 1 >= last.left) {
            last.left = std::min(last.left, area.left);
            last.right = std::max(last.right, area.right);
            return;
        }
    }
    if (markCount_ == markRoom) {
        MarkedArea all = area;
        for (const MarkedArea& m : marked_) {
            all.left = std::min(all.left, m.left);
            all.top = std::min(all.top, m.top);
            all.right = std::max(all.right, m.right);
            all.bottom = std::max(all.bottom, m.bottom);
        }
        marked_[0] = all;
        markCount_ = 1;
        return;
    }
    marked_[std::size_t(markCount_++)] = area;
}

ScreenMarks Screen::marks() const {
    ScreenMarks marks;
    for (int n = 0; n < markCount_; ++n) {
        const MarkedArea& m = marked_[std::size_t(n)];
        for (int y = m.top; y <= m.bottom; ++y) {
            std::int16_t& first = marks.first[std::size_t(y)];
            std::int16_t& end = marks.end[std::size_t(y)];
            if (first == end) {
                first = m.left;
                end = std::int16_t(m.right + 1);
            } else {
                first = std::min(first, m.left);
                end = std::max(end, std::int16_t(m.right + 1));
            }
        }
    }
    marks.any = markCount_ > 0;
    return marks;
}

void Screen::setPixels(std::span<const std::uint32_t> places, int colour) {
    // Marked as whole rows, from the first place's row to the last one's.
    std::uint32_t first = std::uint32_t(raster_.size());
    std::uint32_t last = 0;
    for (const std::uint32_t place : places) {
        if (place >= raster_.size()) continue;
        raster_[place] = std::uint8_t(colour & 3);
        first = std::min(first, place);
        last = std::max(last, place);
    }
    if (first <= last)
        mark(0, int(first / screenWidth), screenWidth - 1, int(last / screenWidth));
    else
        ++version_;
}

void Screen::markAll() {
    ++version_;
    glyphsIntact_.fill(0);
    marked_[0] = {0, 0, std::int16_t(pictureWidth() - 1), std::int16_t(screenHeight - 1)};
    markCount_ = 1;
}

void Screen::blankCells() {
    cells_.fill(blank);
}

// ---- Modes and colours ----

void Screen::setTextMode(int columns) {
    if (columns != 40 && columns != 80) return;
    mode_ = columns == 80 ? DisplayMode::text80 : DisplayMode::text40;
    raster_.fill(0);
    blankCells();
    row_ = 1;
    column_ = 1;
    markAll();
}

void Screen::setGraphicsMode(bool colourBurst) {
    mode_ = DisplayMode::graphics;
    colours_ = ColourState{.background = 0, .palette = 1, .bright = true, .burst = colourBurst};
    raster_.fill(0);
    blankCells();
    row_ = 1;
    column_ = 1;
    currentPoint_ = screenCentre;
    markAll();
}

bool Screen::setColours(int background, int palette) {
    if (mode_ != DisplayMode::graphics) return false;
    if (background < 0 || background > maxColourNumber || palette < 0 || palette > 1) return false;
    colours_.background = background;
    colours_.palette = palette;
    colours_.bright = background >= brightFrom;
    markAll();
    return true;
}

void Screen::clearScreen() {
    raster_.fill(0);
    blankCells();
    row_ = 1;
    column_ = 1;
    currentPoint_ = screenCentre;
    markAll();
}

// ---- Text ----

bool Screen::locate(int row, int column) {
    if (row < 1 || row > textRows || column < 1 || column > columns()) return false;
    row_ = row;
    column_ = column;
    return true;
}

void Screen::printText(std::string_view text, bool endLine) {
    // Text that does not fit in the rest of the row starts on the next one.
    const std::size_t left = std::size_t(columns() - (column_ - 1));
    if (text.size() > left && column_ != 1) newLine();
    // A row's worth at a time, as putChar would put them one by one.
    while (!text.empty()) {
        const std::size_t room = std::size_t(std::max(columns() - (column_ - 1), 1));
        const std::size_t n = std::min(text.size(), room);
        bool drawn = false;
        for (std::size_t i = 0; i < n; ++i)
            drawn |= drawGlyph(row_, column_ + int(i), static_cast<unsigned char>(text[i]));
        if (drawn) markCells(row_, column_, int(n));
        column_ += int(n);
        if (column_ > columns()) newLine();
        text.remove_prefix(n);
    }
    if (endLine) newLine();
}

void Screen::printNumber(float value, bool endLine) {
    char text[numberTextRoom];
    printText(std::string_view(text, writeNumber(text, value)), endLine);
}

void Screen::putChar(unsigned char c) {
    if (drawGlyph(row_, column_, c)) markCells(row_, column_, 1);
    ++column_;
    if (column_ > columns()) newLine();
}

void Screen::newLine() {
    column_ = 1;
    advanceRow();
}

void Screen::advanceRow() {
    // The text window is rows 1-24: leaving row 24 (or the status row 25)
    // scrolls the window and keeps the cursor on row 24.
    if (row_ >= scrollRows) {
        scrollUp();
        row_ = scrollRows;
    } else {
        ++row_;
    }
}

void Screen::scrollUp() {
    const std::size_t rowCells = cellStride;
    std::memmove(cells_.data(), cells_.data() + rowCells, rowCells * (scrollRows - 1));
    std::fill_n(cells_.data() + rowCells * (scrollRows - 1), rowCells, blank);
    if (mode_ == DisplayMode::graphics) {
        const std::size_t band = std::size_t(screenWidth) * cellSize;
        std::memmove(raster_.data(), raster_.data() + band, band * (scrollRows - 1));
        std::fill_n(raster_.data() + band * (scrollRows - 1), band, std::uint8_t(0));
    }
    mark(0, 0, pictureWidth() - 1, scrollRows * cellSize - 1);
}

bool Screen::drawGlyph(int row, int column, unsigned char c) {
    unsigned char& cell = cells_[std::size_t((row - 1) * cellStride + (column - 1))];
    if (mode_ != DisplayMode::graphics) {
        cell = c;
        return true;
    }
    std::uint64_t& intact = glyphsIntact_[std::size_t(row - 1)];
    const std::uint64_t bit = std::uint64_t(1) << (column - 1);
    if (cell == c && (intact & bit) != 0) return false;
    cell = c;
    intact |= bit;
    const std::array<std::uint8_t, 8>& rows = glyph(c);
    std::uint8_t* cellTop =
        raster_.data() + (row - 1) * cellSize * screenWidth + (column - 1) * cellSize;
    for (int y = 0; y < cellSize; ++y)
        std::memcpy(cellTop + y * screenWidth, glyphRowPixels[rows[std::size_t(y)]].data(),
                    cellSize);
    return true;
}

void Screen::markCells(int row, int column, int count) {
    const int x = (column - 1) * cellSize;
    const int y = (row - 1) * cellSize;
    markArea(x, y, x + count * cellSize - 1, y + cellSize - 1);
}

void Screen::xorCursorMark(bool insertMode) {
    if (mode_ != DisplayMode::graphics) return;
    std::uint8_t* cellTop =
        raster_.data() + (row_ - 1) * cellSize * screenWidth + (column_ - 1) * cellSize;
    for (int y = insertMode ? cellSize / 2 : 0; y < cellSize; ++y) {
        std::uint8_t* p = cellTop + y * screenWidth;
        for (int x = 0; x < cellSize; ++x) p[x] ^= glyphIndex;
    }
    const int x = (column_ - 1) * cellSize;
    const int y = (row_ - 1) * cellSize;
    mark(x, y, x + cellSize - 1, y + cellSize - 1);
}

unsigned char Screen::cell(int row, int column) const {
    if (row < 1 || row > textRows || column < 1 || column > cellStride) return blank;
    return cells_[std::size_t((row - 1) * cellStride + (column - 1))];
}

// ---- Graphics ----

void Screen::plotLine(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    std::uint8_t* const raster = raster_.data();
    if (y1 == y2) {
        const int left = std::min(x1, x2);
        std::memset(raster + y1 * screenWidth + left, colour, std::size_t(std::abs(x2 - x1) + 1));
        return;
    }
    if (x1 == x2) {
        const int top = std::min(y1, y2);
        const int bottom = std::max(y1, y2);
        for (std::uint8_t* at = raster + top * screenWidth + x1;
             at <= raster + bottom * screenWidth + x1; at += screenWidth)
            *at = colour;
        return;
    }
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    const int sx = sign(x2 - x1);
    const int sy = sign(y2 - y1);
    // A tie makes y the major axis.
    const bool xMajor = dx > dy;
    const int major = xMajor ? dx : dy;
    const int minor = xMajor ? dy : dx;
    const int majorStep = (xMajor ? sx : sy * screenWidth);
    const int minorStep = (xMajor ? sy * screenWidth : sx);
    int err = major / 2;
    int at = y1 * screenWidth + x1;
    for (int i = 0; i <= major; ++i) {
        raster[at] = colour;
        err += minor;
        if (err >= major) {
            err -= major;
            at += minorStep;
        }
        at += majorStep;
    }
}

void Screen::drawLine(int x1, int y1, int x2, int y2, int colour) {
    if (!validColour(colour) || !validCoordinate(x1) || !validCoordinate(y1) ||
        !validCoordinate(x2) || !validCoordinate(y2))
        return;
    plotLine(clampX(x1), clampY(y1), clampX(x2), clampY(y2), std::uint8_t(colour));
    currentPoint_ = toPoint(x2, y2);
    mark(clampX(x1), clampY(y1), clampX(x2), clampY(y2));
}

void Screen::drawLineTo(int x2, int y2, int colour) {
    drawLine(currentPoint_.x, currentPoint_.y, x2, y2, colour);
}

void Screen::drawBox(int x1, int y1, int x2, int y2, int colour) {
    if (!validColour(colour) || !validCoordinate(x1) || !validCoordinate(y1) ||
        !validCoordinate(x2) || !validCoordinate(y2))
        return;
    const std::uint8_t c = std::uint8_t(colour);
    const int ax = clampX(x1), ay = clampY(y1), bx = clampX(x2), by = clampY(y2);
    plotLine(ax, ay, bx, ay, c);
    plotLine(bx, ay, bx, by, c);
    plotLine(bx, by, ax, by, c);
    plotLine(ax, by, ax, ay, c);
    currentPoint_ = toPoint(x2, y2);
    mark(ax, ay, bx, by);
}

void Screen::fillBox(int x1, int y1, int x2, int y2, int colour) {
    if (!validColour(colour) || !validCoordinate(x1) || !validCoordinate(y1) ||
        !validCoordinate(x2) || !validCoordinate(y2))
        return;
    const int left = std::min(clampX(x1), clampX(x2));
    const int right = std::max(clampX(x1), clampX(x2));
    const int top = std::min(clampY(y1), clampY(y2));
    const int bottom = std::max(clampY(y1), clampY(y2));
    const std::size_t width = std::size_t(right - left + 1);
    if (width == screenWidth) {
        std::memset(raster_.data() + top * screenWidth, colour,
                    width * std::size_t(bottom - top + 1));
    } else {
        for (int y = top; y <= bottom; ++y)
            std::memset(raster_.data() + y * screenWidth + left, colour, width);
    }
    currentPoint_ = toPoint(x2, y2);
    mark(left, top, right, bottom);
}

void Screen::paint(int x, int y, int paintColour, int borderColour) {
    if (!validColour(paintColour) || !validColour(borderColour) || !validCoordinate(x) ||
        !validCoordinate(y))
        return;
    currentPoint_ = toPoint(x, y);
    const FillExtent filled = floodFill(raster_, clampX(x), clampY(y), std::uint8_t(paintColour),
                                        std::uint8_t(borderColour), pendingRunCapacity);
    if (filled.right >= filled.left)
        mark(filled.left, filled.top, filled.right, filled.bottom);
    else
        ++version_;
}

void Screen::copyRows(int first, std::span<const std::uint8_t> rows) {
    if (first < 0 || first >= screenHeight) return;
    const std::size_t room = std::size_t(screenHeight - first) * screenWidth;
    const std::size_t count = std::min(rows.size() / screenWidth * screenWidth, room);
    std::memcpy(raster_.data() + std::size_t(first) * screenWidth, rows.data(), count);
    if (count > 0)
        mark(0, first, screenWidth - 1, first + int(count / screenWidth) - 1);
    else
        ++version_;
}

bool Screen::putImage(int x, int y, const ShapeImage& image, PutMode mode) {
    if (!validCoordinate(x) || !validCoordinate(y)) return false;
    currentPoint_ = toPoint(x, y);
    if (!image.drawable()) return false;
    const int w = image.widthPixels();
    const int h = image.height();
    // A put whose far corner is off the screen is refused.
    const int farX = x + w - 1;
    const int farY = y + h - 1;
    if (farX < 0 || farY < 0 || farX >= screenWidth || farY >= screenHeight) return false;
    if (w == 0 || h == 0) return true;
    // One that starts above or left of the screen is moved onto its edge,
    // whole; if it is then too big for the screen it cannot be put at all.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    if (left + w > screenWidth || top + h > screenHeight) return false;

    // Row by row from the picture unpacked one byte a pixel. An exclusive-or
    // with a pixel of 0 leaves the screen as it is, so it works on the screen's
    // own aligned 16-byte chunks that hold a row, reading the picture's 0
    // margins beside it: every row the same chunks, so that the loops take
    // the same turns row after row.
    const ShapeImage::Unpacked& picture = image.unpacked();
    static_assert(ShapeImage::Unpacked::margin >= int(wideChunkSize) - 1);
    static_assert(screenWidth % wideChunkSize == 0);
    std::uint8_t* const raster = raster_.data();
    const std::uint8_t* from = picture.row(0);
    const std::size_t pitch = std::size_t(picture.pitch);
    std::size_t start = std::size_t(top) * screenWidth + std::size_t(left);
    if (mode == PutMode::copy) {
        for (int row = 0; row < h; ++row, from += pitch, start += screenWidth)
            std::memcpy(raster + start, from, std::size_t(w));
    } else {
        // Chunks of 32 bytes where the processor takes them, else of 16.
        std::size_t chunk = chunkSize;
#if defined(GLYPH_PUT_AVX2)
        if (wideChunks()) chunk = wideChunkSize;
#endif
        const std::size_t first = start / chunk * chunk;
        const std::size_t end = (start + std::size_t(w) + chunk - 1) / chunk * chunk;
        const std::size_t chunks = (end - first) / chunk;
        from -= start - first; // up to chunk - 1 bytes into the margin
#if defined(GLYPH_PUT_AVX2)
        if (chunk == wideChunkSize) {
            exclusiveOrRowsWide(raster + first, from, chunks, h, pitch);
        } else {
            exclusiveOrRows(raster + first, from, chunks, h, pitch);
        }
#else
        exclusiveOrRows(raster + first, from, chunks, h, pitch);
#endif
    }
    mark(left, top, left + w - 1, top + h - 1);
    return true;
}

} // namespace glyph
