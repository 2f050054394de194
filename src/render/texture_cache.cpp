/*
 * Keeps textures in a fixed table of slots, found by name without regard to case, and sets up the
 * texture stages that combine two of them. Callers hold slot numbers: a lookup loads or creates
 * the entry on first use, and -1 means there is none. An entry outlives its GPU texture, so
 * ReleaseTextures can drop the textures and RestoreAll can rebuild them in the same slots from
 * what the entries remember. Loading and binding need owner to be set.
 */
#include "render/texture_cache.h"

#include "render/graphics_device.h"
#include "files/file_errors.h"
#include "files/image.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "render/texture_loader.h"

namespace {

// An empty name or a key's "nostring" asks for no file: nothing to say.
bool NamesAFile(std::string_view name) { return !name.empty() && IniFile::Found(name); }

}  // namespace

// The old texture goes first, but the other fields change only once the new one exists. After a
// failure the entry therefore still has its previous names, and RestoreAll can try again.
bool TextureEntry::LoadFromFile(GraphicsDevice& owner, std::string_view file,
                                std::string_view alphaFile, TextureFormat wanted) {
  texture.reset();
  Image image;
  std::string why;
  if (image.Read(file, &why) != 0) {
    if (NamesAFile(file)) FileErrors::Report(file, why);
    return false;
  }
  // Bitmaps carry no alpha: their texels are opaque (the reader leaves 0).
  if (file.size() >= 4 && paths::EqualsIgnoreCase(file.substr(file.size() - 4), ".bmp")) {
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 0xFF;
  }
  texture = CreateTextureFromImage(owner.Backend(), image, wanted);
  if (!texture) return false;
  device = &owner;
  fileName = file;
  format = wanted;
  loadedFromFile = true;
  width = image.width;
  height = image.height;
  hasAlpha = false;
  alphaFileName = kNoAlphaFile;
  if (!alphaFile.empty()) {
    alphaFileName = alphaFile;
    hasAlpha = ApplyAlphaMap(alphaFile);
  }
  return true;
}

bool TextureEntry::CreateBlank(GraphicsDevice& owner, std::string_view name, int w, int h,
                               TextureFormat wanted, bool renderTarget) {
  // A render target gets a single level; other blanks get the full mip chain (0).
  texture = owner.Backend().CreateTexture(w, h, renderTarget ? 1 : 0, wanted, renderTarget);
  if (!texture) return false;
  device = &owner;
  fileName = name;
  loadedFromFile = false;
  this->renderTarget = renderTarget;
  hasAlpha = false;
  width = w;
  height = h;
  format = wanted;
  return true;
}

bool TextureEntry::ApplyAlphaMap(std::string_view alphaFile) {
  if (!texture || alphaFile == kNoAlphaFile) return false;
  Image alpha;
  std::string why;
  if (alpha.Read(alphaFile, &why) != 0) {
    if (NamesAFile(alphaFile)) FileErrors::Report(alphaFile, why);
    return false;
  }
  width = alpha.width;
  height = alpha.height;
  for (int level = 0; level < texture->Levels(); ++level) {
    LockedRect rect;
    if (!texture->Lock(level, rect)) continue;
    // Each level samples the map at full-size coordinates without averaging: at level 2 the step
    // is 4, so texel (3, 1) reads map pixel (12, 4). A map larger than the texture contributes
    // only its top-left part.
    int step = 1 << level;
    int lw = texture->Width(level), lh = texture->Height(level);
    for (int y = 0; y < lh; ++y) {
      // An alpha map smaller than the texture repeats its last row and column
      // instead of being read past its end.
      int ay = std::min(y * step, alpha.height - 1);
      uint8_t* row = rect.bits + static_cast<size_t>(y) * rect.pitch;
      for (int x = 0; x < lw; ++x) {
        int ax = std::min(x * step, alpha.width - 1);
        uint8_t a = alpha.pixels[(static_cast<size_t>(ay) * alpha.width + ax) * 4];
        if (texture->Format() == TextureFormat::Argb4444) {
          // The high byte of the 16-bit texel holds alpha above red, so red must be kept: byte
          // 0x3A with alpha 0xC7 becomes 0xCA.
          row[x * 2 + 1] = static_cast<uint8_t>((row[x * 2 + 1] & 0x0F) | (a & 0xF0));
        } else {
          row[x * 4 + 3] = a;
        }
      }
    }
    texture->Unlock(level);
  }
  hasAlpha = true;
  return true;
}

// Entries whose texture has been released still match, so their slots are not filled twice.
int TextureCache::Find(std::string_view name) const {
  for (int i = 0; i < kTextureSlots; ++i) {
    if (slots[i] && paths::EqualsIgnoreCase(slots[i]->fileName, name)) return i;
  }
  return -1;
}

// Takes the first free slot. When the table is full the entry is destroyed on return, along with
// its texture.
int TextureCache::Add(std::unique_ptr<TextureEntry> entry) {
  for (int i = 0; i < kTextureSlots; ++i) {
    if (!slots[i]) {
      slots[i] = std::move(entry);
      return i;
    }
  }
  return -1;
}

// The image name alone is the key: asking again with a different alpha file returns the entry as
// first loaded.
int TextureCache::FindOrLoad(std::string_view imageFile, std::string_view alphaFile) {
  int slot = Find(imageFile);
  if (slot >= 0) return slot;
  if (!owner) return -1;
  // Overlays ask for their image every frame: a failure is tried (and said) once.
  for (const std::string& name : failed)
    if (paths::EqualsIgnoreCase(name, imageFile)) return -1;
  auto entry = std::make_unique<TextureEntry>();
  if (!entry->LoadFromFile(*owner, imageFile, alphaFile, TextureFormat::Argb8888)) {
    failed.emplace_back(imageFile);
    return -1;
  }
  return Add(std::move(entry));
}

int TextureCache::FindOrCreateBlank(std::string_view name, std::string_view alphaFile, int width,
                                    int height, bool renderTarget) {
  int slot = Find(name);
  if (slot >= 0) return slot;
  if (!owner) return -1;
  auto entry = std::make_unique<TextureEntry>();
  if (!entry->CreateBlank(*owner, name, width, height, TextureFormat::Argb8888, renderTarget)) {
    return -1;
  }
  if (!alphaFile.empty()) {
    // The name is stored before the map is tried, so it stays in the entry even when the map
    // cannot be read.
    entry->alphaFileName = alphaFile;
    entry->hasAlpha = entry->ApplyAlphaMap(alphaFile);
  }
  return Add(std::move(entry));
}

// Accepts the -1 of a failed lookup, so callers may pass slot numbers on unchecked; an empty slot
// gives nullptr as well.
TextureEntry* TextureCache::Get(int slot) const {
  if (slot < 0 || slot >= kTextureSlots) return nullptr;
  return slots[slot].get();
}

bool TextureCache::HasAlpha(int slot) const {
  const TextureEntry* e = Get(slot);
  return e && e->hasAlpha;
}

void TextureCache::RestoreAll() {
  if (!owner) return;
  for (auto& entry : slots) {
    // A device created again on the same back end keeps its textures (and a
    // rendered lightmap its picture).
    if (!entry || entry->texture) continue;
    if (entry->loadedFromFile) {
      // Copies are needed: LoadFromFile takes views and overwrites alphaFileName before it reads
      // its alphaFile argument, which would otherwise point into that same string.
      std::string file = entry->fileName, alpha = entry->alphaFileName;
      entry->LoadFromFile(*owner, file, alpha, TextureFormat::Argb8888);
    } else {
      std::string name = entry->fileName;
      entry->CreateBlank(*owner, name, entry->width, entry->height, TextureFormat::Argb8888,
                         entry->renderTarget);
    }
  }
}

// Slots stay occupied, so slot numbers held elsewhere remain valid.
void TextureCache::ReleaseTextures() {
  for (auto& entry : slots) {
    if (entry) entry->texture.reset();
  }
}

// Returns 0 on success and 1 without a device. A null entry, or one whose texture is released,
// unbinds the stage.
int TextureCache::SetTexture(const TextureEntry* entry, int stage) const {
  if (!owner || !owner->HasDevice()) return 1;
  owner->Backend().SetTexture(stage, entry ? entry->texture.get() : nullptr);
  return 0;
}

// The back end keeps stage states between draws, and an unforced mode 0 returns without touching
// them. Going back to plain drawing after another mode therefore takes mode 0 with force.
void TextureCache::ApplyBlendMode(int mode, bool force) const {
  if (!owner || (mode == 0 && !force)) return;
  RenderBackend& b = owner->Backend();
  auto stage = [&b](int s, StageState st, auto v) {
    b.SetTextureStageState(s, st, static_cast<uint32_t>(v));
  };
  auto op = [&stage](int s, bool alpha, TextureOp o, TextureArg a1, TextureArg a2) {
    stage(s, alpha ? StageState::AlphaOp : StageState::ColorOp, o);
    stage(s, alpha ? StageState::AlphaArg1 : StageState::ColorArg1, a1);
    stage(s, alpha ? StageState::AlphaArg2 : StageState::ColorArg2, a2);
  };
  auto linear = [&stage]() {
    stage(1, StageState::MagFilter, TextureFilter::Linear);
    stage(1, StageState::MinFilter, TextureFilter::Linear);
    stage(1, StageState::MipFilter, TextureFilter::Linear);
  };
  constexpr auto kTex = TextureArg::Texture;
  constexpr auto kDiffuse = TextureArg::Diffuse;
  constexpr auto kCurrent = TextureArg::Current;
  // Clears what mode 10 or a mode using the second coordinate set left on stage 1; the modes that
  // need those settings make them again below.
  stage(1, StageState::TextureTransformFlags, TextureTransform::Disable);
  stage(1, StageState::TexCoordIndex, 0);
  switch (mode) {
    case 0:
      op(0, false, TextureOp::Modulate, kTex, kDiffuse);
      op(0, true, TextureOp::Modulate, kTex, kDiffuse);
      stage(1, StageState::ColorOp, TextureOp::Disable);
      stage(1, StageState::AlphaOp, TextureOp::Disable);
      b.SetTexture(1, nullptr);
      break;
    case 1:
      op(0, false, TextureOp::Modulate, kTex, kDiffuse);
      op(0, true, TextureOp::SelectArg1, kTex, kDiffuse);
      linear();
      op(1, true, TextureOp::Modulate, kTex, kCurrent);
      break;
    case 2:
    case 3:
    case 6:
      // Mode 3 takes the base texture without vertex lighting. In mode 6 AddSigned subtracts a
      // half, so a stage 1 texel of 0.5 changes nothing and 0.75 brightens by 0.25.
      if (mode == 3) {
        op(0, false, TextureOp::SelectArg1, kTex, kDiffuse);
      } else {
        op(0, false, TextureOp::Modulate, kTex, kDiffuse);
      }
      stage(0, StageState::TexCoordIndex, 0);
      linear();
      op(1, false,
         mode == 2   ? TextureOp::Modulate
         : mode == 3 ? TextureOp::Add
                     : TextureOp::AddSigned,
         kTex, kCurrent);
      stage(1, StageState::TexCoordIndex, 1);
      break;
    case 4:
      op(0, false, TextureOp::SelectArg1, kTex, kDiffuse);
      linear();
      // Doubling makes 0.5 the neutral texel: 0.6 * 0.5 * 2 is 0.6 again, and brighter texels
      // lighten the base.
      op(1, false, TextureOp::Modulate2x, kTex, kCurrent);
      break;
    case 5:
      op(0, false, TextureOp::Modulate, kTex, kDiffuse);
      linear();
      op(1, false, TextureOp::Add, kTex, kCurrent);
      break;
    case 9:
      op(0, false, TextureOp::Modulate, kTex, kDiffuse);
      stage(1, StageState::TexCoordIndex, 1);
      linear();
      // The stage 1 texture's own alpha weighs the mix: at 0.25 the result is a quarter of that
      // texture and three quarters of stage 0.
      op(1, false, TextureOp::BlendTextureAlpha, kTex, kCurrent);
      break;
    case 10: {
      op(0, false, TextureOp::Modulate, kTex, kDiffuse);
      stage(0, StageState::TexCoordIndex, 0);
      stage(1, StageState::TexCoordIndex, kTexCoordCameraSpaceNormal | 1u);
      stage(1, StageState::TextureTransformFlags, TextureTransform::Count2);
      Mat4 m;
      // Maps normal components from -1..1 to texture coordinates 0..1, with row 3 as the offset.
      // The y scale is negative because v grows downwards: a normal pointing straight up gives u =
      // 0.5, v = 0, the top row.
      m.m[0][0] = 0.5f;
      m.m[1][1] = -0.5f;
      m.m[3][0] = 0.5f;
      m.m[3][1] = 0.5f;
      b.SetTransform(TextureTransformOf(1), m);
      linear();
      op(1, false, TextureOp::Add, kTex, kCurrent);
      break;
    }
    default:
      break;
  }
}
