// Pixel probes of the OpenGL back end on llvmpipe: each test draws a few
// primitives into a small back buffer and reads chosen pixels of the
// presented frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/graphics_device.h"
#include "support/image_fixtures.h"

namespace {

// With identity transforms a clip position maps to pixel (32 + 32x, 32 - 32y), so (-0.5, 0.5) is
// pixel (16, 16). The tests below choose their probes that way.
constexpr int kSize = 64;

// Each test gets its own device with a black 64 x 64 back buffer, lighting and depth test off. A
// test sets its states, draws, and calls Frame once to get the pixels it probes; what it draws
// later covers what it drew before.
class GlTest : public ::testing::Test {
 protected:
  // A white 16 x 16 square at the top left in pre-transformed vertices,
  // textured corner to corner, for strip or indexed draws.
  void WhiteSquare(VertexBuffer& vb) {
    // A failed ASSERT leaves only this helper, not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(vb.Init(&device, kFvfScreenVertex, sizeof(ScreenVertex), 4, false, false,
                        PrimitiveType::TriangleStrip));
    auto* v = static_cast<ScreenVertex*>(vb.Lock());
    v[0] = {0, 0, 0, 1, 0xFFFFFFFF, 0, 0};
    v[1] = {16, 0, 0, 1, 0xFFFFFFFF, 1, 0};
    v[2] = {0, 16, 0, 1, 0xFFFFFFFF, 0, 1};
    v[3] = {16, 16, 0, 1, 0xFFFFFFFF, 1, 1};
    vb.Unlock();
  }
  void SetUp() override {
    // The renderer is chosen before Create, which builds the back end that b() hands out.
    device.SelectRenderer(RendererKind::OpenGl);
    DisplayMode mode{kSize, kSize, 32, 60, 0, 0};
    ASSERT_EQ(device.Create(nullptr, mode, 100.0f), 0) << device.ErrorText();
    // Lighting is on by default in Direct3D; off, vertex colours reach the texture stages
    // unchanged. Tests that need lights switch it on again.
    b().SetRenderState(RenderState::Lighting, 0);
    b().SetRenderState(RenderState::ZEnable, 0);
    device.SetClearColor(0, 0, 0);
    device.Clear();
  }

  RenderBackend& b() { return device.Backend(); }

  // Reads back the frame and presents it.
  Image Frame() {
    // The capture has to come before Present, since the content of a back buffer need not survive
    // being presented.
    Image image;
    EXPECT_TRUE(b().CaptureBackBuffer(image));
    device.Present();
    return image;
  }

  static void ExpectNear(Rgb got, Rgb want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
  }

  // Pre-transformed quad with one colour and the texture stretched over it.
  void Quad(float l, float t, float r, float btm, PackedColor color, float z = 0) {
    // Strip order: top left, top right, bottom left, bottom right. The two triangles share the
    // diagonal from top right to bottom left.
    const ScreenVertex v[4] = {{l, t, z, 1, color, 0, 0},
                               {r, t, z, 1, color, 1, 0},
                               {l, btm, z, 1, color, 0, 1},
                               {r, btm, z, 1, color, 1, 1}};
    b().SetFvf(kFvfScreenVertex);
    b().DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, v, sizeof(ScreenVertex));
  }

  // A texture whose every texel of level 0 is one colour (0xAARRGGBB).
  std::unique_ptr<GpuTexture> SolidTexture(uint32_t argb, int size = 4) {
    auto t = b().CreateTexture(size, size, 1, TextureFormat::Argb8888, false);
    LockedRect rect;
    EXPECT_TRUE(t->Lock(0, rect));
    for (int y = 0; y < size; ++y) {
      // Rows are stepped by the pitch, which may be larger than the width times four.
      for (int x = 0; x < size; ++x) std::memcpy(rect.bits + y * rect.pitch + x * 4, &argb, 4);
    }
    t->Unlock(0);
    return t;
  }

  // Sets the whole colour and alpha operation of one stage, so nothing from an earlier call for
  // that stage lingers. Select operations use one argument and ignore the other.
  void Stage(int stage, TextureOp colorOp, TextureArg a1, TextureArg a2, TextureOp alphaOp,
             TextureArg aa1, TextureArg aa2) {
    b().SetTextureStageState(stage, StageState::ColorOp, static_cast<uint32_t>(colorOp));
    b().SetTextureStageState(stage, StageState::ColorArg1, static_cast<uint32_t>(a1));
    b().SetTextureStageState(stage, StageState::ColorArg2, static_cast<uint32_t>(a2));
    b().SetTextureStageState(stage, StageState::AlphaOp, static_cast<uint32_t>(alphaOp));
    b().SetTextureStageState(stage, StageState::AlphaArg1, static_cast<uint32_t>(aa1));
    b().SetTextureStageState(stage, StageState::AlphaArg2, static_cast<uint32_t>(aa2));
  }

  GraphicsDevice device;
};

TEST_F(GlTest, PreTransformedRectangleCoversExactlyItsPixels) {
  // Left and top edges belong to the rectangle, right and bottom ones do not: 10 to 30 covers
  // pixels 10 to 29, and 20 to 25 covers rows 20 to 24.
  device.DrawScreenRect(10, 20, 30, 25, -1, true, 255);
  // Edges half a pixel before the centres, as text is drawn: exact pixels too.
  Quad(39.5f, 9.5f, 49.5f, 14.5f, 0xFFFFFFFF);
  Image f = Frame();
  // Between 39.5 and 49.5 lie the whole numbers 40 to 49, and between 9.5 and 14.5 the rows 10 to
  // 14. The probes sit on both sides of each edge, with no tolerance.
  ExpectNear(RgbAt(f, 40, 10), {255, 255, 255}, 0, "x - 0.5: first pixel");
  ExpectNear(RgbAt(f, 49, 14), {255, 255, 255}, 0, "x - 0.5: last pixel");
  ExpectNear(RgbAt(f, 39, 10), {0, 0, 0}, 0, "x - 0.5: left of it");
  ExpectNear(RgbAt(f, 40, 9), {0, 0, 0}, 0, "x - 0.5: above it");
  ExpectNear(RgbAt(f, 50, 14), {0, 0, 0}, 0, "x - 0.5: right of it");
  ExpectNear(RgbAt(f, 49, 15), {0, 0, 0}, 0, "x - 0.5: below it");
  ExpectNear(RgbAt(f, 10, 20), {255, 255, 255}, 0, "top-left pixel");
  ExpectNear(RgbAt(f, 29, 24), {255, 255, 255}, 0, "bottom-right pixel");
  ExpectNear(RgbAt(f, 9, 20), {0, 0, 0}, 0, "left of it");
  ExpectNear(RgbAt(f, 30, 20), {0, 0, 0}, 0, "right of it");
  ExpectNear(RgbAt(f, 10, 19), {0, 0, 0}, 0, "above it");
  ExpectNear(RgbAt(f, 10, 25), {0, 0, 0}, 0, "below it");
}

TEST_F(GlTest, TextureStageOperations) {
  // Texture (R 200, G 100, B 40, A 128); diffuse (R 100, G 200, B 60, A 255).
  auto tex = SolidTexture(0x80C86428);
  const PackedColor diffuse = 0xFF64C83C;
  struct Case {
    const char* name;
    TextureOp op;
    TextureArg a1, a2;
    Rgb want;
  };
  // Worked for red: modulate gives 200 x 100 / 255 = 78, twice that is 157, add stops at 255, add
  // signed gives 200 + 100 - 128 = 172. For blue, 40 + 60 - 128 is negative and stops at 0.
  // Blending by the texture's alpha of 128 lands about half way, at 150.
  const Case cases[] = {
      {"select arg1 texture", TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse, {200, 100, 40}},
      {"select arg2 diffuse", TextureOp::SelectArg2, TextureArg::Texture, TextureArg::Diffuse, {100, 200, 60}},
      {"modulate", TextureOp::Modulate, TextureArg::Texture, TextureArg::Diffuse, {78, 78, 9}},
      {"modulate 2x", TextureOp::Modulate2x, TextureArg::Texture, TextureArg::Diffuse, {157, 157, 19}},
      {"add", TextureOp::Add, TextureArg::Texture, TextureArg::Diffuse, {255, 255, 100}},
      {"add signed", TextureOp::AddSigned, TextureArg::Texture, TextureArg::Diffuse, {172, 172, 0}},
      {"blend texture alpha", TextureOp::BlendTextureAlpha, TextureArg::Texture, TextureArg::Diffuse, {150, 150, 50}},
      {"current on stage 0 is diffuse", TextureOp::SelectArg1, TextureArg::Current, TextureArg::Texture, {100, 200, 60}},
  };
  b().SetTexture(0, tex.get());
  int x = 0;
  for (const Case& c : cases) {
    // Only the colour operation varies; alpha comes from the diffuse colour throughout.
    Stage(0, c.op, c.a1, c.a2, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse);
    // Each case gets a column 8 pixels wide, probed later in its middle, at x + 4.
    Quad(static_cast<float>(x), 0, static_cast<float>(x + 8), 8, diffuse);
    x += 8;
  }
  // Stage 1 adds to the result of stage 0; DISABLE on stage 1 ends the chain.
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  // Stage 0 hands on the diffuse grey of 16, and the texture is added to it: 16 + 200, 16 + 100
  // and 16 + 40 make 216, 116 and 56.
  Stage(1, TextureOp::Add, TextureArg::Texture, TextureArg::Current, TextureOp::SelectArg1,
        TextureArg::Current, TextureArg::Current);
  b().SetTexture(1, tex.get());
  Quad(0, 16, 8, 24, 0xFF101010);
  // The texture stays bound to stage 1, so the plain 16 expected here shows that the operation,
  // not the binding, switches a stage off.
  Stage(1, TextureOp::Disable, TextureArg::Texture, TextureArg::Current, TextureOp::Disable,
        TextureArg::Current, TextureArg::Current);
  Quad(8, 16, 16, 24, 0xFF101010);

  Image f = Frame();
  // Starts over at the first column, since the probes walk the cases in the order they were drawn.
  x = 0;
  for (const Case& c : cases) {
    ExpectNear(RgbAt(f, x + 4, 4), c.want, 2, c.name);
    x += 8;
  }
  ExpectNear(RgbAt(f, 4, 20), {216, 116, 56}, 2, "stage 1 add");
  ExpectNear(RgbAt(f, 12, 20), {16, 16, 16}, 2, "stage 1 disabled");
}

TEST_F(GlTest, AlphaOperationAndAlphaTestAndBlending) {
  // A blue background gives the blending something to mix with.
  device.SetClearColor(0, 0, 255);
  device.Clear();
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  b().SetRenderState(RenderState::AlphaBlendEnable, 1);
  b().SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
  b().SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::InvSrcAlpha));
  // Alpha 0x80 is 128 of 255: red becomes 128 and the blue behind it keeps 127.
  Quad(0, 0, 8, 8, 0x80FF0000);  // half red over blue
  b().SetRenderState(RenderState::AlphaTestEnable, 1);
  // One above the alpha of the next quad and equal to that of the one after it, so the two fall on
  // either side of the comparison.
  b().SetRenderState(RenderState::AlphaRef, 0x81);
  b().SetRenderState(RenderState::AlphaFunc, static_cast<uint32_t>(CompareFunc::GreaterEqual));
  Quad(8, 0, 16, 8, 0x80FF0000);   // 0x80 < 0x81: discarded
  Quad(16, 0, 24, 8, 0x81FF0000);  // passes
  b().SetRenderState(RenderState::AlphaBlendEnable, 0);
  b().SetRenderState(RenderState::AlphaTestEnable, 0);
  // Additive blending.
  b().SetRenderState(RenderState::AlphaBlendEnable, 1);
  // With both factors at one, alpha plays no part: red 0x40, which is 64, is added to the blue
  // background.
  b().SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::One));
  b().SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::One));
  Quad(24, 0, 32, 8, 0xFF400000);
  Image f = Frame();
  ExpectNear(RgbAt(f, 4, 4), {128, 0, 127}, 2, "blended");
  ExpectNear(RgbAt(f, 12, 4), {0, 0, 255}, 0, "alpha-tested away");
  ExpectNear(RgbAt(f, 20, 4), {129, 0, 126}, 2, "alpha test passed");
  ExpectNear(RgbAt(f, 28, 4), {64, 0, 255}, 1, "additive");
}

// Face-on quad at depth 0.5 drawn with identity transforms (clip space = world).
struct LitVertex {
  // The layout must match kFvfXyz | kFvfNormal, position first and then normal, since its size is
  // passed as the stride.
  float x, y, z, nx, ny, nz;
};

TEST_F(GlTest, DirectionalAndPointLightsAsComputedByHand) {
  b().SetRenderState(RenderState::Lighting, 1);
  b().SetRenderState(RenderState::Ambient, 0xFF202020);
  b().SetTransform(TransformType::Projection, Mat4{});
  b().SetTransform(TransformType::View, Mat4{});
  b().SetTransform(TransformType::World, Mat4{});
  // Stage 0 passes the lit colour through, so the pixels show the lighting alone.
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  Material m;
  m.diffuse = {1.0f, 1.0f, 0.5f, 1};
  m.ambient = {0.5f, 0.5f, 0.5f, 1};
  b().SetMaterial(m);
  // The light travels along +z and the normals point to -z, so the cosine is 1 and light times
  // material is all that counts: 0.5 x 1, 0.25 x 1 and 1 x 0.5 give 128, 64 and 128.
  Light sun;
  sun.type = LightType::Directional;
  sun.diffuse = {0.5f, 0.25f, 1.0f, 1};
  sun.direction = {0, 0, 2};  // not unit: Direct3D normalises it
  b().SetLight(0, sun);
  b().LightEnable(0, true);
  auto quad = [this](float cx, float cy, float half) {
    const LitVertex v[4] = {{cx - half, cy + half, 0.5f, 0, 0, -1},
                            {cx + half, cy + half, 0.5f, 0, 0, -1},
                            {cx - half, cy - half, 0.5f, 0, 0, -1},
                            {cx + half, cy - half, 0.5f, 0, 0, -1}};
    b().SetFvf(kFvfXyz | kFvfNormal);
    b().DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex));
  };
  quad(-0.5f, 0.5f, 0.25f);  // pixels around (16, 16)
  // The sun goes off so that the next quads show the lamp and the ambient light only.
  b().LightEnable(0, false);
  Light lamp;
  lamp.type = LightType::Point;
  lamp.diffuse = {1, 1, 1, 1};
  lamp.position = {0.5f, -0.5f, -2.0f};
  lamp.range = 10;
  // The quad at depth 0.5 is 2.5 in front of the lamp at -2, so the light is 1 / 2.5 = 0.4, or 102
  // of 255. The material halves blue to 51.
  lamp.attenuation1 = 1;  // 1 / distance
  b().SetLight(1, lamp);
  b().LightEnable(1, true);
  // The lamp quads are little more than a pixel wide, so distance and angle hardly change between
  // their corners and the value at the centre applies.
  quad(0.5f, -0.5f, 0.02f);  // pixels around (48, 48), 2.5 from the lamp
  lamp.range = 2;  // out of range: only ambient
  // The changed range is handed over again for the next draw; the quad before it was drawn with
  // range 10.
  b().SetLight(1, lamp);
  quad(-0.5f, -0.5f, 0.02f);  // around (16, 48); the lamp is 2.55 away
  Image f = Frame();
  // ambient 0x20 * 0.5 = 16/255, plus diffuse light x material.
  ExpectNear(RgbAt(f, 16, 16), {16 + 128, 16 + 64, 16 + 128}, 2, "directional");
  ExpectNear(RgbAt(f, 48, 48), {16 + 102, 16 + 102, 16 + 51}, 2, "point at distance 2.5");
  ExpectNear(RgbAt(f, 16, 48), {16, 16, 16}, 2, "point out of range");
}

TEST_F(GlTest, SpecularIsAddedWhenEnabled) {
  b().SetRenderState(RenderState::Lighting, 1);
  b().SetRenderState(RenderState::SpecularEnable, 1);
  b().SetTransform(TransformType::Projection, Mat4{});
  b().SetTransform(TransformType::View, Mat4{});
  b().SetTransform(TransformType::World, Mat4{});
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  Material m;
  m.diffuse = {0.25f, 0.25f, 0.25f, 1};
  m.specular = {0.5f, 0.5f, 0.5f, 1};
  // At N.H = 1 the power makes no difference, as 1 to the 8th is still 1. The specular part is
  // 0.5, or 128, on top of a diffuse part of 0.25, or 64.
  m.power = 8;
  b().SetMaterial(m);
  Light sun;
  sun.type = LightType::Directional;
  sun.diffuse = {1, 1, 1, 1};
  sun.specular = {1, 1, 1, 1};
  sun.direction = {0, 0, 1};
  b().SetLight(0, sun);
  b().LightEnable(0, true);
  // A tiny quad straight ahead: the half vector is the normal, N.H = 1.
  const LitVertex v[4] = {{-0.02f, 0.02f, 0.5f, 0, 0, -1}, {0.02f, 0.02f, 0.5f, 0, 0, -1},
                          {-0.02f, -0.02f, 0.5f, 0, 0, -1}, {0.02f, -0.02f, 0.5f, 0, 0, -1}};
  b().SetFvf(kFvfXyz | kFvfNormal);
  b().DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex));
  Image f = Frame();
  ExpectNear(RgbAt(f, 32, 32), {64 + 128, 64 + 128, 64 + 128}, 3, "diffuse plus specular");
}

TEST_F(GlTest, BlendModeTenSamplesByTheCameraSpaceNormal) {
  // 2 x 2 texture: top-left red, top-right green, bottom-left blue, bottom-right white.
  auto t = b().CreateTexture(2, 2, 1, TextureFormat::Argb8888, false);
  LockedRect rect;
  ASSERT_TRUE(t->Lock(0, rect));
  const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  // Two texels of four bytes fill a row; the second row starts one pitch further on.
  std::memcpy(rect.bits, &texels[0], 8);
  std::memcpy(rect.bits + rect.pitch, &texels[2], 8);
  t->Unlock(0);
  b().SetTransform(TransformType::Projection, Mat4{});
  b().SetTransform(TransformType::View, Mat4{});
  b().SetTransform(TransformType::World, Mat4{});
  device.Textures().ApplyBlendMode(10, false);
  // Point filtering keeps each quad to one pure texel. It is set after ApplyBlendMode so that
  // nothing in the blend mode can override it.
  b().SetTextureStageState(1, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
  b().SetTextureStageState(1, StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
  b().SetTextureStageState(1, StageState::MipFilter, static_cast<uint32_t>(TextureFilter::None));
  b().SetTexture(1, t.get());
  struct V {
    float x, y, z, nx, ny, nz;
    PackedColor c;
  };
  // Each quad is a column a quarter of the screen wide with one normal at all corners, so it
  // samples a single spot. The black diffuse colour leaves the texture as the only source of
  // colour.
  auto quad = [this](float x0, float nx, float ny) {
    const V v[4] = {{x0, 1, 0.5f, nx, ny, -0.5f, 0xFF000000},
                    {x0 + 0.5f, 1, 0.5f, nx, ny, -0.5f, 0xFF000000},
                    {x0, -1, 0.5f, nx, ny, -0.5f, 0xFF000000},
                    {x0 + 0.5f, -1, 0.5f, nx, ny, -0.5f, 0xFF000000}};
    b().SetFvf(kFvfXyz | kFvfNormal | kFvfDiffuse);
    b().DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, v, sizeof(V));
  };
  // u = 0.5 + nx / 2, v = 0.5 - ny / 2.
  quad(-1.0f, -0.5f, 0.5f);   // top-left texel
  // Here nx = 0.5 gives u = 0.75 and ny = 0.5 gives v = 0.25, the middle of the top-right texel.
  quad(-0.5f, 0.5f, 0.5f);    // top-right
  quad(0.0f, -0.5f, -0.5f);   // bottom-left
  quad(0.5f, 0.5f, -0.5f);    // bottom-right
  Image f = Frame();
  // The columns are 16 pixels wide, so 8, 24, 40 and 56 are their middles.
  ExpectNear(RgbAt(f, 8, 32), {255, 0, 0}, 1, "normal up-left");
  ExpectNear(RgbAt(f, 24, 32), {0, 255, 0}, 1, "normal up-right");
  ExpectNear(RgbAt(f, 40, 32), {0, 0, 255}, 1, "normal down-left");
  ExpectNear(RgbAt(f, 56, 32), {255, 255, 255}, 1, "normal down-right");
}

TEST_F(GlTest, LinearFogAtKnownDepths) {
  b().SetTransform(TransformType::Projection, Mat4{});
  b().SetTransform(TransformType::View, Mat4{});
  b().SetTransform(TransformType::World, Mat4{});
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  b().SetRenderState(RenderState::FogEnable, 1);
  b().SetRenderState(RenderState::FogVertexMode, static_cast<uint32_t>(FogMode::Linear));
  // White quads under blue fog keep blue at 255, so red and green show directly how much of the
  // quad's own colour is left.
  b().SetRenderState(RenderState::FogColor, 0xFF0000FF);
  // Start and end are floats and go through the float setter. With identity transforms the z of a
  // vertex is its fog distance.
  b().SetRenderStateFloat(RenderState::FogStart, 0.2f);
  b().SetRenderStateFloat(RenderState::FogEnd, 0.8f);
  struct V {
    float x, y, z;
    PackedColor c;
  };
  // Draws a white column a quarter of the screen wide, all at one depth, so the fog is even across
  // it.
  auto quad = [this](float x0, float z) {
    const V v[4] = {{x0, 1, z, 0xFFFFFFFF}, {x0 + 0.5f, 1, z, 0xFFFFFFFF},
                    {x0, -1, z, 0xFFFFFFFF}, {x0 + 0.5f, -1, z, 0xFFFFFFFF}};
    b().SetFvf(kFvfXyz | kFvfDiffuse);
    b().DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, v, sizeof(V));
  };
  quad(-1.0f, 0.1f);  // before the start: no fog
  quad(-0.5f, 0.5f);  // half way
  quad(0.0f, 0.65f);  // a quarter of the way left
  quad(0.5f, 0.9f);   // beyond the end: all fog
  Image f = Frame();
  ExpectNear(RgbAt(f, 8, 32), {255, 255, 255}, 1, "before fog start");
  // The share left is (end - z) / (end - start): (0.8 - 0.5) / 0.6 = 0.5, or 128. At z = 0.65 it
  // is 0.15 / 0.6 = 0.25, or 64.
  ExpectNear(RgbAt(f, 24, 32), {128, 128, 255}, 2, "half fogged");
  ExpectNear(RgbAt(f, 40, 32), {64, 64, 255}, 2, "three quarters fogged");
  ExpectNear(RgbAt(f, 56, 32), {0, 0, 255}, 1, "beyond fog end");
}

TEST_F(GlTest, CullModesByOnScreenWinding) {
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  // Draws both windings at height y in two separate calls. The triangles are 16 high and the rows
  // 20 apart, so each cull mode leaves its result in a row of its own.
  auto triangles = [this](float y) {
    // Left: clockwise on screen; right: counter-clockwise.
    const ScreenVertex cw[3] = {{0, y, 0, 1, 0xFFFFFFFF, 0, 0},
                                {16, y, 0, 1, 0xFFFFFFFF, 0, 0},
                                {0, y + 16, 0, 1, 0xFFFFFFFF, 0, 0}};
    const ScreenVertex ccw[3] = {{32, y, 0, 1, 0xFFFFFFFF, 0, 0},
                                 {32, y + 16, 0, 1, 0xFFFFFFFF, 0, 0},
                                 {48, y, 0, 1, 0xFFFFFFFF, 0, 0}};
    b().SetFvf(kFvfScreenVertex);
    b().DrawPrimitiveUp(PrimitiveType::TriangleList, 1, cw, sizeof(ScreenVertex));
    b().DrawPrimitiveUp(PrimitiveType::TriangleList, 1, ccw, sizeof(ScreenVertex));
  };
  b().SetRenderState(RenderState::CullMode, static_cast<uint32_t>(CullMode::None));
  triangles(0);
  // The mode names the winding that is thrown away, not the one that is kept.
  b().SetRenderState(RenderState::CullMode, static_cast<uint32_t>(CullMode::CounterClockwise));
  triangles(20);
  b().SetRenderState(RenderState::CullMode, static_cast<uint32_t>(CullMode::Clockwise));
  triangles(40);
  Image f = Frame();
  // Every probe lies 3 pixels right of and below a triangle's right-angled corner, well inside it.
  EXPECT_EQ(RgbAt(f, 3, 3).r, 255);
  EXPECT_EQ(RgbAt(f, 35, 3).r, 255);
  EXPECT_EQ(RgbAt(f, 3, 23).r, 255) << "counter-clockwise culling keeps clockwise faces";
  EXPECT_EQ(RgbAt(f, 35, 23).r, 0);
  EXPECT_EQ(RgbAt(f, 3, 43).r, 0);
  EXPECT_EQ(RgbAt(f, 35, 43).r, 255) << "clockwise culling keeps counter-clockwise faces";
}

TEST_F(GlTest, RenderTargetReadsBackAndSamplesTheRightWayUp) {
  auto target = b().CreateTexture(16, 16, 1, TextureFormat::Argb8888, true);
  ASSERT_TRUE(target);
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  b().SetRenderTarget(target.get());
  // With the target set, the clear and the quad go to the texture, and the quad's coordinates
  // count the texture's own pixels.
  b().Clear(kClearTarget, 0xFF00FF00, 1, 0);  // green
  Quad(0, 0, 16, 4, 0xFFFF0000);               // red top rows
  // Null brings back the back buffer. This comes before the lock and the sampling, so the texture
  // is not read while it is being drawn to.
  b().SetRenderTarget(nullptr);
  LockedRect rect;
  ASSERT_TRUE(target->Lock(0, rect));
  // The bytes of a texel lie in the order blue, green, red, alpha, so index 2 is red and, in the
  // last row, index 1 is green.
  EXPECT_EQ(rect.bits[2], 255) << "row 0 is the top row";
  EXPECT_EQ(rect.bits[15 * rect.pitch + 1], 255) << "row 15 is green";
  target->Unlock(0);

  Stage(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Texture, TextureArg::Diffuse);
  b().SetTexture(0, target.get());
  // The 16 rows are drawn 32 high, so the four red rows cover the top 8 pixels. OpenGL counts rows
  // from the bottom, and a picture left upside down would swap the two probes.
  Quad(0, 0, 32, 32, 0xFFFFFFFF);
  Image f = Frame();
  ExpectNear(RgbAt(f, 16, 2), {255, 0, 0}, 1, "top of the sampled target");
  ExpectNear(RgbAt(f, 16, 28), {0, 255, 0}, 1, "bottom of the sampled target");
}

TEST_F(GlTest, TextureTopRowIsVZeroAndMipLevelsAreSelectedWhenMinified) {
  auto t = b().CreateTexture(32, 32, 0, TextureFormat::Argb8888, false);
  // Zero levels asks for the full chain: 32, 16, 8, 4, 2 and 1 make six.
  ASSERT_EQ(t->Levels(), 6);
  const uint32_t levelColor[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                  0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  for (int level = 0; level < 6; ++level) {
    LockedRect rect;
    ASSERT_TRUE(t->Lock(level, rect));
    // Each level is filled to its own size, half that of the level before it.
    for (int y = 0; y < t->Height(level); ++y) {
      for (int x = 0; x < t->Width(level); ++x) {
        // Level 0 has a white top row.
        uint32_t c = (level == 0 && y == 0) ? 0xFFFFFFFF : levelColor[level];
        std::memcpy(rect.bits + y * rect.pitch + x * 4, &c, 4);
      }
    }
    t->Unlock(level);
  }
  Stage(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Texture, TextureArg::Diffuse);
  // With point filtering for all three filters no texels or levels are mixed, so the colour read
  // names the level that was used.
  b().SetTextureStageState(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
  b().SetTextureStageState(0, StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
  b().SetTextureStageState(0, StageState::MipFilter, static_cast<uint32_t>(TextureFilter::Point));
  b().SetTexture(0, t.get());
  Quad(0, 0, 32, 32, 0xFFFFFFFF);   // 1:1 -> level 0
  // 32 texels across 8 pixels are 4 texels a pixel, and log2 of 4 is level 2, which is blue.
  Quad(40, 0, 48, 8, 0xFFFFFFFF);   // 1/4 -> level 2
  Image f = Frame();
  ExpectNear(RgbAt(f, 5, 0), {255, 255, 255}, 0, "v = 0 is the image's top row");
  ExpectNear(RgbAt(f, 5, 10), {255, 0, 0}, 0, "level 0");
  ExpectNear(RgbAt(f, 44, 4), {0, 0, 255}, 0, "level 2 when drawn at a quarter");
}

TEST_F(GlTest, SixteenBitAndAlphaLessFormats) {
  auto argb4444 = b().CreateTexture(2, 2, 1, TextureFormat::Argb4444, false);
  auto xrgb = b().CreateTexture(2, 2, 1, TextureFormat::Xrgb8888, false);
  LockedRect rect;
  ASSERT_TRUE(argb4444->Lock(0, rect));
  // Two texels of two bytes each, with no padding between rows.
  EXPECT_EQ(rect.pitch, 4);
  for (int i = 0; i < 4; ++i) {
    const uint16_t texel = 0x784C;  // alpha 7, red 8, green 4, blue 12
    std::memcpy(rect.bits + (i / 2) * rect.pitch + (i % 2) * 2, &texel, 2);
  }
  argb4444->Unlock(0);
  ASSERT_TRUE(xrgb->Lock(0, rect));
  std::memset(rect.bits, 0x40, static_cast<size_t>(rect.pitch) * 2);  // alpha byte 0x40 too
  xrgb->Unlock(0);
  Stage(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Texture, TextureArg::Diffuse);
  // Blending by source alpha over black makes the alpha that was read visible as brightness.
  b().SetRenderState(RenderState::AlphaBlendEnable, 1);
  b().SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
  b().SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::InvSrcAlpha));
  b().SetTexture(0, argb4444.get());
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  b().SetTexture(0, xrgb.get());
  Quad(8, 0, 16, 8, 0xFFFFFFFF);
  Image f = Frame();
  // 4-bit channels scale by 17; alpha 7/15 over black.
  ExpectNear(RgbAt(f, 4, 4), {136 * 7 / 15, 68 * 7 / 15, 204 * 7 / 15}, 2, "4-4-4-4 texel");
  // Were the stored alpha byte 0x40 used, the pixel would come out near 64 x 64 / 255 = 16 instead
  // of 64.
  ExpectNear(RgbAt(f, 12, 4), {64, 64, 64}, 1, "alpha of an alpha-less format reads as opaque");
}

TEST_F(GlTest, ScreenRectangleRepeatsAtTheImageSize) {
  // 16-pixel-wide texture, left half red and right half blue, drawn 24 wide.
  auto t = b().CreateTexture(16, 4, 1, TextureFormat::Argb8888, false);
  LockedRect rect;
  ASSERT_TRUE(t->Lock(0, rect));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint32_t c = x < 8 ? 0xFFFF0000 : 0xFF0000FF;
      std::memcpy(rect.bits + y * rect.pitch + x * 4, &c, 4);
    }
  }
  t->Unlock(0);
  // Point filtering keeps the border between red and blue sharp, so neighbouring pixels can be
  // compared exactly.
  b().SetTextureStageState(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
  b().SetTextureStageState(0, StageState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
  b().SetTexture(0, t.get());
  // u runs to 1.5, so the last 8 pixels show the image a second time, as far as its red half.
  const float u = 24.0f / 16.0f;
  const ScreenVertex v[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {24, 0, 0, 1, 0xFFFFFFFF, u, 0},
                             {0, 4, 0, 1, 0xFFFFFFFF, 0, 1}, {24, 4, 0, 1, 0xFFFFFFFF, u, 1}};
  b().SetFvf(kFvfScreenVertex);
  b().DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, v, sizeof(ScreenVertex));
  Image f = Frame();
  ExpectNear(RgbAt(f, 7, 1), {255, 0, 0}, 0, "first image, red half");
  ExpectNear(RgbAt(f, 8, 1), {0, 0, 255}, 0, "first image, blue half");
  ExpectNear(RgbAt(f, 16, 1), {255, 0, 0}, 0, "the image starts again at its own width");
  // Pixel 23 is the eighth of the second image and so the last of its red half.
  ExpectNear(RgbAt(f, 23, 1), {255, 0, 0}, 0, "");
}

TEST_F(GlTest, VertexShaderFeedsTheTextureStages) {
  // The position is the product with the rows in c0 to c3 and the colour is c4. The last lines
  // turn Direct3D's depth range of 0 to w into OpenGL's -w to w, by z x 2 - w.
  const std::string glsl =
      "#version 330 core\n"
      "layout(location = 0) in vec4 v0;\n"
      "uniform vec4 c[96];\nuniform vec4 uPosFix;\n"
      "out vec4 vsD0;\nout vec4 vsD1;\nout vec4 vsT0;\nout vec4 vsT1;\nout vec4 vsT2;\n"
      "out vec4 vsT3;\nout vec4 vsT4;\nout vec4 vsT5;\nout vec4 vsT6;\nout vec4 vsT7;\n"
      "out float vsFog;\n"
      "void main() {\n"
      "  vec4 oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"
      "  vsD0 = c[4]; vsD1 = vec4(0.0); vsT0 = vec4(0.0); vsT1 = vec4(0.0); vsT2 = vec4(0.0);\n"
      "  vsT3 = vec4(0.0); vsT4 = vec4(0.0); vsT5 = vec4(0.0); vsT6 = vec4(0.0);\n"
      "  vsT7 = vec4(0.0); vsFog = 1.0;\n"
      "  gl_Position = vec4(oPos.x + uPosFix.x * oPos.w, oPos.y * uPosFix.y + uPosFix.z * oPos.w,\n"
      "                     oPos.z * 2.0 - oPos.w, oPos.w);\n"
      "}\n";
  // Only three floats are supplied. OpenGL fills in 1 for the missing w, which the row in c3
  // passes on as the w of the position.
  const VertexElement decl[] = {{0, 0, VertexElementType::Float3}};
  auto shader = b().CreateVertexShader(decl, glsl);
  ASSERT_TRUE(shader) << b().ErrorText();
  // c0..c3: rows of the (transposed) matrix that halves x and y.
  const float constants[5][4] = {
      {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0.25f, 0.5f, 1.0f, 1}};
  // Five registers of four floats, c0 to c4. The shader reads no others.
  b().SetVertexShaderConstant(0, &constants[0][0], 5);
  // The diffuse argument is now the shader's vsD0, so c4 shows up as 0.25, 0.5 and 1 times 255:
  // 64, 128 and 255.
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  b().SetVertexShader(shader.get());
  const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
  b().DrawPrimitiveUp(PrimitiveType::TriangleStrip, 2, quad, 12);
  Image f = Frame();
  ExpectNear(RgbAt(f, 32, 32), {64, 128, 255}, 1, "centre, colour from c4");
  ExpectNear(RgbAt(f, 16, 16), {64, 128, 255}, 1, "the quad is half size: (16, 16) inside");
  // Halved corners at -0.5 and 0.5 land on 16 and 48, and the quad covers 16 to 47. The probes
  // straddle both limits.
  ExpectNear(RgbAt(f, 15, 15), {0, 0, 0}, 0, "(15, 15) outside");
  ExpectNear(RgbAt(f, 47, 47), {64, 128, 255}, 1, "(47, 47) inside");
  ExpectNear(RgbAt(f, 48, 48), {0, 0, 0}, 0, "(48, 48) outside");
}

TEST_F(GlTest, DrawsReadingPastTheirBuffersAreDropped) {
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  VertexBuffer vb;
  ASSERT_NO_FATAL_FAILURE(WhiteSquare(vb));
  IndexBuffer bad;
  ASSERT_TRUE(bad.Init(&device, 6));
  // The first triangle is valid and would cover the probed pixel (4, 4). Black there means that
  // the one bad index drops the whole draw, not just its triangle.
  const uint16_t badIndices[6] = {0, 1, 2, 2, 1, 400};
  std::memcpy(bad.Lock(), badIndices, sizeof badIndices);
  bad.Unlock();
  device.DrawBuffers(vb, &bad, PrimitiveType::TriangleList, 0, 0);
  device.DrawBuffers(vb, nullptr, PrimitiveType::TriangleList, 0, 5);  // 15 vertices of 4
  Image dropped = Frame();
  ExpectNear(RgbAt(dropped, 4, 4), {0, 0, 0}, 0, "nothing drawn");
  device.Clear();
  // The same vertex buffer drawn properly shows that the black above came from the refusals and
  // not from the setup.
  device.DrawBuffers(vb, nullptr, PrimitiveType::TriangleStrip, 0, 0);
  Image drawn = Frame();
  ExpectNear(RgbAt(drawn, 4, 4), {255, 255, 255}, 0, "the sound draw");
}

TEST_F(GlTest, CreatingAgainResizesAndKeepsBuffersAndTextures) {
  VertexBuffer vb;
  ASSERT_TRUE(vb.Init(&device, kFvfScreenVertex, sizeof(ScreenVertex), 4, false, false,
                      PrimitiveType::TriangleStrip));
  auto* v = static_cast<ScreenVertex*>(vb.Lock());
  v[0] = {0, 0, 0, 1, 0xFFFF0000, 0, 0};
  v[1] = {8, 0, 0, 1, 0xFFFF0000, 0, 0};
  v[2] = {0, 8, 0, 1, 0xFFFF0000, 0, 0};
  v[3] = {8, 8, 0, 1, 0xFFFF0000, 0, 0};
  vb.Unlock();
  int slot = device.Textures().FindOrCreateBlank("kept", {}, 4, 4);
  // The plain pointer is kept for comparing addresses only; the slot goes on owning the texture.
  GpuTexture* texture = device.Textures().Get(slot)->texture.get();
  // The second Create runs on a live device that still has a vertex buffer and a texture in use.
  ASSERT_EQ(device.Create(nullptr, DisplayMode{96, 80, 32, 60, 0, 0}, 100.0f), 0);
  EXPECT_EQ(device.Textures().Get(slot)->texture.get(), texture);
  // States are set again, as the test does not count on them outlasting the second Create.
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  b().SetRenderState(RenderState::Lighting, 0);
  device.Clear();
  device.DrawBuffers(vb, nullptr, PrimitiveType::TriangleStrip, 0, 0);
  Image f = Frame();
  // The size is a fatal check because the probe at (90, 75) exists only in the larger picture.
  ASSERT_EQ(f.width, 96);
  ASSERT_EQ(f.height, 80);
  ExpectNear(RgbAt(f, 4, 4), {255, 0, 0}, 0, "the old buffer draws on the new back buffer");
  ExpectNear(RgbAt(f, 90, 75), {0, 0, 0}, 0, "");
}

TEST_F(GlTest, LinesAndPoints) {
  Stage(0, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  const ScreenVertex line[2] = {{2, 10, 0, 1, 0xFFFFFFFF, 0, 0}, {30, 10, 0, 1, 0xFFFFFFFF, 0, 0}};
  const ScreenVertex point[1] = {{40, 20, 0, 1, 0xFF00FF00, 0, 0}};
  b().SetFvf(kFvfScreenVertex);
  b().DrawPrimitiveUp(PrimitiveType::LineList, 1, line, sizeof(ScreenVertex));
  b().DrawPrimitiveUp(PrimitiveType::PointList, 1, point, sizeof(ScreenVertex));
  Image f = Frame();
  // Pixel 16 is in the middle of the line, so the test does not depend on how its end points are
  // drawn.
  ExpectNear(RgbAt(f, 16, 10), {255, 255, 255}, 0, "on the line");
  ExpectNear(RgbAt(f, 16, 12), {0, 0, 0}, 0, "beside the line");
  ExpectNear(RgbAt(f, 40, 20), {0, 255, 0}, 0, "the point's pixel");
  ExpectNear(RgbAt(f, 41, 20), {0, 0, 0}, 0, "next to the point");
}

// The back end skips binds it thinks are done: a rewritten part of an index
// buffer, and a texture and index buffer made after others were deleted (GL
// may give them the old names).
TEST_F(GlTest, CachedBindingsFollowRewritesAndReusedNames) {
  Stage(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse, TextureOp::SelectArg1,
        TextureArg::Diffuse, TextureArg::Diffuse);
  VertexBuffer vb;
  ASSERT_NO_FATAL_FAILURE(WhiteSquare(vb));
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  // Clears, draws and presents one whole frame and returns a pixel of the first triangle, so every
  // call shows the state of the buffers at that moment.
  auto draw = [&](IndexBuffer& ib) {
    device.Clear();
    device.DrawBuffers(vb, &ib, PrimitiveType::TriangleList, 0, 0);
    return RgbAt(Frame(), 4, 4);
  };
  auto red = SolidTexture(0xFFFF0000);
  b().SetTexture(0, red.get());
  // Held by pointer so that it can be destroyed and replaced further down.
  auto ib = std::make_unique<IndexBuffer>();
  ASSERT_TRUE(ib->Init(&device, 6));
  std::memcpy(ib->Lock(), quad, sizeof quad);
  ib->Unlock();
  ExpectNear(draw(*ib), {255, 0, 0}, 0, "the first texture");

  // One index past the vertices, then the sound one again: only that part is locked.
  auto* last = static_cast<uint16_t*>(ib->Buffer()->Lock(10, 2, false));
  ASSERT_NE(last, nullptr);
  *last = 400;
  ib->Buffer()->Unlock();
  // The range check has to see the new value; a highest index remembered from the first upload
  // would let this draw through.
  ExpectNear(draw(*ib), {0, 0, 0}, 0, "an index past the vertices drops the draw");
  // Byte 10 is where the sixth index starts, at 5 x 2, and 2 bytes are just that index.
  last = static_cast<uint16_t*>(ib->Buffer()->Lock(10, 2, false));
  *last = 3;
  ib->Buffer()->Unlock();
  ExpectNear(draw(*ib), {255, 0, 0}, 0, "the rewritten index draws again");

  // The old texture has to go before the new one is made, or its name would not be free for reuse.
  red.reset();
  auto green = SolidTexture(0xFF00FF00);
  b().SetTexture(0, green.get());
  // The assignment destroys the old index buffer before the new one is initialised, which again
  // frees the name first.
  ib = std::make_unique<IndexBuffer>();
  ASSERT_TRUE(ib->Init(&device, 6));
  const uint16_t half[6] = {0, 1, 2, 0, 0, 0};  // the top-left triangle only
  std::memcpy(ib->Lock(), half, sizeof half);
  ib->Unlock();
  device.Clear();
  device.DrawBuffers(vb, ib.get(), PrimitiveType::TriangleList, 0, 0);
  // A stale texture binding would leave (4, 4) red. A stale index buffer would fill (12, 12),
  // which lies in the bottom-right half that the new indices leave out.
  Image f = Frame();
  ExpectNear(RgbAt(f, 4, 4), {0, 255, 0}, 0, "the new texture");
  ExpectNear(RgbAt(f, 12, 12), {0, 0, 0}, 0, "the new index buffer");
}

TEST_F(GlTest, SteadyFrameCompilesNothingAndWireframeDrawsEdgesOnly) {
  auto frame = [this](FillMode fill) {
    device.Clear();
    b().SetRenderState(RenderState::FillMode, static_cast<uint32_t>(fill));
    device.DrawScreenRect(4, 4, 40, 40, -1, true, 255);
    // Lighting changes within the frame, so a repeated frame has to return to both settings
    // without compiling again.
    b().SetRenderState(RenderState::Lighting, 1);
    Quad(44, 4, 60, 20, 0xFFFF0000);
    b().SetRenderState(RenderState::Lighting, 0);
    return Frame();
  };
  // The first frame may compile whatever it needs; the count is taken after it.
  frame(FillMode::Solid);
  uint64_t compiled = b().Stats().programCompilations;
  // Guards the comparison below, which a counter stuck at zero would pass as well.
  EXPECT_GT(compiled, 0u);
  Image solid = frame(FillMode::Solid);
  EXPECT_EQ(b().Stats().programCompilations, compiled) << "a repeated frame compiles nothing";
  Image wire = frame(FillMode::Wireframe);
  ExpectNear(RgbAt(solid, 20, 20), {255, 255, 255}, 0, "solid inside");
  // The edge shared by the two triangles is drawn too. The probe is off the diagonal from (40, 4)
  // to (4, 40), where x + y is 44.
  ExpectNear(RgbAt(wire, 20, 20), {0, 0, 0}, 0, "wireframe inside");
  ExpectNear(RgbAt(wire, 4, 20), {255, 255, 255}, 0, "wireframe edge");
}

}  // namespace
