// A small world for the interpreter's tests: fake map and shell seams, a recorder of error reports, a builder of
// command lists and a trace command that records what ran.
#pragma once

#include "runtime/data/basic_info.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/database_model.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace interpreter_test {

// The command that records its integer 1: the variable operation's code, whose handler is not built here.
inline constexpr int32_t kTraceCode = 121;

struct Report {
  std::string line1, line2, line3;
};

struct World {
  std::vector<int32_t> trace;
  std::vector<Report> reports;
};
World& TheWorld();

class ListBuilder {
 public:
  ListBuilder& Add(uint8_t indent, std::vector<int32_t> args, std::vector<std::string> texts = {}) {
    Game_EventCommand command;
    command.args = std::move(args);
    command.indent = indent;
    command.texts = std::move(texts);
    commands_.push_back(std::move(command));
    return *this;
  }
  ListBuilder& Trace(uint8_t indent, int32_t value) { return Add(indent, {kTraceCode, value}); }
  // The list as the editor writes it, ended by the end command.
  std::vector<Game_EventCommand> End() {
    Add(0, {kCodeEndOfEvent});
    return commands_;
  }
  std::vector<Game_EventCommand> WithoutEnd() { return commands_; }

 private:
  std::vector<Game_EventCommand> commands_;
};

struct FakeEvent {
  int32_t id = 0;
  uint8_t trigger = 0;
  bool startRequest = false;
  bool turnedForRun = false;
  int32_t direction = 2;
  int32_t savedDirection = 0;
  bool directionFixed = false;
  int32_t turns = 0;  // turned toward the player
  std::vector<Game_EventCommand> commands;
};

// The map state as the characters issue will fill the seam, as far as these tests need it.
class FakeMap : public Interpreter_MapSeam {
 public:
  int32_t mapNumber = 1;
  std::vector<FakeEvent> events;
  int32_t followers = 0;
  std::map<std::pair<int32_t, int32_t>, int32_t> attributes;  // (character, digit) -> value
  std::vector<int32_t> requested;  // command 211's map-event requests

  int32_t CurrentMapNumber() override { return mapNumber; }
  FakeEvent* Find(int32_t id) {
    for (auto& event : events) {
      if (event.id == id) return &event;
    }
    return nullptr;
  }
  bool TakeNextEventStart(int32_t& eventId, std::vector<Game_EventCommand>& commands) override {
    for (auto& event : events) {
      if (!event.startRequest) continue;
      if (event.trigger != 1) {
        event.startRequest = false;
        if (!event.turnedForRun) {
          event.savedDirection = event.direction;
          event.direction = 8;  // toward the player
          ++event.turns;
          event.turnedForRun = true;
        }
      }
      eventId = event.id;
      commands = event.commands;
      return true;
    }
    return false;
  }
  bool ReleaseEvent(int32_t eventId) override {
    FakeEvent* event = Find(eventId);
    if (event == nullptr) return false;
    if (event->turnedForRun) {
      event->turnedForRun = false;
      if (!event->directionFixed && event->savedDirection != 0) event->direction = event->savedDirection;
    }
    return true;
  }
  void RequestEventStart(int32_t eventId, int32_t) override { requested.push_back(eventId); }
  bool CharacterExists(int32_t id) override {
    if (id == -2) return true;
    if (id <= -3 && id >= -7) return -3 - id < followers;
    return Find(id) != nullptr;
  }
  int32_t ShownFollowerCount() override { return followers; }
  bool ReadAttribute(int32_t character, int32_t digit, int32_t& value) override {
    if (!CharacterExists(character)) return false;
    auto at = attributes.find({character, digit});
    value = at == attributes.end() ? 0 : at->second;
    return true;
  }
  void WriteAttribute(int32_t character, int32_t digit, int32_t value) override { attributes[{character, digit}] = value; }
  std::vector<std::pair<int32_t, int32_t>> erased;  // (event, frames)
  bool EraseEvent(int32_t id, int32_t frames) override {
    if (Find(id) == nullptr) return false;
    erased.emplace_back(id, frames);
    return true;
  }
  // One page per event: its commands.
  bool EventPageCommands(int32_t id, int32_t page, std::vector<Game_EventCommand>& commands) override {
    FakeEvent* event = Find(id);
    if (event == nullptr || page > 0) return false;
    commands = event->commands;
    return true;
  }
};

class FakeHost : public Interpreter_HostSeam {
 public:
  int32_t sceneMode = 1;
  bool restartPending = false;
  int64_t frameStart = 0, now = 0;
  int32_t keyInputState = 0;
  std::string typedText;
  std::vector<int32_t> freedHandles;
  std::map<int32_t, int32_t> systemVariables;
  std::map<int32_t, std::string> systemTexts;
  uint32_t randomValue = 1;
  bool debugOpen = false;
  std::vector<std::string> debugLines;
  bool messagesToClipboard = false;

  int32_t SceneMode() override { return sceneMode; }
  void SetSceneMode(int32_t mode) override { sceneMode = mode; }
  bool RestartPending() override { return restartPending; }
  int64_t FrameStartTick() override { return frameStart; }
  int64_t NowTick() override { return now; }
  int32_t GetKeyInputState(int32_t) override { return keyInputState; }
  std::string GetKeyInputText(int32_t) override { return typedText; }
  void FreeKeyInputHandle(int32_t handle) override { freedHandles.push_back(handle); }
  bool ReadSystemField(int32_t number, int32_t& value) override {
    value = systemVariables[number];
    return true;
  }
  void WriteSystemField(int32_t number, int32_t value) override { systemVariables[number] = value; }
  bool ReadSystemText(int32_t number, std::string& text) override {
    text = systemTexts[number];
    return true;
  }
  void WriteSystemText(int32_t number, std::string text) override { systemTexts[number] = std::move(text); }
  int32_t NextRandom() override { return static_cast<int32_t>(randomValue++); }
  bool DebugLogOpen() override { return debugOpen; }
  void AppendDebugLog(const std::string& line) override { debugLines.push_back(line); }
  bool MessageTextsToClipboard() override { return messagesToClipboard; }
};

// Installs the fakes and starts every global from its empty state; uninstalls them at the end.
class InterpreterTest : public ::testing::Test {
 protected:
  FakeMap map;
  FakeHost host;

  void SetUp() override;
  void TearDown() override;

  // Runs one frame of work on `interpreter` as the frame loop does.
  void Frame(Game_EventInterpreter& interpreter) {
    BeginInterpreterFrame();
    interpreter.Update();
  }
  // Common events 0..count-1 with the given lists.
  void SetCommonEvents(std::vector<std::vector<Game_EventCommand>> lists);
  void SetBehaviorVersion(int32_t version);
  std::vector<int32_t>& Trace() { return TheWorld().trace; }
  std::vector<Report>& Reports() { return TheWorld().reports; }
};

}  // namespace interpreter_test
