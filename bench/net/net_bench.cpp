// Simulated players on one game server on the loopback: each walks, sending
// its movement ten times a second as the game does, for a while. Reports the
// server's CPU time per client, the relay latency (median and 99th
// percentile) and the messages the clients received per second.
//   bench_net [--clients N] [--seconds N]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/net_client.h"

// Starts the game server as a child process, connects the players to it from this one process, and
// measures the relay while they send. Every 100 ms each player sends a movement stamped with the
// current time; the loop keeps draining the players' queues, and the age of each stamp that
// arrives is a latency sample. Sender and receiver read the same clock, so the difference needs no
// correction. The server's CPU time is read before and after the loop, so the child is stopped and
// reaped only after the second reading.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The server's user and system time so far, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long ticks = 0;
  // Fields 14 and 15 are the user and system time in clock ticks. Fields are split at white space,
  // so the count holds while the command name in field 2 has no space. If the file cannot be read
  // the result is 0.
  for (int i = 1; i <= 15 && stat >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 32, seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--clients") == 0) clients = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  // Ports run from 20000 to 39999, so runs side by side seldom meet: process 45123 gets 25123.
  const uint16_t port = static_cast<uint16_t>(20000 + getpid() % 20000);
  const std::string portText = std::to_string(port), limit = std::to_string(clients);
  const char* args[] = {GAMESERVER_PATH, "--address", "127.0.0.1", "--port", portText.c_str(),
                        "--max-players", limit.c_str(), nullptr};
  pid_t server = -1;
  if (posix_spawn(&server, GAMESERVER_PATH, nullptr, nullptr, const_cast<char**>(args),
                  environ) != 0) {
    std::fprintf(stderr, "bench_net: cannot start %s\n", GAMESERVER_PATH);
    return 1;
  }
  // Gives the child time to open its port before the first Connect, whose failure ends the run.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::vector<std::unique_ptr<NetClient>> players;
  for (int i = 0; i < clients; ++i) {
    auto c = std::make_unique<NetClient>();
    if (!c->Init() || !c->Connect("127.0.0.1", "bench" + std::to_string(i), port)) return 1;
    players.push_back(std::move(c));
  }
  for (auto& c : players) {
    // Waits up to 5 seconds for each player, then sends whatever the state.
    for (int i = 0; i < 500 && c->State() != NetClient::kConnected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c->Send(EncodeHello(), true);
    c->Send(EncodeNewCharacter("NPC", "Terrorist", 0), true);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // The send time rides in the velocity's x, in milliseconds since the start.
  const Clock::time_point start = Clock::now();
  auto now = [&] {
    return std::chrono::duration<float, std::milli>(Clock::now() - start).count();
  };
  std::vector<float> latencies;
  long received = 0;
  const double cpuBefore = CpuSeconds(server);
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  Clock::time_point nextSend = start;
  int step = 0;
  std::vector<uint8_t> raw;
  while (Clock::now() < end) {
    if (Clock::now() >= nextSend) {
      for (auto& c : players)
        c->Send(EncodeMovement(0, {float(step), 0, 0}, {now(), 0, 1}, 0), false);
      ++step;
      // Adding to the planned time, not the current one, lets a late pass catch up and keeps the
      // average at ten a second.
      nextSend += std::chrono::milliseconds(100);
    }
    for (auto& c : players)
      while (c->PopMessage(raw)) {
        auto m = DecodeNetMessage(raw);
        if (!m || m->type != NetMessageType::kMovement) continue;
        ++received;
        // A float still resolves about 0.004 ms at 60 000 ms, fine enough for these differences.
        latencies.push_back(now() - m->velocity.x);
      }
    // Keeps the loop from spinning; the pause can add about its own length to a sample.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double cpu = CpuSeconds(server) - cpuBefore;
  kill(server, SIGINT);
  waitpid(server, nullptr, 0);

  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    // Takes the sample at the rounded-down position in the sorted list: of 101 samples the median
    // is number 50 and p99 number 99, counted from 0.
    return latencies.empty() ? 0.0f : latencies[static_cast<size_t>(q * double(latencies.size() - 1))];
  };
  std::printf("clients %d, %d s\n", clients, seconds);
  std::printf("server CPU: %.3f s in all, %.2f ms per client per second\n", cpu,
              1000.0 * cpu / clients / seconds);
  std::printf("relay latency: median %.2f ms, p99 %.2f ms (%zu samples)\n", at(0.5), at(0.99),
              latencies.size());
  std::printf("messages received: %.0f a second (sent %d a second)\n",
              double(received) / seconds, clients * 10);
  return 0;
}
