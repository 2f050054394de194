// The figures' sounds: steps on grass, rock and in water (three takes of
// each), a swimming stroke, jump and landing, and the voices (pain, a gunman's
// call-outs and cries, death, the guardian's roars) with the tick of a hit;
// the pickup's chime and the interface's click, opening and closing; and the
// loops of wind, river and rain. Noise shaped by envelopes and simple filters
// for the steps and the weather; a pulse train through three vowel resonances
// for the voices.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "bake.h"
#include "entities/game_sounds.h"
#include "noise.h"
#include "wave.h"

namespace bake {
namespace {

constexpr float kPi = 3.14159265f;

// A two-pole resonance at `frequency` Hz, `width` Hz wide, scaled so that
// loudness stays about even across frequencies.
class Resonance {
 public:
  Resonance(float frequency, float width) : r(std::exp(-kPi * width / kRate)) {
    Tune(frequency);
    a2 = -r * r;
    gain = 1 - r;
  }
  // Moves the resonance to another frequency, keeping its width.
  void Tune(float frequency) { a1 = 2 * r * std::cos(2 * kPi * frequency / kRate); }
  float Step(float x) {
    float y = gain * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }

 private:
  float r, a1 = 0, a2, gain, y1 = 0, y2 = 0;
};

// Rises over `attack` seconds, then decays by e every `decay` seconds.
float Envelope(float t, float attack, float decay) {
  return (1 - std::exp(-t / attack)) * std::exp(-t / decay);
}

// `seconds` of samples from f(sample index, time), scaled to the peak.
std::vector<float> Render(float seconds, float peak, const std::function<float(int, float)>& f) {
  std::vector<float> s(size_t(seconds * kRate));
  float highest = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = f(int(i), float(i) / kRate);
    highest = std::max(highest, std::fabs(s[i]));
  }
  if (highest > 0)
    for (float& v : s) v *= peak / highest;
  return s;
}

// A bubble: a short tone gliding up.
float Bubble(float t, float at, float pitch) {
  if (t < at) return 0;
  float d = t - at;
  return std::sin(2 * kPi * pitch * d * (1 + 4 * d)) * std::exp(-d / 0.02f);
}

// The takes of a step differ in their noise, the gap from heel to toe and
// the pitch of their knock or bubbles.
std::vector<float> StepGrass(int take) {
  float low = 0, brightness = 0.35f - 0.06f * float(take);
  float toeAt = 0.03f + 0.008f * float(take);
  return Render(0.16f, 0.35f, [&](int i, float t) {
    low += brightness * (Noise(i, 701 + uint32_t(take)) - low);  // a soft rustle, heel then toe
    float toe = 0.6f * Envelope(std::max(t - toeAt, 0.0f), 0.003f, 0.03f);
    return low * (Envelope(t, 0.004f, 0.035f) + toe);
  });
}

std::vector<float> StepRock(int take) {
  float low = 0, pitch = 180 + 35 * float(take);
  return Render(0.12f, 0.4f, [&](int i, float t) {
    float n = Noise(i, 711 + uint32_t(take));
    low += 0.3f * (n - low);
    float click = (n - low) * std::exp(-t / 0.006f);  // the noise's bright part
    float knock = std::sin(2 * kPi * pitch * t) * Envelope(t, 0.002f, 0.025f);
    return click + 0.8f * knock + 0.25f * low * std::exp(-t / 0.04f);
  });
}

std::vector<float> StepWater(int take) {
  float low = 0, shift = 1 + 0.12f * float(take);
  return Render(0.3f, 0.4f, [&](int i, float t) {
    low += 0.5f * (Noise(i, 721 + uint32_t(take)) - low);
    return low * Envelope(t, 0.01f, 0.08f) +
           0.3f * (Bubble(t, 0.04f, 420 * shift) + Bubble(t, 0.09f + 0.02f * float(take), 560 / shift) +
                   Bubble(t, 0.15f, 380 * shift));
  });
}

std::vector<float> Swim() {
  const float length = 0.55f;
  float low = 0;
  return Render(length, 0.4f, [&](int i, float t) {
    float swell = std::sin(kPi * t / length);
    low += (0.1f + 0.3f * swell) * (Noise(i, 731) - low);  // brighter mid-stroke
    return low * swell * swell + 0.2f * (Bubble(t, 0.35f, 500) + Bubble(t, 0.42f, 650));
  });
}

std::vector<float> Jump() {
  float low = 0;
  return Render(0.2f, 0.45f, [&](int i, float t) {
    low += 0.2f * (Noise(i, 741) - low);
    float thump = std::sin(2 * kPi * 110 * t) * Envelope(t, 0.002f, 0.04f);
    return thump + 1.5f * low * Envelope(t, 0.02f, 0.06f);
  });
}

std::vector<float> Land() {
  float low = 0;
  return Render(0.35f, 0.7f, [&](int i, float t) {
    low += 0.25f * (Noise(i, 751) - low);
    float thud = std::sin(2 * kPi * (70 - 40 * t) * t) * Envelope(t, 0.002f, 0.09f);
    return thud + 0.8f * low * Envelope(t, 0.002f, 0.05f) +
           0.15f * Noise(i, 752) * std::exp(-t / 0.02f);
  });
}

struct Vowel {
  float f1, f2, f3;  // Hz
};

// A voice: a pulse train at pitch(t) Hz with breath, through three vowel
// resonances, shaped by loudness(t). The vowel glides from the first to the
// second over the sound, as glide(t) goes from 0 to 1.
std::vector<float> Voice(float seconds, uint32_t seed, Vowel from, Vowel to,
                         const std::function<float(float)>& glide,
                         const std::function<float(float)>& pitch,
                         const std::function<float(float)>& loudness, float breath) {
  Resonance f1(from.f1, 90), f2(from.f2, 110), f3(from.f3, 160);
  float phase = 0, smooth = 0;
  return Render(seconds, 0.75f, [&](int i, float t) {
    float g = std::clamp(glide(t), 0.0f, 1.0f);
    f1.Tune(Lerp(from.f1, to.f1, g));
    f2.Tune(Lerp(from.f2, to.f2, g));
    f3.Tune(Lerp(from.f3, to.f3, g));
    phase += pitch(t) / kRate;
    phase -= std::floor(phase);
    float pulse = 1 - 2 * phase;  // a falling saw: every harmonic
    smooth += 0.5f * (pulse - smooth);
    float source = smooth + breath * Noise(i, seed);
    return loudness(t) * (f1.Step(source) + 0.7f * f2.Step(source) + 0.3f * f3.Step(source));
  });
}

// One vowel throughout.
std::vector<float> Voice(float seconds, uint32_t seed, Vowel vowel,
                         const std::function<float(float)>& pitch,
                         const std::function<float(float)>& loudness, float breath) {
  return Voice(seconds, seed, vowel, vowel, [](float) { return 0.0f; }, pitch, loudness, breath);
}

std::vector<float> Pain() {
  return Voice(
      0.4f, 761, {700, 1150, 2600}, [](float t) { return 220 - 180 * t; },
      [](float t) { return Envelope(t, 0.015f, 0.14f); }, 0.15f);
}

// A gunman's barks on seeing the player: "Hey!" (breath first, then the
// voice rising and falling away), "There!" (a hard start gliding from "e" to
// "a") and "Over here!" (two syllables, the second higher).
std::vector<float> CallOut(int take) {
  switch (take) {
    case 0:
      return Voice(
          0.6f, 771, {530, 1850, 2500}, [](float t) { return 170 + 90 * std::sin(kPi * t / 0.6f); },
          [](float t) { return Envelope(t, 0.05f, 0.25f); }, 0.25f);
    case 1:
      return Voice(
          0.5f, 772, {480, 1900, 2600}, {750, 1250, 2500}, [](float t) { return (t - 0.08f) / 0.2f; },
          [](float t) { return 200 + 60 * std::sin(kPi * t / 0.5f); },
          [](float t) { return Envelope(t, 0.012f, 0.18f); }, 0.3f);
    default:
      return Voice(
          0.8f, 773, {500, 900, 2400}, {560, 1750, 2500}, [](float t) { return (t - 0.3f) / 0.15f; },
          [](float t) { return t < 0.32f ? 165 + 20 * t : 215 - 40 * (t - 0.32f); },
          [](float t) {
            float syllable = t < 0.3f ? Envelope(t, 0.03f, 0.12f)
                                      : 1.2f * Envelope(t - 0.3f, 0.02f, 0.2f);
            return t > 0.27f && t < 0.31f ? syllable * 0.2f : syllable;
          },
          0.25f);
  }
}

// A gunman struck: a short grunt, "uh" or "ah", the pitch dropping fast.
std::vector<float> GunmanHurt(int take) {
  const Vowel vowel = take == 0 ? Vowel{620, 1100, 2450} : Vowel{760, 1250, 2550};
  const float pitch = take == 0 ? 175.0f : 205.0f;
  return Voice(
      0.32f, 775 + uint32_t(take), vowel, [pitch](float t) { return pitch - 220 * t; },
      [](float t) { return Envelope(t, 0.008f, 0.09f); }, 0.35f);
}

std::vector<float> Death() {
  return Voice(
      1.0f, 781, {500, 850, 2400}, [](float t) { return 180 - 100 * t; },
      [](float t) { return Envelope(t, 0.03f, 0.4f); }, 0.35f);
}

// The guardian: a deep, rough voice from an open "aa" closing to "oo", made
// rougher by a fast flutter of its loudness, over a rumble felt more than
// heard. The takes differ in length, depth and the shape of the swell.
std::vector<float> Roar(int take) {
  const float length = 2.0f + 0.4f * float(take), depth = 1 - 0.1f * float(take);
  std::vector<float> voice = Voice(
      length, 785 + uint32_t(take), {650, 1000, 2300}, {380, 700, 2200},
      [length](float t) { return t / length; },
      [=](float t) {
        float u = t / length;
        return depth * (70 + 40 * std::sin(kPi * std::min(u * 1.4f, 1.0f)) - 25 * u);
      },
      [=](float t) {
        float flutter = 0.7f + 0.3f * std::sin(2 * kPi * (28 + 6 * float(take)) * t);
        return Envelope(t, 0.15f + 0.05f * float(take), 0.45f * length) * flutter;
      },
      0.6f);
  float low = 0;
  std::vector<float> rumble = Render(length, 0.75f, [&](int i, float t) {
    low += 0.03f * (Noise(i, 789 + uint32_t(take)) - low);
    return (std::sin(2 * kPi * 45 * depth * t) + 3 * low) * Envelope(t, 0.2f, 0.5f * length);
  });
  std::vector<float> mixed(voice.size());
  float highest = 0;
  for (size_t i = 0; i < voice.size(); ++i) {
    mixed[i] = 0.75f * voice[i] + 0.25f * rumble[i];
    highest = std::max(highest, std::fabs(mixed[i]));
  }
  for (float& v : mixed) v *= 0.9f / highest;  // the loudest of the voices
  return mixed;
}

std::vector<float> Hit() {
  return Render(0.12f, 0.5f, [](int i, float t) {
    float ping = (std::sin(2 * kPi * 1900 * t) + 0.5f * std::sin(2 * kPi * 2850 * t)) *
                 Envelope(t, 0.001f, 0.025f);
    return ping + 0.6f * Noise(i, 791) * std::exp(-t / 0.006f);
  });
}

// Two bell-like notes a fifth apart, the second a little later.
std::vector<float> Pickup() {
  return Render(0.5f, 0.6f, [](int, float t) {
    auto bell = [](float d, float pitch) {
      if (d < 0) return 0.0f;
      return (std::sin(2 * kPi * pitch * d) + 0.3f * std::sin(2 * kPi * 2.76f * pitch * d)) *
             Envelope(d, 0.002f, 0.12f);
    };
    return bell(t, 880) + bell(t - 0.08f, 1320);
  });
}

std::vector<float> Click() {
  return Render(0.04f, 0.5f, [](int i, float t) {
    return (std::sin(2 * kPi * 2400 * t) + 0.4f * Noise(i, 801)) * Envelope(t, 0.0005f, 0.006f);
  });
}

// The menu: a soft swish under two notes a fourth apart, rising as it opens
// and falling as it closes.
std::vector<float> MenuSwish(bool opening) {
  float low = 0;
  const float first = opening ? 660 : 880, second = opening ? 880 : 660;
  return Render(0.3f, 0.45f, [&](int i, float t) {
    low += (opening ? 0.05f + 0.5f * t : 0.2f - 0.5f * t) * (Noise(i, 805) - low);
    auto note = [](float d, float pitch) {
      return d < 0 ? 0.0f : std::sin(2 * kPi * pitch * d) * Envelope(d, 0.004f, 0.06f);
    };
    return 0.6f * low * std::sin(kPi * t / 0.3f) + note(t, first) + note(t - 0.07f, second);
  });
}

// Loops of `seconds`: the sound runs on for a second past the end, and that
// second is faded into the loop's start, so the end runs on into the start.
std::vector<float> Loop(float seconds, float peak, const std::function<float(int, float)>& f) {
  const size_t length = size_t(seconds * kRate), overlap = size_t(kRate);
  std::vector<float> s = Render(seconds + 1, peak, f);
  for (size_t i = 0; i < overlap; ++i) {
    float w = float(i) / float(overlap);
    s[i] = w * s[i] + (1 - w) * s[length + i];
  }
  s.resize(length);
  return s;
}

// Gusts: noise through a resonance that rises with the wind's strength, which
// swells and falls over seconds.
std::vector<float> Wind() {
  float low = 0;
  return Loop(12, 0.5f, [&](int i, float t) {
    float strength = 0.5f + 0.5f * std::sin(2 * kPi * t / 6.5f) * std::sin(2 * kPi * t / 2.9f + 1);
    low += (0.02f + 0.06f * strength) * (Noise(i, 811) - low);
    return low * (0.3f + strength);
  });
}

// The rush of the water and, over it, bubbles now and then.
std::vector<float> River() {
  float low = 0, mid = 0;
  Resonance burble(420, 300);
  return Loop(10, 0.5f, [&](int i, float t) {
    float n = Noise(i, 821);
    low += 0.08f * (n - low);
    mid += 0.4f * (n - mid);
    float bubbles = 0;
    for (int k = 0; k < 3; ++k) {
      // A bubble every 0.3 s in each of three rows, at a random time in its slot.
      int slot = int(t / 0.3f) - k;
      float at = 0.3f * float(slot) + 0.3f * HashUnit(slot, k, 823);
      bubbles += Bubble(t, at, 300 + 500 * HashUnit(slot, k, 827));
    }
    return 1.5f * low + 4 * burble.Step(mid - low) + 0.15f * bubbles;
  });
}

// A hiss of distant drops and, nearer, single drops ticking.
std::vector<float> Rain() {
  float low = 0;
  return Loop(8, 0.5f, [&](int i, float t) {
    float n = Noise(i, 831);
    low += 0.5f * (n - low);
    float drops = 0;
    for (int k = 0; k < 4; ++k) {
      int slot = int(t / 0.05f) - k;
      float d = t - (0.05f * float(slot) + 0.05f * HashUnit(slot, k, 833));
      if (d >= 0 && HashUnit(slot, k, 837) < 0.5f) drops += Noise(i, 839) * std::exp(-d / 0.003f);
    }
    return 0.3f * (n - low) + 0.2f * low + 0.8f * drops;
  });
}

}  // namespace

void BakeSounds(Bundle& out) {
  using Takes = std::function<std::vector<float>(int)>;
  auto one = [](std::vector<float> (*make)()) { return Takes([make](int) { return make(); }); };
  const struct {
    GameSound sound;
    Takes make;
  } makers[] = {
      {GameSound::kStepGrass, StepGrass},       {GameSound::kStepRock, StepRock},
      {GameSound::kStepWater, StepWater},       {GameSound::kSwim, one(Swim)},
      {GameSound::kJump, one(Jump)},            {GameSound::kLand, one(Land)},
      {GameSound::kPain, one(Pain)},            {GameSound::kHit, one(Hit)},
      {GameSound::kCallOut, CallOut},           {GameSound::kGunmanHurt, GunmanHurt},
      {GameSound::kDeath, one(Death)},          {GameSound::kRoar, Roar},
      {GameSound::kPickup, one(Pickup)},        {GameSound::kClick, one(Click)},
      {GameSound::kMenuOpen, [](int) { return MenuSwish(true); }},
      {GameSound::kMenuClose, [](int) { return MenuSwish(false); }},
  };
  static_assert(std::size(makers) == kGameSoundFiles.size(), "a maker for every GameSound");
  for (const auto& m : makers) {
    const GameSoundFile& row = kGameSoundFiles[size_t(m.sound)];
    for (int take = 0; take < row.variants; ++take)
      out.AddFile(GameSoundVariantFile(row, take), Wave(m.make(take)));
  }
}

void BakeAmbience(Bundle& out) {
  out.AddFile("..\\art\\sounds\\wind.wav", Wave(Wind()));
  out.AddFile("..\\art\\sounds\\river.wav", Wave(River()));
  out.AddFile("..\\art\\sounds\\rain.wav", Wave(Rain()));
}

}  // namespace bake
