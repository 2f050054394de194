// GameApp's console: the table of built-in commands, their handlers and the
// script console that takes every other line.
#include "app/console_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/game_app.h"
#include "app/tokenize.h"
#include "entities/avatar.h"
#include "entities/character.h"
#include "entities/enemy.h"
#include "entities/weapon.h"
#include "files/paths.h"
#include "net/net_address.h"
#include "world/procedural_tree.h"

// Drops the answer when the line has no console, so handlers can call it without a null check.
void ConsoleLine::Say(std::string_view answer) const {
  if (console) console->AddLine(answer);
}

namespace {

// A pattern with a line feed is compared with the raw text. Otherwise its blanks give the word
// count: "connect HOST[:PORT] NAME" has two, so the line needs three words or more, and only the
// first word is compared.
bool Matches(std::string_view pattern, const ConsoleLine& line) {
  if (pattern.ends_with('\n')) return line.text == pattern;
  const auto wordsNeeded = 1 + static_cast<size_t>(std::count(pattern.begin(), pattern.end(), ' '));
  return line.words.size() >= wordsNeeded && line.words[0] == pattern.substr(0, pattern.find(' '));
}

}  // namespace

// The word count in a pattern is what lets its handler index line.words without a check, so a
// handler that reads words[2] needs a pattern of at least three words. A line with too few words,
// such as "connect host", matches no row and is tried as a script.
const ConsoleCommand GameApp::kConsoleCommands[] = {
    {"quit\n", &GameApp::Quit},
    {"connect HOST[:PORT] NAME", &GameApp::Connect},
    {"telconnect HOST PORT", &GameApp::TelConnect},
    {"telsay", &GameApp::TelSay},
    {"mohealth", &GameApp::MoHealth},
    {"sensitivity VALUE", &GameApp::Sensitivity},
    {"simframerate RATE", &GameApp::SimFrameRate},
    {"wireframe", &GameApp::Wireframe},
    {"solid", &GameApp::Solid},
    {"loadmap\n", &GameApp::LoadMap},
    {"version\n", &GameApp::Version},
    {"disconnect\n", &GameApp::Disconnect},
    {"players\n", &GameApp::Players},
    {"db_fov\n", &GameApp::DebugFov},
    {"show_fps\n", &GameApp::ShowFps},
    {"/appinfo SCRIPT", &GameApp::AppInfo},
    {"status\n", &GameApp::Status},
    {"edit\n", &GameApp::Edit},
    {"objects\n", &GameApp::Objects},
    {"goto NAME", &GameApp::GoTo},  // and an optional distance
};

// A line without words does nothing. The first matching row ends the search, so a row placed
// earlier hides later ones for the same word.
void GameApp::RunConsoleLine(std::string_view text, ConsoleWindow* console) {
  ConsoleLine line{text, {}, console};
  if (Tokenize(text, line.words) == 0) return;
  for (const ConsoleCommand& command : kConsoleCommands) {
    if (Matches(command.pattern, line)) {
      (this->*command.run)(line);
      return;
    }
  }
  RunScriptCommand(line);
}

void GameApp::Quit(const ConsoleLine&) { quitRequested = true; }

void GameApp::Connect(const ConsoleLine& line) {
  const std::vector<std::string>& t = line.words;
  // The name is stored before the address is parsed, so it stays set even when the connection
  // fails.
  playerName = t[2];
  std::string host;
  uint16_t port = 0;
  if (!SplitHostPort(t[1], NetClient::kServerPort, host, port))
    line.Say("connect: \"" + t[1] + "\" has no port 1..65535 after its colon");
  else if (!network.Connect(host, t[2], port))
    line.Say("connect: cannot connect to " + t[1]);
}

void GameApp::TelConnect(const ConsoleLine& line) {
  const std::vector<std::string>& t = line.words;
  // Out-of-range numbers stay out of range (and are refused) instead of
  // overflowing.
  const long port = std::clamp(std::strtol(t[2].c_str(), nullptr, 10), 0L, 65536L);
  // After the clamp any number fits an int: 70000 becomes 65536, while -5 and a word without
  // digits become 0.
  if (!chat.Connect(t[1], static_cast<int>(port)))
    line.Say("telconnect: cannot connect to " + t[1] + " port " + t[2]);
}

void GameApp::TelSay(const ConsoleLine& line) {
  // The command word and one blank go; the line keeps its line feed.
  const std::string text = std::string(line.text) + "\r\n";
  if (!chat.IsConnected())
    line.Say("telsay: not connected to a chat server");
  else if (!chat.SendText(std::string_view(text).substr(std::min<size_t>(7, text.size()))))
    line.Say("telsay: the line was not sent");
}

void GameApp::MoHealth(const ConsoleLine&) {
  world.GetAvatar().health = 1000000.0f;
}

void GameApp::Sensitivity(const ConsoleLine& line) {
  // A mistyped number would have stopped mouse look at 0.
  const std::string& word = line.words[1];
  char* end = nullptr;
  const float value = std::strtof(word.c_str(), &end);
  // The whole word must be a finite number: "abc" stops at its start, "2x" leaves an x behind, and
  // "inf" and "nan" parse but are not finite. In each case the old value stays.
  if (end == word.c_str() || *end != '\0' || !std::isfinite(value)) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", mouseSensitivity);
    line.Say("sensitivity: \"" + word + "\" is not a number; it stays " + text);
    return;
  }
  mouseSensitivity = value;
}

void GameApp::SimFrameRate(const ConsoleLine& line) {
  // A rate of 0 or a word would divide by zero: ignore it and say why.
  const int rate = std::atoi(line.words[1].c_str());
  const float current = timer.FrameRate();
  // Both rates are divisors below. The negated comparison also turns away a NaN frame rate.
  if (rate <= 0 || !(current > 0)) {
    line.Say("simframerate: the rate must be a positive number of frames per second");
    return;
  }
  // The delay is the wanted frame time less the current one, in milliseconds. For rate 30 at 60
  // frames per second: 1000 / 30 is 33 in whole numbers, less 16.67 gives 16.33, stored as 16. A
  // wanted rate above the current one gives a negative delay.
  simulatedFrameDelay = static_cast<int>(static_cast<float>(1000 / rate) - 1000.0f / current);
}

void GameApp::Wireframe(const ConsoleLine&) {
  Backend().SetRenderState(RenderState::FillMode, static_cast<uint32_t>(FillMode::Wireframe));
}

void GameApp::Solid(const ConsoleLine&) {
  Backend().SetRenderState(RenderState::FillMode, static_cast<uint32_t>(FillMode::Solid));
}

void GameApp::LoadMap(const ConsoleLine&) {
  // Scripts start only on a level that loaded.
  if (LoadLevel("..\\maps\\mountains.ini")) StartScripts();
}

void GameApp::Version(const ConsoleLine& line) { line.Say("Game - Release Alpha 6"); }

// The address is reported before Close, and only for a connection that is up or being made.
// Closing and removing the networked entities happen in every state.
void GameApp::Disconnect(const ConsoleLine& line) {
  if (network.State() == NetClient::kConnected || network.State() == NetClient::kConnecting)
    line.Say("Disconnected from the game server at " + network.ServerAddress());
  network.Close();
  world.RemoveAllNetworked();
}

void GameApp::Players(const ConsoleLine& line) {
  line.Say(std::to_string(world.NetworkedCount()) + " other players");
  for (size_t i = 0; i < world.NetworkedCount(); ++i) {
    const Entity& e = *world.Networked(i);
    int held = 0;
    // A child slot can yield null, so the slots that hold something are counted rather than
    // children.size().
    for (size_t c = 0; c < e.children.size(); ++c) held += e.Child(static_cast<int>(c)) != nullptr;
    char where[64];
    std::snprintf(where, sizeof where, "%.1f %.1f %.1f", e.placement.position.x,
                  e.placement.position.y, e.placement.position.z);
    line.Say(e.name + " (id " + std::to_string(e.id) + ") at " + where + ", holding " +
             std::to_string(held));
  }
}

void GameApp::DebugFov(const ConsoleLine&) { debugFov = !debugFov; }

void GameApp::ShowFps(const ConsoleLine&) { showFrameStats = !showFrameStats; }

// Loads the named script with this console, calls its ShowAppInfo without arguments, then kills
// and reaps it at once. A negative slot means the load failed and there is nothing to call or
// kill.
void GameApp::AppInfo(const ConsoleLine& line) {
  const int slot = scripts.Load("..\\scripts\\" + line.words[1] + ".shil", line.console);
  if (slot < 0) return;
  scripts.Call(slot, "ShowAppInfo", 0);
  scripts.Kill(slot);
  scripts.Reap(false);
}

void GameApp::Status(const ConsoleLine& line) {
  const Avatar& avatar = world.GetAvatar();
  // Null when the current child is missing or is no Weapon; clip and reserve then show as 0.
  const auto* weapon = dynamic_cast<const Weapon*>(avatar.CurrentChild());
  int enemies = 0;
  // Counts the placed entities that are a Character with health above 0; empty slots fail the cast
  // and are skipped.
  for (int i = 0; i < World::kPlacedSlots; ++i)
    if (const auto* c = dynamic_cast<const Character*>(world.Placed(i)); c && c->health > 0)
      ++enemies;
  const Vec3 p = avatar.placement.position;
  char text[160];
  std::snprintf(text, sizeof text, "health %d clip %d reserve %d position %.1f %.1f %.1f enemies %d",
                avatar.ShownHealth(), weapon ? weapon->clip : 0, weapon ? weapon->ammo : 0,
                static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z),
                enemies);
  line.Say(text);
}

void GameApp::Edit(const ConsoleLine&) {
  if (editor.IsOpen())
    AskToLeaveEditor();
  else
    OpenEditor();
}

void GameApp::Objects(const ConsoleLine& line) {
  int count = 0;
  for (int i = 0; i < World::kPlacedSlots; ++i) {
    const Entity* e = world.Placed(i);
    if (!e || !e->parent.IsNull()) continue;  // what someone holds is no part of the level
    // The first cast that succeeds names the kind, so the order matters: an Enemy that is also a
    // Character is listed as an enemy. What fits none of them is an "object".
    const char* kind = dynamic_cast<const Enemy*>(e)       ? "enemy"
                       : dynamic_cast<const Character*>(e) ? "character"
                       : dynamic_cast<const Weapon*>(e)    ? "weapon"
                       : dynamic_cast<const ProceduralTree*>(e) ? "tree"
                                                                : "object";
    const Vec3 p = e->placement.position;
    char text[160];
    // snprintf cuts the line to the buffer, so a very long name loses its tail instead of
    // overrunning.
    std::snprintf(text, sizeof text, "%s \"%s\" at %.1f %.1f %.1f", kind, e->name.c_str(),
                  static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
    line.Say(text);
    ++count;
  }
  line.Say(std::to_string(count) + " objects");
}

void GameApp::GoTo(const ConsoleLine& line) {
  const std::string& name = line.words[1];
  const int slot = world.FindByName(name);
  const Entity* target = slot >= 0 ? world.Placed(slot) : nullptr;
  if (!target) {
    line.Say("goto: nothing in this level is named \"" + name + "\"");
    return;
  }
  // UNITS away (40 unless the line says), in front of it, looking at it,
  // standing on the ground; round it to the first side that is out of the
  // water when the front is not.
  float distance = 40;
  if (line.words.size() > 2) {
    char* end = nullptr;
    distance = std::strtof(line.words[2].c_str(), &end);
    // Rejects a word with no number, trailing characters and values outside the range. The negated
    // test catches NaN too.
    if (end == line.words[2].c_str() || *end != '\0' || !(distance >= 0 && distance <= 1000)) {
      line.Say("goto: \"" + line.words[2] + "\" is no distance from 0 to 1000");
      return;
    }
  }
  constexpr int kTries = 8;
  Avatar& avatar = world.GetAvatar();
  Vec3 p;
  float yaw = target->placement.yaw;
  // Tries up to eight spots on a circle, an eighth of a turn apart, beginning where the target
  // faces. With yaw 0 and distance 40 the first spot is at z + 40 and the third at x + 40. The
  // loop stops at the first dry one.
  for (int i = 0; i < kTries; ++i) {
    const float around = target->placement.yaw + kTwoPi * static_cast<float>(i) / kTries;
    Vec3 spot = target->placement.position + distance * Vec3{std::sin(around), 0, std::cos(around)};
    spot.y = world.GroundHeight(spot.x, spot.z, false, nullptr, nullptr, nullptr);
    // The first spot is always kept, so a target with water all round still gets the player in
    // front of it. Water is tested one unit above the ground, so shallower water does not rule a
    // spot out.
    if (i == 0 || !world.IsUnderWater(spot + Vec3{0, 1, 0}, nullptr)) {
      p = spot;
      yaw = around;
    }
    if (!world.IsUnderWater(spot + Vec3{0, 1, 0}, nullptr)) break;
  }
  avatar.placement.position = p;
  // The spot lies from the target in direction yaw, so half a turn more faces back at it.
  avatar.placement.yaw = yaw + kPi;
  avatar.SetVelocity(0, 0, 0);
  avatar.smoothed = {};
  // The new box is needed below, where its top gives the height of the hand.
  avatar.UpdateBounds();
  // The view tilts to the middle of it (down is positive), from where the
  // weapon is held.
  Camera& camera = world.GetCamera();
  // Three quarters of the way from the feet to the top of the box.
  const float hand = p.y + 0.75f * (avatar.box.max.y - p.y);
  const float middle = 0.5f * (target->box.min.y + target->box.max.y);
  // With the hand 40 above the middle and a distance of 40 the pitch is atan2(40, 40), 45 degrees
  // down. Distances under 1 count as 1, and the result stays within the camera's limits.
  camera.pitch = std::clamp(std::atan2(hand - middle, std::max(distance, 1.0f)), -Camera::kMaxPitch,
                            Camera::kMaxPitch);
  // In first person the avatar carries the same pitch as the camera, so both are set together.
  if (camera.mode == Camera::kFirstPerson) avatar.placement.pitch = camera.pitch;
}

void GameApp::RunScriptCommand(const ConsoleLine& line) {
  if (line.text == "date\n") {
    line.Say("  `777`O__________O!");
    return;
  }
  // The name is the whole line up to its line end, blanks included: "foo\n" becomes
  // "..\scripts\foo.shil".
  const std::string_view name = line.text.substr(0, line.text.find_first_of("\r\n"));
  const std::string path = "..\\scripts\\" + std::string(name) + ".shil";
  line.Say(path);
  // Read-only: an installed game's scripts need not be writable.
  if (paths::Open(path, "rb")) {
    if (scripts.Load(path, line.console) >= 0 && line.console) line.console->ClearInput();
  } else {
    line.Say("`700` error: " + std::string(name) + ": command not found.");
  }
}
