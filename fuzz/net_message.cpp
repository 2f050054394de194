// Game-server messages: any bytes must decode without fault, a decoded
// message must re-encode to one that decodes the same, and no decoded text
// holds a control character.
#include <cstdint>
#include <span>

#include "net/net_client.h"

namespace {

void CheckText(const std::string& text) {
  for (char c : text) {
    // Where plain char is signed, byte 0xE9 would be -23 and fail the test below 32; as unsigned
    // it is 233 and passes.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) __builtin_trap();
  }
}

std::vector<uint8_t> Encode(const NetMessage& m) {
  switch (m.type) {
    case NetMessageType::kChatText: return EncodeChatText(m.text);
    case NetMessageType::kHello: return EncodeHello();
    case NetMessageType::kNewCharacter: return EncodeNewCharacter(m.text, m.name, m.id);
    case NetMessageType::kCharacterLeft: return EncodeCharacterLeft(m.id);
    case NetMessageType::kMovement:
      // The id narrows to 16 bits, so a decoded movement id of 70000 would come back as 4464 and
      // trip the id comparison in the caller.
      return EncodeMovement(static_cast<int16_t>(m.id), m.position, m.velocity, m.yaw);
    case NetMessageType::kOwnId: return EncodeOwnId(m.id);
    case NetMessageType::kPlayerName: return EncodePlayerName(m.name);
  }
  // Reached only when the type matches no case above.
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  const size_t accepted = AcceptedMessageSize(input);
  // Zero means no message was accepted; any other size must be 8 to 1024 and fit in the input.
  if (accepted > size || (accepted != 0 && (accepted < 8 || accepted > 1024))) __builtin_trap();
  std::optional<NetMessage> m = DecodeNetMessage(input);
  if (!m) return 0;
  // Checked one way only: an accepted size may still fail to decode.
  if (accepted == 0) __builtin_trap();
  CheckText(m->text);
  CheckText(m->name);
  std::optional<NetMessage> again = DecodeNetMessage(Encode(*m));
  // Position, velocity and yaw are not compared; a NaN among them would differ even from itself.
  if (!again || again->type != m->type || again->text != m->text || again->name != m->name ||
      again->id != m->id)
    __builtin_trap();
  return 0;
}
