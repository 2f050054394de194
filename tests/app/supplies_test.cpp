// Supplies picked up with the use key: rounds go into the weapon in hand, up
// to what it carries at most; health goes to the player, up to full; the
// thing is used up where it lay, with the pickup's line. Other collectibles
// are still carried off.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_app.h"
#include "entities/avatar.h"
#include "entities/weapon.h"
#include "input/input_device.h"
#include "input/key_codes.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

class Supplies : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFlatLevel();
    ASSERT_TRUE(StartNullGame(app, "..\\maps\\flat.ini"));
    app.OnKeyDown(vk::kEscape, scan::kEscape);  // out of the menu, into play
    ASSERT_EQ(app.Ui().GetMode(), UiManager::kModeHidden);
    World& world = app.GetWorld();
    world.GetAvatar().placement.position = {10, 0, 10};
    // A rifle in hand with a reserve of 100 of at most 240.
    auto rifle = std::make_unique<Weapon>();
    rifle->ammo = 100;
    rifle->maxAmmo = 240;
    weapon = rifle.get();
    world.SetPlaced(kRifleSlot, std::move(rifle));
    world.GetAvatar().ClearChildren();
    world.GetAvatar().AddChild(weapon);
    world.GetAvatar().SelectChild(0);
  }

  // A supply (or other collectible) of that label 5 units from the player.
  Entity* Lay(const char* label, int ammo, float health) {
    auto thing = std::make_unique<Entity>();
    thing->collectible = true;
    thing->label = label;
    thing->givesAmmo = ammo;
    thing->givesHealth = health;
    thing->placement.position = {13, 0, 14};
    Entity* raw = thing.get();
    app.GetWorld().SetPlaced(kSupplySlot, std::move(thing));
    return raw;
  }

  void Use() { app.OnKeyDown('E', scan::kE); }
  const std::string& LastLine() { return app.Console()->Line(ConsoleWindow::kLineCount - 1); }

  static constexpr int kRifleSlot = 40, kSupplySlot = 41;
  TempGameDir dir;
  GameApp app;
  Weapon* weapon = nullptr;
};

TEST_F(Supplies, RoundsAndHealthUpToWhatThePlayerCanHave) {
  struct Case {
    int ammo;
    float health;
    int reserveBefore;
    float healthBefore;
    int reserveAfter;
    float healthAfter;
  } cases[] = {
      {90, 0, 100, 500, 190, 500},
      {90, 0, 200, 500, 240, 500},    // no more than the weapon carries
      {90, 0, 300, 500, 300, 500},    // more than that already: none taken away
      {0, 400, 100, 500, 100, 900},
      {0, 400, 100, 900, 100, 1000},  // no more than full health
      {0, 400, 100, 5000, 100, 5000},
      {30, 200, 100, 500, 130, 700},
  };
  Avatar& avatar = app.GetWorld().GetAvatar();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ammo << " " << c.health << " " << c.reserveBefore << " "
                                    << c.healthBefore);
    weapon->ammo = c.reserveBefore;
    avatar.health = c.healthBefore;
    Lay("a box of rounds", c.ammo, c.health);
    Use();
    EXPECT_EQ(weapon->ammo, c.reserveAfter);
    EXPECT_EQ(avatar.health, c.healthAfter);
    EXPECT_EQ(app.GetWorld().Placed(kSupplySlot), nullptr) << "used up";
    EXPECT_EQ(LastLine(), "Picked up a box of rounds.");
  }
}

TEST_F(Supplies, OtherCollectiblesAreCarriedOff) {
  Entity* crystal = Lay("a glowing crystal", 0, 0);
  Use();
  EXPECT_EQ(app.GetWorld().Placed(kSupplySlot), crystal) << "still in the level";
  EXPECT_EQ(crystal->Holder(), &app.GetWorld().GetAvatar());
  EXPECT_EQ(weapon->ammo, 100);
  EXPECT_EQ(LastLine(), "Picked up a glowing crystal.");
}

}  // namespace
