#pragma once
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/BoardScene.h"

class CircleColor;

// The board's numbers by ring and idx; 0 marks an empty slot.
using BoardNumbers = std::vector<std::vector<int>>;

// Board text: "ring 0 | ring 1 | ring 2", numbers or "." in idx order, e.g.
// "4 | 4 16 . 4 2 . | . . . . . . . . . . . .". None, with error set, when malformed.
std::optional<BoardNumbers> ParseBoardText(const std::string& text, std::string* error);
// The board in the same form.
std::string BoardText(const GameLevel& level);
// An orb of `number` made from the scene's orb template and put into a slot.
CircleColor* PutOrb(const BoardScene& scene, int ring, int idx, int number);
// Puts the numbers on the board (slots not yet holding an orb only).
void FillBoard(const BoardScene& scene, const BoardNumbers& numbers);

// Reads and checks a scenario file without running it: false with the reason in error.
bool ReadScenario(const std::string& path, std::string* error);

// Runs a JSON scenario on a fresh board scene in `engine`, stepping 1/64 s at a time
// and calling afterStep with the game time after every step, then prints the result as
// JSON to `out`. A malformed file gets one clear line on `err` and returns 2; without a
// temporary data folder of its own it returns 1 and leaves the player's folder alone.
int RunScenario(eng::Engine& engine, const std::string& path, std::ostream& out, std::ostream& err,
                const std::function<void(double gameTime)>& afterStep = {});
