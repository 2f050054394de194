// The GLSL the assembler writes, run on a real OpenGL 3.3 core context, must
// give what the CPU interpreter gives for every program of the shared table.
// Outputs are captured with transform feedback, so nothing is rasterised.
#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <link.h>

#include <array>
#include <string_view>
#include <vector>

#include "render/vs_assembler.h"
#include "support/vs_interpreter.h"
#include "render/vs_test_programs.h"

namespace {

// The three vertices are drawn as separate points; the count sizes the feedback buffer and matches
// the three register sets that Vertices() fills.
constexpr int kVertexCount = 3;
// gl_Position, vsD0, vsD1, vsT0-vsT7 (vec4 each) and vsFog.
constexpr int kCapturedFloats = 11 * 4 + 1;
// This order fixes the float layout. Expected() fills its array the same way and the failure
// message finds a name by k / 4, so vsFog, the one single float, has to stay last.
const char* const kVaryings[] = {"gl_Position", "vsD0", "vsD1", "vsT0", "vsT1", "vsT2",
                                 "vsT3",        "vsT4", "vsT5", "vsT6", "vsT7", "vsFog"};
// Goes to uPosFix: x and z shift the position by a share of w, and y scales it, here flipping it.
constexpr float kPosFix[4] = {0.25f, -1.0f, 0.5f, 0.0f};

// Mesa unloads its driver at exit with a few blocks still allocated; keeping
// the driver mapped lets the leak checker see them as reachable instead of
// as leaks from an unknown module.
void PinGlDrivers() {
  // Only modules already loaded are visited, so this has to run after the context has brought the
  // driver in.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        // RTLD_NOLOAD loads nothing new; it reopens the mapped module so that RTLD_NODELETE can be
        // added to it.
        if (name.find("_dri.so") != std::string_view::npos)
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

class VsAssemblerGl : public ::testing::Test {
 protected:
  // A failed ASSERT returns early and leaves context_ null, which SetUp() then reports.
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // These attributes affect only what is created afterwards, so they come before the window and
    // the context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("vsasm", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    context_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(context_, nullptr) << SDL_GetError();
    PinGlDrivers();
  }
  static void TearDownTestSuite() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
  }
  void SetUp() override {
    if (!context_) GTEST_FAIL() << "no OpenGL 3.3 core context";
  }

  static SDL_Window* window_;
  static SDL_GLContext context_;
};

SDL_Window* VsAssemblerGl::window_ = nullptr;
SDL_GLContext VsAssemblerGl::context_ = nullptr;

// Links the vertex shader alone with its outputs captured; 0 and a log on failure.
GLuint BuildProgram(const std::string& glsl, std::string& log) {
  GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  const char* text = glsl.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  char buf[4096] = {};
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glGetShaderInfoLog(shader, sizeof buf, nullptr, buf);
    log = buf;
    glDeleteShader(shader);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, shader);
  // The list of captured outputs takes effect at the next link, so it is set before glLinkProgram.
  // Interleaving puts all 45 floats of one vertex side by side in a single buffer.
  glTransformFeedbackVaryings(program, std::size(kVaryings), kVaryings, GL_INTERLEAVED_ATTRIBS);
  glLinkProgram(program);
  // While attached, the shader is only marked for deletion; it goes away with the program.
  glDeleteShader(shader);
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glGetProgramInfoLog(program, sizeof buf, nullptr, buf);
    log = buf;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// The vertex inputs: the standard registers, then two variations of them so
// that every program also runs on other values (negative, fractional, zero).
std::array<vstest::Registers, kVertexCount> Vertices() {
  std::array<vstest::Registers, kVertexCount> regs;
  regs.fill(vstest::StandardRegisters());
  for (int i = 0; i < kVsInputCount; ++i) {
    // v0 = (1, 2, 3, 4) becomes (-1.5, -3, -4.5, -6) in the second set and (1.75, 2.75, 3.75,
    // 4.75) in the third.
    Vec4& a = regs[1].v[i];
    a = {a.x * -1.5f, a.y * -1.5f, a.z * -1.5f, a.w * -1.5f};
    Vec4& b = regs[2].v[i];
    b = {b.x + 0.75f, b.y + 0.75f, b.z + 0.75f, b.w + 0.75f};
  }
  return regs;
}

// The interpreter returns oPos as the program wrote it, so the position fix that ends the GLSL is
// repeated here. For oPos = (1, 4, 9, 10) it gives x = 1 + 0.25 * 10 = 3.5, y = -4 + 0.5 * 10 = 1,
// z = 18 - 10 = 8 and w = 10.
std::array<float, kCapturedFloats> Expected(const VsOutputs& out) {
  std::array<float, kCapturedFloats> e{};
  const Vec4& p = out.oPos;
  Vec4 pos{p.x + kPosFix[0] * p.w, p.y * kPosFix[1] + kPosFix[2] * p.w, p.z * 2 - p.w, p.w};
  const Vec4* vecs[11] = {&pos, &out.oD0, &out.oD1};
  for (int i = 0; i < kVsTexCoordCount; ++i) vecs[3 + i] = &out.oT[i];
  for (int i = 0; i < 11; ++i) {
    e[i * 4 + 0] = vecs[i]->x;
    e[i * 4 + 1] = vecs[i]->y;
    e[i * 4 + 2] = vecs[i]->z;
    e[i * 4 + 3] = vecs[i]->w;
  }
  e[44] = out.oFog;
  return e;
}

TEST_F(VsAssemblerGl, GlslMatchesTheInterpreterOnEveryProgram) {
  auto vertices = Vertices();
  std::vector<float> attributes;
  for (const vstest::Registers& r : vertices)
    for (const Vec4& v : r.v) attributes.insert(attributes.end(), {v.x, v.y, v.z, v.w});
  // Vertices() varies the inputs only, so the constants of the first set serve all three vertices.
  const vstest::Registers& constants = vertices[0];

  GLuint vao = 0, vbo = 0, feedback = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, attributes.size() * sizeof(float), attributes.data(),
               GL_STATIC_DRAW);
  glGenBuffers(1, &feedback);
  glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
  glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, kVertexCount * kCapturedFloats * sizeof(float),
               nullptr, GL_STREAM_READ);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
  // Points are dropped after capture, so the program links and draws without a fragment shader.
  glEnable(GL_RASTERIZER_DISCARD);

  for (const vstest::Program& p : vstest::Programs()) {
    SCOPED_TRACE(p.name);
    VsProgram program;
    std::string errors;
    ASSERT_TRUE(AssembleVertexShader(vstest::SourceOf(p), program, errors)) << errors;
    std::string log;
    GLuint gl = BuildProgram(program.glsl, log);
    ASSERT_NE(gl, 0u) << log << "\n" << program.glsl;
    glUseProgram(gl);
    std::vector<float> c;
    for (const Vec4& v : constants.c) c.insert(c.end(), {v.x, v.y, v.z, v.w});
    // A program that reads no constants may have no active "c"; the location is then -1 and GL
    // ignores the upload.
    glUniform4fv(glGetUniformLocation(gl, "c"), kVsConstantCount, c.data());
    glUniform4fv(glGetUniformLocation(gl, "uPosFix"), 1, kPosFix);
    // Enabled arrays belong to the vertex array object and would carry over from the previous
    // program, so all are switched off before those this program reads are enabled.
    for (int i = 0; i < kVsInputCount; ++i) glDisableVertexAttribArray(i);
    for (int i : program.inputs) {
      glEnableVertexAttribArray(i);
      // The stride is one vertex's whole register set and the offset picks the register: v2 starts
      // 32 bytes in.
      glVertexAttribPointer(
          i, 4, GL_FLOAT, GL_FALSE, kVsInputCount * 4 * sizeof(float),
          reinterpret_cast<const void*>(static_cast<uintptr_t>(i * 4 * sizeof(float))));
    }
    // Point mode writes one record per vertex in draw order, so vertex v starts at float v *
    // kCapturedFloats.
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, kVertexCount);
    glEndTransformFeedback();
    std::vector<float> got(kVertexCount * kCapturedFloats);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, got.size() * sizeof(float), got.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    for (int v = 0; v < kVertexCount; ++v) {
      auto want = Expected(RunVertexShader(program, vertices[v].v, constants.c));
      for (int k = 0; k < kCapturedFloats; ++k) {
        float g = got[v * kCapturedFloats + k];
        EXPECT_TRUE(vstest::Near(g, want[k], 1e-4f))
            << "vertex " << v << " " << kVaryings[k / 4] << "[" << k % 4 << "] = " << g << ", want "
            << want[k];
      }
    }
    // A program still in use would only be marked for deletion, so it is unbound first.
    glUseProgram(0);
    glDeleteProgram(gl);
  }
  glDeleteBuffers(1, &feedback);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}

}  // namespace
