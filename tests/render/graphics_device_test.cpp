// GraphicsDevice logic on the Null back end: projection, frustum tests, modes,
// transparent queue, draw counting, viewport, error report and state blocks.
#include "render/graphics_device.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/temp_dir.h"

namespace {

// Each test builds its own, so render states, polygon counts and queued meshes do not carry over.
// The constructor checks with EXPECT because gtest's ASSERT macros return from the function and
// cannot be used in a constructor; a failed Create is therefore reported, but the test goes on.
struct NullDevice {
  explicit NullDevice(int w = 800, int h = 600) {
    device.SelectRenderer(RendererKind::Null);
    // The fifth field, full screen, is 0. A windowed device takes the size as given, which lets
    // the tests use sizes such as 2560 x 1024 without asking for a listed mode.
    DisplayMode mode{w, h, 32, 60, 0, 0};
    EXPECT_EQ(device.Create(nullptr, mode, 1000.0f), 0);
  }
  GraphicsDevice device;
};

// In a perspective matrix m[1][1] is cot(fov / 2) and m[0][0] is that value over the aspect, so
// the quotient is the aspect whatever the field of view.
float ProjectionAspect(const GraphicsDevice& d) {
  const Mat4& p = d.Backend().GetTransform(TransformType::Projection);
  return p.m[1][1] / p.m[0][0];
}

// The width is divided by the height as integers and the result multiplied by 4/3. 2560 / 1024
// gives 2, hence 2.6667 and not 2.5; 1600 / 1200 and 1152 / 864 both give 1, hence 1.3333.
TEST(GraphicsDevice, PerFrameAspectIsFourThirdsTimesTheIntegerRatio) {
  struct Case {
    int w, h;
    float aspect;
  };
  for (Case c : {Case{1600, 1200, 1.3333334f}, Case{2560, 1024, 2.6666667f},
                 Case{1152, 864, 1.3333334f}}) {
    NullDevice n(c.w, c.h);
    n.device.SetFieldOfView(60);
    EXPECT_NEAR(ProjectionAspect(n.device), c.aspect, 1e-5f) << c.w << "x" << c.h;
    // Changing the far plane rebuilds the projection too, and must arrive at the same aspect as
    // the field of view did. The plane itself reads back without its fraction.
    n.device.SetFarPlane(500.5f);
    EXPECT_NEAR(ProjectionAspect(n.device), c.aspect, 1e-5f) << c.w << "x" << c.h;
    EXPECT_EQ(n.device.FarPlane(), 500);
  }
}

// Create uses the bare integer ratio without the 4/3 factor: 1152 / 864 is 1. The projection
// therefore differs from the one that SetFieldOfView or SetFarPlane puts in its place.
TEST(GraphicsDevice, CreationProjectionDividesTheBackBufferSizeAsIntegers) {
  NullDevice n(1152, 864);
  EXPECT_NEAR(ProjectionAspect(n.device), 1.0f, 1e-6f);
  const Mat4& p = n.device.Backend().GetTransform(TransformType::Projection);
  // 1.0471976 is 60 degrees in radians, the field of view in force before a setter is called.
  EXPECT_NEAR(p.m[1][1], 1.0f / std::tan(1.0471976f / 2), 1e-5f);
  // This element is -near * far / (far - near); with near 1 and far 1000 that is about -1.001, so
  // it pins the near plane.
  EXPECT_NEAR(p.m[3][2], -1.0f * 1000.0f / 999.0f, 1e-4f) << "near plane 1.0 at creation";
}

TEST(GraphicsDevice, SphereTouchingAPlaneFromOutsideIsOutside) {
  NullDevice n;
  // The identity view puts the eye at the origin looking along +z. Passing true derives the
  // frustum planes, which the lines below read.
  n.device.SetViewTransform(Mat4{}, true);
  const Plane left = n.device.FrustumPlanes()[kPlaneLeft];
  const Vec3 centre{-200, 0, 50};
  // Plane normals point into the frustum, so a negative distance means outside. With aspect 1 and
  // 60 degrees the left plane gives about 0.866 * -200 + 0.5 * 50 = -148.
  const float d = PlaneDotCoord(left, centre);
  ASSERT_LT(d, 0);
  EXPECT_EQ(n.device.SphereTest(centre, -d), kCullOutside) << "distance = -radius";
  // The next float above -d is the smallest radius that reaches over the plane, so this pair fixes
  // the comparison exactly at equality.
  EXPECT_EQ(n.device.SphereTest(centre, std::nextafter(-d, 1e9f)), kCullIntersecting);
  EXPECT_EQ(n.device.SphereTest({0, 0, 50}, 1), kCullInside);
  EXPECT_EQ(n.device.SphereTest({0, 0, -50}, 1), kCullOutside) << "behind the eye";
}

// The limit case goes the other way than for spheres: a box whose nearest corner has distance 0 to
// the plane still counts as intersecting.
TEST(GraphicsDevice, BoxWithItsFarCornerOnAPlaneIsNotOutside) {
  NullDevice n;
  n.device.SetViewTransform(Mat4{}, true);
  const Plane far = n.device.FrustumPlanes()[kPlaneFar];
  // These exact values let z be computed without rounding. With a normal of (0, 0, -1) the
  // distance is d - z, which is 0 at z = d.
  ASSERT_EQ(far.a, 0);
  ASSERT_EQ(far.b, 0);
  ASSERT_EQ(far.c, -1);
  const float z = far.d;  // the far plane is z = d
  EXPECT_EQ(n.device.BoxTest({-1, -1, z}, {1, 1, z + 10}), kCullIntersecting);
  // One float step further puts the whole box beyond the plane.
  EXPECT_EQ(n.device.BoxTest({-1, -1, std::nextafter(z, 1e9f)}, {1, 1, z + 10}), kCullOutside);
  EXPECT_EQ(n.device.BoxTest({-1, -1, 10}, {1, 1, 20}), kCullInside);
  EXPECT_EQ(n.device.BoxTest({-1, -1, -20}, {1, 1, -10}), kCullOutside);
}

// Culling works on stored planes, not on the current view matrix. A caller that passes false keeps
// culling with the planes of the last refresh, here those looking along +z.
TEST(GraphicsDevice, FrustumFollowsTheViewOnlyWhenAskedTo) {
  NullDevice n;
  n.device.SetViewTransform(Mat4{}, true);
  const Vec3 ahead{0, 0, 50};
  ASSERT_EQ(n.device.SphereTest(ahead, 1), kCullInside);
  Mat4 turned = RotationY(3.14159265f);  // looking the other way
  n.device.SetViewTransform(turned, false);
  EXPECT_EQ(n.device.SphereTest(ahead, 1), kCullInside) << "not refreshed";
  n.device.SetViewTransform(turned, true);
  EXPECT_EQ(n.device.SphereTest(ahead, 1), kCullOutside);
}

// Linear fog is whole from its end on, in the eye's depth: only what lies
// wholly past it and no higher than the eye is hidden (the sky there is the
// fog's colour). The eye stands at height 100 looking along x, turned from z.
TEST(GraphicsDevice, HiddenInFogOnlyPastTheFogsEndAndBelowTheEye) {
  NullDevice n;
  RenderBackend& b = n.device.Backend();
  const Vec3 eye{0, 100, 0};
  // Looking along x makes depth equal to world x, so a test that took world z for depth would fail
  // the cases below.
  n.device.SetViewTransform(LookAtLH(eye, eye + Vec3{1, 0, 0}, {0, 1, 0}), true);
  // The fog is set on the back end only; HiddenInFog is given no fog values and has to follow
  // these render states.
  auto fog = [&](bool on, float start, float end) {
    b.SetRenderState(RenderState::FogEnable, on);
    b.SetRenderStateFloat(RenderState::FogStart, start);
    b.SetRenderStateFloat(RenderState::FogEnd, end);
  };
  // With the eye at x = 0 a box's depth starts at its low x. The first box starts at 520, past
  // 500, and tops out at 40, below 100, so it is hidden. The one to the side is about 600 away,
  // but its depth is only 400, so distance must not be used in place of depth.
  struct Case {
    const char* what;
    bool on;
    float start, end;
    Vec3 low, high;  // a box; its sphere is the one around it
    bool box, sphere;
  } cases[] = {
      {"past the end, below the eye", true, 200, 500, {520, 0, -20}, {560, 40, 20}, true, true},
      {"its near side inside the fog", true, 200, 500, {480, 0, -40}, {560, 90, 40}, false, false},
      {"far off to the side, depth short of the end", true, 200, 500, {400, 0, 450}, {440, 90, 480},
       false, false},
      {"past the end but rising over the eye", true, 200, 500, {520, 0, -40}, {560, 130, 40}, false,
       false},
      {"behind the eye", true, 200, 500, {-560, 0, -40}, {-520, 90, 40}, false, false},
      {"fog off", false, 200, 500, {520, 0, -20}, {560, 40, 20}, false, false},
      {"fog without extent", true, 500, 500, {520, 0, -20}, {560, 40, 20}, false, false},
  };
  for (const Case& c : cases) {
    fog(c.on, c.start, c.end);
    EXPECT_EQ(n.device.HiddenInFog(c.low, c.high), c.box) << c.what;
    const Vec3 centre = 0.5f * (c.low + c.high);
    // Half the diagonal. For the first box that is about 34.6 around x = 540, so the sphere starts
    // at depth 505.4 and still clears the fog's end at 500.
    const float radius = 0.5f * Length(c.high - c.low);
    // The sphere around the box: for these boxes it agrees.
    EXPECT_EQ(n.device.HiddenInFog(centre, radius), c.sphere) << c.what;
  }
}

TEST(GraphicsDevice, ClosestModeWithoutExactMatch) {
  GraphicsDevice device;  // no device: the modes still come from the display
  ASSERT_GT(device.ModeCount(), 0);
  DisplayMode exact = device.ModeByIndex(device.ModeCount() - 1);
  // A mode taken from the list must map back to its own index, which also means that no earlier
  // entry is equally close.
  EXPECT_EQ(device.ClosestMode(exact), device.ModeCount() - 1);
  EXPECT_EQ(exact.fullScreen, 1);
  EXPECT_EQ(exact.hardwareVertexShaders, 0);
  // Headless the fixed list holds 1024x768 in 16 and 32 bits.
  DisplayMode wanted{1000, 700, 30, 85, 1, 0};
  // No listed mode has this size or depth. 1024 x 768 is off by 24 and 68, and of its two depths
  // 32 is 2 away from the wanted 30 while 16 is 14 away.
  DisplayMode got = device.ModeByIndex(device.ClosestMode(wanted));
  EXPECT_EQ(got.width, 1024);
  EXPECT_EQ(got.height, 768);
  EXPECT_EQ(got.bitsPerPixel, 32);
  // Equal distances: the first in enumeration order.
  DisplayMode between{1024, 768, 24, 60, 1, 0};
  EXPECT_EQ(device.ModeByIndex(device.ClosestMode(between)).bitsPerPixel, 16);
}

// The requested size is replaced before the back buffer is made, so the device, its display size
// and the back end agree on 1024 x 768.
TEST(GraphicsDevice, FullScreenCreationUsesTheClosestMode) {
  GraphicsDevice device;
  device.SelectRenderer(RendererKind::Null);
  DisplayMode wanted{1000, 700, 32, 60, 1, 1};
  ASSERT_EQ(device.Create(nullptr, wanted, 100), 0);
  EXPECT_EQ(device.DisplayWidth(), 1024);
  EXPECT_EQ(device.DisplayHeight(), 768);
  EXPECT_EQ(device.Backend().BackBufferWidth(), 1024);
  // Modes from the list carry 0 here, so this flag has to be taken over from the request.
  EXPECT_EQ(device.Mode().hardwareVertexShaders, 1);
  EXPECT_EQ(device.VertexProcessingLevel(), 3);
}

// The distances from the eye are 5, 9, 5 and 1. An entry goes in front of those at the same
// distance, so c precedes a and the order is b, c, a, d.
TEST(GraphicsDevice, TransparentQueueIsSortedBackToFrontNewestFirstOnTies) {
  NullDevice n;
  // These are never initialised: queueing keeps the pointer and does not draw. It also means a
  // queued buffer has to outlive the queue.
  VertexBuffer a, b, c, d;
  const Vec3 eye{0, 0, 0};
  Mat4 m;
  n.device.QueueTransparentMesh(&a, eye, m, {0, 0, 5}, nullptr);
  n.device.QueueTransparentMesh(&b, eye, m, {0, 0, 9}, nullptr);
  n.device.QueueTransparentMesh(&c, eye, m, {3, 4, 0}, nullptr);  // also 5
  n.device.QueueTransparentMesh(&d, eye, m, {0, 1, 0}, nullptr);
  std::vector<VertexBuffer*> order;
  for (const auto& e : n.device.TransparentQueue()) order.push_back(e.vertices);
  EXPECT_EQ(order, (std::vector<VertexBuffer*>{&b, &c, &a, &d}));
}

TEST(GraphicsDevice, DrawTransparentQueueDrawsEveryEntryAndEmptiesIt) {
  NullDevice n;
  VertexBuffer vb;
  ASSERT_TRUE(vb.Init(&n.device, kFvfXyz, 12, 9, false, false, PrimitiveType::TriangleList));
  IndexBuffer ib;
  ASSERT_TRUE(ib.Init(&n.device, 6));
  // Six indices make 2 triangles. The entry without an index buffer draws its 9 vertices directly
  // and makes 3, which gives the sum checked below.
  n.device.QueueTransparentMesh(&vb, {}, Translation(0, 0, 4), {0, 0, 4}, &ib);
  n.device.QueueTransparentMesh(&vb, {}, Translation(0, 0, 2), {0, 0, 2}, nullptr);
  n.device.DrawTransparentQueue();
  EXPECT_TRUE(n.device.TransparentQueue().empty());
  EXPECT_EQ(n.device.PolygonCount(), 2 + 3);
  // Depth writes have to be on once the queue is done, or opaque meshes drawn next would leave no
  // depth.
  EXPECT_EQ(n.device.Backend().GetRenderState(RenderState::ZWriteEnable), 1u);
  // The translation sits in the fourth row, and the world matrix stays as the last draw left it,
  // so it tells which entry came last.
  EXPECT_EQ(n.device.Backend().GetTransform(TransformType::World).m[3][2], 2.0f)
      << "the nearer entry is drawn last";
}

TEST(GraphicsDevice, DrawBuffersCountsPrimitivesByType) {
  NullDevice n;
  struct Case {
    PrimitiveType type;
    int indices;
    int primitives;
  };
  const Case cases[] = {{PrimitiveType::TriangleList, 30, 10},
                        {PrimitiveType::TriangleStrip, 30, 28},
                        {PrimitiveType::TriangleFan, 12, 10},
                        {PrimitiveType::LineList, 30, 15},
                        {PrimitiveType::LineStrip, 30, 28}};
  VertexBuffer vb;
  ASSERT_TRUE(vb.Init(&n.device, kFvfXyz, 12, 30, false, false, PrimitiveType::TriangleList));
  EXPECT_EQ(vb.PrimitiveCount(), 10);
  for (const Case& c : cases) {
    IndexBuffer ib;
    ASSERT_TRUE(ib.Init(&n.device, c.indices));
    // The count adds up over the frame, so each case is measured as a difference.
    int before = n.device.PolygonCount();
    n.device.DrawBuffers(vb, &ib, c.type, 0, 0);
    EXPECT_EQ(n.device.PolygonCount() - before, c.primitives);
  }
  uint64_t drawn = n.device.Backend().Stats().primitives;
  n.device.DrawBuffers(vb, nullptr, PrimitiveType::TriangleList, 2, 0);
  EXPECT_EQ(n.device.Backend().Stats().primitives - drawn, 8u) << "count - first drawn";
  // Presenting ends the frame and starts the polygon count again from 0.
  n.device.Present();
  EXPECT_EQ(n.device.PolygonCount(), 0);
}

TEST(GraphicsDevice, ViewportIsClampedToTheDisplay) {
  NullDevice n(640, 480);
  // The left edge moves from -10 to 0 and the width is cut to 640. The height is cut from 50 to 10
  // because 470 + 50 would pass 480.
  n.device.SetViewport(-10, 470, 2000, 50);
  const Viewport& v = n.device.Backend().GetViewport();
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 470);
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 10);
  // An origin off the display is pulled back to its last column, 639, which leaves a width of 1:
  // the viewport does not become empty.
  n.device.SetViewport(700, 500, 10, 10);
  EXPECT_EQ(n.device.Backend().GetViewport().x, 639);
  EXPECT_EQ(n.device.Backend().GetViewport().width, 1);
}

TEST(GraphicsDevice, BufferFailureAppendsToDebugTxt) {
  TempGameDir dir;
  NullDevice n;
  VertexBuffer vb;
  // A buffer of 0 vertices is refused. Init writes its own line to the log, so the direct report
  // after it must append and not overwrite.
  EXPECT_FALSE(vb.Init(&n.device, kFvfXyz, 12, 0, false, false, PrimitiveType::TriangleList));
  EXPECT_EQ(vb.Buffer(), nullptr);
  n.device.ReportError(kGfxErrorOutOfMemory, "second");
  EXPECT_EQ(dir.Read("bin/debug.txt"), " on VertexBuffer::Initinvalid call\nsecondout of memory\n");
}

TEST(GraphicsDevice, BuffersKeepWhatWasWrittenAndDiscardStillHandsOutTheCopy) {
  NullDevice n;
  VertexBuffer vb;
  ASSERT_TRUE(vb.Init(&n.device, kFvfScreenVertex, 28, 4, false, true, PrimitiveType::TriangleStrip));
  auto* p = static_cast<float*>(vb.Lock(true));
  ASSERT_NE(p, nullptr);
  p[0] = 42;
  // The refused lock needs no Unlock of its own: the single Unlock below is enough for the next
  // Lock to succeed.
  EXPECT_EQ(vb.Lock(), nullptr) << "no second lock while locked";
  vb.Unlock();
  EXPECT_EQ(static_cast<float*>(vb.Lock())[0], 42);
  vb.Unlock();
}

// A block holds the states set between Begin and End. Both blocks record the same three, so saved
// covers whatever drawing changes and can undo it.
TEST(GraphicsDevice, StateBlocksCaptureAndApply) {
  NullDevice n;
  RenderBackend& b = n.device.Backend();
  auto texture = b.CreateTexture(4, 4, 1, TextureFormat::Argb8888, false);
  b.BeginStateBlock();
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetTextureStageState(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
  b.SetTexture(0, texture.get());
  StateBlock drawing = b.EndStateBlock();
  b.BeginStateBlock();
  b.SetRenderState(RenderState::AlphaBlendEnable, 1);
  b.SetTextureStageState(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
  b.SetTexture(0, texture.get());
  StateBlock saved = b.EndStateBlock();

  // The opposite values are set outright, so the test does not depend on whether recording also
  // changed the live state.
  b.SetRenderState(RenderState::AlphaBlendEnable, 0);
  b.SetTextureStageState(0, StageState::MinFilter, static_cast<uint32_t>(TextureFilter::Linear));
  b.SetTexture(0, nullptr);
  b.SetRenderState(RenderState::FogEnable, 1);  // not in the blocks
  // Capture rereads the current values of the states the block already holds. It must come before
  // the apply, or saved would take drawing's values and restore nothing.
  b.CaptureStateBlock(saved);
  b.ApplyStateBlock(drawing);
  EXPECT_EQ(b.GetRenderState(RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(b.GetTexture(0), texture.get());
  b.ApplyStateBlock(saved);
  EXPECT_EQ(b.GetRenderState(RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(b.GetTextureStageState(0, StageState::MinFilter),
            static_cast<uint32_t>(TextureFilter::Linear));
  EXPECT_EQ(b.GetTexture(0), nullptr);
  // Neither block recorded fog, so it keeps its value through the capture and both applies.
  EXPECT_EQ(b.GetRenderState(RenderState::FogEnable), 1u);
}

// The back end is handed raw pointers. Destroying a texture has to clear it from stages and render
// target alike, or later calls would use a dangling pointer.
TEST(GraphicsDevice, ADestroyedTextureIsUnboundEverywhere) {
  NullDevice n;
  RenderBackend& b = n.device.Backend();
  auto texture = b.CreateTexture(4, 4, 1, TextureFormat::Argb8888, true);
  b.SetTexture(2, texture.get());
  b.SetRenderTarget(texture.get());
  texture.reset();
  EXPECT_EQ(b.GetTexture(2), nullptr);
  EXPECT_EQ(b.GetRenderTarget(), nullptr);
}

}  // namespace
