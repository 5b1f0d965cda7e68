// The party command: the six members' graphics (the player and followers 0 to 4), their order, visibility and
// whether the followers follow. A member is shown exactly while its graphic name is not empty.
#include "runtime/map/map_event_commands.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/no_string_text.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/map/game_player.h"
#include "runtime/map/map_services.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/text/internal_marker.h"

#include <string>

namespace {

constexpr int32_t kMemberCount = 6;
// Bit 8 of the command word takes the name from string operand 3 instead of the command's text 0.
constexpr int32_t kNameFromStringOperand = 0x100;

// Bits 0 to 3 of the command word.
enum class PartyOperation : int32_t { Remove = 0, Insert = 1, Replace = 2, RemoveByName = 3, PartyWide = 4 };

// Bits 4 to 7 of the command word, read only with PartyWide.
enum class PartyWide : int32_t {
  CloseGaps = 0x00,
  RemoveAll = 0x10,
  Gather = 0x20,
  Freeze = 0x30,
  Unfreeze = 0x40,
  HideAll = 0x50,
  ShowAll = 0x60,
  Remember = 0x70,
  Restore = 0x80,
  FollowOn = 0x90,
  FollowOff = 0xA0,
};

// Member 1 is the player, members 2 to 6 followers 0 to 4.
Game_Character* Member(Game_Player& player, int32_t member) {
  // Null for a member index past the follower list, and for any member below 1, since the negative
  // index turns into a large size_t.
  if (member == 1) return &player;
  const size_t index = static_cast<size_t>(member - 2);
  return index < player.followers.size() ? &player.followers[index] : nullptr;
}

// A missing member reads as an empty name, the same as a hidden one.
std::string MemberName(Game_Player& player, int32_t member) {
  const Game_Character* c = Member(player, member);
  return c ? c->graphicName : std::string();
}

void SetMemberName(Game_Player& player, int32_t member, const std::string& name) {
  // Setting a missing member does nothing.
  if (Game_Character* c = Member(player, member)) c->SetGraphicName(name);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // Each search restarts at the front of the text, so text produced by a replacement is searched
  // again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from)) text.replace(at, from.size(), to);
}

std::string NameOf(Game_EventInterpreter& interpreter, int32_t word) {
  std::string name;
  // When string operand 3 reads as kNoStringText, the string operand is read again through the
  // value of operand 3.
  if (word & kNameFromStringOperand) {
    name = interpreter.ReadStringOperand(interpreter.Arg(3));
    if (name == kNoStringText) name = interpreter.ReadStringOperand(interpreter.ArgOperand(3));
  } else {
    name = interpreter.Text(0);
  }
  ReplaceAll(name, kBackslashMarkerText, "\\");
  // Because ReplaceAll restarts at the front, any run of backslashes shrinks to one: four become
  // three, then two, then one.
  ReplaceAll(name, "\\\\", "\\");
  return name;
}

void PartyWideOperation(Game_Player& player, PartyWide sub) {
  switch (sub) {
    // Names move forward in order with the player slot filled first: A, empty, B, empty, C, D
    // becomes A, B, C, D and two empty members.
    case PartyWide::CloseGaps: {
      std::vector<std::string> names;
      for (int32_t m = 1; m <= kMemberCount; ++m) {
        std::string name = MemberName(player, m);
        if (!name.empty()) names.push_back(std::move(name));
      }
      for (int32_t m = 1; m <= kMemberCount; ++m) {
        const size_t i = static_cast<size_t>(m - 1);
        SetMemberName(player, m, i < names.size() ? names[i] : std::string());
      }
      break;
    }
    case PartyWide::RemoveAll:
      for (int32_t m = 1; m <= kMemberCount; ++m) SetMemberName(player, m, "");
      break;
    case PartyWide::Gather: player.GatherFollowers(); break;
    case PartyWide::Freeze:
      // Freezing and unfreezing both reset frozenStepDirection to 0.
      player.followersFrozen = true;
      player.frozenStepDirection = 0;
      break;
    case PartyWide::Unfreeze:
      player.followersFrozen = false;
      player.frozenStepDirection = 0;
      break;
    case PartyWide::HideAll:
    case PartyWide::ShowAll:
      for (int32_t m = 1; m <= kMemberCount; ++m) {
        // Only opacity changes, to 0 or 255; names and so membership stay as they are.
        if (Game_Character* c = Member(player, m)) c->opacity = sub == PartyWide::HideAll ? 0 : 255;
      }
      break;
    case PartyWide::Remember:
      // All six names are stored, empty ones included.
      SystemState.partyNames.resize(kMemberCount);
      for (int32_t m = 1; m <= kMemberCount; ++m) SystemState.partyNames[static_cast<size_t>(m - 1)] = MemberName(player, m);
      break;
    case PartyWide::Restore:
      for (int32_t m = 1; m <= kMemberCount; ++m) {
        const size_t i = static_cast<size_t>(m - 1);
        // A stored list shorter than six leaves the remaining members empty.
        SetMemberName(player, m, i < SystemState.partyNames.size() ? SystemState.partyNames[i] : std::string());
      }
      break;
    case PartyWide::FollowOn: SystemState.partyFlag = 1; break;
    case PartyWide::FollowOff: SystemState.partyFlag = 0; break;
  }
}

}  // namespace

CommandResult CommandParty(Game_EventInterpreter& interpreter) {
  Game_Player* player = InstalledPlayer();
  // Without an installed player the command changes nothing.
  if (player == nullptr) return CommandResult::YieldTrue;
  const int32_t word = interpreter.Arg(1);
  const auto operation = static_cast<PartyOperation>(word & 0x0F);
  const int32_t sub = word & 0xF0;

  // The sprites take the player's shadow setting again.
  for (Game_Character& follower : player->followers) {
    // The cached shadow number is cleared to -1 before TakeShadowSetting, for every follower and
    // for every party operation.
    follower.cachedShadowNumber = -1;
    follower.TakeShadowSetting();
  }

  int32_t member = 0;
  // Only the three positional operations read a member number; a value outside 1 to 6 shows an
  // error message and changes nothing.
  if (operation == PartyOperation::Remove || operation == PartyOperation::Insert ||
      operation == PartyOperation::Replace) {
    member = interpreter.ArgOperand(2);
    if (member < 1) {
      ShowErrorMessage(LocalizeText("キャラ操作エラー：「0」人目以下の値が指定されました"),
                       LocalizeText("この指定は「1」人目以上でなければなりません"), GetEventLocationText());
      return CommandResult::YieldTrue;
    }
    if (member > kMemberCount) {
      ShowErrorMessage(LocalizeText("キャラ操作エラー：「7」人目以上の値が指定されました"),
                       LocalizeText("この指定は「6」人目以下でなければなりません"), GetEventLocationText());
      return CommandResult::YieldTrue;
    }
  }

  switch (operation) {
    case PartyOperation::Remove: SetMemberName(*player, member, ""); break;
    case PartyOperation::Insert: {
      const std::string name = NameOf(interpreter, word);
      // Members from the given one onward shift back one place and the sixth is dropped: inserting
      // X at 2 into A to F gives A, X, B, C, D, E.
      for (int32_t i = kMemberCount - 1; i >= member; --i) SetMemberName(*player, i + 1, MemberName(*player, i));
      SetMemberName(*player, member, name);
      break;
    }
    case PartyOperation::Replace: SetMemberName(*player, member, NameOf(interpreter, word)); break;
    case PartyOperation::RemoveByName: {
      const std::string name = NameOf(interpreter, word);
      for (int32_t m = 1; m <= kMemberCount; ++m) {
        // Every member with that name is emptied, duplicates included.
        if (MemberName(*player, m) == name) SetMemberName(*player, m, "");
      }
      break;
    }
    // Sub-operations outside the enum fall through the switch and do nothing.
    case PartyOperation::PartyWide: PartyWideOperation(*player, static_cast<PartyWide>(sub)); break;
    default: break;
  }
  return CommandResult::YieldTrue;
}

// Registers the party command as 270, beside the move-route (201), tile-change (242) and scroll
// (281) handlers.
void InstallMapEventCommands() {
  SetCommandHandler(201, CommandMoveRoute);
  SetCommandHandler(242, CommandChangeTiles);
  SetCommandHandler(270, CommandParty);
  SetCommandHandler(281, CommandScroll);
}
