/*
 * Turns a recorded frame into one byte string and back. A magic comes first, then the size, the
 * textures and the draws; both directions walk a draw's plain fields through one template, which
 * keeps their order the same. Decoding checks counts, sizes, indices and texture numbers as it
 * goes, and its first failure ends it. Values are copied as raw memory, so the bytes follow the
 * machine's own byte order.
 */
#include "render/frame_record.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kMagic[8] = {'F', 'R', 'A', 'M', 'E', 'R', 'E', '1'};
// A bound on what a decoded record may ask for, so a bad file cannot make
// the reader allocate without end.
constexpr uint32_t kMaxDraws = 1u << 16;
// This counts elements, not bytes: 1 << 26 floats would take 256 MB.
constexpr uint32_t kMaxElements = 1u << 26;

class Writer {
 public:
  template <typename T>
  void Put(const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  template <typename T>
  void PutArray(const std::vector<T>& values) {
    Put(static_cast<uint32_t>(values.size()));
    if (!values.empty()) {
      out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
  }
  std::string out;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : bytes(in) {}
  template <typename T>
  bool Get(T& value) {
    // The position never passes the end, so the subtraction cannot wrap. A failed read leaves
    // value and position as they were.
    if (bytes.size() - at < sizeof value) return false;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return true;
  }
  template <typename T>
  bool GetArray(std::vector<T>& values) {
    uint32_t count = 0;
    // Dividing what is left avoids a product that could overflow: with 10 bytes left, two floats
    // fit, so a count of 3 fails before anything is allocated.
    if (!Get(count) || count > kMaxElements || (bytes.size() - at) / sizeof(T) < count) return false;
    values.resize(count);
    if (count) std::memcpy(values.data(), bytes.data() + at, count * sizeof(T));
    at += count * sizeof(T);
    return true;
  }
  bool AtEnd() const { return at == bytes.size(); }

 private:
  std::string_view bytes;
  size_t at = 0;
};

// Every field but the arrays, in one order for both directions.
template <typename Io, typename Draw>
bool Fields(Io& io, Draw& d) {
  // Once ok is false the && stops further reads. The order of these fields is the file format.
  bool ok = io.Get(d.mode) && io.Get(d.clearMask);
  for (auto& c : d.clearColor) ok = ok && io.Get(c);
  ok = ok && io.Get(d.clearDepth) && io.Get(d.depthTest) && io.Get(d.depthWrite) &&
       io.Get(d.depthFunc) && io.Get(d.blend) && io.Get(d.blendSrc) && io.Get(d.blendDst) &&
       io.Get(d.blendEquation) && io.Get(d.cullFace) && io.Get(d.frontFace) &&
       io.Get(d.polygonMode) && io.Get(d.alphaTest) && io.Get(d.alphaRef) && io.Get(d.fog);
  for (auto& c : d.fogColor) ok = ok && io.Get(c);
  for (int i = 0; i < kRecordedStages; ++i) {
    ok = ok && io.Get(d.texture[i]);
    for (auto& s : d.sampler[i]) ok = ok && io.Get(s);
  }
  return ok;
}

// The writer side of Fields: Get puts.
struct PutAll {
  Writer& w;
  template <typename T>
  bool Get(const T& value) {
    w.Put(value);
    // Writing cannot fail, so Fields runs to its end.
    return true;
  }
};

}  // namespace

size_t RecordedTexelBytes(int width, int height, int levels) {
  // Sides halve per level and stop at 1: 4 by 2 with three levels gives 32 + 8 + 4 = 44 bytes.
  size_t bytes = 0;
  for (int level = 0; level < levels; ++level) {
    bytes += static_cast<size_t>(std::max(1, width >> level)) * std::max(1, height >> level) * 4;
  }
  return bytes;
}

std::string EncodeRecordedFrame(const RecordedFrame& frame) {
  Writer w;
  w.out.append(kMagic, sizeof kMagic);
  w.Put(frame.width);
  w.Put(frame.height);
  w.Put(static_cast<uint32_t>(frame.textures.size()));
  for (const RecordedTexture& t : frame.textures) {
    w.Put(t.width);
    w.Put(t.height);
    w.Put(t.levels);
    w.PutArray(t.texels);
  }
  w.Put(static_cast<uint32_t>(frame.draws.size()));
  PutAll put{w};
  for (const RecordedDraw& d : frame.draws) {
    Fields(put, d);
    w.PutArray(d.vertices);
    w.PutArray(d.indices);
  }
  return w.out;
}

bool DecodeRecordedFrame(std::string_view bytes, RecordedFrame& frame, std::string& error) {
  // The caller's frame is emptied first; after a failure it holds whatever was read until then.
  frame = {};
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    error = "not a recorded frame";
    return false;
  }
  Reader r(bytes.substr(sizeof kMagic));
  uint32_t count = 0;
  if (!r.Get(frame.width) || !r.Get(frame.height) || !r.Get(count) || count > kMaxDraws ||
      frame.width <= 0 || frame.height <= 0 || frame.width > 16384 || frame.height > 16384) {
    error = "bad frame header";
    return false;
  }
  frame.textures.resize(count);
  for (RecordedTexture& t : frame.textures) {
    // The ranges are tested before RecordedTexelBytes runs on them. A side of 16384 reaches 1
    // after 14 halvings, hence at most 15 levels.
    if (!r.Get(t.width) || !r.Get(t.height) || !r.Get(t.levels) || !r.GetArray(t.texels) ||
        t.width <= 0 || t.height <= 0 || t.width > 16384 || t.height > 16384 || t.levels <= 0 ||
        t.levels > 15 || t.texels.size() != RecordedTexelBytes(t.width, t.height, t.levels)) {
      error = "a bad texture";
      return false;
    }
  }
  if (!r.Get(count) || count > kMaxDraws) {
    error = "bad draw count";
    return false;
  }
  frame.draws.resize(count);
  for (RecordedDraw& d : frame.draws) {
    if (!Fields(r, d) || !r.GetArray(d.vertices) || !r.GetArray(d.indices)) {
      error = "the record ends inside a draw";
      return false;
    }
    // 34 floats make two vertices, and 35 are refused. A clear has neither vertices nor indices
    // and passes.
    const size_t vertexCount = d.vertices.size() / kRecordedVertexFloats;
    if (d.vertices.size() % kRecordedVertexFloats != 0) {
      error = "a draw with a partial vertex";
      return false;
    }
    for (uint32_t index : d.indices) {
      if (index >= vertexCount) {
        error = "an index past the draw's vertices";
        return false;
      }
    }
    for (int32_t texture : d.texture) {
      // The cast keeps the comparison signed; against a size_t, -1 would turn into a huge number.
      if (texture < -1 || texture >= static_cast<int32_t>(frame.textures.size())) {
        error = "a draw of a texture the record does not hold";
        return false;
      }
    }
  }
  if (!r.AtEnd()) {
    error = "bytes after the last draw";
    return false;
  }
  return true;
}
