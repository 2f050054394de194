/*
 * Picks the status reports out of a run's output by text search, and builds the replay text that
 * types one console command.
 */
#include "support/console_replay.h"

#include <cstdio>

std::vector<Status> StatusLines(const std::string& out) {
  std::vector<Status> lines;
  for (size_t at = out.find("health "); at != std::string::npos; at = out.find("health ", at + 1)) {
    Status s;
    // All seven numbers must parse. Other text holding "health " is passed over, and the search
    // resumes one character further on.
    if (std::sscanf(out.c_str() + at, "health %d clip %d reserve %d position %f %f %f enemies %d",
                    &s.health, &s.clip, &s.reserve, &s.x, &s.y, &s.z, &s.enemies) == 7)
      lines.push_back(s);
  }
  return lines;
}

std::string TypeAt(int frame, const std::string& line) {
  const std::string f = std::to_string(frame), g = std::to_string(frame + 1),
                    h = std::to_string(frame + 2);
  return f + " text `\n" + f + " button down left 100 420\n" + f + " button up left 100 420\n" +
         g + " text " + line + "\n" + g + " key down Return\n" + h + " key up Return\n" + h +
         " text `\n";
}
