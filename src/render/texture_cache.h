// Every texture loaded by file name lives here, in 255 slots; a slot number
// (-1 for none) is how the game refers to a texture. Each texture may carry an
// alpha map, a second image whose first byte per pixel becomes the alpha.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/render_backend.h"

class GraphicsDevice;

inline constexpr int kTextureSlots = 255;
// The alpha file name of an entry without alpha map.
inline constexpr std::string_view kNoAlphaFile = "null";

struct TextureEntry {
  std::unique_ptr<GpuTexture> texture;  // none when not loaded
  TextureFormat format = TextureFormat::Argb8888;
  GraphicsDevice* device = nullptr;
  std::string fileName;
  std::string alphaFileName{kNoAlphaFile};
  bool loadedFromFile = false;
  bool renderTarget = false;
  bool hasAlpha = false;
  int width = 0;
  int height = 0;

  // Full mip chain from the image file; false (entry unfilled) when it does
  // not decode. alphaFile empty: none.
  bool LoadFromFile(GraphicsDevice& owner, std::string_view file, std::string_view alphaFile,
                    TextureFormat wanted);
  // Blank: a full mip chain, or one level usable as a render target.
  bool CreateBlank(GraphicsDevice& owner, std::string_view name, int w, int h,
                   TextureFormat wanted, bool renderTarget);
  // Writes the alpha image's first byte per pixel into every mip level
  // (sampled at x * 2^level, y * 2^level); false when it cannot be read.
  bool ApplyAlphaMap(std::string_view alphaFile);
};

class TextureCache {
 public:
  void SetOwner(GraphicsDevice* device) { owner = device; }

  // Slot of the entry named so (ignoring letter case), or -1.
  int Find(std::string_view name) const;
  // alphaFile empty: no alpha map. -1 when the image does not load or the cache
  // is full; an image that did not load is not tried again.
  int FindOrLoad(std::string_view imageFile, std::string_view alphaFile = {});
  // The first request's size wins for a name. renderTarget: one level usable
  // as a render target (the terrain lightmap).
  int FindOrCreateBlank(std::string_view name, std::string_view alphaFile, int width, int height,
                        bool renderTarget = false);
  TextureEntry* Get(int slot) const;
  bool HasAlpha(int slot) const;
  // Re-creates in place every texture the device lost when it was created
  // again (all of them after a change of back end); slots stay. Blank render
  // targets come back as render targets.
  void RestoreAll();
  // Binds the entry's texture (none: no texture) to a stage; 1 without device, else 0.
  int SetTexture(const TextureEntry* entry, int stage) const;
  int SetTextureBySlot(int slot, int stage) const { return SetTexture(Get(slot), stage); }
  // Two-stage texture combining, modes 0..10; an unforced mode 0 does nothing.
  void ApplyBlendMode(int mode, bool force) const;
  // Drops every texture (device release).
  void ReleaseTextures();

 private:
  int Add(std::unique_ptr<TextureEntry> entry);

  std::array<std::unique_ptr<TextureEntry>, kTextureSlots> slots;
  GraphicsDevice* owner = nullptr;
  std::vector<std::string> failed;  // image files that did not load
};
