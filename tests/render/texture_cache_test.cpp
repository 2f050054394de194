// TextureCache on the Null back end, whose textures keep what was written.
#include "render/texture_cache.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/graphics_device.h"
#include "files/image_write.h"
#include "render/texture_loader.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace {

// The files are written into a temporary game folder and loaded through the device's own cache, so
// the tests see the same slots that drawing code would.
class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.SelectRenderer(RendererKind::Null);
    ASSERT_EQ(device.Create(nullptr, DisplayMode{640, 480, 32, 60, 0, 0}, 100), 0);
  }
  void WriteImage(std::string_view path, const Image& image) {
    // The bytes are a BMP whatever the extension in the path; PNG tests encode and write their
    // own.
    dir.Write(path, AsText(EncodeBmp(image)));
  }
  // Reads one 32-bit texel back from a mip level. The slot must hold a texture, since the result
  // of Get is used directly, and the unlock is needed so that the level can be locked again.
  uint32_t Texel(int slot, int level, int x, int y) {
    GpuTexture* t = device.Textures().Get(slot)->texture.get();
    LockedRect rect;
    EXPECT_TRUE(t->Lock(level, rect));
    uint32_t v;
    // Rows are pitch bytes apart, which need not be width * 4. The copy avoids reading an integer
    // through a byte pointer.
    std::memcpy(&v, rect.bits + y * rect.pitch + x * 4, 4);
    t->Unlock(level);
    return v;
  }

  TempGameDir dir;
  GraphicsDevice device;
};

TEST_F(TextureCacheTest, SameFileInAnyLetterCaseIsOneSlot) {
  WriteImage("art/Rock.bmp", MakeImage(8, 8, [](int, int) { return 0xFF808080u; }));
  TextureCache& cache = device.Textures();
  int slot = cache.FindOrLoad("..\\art\\Rock.bmp");
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(cache.FindOrLoad("..\\ART\\rock.BMP"), slot);
  EXPECT_EQ(cache.Find("..\\art\\ROCK.bmp"), slot);
  // A texture without an alpha map stores the word "null" as that file's name, not an empty
  // string.
  EXPECT_EQ(cache.Get(slot)->alphaFileName, "null");
  EXPECT_FALSE(cache.HasAlpha(slot));
  EXPECT_EQ(cache.Find("..\\art\\other.bmp"), -1);
}

// A failed load must not use up a slot or leave its name behind; otherwise a later Find would
// return a slot without a picture.
TEST_F(TextureCacheTest, ImagesThatDoNotLoadGiveMinusOneAndStoreNothing) {
  dir.Write("art/broken.bmp", "BM this is no bitmap");
  TextureCache& cache = device.Textures();
  EXPECT_EQ(cache.FindOrLoad("..\\art\\broken.bmp"), -1);
  EXPECT_EQ(cache.FindOrLoad("..\\art\\missing.png"), -1);
  EXPECT_EQ(cache.Find("..\\art\\broken.bmp"), -1);
  EXPECT_EQ(cache.Get(0), nullptr);
  // Callers may pass on the -1 of a failed load: Get answers it with null, and HasAlpha answers an
  // index without a texture with false.
  EXPECT_EQ(cache.Get(-1), nullptr);
  EXPECT_EQ(cache.Get(255), nullptr);
  EXPECT_FALSE(cache.HasAlpha(300));
}

TEST_F(TextureCacheTest, BitmapsAreOpaqueOtherImagesKeepTheirAlpha) {
  const Image picture = MakeImage(2, 2, [](int, int) { return 0x40102030u; });
  WriteImage("art/p.bmp", picture);
  dir.Write("art/p.png", AsText(EncodePng(picture)));
  int bmp = device.Textures().FindOrLoad("..\\art\\p.bmp");
  int png = device.Textures().FindOrLoad("..\\art\\p.png");
  ASSERT_GE(bmp, 0);
  ASSERT_GE(png, 0);
  // The same pixel goes in with alpha 0x40. The bitmap path forces it to 0xFF, while the PNG keeps
  // it.
  EXPECT_EQ(Texel(bmp, 0, 0, 0), 0xFF102030u);
  EXPECT_EQ(Texel(png, 0, 0, 0), 0x40102030u);
}

TEST_F(TextureCacheTest, LoadingBuildsABoxFilteredMipChain) {
  // 4 x 2 columns of black and white: level 1 is grey, level 2 too.
  WriteImage("art/stripes.bmp",
             MakeImage(4, 2, [](int x, int) { return x % 2 ? 0xFFFFFFFFu : 0xFF000000u; }));
  int slot = device.Textures().FindOrLoad("..\\art\\stripes.bmp");
  ASSERT_GE(slot, 0);
  GpuTexture* t = device.Textures().Get(slot)->texture.get();
  // 4 x 2 halves to 2 x 1 and then to 1 x 1. A side that has reached 1 stays there while the other
  // goes on shrinking.
  ASSERT_EQ(t->Levels(), 3);
  EXPECT_EQ(t->Width(1), 2);
  EXPECT_EQ(t->Height(2), 1);
  EXPECT_EQ(Texel(slot, 0, 1, 0), 0xFFFFFFFFu);
  // Each box holds as much black as white: 255 / 2 = 127.5, rounded up to 128, which is 0x80.
  EXPECT_EQ(Texel(slot, 1, 0, 0), 0xFF808080u);
  EXPECT_EQ(Texel(slot, 2, 0, 0), 0xFF808080u);
}

// Alpha is picked from the map and not averaged: level n reads every 2^n-th pixel. Level 0 at (3,
// 2) gives 30 + 100 = 130, level 1 at (1, 1) reads (2, 2) for 20 + 100 = 120, and level 2 reads
// (0, 0) for 0. An average would give 150 at that level 1 texel.
TEST_F(TextureCacheTest, AlphaMapGoesIntoEveryMipLevelAtTheLevelsStep) {
  WriteImage("art/leaf.bmp", MakeImage(4, 4, [](int, int) { return 0xFF00FF00u; }));
  // Blue byte of pixel (x, y) = 10 * x + 50 * y.
  WriteImage("art/leaf_a.bmp",
             MakeImage(4, 4, [](int x, int y) { return 0xFF000000u | uint32_t(10 * x + 50 * y); }));
  TextureCache& cache = device.Textures();
  int slot = cache.FindOrLoad("..\\art\\leaf.bmp", "..\\art\\leaf_a.bmp");
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(cache.HasAlpha(slot));
  EXPECT_EQ(Texel(slot, 0, 3, 2) >> 24, 130u);
  EXPECT_EQ(Texel(slot, 1, 1, 1) >> 24, 120u) << "level 1 samples (2, 2)";
  EXPECT_EQ(Texel(slot, 2, 0, 0) >> 24, 0u);
  // Only the top byte is replaced; the colour stays that of the first image.
  EXPECT_EQ(Texel(slot, 0, 3, 2) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(TextureCacheTest, MissingOrSmallAlphaMaps) {
  WriteImage("art/a.bmp", MakeImage(8, 8, [](int, int) { return 0xFF102030u; }));
  WriteImage("art/tiny.bmp", MakeImage(2, 2, [](int x, int) { return x ? 0xFF0000C8u : 0xFF000064u; }));
  TextureCache& cache = device.Textures();
  int kept = cache.FindOrLoad("..\\art\\a.bmp", "..\\art\\none.bmp");
  ASSERT_GE(kept, 0) << "a missing alpha map keeps the texture";
  EXPECT_FALSE(cache.HasAlpha(kept));
  // An alpha map smaller than the texture repeats its edge instead of being
  // read past its end.
  int blank = cache.FindOrCreateBlank("small alpha", "..\\art\\tiny.bmp", 8, 8);
  ASSERT_GE(blank, 0);
  EXPECT_TRUE(cache.HasAlpha(blank));
  // The map's blue bytes are 0x64 = 100 in column 0 and 0xC8 = 200 in column 1. Texel (7, 7) is
  // clamped to the map's (1, 1) and so gets 200.
  EXPECT_EQ(Texel(blank, 0, 0, 0) >> 24, 100u);
  EXPECT_EQ(Texel(blank, 0, 7, 7) >> 24, 200u);
  EXPECT_EQ(cache.Get(blank)->width, 2) << "the size becomes the alpha map's";
}

TEST_F(TextureCacheTest, ImagesLargerThanTheDeviceAllowsAreHalvedUntilTheyFit) {
  const int side = device.Backend().MaxTextureSize();
  // Two pixels over the limit are enough to force one halving, so the stored texture is about half
  // the limit and not cut to it.
  WriteImage("art/huge.bmp", MakeImage(side + 2, 4, [](int, int) { return 0xFF204060u; }));
  int slot = device.Textures().FindOrLoad("..\\art\\huge.bmp");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(device.Textures().Get(slot)->texture->Width(), side / 2 + 1) << "4098 -> 2049";
  // The entry's width and the texture's own width differ here. Code that needs texels has to ask
  // the texture.
  EXPECT_EQ(device.Textures().Get(slot)->width, side + 2) << "the file's size is kept";
  EXPECT_EQ(Texel(slot, 0, 0, 0), 0xFF204060u);
}

TEST_F(TextureCacheTest, BlankTexturesByNameFirstSizeWins) {
  TextureCache& cache = device.Textures();
  int slot = cache.FindOrCreateBlank("terrainlightmap", {}, 64, 32, true);
  ASSERT_GE(slot, 0);
  // A known name returns its slot without looking at the size, so the request for 16 x 16 leaves
  // the 64 x 32 texture alone. Names compare without regard to case, as file names do.
  EXPECT_EQ(cache.FindOrCreateBlank("TerrainLightmap", {}, 16, 16), slot);
  TextureEntry* e = cache.Get(slot);
  EXPECT_EQ(e->width, 64);
  EXPECT_EQ(e->texture->Width(), 64);
  EXPECT_TRUE(e->texture->IsRenderTarget());
  // A render target gets a single level, while an ordinary blank gets the full chain: 16, 8, 4, 2,
  // 1 makes the 5 checked below.
  EXPECT_EQ(e->texture->Levels(), 1);
  EXPECT_FALSE(e->loadedFromFile);
  int mipped = cache.FindOrCreateBlank("scratch", {}, 16, 16);
  EXPECT_EQ(cache.Get(mipped)->texture->Levels(), 5);
}

// Callers hold slot numbers across a device change, so entries must come back at the same index.
// Files and blanks are interleaved here so that restoring one kind before the other would show.
TEST_F(TextureCacheTest, RestoreAfterCreatingTheDeviceAgainKeepsEverySlot) {
  WriteImage("art/a.bmp", MakeImage(4, 4, [](int, int) { return 0xFF112233u; }));
  WriteImage("art/b.bmp", MakeImage(2, 2, [](int, int) { return 0xFF445566u; }));
  TextureCache& cache = device.Textures();
  int a = cache.FindOrLoad("..\\art\\a.bmp");
  int blank = cache.FindOrCreateBlank("blank", {}, 8, 8);
  int b = cache.FindOrLoad("..\\art\\b.bmp");
  int target = cache.FindOrCreateBlank("lightmap", {}, 8, 8, true);
  GpuTexture* kept = cache.Get(target)->texture.get();
  ASSERT_EQ(device.Create(nullptr, DisplayMode{800, 600, 32, 60, 0, 0}, 100), 0);
  // The pointer kept may only be compared up to here; Release below drops the back end and the
  // textures are made anew.
  EXPECT_EQ(cache.Get(target)->texture.get(), kept) << "the same back end keeps its textures";
  device.Release();  // a new back end next: everything is made again
  ASSERT_EQ(device.Create(nullptr, DisplayMode{800, 600, 32, 60, 0, 0}, 100), 0);
  EXPECT_TRUE(cache.Get(target)->texture->IsRenderTarget()) << "a render target stays one";
  EXPECT_EQ(cache.Find("..\\art\\a.bmp"), a);
  EXPECT_EQ(cache.Find("blank"), blank);
  EXPECT_EQ(cache.Find("..\\art\\b.bmp"), b);
  ASSERT_NE(cache.Get(a)->texture, nullptr) << "made again";
  // The new texture holds the file's pixels again, not just its size.
  EXPECT_EQ(Texel(a, 0, 0, 0), 0xFF112233u);
  EXPECT_EQ(Texel(b, 0, 1, 1), 0xFF445566u);
  EXPECT_EQ(cache.Get(blank)->texture->Width(), 8);
}

TEST_F(TextureCacheTest, FullCacheGivesMinusOne) {
  TextureCache& cache = device.Textures();
  for (int i = 0; i < kTextureSlots; ++i) {
    // Each name must be new, or the cache would return an existing slot and never fill up. Slots
    // are handed out in ascending order.
    ASSERT_EQ(cache.FindOrCreateBlank("t" + std::to_string(i), {}, 1, 1), i);
  }
  EXPECT_EQ(cache.FindOrCreateBlank("one more", {}, 1, 1), -1);
}

TEST_F(TextureCacheTest, BlendModesSetTheirStageStates) {
  RenderBackend& b = device.Backend();
  TextureCache& cache = device.Textures();
  auto st = [&b](int stage, StageState s) { return b.GetTextureStageState(stage, s); };
  auto op = [](TextureOp o) { return static_cast<uint32_t>(o); };
  // A value that mode 0 would change, so that a call without effect can be told from one that sets
  // the states.
  b.SetTextureStageState(1, StageState::ColorOp, op(TextureOp::Add));
  cache.ApplyBlendMode(0, false);
  EXPECT_EQ(st(1, StageState::ColorOp), op(TextureOp::Add)) << "unforced mode 0 does nothing";
  cache.ApplyBlendMode(0, true);
  EXPECT_EQ(st(1, StageState::ColorOp), op(TextureOp::Disable));
  EXPECT_EQ(st(0, StageState::AlphaOp), op(TextureOp::Modulate));

  struct Case {
    int mode;
    TextureOp stage1;
    uint32_t coordSet;
  };
  for (Case c : {Case{2, TextureOp::Modulate, 1}, Case{3, TextureOp::Add, 1},
                 Case{4, TextureOp::Modulate2x, 0}, Case{5, TextureOp::Add, 0},
                 Case{6, TextureOp::AddSigned, 1}, Case{9, TextureOp::BlendTextureAlpha, 1}}) {
    // The modes run one after another on the same device, so each must set these stage 1 states
    // itself and not rely on what the last one left.
    cache.ApplyBlendMode(c.mode, false);
    EXPECT_EQ(st(1, StageState::ColorOp), op(c.stage1)) << "mode " << c.mode;
    EXPECT_EQ(st(1, StageState::ColorArg1), static_cast<uint32_t>(TextureArg::Texture));
    EXPECT_EQ(st(1, StageState::ColorArg2), static_cast<uint32_t>(TextureArg::Current));
    EXPECT_EQ(st(1, StageState::TexCoordIndex), c.coordSet) << "mode " << c.mode;
    EXPECT_EQ(st(1, StageState::MipFilter), static_cast<uint32_t>(TextureFilter::Linear));
  }
  cache.ApplyBlendMode(10, false);
  // The low bits still name coordinate set 1, while the flag makes the coordinates come from the
  // normal in camera space.
  EXPECT_EQ(st(1, StageState::TexCoordIndex), kTexCoordCameraSpaceNormal | 1u);
  EXPECT_EQ(st(1, StageState::TextureTransformFlags), static_cast<uint32_t>(TextureTransform::Count2));
  const Mat4& m = b.GetTransform(TransformType::Texture1);
  // Normals run from -1 to 1 and texture coordinates from 0 to 1, hence the scale of one half and
  // the offset of 0.5; the minus sign turns y over, as v grows downwards.
  EXPECT_EQ(m.m[1][1], -0.5f);
  EXPECT_EQ(m.m[3][0], 0.5f);
  // Coming straight from mode 10, this mode has to clear the generated coordinates and the texture
  // transform, or they would carry on into its drawing.
  cache.ApplyBlendMode(7, false);
  EXPECT_EQ(st(1, StageState::TexCoordIndex), 0u);
  EXPECT_EQ(st(1, StageState::TextureTransformFlags), 0u);
}

TEST_F(TextureCacheTest, ScreenRectangleRepeatsAtTheTextureSizeUnlessStretched) {
  // Checked through the vertices the Null back end counts: a 300-wide
  // rectangle over a 256-wide texture has u = 300 / 256.
  WriteImage("art/wide.bmp", MakeImage(256, 4, [](int, int) { return 0xFFFFFFFFu; }));
  int slot = device.Textures().FindOrLoad("..\\art\\wide.bmp");
  ASSERT_GE(slot, 0);
  device.DrawScreenRect(0, 0, 300, 4, slot, false, 255);
  // A rectangle is two triangles. The texture, vertex format and blend factor are read after the
  // draw, so the call leaves them set on the back end.
  EXPECT_EQ(device.PolygonCount(), 2);
  EXPECT_EQ(device.Backend().GetTexture(0), device.Textures().Get(slot)->texture.get());
  EXPECT_EQ(device.Backend().GetFvf(), kFvfScreenVertex);
  EXPECT_EQ(device.Backend().GetRenderState(RenderState::DestBlend),
            static_cast<uint32_t>(BlendFactor::InvSrcAlpha));
}

TEST(TextureLoader, ResampleAveragesBoxes) {
  Image src = MakeImage(4, 2, [](int x, int) { return x < 2 ? 0xFF000000u : 0xFFFFFFFFu; });
  // Each result pixel averages a 2 x 2 block, and the colour edge falls between the two blocks, so
  // both stay pure.
  Image half = ResampleImage(src, 2, 1);
  ASSERT_EQ(half.width, 2);
  EXPECT_EQ(PixelAt(half, 0, 0), 0xFF000000u);
  EXPECT_EQ(PixelAt(half, 1, 0), 0xFFFFFFFFu);
  Image one = ResampleImage(src, 1, 1);
  // One box over all eight pixels, four black and four white, rounds 127.5 up to 0x80.
  EXPECT_EQ(PixelAt(one, 0, 0), 0xFF808080u);
  // The longer side decides: 256 halves eight times to reach 1, which makes 9 levels with the
  // first.
  EXPECT_EQ(FullMipLevels(256, 64), 9);
  EXPECT_EQ(FullMipLevels(1, 1), 1);
}

}  // namespace
