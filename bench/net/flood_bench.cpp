// A headless game (Null renderer, a flat level, every frame stepped by
// 0.016 s) joined to a fake server on the loopback: its frame rate while the
// server is quiet, then while the server floods it with 100 000 messages of
// 100 bytes, side by side. The flood must not take the game below the quiet
// rate by much: the client drops old movement and the game handles messages
// within a time budget each frame.
//   bench_net_flood [--messages N] [--quiet-seconds N]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/game_app.h"
#include "entities/avatar.h"
#include "support/net_servers.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// One pass of the frame loop, as a headless run makes it.
void Frame(GameApp& app) {
  app.PollNetwork();
  app.AdvanceClock();
  app.StepWorld();
  app.Render();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int messages = 100000;
  double quietSeconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--messages") == 0) messages = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--quiet-seconds") == 0) quietSeconds = std::atof(argv[i + 1]);
  }
  TempGameDir dir;
  WriteFlatLevel();
  GameApp app;
  if (!StartNullGame(app, "..\\maps\\flat.ini")) return 1;
  app.SetFixedStep(0.016f);
  TestGameServer server;
  UiEvent connect;
  connect.identifier = "IDCONSOLE";
  connect.sender = app.Console();
  connect.type = 1;
  connect.text = "connect 127.0.0.1:" + std::to_string(server.Port()) + " Bench\n";
  app.OnUiEvent(connect);
  if (!server.WaitForClient()) return 1;
  server.Send(EncodeNewCharacter("avatar", "Fast", 7));
  const Clock::time_point joined = Clock::now() + std::chrono::seconds(5);
  while (!app.GetWorld().FindById(7) && Clock::now() < joined) Frame(app);
  if (!app.GetWorld().FindById(7)) return 1;

  int quietFrames = 0;
  const Clock::time_point quietStart = Clock::now();
  while (Seconds(Clock::now() - quietStart) < quietSeconds) Frame(app), ++quietFrames;
  const double quietFps = quietFrames / Seconds(Clock::now() - quietStart);

  // Frames run until the game has handled the flood's last message.
  std::thread flood([&] {
    std::vector<uint8_t> m = EncodeMovement(7, {10, 0, 10}, {}, 0);
    m.resize(100, 0);  // the size field says 46: a movement with padding
    for (int i = 0; i < messages; ++i) server.Send(m, i % 2 == 0);
    server.Send(EncodeOwnId(4242));
  });
  int floodFrames = 0;
  const Clock::time_point floodStart = Clock::now();
  while (app.GetWorld().GetAvatar().id != 4242 && Seconds(Clock::now() - floodStart) < 60)
    Frame(app), ++floodFrames;
  const double floodSeconds = Seconds(Clock::now() - floodStart);
  flood.join();
  if (app.GetWorld().GetAvatar().id != 4242) {
    std::fprintf(stderr, "bench_net_flood: the flood's last message never came\n");
    return 1;
  }

  std::printf("quiet server: %7.1f fps (%d frames in %.1f s)\n", quietFps, quietFrames,
              quietSeconds);
  std::printf("flood:        %7.1f fps (%d frames while %d messages of 100 bytes came, %.2f s)\n",
              floodFrames / floodSeconds, floodFrames, messages, floodSeconds);
  std::printf("flood / quiet: %.2f\n", floodFrames / floodSeconds / quietFps);
  return 0;
}
