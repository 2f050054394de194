// The text chat connection: a plain TCP line client polled once a frame on the
// main thread (the socket never blocks the game), and the translation of the
// chat server's terminal colour sequences into the console's colour codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class ChatClient {
 public:
  // A send or a connect that makes no progress for this long gives up.
  static constexpr int kSendTimeoutMs = 5000;
  // The longest piece of a line one ReceiveLine takes; the rest of a longer
  // line comes with the next calls.
  static constexpr size_t kMaxLineBytes = 1023;

  ChatClient() = default;
  ~ChatClient();
  ChatClient(const ChatClient&) = delete;
  ChatClient& operator=(const ChatClient&) = delete;

  // Connects (closing an earlier connection); false when the host is not an
  // IPv4 address or name, the port is outside 1..65535 or nobody answers.
  bool Connect(const std::string& host, int port);
  void Close();
  // Sends every byte; false when not connected, on a socket error, or when
  // the server takes nothing for the send timeout. A closed or reset
  // connection also ends the client's connection (see TakeLostReason).
  bool SendText(std::string_view data);
  // Reads what has arrived of one line: bytes up to a line feed or NUL (the
  // terminator is counted but not put into line), or as many as are waiting.
  // Returns the number of bytes read; 0 when not connected or nothing waits.
  size_t ReceiveLine(std::string& line, size_t maxBytes = kMaxLineBytes);
  bool IsConnected() const { return connected; }
  // Why the connection ended by itself since the last call ("the chat server
  // closed the connection"), then empty until it ends again.
  std::string TakeLostReason();

 private:
  void Lose(std::string reason);

  int socket = -1;
  bool connected = false;
  std::string lostReason;
};

// Rewrites terminal colour sequences (escape ... "m") of source (up to a NUL)
// as backquoted colour codes ("`600`"), or drops them without withColours.
// Every other control character, line feeds included, becomes a blank.
std::string TranslateColours(std::string_view source, bool withColours);
