// SPDX-License-Identifier: MIT
// From the program's start to the first board: the start values, the score
// file, the monitor and skill questions, the pictures, the title screen with
// the cast, and the instructions on request.
#pragma once

#include <array>
#include <string>

namespace glyph {

struct Game;

void startUp(Game& game);
// Clears the screen and draws the frame of the title and instructions pages.
void frameScreen(Game& game);
// Loads the six shape files and builds the player's picture.
void loadPictures(Game& game);

// The instructions page: text rows 3 to 22, each printed from column 2.
constexpr int instructionFirstRow = 3;
constexpr int instructionColumn = 2;
extern const std::array<std::string, 20> instructionText;

} // namespace glyph
