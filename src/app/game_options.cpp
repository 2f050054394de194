/*
 * Turns the command-line words into a GameOptions and holds the help text. The parser walks the
 * words once, left to right, filling a local copy; an option that takes a value also consumes the
 * word after it. The first bad word ends the walk with false and a reason in error, and the
 * caller's options are replaced only once everything has been accepted. --help just sets a flag
 * here, so later words are still checked.
 */
#include "app/game_options.h"

#include <charconv>
#include <cstdlib>

namespace {

// Succeeds only if the whole string is one decimal int: from_chars takes a minus sign but no
// leading space or plus, and the end check refuses leftovers. "12a" fails, yet 12 has already been
// stored in out, so a caller must not use out after false.
bool ParseInt(const std::string& text, int& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

const char* GameUsage() {
  return "usage: game [options]\n"
         "With no options the game shows its launcher.\n"
         "  --no-launcher        start at once with the launcher's defaults\n"
         "  --level PATH         the level file (default ..\\maps\\canyon.ini)\n"
         "  --edit PATH          open the level editor on that level (no launcher)\n"
         "  --windowed           play in a window instead of full screen\n"
         "  --mode WxH           display mode (the closest one the display has)\n"
         "  --renderer gl|null   OpenGL (default), or null: no window and no pixels\n"
         "  --frames N           quit after N frames and print what the run did:\n"
         "                       frames N game-time T first-frame S s fps F\n"
         "  --fixed-dt SECONDS   step every frame by this time instead of the clock\n"
         "  --replay FILE        feed the timed input events of FILE\n"
         "  --record-frame FILE  write the draw list of the last counted frame to FILE\n"
         "                       (OpenGL, with --frames), for bench/frame\n"
         "  --test-flight        fly the camera over the level for 20 s of game time,\n"
         "                       vsync off, and print what the frames took:\n"
         "                       test-flight frames N average-fps A low-fps L\n"
         "  --help               this text\n"
         "Every console message is also written to standard output. Without a display,\n"
         "use --renderer null or SDL's offscreen driver (SDL_VIDEODRIVER=offscreen).\n";
}

bool ParseGameOptions(const std::vector<std::string>& args, GameOptions& options,
                      std::string& error) {
  GameOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Holds i by reference, so taking a value also moves the loop past it. The next word is taken
    // whatever it looks like: "--level --windowed" makes "--windowed" the path.
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--no-launcher") {
      o.noLauncher = true;
    } else if (a == "--test-flight") {
      o.testFlight = true;
    } else if (a == "--windowed") {
      o.windowed = true;
    } else if (a == "--level") {
      const std::string* v = value("a path");
      if (!v) return false;
      o.level = *v;
    } else if (a == "--edit") {
      const std::string* v = value("a level path");
      if (!v) return false;
      // The same field as --level sets, so the later of the two on the line names the level.
      o.level = *v;
      o.edit = true;
      o.noLauncher = true;
    } else if (a == "--mode") {
      const std::string* v = value("WIDTHxHEIGHT");
      if (!v) return false;
      // "1152x864" splits at index 4 into 1152 and 864. Only the first x splits, so "1x2x3" leaves
      // "2x3", which ParseInt refuses.
      size_t x = v->find('x');
      if (x == std::string::npos || !ParseInt(v->substr(0, x), o.modeWidth) ||
          !ParseInt(v->substr(x + 1), o.modeHeight) || o.modeWidth <= 0 || o.modeHeight <= 0) {
        error = "--mode needs WIDTHxHEIGHT, like 1152x864";
        return false;
      }
    } else if (a == "--renderer") {
      const std::string* v = value("gl or null");
      if (!v) return false;
      if (*v != "gl" && *v != "null") {
        error = "--renderer is gl or null";
        return false;
      }
      o.nullRenderer = *v == "null";
    } else if (a == "--frames") {
      const std::string* v = value("a count");
      if (!v) return false;
      if (!ParseInt(*v, o.frames) || o.frames <= 0) {
        error = "--frames needs a positive count";
        return false;
      }
    } else if (a == "--fixed-dt") {
      const std::string* v = value("seconds");
      if (!v) return false;
      char* end = nullptr;
      double dt = std::strtod(v->c_str(), &end);
      // Refuses text with no number, trailing characters and values outside the range. Written as
      // !(dt > 0), the test also catches NaN, which compares false with everything; dt > 10
      // catches infinity.
      if (end == v->c_str() || *end || !(dt > 0) || dt > 10) {
        error = "--fixed-dt needs seconds above 0, like 0.016";
        return false;
      }
      o.fixedDt = static_cast<float>(dt);
    } else if (a == "--replay") {
      const std::string* v = value("a file");
      if (!v) return false;
      o.replay = *v;
    } else if (a == "--record-frame") {
      const std::string* v = value("a file");
      if (!v) return false;
      o.recordFrame = *v;
    } else {
      error = "unknown option '" + a + "' (see game --help)";
      return false;
    }
  }
  // Checked after the loop so that the two options may come in either order.
  if (!o.recordFrame.empty() && o.frames <= 0) {
    error = "--record-frame needs --frames";
    return false;
  }
  options = o;
  return true;
}
