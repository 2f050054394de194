// Opening a level for editing, the history of changes and the level settings.
#include "editor/level_editor.h"

#include <cmath>

#include "editor/editor_changes.h"
#include "files/ini_file.h"
#include "files/paths.h"
#include "world/world.h"

namespace {

struct IniKey {
  std::string_view section, key;
};

// Indexed by LevelKey's value without a check, so the order must be the enum's: Weather is 6 and
// finds {"map", "weather"}. A new key needs its entry at the same place in both.
constexpr IniKey kLevelKeys[] = {
    {"map", "grass"},   {"map", "grass_a"}, {"map", "cliff"},   {"map", "cliff_a"},
    {"map", "water"},   {"map", "water_a"}, {"map", "weather"}, {"scripts", "intro"},
    {"scripts", "battle"},
};

}  // namespace

std::string_view LevelKeySection(LevelKey key) { return kLevelKeys[int(key)].section; }
std::string_view LevelKeyName(LevelKey key) { return kLevelKeys[int(key)].key; }

// A map INI key set to another value: the whole text before and after.
struct SettingChange : LevelEditor::Change {
  LevelKey key;
  std::string before, after;

  // The text is replaced first because both Apply calls read their values from it. The [scripts]
  // keys have nothing to show in the world, so for them the text is all that changes.
  void Set(LevelEditor& editor, const std::string& text) {
    editor.iniText = text;
    if (key == LevelKey::Weather)
      editor.ApplyWeather();
    else if (LevelKeySection(key) == "map")
      editor.ApplyTextures();
  }
  void Undo(LevelEditor& editor) override { Set(editor, before); }
  void Redo(LevelEditor& editor) override { Set(editor, after); }
};

LevelEditor::LevelEditor(World& w, GraphicsDevice* d) : world(w), device(d) {}
// Defined here because destroying the unique_ptr to Stroke needs the full type, which the header
// only declares.
LevelEditor::~LevelEditor() = default;

bool LevelEditor::Open(std::string_view path, std::string& error) {
  Close();
  if (!world.IsLoaded()) {
    error = "no level is loaded";
    return false;
  }
  std::string why;
  if (!paths::ReadFile(path, iniText, &why)) {
    error = "cannot read \"" + std::string(path) + "\": " + why;
    return false;
  }
  mapPath = std::string(path);
  if (!ReadObjects(error)) {
    iniText.clear();
    mapPath.clear();
    return false;
  }
  // An entity the world no longer has for a record (killed in play, or made
  // again by an earlier play from here) would leave its record unlinked:
  // then the level is made again from its records, as after play.
  for (const EditorObject& o : objects)
    if (!world.Resolve(o.entity)) {
      // One call makes every object again, so the first missing entity settles it and the loop
      // must end.
      RestoreAfterPlay();
      break;
    }
  // Set last, so every failure above leaves the editor closed.
  open = true;
  return true;
}

void LevelEditor::Close() {
  // Ended before the history is cleared, so that anything it records is forgotten with the rest.
  if (stroke) EndStroke();
  open = false;
  mapPath.clear();
  iniText.clear();
  objectMapPath.clear();
  types.clear();
  objectMapBytes.clear();
  objectMapEncoded.clear();
  objects.clear();
  nextId = 1;
  undo.clear();
  redo.clear();
  changeCount = savedAt = 0;
}

bool LevelEditor::IsModified() const { return open && changeCount != savedAt; }

// Takes a change that is already in effect. With 5 changes saved and 2 undone, a new one makes the
// count 4; had savedAt stayed 5, one more change would pass for the saved state.
void LevelEditor::Record(std::unique_ptr<Change> change) {
  // The saved state lay among the redo steps that this change drops.
  if (savedAt > changeCount) savedAt = -1;
  ++changeCount;
  redo.clear();
  undo.push_back(std::move(change));
  // The count is not lowered with the dropped step: after 129 changes, 128 undos lead back to 1,
  // so a level saved at 0 rightly still counts as modified.
  if (undo.size() > kHistoryLimit) undo.erase(undo.begin());
}

bool LevelEditor::Undo() {
  // A stroke still being drawn is closed first, so the history is complete before its last step is
  // taken.
  if (stroke) EndStroke();
  if (undo.empty()) return false;
  std::unique_ptr<Change> change = std::move(undo.back());
  undo.pop_back();
  change->Undo(*this);
  // Counting down lets undo reach the saved state again, and the level is then unmodified. Record
  // is not used here, since it would clear the redo steps.
  --changeCount;
  redo.push_back(std::move(change));
  return true;
}

bool LevelEditor::Redo() {
  if (stroke) EndStroke();
  if (redo.empty()) return false;
  std::unique_ptr<Change> change = std::move(redo.back());
  redo.pop_back();
  change->Redo(*this);
  ++changeCount;
  undo.push_back(std::move(change));
  return true;
}

std::string LevelEditor::Setting(LevelKey key) const {
  return IniFile::FindValue(iniText, LevelKeySection(key), LevelKeyName(key)).value_or("");
}

bool LevelEditor::SetSetting(LevelKey key, std::string_view value, std::string& error) {
  if (!open) {
    error = "no level is open";
    return false;
  }
  // A line break would split the value and put a line of its own into the INI.
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    error = "a value is one line";
    return false;
  }
  std::optional<std::string> text =
      IniFile::SetValue(iniText, LevelKeySection(key), LevelKeyName(key), value);
  if (!text) {
    error = "cannot set \"" + std::string(LevelKeyName(key)) + "\"";
    return false;
  }
  // Setting the value it already has succeeds but adds no undo step and keeps the redo steps.
  if (*text == iniText) return true;
  auto change = std::make_unique<SettingChange>();
  change->key = key;
  change->before = iniText;
  change->after = std::move(*text);
  // The first application takes the same path as a later redo. The old text must be kept before
  // this, as it overwrites iniText.
  change->Redo(*this);
  Record(std::move(change));
  return true;
}

void LevelEditor::ApplyWeather() {
  std::string weather = Setting(LevelKey::Weather);
  // With no weather named, the world keeps the one it has.
  if (!weather.empty()) world.BeginWeatherTransition(device, weather);
}

void LevelEditor::ApplyTextures() {
  // The loader asks for its keys by name. A missing one is answered with kNotFound rather than the
  // "" that Setting gives, so it can be told from an empty value.
  world.LoadTerrainTextures([this](std::string_view key) {
    return IniFile::FindValue(iniText, "map", key).value_or(std::string(IniFile::kNotFound));
  });
}

int LevelEditor::Spacing() const { return world.GetTerrain().Spacing(); }
int LevelEditor::QuadDepth() const { return world.GetTerrain().QuadDepth(); }
