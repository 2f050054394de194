// The chat client's line splitting: the input arrives from a loopback chat
// server that then hangs up. Every byte is taken once, no line holds its
// terminator or is longer than asked, and the client notices the hang-up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "net/chat_client.h"

namespace {

int Listener(int& port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    __builtin_trap();
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int port = 0;
  static const int listener = Listener(port);
  // The first byte picks how much one call may take.
  const size_t maxBytes = size > 0 ? 1 + data[0] % 64 : ChatClient::kMaxLineBytes;
  ChatClient client;
  if (!client.Connect("127.0.0.1", port)) __builtin_trap();
  const int server = ::accept(listener, nullptr, nullptr);
  if (server < 0) __builtin_trap();
  for (size_t sent = 0; sent < size;) {
    ssize_t n = ::send(server, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) __builtin_trap();
    sent += size_t(n);
  }
  ::close(server);

  size_t taken = 0;
  for (int idle = 0; client.IsConnected() && idle < 100000;) {
    std::string line;
    const size_t n = client.ReceiveLine(line, maxBytes);
    if (n == 0) {
      ++idle;
      continue;
    }
    if (n > maxBytes || line.size() > n || line.find_first_of(std::string("\n\0", 2)) !=
                                               std::string::npos)
      __builtin_trap();
    taken += n;
  }
  if (taken != size || client.IsConnected() || client.TakeLostReason().empty()) __builtin_trap();
  return 0;
}
