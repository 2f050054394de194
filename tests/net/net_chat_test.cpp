// The chat connection against a loopback server, and the colour translation
// of what it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/chat_client.h"
#include "support/net_servers.h"

namespace {

TEST(TranslateColours, SequencesBecomeColourCodes) {
  struct Case {
    const char* source;
    const char* withColours;
    const char* without;
  } cases[] = {
      {"\x1b[31mhello", "`600`hello", "hello"},
      {"\x1b[0m", "`777`", ""},
      {"\x1b[32mg\x1b[33my\x1b[34mb\x1b[35mm\x1b[36mc", "`060`g`660`y`006`b`606`m`056`c", "gybmc"},
      {"\x1b[37mw\x1b[30mk", "`777`w`777`k", "wk"},
      // a other than 3: white, but b = 1 writes nothing at all.
      {"\x1b[41mx\x1b[1my\x1b[m", "x`777`y`777`", "xy"},
      // Only the two characters after the bracket count: "1;31" reads as 1, ;.
      {"\x1b[1;31mbold red", "`777`bold red", "bold red"},
      // The first character after the escape is not examined.
      {"\x1bX31mz", "`600`z", "z"},
      // Line ends and other control characters become blanks.
      {"a\r\nb\tc\x07" "d\x7f", "a  b c d ", "a  b c d "},
      {"no m here\x1b[31", "no m here", "no m here"},
      {"mmm", "mmm", "mmm"},
      // An escape inside a sequence starts it again.
      {"\x1b[3\x1b[32mq", "`060`q", "q"},
      {"`700`kept", "`700`kept", "`700`kept"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateColours(c.source, true), c.withColours) << c.source;
    EXPECT_EQ(TranslateColours(c.source, false), c.without) << c.source;
  }
  EXPECT_EQ(TranslateColours(std::string("ab\0cd", 5), true), "ab") << "stops at NUL";
  // A sequence cut short at the end of the text reads no further.
  EXPECT_EQ(TranslateColours("\x1bm", true), "`777`");
}

// Reads until the client has got something, at most five seconds.
size_t ReceiveSoon(ChatClient& client, std::string& line) {
  for (int i = 0; i < 1000; ++i) {
    if (size_t n = client.ReceiveLine(line)) return n;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

TEST(ChatClient, ReceivesLinesAndPieces) {
  TestChatServer server;
  ASSERT_NE(server.Port(), 0);
  ChatClient client;
  std::string line = "old";
  EXPECT_EQ(client.ReceiveLine(line), 0u);
  EXPECT_EQ(line, "");
  ASSERT_TRUE(client.Connect("localhost", server.Port()));
  ASSERT_TRUE(server.Accept());
  EXPECT_EQ(client.ReceiveLine(line), 0u) << "nothing waits";

  ASSERT_TRUE(server.Send("hello\nworld\n"));
  EXPECT_EQ(ReceiveSoon(client, line), 6u);
  EXPECT_EQ(line, "hello");
  EXPECT_EQ(client.ReceiveLine(line), 6u);
  EXPECT_EQ(line, "world");
  EXPECT_EQ(client.ReceiveLine(line), 0u);

  // A 300-byte burst without a line feed comes in one call once it is there.
  ASSERT_TRUE(server.Send(std::string(300, 'x')));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReceiveSoon(client, line), 300u);
  EXPECT_EQ(line, std::string(300, 'x'));

  // A NUL ends a line as a line feed does.
  ASSERT_TRUE(server.Send(std::string("ab\0cd\n", 6)));
  EXPECT_EQ(ReceiveSoon(client, line), 3u);
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(client.ReceiveLine(line), 3u);
  EXPECT_EQ(line, "cd");

  // A line longer than the buffer comes in pieces.
  ASSERT_TRUE(server.Send(std::string(1500, 'y') + "\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReceiveSoon(client, line), ChatClient::kMaxLineBytes);
  EXPECT_EQ(line.size(), ChatClient::kMaxLineBytes);
  EXPECT_EQ(ReceiveSoon(client, line), 1500 - ChatClient::kMaxLineBytes + 1);
  EXPECT_EQ(line.size(), 1500 - ChatClient::kMaxLineBytes);

  // The server leaves: the client says so once and is unconnected again.
  server.CloseClient();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(client.ReceiveLine(line), 0u);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.TakeLostReason(), "the chat server closed the connection");
  EXPECT_EQ(client.TakeLostReason(), "");
  EXPECT_FALSE(client.SendText("x"));
}

TEST(ChatClient, AResetConnectionIsReportedAndCanBeMadeAgain) {
  TestChatServer server;
  ChatClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(server.Accept());
  server.ResetClient();
  std::string line;
  for (int i = 0; i < 100 && client.IsConnected(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    client.ReceiveLine(line);
  }
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.TakeLostReason(), "the chat connection failed: Connection reset by peer");
  ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(client.SendText("back\r\n"));
  EXPECT_EQ(server.Read(6), "back\r\n");
}

TEST(ChatClient, SendsEveryByte) {
  TestChatServer server;
  ChatClient client;
  EXPECT_FALSE(client.SendText("x")) << "not connected";
  ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(client.SendText("hello\r\n"));
  EXPECT_EQ(server.Read(7), "hello\r\n");
  // More than the socket buffers hold: the client waits for the server.
  std::string big(3 << 20, 'z');
  std::string got;
  std::thread reader([&] { got = server.Read(big.size(), 20000); });
  EXPECT_TRUE(client.SendText(big));
  reader.join();
  EXPECT_EQ(got.size(), big.size());
}

TEST(ChatClient, GivesUpOnAServerThatTakesNothing) {
  TestChatServer server;
  ChatClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(server.Accept());
  server.ShrinkReceiveBuffer();
  // The server never reads: after the send timeout the send gives up.
  EXPECT_FALSE(client.SendText(std::string(32 << 20, 'q')));
}

TEST(ChatClient, RefusesBadPortsAndClosedPorts) {
  ChatClient client;
  EXPECT_FALSE(client.Connect("127.0.0.1", 0));
  EXPECT_FALSE(client.Connect("127.0.0.1", 70000));
  EXPECT_FALSE(client.Connect("", 23));
  int closedPort;
  {
    TestChatServer gone;
    closedPort = gone.Port();
  }
  EXPECT_FALSE(client.Connect("127.0.0.1", closedPort));
  EXPECT_FALSE(client.IsConnected());
}

}  // namespace
