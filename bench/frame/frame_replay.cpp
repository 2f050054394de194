// Replays a frame the game recorded (game --record-frame FILE) plainly with
// OpenGL, frame after frame: the same draws, triangles, pixels, depth and
// blending states and textures, each vertex as the game's vertex stage
// left it, through one small program per kind of draw and no state cache.
// Every state a draw has is set for it, as a plain renderer would.
// What the game's frame costs beyond this is the engine's own doing.
//
// Usage: frame_replay FILE [FRAMES]   prints "frames N fps F"
#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "render/frame_record.h"
#include "render/gl_backend.h"
#include "render/render_types.h"

namespace {

// Decodes the recorded frame, builds its GL objects up front, then times repeated passes over the
// resulting list. main turns each recorded texture into a GL texture and each recorded draw into a
// Draw with its vertex array, element count, program and textures; draws of the same ProgramKind
// share one program through a map. Run then issues one Draw, taking its state from the record it
// points to, so the decoded frame must outlive the list and stay unmoved. Setup needs a current GL
// context, and a shader that fails to compile ends the process.
GLuint Compile(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    std::fprintf(stderr, "frame_replay: shader: %s\n", log);
    std::exit(1);
  }
  return shader;
}

// A program for draws with this many textures, with or without alpha test and fog.
struct ProgramKind {
  int textures = 0;
  bool alphaTest = false;
  bool fog = false;
  // The map of programs needs an ordering, and this one compares the fields in the order they are
  // declared. A field added here becomes part of the key by itself.
  auto operator<=>(const ProgramKind&) const = default;
};

struct Program {
  GLuint id = 0;
  // A location of -1 means the linked program has no such active uniform, and Run skips those. A
  // kind without fog, for instance, declares uFogColor but does not read it.
  GLint alphaFunc = -1, alphaRef = -1, fogColor = -1;
};

// Appends to the fragment shader only the steps the kind calls for: textures, then fog, then alpha
// test. The second texture and the fog change rgb alone, so the alpha tested is the vertex alpha
// times that of the first texture. The new program is left in use.
Program MakeProgram(const ProgramKind& kind) {
  const std::string vs =
      "#version 330 core\n"
      "layout(location = 0) in vec4 aPos;\nlayout(location = 1) in vec4 aColor;\n"
      "layout(location = 2) in vec4 aTex0;\nlayout(location = 3) in vec4 aTex1;\n"
      "layout(location = 4) in float aFog;\n"
      "out vec4 color;\nout vec2 tex0;\nout vec2 tex1;\nout float fog;\n"
      "void main() {\n  gl_Position = aPos;\n  color = aColor;\n  tex0 = aTex0.xy;\n"
      "  tex1 = aTex1.xy;\n  fog = aFog;\n}\n";
  std::string fs =
      "#version 330 core\nin vec4 color;\nin vec2 tex0;\nin vec2 tex1;\nin float fog;\n"
      "uniform sampler2D uTex0;\nuniform sampler2D uTex1;\nuniform int uAlphaFunc;\n"
      "uniform float uAlphaRef;\nuniform vec4 uFogColor;\nout vec4 fragColor;\n"
      "void main() {\n  vec4 c = color;\n";
  if (kind.textures > 0) fs += "  c *= texture(uTex0, tex0);\n";
  if (kind.textures > 1) fs += "  c.rgb *= texture(uTex1, tex1).rgb;\n";
  if (kind.fog) fs += "  c.rgb = mix(uFogColor.rgb, c.rgb, clamp(fog, 0.0, 1.0));\n";
  // Alpha is rounded to a whole number from 0 to 255 before it is compared, which makes the equal
  // and not-equal cases exact: 0.5 becomes floor(127.5 + 0.5) = 128. The reference value is
  // compared on that same scale. A function outside 2 to 8 ends at the last test, fails it and
  // discards the pixel.
  if (kind.alphaTest) {
    // CompareFunc: never 1, less, equal, less-equal, greater, not-equal, greater-equal, always.
    fs += "  float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);\n"
          "  bool pass = uAlphaFunc == 2 ? a < uAlphaRef : uAlphaFunc == 3 ? a == uAlphaRef :\n"
          "      uAlphaFunc == 4 ? a <= uAlphaRef : uAlphaFunc == 5 ? a > uAlphaRef :\n"
          "      uAlphaFunc == 6 ? a != uAlphaRef : uAlphaFunc == 7 ? a >= uAlphaRef :\n"
          "      uAlphaFunc == 8;\n  if (!pass) discard;\n";
  }
  fs += "  fragColor = c;\n}\n";
  Program p;
  p.id = glCreateProgram();
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
  // The shaders are still attached, so this only marks them; GL frees them together with the
  // program.
  glDeleteShader(v);
  glDeleteShader(f);
  glUseProgram(p.id);
  // Samplers take texture unit numbers, which match GL_TEXTURE0 + st in Run. They are kept in the
  // program, so setting them once is enough, and GL ignores the call when the location is -1.
  glUniform1i(glGetUniformLocation(p.id, "uTex0"), 0);
  glUniform1i(glGetUniformLocation(p.id, "uTex1"), 1);
  p.alphaFunc = glGetUniformLocation(p.id, "uAlphaFunc");
  p.alphaRef = glGetUniformLocation(p.id, "uAlphaRef");
  p.fogColor = glGetUniformLocation(p.id, "uFogColor");
  return p;
}

// The recorded texture, every level as the game held it.
GLuint MakeTexture(const RecordedTexture& t) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Without this limit a mipmapping filter would expect levels down to 1 x 1, and a texture
  // recorded with fewer would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t.levels - 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  size_t at = 0;
  for (int level = 0; level < t.levels; ++level) {
    // Each side halves per level but stops at 1: 8 x 2 goes on to 4 x 1, 2 x 1 and 1 x 1. The
    // levels lie back to back in texels, so here they start at bytes 0, 64, 80 and 88.
    int w = std::max(1, t.width >> level), h = std::max(1, t.height >> level);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 t.texels.data() + at);
    at += static_cast<size_t>(w) * h * 4;
  }
  return id;
}

// For a clear only record is set and the rest stays zero. count holds indices when the record has
// them, otherwise vertices.
struct Draw {
  const RecordedDraw* record = nullptr;
  GLuint vao = 0;
  GLsizei count = 0;
  Program program;
  GLuint textures[kRecordedStages] = {};
};

void Toggle(GLenum cap, bool on) {
  if (on) glEnable(cap); else glDisable(cap);
}

void Run(const Draw& d) {
  const RecordedDraw& r = *d.record;
  // Mode 0 is taken as a clear, although GL_POINTS has the same value.
  if (r.mode == 0) {
    glClearColor(r.clearColor[0], r.clearColor[1], r.clearColor[2], r.clearColor[3]);
    glClearDepth(r.clearDepth);
    // glClear obeys the depth mask, so a preceding draw with depth writes off would otherwise keep
    // the depth buffer from being cleared.
    glDepthMask(GL_TRUE);
    glClear(r.clearMask);
    return;
  }
  Toggle(GL_DEPTH_TEST, r.depthTest);
  glDepthMask(r.depthWrite ? GL_TRUE : GL_FALSE);
  glDepthFunc(r.depthFunc);
  Toggle(GL_BLEND, r.blend);
  glBlendFunc(r.blendSrc, r.blendDst);
  glBlendEquation(r.blendEquation);
  Toggle(GL_CULL_FACE, r.cullFace != 0);
  // cullFace holds the face to cull, or 0 for no culling, and 0 is not a value glCullFace accepts.
  if (r.cullFace) glCullFace(r.cullFace);
  glFrontFace(r.frontFace);
  glPolygonMode(GL_FRONT_AND_BACK, r.polygonMode);
  glUseProgram(d.program.id);
  if (d.program.alphaFunc >= 0) {
    glUniform1i(d.program.alphaFunc, static_cast<GLint>(r.alphaTest));
    glUniform1f(d.program.alphaRef, r.alphaRef);
  }
  if (d.program.fogColor >= 0) glUniform4fv(d.program.fogColor, 1, r.fogColor);
  for (int st = 0; st < kRecordedStages; ++st) {
    // A unit without a texture here keeps what an earlier draw bound, which does no harm because
    // the program for this draw does not sample it.
    if (!d.textures[st]) continue;
    glActiveTexture(GL_TEXTURE0 + st);
    glBindTexture(GL_TEXTURE_2D, d.textures[st]);
    // Filters and wrapping belong to the texture object, not the draw. Two draws may share a
    // texture with different settings, so they are set again each time.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(r.sampler[st][0]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(r.sampler[st][1]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(r.sampler[st][2]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(r.sampler[st][3]));
  }
  glBindVertexArray(d.vao);
  if (r.indices.empty()) {
    glDrawArrays(r.mode, 0, d.count);
  } else {
    // The vertex array remembers its index buffer, so the null pointer means offset 0 in that
    // buffer.
    glDrawElements(r.mode, d.count, GL_UNSIGNED_INT, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: frame_replay FILE [FRAMES]\n");
    return 2;
  }
  const int frames = argc > 2 ? std::atoi(argv[2]) : 600;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  RecordedFrame frame;
  std::string error;
  // The stream's own state tells only whether the file opened; what was read, even if nothing, is
  // left to the decoder to judge.
  if (!in || !DecodeRecordedFrame(bytes.str(), frame, error)) {
    std::fprintf(stderr, "frame_replay: %s: %s\n", argv[1], in ? error.c_str() : "cannot read it");
    return 1;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "frame_replay: %s\n", SDL_GetError());
    return 1;
  }
  SetGlWindowAttributes();
  SDL_Window* window = SDL_CreateWindow("frame_replay", 0, 0, frame.width, frame.height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  // A failed window also ends with a null context, so one check covers both.
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "frame_replay: %s\n", SDL_GetError());
    return 1;
  }
  // Waiting for the display's refresh would cap the rate being measured.
  SDL_GL_SetSwapInterval(0);
  glViewport(0, 0, frame.width, frame.height);

  std::map<ProgramKind, Program> programs;
  std::vector<GLuint> textures;
  for (const RecordedTexture& t : frame.textures) textures.push_back(MakeTexture(t));
  std::vector<Draw> draws;
  for (const RecordedDraw& r : frame.draws) {
    Draw& d = draws.emplace_back();
    d.record = &r;
    if (r.mode == 0) continue;
    ProgramKind kind;
    for (int st = 0; st < kRecordedStages; ++st) {
      // Counting stops at the first stage without a texture: indices 3, -1 give one texture, while
      // -1, 5 give none.
      if (r.texture[st] < 0) break;
      ++kind.textures;
      d.textures[st] = textures[static_cast<size_t>(r.texture[st])];
    }
    kind.alphaTest = r.alphaTest != 0;
    kind.fog = r.fog != 0;
    // A new kind first gets an empty Program in the map and is compiled just below; later draws of
    // that kind find it made.
    auto [it, made] = programs.try_emplace(kind);
    if (made) it->second = MakeProgram(kind);
    d.program = it->second;
    glGenVertexArrays(1, &d.vao);
    // The vertex array must be bound first, since it records the attribute layout and the index
    // buffer set below.
    glBindVertexArray(d.vao);
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.vertices.size() * 4), r.vertices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = kRecordedVertexFloats * 4;
    // Position, color, two texture coordinates and fog, in the order of the shader's locations 0
    // to 4. Their byte offsets come to 0, 16, 32, 48 and 64, so a recorded vertex must hold at
    // least 17 floats.
    const int sizes[] = {4, 4, 4, 4, 1};
    size_t offset = 0;
    for (GLuint i = 0; i < 5; ++i) {
      glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
      glEnableVertexAttribArray(i);
      offset += static_cast<size_t>(sizes[i]) * 4;
    }
    if (r.indices.empty()) {
      d.count = static_cast<GLsizei>(r.vertices.size() / kRecordedVertexFloats);
    } else {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.indices.size() * 4),
                   r.indices.data(), GL_STATIC_DRAW);
      d.count = static_cast<GLsizei>(r.indices.size());
    }
  }

  // The first frame, like the game's, is not counted.
  // Presented as the game presents: at most two frames in flight.
  GLsync fences[2] = {};
  // The slot to use next, which holds the fence of two frames ago. Frames 1 and 2 find their slots
  // empty; frame 3 waits for frame 1.
  int fence = 0;
  auto frameOnce = [&] {
    for (const Draw& d : draws) Run(d);
    if (fences[fence]) {
      // The timeout is in nanoseconds, so the wait lasts one second at most, and the frame goes on
      // whatever the result.
      glClientWaitSync(fences[fence], GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
      glDeleteSync(fences[fence]);
    }
    fences[fence] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    fence ^= 1;
    glFlush();
    SDL_GL_SwapWindow(window);
  };
  frameOnce();
  // Drains the first frame's work so that it does not run into the timed span; the glFinish after
  // the loop brings the last frame's work into it.
  glFinish();
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i < frames; ++i) frameOnce();
  glFinish();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Only frames - 1 passes were timed: 600 frames with 2 seconds on the clock give 599 / 2 =
  // 299.5.
  std::printf("frames %d fps %.1f\n", frames, seconds > 0 ? (frames - 1) / seconds : 0.0);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
