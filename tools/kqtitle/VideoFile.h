// Video files of composed frames with alpha, described the way editors and playout servers read
// them: exact frame times, scan (progressive or interlaced top field first), BT.709 colour, square
// pixels, a start timecode and an optional stereo 48 kHz sound track. Every file is encoded on a
// thread of its own while the program composes the next frames.
#pragma once

#include <KQCommon/KQCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The containers and codecs offered, chosen by the file's extension and --codec.
struct VideoFormat {
  const char* extension;    // ".mov"
  const char* codec;        // the name --codec takes, "qtrle"; the extension's first entry is its default
  const char* container;    // the libavformat muxer
  const char* encoder;      // the libavcodec encoder
  const char* description;  // "QuickTime Animation, 32-bit ARGB"
};
// The format a file name (its extension, in any case) and a codec name (empty: the extension's
// default) ask for; null, with the reason, when the pair is not offered.
const VideoFormat* VideoFormatOf(const std::string& path, const std::string& codec, std::string& error);
// "'.mov' (QuickTime Animation, 32-bit ARGB; --codec ffv1: ...) or '.mkv' (...)", for the help.
std::string VideoFormatsOffered();

// Frame rates offered: the rational a broadcast system expects for each.
struct FrameRate {
  const char* text;  // "29.97"
  int numerator;     // 30000
  int denominator;   // 1001
};
const FrameRate* FrameRateOf(const std::string& text);
std::string FrameRatesOffered();  // "25, 29.97, 50 or 59.94"
// False, with the reason, when the container cannot give every frame its exact time at `rate`.
bool HoldsRateExactly(const VideoFormat& format, const FrameRate& rate, std::string& error);
// Frames (PCM samples at 48 kHz) from the start to the start of frame `frame`, rounded down.
int64_t SamplesBefore(int64_t frame, const FrameRate& rate);

// A start timecode HH:MM:SS:FF as the file writes it at `rate`: drop-frame (HH:MM:SS;FF) at 29.97
// and 59.94. Empty, with the reason, when the text is no timecode or names a frame that the
// rate's count skips.
std::string TimecodeAt(const std::string& text, const FrameRate& rate, std::string& error);

// What a video file carries of each composed frame.
enum class VideoPicture {
  kColourAndAlpha,  // the frame itself, straight (unpremultiplied) alpha
  kFill,            // its colour as composed, opaque: the unshaped fill
  kShapedFill,      // its colour multiplied by its alpha, opaque: the shaped fill
  kKey,             // its alpha as grey, opaque
};

// One composed frame as the writers share it: its pixels row after row.
struct Picture {
  int width = 0, height = 0;
  std::vector<DWORD> words;
};
using SharedPicture = std::shared_ptr<const Picture>;
SharedPicture PictureOf(const KQBuffer& frame);

struct VideoSettings {
  const VideoFormat* format = nullptr;
  const FrameRate* rate = nullptr;
  bool interlaced = true;                       // top field first; otherwise progressive
  std::string timecode;                         // as TimecodeAt gives it, or empty
  const std::vector<int16_t>* sound = nullptr;  // stereo 48 kHz, interleaved, the whole length; or none
  int files = 1;                                // files written at once, sharing the processor's cores
};

// One video file being written. It is written under a name of its own beside its name
// (NAME.<process>.<random>.partial, created exclusively) and appears under its name only on
// Commit; a writer destroyed before that removes what it wrote.
class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  VideoWriter(VideoWriter&&) noexcept;
  VideoWriter& operator=(VideoWriter&&) noexcept;

  // False, with the reason, when the file cannot be created or the encoder refuses.
  bool Open(const std::string& path, VideoPicture picture, int width, int height, const VideoSettings& settings,
            std::string& error);
  // Hands the next frame (same size as opened) to the writer's thread; waits while its queue is
  // full (a frame for each of its encoders and one more).
  // False, with the reason, once an earlier frame failed.
  bool Write(SharedPicture frame, std::string& error);
  // Encodes what is queued, drains the encoder and completes the file, still under its partial name.
  bool Finish(std::string& error);
  // Renames the finished file into place.
  bool Commit(std::string& error);
  // Removes the file, partial or committed: for a run whose other outputs failed.
  void Discard();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
