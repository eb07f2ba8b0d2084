// SPDX-License-Identifier: MIT
// A program that does nothing: the yardstick for the game's start. Built
// bare, and linked with the libraries the game loads (bench/CMakeLists.txt),
// so that the loader's share of a start shows apart from the game's own.
int main() {
    return 0;
}
