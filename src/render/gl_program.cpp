/*
 * Builds GLSL source text from a GlProgramKey. The vertex generator transforms and lights the
 * vertex, then hands two colours, eight coordinate vectors and a fog factor to the fragment
 * generator's shader, which runs the texture stages and then the specular add, fog and alpha test.
 * Both generators only read the key, and values that do not shape the text, such as matrices and
 * light colours, are left as uniforms. Anything that changes the text therefore has to be in the
 * key, or two different states would share one program.
 */
#include "render/gl_program.h"

#include <string>

namespace {

// Names and types must match the fragment shader's inputs. The full set is declared for each key,
// so a stage that is off still has its output.
const char* kOutputs =
    "out vec4 vsD0;\nout vec4 vsD1;\nout vec4 vsT0;\nout vec4 vsT1;\nout vec4 vsT2;\n"
    "out vec4 vsT3;\nout vec4 vsT4;\nout vec4 vsT5;\nout vec4 vsT6;\nout vec4 vsT7;\n"
    "out float vsFog;\n";

std::string Num(int i) { return std::to_string(i); }

// Gives the GLSL expression for one combiner argument. A value outside the listed ones reads the
// running result.
std::string ArgExpr(uint8_t arg, const std::string& tex) {
  switch (static_cast<TextureArg>(arg)) {
    case TextureArg::Diffuse: return "diffuse";
    case TextureArg::Current: return "current";
    case TextureArg::Texture: return tex;
    case TextureArg::TFactor: return "uTFactor";
    case TextureArg::Specular: return "vsD1";
  }
  return "current";
}

// One combiner operation on the .rgb or .a parts of its arguments.
std::string OpExpr(uint8_t op, const std::string& a1, const std::string& a2,
                   const std::string& tex, const std::string& part) {
  // The parentheses make .rgb or .a apply to the whole argument, whatever expression it is.
  // Modulate of tex0 and diffuse becomes (tex0).rgb * (diffuse).rgb.
  std::string x = "(" + a1 + ")" + part, y = "(" + a2 + ")" + part;
  switch (static_cast<TextureOp>(op)) {
    case TextureOp::Disable:
    case TextureOp::SelectArg1: return x;
    case TextureOp::SelectArg2: return y;
    case TextureOp::Modulate: return x + " * " + y;
    case TextureOp::Modulate2x: return "clamp(2.0 * " + x + " * " + y + ", 0.0, 1.0)";
    case TextureOp::Modulate4x: return "clamp(4.0 * " + x + " * " + y + ", 0.0, 1.0)";
    case TextureOp::Add: return "clamp(" + x + " + " + y + ", 0.0, 1.0)";
    // The offset makes 0.5 neutral: 0.75 with 0.5 stays 0.75, and with 0.25 it drops to 0.5.
    case TextureOp::AddSigned: return "clamp(" + x + " + " + y + " - 0.5, 0.0, 1.0)";
    case TextureOp::Subtract: return "clamp(" + x + " - " + y + ", 0.0, 1.0)";
    // mix weights its second operand by the alpha, so the arguments go in reversed: alpha 1 gives
    // the first argument, alpha 0 the second.
    case TextureOp::BlendTextureAlpha: return "mix(" + y + ", " + x + ", " + tex + ".a)";
    case TextureOp::BlendDiffuseAlpha: return "mix(" + y + ", " + x + ", diffuse.a)";
    case TextureOp::BlendCurrentAlpha: return "mix(" + y + ", " + x + ", current.a)";
  }
  return x;
}

// Compares av, the alpha that GenerateFragmentShader scales to 0 to 255, so uAlphaRef must be on
// that scale too. The expression is true when the pixel passes.
std::string CompareExpr(uint8_t func) {
  switch (static_cast<CompareFunc>(func)) {
    case CompareFunc::Never: return "false";
    case CompareFunc::Less: return "av < uAlphaRef";
    case CompareFunc::Equal: return "av == uAlphaRef";
    case CompareFunc::LessEqual: return "av <= uAlphaRef";
    case CompareFunc::Greater: return "av > uAlphaRef";
    case CompareFunc::NotEqual: return "av != uAlphaRef";
    case CompareFunc::GreaterEqual: return "av >= uAlphaRef";
    case CompareFunc::Always: return "true";
  }
  return "true";
}

}  // namespace

size_t GlProgramKeyHash::operator()(const GlProgramKey& k) const {
  size_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(k.vertexShaderId);
  mix(k.fvf);
  // Each field gets its own bit range, so lighting alone and fog alone hash different words.
  mix(static_cast<uint64_t>(k.lighting) | (uint64_t(k.lightsEnabled) << 8) |
      (uint64_t(k.pointLights) << 16) | (uint64_t(k.specular) << 24) | (uint64_t(k.fog) << 32) |
      (uint64_t(k.alphaTest) << 40) | (uint64_t(k.alphaFunc) << 48));
  for (const GlStageKey& s : k.stages) {
    // The last four fields have four bits each. A larger value would spill into its neighbour,
    // which costs only a collision, since key equality compares the fields themselves.
    mix(uint64_t(s.colorOp) | (uint64_t(s.colorArg1) << 8) | (uint64_t(s.colorArg2) << 16) |
        (uint64_t(s.alphaOp) << 24) | (uint64_t(s.alphaArg1) << 32) |
        (uint64_t(s.alphaArg2) << 40) | (uint64_t(s.textureBound) << 48) |
        (uint64_t(s.coordSet) << 52) | (uint64_t(s.cameraNormal) << 56) |
        (uint64_t(s.transformCount) << 60));
  }
  return h;
}

std::string GenerateFixedVertexShader(const GlProgramKey& key) {
  const uint32_t fvf = key.fvf;
  const bool rhw = fvf & kFvfXyzRhw;
  // Pre-transformed vertices skip lighting, so a normal in their format is not read and N stays
  // zero.
  const bool normal = (fvf & kFvfNormal) && !rhw;
  const bool diffuse = fvf & kFvfDiffuse;
  const bool specular = fvf & kFvfSpecular;
  const int texCount = FvfTexCount(fvf);
  std::string s = "#version 330 core\nlayout(location = 0) in vec4 aPos;\n";
  if (normal) s += "layout(location = 1) in vec3 aNormal;\n";
  if (diffuse) s += "layout(location = 2) in vec4 aDiffuse;\n";
  if (specular) s += "layout(location = 3) in vec4 aSpecular;\n";
  // Coordinate sets take attribute locations 4 to 7, after position, normal and the two colours;
  // the vertex setup has to use the same numbers.
  for (int i = 0; i < texCount && i < 4; ++i) {
    s += "layout(location = " + Num(4 + i) + ") in vec2 aTex" + Num(i) + ";\n";
  }
  s += kOutputs;
  s += "uniform mat4 uWorldView;\nuniform mat4 uProj;\nuniform mat4 uNormalMatrix;\n"
       "uniform vec4 uPosFix;\nuniform vec4 uViewport;\nuniform vec2 uFog;\n"
       "uniform mat4 uTexMatrix[4];\n";
  const bool lit = key.lighting && !rhw;
  if (lit) {
    s += "uniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\nuniform vec4 uMatSpecular;\n"
         "uniform vec4 uMatEmissive;\nuniform float uMatPower;\nuniform vec4 uAmbient;\n"
         "uniform vec4 uLightDiffuse[8];\nuniform vec4 uLightSpecular[8];\n"
         "uniform vec4 uLightAmbient[8];\nuniform vec4 uLightPos[8];\n"
         "uniform vec4 uLightAtten[8];\n";
  }
  s += "void main() {\n  vec4 oPos;\n  vec3 N = vec3(0.0);\n  vec4 eyePos = vec4(0.0);\n";
  // aPos.w holds the reciprocal of w. In a 640 by 480 viewport at the origin, pixel (320, 240)
  // becomes (0, 0) and pixel (0, 0) becomes (-1, 1). Multiplying by w cancels the later
  // perspective division but keeps interpolation perspective-correct.
  if (rhw) {
    // Pre-transformed: pixels back to clip space through the viewport.
    s += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
         "  vec2 ndc = vec2((aPos.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
         "                  1.0 - (aPos.y - uViewport.y) / uViewport.w * 2.0);\n"
         "  oPos = vec4(ndc * w, aPos.z * w, w);\n";
  } else {
    s += "  eyePos = uWorldView * vec4(aPos.xyz, 1.0);\n  oPos = uProj * eyePos;\n";
    // A w of 0 keeps translation out of the normal. N is not normalised here, so any scale in
    // uNormalMatrix also scales the lighting.
    if (normal) s += "  N = (uNormalMatrix * vec4(aNormal, 0.0)).xyz;\n";
  }
  std::string vd = diffuse ? "aDiffuse" : "vec4(1.0)";
  std::string vs = specular ? "aSpecular" : "vec4(0.0)";
  if (lit) {
    s += "  vec4 md = " + (diffuse ? std::string("aDiffuse") : std::string("uMatDiffuse")) + ";\n";
    s += "  vec4 ms = " + (specular ? std::string("aSpecular") : std::string("uMatSpecular")) + ";\n";
    s += "  vec3 amb = uAmbient.rgb;\n  vec3 dif = vec3(0.0);\n  vec3 spc = vec3(0.0);\n"
         "  vec3 V = normalize(-eyePos.xyz);\n";
    // The loop is unrolled into one block per enabled light; the braces let each block reuse the
    // names d, L and att.
    for (int i = 0; i < kMaxLights; ++i) {
      if (!(key.lightsEnabled & (1 << i))) continue;
      std::string n = Num(i);
      s += "  {\n";
      // Attenuation is 1 / (x + y*dist + z*dist*dist) up to the range in w and zero beyond it.
      // Factors 1, 0.5, 0 at distance 2 give 0.5.
      if (key.pointLights & (1 << i)) {
        s += "    vec3 d = uLightPos[" + n + "].xyz - eyePos.xyz;\n"
             "    float dist = length(d);\n"
             "    vec3 L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
             "    vec4 at = uLightAtten[" + n + "];\n"
             "    float att = dist <= at.w ? 1.0 / max(at.x + at.y * dist + at.z * dist * dist, 1e-6) : 0.0;\n";
      } else {
        s += "    vec3 L = uLightPos[" + n + "].xyz;\n    float att = 1.0;\n";
      }
      // Ambient is added before the facing test, so it also reaches surfaces turned away from the
      // light.
      s += "    float ndl = dot(N, L);\n"
           "    amb += uLightAmbient[" + n + "].rgb * att;\n"
           "    if (ndl > 0.0) {\n"
           "      dif += uLightDiffuse[" + n + "].rgb * ndl * att;\n";
      // A power of zero is answered with 1 directly, because GLSL leaves pow(0, 0) undefined.
      if (key.specular) {
        s += "      float nh = max(dot(N, normalize(L + V)), 0.0);\n"
             "      spc += uLightSpecular[" + n + "].rgb * (uMatPower > 0.0 ? pow(nh, uMatPower) : 1.0) * att;\n";
      }
      s += "    }\n  }\n";
    }
    s += "  vsD0 = vec4(clamp(uMatEmissive.rgb + uMatAmbient.rgb * amb + md.rgb * dif, 0.0, 1.0), md.a);\n"
         "  vsD1 = vec4(clamp(ms.rgb * spc, 0.0, 1.0), ms.a);\n";
  } else {
    s += "  vsD0 = " + vd + ";\n  vsD1 = " + vs + ";\n";
  }
  if (rhw) {
    s += std::string("  vsFog = ") + (specular ? "aSpecular.a" : "1.0") + ";\n";
  } else if (key.fog) {
    // uFog.x is the depth where fog is total and uFog.y the reciprocal of its extent. With 100 and
    // 0.02, depth 75 gives 0.5, and depth 50 or nearer gives 1, no fog.
    s += "  vsFog = clamp((uFog.x - eyePos.z) * uFog.y, 0.0, 1.0);\n";
  } else {
    s += "  vsFog = 1.0;\n";
  }
  // Each output is written even for an unused stage, since reading an unwritten one is undefined.
  for (int st = 0; st < 8; ++st) {
    std::string out = "vsT" + Num(st);
    if (st >= kMaxTextureStages || key.stages[st].colorOp == 0) {
      s += "  " + out + " = vec4(0.0);\n";
      continue;
    }
    const GlStageKey& k = key.stages[st];
    std::string in;
    // Vertex coordinates enter as (u, v, 1, 0), so a 2D offset comes from the matrix's third
    // column. A set the vertex format lacks reads as zero.
    if (k.cameraNormal) {
      in = "vec4(N, 1.0)";
    } else if (k.coordSet < texCount) {
      in = "vec4(aTex" + Num(k.coordSet) + ", 1.0, 0.0)";
    } else {
      in = "vec4(0.0)";
    }
    if (k.transformCount) {
      s += "  " + out + " = uTexMatrix[" + Num(st) + "] * " + in + ";\n";
    } else {
      s += "  " + out + " = " + in + ";\n";
    }
  }
  // Direct3D depth runs from 0 to w, OpenGL's from -w to w, hence z * 2 - w. The uPosFix offsets
  // are scaled by w so that they stay constant after the division.
  s += "  gl_Position = vec4(oPos.x + uPosFix.x * oPos.w, oPos.y * uPosFix.y + uPosFix.z * oPos.w,\n"
       "                     oPos.z * 2.0 - oPos.w, oPos.w);\n}\n";
  return s;
}

std::string GenerateFragmentShader(const GlProgramKey& key) {
  std::string s =
      "#version 330 core\nin vec4 vsD0;\nin vec4 vsD1;\nin vec4 vsT0;\nin vec4 vsT1;\n"
      "in vec4 vsT2;\nin vec4 vsT3;\nin vec4 vsT4;\nin vec4 vsT5;\nin vec4 vsT6;\nin vec4 vsT7;\n"
      "in float vsFog;\nuniform sampler2D uTex0;\nuniform sampler2D uTex1;\n"
      "uniform sampler2D uTex2;\nuniform sampler2D uTex3;\nuniform vec4 uTFactor;\n"
      "uniform vec4 uFogColor;\nuniform float uAlphaRef;\nout vec4 fragColor;\n"
      "void main() {\n  vec4 diffuse = vsD0;\n  vec4 current = diffuse;\n";
  for (int st = 0; st < kMaxTextureStages; ++st) {
    const GlStageKey& k = key.stages[st];
    // The first stage without an operation ends the chain, even if later stages are set.
    if (k.colorOp == 0) break;
    std::string n = Num(st);
    // With a vertex shader the stage reads the output register its set names.
    std::string coord = "vsT" + (key.vertexShaderId ? Num(k.coordSet) : n);
    std::string tex = "tex" + n;
    // An unbound texture reads as opaque white, so modulating by it changes nothing.
    s += "  vec4 " + tex + " = " +
         (k.textureBound ? "texture(uTex" + n + ", " + coord + ".xy)" : std::string("vec4(1.0)")) +
         ";\n";
    std::string c = OpExpr(k.colorOp, ArgExpr(k.colorArg1, tex), ArgExpr(k.colorArg2, tex), tex,
                           ".rgb");
    // Without an alpha operation the previous alpha carries on; OpExpr would return the first
    // argument for Disable instead.
    std::string a = k.alphaOp == 0 || k.alphaOp == static_cast<uint8_t>(TextureOp::Disable)
                        ? std::string("current.a")
                        : OpExpr(k.alphaOp, ArgExpr(k.alphaArg1, tex),
                                 ArgExpr(k.alphaArg2, tex), tex, ".a");
    s += "  current = vec4(" + c + ", " + a + ");\n";
  }
  if (key.specular) s += "  current.rgb = min(current.rgb + vsD1.rgb, vec3(1.0));\n";
  if (key.fog) s += "  current.rgb = mix(uFogColor.rgb, current.rgb, clamp(vsFog, 0.0, 1.0));\n";
  // Alpha is rounded to a whole step so that Equal and NotEqual can match exactly: 0.5 becomes
  // 128. Fog and specular changed only the colour, so they do not affect the test.
  if (key.alphaTest) {
    s += "  float av = floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5);\n"
         "  if (!(" + CompareExpr(key.alphaFunc) + ")) discard;\n";
  }
  s += "  fragColor = current;\n}\n";
  return s;
}
