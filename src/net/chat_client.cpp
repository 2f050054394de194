/*
 * Runs a TCP text connection on one non-blocking socket, and turns the server's colour sequences
 * into console markup. A successful Connect sets both the socket and the connected flag, and
 * sending and receiving do nothing without that flag. When either meets a socket error, or a read
 * finds the stream ended, Lose closes the connection and keeps a reason for TakeLostReason.
 * Connecting and sending may wait for the socket to become writable, while ReceiveLine takes only
 * what has already arrived.
 */
#include "net/chat_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "net/net_address.h"

namespace {

using Clock = std::chrono::steady_clock;

// May come out zero or negative once the time is used up; with 1200 ms spent of 5000 it gives
// 3800.
int MillisecondsLeft(Clock::time_point since, int timeoutMs) {
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
  return timeoutMs - static_cast<int>(spent.count());
}

// Waits until the socket can take data (or has failed), at most timeoutMs.
bool WaitWritable(int socket, int timeoutMs) {
  pollfd p{socket, POLLOUT, 0};
  int r;
  do {
    r = poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  // A failed socket also makes poll return a positive count, so true does not mean success; the
  // caller's next socket call tells.
  return r > 0;
}

// Takes the two digits of a colour sequence: "31" gives "`600`", while "0" reads as 0, 0 and gives
// "`777`".
const char* Markup(int a, int b) {
  if (a == 3) {
    switch (b) {
      case 1: return "`600`";
      case 2: return "`060`";
      case 3: return "`660`";
      case 4: return "`006`";
      case 5: return "`606`";
      case 6: return "`056`";
      default: return "`777`";
    }
  }
  return b == 1 ? "" : "`777`";
}

}  // namespace

ChatClient::~ChatClient() { Close(); }

bool ChatClient::Connect(const std::string& host, int port) {
  Close();
  if (port < 1 || port > 65535) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, ResolveIpv4(host).c_str(), &address.sin_addr) != 1) return false;
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  // Non-blocking from the start, so that an address that never answers costs
  // the send timeout and not the system's minutes-long connect timeout.
  int r = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
  if (r != 0 && errno == EINPROGRESS && WaitWritable(s, kSendTimeoutMs)) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) r = 0;
  }
  if (r != 0) {
    ::close(s);
    return false;
  }
  socket = s;
  connected = true;
  return true;
}

void ChatClient::Close() {
  if (!connected) return;
  connected = false;
  ::shutdown(socket, SHUT_WR);
  ::close(socket);
  socket = -1;
}

bool ChatClient::SendText(std::string_view data) {
  if (!connected) return false;
  auto lastProgress = Clock::now();
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      // The timeout runs from the last accepted byte, so a long text to a slow server may take
      // longer than the timeout in all.
      lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      int left = MillisecondsLeft(lastProgress, kSendTimeoutMs);
      if (left <= 0) return false;
      WaitWritable(socket, left);
      continue;
    }
    Lose(std::string("the chat connection failed: ") + std::strerror(errno));
    return false;  // reset or closed: retrying cannot help
  }
  return true;
}

void ChatClient::Lose(std::string reason) {
  Close();
  lostReason = std::move(reason);
}

std::string ChatClient::TakeLostReason() { return std::exchange(lostReason, {}); }

// Reads byte by byte so that nothing after the terminator is taken from the socket. "hi\n" returns
// 3 with "hi"; an empty line returns 1, which tells it from nothing waiting.
size_t ChatClient::ReceiveLine(std::string& line, size_t maxBytes) {
  line.clear();
  if (!connected) return 0;
  size_t count = 0;
  while (count < maxBytes) {
    char c;
    ssize_t n = ::recv(socket, &c, 1, MSG_DONTWAIT);
    if (n == 0) {
      Lose("the chat server closed the connection");
      break;
    }
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        Lose(std::string("the chat connection failed: ") + std::strerror(errno));
      break;
    }
    ++count;
    if (c == '\n' || c == '\0') break;
    line += c;
  }
  return count;
}

std::string TranslateColours(std::string_view source, bool withColours) {
  source = source.substr(0, source.find('\0'));
  auto digit = [&](size_t i) {
    return i < source.size() && source[i] >= '0' && source[i] <= '9' ? source[i] - '0' : 0;
  };
  std::string out;
  bool inSequence = false;
  size_t escape = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    // Text is held back from here to the next "m"; without one, the rest of source is dropped.
    if (c == 27) {
      inSequence = true;
      escape = i;
    } else if (!inSequence) {
      const auto u = static_cast<unsigned char>(c);
      out += u < 32 || u == 127 ? ' ' : c;
    } else if (c == 'm') {
      inSequence = false;
      // The character after the escape (normally "[") is not examined.
      if (withColours) out += Markup(digit(escape + 2), digit(escape + 3));
    }
  }
  return out;
}
