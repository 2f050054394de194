// The music: a track for each level and one for the guardian's fight, each a
// small sequencer's song of a little over two minutes. A chord progression per
// section under a pad, a bass line and a drum pattern of synthesised kick,
// snare and hat; over them a lead melody from the track's mode, phrased in
// four-bar motifs that a seeded generator writes. The tails of the last bar
// wrap round into the first, so the file loops without a seam.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "bake.h"
#include "noise.h"
#include "wave.h"

namespace bake {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kMinimumLength = 121;  // seconds before the track loops

using Mode = std::array<int, 7>;  // semitones of the seven degrees above the tonic
constexpr Mode kDorian{0, 2, 3, 5, 7, 9, 10};
constexpr Mode kAeolian{0, 2, 3, 5, 7, 8, 10};
constexpr Mode kPhrygian{0, 1, 3, 5, 7, 8, 10};

// 16 steps a bar: 'x' starts a note, '-' holds it, '.' is silence.
constexpr const char* kRhythms[] = {
    "x-------x-------", "x-------x---x---", "x---x-x-x-------", "x-x-x---x-x-x---",
    "x--x--x-x---x---", "--x-x-x-x---x-x-", "x-xxx---x---x-x-", "x-x-x-x-x-x-xxx-",
};
constexpr const char* kCadence = "x-x-x-----------";

struct Drums {
  const char* kick;
  const char* snare;
  const char* hat;
};

struct Section {
  std::array<int, 4> chords;  // scale degree of each bar's chord
  int drums;                  // 0 none, 1 the light pattern, 2 the full one
  bool lead;
};

struct Track {
  const char* file;
  uint32_t seed;
  float bpm;
  int tonic;  // MIDI note of the bass's tonic
  Mode mode;
  Drums light, full;
  const char* bass;  // 'r' root, 'f' fifth, 'o' octave above
  int leadWave;      // 0 hollow (odd partials), 1 soft, 2 bright
  float vibrato;     // semitones
  int rhythmLow, rhythmHigh;  // the melody's rhythms: indices into kRhythms, sparse to busy
  std::vector<Section> form;  // played after the first section, round, until long enough
};

const Track kTracks[] = {
    {"..\\art\\music\\canyon.wav", 1501, 96, 38, kDorian,
     {"x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x."},
     {"x.....x.x.x.....", "....x.......x..x", "xxx.xxx.xxx.xxx."},
     "r..r..r.r...f.o.", 0, 0.15f, 1, 6,
     {{{0, 0, 0, 0}, 0, false},
      {{0, 6, 3, 0}, 1, true},
      {{2, 3, 6, 4}, 2, true},
      {{3, 3, 0, 0}, 0, false},
      {{0, 6, 3, 0}, 2, true},
      {{2, 3, 4, 4}, 2, true}}},
    {"..\\art\\music\\mountains.wav", 1502, 76, 45, kAeolian,
     {"x.........x.....", "........x.......", "x...x...x...x..."},
     {"x.....x...x.....", "....x.......x...", "x.x.x.x.x.x.x.x."},
     "r.......f...r...", 1, 0.25f, 0, 4,
     {{{0, 5, 2, 6}, 0, false},
      {{0, 5, 2, 6}, 1, true},
      {{3, 0, 5, 6}, 1, true},
      {{5, 5, 3, 3}, 0, true},
      {{0, 5, 2, 6}, 2, true},
      {{3, 0, 4, 4}, 2, true}}},
    {"..\\art\\music\\guardian.wav", 1503, 138, 40, kPhrygian,
     {"x...x...x...x...", "....x.......x...", "x.x.x.x.x.x.x.x."},
     {"x.x.x.x.x.xxx.x.", "....x..x....x.xx", "xxxxxxxxxxxxxxxx"},
     "r.r.r.r.r.r.f.o.", 2, 0.1f, 3, 7,
     {{{0, 1, 0, 1}, 1, false},
      {{0, 1, 0, 6}, 2, true},
      {{5, 6, 0, 0}, 2, true},
      {{0, 0, 1, 1}, 1, false},
      {{0, 1, 5, 6}, 2, true},
      {{3, 1, 6, 6}, 2, true}}},
};

class Random {
 public:
  explicit Random(uint32_t seed) : state(Hash(int32_t(seed), 0, 0x5eed) | 1) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int Below(int n) { return int(Next() % uint32_t(n)); }

 private:
  uint32_t state;
};

// One cycle of a band-limited wave, read with linear interpolation.
class Wavetable {
 public:
  static constexpr int kSize = 2048;
  // Partial k at amplitude 1 / k^slope; oddOnly leaves out the even ones.
  Wavetable(int partials, float slope, bool oddOnly) {
    for (int i = 0; i <= kSize; ++i) {
      float sum = 0;
      for (int k = 1; k <= partials; k += oddOnly ? 2 : 1)
        sum += std::sin(2 * kPi * float(k * i) / kSize) / std::pow(float(k), slope);
      v[size_t(i)] = sum;
    }
    float peak = 0;
    for (float s : v) peak = std::max(peak, std::fabs(s));
    for (float& s : v) s /= peak;
  }
  float At(float phase) const {
    float x = phase * kSize;
    int i = std::min(int(x), kSize - 1);  // a phase a rounding short of 1
    return v[size_t(i)] + (x - float(i)) * (v[size_t(i) + 1] - v[size_t(i)]);
  }

 private:
  std::array<float, kSize + 1> v;
};

float Frequency(int midi) { return 440 * std::pow(2.0f, float(midi - 69) / 12); }

// How a voice sounds: its envelope (seconds), level, the partner oscillator's
// detuning (cents, 0 for none), vibrato and the low-pass that softens it
// (Hz, opened further by `pluck` at the note's start).
struct Voice {
  const Wavetable* wave;
  float attack, decay, sustain, release;
  float level, detune, vibrato;
  float cutoff, pluck;
};

// The song's buses, one sample per index; writes wrap round at the end.
class Mix {
 public:
  explicit Mix(size_t length) : main(length), echo(length) {}

  void Note(bool echoed, size_t start, float seconds, int midi, const Voice& v) {
    std::vector<float>& bus = echoed ? echo : main;
    const float f = Frequency(midi) / kRate;
    const float ratio = std::pow(2.0f, v.detune / 1200);
    const size_t count = size_t((seconds + v.release) * kRate);
    const size_t attack = std::max(size_t(v.attack * kRate), size_t(1));
    const size_t held = size_t(seconds * kRate);
    // Decays as running products, one multiplication a sample.
    const float decayStep = std::exp(-1 / (v.decay * kRate));
    const float releaseStep = std::exp(-1 / (0.3f * v.release * kRate));
    const float pluckStep = std::exp(-1 / (0.08f * kRate));
    auto smoothing = [](float cutoff) {
      return 1 - std::exp(-2 * kPi * std::min(cutoff, 9000.0f) / kRate);
    };
    const float open = smoothing(v.cutoff * (1 + v.pluck)), closed = smoothing(v.cutoff);
    float decay = 1, release = 1, pluck = 1;
    float phase1 = 0, phase2 = 0.37f, low = 0;
    for (size_t i = 0; i < count; ++i) {
      float env = i < attack ? float(i) / float(attack) : v.sustain + (1 - v.sustain) * decay;
      if (i >= attack) decay *= decayStep;
      if (i > held) {
        release *= releaseStep;
        env *= release;
      }
      float wobble = 1;
      if (v.vibrato > 0) {
        float t = float(i) / kRate;
        wobble += 0.0578f * v.vibrato * std::sin(2 * kPi * 5.5f * t) * std::min(t / 0.4f, 1.0f);
      }
      phase1 += f * wobble;
      phase1 -= std::floor(phase1);
      float s = v.wave->At(phase1);
      if (v.detune != 0) {
        phase2 += f * ratio * wobble;
        phase2 -= std::floor(phase2);
        s = 0.5f * (s + v.wave->At(phase2));
      }
      // The low-pass opens with the pluck and closes as it fades.
      low += (closed + (open - closed) * pluck) * (s - low);
      pluck *= pluckStep;
      bus[(start + i) % bus.size()] += v.level * env * low;
    }
  }

  void Kick(size_t start, float level) {
    float phase = 0;
    for (size_t i = 0; i < size_t(0.35f * kRate); ++i) {
      float t = float(i) / kRate;
      phase += (45 + 120 * std::exp(-t / 0.025f)) / kRate;
      Add(start + i, level * std::sin(2 * kPi * phase) * std::exp(-t / 0.16f));
    }
  }

  void Snare(size_t start, float level) {
    float low = 0;
    for (size_t i = 0; i < size_t(0.25f * kRate); ++i) {
      float t = float(i) / kRate;
      float n = Noise(int(start + i), 1511);
      low += 0.3f * (n - low);
      float body = std::sin(2 * kPi * 190 * t) * std::exp(-t / 0.035f);
      Add(start + i, level * (0.7f * (n - 0.5f * low) * std::exp(-t / 0.07f) + 0.5f * body));
    }
  }

  void Hat(size_t start, float level, bool open) {
    float low = 0;
    const float decay = open ? 0.12f : 0.018f;
    for (size_t i = 0; i < size_t((open ? 0.4f : 0.08f) * kRate); ++i) {
      float t = float(i) / kRate;
      float n = Noise(int(start + i), 1521);
      low += 0.6f * (n - low);
      Add(start + i, level * (n - low) * std::exp(-t / decay));  // the noise's top
    }
  }

  // The echoed bus through a feedback delay, run round the loop twice so that
  // the echoes of the last bar sound in the first; then the two buses mixed
  // and scaled to `peak`.
  std::vector<float> Finish(size_t delay, float feedback, float peak) {
    std::vector<float> line(echo.size());
    for (size_t pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < echo.size(); ++i)
        line[i] = echo[i] + feedback * line[(i + echo.size() - delay) % echo.size()];
    float highest = 0;
    for (size_t i = 0; i < main.size(); ++i) {
      main[i] += line[i];
      highest = std::max(highest, std::fabs(main[i]));
    }
    if (highest > 0)
      for (float& s : main) s *= peak / highest;
    return std::move(main);
  }

 private:
  void Add(size_t at, float v) { main[at % main.size()] += v; }

  std::vector<float> main, echo;
};

// The scale's note at degree index (any integer) above the tonic.
int Degree(const Mode& mode, int index) {
  int octave = index >= 0 ? index / 7 : (index - 6) / 7;
  return 12 * octave + mode[size_t(index - 7 * octave)];
}

// Moves a degree index to the nearest tone of the chord on `chord`.
int NearestChordTone(int index, int chord) {
  for (int d = 0; d < 7; ++d) {
    for (int candidate : {index - d, index + d}) {
      int step = ((candidate - chord) % 7 + 7) % 7;
      if (step == 0 || step == 2 || step == 4) return candidate;
    }
  }
  return index;
}

// A bar of melody: its rhythm and one degree index per note.
struct Motif {
  const char* rhythm;
  std::vector<int> notes;
};

Motif WriteMotif(Random& random, const Track& track, int chord, int& pitch) {
  Motif m{kRhythms[track.rhythmLow + random.Below(track.rhythmHigh - track.rhythmLow + 1)], {}};
  for (int step = 0; step < 16; ++step) {
    if (m.rhythm[step] != 'x') continue;
    pitch += random.Below(5) - 2;
    if (pitch < 5) pitch += 2;
    if (pitch > 13) pitch -= 2;
    if (step % 8 == 0) pitch = NearestChordTone(pitch, chord);
    m.notes.push_back(pitch);
  }
  return m;
}

// The same rhythm and contour, moved by the change of chord.
Motif Transpose(const Motif& m, int by, int chord) {
  Motif moved{m.rhythm, {}};
  size_t note = 0;
  for (int step = 0; step < 16; ++step) {
    if (m.rhythm[step] != 'x') continue;
    int pitch = m.notes[note++] + by;
    moved.notes.push_back(step % 8 == 0 ? NearestChordTone(pitch, chord) : pitch);
  }
  return moved;
}

std::vector<float> Render(const Track& track) {
  const float stepSeconds = 60 / track.bpm / 4;
  const size_t stepSamples = size_t(stepSeconds * kRate);
  // The sections in order: the first once, then the rest round until long enough.
  std::vector<const Section*> song{&track.form[0]};
  for (size_t i = 1; float(song.size() * 64 * stepSamples) / kRate < kMinimumLength; ++i)
    song.push_back(&track.form[1 + (i - 1) % (track.form.size() - 1)]);
  Mix mix(song.size() * 64 * stepSamples);

  static const Wavetable saw(10, 1, false), hollow(9, 1, true), soft(6, 2, false);
  const Wavetable* leads[] = {&hollow, &soft, &saw};
  const Voice pad{&saw, 0.4f, 1.5f, 0.7f, 0.8f, 0.05f, 7, 0, 900, 0};
  const Voice bass{&saw, 0.005f, 0.25f, 0.5f, 0.08f, 0.32f, 0, 0, 300, 4};
  const Voice lead{leads[track.leadWave], 0.02f, 0.3f, 0.6f, 0.15f, 0.16f, 4, track.vibrato,
                   track.leadWave == 2 ? 3000.0f : 2000.0f, 0.5f};

  Random random(track.seed);
  int pitch = 7;
  size_t bar = 0;
  for (const Section* section : song) {
    const bool lastSection = section == song.back();
    Motif first, second;
    for (int b = 0; b < 4; ++b, ++bar) {
      const int chord = section->chords[size_t(b)];
      const size_t start = bar * 16 * stepSamples;
      // The pad: the chord's triad above the bass.
      for (int tone : {0, 2, 4})
        mix.Note(false, start, 16 * stepSeconds, track.tonic + 12 + Degree(track.mode, chord + tone),
                 pad);
      // The bass: each hit holds until the next.
      for (int step = 0; step < 16; ++step) {
        char c = track.bass[step];
        if (c == '.') continue;
        int length = 1;
        while (step + length < 16 && track.bass[step + length] == '.') ++length;
        int note = track.tonic + Degree(track.mode, chord) + (c == 'f' ? 7 : c == 'o' ? 12 : 0);
        mix.Note(false, start + size_t(step) * stepSamples, float(length) * stepSeconds * 0.9f,
                 note, bass);
      }
      // The drums, with a fill at the end of a section.
      if (section->drums > 0) {
        const Drums& d = section->drums == 1 ? track.light : track.full;
        const bool fill = b == 3 && !lastSection;
        for (int step = 0; step < 16; ++step) {
          size_t at = start + size_t(step) * stepSamples;
          if (d.kick[step] == 'x') mix.Kick(at, 0.9f);
          if (d.snare[step] == 'x' || (fill && step >= 12 && step % 2 == 0))
            mix.Snare(at, 0.45f);
          else if (fill && step >= 13)
            mix.Snare(at, 0.25f);
          if (d.hat[step] == 'x') mix.Hat(at, step % 4 == 0 ? 0.22f : 0.14f, false);
        }
        if (section->drums == 2 && b % 2 == 1) mix.Hat(start + 14 * stepSamples, 0.12f, true);
      }
      // The lead in four-bar phrases: a motif, a second one, the first moved
      // to the third bar's chord, and a cadence on the last chord's root.
      if (!section->lead) continue;
      Motif m;
      if (b == 0) {
        m = first = WriteMotif(random, track, chord, pitch);
      } else if (b == 1) {
        m = second = WriteMotif(random, track, chord, pitch);
      } else if (b == 2) {
        m = Transpose(first, chord - section->chords[0], chord);
      } else {
        int home = NearestChordTone(pitch, chord);
        m = Motif{kCadence, {home + 2, home + 1, home}};
        pitch = home;
      }
      size_t note = 0;
      for (int step = 0; step < 16; ++step) {
        if (m.rhythm[step] != 'x') continue;
        int length = 1;
        while (step + length < 16 && m.rhythm[step + length] == '-') ++length;
        mix.Note(true, start + size_t(step) * stepSamples, float(length) * stepSeconds * 0.95f,
                 track.tonic + 24 + Degree(track.mode, m.notes[note++]), lead);
      }
    }
  }
  // A dotted-eighth echo on the lead.
  return mix.Finish(3 * stepSamples, 0.35f, 0.8f);
}

}  // namespace

void BakeMusic(Bundle& out) {
  std::vector<std::future<std::string>> tracks;
  for (const Track& track : kTracks)
    tracks.push_back(std::async(std::launch::async, [&track] { return Wave(Render(track)); }));
  for (size_t i = 0; i < tracks.size(); ++i) out.AddFile(kTracks[i].file, tracks[i].get());
}

}  // namespace bake
