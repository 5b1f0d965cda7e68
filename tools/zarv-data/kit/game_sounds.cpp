/*
 * Turns one entry of a game source's sounds into file bytes: a standard MIDI file, a 16-bit WAVE
 * image or an Ogg Vorbis stream. It also adds the listed entries as rows of the system database's
 * sound types. MakeGameSoundFile checks the format, rate and channels, then asks Samples for PCM
 * built from a click, a chirp or a tone list. It checks the loop against the frame count and
 * stores it as Vorbis comments or a WAVE "smpl" chunk. A failure comes back as an empty vector
 * with `error` set.
 */
#include "tools/zarv-data/kit/game_sounds.h"

#include <algorithm>

#include "runtime/sound/sound_manager.h"
#include "tools/zarv-data/kit/sound_tones.h"
#include "tools/zarv-sound/smf_writer.h"
#include "tools/zarv-sound/sound_writer.h"

namespace {

// Frame counts and rates are kept to what a test sound needs, so that a typo cannot ask for gigabytes.
constexpr int32_t kMaxFrames = 48000 * 60;

bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// Uses "click" if present, else "chirp", else "tones". Each checked failure returns an empty
// vector with `error` set, which the caller treats as failure.
std::vector<int16_t> Samples(const JsonValue& sound, int channels, int rate, std::string& error) {
  const double amplitude = JsonInt32(sound["amplitude"], 50) / 100.0;
  if (sound.Has("click")) {
    const JsonValue& click = sound["click"];
    // The default click lasts a hundredth of a second (220 frames at 22050 Hz), and totalFrames
    // defaults to that length. A total of 0 is accepted.
    const int32_t frames = JsonInt32(click["frames"], rate / 100), total = JsonInt32(click["totalFrames"], frames);
    if (!InRange(frames, 1, kMaxFrames) || !InRange(total, 0, kMaxFrames)) {
      error = "a click of an impossible length";
      return {};
    }
    return MakeClick(JsonInt32(click["hz"], 2000), frames, total, channels, rate, amplitude);
  }
  if (sound.Has("chirp")) {
    const JsonValue& chirp = sound["chirp"];
    const int32_t frames = JsonInt32(chirp["frames"], rate / 5);
    if (!InRange(frames, 2, kMaxFrames)) {
      error = "a chirp of an impossible length";
      return {};
    }
    return MakeChirp(JsonInt32(chirp["fromHz"], 500), JsonInt32(chirp["toHz"], 2000), frames, channels, rate,
                     amplitude);
  }
  std::vector<ToneStep> steps;
  int64_t total = 0;
  const int32_t repeat = JsonInt32(sound["repeat"], 1);
  // The steps are expanded `repeat` times, so [[440, 11025], [660, 11025]] with repeat 2 gives
  // four steps of 44100 frames in all.
  for (int32_t r = 0; r < repeat; ++r) {
    for (const JsonValue& step : sound["tones"].items) {
      if (step.items.size() < 2 || !InRange(step.items[1].Int(), 0, kMaxFrames)) {
        error = "a tone step that is not [hz, frames]";
        return {};
      }
      steps.push_back({static_cast<double>(step.items[0].Int()), JsonInt32(step.items[1], 0)});
      total += steps.back().frames;
    }
  }
  // The length is checked only after the expansion. A repeat below 1 adds no steps, so its total
  // is 0 and it fails here too.
  if (total < 1 || total > kMaxFrames || repeat < 1) {
    error = "a sound without tones or longer than a minute";
    return {};
  }
  return MakeTonePattern(steps, channels, rate, amplitude);
}

}  // namespace

std::vector<uint8_t> MakeGameSoundFile(const JsonValue& sound, std::string& error) {
  const std::string format = sound["format"].Text("wave");
  if (format == "midi") {
    std::vector<sound_kit::SmfNote> notes;
    for (const JsonValue& note : sound["notes"].items) {
      // Ticks range from 0 to 16,777,215. Velocity defaults to 100 when the third item is absent.
      if (note.items.size() < 2 || !InRange(note.items[1].Int(), 0, 0x0FFFFFF)) {
        error = "a MIDI note that is not [key, ticks, velocity]";
        return {};
      }
      notes.push_back({static_cast<int>(note.items[0].Int()), static_cast<uint32_t>(note.items[1].Int()),
                       note.items.size() > 2 ? static_cast<int>(note.items[2].Int()) : 100});
    }
    const int32_t division = JsonInt32(sound["division"], 480);
    const int32_t micros = JsonInt32(sound["microsPerQuarter"], 500000);
    // Division stays within 15 bits, since a set top bit in the SMF header marks a timecode
    // division. The tempo must fit the three bytes of the tempo meta event.
    if (notes.empty() || !InRange(division, 1, 0x7FFF) || !InRange(micros, 1, 0xFFFFFF)) {
      error = "a MIDI piece without notes or with an impossible division or tempo";
      return {};
    }
    return sound_kit::MakeMelodySmf(division, static_cast<uint32_t>(micros), JsonInt32(sound["program"], 0), notes);
  }
  if (format != "wave" && format != "vorbis") {
    error = "a sound of an unknown format \"" + format + "\"";
    return {};
  }
  const int32_t rate = JsonInt32(sound["rate"], 22050), channels = JsonInt32(sound["channels"], 2);
  if (!InRange(rate, 8000, 48000) || !InRange(channels, 1, 2)) {
    error = "a sound of an impossible rate or channel count";
    return {};
  }
  const std::vector<int16_t> samples = Samples(sound, channels, rate, error);
  if (samples.empty()) return {};
  // Counts frames per channel: 44100 samples in stereo are 22050 frames.
  const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
  const int64_t loopStart = sound["loopStart"].Int(0), loopLength = sound["loopLength"].Int(0);
  const bool looped = loopLength > 0;
  // The loop must end at or before the sound's end. With 44100 frames, start 22050 and length
  // 22050 pass, while length 22051 fails.
  if (looped && (loopStart < 0 || loopStart + loopLength > frames)) {
    error = "a loop outside the sound";
    return {};
  }
  if (format == "vorbis") {
    std::vector<std::string> comments;
    if (looped) {
      comments.push_back("LOOPSTART=" + std::to_string(loopStart));
      comments.push_back("LOOPLENGTH=" + std::to_string(loopLength));
    }
    std::vector<uint8_t> bytes = sound_kit::EncodeOggVorbis(samples, channels, rate, comments);
    if (bytes.empty()) error = "the Vorbis encoder refused the sound";
    return bytes;
  }
  std::vector<sound_kit::WaveChunk> chunks;
  // Format tag 1 is PCM, here at 16 bits per sample.
  chunks.emplace_back("fmt ", sound_kit::FmtBodyFor(1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16));
  if (looped) {
    chunks.emplace_back("smpl", sound_kit::SmplBody(static_cast<uint32_t>(loopStart),
                                                    static_cast<uint32_t>(loopStart + loopLength)));
  }
  chunks.emplace_back("data", sound_kit::Int16Bytes(samples));
  return sound_kit::WaveImage(chunks);
}

// Each of types 1 to 3 takes the entries whose "list" equals it, in source order, followed by the
// scratch rows. An entry whose list is 0, absent or outside 1 to 3 ends up in no list.
void AddGameSoundLists(DatabaseBuilder& system, const JsonValue& sounds) {
  for (int32_t type = 1; type <= 3; ++type) {
    DatabaseTypeBuilder list = system.Type(type);
    for (const JsonValue& sound : sounds.items) {
      if (JsonInt32(sound["list"], 0) != type) continue;
      list.Row(sound["name"].Text(), {sound["file"].Text(), JsonInt32(sound["volume"], 100),
                                      JsonInt32(sound["tempo"], 100), JsonInt32(sound["loop"], 0)});
    }
    list.Rows(kSoundScratchRows);
  }
}

// Counts only list 1 with format "midi"; a MIDI file listed as BGS or SE does not count.
bool GameSoundsListMidiMusic(const JsonValue& sounds) {
  return std::any_of(sounds.items.begin(), sounds.items.end(), [](const JsonValue& sound) {
    return JsonInt32(sound["list"], 0) == 1 && sound["format"].Text() == "midi";
  });
}
