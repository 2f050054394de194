// What the game does with the messages a game server sends: characters that
// come, move anywhere at any speed and leave, ids reused or taken by the
// player, chat texts, and raw bytes that the decoder has to refuse or accept,
// with frames of the running game (and the "players" list) in between.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_started_game.h"

namespace {

// The input, read front to back; past its end every read is 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  std::string Text() {
    std::string text;
    for (size_t n = Byte() % 160; n > 0 && More(); --n) text += static_cast<char>(Byte());
    return text;
  }
  // Small ids mostly, so that characters meet again; sometimes any number.
  int32_t Id() {
    const uint8_t b = Byte();
    return b < 240 ? b % 12 : Int();
  }
  // A coordinate: the edges of a float, or a step on and around the level.
  float Number() {
    static constexpr float kEdges[] = {0.0f, -0.0f, 1e-40f, 1e6f, -1e6f, 1e30f, -1e30f,
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::lowest()};
    const uint8_t b = Byte();
    if (b < std::size(kEdges)) return kEdges[b];
    if (b == 255) {
      const int32_t bits = Int();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    return (static_cast<float>(b) - 128.0f) * 1.25f;
  }
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> bytes;
    for (size_t n = size_t(Byte()) * 2; n > 0 && More(); --n) bytes.push_back(Byte());
    return bytes;
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

std::string Kind(Reader& in) {
  switch (in.Byte() % 4) {
    case 0: return "avatar";
    case 1: return "AVATAR";
    case 2: return "crate";
    default: return in.Text();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameApp app;
  if (!StartFuzzGame(app)) __builtin_trap();
  Reader in(data, size);
  while (in.More()) {
    switch (in.Byte() % 8) {
      case 0: app.HandleMessage(EncodeChatText(in.Text())); break;
      case 1: {
        const std::string kind = Kind(in);
        app.HandleMessage(EncodeNewCharacter(kind, in.Text(), in.Id()));
        break;
      }
      case 2: {
        const int16_t id = static_cast<int16_t>(in.Id());
        const Vec3 position{in.Number(), in.Number(), in.Number()};
        const Vec3 velocity{in.Number(), in.Number(), in.Number()};
        app.HandleMessage(EncodeMovement(id, position, velocity, in.Number()));
        break;
      }
      case 3: app.HandleMessage(EncodeCharacterLeft(in.Id())); break;
      case 4: app.HandleMessage(EncodeOwnId(in.Id())); break;
      case 5: app.HandleMessage(in.Bytes()); break;
      case 6: StepFrame(app); break;
      case 7:
        app.OnUiEvent({"IDCONSOLE", app.Console(), 1, "players\n"});
        break;
    }
  }
  StepFrame(app);
  return 0;
}
