/*
 * Lays out the editor's window from three inputs: the level's current state, what EditorPanels
 * keeps between frames, and this frame's ImGui input. DrawEditorPanels runs top to bottom and
 * hands each section to a helper. Edits go straight to the LevelEditor, and a refusal leaves its
 * text in the shared message shown at the bottom. Whatever the game must carry out is collected in
 * a PanelRequests that starts empty each frame. Reset has to run when a level opens, since it
 * fills the type and weather lists and drops ids of the previous level.
 */
#include "editor/editor_panels.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kPanelWidth = 380;
constexpr float kMargin = 8;
// Entry i is edited in buffer i of EditorPanels::settings, so this list must not grow beyond those
// nine buffers. Weather is absent because it is picked from a combo box rather than typed.
constexpr LevelKey kTextKeys[] = {LevelKey::Grass, LevelKey::GrassAlpha, LevelKey::Cliff,
                                  LevelKey::CliffAlpha, LevelKey::Water, LevelKey::WaterAlpha,
                                  LevelKey::Intro, LevelKey::Battle};

const char* KindName(BrushKind kind) {
  switch (kind) {
    case BrushKind::Raise: return "Raise";
    case BrushKind::Lower: return "Lower";
    case BrushKind::Smooth: return "Smooth";
    case BrushKind::Flatten: return "Flatten";
    case BrushKind::Noise: return "Noise";
  }
  return "";
}

// The file name of a game path: "terrorist.ini" of "..\art\characters\terrorist.ini".
std::string_view FileName(std::string_view path) {
  // Either slash counts as a separator, and a path without one is returned whole. The result
  // points into the caller's text, so it lives only as long as that does.
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts the text to fit and terminates it: a 70-character name in a 64-byte box keeps its first 63.
// The size must be at least 1, as size - 1 would wrap around at 0.
void Copy(std::string_view text, char* buffer, size_t size) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void DrawKeys(std::string_view playKey) {
  ImGui::TextDisabled("WASD fly, PgUp / PgDn height, right button looks");
  ImGui::TextDisabled("1 ground, 2 water, 3 place, 4 select: left button");
  ImGui::TextDisabled("Q / E or the wheel turn, Delete removes the selected");
  ImGui::TextDisabled("Ctrl+Z undo, Ctrl+Y redo, Ctrl+S save");
  // The precision carries the length, because a string_view need not end in a null character.
  ImGui::TextDisabled("%.*s plays from here and comes back, Escape leaves",
                      static_cast<int>(playKey.size()), playKey.data());
}

void DrawTool(EditorPanels& p) {
  for (EditorTool t : {EditorTool::Ground, EditorTool::Water, EditorTool::Place, EditorTool::Select}) {
    if (t != EditorTool::Ground) ImGui::SameLine();
    if (ImGui::RadioButton(ToolName(t), p.tool == t)) p.tool = t;
  }
  // Shown for every tool, so that nothing below moves when the tool changes.
  ImGui::BeginDisabled(p.tool != EditorTool::Ground && p.tool != EditorTool::Water);
  for (BrushKind k : {BrushKind::Raise, BrushKind::Lower, BrushKind::Smooth, BrushKind::Flatten,
                      BrushKind::Noise}) {
    if (k != BrushKind::Raise) ImGui::SameLine();
    if (ImGui::RadioButton(KindName(k), p.brush.kind == k)) p.brush.kind = k;
  }
  ImGui::SliderFloat("Radius", &p.brush.radius, 4, 400, "%.0f");
  ImGui::SliderFloat("Strength", &p.brush.strength, 1, 400, "%.0f");
  // Disabled blocks nest, so the height needs both a brush tool and Flatten. Each of the two needs
  // its own EndDisabled.
  ImGui::BeginDisabled(p.brush.kind != BrushKind::Flatten);
  ImGui::SliderFloat("Flatten to", &p.brush.height, 0, 637.5f, "%.1f");
  ImGui::EndDisabled();
  ImGui::EndDisabled();
}

// Ignores case for the letters A to Z only, so "Tree" is found in "random_tree"; other bytes must
// match exactly.
bool Contains(std::string_view text, std::string_view part) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// One row of the type list. Picking it also switches to the Place tool, and it shows as chosen
// only while that tool is active.
void ChooseType(EditorPanels& p, const std::string& path) {
  if (ImGui::Selectable(path.c_str(), p.tool == EditorTool::Place && p.placeType == path)) {
    p.placeType = path;
    p.tool = EditorTool::Place;
  }
}

void DrawTypes(EditorPanels& p) {
  ImGui::InputTextWithHint("##filter", "type part of a name to find a type", p.filter.data(),
                           p.filter.size());
  // A filter lists what matches under it, in no groups: the first match
  // sits right below the box.
  if (p.filter[0] != '\0') {
    // The filter is held against the whole game path, so a folder's name matches as well as a
    // file's.
    for (const ObjectTypeGroup& g : p.types)
      for (const std::string& path : g.paths)
        if (Contains(path, p.filter.data())) ChooseType(p, path);
    return;
  }
  for (const ObjectTypeGroup& g : p.types) {
    // The title is also the node's ImGui id, by which it remembers being open. Longer titles are
    // cut at 95 characters.
    char title[96];
    std::snprintf(title, sizeof title, "%s (%zu)", g.type.c_str(), g.paths.size());
    if (!ImGui::TreeNode(title)) continue;
    for (const std::string& path : g.paths) ChooseType(p, path);
    // Only an opened node may be popped, which is why a closed one skips to the next group above.
    ImGui::TreePop();
  }
}

void DrawObjects(LevelEditor& editor, EditorPanels& p) {
  ImGui::BeginChild("objects", ImVec2(0, 140), true);
  for (const EditorObject& o : editor.Objects()) {
    char line[192];
    // What follows "##" is not shown but is part of the row's ImGui id, so that two objects with
    // the same name, type and rounded position stay separate rows.
    std::snprintf(line, sizeof line, "%-4s %.*s  %.0f, %.0f##%d", o.name.c_str(),
                  static_cast<int>(FileName(o.typePath).size()), FileName(o.typePath).data(), o.position.x,
                  o.position.z, o.id);
    if (ImGui::Selectable(line, p.selected == o.id)) {
      p.selected = o.id;
      p.tool = EditorTool::Select;
    }
  }
  // ImGui wants EndChild whatever BeginChild returned, unlike the tree nodes and popups.
  ImGui::EndChild();
}

void DrawSelected(LevelEditor& editor, EditorPanels& p) {
  const EditorObject* o = editor.FindObject(p.selected);
  if (!o) {
    ImGui::TextDisabled("Nothing: pick an object with the Select tool");
    return;
  }
  // The box is filled only when another object is selected. Copying the name every frame would
  // wipe out what is being typed.
  if (p.nameOf != o->id) {
    Copy(o->name, p.name.data(), p.name.size());
    p.nameOf = o->id;
  }
  ImGui::Text("%s", o->typePath.c_str());
  if (ImGui::InputText("Name", p.name.data(), p.name.size(), ImGuiInputTextFlags_EnterReturnsTrue)) {
    std::string error;
    if (!editor.Rename(o->id, p.name.data(), error)) p.message = error;
    // Makes the next frame read the name from the record again, so a refused name gives way to the
    // one the object still has.
    p.nameOf = -1;
    o = editor.FindObject(p.selected);
    if (!o) return;
  }
  ImGui::Text("Position %.1f, %.1f (ground %.1f)", o->position.x, o->position.z,
              o->position.y);
  // The slider moves a copy, and the record changes only through Turn. A drag calls Turn for every
  // new value on its way, not just at the end.
  int heading = o->heading;
  if (ImGui::SliderInt("Heading", &heading, -180, 180)) editor.Turn(o->id, heading);
  if (ImGui::Button("Delete")) {
    editor.Remove(o->id);
    p.selected = -1;
  }
}

void DrawSettings(LevelEditor& editor, EditorPanels& p) {
  ImGui::Text("Spacing %d, quad depth %d", editor.Spacing(), editor.QuadDepth());
  std::string error;
  for (size_t i = 0; i < std::size(kTextKeys); ++i) {
    const LevelKey key = kTextKeys[i];
    char* buffer = p.settings[i].data();
    // Boxes not being typed in follow the level every frame, so an undo or redo shows in them at
    // once.
    if (p.typingSetting != static_cast<int>(i)) Copy(editor.Setting(key), buffer, p.settings[i].size());
    const std::string label(LevelKeyName(key));
    if (ImGui::InputText(label.c_str(), buffer, p.settings[i].size(),
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
      if (!editor.SetSetting(key, buffer, error)) p.message = error;
    }
    // IsItemActive speaks of the last item drawn, so this has to follow the InputText directly. An
    // inactive box clears the mark only if it is its own: while box 3 is typed in, box 4 leaves it
    // alone. Leaving a box without Return drops the text, as the next frame copies the level's
    // value back.
    if (ImGui::IsItemActive())
      p.typingSetting = static_cast<int>(i);
    else if (p.typingSetting == static_cast<int>(i))
      p.typingSetting = -1;
  }
  const std::string weather = editor.Setting(LevelKey::Weather);
  if (ImGui::BeginCombo("weather", weather.c_str())) {
    // The && calls SetSetting only for the row just picked, so the message changes only when that
    // pick is refused.
    for (const std::string& w : p.weathers)
      if (ImGui::Selectable(w.c_str(), w == weather) && !editor.SetSetting(LevelKey::Weather, w, error))
        p.message = error;
    ImGui::EndCombo();
  }
}

void DrawNewLevel(EditorPanels& p, PanelRequests& r) {
  ImGui::InputText("File", p.newLevelPath.data(), p.newLevelPath.size());
  // In height samples: "Height" here would read as the ground's.
  ImGui::InputInt("Samples east", &p.newLevel.width, 16);
  ImGui::InputInt("Samples north", &p.newLevel.height, 16);
  ImGui::InputInt("Spacing", &p.newLevel.spacing, 1);
  ImGui::SliderFloat("Ground height", &p.newLevel.groundHeight, 0, 637.5f, "%.1f");
  ImGui::Checkbox("Water everywhere", &p.newLevel.water);
  if (p.newLevel.water) ImGui::SliderFloat("Water level", &p.newLevel.waterHeight, 0, 637.5f, "%.1f");
  if (ImGui::Button("Create and edit")) {
    // The typed path goes into the spec only now; the other fields are edited in place and stay as
    // they are between frames.
    p.newLevel.mapPath = p.newLevelPath.data();
    r.newLevel = true;
  }
}

// Leaving or making a new level with unsaved changes asks first: save them,
// drop them, or stay.
void DrawUnsaved(EditorPanels& p, PanelRequests& r) {
  // The title is the popup's id as well, so all three calls below must use the same text.
  constexpr const char* kTitle = "Unsaved changes";
  if (p.asking == EditorPanels::Asking::Nothing) return;
  // Setting p.asking is enough to bring the question up; the check keeps it from being opened
  // again each frame.
  if (!ImGui::IsPopupOpen(kTitle)) ImGui::OpenPopup(kTitle);
  const ImGuiViewport* view = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(view->Size.x / 2, view->Size.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  // A copy, since Cancel or Escape clears p.asking before the choice is acted on below.
  const EditorPanels::Asking asking = p.asking;
  const bool leave = asking == EditorPanels::Asking::Leave;
  ImGui::Text("The level has changes that are not saved. %s",
              leave                                        ? "Leave the editor?"
              : asking == EditorPanels::Asking::NewLevel ? "Make a new level?"
                                                          : "Quit the game?");
  bool done = false;
  if (ImGui::Button("Save them")) {
    r.save = true;
    done = true;
  }
  ImGui::SameLine();
  if (ImGui::Button("Drop them")) {
    // Set for leaving alone; a new level or quitting goes ahead without it.
    r.discard = leave;
    done = true;
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
    p.asking = EditorPanels::Asking::Nothing;
    ImGui::CloseCurrentPopup();
  }
  // The conditional picks one of three flags and sets it beside save or discard: "Save them" when
  // leaving returns save and leave both true.
  if (done) {
    (leave ? r.leave : asking == EditorPanels::Asking::NewLevel ? r.newLevel : r.quit) = true;
    p.asking = EditorPanels::Asking::Nothing;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

const char* ToolName(EditorTool tool) {
  switch (tool) {
    case EditorTool::Ground: return "Ground";
    case EditorTool::Water: return "Water";
    case EditorTool::Place: return "Place";
    case EditorTool::Select: return "Select";
  }
  return "";
}

void EditorPanels::Reset() {
  types = ListObjectTypes();
  weathers = ListWeathers();
  // Ids start again at 1 for each opened level, so a kept selection of 3 would point at some
  // unrelated object.
  selected = nameOf = typingSetting = -1;
  asking = Asking::Nothing;
  message.clear();
  // A path already typed survives opening another level.
  if (newLevelPath[0] == '\0') Copy("..\\maps\\newlevel.ini", newLevelPath.data(), newLevelPath.size());
  if (placeType.empty()) {
    // Takes the first path of the first group that has any, passing over "avatar", the player's
    // start. If none qualifies, the type stays empty and the panel asks for one.
    for (const ObjectTypeGroup& g : types)
      if (!g.paths.empty() && g.type != "avatar") {
        placeType = g.paths.front();
        break;
      }
  }
}

PanelRequests DrawEditorPanels(LevelEditor& editor, EditorPanels& p, std::string_view playKey) {
  PanelRequests r;
  const ImGuiViewport* view = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(kMargin, kMargin), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(kPanelWidth, view->Size.y - 2 * kMargin), ImGuiCond_Always);
  char title[300];
  // ImGui takes the window's id from "###editor" alone, so it stays the same window when the path
  // or "(changed)" alters the title.
  std::snprintf(title, sizeof title, "Level editor: %s%s###editor", editor.MapPath().c_str(),
                editor.IsModified() ? " (changed)" : "");
  ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  DrawKeys(playKey);
  ImGui::Separator();
  if (ImGui::Button("Undo")) editor.Undo();
  ImGui::SameLine();
  if (ImGui::Button("Redo")) editor.Redo();
  ImGui::SameLine();
  if (ImGui::Button("Save")) r.save = true;
  ImGui::SameLine();
  if (ImGui::Button("Re-bake lightmap")) r.bake = true;
  if (ImGui::Button("Play from here")) r.play = true;
  ImGui::SameLine();
  if (ImGui::Button("Leave the editor")) {
    if (editor.IsModified())
      p.asking = EditorPanels::Asking::Leave;
    else
      r.leave = true;
  }
  ImGui::Text("Steps to undo: %zu, to redo: %zu", editor.UndoCount(), editor.RedoCount());
  ImGui::Separator();
  // Once opens the section the first time only; afterwards it stays as the user leaves it.
  ImGui::SetNextItemOpen(true, ImGuiCond_Once);
  if (ImGui::CollapsingHeader("Tool")) DrawTool(p);
  ImGui::SetNextItemOpen(true, ImGuiCond_Once);
  if (ImGui::CollapsingHeader("Objects")) {
    ImGui::Text("Place: %s", p.placeType.empty() ? "(choose a type)" : p.placeType.c_str());
    DrawTypes(p);
    ImGui::TextUnformatted("In the level:");
    DrawObjects(editor, p);
  }
  ImGui::SetNextItemOpen(true, ImGuiCond_Once);
  if (ImGui::CollapsingHeader("Selected")) DrawSelected(editor, p);
  if (ImGui::CollapsingHeader("Level settings")) DrawSettings(editor, p);
  if (ImGui::CollapsingHeader("New level")) {
    DrawNewLevel(p, r);
    if (r.newLevel && editor.IsModified()) {
      // The request is withdrawn until the question is answered; DrawUnsaved sets it again, and
      // the spec filled in above is still there.
      r.newLevel = false;
      p.asking = EditorPanels::Asking::NewLevel;
    }
  }
  if (!p.message.empty()) {
    ImGui::Separator();
    ImGui::TextWrapped("%s", p.message.c_str());
  }
  // Comes after all the buttons, so a question raised this frame opens this frame, and its answer
  // still gets into r.
  DrawUnsaved(p, r);
  ImGui::End();
  return r;
}
