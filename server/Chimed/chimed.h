// Chimed, the alarm sound manager. The server posts a SoundMessage on the queue
// "/dovrel_sound" for each new record alarm with an alarm code of 1000-2000; Chimed reads the
// alarm's record, finds its alarm state, and plays the sound file <code + state>.voc or .wav
// of the sound directory through the sound layer. Per alarm code, sound.cfg asks for the
// sound to repeat while the alarm is unacknowledged (mode 1, also the default) or a number of
// times at least an interval apart (mode 2).
//
// Overrides for tests and installations: DOVREL_SOUND_DIR (the sound directory),
// DOVREL_SOUND_QUEUE (the queue name; the server's own queue is "/dovrel_sound"), and the
// sound layer's DOVREL_SOUND_FILE (play into a file instead of the device).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kChimedName = "Chimed";
constexpr const char* kChimedQueueName = "/dovrel_sound";
constexpr const char* kChimedConfigFile = "sound.cfg";
constexpr int kChimedNumericReadSize = 472;  // record bytes read by index
constexpr int kChimedLogicalReadSize = 500;
constexpr int kChimedConfigLineMax = 99;     // characters of a sound.cfg line
constexpr int kChimedModeRepeat = 1;         // while unacknowledged
constexpr int kChimedModeCount = 2;          // a number of plays, an interval apart

// One line of sound.cfg.
struct SoundConfigEntry {
  int code = 0;
  int mode = kChimedModeRepeat;
  int plays = 0;        // mode 2
  int intervalMs = 0;   // mode 2
  std::string dir;
  std::string ext;      // "voc" or "wav": the one the code's own file has
};

// The sound directory: DOVREL_SOUND_DIR, else "/home/<login>/sounds" when the process has a
// login name, else "/usr/Dovrel/sounds".
std::string ChimedSoundDir();

// Reads sound.cfg of the sound directory: lines kept in file order, those not taken skipped.
// *opened (may be null) tells whether the file could be opened.
std::vector<SoundConfigEntry> ReadSoundConfig(const std::string& soundDir, bool* opened);

// The alarm state of a record image (record type 1 or 2) that selects its sound file (alarm
// code + state); -1 when the record has none.
int AlarmSoundState(int recordType, const uint8_t* record, size_t size);

// The program: runs until killed. Returns an exit status when it cannot start. Its one option,
// -m, prints how each sound's channel was set up (monitor mode; off by default, since the
// output goes to the suite's log).
int ChimedMain(int argc, char** argv);
extern int GChimedMonitor;
