#include "tools/zarv-data/kit/common_file_dump.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "runtime/data/common_event_file.h"
#include "runtime/data/data_stream.h"
#include "tools/zarv-data/kit/game_dump.h"
#include "tools/zarv-data/kit/kit_files.h"

namespace {

// The runtime reads a whole ".common" file into memory; a file this large is no common-event export.
constexpr uintmax_t kMaxCommonFileBytes = 64u << 20;
// The import sizes the table by the stored count before it reads a record, and a default common event takes
// kilobytes: a crafted count of small records would take gigabytes. Real exports hold a few common events.
constexpr int32_t kMaxImportedCommonEvents = 20000;

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
                              (static_cast<uint32_t>(bytes[at + 2]) << 16) |
                              (static_cast<uint32_t>(bytes[at + 3]) << 24));
}

// Why the reader refused a file whose magic is right: its count, or the first record it cannot read.
std::string DamageReason(const std::vector<uint8_t>& bytes, int32_t count) {
  if (count < 0) return "its common-event count " + std::to_string(count) + " is negative";
  Game_DataStream& stream = GameDataStream;
  stream.Fill(bytes);
  stream.Skip(8);
  if (!stream.CountFits(count, kMinCommonEventBytes)) {
    stream.Release();
    return "its common-event count " + std::to_string(count) + " does not fit in its " +
           std::to_string(bytes.size()) + " bytes";
  }
  std::string reason = "it could not be read";
  for (int32_t i = 0; i < count; ++i) {
    const int32_t start = stream.position;
    Game_CommonEvent record;
    if (!ReadCommonEvent(record)) {
      reason = "common event " + std::to_string(i) + " of " + std::to_string(count) + " (at byte " +
               std::to_string(start) + ") is damaged";
      break;
    }
  }
  stream.Release();
  return reason;
}

}  // namespace

int RunDumpCommonCommand(const std::string& path, int32_t firstIndex) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadInspectedFile(path, kMaxCommonFileBytes, bytes, error)) {
    std::fprintf(stderr, "zarv-data: %s\n", error.c_str());
    return 1;
  }
  if (bytes.size() < 8) {
    std::fprintf(stderr, "zarv-data: %s has %zu bytes, fewer than the 8 of a \".common\" file's magic and count\n",
                 path.c_str(), bytes.size());
    return 1;
  }
  const int32_t magic = Int32At(bytes, 0);
  if (magic != kCommonFileMagicCodePage && magic != kCommonFileMagicUtf8) {
    std::fprintf(stderr,
                 "zarv-data: %s is no \".common\" file: its magic is 0x%08X, not 0x%08X (texts in the game's "
                 "character set) or 0x%08X (texts in UTF-8)\n",
                 path.c_str(), static_cast<unsigned>(magic), static_cast<unsigned>(kCommonFileMagicCodePage),
                 static_cast<unsigned>(kCommonFileMagicUtf8));
    return 1;
  }
  const int32_t count = Int32At(bytes, 4);
  if (count > kMaxImportedCommonEvents) {
    std::fprintf(stderr, "zarv-data: %s holds %d common events by its count, more than the %d this command imports\n",
                 path.c_str(), count, kMaxImportedCommonEvents);
    return 1;
  }

  // The import goes into the runtime's own table: keep the caller's and give it back afterwards.
  std::vector<Game_CommonEvent> callersTable = std::exchange(CommonEventTable, {});
  GameDataStream.Fill(bytes);
  const int imported = ParseCommonFile(firstIndex);
  const bool fileIsUtf8 = GameDataStream.isUtf8;
  std::string listing;
  if (imported >= 0) {
    listing = std::string("common file: magic ") +
              (fileIsUtf8 ? "0x030C386D, texts in UTF-8" : "0x030C386C, texts in the game's character set") +
              "\nimported " + std::to_string(imported) + " common events from index " + std::to_string(firstIndex) +
              ", table of " + std::to_string(CommonEventTable.size()) + "\n";
    for (int32_t i = 0; i < imported; ++i) {
      listing += DumpCommonEvent(CommonEventTable[static_cast<size_t>(firstIndex + i)], fileIsUtf8);
    }
  }
  CommonEventTable = std::move(callersTable);
  if (imported < 0) {
    std::fprintf(stderr, "zarv-data: %s cannot be imported: %s\n", path.c_str(), DamageReason(bytes, count).c_str());
    return 1;
  }
  std::fputs(listing.c_str(), stdout);
  return 0;
}
