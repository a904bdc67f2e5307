// Video files of composed frames, lossless, with the frames marked interlaced, top field first.
#pragma once

#include <KQCommon/KQCommon.h>

#include <memory>
#include <string>

// The containers and codecs offered, chosen by the file's extension.
struct VideoFormat {
  const char* extension;  // ".mov"
  const char* container;  // the libavformat muxer
  const char* codec;      // the libavcodec encoder
  const char* description;
};
// The format a file name asks for (its extension, in any case), or null.
const VideoFormat* VideoFormatOf(const std::string& path);
// "'.mov' (QuickTime Animation, 32-bit ARGB) or '.mkv' (FFV1 with alpha)"
std::string VideoFormatsOffered();

// Frame rates offered: the rational a broadcast system expects for each.
struct FrameRate {
  const char* text;  // "29.97"
  int numerator;     // 30000
  int denominator;   // 1001
};
const FrameRate* FrameRateOf(const std::string& text);
std::string FrameRatesOffered();  // "25, 29.97, 50 or 59.94"

// What a video file carries of each composed frame.
enum class VideoPicture {
  kColourAndAlpha,  // the frame itself, alpha included
  kFill,            // its colour, opaque
  kKey,             // its alpha as grey, opaque
};

// One video file being written. It is written beside its name (NAME.partial) and appears under
// its name only on Commit; a writer destroyed before that removes what it wrote.
class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  VideoWriter(VideoWriter&&) noexcept;
  VideoWriter& operator=(VideoWriter&&) noexcept;

  // False, with the reason, when the file cannot be created or the encoder refuses.
  bool Open(const std::string& path, const VideoFormat& format, VideoPicture picture, int width, int height,
            const FrameRate& rate, std::string& error);
  // Encodes the next frame (same size as opened).
  bool Write(const KQBuffer& frame, std::string& error);
  // Drains the encoder and completes the file, still under its partial name.
  bool Finish(std::string& error);
  // Renames the finished file into place.
  bool Commit(std::string& error);
  // Removes the file, partial or committed: for a run whose other outputs failed.
  void Discard();

 private:
  struct State;
  bool Encode(bool draining, std::string& error);
  std::unique_ptr<State> state_;
};
