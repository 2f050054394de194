/*
 * Turns replay text into a list of events. ParseReplay cuts off one line at a time, reads its
 * first word as a frame number or 'launcher' and hands the remainder to ParseEvent. That function
 * takes words off the front of one shared view, so the order of its NextWord calls is the order of
 * the words in the line. A reason it returns gets the line number put in front and ends the whole
 * parse.
 */
#include "app/replay.h"

#include <SDL.h>

#include <charconv>

namespace {

// Splits off the first blank-separated word of rest.
std::string_view NextWord(std::string_view& rest) {
  size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  size_t end = rest.find_first_of(" \t", start);
  std::string_view word = rest.substr(start, end == std::string_view::npos ? end : end - start);
  // The blank that ended the word stays at the front of rest: "key down W" gives "key" and leaves
  // " down W". The text and click events check for that blank.
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return word;
}

bool ParseInt(std::string_view word, int& out) {
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  // The whole word must be a number: "12x" stops at the x and fails. An empty word, a leading plus
  // sign or a value too large for int fails too.
  return ec == std::errc() && p == word.data() + word.size();
}

std::string_view TrimLeft(std::string_view s) {
  size_t start = s.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view{} : s.substr(start);
}

// Parses the event after the frame word; an empty string on success, else the reason.
std::string ParseEvent(std::string_view rest, ReplayEvent& e) {
  std::string_view verb = NextWord(rest);
  if (verb == "key") {
    std::string_view dir = NextWord(rest);
    if (dir != "down" && dir != "up") return "expected 'down' or 'up' after 'key'";
    // Key names can hold blanks, as "Left Shift" does, so the name is the rest of the line and not
    // one word.
    std::string name(TrimLeft(rest));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) return "unknown key name '" + name + "'";
    e.kind = dir == "down" ? ReplayEvent::Kind::KeyDown : ReplayEvent::Kind::KeyUp;
    e.scancode = code;
    return {};
  }
  if (verb == "text" || verb == "click") {
    if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) return "expected text after '" + std::string(verb) + "'";
    e.kind = verb == "text" ? ReplayEvent::Kind::Text : ReplayEvent::Kind::Click;
    // Only the one blank after the verb is dropped; further blanks belong to the text. With two
    // blanks before "hi", the text is " hi" with one.
    e.text = rest.substr(1);
    if (e.text.empty()) return "expected text after '" + std::string(verb) + "'";
    return {};
  }
  if (verb == "window") {
    std::string_view what = NextWord(rest);
    if (what != "minimize" && what != "restore" && what != "resize")
      return "expected 'minimize', 'restore' or 'resize'";
    e.kind = ReplayEvent::Kind::Window;
    e.text = what;
    // The || operands run from left to right, so x takes the first word and y the second. Minimize
    // and restore skip both reads, and a number after them counts as an unexpected word.
    if (what == "resize" && (!ParseInt(NextWord(rest), e.x) || !ParseInt(NextWord(rest), e.y) ||
                             e.x <= 0 || e.y <= 0))
      return "expected the width and height of the window";
    return NextWord(rest).empty() ? std::string() : "unexpected words at the end";
  }
  if (verb == "pad") {
    std::string_view what = NextWord(rest);
    if (what == "button") {
      std::string_view dir = NextWord(rest);
      if (dir != "down" && dir != "up") return "expected 'down' or 'up' after 'pad button'";
      const std::string name(NextWord(rest));
      // SDL wants a terminated string, which a view into the line is not, hence the copy in name.
      e.button = SDL_GameControllerGetButtonFromString(name.c_str());
      if (e.button == SDL_CONTROLLER_BUTTON_INVALID) return "unknown pad button '" + name + "'";
      e.kind = dir == "down" ? ReplayEvent::Kind::PadButtonDown : ReplayEvent::Kind::PadButtonUp;
    } else if (what == "axis") {
      const std::string name(NextWord(rest));
      e.button = SDL_GameControllerGetAxisFromString(name.c_str());
      if (e.button == SDL_CONTROLLER_AXIS_INVALID) return "unknown pad axis '" + name + "'";
      if (!ParseInt(NextWord(rest), e.x) || e.x < -32768 || e.x > 32767)
        return "expected an axis value from -32768 to 32767";
      e.kind = ReplayEvent::Kind::PadAxis;
    } else {
      return "expected 'button' or 'axis' after 'pad'";
    }
    return NextWord(rest).empty() ? std::string() : "unexpected words at the end";
  }
  if (verb == "mouse") {
    const std::string_view what = NextWord(rest);
    if (what == "wheel") {
      e.kind = ReplayEvent::Kind::MouseWheel;
      if (!ParseInt(NextWord(rest), e.x)) return "expected the wheel's turns";
      return NextWord(rest).empty() ? std::string() : "unexpected words at the end";
    }
    if (what != "move") return "expected 'move' or 'wheel' after 'mouse'";
    e.kind = ReplayEvent::Kind::MouseMove;
  } else if (verb == "button") {
    std::string_view dir = NextWord(rest);
    if (dir != "down" && dir != "up") return "expected 'down' or 'up' after 'button'";
    std::string_view which = NextWord(rest);
    if (which != "left" && which != "right") return "expected 'left' or 'right'";
    e.kind = dir == "down" ? ReplayEvent::Kind::ButtonDown : ReplayEvent::Kind::ButtonUp;
    e.button = which == "left" ? 0 : 1;
  } else {
    return "unknown event '" + std::string(verb) + "'";
  }
  // Reached only by 'mouse move' and 'button', which share this ending; the other verbs have
  // returned by now.
  if (!ParseInt(NextWord(rest), e.x) || !ParseInt(NextWord(rest), e.y))
    return "expected the X and Y of the mouse";
  if (!NextWord(rest).empty()) return "unexpected words at the end";
  return {};
}

}  // namespace

bool ParseReplay(std::string_view source, std::vector<ReplayEvent>& events, std::string& error) {
  std::vector<ReplayEvent> parsed;
  int lineNumber = 0;
  while (!source.empty()) {
    size_t end = source.find('\n');
    // Without a line feed end is npos, and substr then takes all that is left, so a last line
    // needs no line feed.
    std::string_view line = source.substr(0, end);
    source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = line;
    std::string_view first = NextWord(rest);
    // Skipped lines have already been counted, so the number in an error matches the line in the
    // file.
    if (first.empty() || first[0] == '#') continue;
    ReplayEvent e;
    if (first == "launcher") {
      e.launcher = true;
    } else if (!ParseInt(first, e.frame) || e.frame < 0) {
      error = "replay line " + std::to_string(lineNumber) + ": expected a frame number or 'launcher'";
      return false;
    }
    std::string reason = ParseEvent(rest, e);
    // Checked only when the event parsed, so that a click without a label keeps its own reason.
    if (e.kind == ReplayEvent::Kind::Click && !e.launcher && reason.empty())
      reason = "'click' is for the launcher only";
    if (!reason.empty()) {
      error = "replay line " + std::to_string(lineNumber) + ": " + reason;
      return false;
    }
    parsed.push_back(std::move(e));
  }
  // The caller's list is replaced only here, so a failed parse leaves it as it was.
  events = std::move(parsed);
  return true;
}
