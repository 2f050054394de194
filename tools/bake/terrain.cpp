// The two levels' ground and water. Heights are worked out in world units on
// a grid of map cells (col along x, row along z, row 0 the southern edge) and
// stored as the byte b that the game turns back into (b * 20) / 8, with the
// image's top row the northern edge.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bake.h"
#include "noise.h"
#include "world/object_map.h"

namespace bake {

namespace {

constexpr int kMapSize = 256;
constexpr float kMaxHeight = 637.0f;

struct Cell {
  float x, z;  // in cells
};

// A height field in world units, row-major by row (z).
struct Field {
  std::vector<float> h = std::vector<float>(size_t(kMapSize) * kMapSize, 0.0f);
  float& At(int col, int row) { return h[size_t(row) * kMapSize + size_t(col)]; }
};

// The byte whose game height, (b * 20) / 8, is closest to h.
int HeightByte(float h) {
  int b = int(std::lround(std::clamp(h, 0.0f, kMaxHeight) * 8.0f / 20.0f));
  return std::clamp(b, 0, 255);
}

Image FieldImage(Field& field) {
  Image image = MakeImage(kMapSize, kMapSize);
  for (int row = 0; row < kMapSize; ++row) {
    for (int col = 0; col < kMapSize; ++col) {
      PutGrey(image, col, kMapSize - 1 - row, HeightByte(field.At(col, row)));
    }
  }
  return image;
}

// Heights are stored in steps of 2.5 units: on a gentle shore whole rows of
// samples share one height, and the water's edge follows the rows in a
// staircase. Within a few units of the water the ground is made three times
// as steep (and a little gentler just beyond), so that the edge crosses each
// cell between heights several steps apart, where it can run at any angle.
void SteepenBanks(Field& ground, Field& water) {
  for (size_t i = 0; i < ground.h.size(); ++i) {
    if (water.h[i] <= 0.0f) continue;
    float d = ground.h[i] - water.h[i], a = std::fabs(d);
    if (a >= 8.0f) continue;
    float steep = a < 2.0f ? 3.0f * a : 6.0f + (a - 2.0f) / 3.0f;
    ground.h[i] = water.h[i] + std::copysign(steep, d);
  }
}

// Ground stored at exactly the water's height lies in the water's plane:
// there the water shows or not cell by cell, a staircase along the shore.
// Such ground goes one storable step under the water, so that the shore is
// where the ground rises through it.
void KeepGroundOffTheWater(Field& ground, Field& water) {
  for (size_t i = 0; i < ground.h.size(); ++i) {
    int b = HeightByte(water.h[i]);
    if (b > 0 && HeightByte(ground.h[i]) == b) ground.h[i] = (b - 1) * 20.0f / 8.0f;
  }
}

// A smooth minimum that rounds the seam between two surfaces over about k units.
float SmoothMin(float a, float b, float k) {
  float t = Clamp01(0.5f + 0.5f * (b - a) / k);
  return Lerp(b, a, t) - k * t * (1.0f - t);
}

// Heights above `knee` bend over smoothly so that no peak is cut flat at the
// highest storable height.
float SoftCap(float h, float knee) {
  if (h <= knee) return h;
  float room = kMaxHeight - 2.0f - knee;
  float over = (h - knee) / room;
  return knee + room * over / (1.0f + over);
}

// Rises from the map's border inwards, so the edge of the world is a ridge.
float BorderRise(int col, int row, float width) {
  int edge = std::min(std::min(col, row), std::min(kMapSize - 1 - col, kMapSize - 1 - row));
  return Smoothstep(width, 0.0f, float(edge));
}

// A round hill of the given height and radius (cells); flat-topped when mesa.
float Bump(Cell p, Cell centre, float radius, float height, bool mesa) {
  float dx = p.x - centre.x, dz = p.z - centre.z;
  float r = std::sqrt(dx * dx + dz * dz) / radius;
  if (r >= 1.0f) return 0.0f;
  if (mesa) return height * Smoothstep(1.0f, 0.7f, r);
  float f = 1.0f - r * r;
  return height * f * f;
}

// A winding line through control points (Catmull-Rom), with the arc length
// at each sample, and the nearest-point query the canyon is carved with.
class Path {
 public:
  explicit Path(const std::vector<Cell>& control) {
    const int steps = 10;
    for (size_t i = 0; i + 1 < control.size(); ++i) {
      Cell p0 = control[i == 0 ? 0 : i - 1];
      Cell p1 = control[i];
      Cell p2 = control[i + 1];
      Cell p3 = control[std::min(i + 2, control.size() - 1)];
      for (int s = 0; s < steps; ++s) {
        float t = float(s) / steps, t2 = t * t, t3 = t2 * t;
        auto spline = [&](float a, float b, float c, float d) {
          return 0.5f * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                         (3 * b - a - 3 * c + d) * t3);
        };
        points.push_back({spline(p0.x, p1.x, p2.x, p3.x), spline(p0.z, p1.z, p2.z, p3.z)});
      }
    }
    points.push_back(control.back());
    lengths.push_back(0.0f);
    for (size_t i = 1; i < points.size(); ++i) {
      float dx = points[i].x - points[i - 1].x, dz = points[i].z - points[i - 1].z;
      lengths.push_back(lengths.back() + std::sqrt(dx * dx + dz * dz));
    }
  }

  float Length() const { return lengths.back(); }

  // Distance from p to the line and the arc length of the nearest point.
  void Nearest(Cell p, float& distance, float& along) const {
    float best = 1e30f;
    along = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      Cell a = points[i], b = points[i + 1];
      float ex = b.x - a.x, ez = b.z - a.z;
      float len2 = ex * ex + ez * ez;
      float t = len2 > 0.0f ? Clamp01(((p.x - a.x) * ex + (p.z - a.z) * ez) / len2) : 0.0f;
      float dx = p.x - (a.x + ex * t), dz = p.z - (a.z + ez * t);
      float d2 = dx * dx + dz * dz;
      if (d2 < best) {
        best = d2;
        along = Lerp(lengths[i], lengths[i + 1], t);
      }
    }
    distance = std::sqrt(best);
  }

  // The point and the downstream direction at an arc length.
  void At(float along, Cell& point, Cell& direction) const {
    size_t i = 0;
    while (i + 2 < points.size() && lengths[i + 1] < along) ++i;
    float t = Clamp01((along - lengths[i]) / (lengths[i + 1] - lengths[i]));
    point = {Lerp(points[i].x, points[i + 1].x, t), Lerp(points[i].z, points[i + 1].z, t)};
    float dx = points[i + 1].x - points[i].x, dz = points[i + 1].z - points[i].z;
    float len = std::sqrt(dx * dx + dz * dz);
    direction = {dx / len, dz / len};
  }

 private:
  std::vector<Cell> points;
  std::vector<float> lengths;
};

// One placement of an object map: a type index, a cell and a heading.
struct Placement {
  uint8_t type;
  Cell at;
  int heading;  // degrees
  std::string name;  // at most 4 characters
};

// An "M4DO" object map in the world's own encoding. fx runs with x from the
// heightmap's left edge, fz from its top (northern) edge.
std::string EncodeLevelObjects(const std::vector<std::string>& types,
                               const std::vector<Placement>& placements) {
  ObjectMap map;
  map.types = types;
  for (const Placement& p : placements)
    map.placements.push_back({p.type, p.at.x / kMapSize, (kMapSize - p.at.z) / kMapSize,
                              static_cast<int16_t>(p.heading), p.name});
  std::string bytes, error;
  if (!EncodeObjectMap(map, bytes, error)) std::fprintf(stderr, "bake: %s\n", error.c_str());
  return bytes;
}

// The yaw, in whole degrees, that faces along a direction in the x-z plane.
int HeadingTowards(Cell direction) {
  return int(std::lround(std::atan2(direction.x, direction.z) * 57.29578f));
}

const char* const kAvatarType = "..\\art\\characters\\avatar.ini";
const char* const kEnemyType = "..\\art\\characters\\terrorist.ini";

// The object types of the levels, by object map type index; the avatar's
// record comes first.
enum ObjectType : uint8_t {
  kAvatar, kOak, kPine, kBirch, kBoulder, kStone, kCrate, kCrystal, kCampFire, kEnemy,
  kAmmo, kMedkit, kGuardian
};
const std::vector<std::string> kObjectTypes = {
    kAvatarType,
    "..\\art\\objects\\trees\\oak.ini",
    "..\\art\\objects\\trees\\pine.ini",
    "..\\art\\objects\\trees\\birch.ini",
    "..\\art\\objects\\decoration\\boulder.ini",
    "..\\art\\objects\\decoration\\stone.ini",
    "..\\art\\objects\\decoration\\crate.ini",
    "..\\art\\objects\\decoration\\crystal.ini",
    "..\\art\\objects\\decoration\\campfire.ini",
    kEnemyType,
    "..\\art\\objects\\supplies\\ammo.ini",
    "..\\art\\objects\\supplies\\medkit.ini",
    "..\\art\\characters\\guardian.ini",
};

// Where a kind of object may stand: ground this level (the up part of its
// normal at least minUp), between two heights, dry, and not crowding others.
struct Habitat {
  ObjectType type;
  int count;
  float minUp;
  float minHeight, maxHeight;
  float apart;  // cells from any other object
  uint32_t seed;
};

// Scatters objects over the ground as the game will see it (heights stored
// as bytes), keeping clear of the player's start.
class Scatter {
 public:
  Scatter(Field& ground, Field& water, Cell start) : ground(ground), water(water), start(start) {}

  // Stands the object at the spot, or nearer the start where the spot is wet.
  void Place(ObjectType type, Cell at, int heading) {
    for (int step = 0; step < 40 && !Dry(int(at.x), int(at.z)); ++step)
      at = {Lerp(at.x, start.x, 0.1f), Lerp(at.z, start.z, 0.1f)};
    placements.push_back({type, at, heading, Name()});
  }

  void Spread(const Habitat& h) {
    int placed = 0;
    for (int attempt = 0; attempt < h.count * 40 && placed < h.count; ++attempt) {
      Cell at = {3 + 250 * HashUnit(attempt, 1, h.seed), 3 + 250 * HashUnit(attempt, 2, h.seed)};
      int col = int(at.x), row = int(at.z);
      float height = Stored(col, row);
      if (height < h.minHeight || height > h.maxHeight || Up(col, row) < h.minUp) continue;
      if (!Dry(col, row) || Distance(at, start) < 6 || Crowded(at, h.apart)) continue;
      Place(h.type, at, int(360 * HashUnit(attempt, 3, h.seed)) - 180);
      ++placed;
    }
  }

  // Stands a named object at the spot as it is (the spot is chosen dry).
  void PlaceNamed(ObjectType type, Cell at, int heading, const std::string& name) {
    placements.push_back({type, at, heading, name});
  }

  // Going out from `from` along `outward`, the first dry spot: off the water
  // onto the bank.
  Cell DryFrom(Cell from, Cell outward) {
    Cell at = from;
    for (int step = 0; step < 40 && !Dry(int(at.x), int(at.z)); ++step)
      at = {at.x + 0.5f * outward.x, at.z + 0.5f * outward.z};
    return at;
  }

  // Going out from the river at `from` along `outward`, the first level spot
  // well above the river: the ledge halfway up the canyon's wall.
  Cell Ledge(Cell from, Cell outward) {
    const float floor = Stored(int(from.x), int(from.z));
    for (float d = 10.0f; d < 28.0f; d += 0.25f) {
      Cell at = {from.x + d * outward.x, from.z + d * outward.z};
      if (Stored(int(at.x), int(at.z)) > floor + 30.0f && Up(int(at.x), int(at.z)) > 0.85f) {
        // A step further in, away from the lip.
        return {at.x + 0.8f * outward.x, at.z + 0.8f * outward.z};
      }
    }
    return {from.x + 18.5f * outward.x, from.z + 18.5f * outward.z};
  }

  // How level the ground is at a spot, and how high (as the game stores it).
  float UpAt(Cell at) { return Up(int(at.x), int(at.z)); }
  float HeightAt(Cell at) { return Stored(int(at.x), int(at.z)); }

  std::vector<Placement> placements;

 private:
  float Stored(int col, int row) {
    col = std::clamp(col, 0, kMapSize - 1);
    row = std::clamp(row, 0, kMapSize - 1);
    return HeightByte(ground.At(col, row)) * 20 / 8 * 1.0f;
  }
  float StoredWater(int col, int row) {
    return HeightByte(water.At(std::clamp(col, 0, kMapSize - 1), std::clamp(row, 0, kMapSize - 1))) *
           20 / 8 * 1.0f;
  }
  // The up part of the ground's normal over the cell's neighbourhood; cells
  // are 8 units apart on both levels.
  float Up(int col, int row) {
    float worst = 1.0f;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        float dx = (Stored(col + dc + 1, row + dr) - Stored(col + dc - 1, row + dr)) / 16.0f;
        float dz = (Stored(col + dc, row + dr + 1) - Stored(col + dc, row + dr - 1)) / 16.0f;
        worst = std::min(worst, 1.0f / std::sqrt(1.0f + dx * dx + dz * dz));
      }
    return worst;
  }
  bool Dry(int col, int row) {
    for (int dr = -2; dr <= 2; ++dr)
      for (int dc = -2; dc <= 2; ++dc)
        if (StoredWater(col + dc, row + dr) + 1.0f >= Stored(col + dc, row + dr)) return false;
    return true;
  }
  static float Distance(Cell a, Cell b) { return std::hypot(a.x - b.x, a.z - b.z); }
  bool Crowded(Cell at, float apart) {
    for (const Placement& p : placements)
      if (Distance(p.at, at) < apart) return true;
    return false;
  }
  std::string Name() {
    int n = int(placements.size()) % 1000;
    return {'o', char('0' + n / 100), char('0' + n / 10 % 10), char('0' + n % 10)};
  }

  Field& ground;
  Field& water;
  Cell start;
};

// A canyon winds from a box canyon in the north-west down to a lake in the
// south-east. Its river falls about 220 units on the way, so the water
// surface slopes and its texture drifts downstream. High plateau on both
// sides, a ledge halfway up each wall, hills and a mesa to climb, and a ridge
// along the border of the map.
void BakeCanyon(Bundle& out) {
  const Path river({{34, 214}, {56, 200}, {64, 176}, {86, 158}, {114, 164}, {138, 152},
                    {146, 128}, {134, 104}, {144, 84}, {164, 72}, {182, 62}});
  const Cell lake = {204, 48};
  const float lakeRadius = 34.0f;
  const float lakeLevel = 75.0f;
  const float headFloor = 300.0f;
  const float mouthFloor = lakeLevel + 3.5f;  // the river's surface meets the lake's

  Field ground, water;
  for (int row = 0; row < kMapSize; ++row) {
    for (int col = 0; col < kMapSize; ++col) {
      Cell p = {float(col), float(row)};
      // Warp the cell a little so that the walls and the shore are not drawn with a ruler.
      Cell warped = {p.x + 4.0f * Fbm(p.x / 24.0f, p.z / 24.0f, 11, 3),
                     p.z + 4.0f * Fbm(p.x / 24.0f, p.z / 24.0f, 12, 3)};

      // Plateau: higher in the north-west, rolling, with hills and a mesa.
      float north = ((kMapSize - 1 - p.x) + p.z) / (2.0f * (kMapSize - 1));
      float plateau = 300.0f + 150.0f * north + 32.0f * Fbm(p.x / 64.0f, p.z / 64.0f, 21, 4) +
                      6.0f * Fbm(p.x / 10.0f, p.z / 10.0f, 22, 3);
      plateau += Bump(p, {206, 182}, 34, 150, false) + Bump(p, {58, 92}, 30, 120, false) +
                 Bump(p, {124, 226}, 24, 95, false) + Bump(p, {228, 118}, 26, 110, false) +
                 Bump(p, {96, 58}, 20, 85, true) + Bump(p, {184, 128}, 16, 60, true);
      plateau += 110.0f * BorderRise(col, row, 26.0f) *
                 (0.8f + 0.4f * Fbm(p.x / 20.0f, p.z / 20.0f, 23, 2));

      float d, along;
      river.Nearest(warped, d, along);
      float floor = Lerp(headFloor, mouthFloor, along / river.Length());
      float ledge = floor + 0.42f * (plateau - floor);
      float h;
      if (d < 4.5f) {  // the river's bed
        float x = d / 4.5f;
        h = floor - 11.0f * (1.0f - x * x);
      } else if (d < 13.0f) {  // the canyon floor, gently rising to the walls
        h = floor + (d - 4.5f) * 0.35f + 1.5f * Fbm(p.x / 6.0f, p.z / 6.0f, 31, 2);
      } else if (d < 17.0f) {  // lower wall
        h = Lerp(floor + 3.0f, ledge, Smoothstep(13.0f, 17.0f, d));
      } else if (d < 20.5f) {  // ledge
        h = ledge + (d - 17.0f) * 0.8f;
      } else if (d < 26.0f) {  // upper wall
        h = Lerp(ledge + 2.8f, plateau, Smoothstep(20.5f, 26.0f, d));
      } else {
        h = plateau;
      }
      // Rock faces are rough; the ledge and the floor stay walkable.
      float wall = Smoothstep(12.0f, 14.0f, d) * Smoothstep(17.5f, 16.5f, d) +
                   Smoothstep(20.0f, 21.5f, d) * Smoothstep(28.0f, 25.0f, d);
      h += wall * 10.0f * Fbm(p.x / 5.0f, p.z / 5.0f, 32, 3);

      // The lake's basin, cut into whatever stands there.
      float lx = p.x - lake.x + 9.0f * Fbm(p.x / 30.0f, p.z / 30.0f, 13, 3);
      float lz = p.z - lake.z + 9.0f * Fbm(p.x / 30.0f, p.z / 30.0f, 14, 3);
      float r = std::sqrt(lx * lx + lz * lz);
      // A bowl under the water, a beach to walk round it, then hillsides.
      float basin;
      if (r < lakeRadius) {
        basin = 38.0f + 52.0f * (r * r) / (lakeRadius * lakeRadius);
      } else if (r < lakeRadius + 10.0f) {
        basin = 90.0f + (r - lakeRadius) * 2.0f;
      } else {
        basin = 110.0f + (r - lakeRadius - 10.0f) * 4.5f;
      }
      h = SmoothMin(h, basin, 20.0f);
      ground.At(col, row) = SoftCap(h, 560.0f);

      float w = 0.0f;
      if (d < 9.0f) w = floor - 3.5f;
      if (r < lakeRadius + 8.0f) w = std::max(w, lakeLevel);
      water.At(col, row) = w;
    }
  }

  SteepenBanks(ground, water);
  KeepGroundOffTheWater(ground, water);
  out.AddImage("..\\maps\\canyon\\height.png", FieldImage(ground));
  out.AddImage("..\\maps\\canyon\\water.png", FieldImage(water));

  // The player starts in the box canyon at the river's head, looking down the
  // river; the way to the lake is held by gunmen in groups, some on watch
  // up the river (towards the player), some on the ledges, with supplies
  // left along the banks, and the guardian waits on the lake's shore.
  Cell at, direction;
  river.At(river.Length() * 0.035f, at, direction);
  const Cell start = {at.x - direction.z * 6.0f, at.z + direction.x * 6.0f};
  Scatter objects(ground, water, start);
  objects.placements.push_back({kAvatar, start, HeadingTowards(direction), "you"});
  auto ahead = [&](float forward, float left) {
    return Cell{start.x + direction.x * forward - direction.z * left,
                start.z + direction.z * forward + direction.x * left};
  };
  // A camp by the bank in front of the player: a fire, crates and a crystal.
  objects.Place(kCampFire, ahead(4.0f, 1.5f), 0);
  objects.Place(kCrate, ahead(6.4f, 3.0f), 20);
  objects.Place(kCrate, ahead(7.4f, 1.9f), -35);
  objects.Place(kCrystal, ahead(6.0f, -1.0f), 0);
  objects.Place(kBirch, ahead(7.0f, 4.0f), 60);
  objects.Place(kBoulder, ahead(2.5f, 4.5f), 100);

  // A spot by the river: a share of the way down, on the left (+1) or right
  // (-1) bank, `out` cells from the middle of the water; facing up or down
  // the river.
  struct Spot {
    float along;
    float side;
    float out;  // 0: on the ledge above that bank
    bool upstream;
  };
  auto bank = [&](const Spot& s, Cell& position) {
    Cell p, d;
    river.At(river.Length() * s.along, p, d);
    const Cell outward = {-d.z * s.side, d.x * s.side};
    position = s.out > 0 ? objects.DryFrom({p.x + s.out * outward.x, p.z + s.out * outward.z}, outward)
                         : objects.Ledge(p, outward);
    return HeadingTowards(s.upstream ? Cell{-d.x, -d.z} : d);
  };
  const Spot gunmen[] = {
      // At the first bend: a pair on watch.
      {0.15f, 1, 7, true}, {0.17f, -1, 8, false},
      // A post with a man on the ledge above it.
      {0.29f, 1, 8, true}, {0.31f, -1, 7, false}, {0.30f, 1, 0, true},
      // The narrows: both ledges and the floor.
      {0.45f, 1, 0, true}, {0.46f, -1, 0, true}, {0.47f, 1, 7, false},
      // Across the water from each other, one above.
      {0.61f, 1, 8, true}, {0.63f, -1, 8, true}, {0.62f, -1, 0, false},
      // The last reach before the lake.
      {0.79f, 1, 7, true}, {0.81f, -1, 7, true},
  };
  int number = 0;
  for (const Spot& spot : gunmen) {
    Cell p;
    const int heading = bank(spot, p);
    ++number;
    objects.PlaceNamed(kEnemy, p, heading, {'g', char('0' + number / 10), char('0' + number % 10)});
  }
  // Rounds and dressings a little past each fight, on the near bank.
  const Spot supplies[] = {{0.20f, 1, 6, false}, {0.36f, -1, 6, false}, {0.52f, 1, 6, false},
                           {0.68f, -1, 6, false}, {0.86f, 1, 6, false}};
  const Spot dressings[] = {{0.34f, 1, 6, false}, {0.56f, -1, 6, false}, {0.88f, -1, 6, false}};
  for (const Spot& spot : supplies) {
    Cell p;
    const int heading = bank(spot, p);
    objects.Place(kAmmo, p, heading);
  }
  for (const Spot& spot : dressings) {
    Cell p;
    const int heading = bank(spot, p);
    objects.Place(kMedkit, p, heading);
  }

  // The guardian on the lake's far beach, looking back up the river, with
  // two of the gunmen at its side, held back until it calls them: they face
  // away from the water, so that the player coming over the lake is behind
  // them. A last box of rounds and a kit where the river meets the lake.
  Cell mouth, down;
  river.At(river.Length(), mouth, down);
  const Cell across = {lake.x + down.x * (lakeRadius + 5.0f), lake.z + down.z * (lakeRadius + 5.0f)};
  const Cell guard = objects.DryFrom(across, down);
  const int facing = HeadingTowards({-down.x, -down.z});
  objects.PlaceNamed(kGuardian, guard, facing, "boss");
  const Cell side = {-down.z, down.x};
  const int outward = HeadingTowards(down);
  objects.PlaceNamed(kEnemy, objects.DryFrom({guard.x + 6 * side.x, guard.z + 6 * side.z}, down),
                     outward, "esc1");
  objects.PlaceNamed(kEnemy, objects.DryFrom({guard.x - 6 * side.x, guard.z - 6 * side.z}, down),
                     outward, "esc2");
  objects.Place(kAmmo, objects.DryFrom({mouth.x + 6 * side.x, mouth.z + 6 * side.z}, side), 30);
  objects.Place(kMedkit, objects.DryFrom({mouth.x + 7 * side.x - 2 * down.x, mouth.z + 7 * side.z - 2 * down.z}, side), 0);

  objects.Spread({kBirch, 35, 0.85f, 80, 330, 3.0f, 5001});
  objects.Spread({kOak, 90, 0.85f, 90, 440, 4.0f, 5002});
  objects.Spread({kPine, 60, 0.88f, 380, 640, 3.5f, 5003});
  objects.Spread({kBoulder, 30, 0.75f, 80, 640, 5.0f, 5004});
  objects.Spread({kStone, 45, 0.7f, 80, 640, 2.0f, 5005});
  objects.Spread({kCrystal, 8, 0.85f, 80, 640, 6.0f, 5006});
  out.AddFile("..\\maps\\canyon\\objects.m4d", EncodeLevelObjects(kObjectTypes, objects.placements));
}

// A lake in a valley, walled in by ridged mountains.
void BakeMountains(Bundle& out) {
  const Cell lake = {128, 134};
  const float lakeRadius = 44.0f;
  const float lakeLevel = 115.0f;

  Field ground, water;
  for (int row = 0; row < kMapSize; ++row) {
    for (int col = 0; col < kMapSize; ++col) {
      Cell p = {float(col), float(row)};
      float wx = p.x + 10.0f * Fbm(p.x / 40.0f, p.z / 40.0f, 41, 3);
      float wz = p.z + 10.0f * Fbm(p.x / 40.0f, p.z / 40.0f, 42, 3);
      float lx = wx - lake.x, lz = wz - lake.z;
      float r = std::sqrt(lx * lx + lz * lz);

      float h;
      if (r < lakeRadius) {
        h = 70.0f + 60.0f * (r * r) / (lakeRadius * lakeRadius);
      } else {  // meadows rising from the shore
        h = 130.0f + std::min(r - lakeRadius, 40.0f) * 2.2f;
      }
      h += 8.0f * Fbm(p.x / 12.0f, p.z / 12.0f, 43, 3) * Smoothstep(lakeRadius - 6, lakeRadius + 6, r);
      float ridges = RidgedFbm(p.x / 52.0f, p.z / 52.0f, 44, 5, 0.5f);
      float mountains = Smoothstep(lakeRadius + 12.0f, lakeRadius + 70.0f, r);
      h += mountains * (40.0f + 400.0f * ridges * ridges);
      h += 80.0f * BorderRise(col, row, 20.0f);
      ground.At(col, row) = SoftCap(h, 540.0f);
      water.At(col, row) = r < lakeRadius + 10.0f ? lakeLevel : 0.0f;
    }
  }

  SteepenBanks(ground, water);
  KeepGroundOffTheWater(ground, water);
  out.AddImage("..\\maps\\mountains\\height.bmp", FieldImage(ground));
  out.AddImage("..\\maps\\mountains\\water.bmp", FieldImage(water));

  // The player starts on the southern shore, looking north over the water.
  // Crystals lie round the shore; the summit camp stands at the top of the
  // longest way up out of the valley, and gunmen hold that way's passes.
  Cell start = {lake.x, lake.z - lakeRadius - 5.0f};
  Scatter objects(ground, water, start);
  objects.placements.push_back({kAvatar, start, 0, "you"});
  objects.Place(kCampFire, {start.x - 1.6f, start.z + 3.0f}, 0);
  objects.Place(kCrate, {start.x + 2.2f, start.z + 3.4f}, 15);
  objects.Place(kCrystal, {start.x + 0.8f, start.z + 2.6f}, 0);
  // The fight in the canyon may have left the player short of both.
  objects.Place(kAmmo, {start.x + 3.4f, start.z + 1.2f}, 40);
  objects.Place(kMedkit, {start.x - 3.2f, start.z + 1.0f}, -20);

  // Of sixteen ways up from the shore, the one whose walkable ground ends
  // highest.
  constexpr float kTurn = 6.2831853f;
  Cell way{0, 1};
  float shore = lakeRadius + 8.0f, top = shore, topHeight = 0;
  for (int i = 0; i < 16; ++i) {
    const Cell dir = {std::sin(kTurn * i / 16), std::cos(kTurn * i / 16)};
    float reach = shore;
    for (float r = shore; r < 118.0f; r += 0.5f) {
      if (objects.UpAt({lake.x + r * dir.x, lake.z + r * dir.z}) < 0.8f) break;
      reach = r;
    }
    const float height = objects.HeightAt({lake.x + reach * dir.x, lake.z + reach * dir.z});
    if (height > topHeight) {
      topHeight = height;
      top = reach;
      way = dir;
    }
  }
  auto onWay = [&](float share, float across) {
    const float r = Lerp(shore, top, share);
    return Cell{lake.x + r * way.x - across * way.z, lake.z + r * way.z + across * way.x};
  };
  const int down = HeadingTowards({-way.x, -way.z});
  objects.PlaceNamed(kCampFire, onWay(1.0f, 0), 0, "camp");
  objects.Place(kCrate, onWay(0.97f, 3.0f), 30);
  objects.Place(kMedkit, onWay(0.97f, -2.5f), 0);
  // The passes: three at the foot of the climb, three halfway, two at the camp.
  const struct {
    float share, across;
  } guards[] = {{0.2f, -4}, {0.22f, 0}, {0.2f, 4}, {0.55f, -3.5f}, {0.58f, 0.5f},
                {0.55f, 4}, {0.92f, -3}, {0.92f, 3}};
  int number = 0;
  for (const auto& g : guards) {
    ++number;
    objects.PlaceNamed(kEnemy, onWay(g.share, g.across), down, {'p', char('0' + number / 10), char('0' + number % 10)});
  }
  objects.Place(kAmmo, onWay(0.1f, 2.5f), 0);
  objects.Place(kAmmo, onWay(0.4f, -2.5f), 0);
  objects.Place(kMedkit, onWay(0.42f, 2.5f), 0);

  // Six more crystals round the shore, every sixty degrees from the start's
  // side, with a watchman by every other one facing the shore path.
  for (int i = 1; i <= 6; ++i) {
    const float a = kTurn * (i - 0.5f) / 6.0f;
    const Cell dir = {-std::sin(a), -std::cos(a)};
    const Cell at = {lake.x + (lakeRadius + 9.0f) * dir.x, lake.z + (lakeRadius + 9.0f) * dir.z};
    objects.Place(kCrystal, objects.DryFrom(at, dir), 0);
    if (i % 2 == 0)
      objects.PlaceNamed(kEnemy, objects.DryFrom({at.x + 4 * dir.x, at.z + 4 * dir.z}, dir),
                         HeadingTowards({-dir.z, dir.x}), {'s', char('0' + i)});
  }
  objects.Spread({kPine, 80, 0.86f, 125, 420, 3.0f, 6001});
  objects.Spread({kBirch, 30, 0.9f, 120, 260, 4.0f, 6002});
  objects.Spread({kOak, 20, 0.92f, 120, 220, 5.0f, 6003});
  objects.Spread({kBoulder, 30, 0.7f, 120, 640, 5.0f, 6004});
  objects.Spread({kStone, 40, 0.7f, 120, 640, 2.0f, 6005});
  out.AddFile("..\\maps\\mountains\\objects.m4d", EncodeLevelObjects(kObjectTypes, objects.placements));
}

}  // namespace

void BakeTerrain(Bundle& out) {
  BakeCanyon(out);
  BakeMountains(out);
}

}  // namespace bake
