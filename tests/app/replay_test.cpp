/*
 * Feeds replay scripts held in strings to ParseReplay and checks what comes back, with no game or
 * launcher started. The first test passes one script that mixes launcher lines and frame-numbered
 * lines, then reads the resulting events by index, so the order of the script's lines matters to
 * its checks. The second runs a table of faulty scripts and compares the return value, the error
 * text and the caller's event list.
 */
#include "app/replay.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(Replay, ParsesEveryEventKind) {
  std::vector<ReplayEvent> events;
  std::string error;
  ASSERT_TRUE(ParseReplay("# drive the game\n"
                          "\n"
                          "launcher click Game Settings\r\n"
                          "launcher text ..\\maps\\my level.ini\n"
                          "0 key down Escape\n"
                          "2 key up `\n"
                          "3 text quit  \n"
                          "4 mouse move 405 300\n"
                          "5 button down right 10 20\n"
                          "6 window minimize\n"
                          "7 window resize 1200 700\n"
                          "8 pad button down leftshoulder\n"
                          "9 pad axis lefty -16384\n"
                          "10 mouse wheel -2\n",
                          events, error))
      << error;
  // The script has 14 lines; the comment and the blank line yield no event, which leaves 12.
  ASSERT_EQ(events.size(), 12u);
  EXPECT_TRUE(events[0].launcher);
  EXPECT_EQ(events[0].kind, ReplayEvent::Kind::Click);
  // This line ends in "\r\n", so equality also shows that the carriage return is dropped while the
  // space inside the label stays.
  EXPECT_EQ(events[0].text, "Game Settings");
  EXPECT_EQ(events[1].text, "..\\maps\\my level.ini");
  EXPECT_EQ(events[2].kind, ReplayEvent::Kind::KeyDown);
  EXPECT_EQ(events[2].scancode, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(events[3].frame, 2);
  EXPECT_EQ(events[3].scancode, SDL_SCANCODE_GRAVE);
  // Typed text keeps its trailing spaces, as they are part of what the player would type.
  EXPECT_EQ(events[4].text, "quit  ");
  EXPECT_EQ(events[5].x, 405);
  EXPECT_EQ(events[6].kind, ReplayEvent::Kind::ButtonDown);
  // The right button is 1 here, not SDL's own SDL_BUTTON_RIGHT, which is 3.
  EXPECT_EQ(events[6].button, 1);
  EXPECT_EQ(events[6].y, 20);
  EXPECT_EQ(events[7].kind, ReplayEvent::Kind::Window);
  EXPECT_EQ(events[7].text, "minimize");
  EXPECT_EQ(events[8].text, "resize");
  EXPECT_EQ(events[8].x, 1200);
  EXPECT_EQ(events[8].y, 700);
  EXPECT_EQ(events[9].kind, ReplayEvent::Kind::PadButtonDown);
  EXPECT_EQ(events[9].button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  EXPECT_EQ(events[10].kind, ReplayEvent::Kind::PadAxis);
  // For an axis event `button` holds the axis and `x` its value.
  EXPECT_EQ(events[10].button, SDL_CONTROLLER_AXIS_LEFTY);
  EXPECT_EQ(events[10].x, -16384);
  EXPECT_EQ(events[11].kind, ReplayEvent::Kind::MouseWheel);
  EXPECT_EQ(events[11].x, -2);
}

TEST(Replay, RejectsBadLinesNamingThem) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"x key down W\n", "replay line 1: expected a frame number or 'launcher'"},
      {"-1 key down W\n", "replay line 1: expected a frame number or 'launcher'"},
      {"\n1 key sideways W\n", "replay line 2: expected 'down' or 'up' after 'key'"},
      {"1 key down NoSuchKey\n", "replay line 1: unknown key name 'NoSuchKey'"},
      {"1 mouse move 3\n", "replay line 1: expected the X and Y of the mouse"},
      {"1 mouse roll 3\n", "replay line 1: expected 'move' or 'wheel' after 'mouse'"},
      {"1 mouse wheel up\n", "replay line 1: expected the wheel's turns"},
      {"1 button down middle 3 4\n", "replay line 1: expected 'left' or 'right'"},
      {"1 click Start\n", "replay line 1: 'click' is for the launcher only"},
      {"1 text\n", "replay line 1: expected text after 'text'"},
      {"1 jump\n", "replay line 1: unknown event 'jump'"},
      {"1 window maximize\n", "replay line 1: expected 'minimize', 'restore' or 'resize'"},
      {"1 window resize 800\n", "replay line 1: expected the width and height of the window"},
      {"1 pad button down z\n", "replay line 1: unknown pad button 'z'"},
      {"1 pad axis leftz 3\n", "replay line 1: unknown pad axis 'leftz'"},
      {"1 pad axis leftx 40000\n", "replay line 1: expected an axis value from -32768 to 32767"},
      {"1 pad wiggle\n", "replay line 1: expected 'button' or 'axis' after 'pad'"},
      {"1 window resize 0 600\n", "replay line 1: expected the width and height of the window"},
  };
  for (const Case& c : cases) {
    // Starts with one event, so a list cleared by the parser (size 0) or appended to (size 2 or
    // more) would show.
    std::vector<ReplayEvent> events(1);
    std::string error;
    EXPECT_FALSE(ParseReplay(c.source, events, error)) << c.source;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(events.size(), 1u);  // untouched on failure
  }
}

}  // namespace
