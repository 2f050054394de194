// What e2e replays type into the game's console and read back from it.
#pragma once

#include <string>
#include <vector>

// What one "status" line says.
struct Status {
  int health = -1, clip = -1, reserve = -1, enemies = -1;
  float x = 0, y = 0, z = 0;
};

// Every "status" line of a run's output, in order.
std::vector<Status> StatusLines(const std::string& out);

// Replay lines that open the console at the frame (the backquote, then a click
// into it so that it takes the keys), type the line with Return and close it
// again: three frames.
std::string TypeAt(int frame, const std::string& line);
