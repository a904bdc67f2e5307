// The cue sound of the demonstration: a wave file the user names, or a built-in chime, played on
// the device named in the application's INI file.
#pragma once

#include <KQCommon/KQCommon.h>

#include <memory>
#include <string>

class CueSound {
 public:
  CueSound();
  ~CueSound();
  // Opens the sound device and loads the wave (the chime when `path` is empty). False, with the
  // reason, when the file is missing, unreadable or refused by the library.
  bool Load(const std::string& path, std::string& error);
  // Plays the sound to its end and says what happened.
  std::string Play();
  // The loaded sound, as PCM.
  const CDSoundWave& Wave() const { return *wave_; }

 private:
  std::unique_ptr<CDSoundWave> wave_;
  std::string name_;
};
