#include "runtime/save/save_slot_variables.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/picture/system_variable_fields.h"
#include "runtime/save/save_manager.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

bool InRelativeIntegerRange(int32_t id) {
  return (id >= kRelativeMapSelfBase && id < kRelativeMapSelfBase + 100000) ||
         (id >= kRelativeCommonSelfBase && id < kRelativeCommonSelfBase + 100000);
}
bool InRelativeCommonRange(int32_t id) {
  return id >= kRelativeCommonSelfBase && id < kRelativeCommonSelfBase + 100000;
}

// The entry's system state answers the kept system variables and strings, except those that always address the
// running game; everything else is asked of the installed seam.
class SlotHostSeam : public Interpreter_HostSeam {
 public:
  SlotHostSeam(Interpreter_HostSeam& outer, Game_SystemState& system) : outer_(outer), system_(system) {}
  bool ReadSystemField(int32_t number, int32_t& value) override {
    if (IsLiveSystemField(number)) return outer_.ReadSystemField(number, value);
    return ReadSystemStateField(system_, number, value) || outer_.ReadSystemField(number, value);
  }
  void WriteSystemField(int32_t number, int32_t value) override {
    if (IsLiveSystemField(number) || !WriteSystemStateField(system_, number, value)) {
      outer_.WriteSystemField(number, value);
    }
  }
  bool ReadSystemText(int32_t number, std::string& text) override {
    return ReadSystemStateText(system_, number, text) || outer_.ReadSystemText(number, text);
  }
  void WriteSystemText(int32_t number, std::string text) override {
    if (!WriteSystemStateText(system_, number, text)) outer_.WriteSystemText(number, std::move(text));
  }
  bool LiveStore() override { return false; }
  int32_t SceneMode() override { return outer_.SceneMode(); }
  int32_t NextRandom() override { return outer_.NextRandom(); }
  int32_t RandomSeed() override { return outer_.RandomSeed(); }
  // The live values read through a slot's store are the running game's.
  const Game_EventInterpreter* MainInterpreter() override { return outer_.MainInterpreter(); }
  int32_t GetKeyConfigCode(int32_t entry, bool keyboard) override { return outer_.GetKeyConfigCode(entry, keyboard); }
  std::string KeyConfigName(int32_t entry, bool keyboard) override { return outer_.KeyConfigName(entry, keyboard); }
  int32_t DownloadFigure(int32_t number) override { return outer_.DownloadFigure(number); }
  bool MouseConfinable() override { return outer_.MouseConfinable(); }
  bool MouseConfined() override { return outer_.MouseConfined(); }
  bool WindowActive() override { return outer_.WindowActive(); }
  int64_t ClockSeconds() override { return outer_.ClockSeconds(); }
  uint32_t TickCount() override { return outer_.TickCount(); }
  bool HardwareRendering() override { return outer_.HardwareRendering(); }
  double WindowScaleRate() override { return outer_.WindowScaleRate(); }
  int32_t WindowMode() override { return outer_.WindowMode(); }

 private:
  Interpreter_HostSeam& outer_;
  Game_SystemState& system_;
};

// For its lifetime the entry's store stands in the live store's place and its system state answers the system
// variables it holds, so that the variable functions read and write the saved game, not the running one.
class EntryScope {
 public:
  explicit EntryScope(Game_SaveState& entry)
      : entry_(entry), outer_(HostSeam()), seam_(outer_, entry.system) {
    std::swap(VariableStore, entry_.variables);
    InstallHostSeam(&seam_);
  }
  ~EntryScope() {
    InstallHostSeam(&outer_);
    std::swap(VariableStore, entry_.variables);
  }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

 private:
  Game_SaveState& entry_;
  Interpreter_HostSeam& outer_;
  SlotHostSeam seam_;
};

std::string SlotPath(int32_t slot, const std::string& prefix) {
  std::string path;
  SaveFilePath(slot, 1, prefix, path);
  return path;
}

// The entry a write goes into: the file's content when it can be read, a fresh state when there is no file,
// and null when a file is there that could not be read (writing would overwrite a save nobody has seen). A
// file cached as unopenable is tried again: it may have appeared since.
Game_SaveState* EntryForWrite(int32_t slot, const std::string& prefix) {
  const std::string path = SlotPath(slot, prefix);
  if (SaveManager.openFailed[path]) SaveManager.openFailed[path] = false;
  SaveManager.LoadSaveFile(slot, false, false, prefix);
  Game_SaveState& entry = SaveManager.Entry(path);
  if (!SaveManager.loadedOk[path]) {
    std::error_code error;
    if (std::filesystem::exists(path, error) || error) return nullptr;
    entry = Game_SaveState();
    // Sized as the game's store is at a new game, so that the written variable has its place.
    entry.variables.Reset();
  }
  return &entry;
}

}  // namespace

int32_t ReadSaveSlotVariable(int32_t slot, int32_t variableId, const std::string& prefix) {
  if (slot < 0 || InRelativeIntegerRange(variableId)) return 0;
  if (!SaveManager.LoadSaveFile(slot, false, false, prefix)) return 0;
  Game_SaveState& entry = SaveManager.Entry(SlotPath(slot, prefix));
  EntryScope scope(entry);
  return GetVariable(variableId, &entry.variableDatabase);
}

std::string ReadSaveSlotString(int32_t slot, int32_t variableId, const std::string& prefix) {
  if (slot < 0) return LocalizeText("ERROR -1番目以下のデータを読みに行っています");
  if (InRelativeCommonRange(variableId)) return std::string();
  if (!SaveManager.LoadSaveFile(slot, false, false, prefix)) return std::string();
  Game_SaveState& entry = SaveManager.Entry(SlotPath(slot, prefix));
  EntryScope scope(entry);
  return GetStringVariable(variableId, &entry.variableDatabase);
}

void WriteSaveSlotVariable(int32_t slot, int32_t variableId, int32_t value, const std::string& prefix) {
  if (slot < 0 || InRelativeIntegerRange(variableId)) return;
  if (std::string path; !SaveFilePath(slot, 1, prefix, path)) return;
  Game_SaveState* entry = EntryForWrite(slot, prefix);
  if (!entry) return;
  {
    EntryScope scope(*entry);
    SetVariable(variableId, value, &entry->variableDatabase);
  }
  // The slot's own prefix: a numbered slot of another prefix is saved where it was read.
  SaveGame(slot, false, prefix);
}

void WriteSaveSlotString(int32_t slot, int32_t variableId, const std::string& text, const std::string& prefix) {
  if (slot < 0 || InRelativeCommonRange(variableId)) return;
  if (std::string path; !SaveFilePath(slot, 1, prefix, path)) return;
  Game_SaveState* entry = EntryForWrite(slot, prefix);
  if (!entry) return;
  {
    EntryScope scope(*entry);
    SetStringVariable(variableId, text, &entry->variableDatabase);
  }
  SaveGame(slot, false, prefix);
}
