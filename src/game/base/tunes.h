// SPDX-License-Identifier: MIT
// Every tune of the game, in the music notation of the PC's speaker
// (pc/sound/music.h). "MF" plays in the foreground (the game waits for the
// tune), "MB" in the background (the game goes on while it sounds).
#pragma once

namespace glyph {

// The urn collected: the game stands still while it plays.
constexpr const char* urnTune = "MF T220MS O0 L8 G p8 A AO1A A G A O0D- D- D D E- E- E E";
// A carpet ride, three notes at a time; "O=" takes its octave from the ride's height.
constexpr const char* rideTune = "MB T175L64 O=GB-C+EGB-";
// A catch by the ghost, the cobra or the scorpion.
constexpr const char* deathTune = "MB T200 L32 O1 BP16BP16BL32DP32BP32D-P4";
// A level completed.
constexpr const char* levelTune =
    "MB T120MSl8 O0 L8 F G L4G+ G F L8 F G G+ L16O1C P16L16O0GL16G+ P16L8 F";
// A new record, played twice after the name is written.
constexpr const char* highScoreTune = "MB T250MS O2 L4 CC O0 L8GP8L8G O1L8CP8CP8C O0 L8GP8L8GP8";

} // namespace glyph
