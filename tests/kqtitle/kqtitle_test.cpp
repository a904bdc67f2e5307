// Runs the demonstration program and compares what it writes with the library's own compositing
// of the same layers; checks that every bad input is refused with a message and leaves nothing.
#include "Png.h"
#include "Title.h"
#include "kqtitle_run.h"

#include <KQCommon/KQCommon.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes a small PNG of the given depth and colour type, for the refusal cases.
void WritePng(const std::string& path, int depth, int colourType) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 4, 4, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::array<png_byte, 4 * 4 * 8> row{};
  for (int y = 0; y < 4; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

// Writes an 8 x 8 RGBA picture of varied translucent pixels, Adam7-interlaced on request.
void WritePicture(const std::string& path, bool interlaced) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 8, 8, 8, PNG_COLOR_TYPE_RGB_ALPHA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::array<png_byte, 8 * 8 * 4> pixels{};
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<png_byte>(i * 37 + 11);
  std::array<png_bytep, 8> rows{};
  for (size_t y = 0; y < 8; ++y) rows[y] = pixels.data() + y * 8 * 4;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(KqTitle, DefaultFrameMatchesTheLibrarysCompositing) {
  const ProgramRun run = RunProgram("--no-sound --out " + Path("out"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(Path("out") + "/title.png"), std::string::npos) << run.output;
  ASSERT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 1);

  CKQBuffer written;
  std::string error;
  ASSERT_TRUE(LoadPng(Path("out/title.png"), written, error)) << error;
  ASSERT_EQ(written.m_nWidth, 1920);
  ASSERT_EQ(written.m_nHeight, 1080);

  TitleLayers layers;
  ASSERT_TRUE(BuildLayers({}, layers, error)) << error;
  const KQBuffer& bars = layers.background;
  std::map<std::string, BuiltLayer*> named;
  for (BuiltLayer& layer : layers.layers) {
    named[layer.name] = &layer;
    // Every layer lies inside the graphics-safe area.
    const RECT& at = layer.place;
    EXPECT_TRUE(at.left >= kGraphicsSafe.left && at.top >= kGraphicsSafe.top && at.right <= kGraphicsSafe.right &&
                at.bottom <= kGraphicsSafe.bottom)
        << layer.name << " at " << at.left << "," << at.top << "-" << at.right << "," << at.bottom;
  }
  for (const char* name : {"band", "title", "subtitle", "logo", "tag"}) ASSERT_TRUE(named.count(name)) << name;
  const auto at = [&](const char* name, int x, int y) {
    const BuiltLayer& layer = *named[name];
    return Pixel(layer.pixels, x - layer.place.left, y - layer.place.top);
  };

  // Outside every layer: the colour bars as drawn (white, then 75 % red in the sixth bar).
  EXPECT_EQ(Pixel(written, 20, 500), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(written, 1300, 500), 0xFFBF0000u);

  // The band beyond its text, on an even and an odd line: the box blended over the bars.
  const RECT band = named["band"]->place;
  for (int y : {band.top + 12, band.top + 13}) {
    const int x = band.right - 20;
    DWORD expected = Pixel(bars, x, y);
    const DWORD top = at("band", x, y);
    MMX_ColorMixBuf(&expected, &top, 1);
    EXPECT_EQ(Pixel(written, x, y), expected) << "line " << y;
    EXPECT_NE(expected, Pixel(bars, x, y));
  }

  // Inside a letter of the title: the type over the band over the bars.
  const BuiltLayer& title = *named["title"];
  int letters = 0;
  for (int y = title.place.top; y < title.place.bottom; y += 7)
    for (int x = title.place.left; x < title.place.right; x += 5) {
      const DWORD type = at("title", x, y);
      if (type >> 24 != 0xFF) continue;
      DWORD expected = Pixel(bars, x, y);
      const DWORD box = at("band", x, y);
      MMX_ColorMixBuf(&expected, &box, 1);
      MMX_ColorMixBuf(&expected, &type, 1);
      EXPECT_EQ(Pixel(written, x, y), expected) << x << "," << y;
      ++letters;
    }
  EXPECT_GT(letters, 50);

  // The logo: the library's stretch of the same logo over the same bars.
  BuiltLayer& logo = *named["logo"];
  CKQBuffer reference(1920, 1080);
  reference.BitBlt(0, 0, &layers.background, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);
  reference.StretchBlt(logo.place.left, logo.place.top, logo.place.right, logo.place.bottom, &logo.pixels, 0, 0, -1,
                       -1, BLT_MIX, 255, nullptr, FIELD_BOTH);
  const int cx = (logo.place.left + logo.place.right) / 2, cy = (logo.place.top + logo.place.bottom) / 2;
  for (auto [x, y] : {std::pair{cx, cy}, std::pair{logo.place.left + 3, cy}, std::pair{cx, logo.place.top + 12}})
    EXPECT_EQ(Pixel(written, x, y), Pixel(reference, x, y)) << x << "," << y;
  const DWORD disc = Pixel(written, cx, logo.place.top + 30);  // inside the red disc: opaque and red
  EXPECT_EQ(disc >> 24, 0xFFu);
  EXPECT_GT((disc >> 16) & 0xFF, 0xB0u);
  EXPECT_LT((disc >> 8) & 0xFF, 0x40u);

  // The tag, built up through the background buffer: the tag laid over the bars, its dot red.
  const BuiltLayer& tag = *named["tag"];
  const int tx = tag.place.right - 8, ty = (tag.place.top + tag.place.bottom) / 2;
  DWORD tagOverBars = Pixel(bars, tx, ty);
  const DWORD tagPixel = at("tag", tx, ty);
  MMX_ColorMixBuf(&tagOverBars, &tagPixel, 1);
  EXPECT_EQ(Pixel(written, tx, ty), tagOverBars);
  EXPECT_EQ(Pixel(written, tag.dotAt.x + tag.dot.m_nWidth / 2, tag.dotAt.y + tag.dot.m_nHeight / 2), 0xFFFF2020u);
}

TEST_F(KqTitle, FadeInSequenceWritesEveryFrameWithProgress) {
  const ProgramRun run = RunProgram("--no-sound --frames 3 --out " + Path("seq"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("frame 3/3"), std::string::npos) << run.output;
  for (const char* name : {"frame-0001.png", "frame-0002.png", "frame-0003.png"})
    EXPECT_TRUE(fs::exists(Path("seq/") + name)) << name;

  // The first frame shows the lower third faintly, its even field fainter than its odd one.
  CKQBuffer first, last;
  std::string error;
  ASSERT_TRUE(LoadPng(Path("seq/frame-0001.png"), first, error));
  ASSERT_TRUE(LoadPng(Path("seq/frame-0003.png"), last, error));
  const FieldFades fades = FadesOfFrame(0, 3);
  EXPECT_LT(fades.even, fades.odd);
  TitleLayers layers;
  ASSERT_TRUE(BuildLayers({}, layers, error)) << error;
  const RECT band = layers.layers.front().place;
  const int x = band.right - 20, y = band.top + 12;
  EXPECT_NE(Pixel(first, x, y), Pixel(last, x, y));
  EXPECT_NE(Pixel(first, x, y), Pixel(first, x, y + 1));
}

TEST_F(KqTitle, EachLayerFadesInOverItsOwnPartOfTheSequence) {
  // The default title comes in over [0.25, 0.8] of the fade-in, its band over [0, 0.5].
  TitleLayers layers, untitled;
  std::string error;
  ASSERT_TRUE(BuildLayers({}, layers, error)) << error;
  ASSERT_TRUE(BuildLayers({}, untitled, error)) << error;
  untitled.layers.remove_if([](const BuiltLayer& layer) { return layer.name == "title"; });
  ASSERT_EQ(untitled.layers.size() + 1, layers.layers.size());
  const RECT band = layers.layers.front().place;
  const auto frame = [&](TitleLayers& title, int index) {
    CKQBuffer composed(kFrameWidth, kFrameHeight), program(kFrameWidth, kFrameHeight);
    ComposeFrame(title, FadesOfFrame(index, 10), composed, program);
    return std::vector<DWORD>(program.m_pBits, program.m_pBits + kFrameWidth * kFrameHeight);
  };
  const std::vector<DWORD> first = frame(layers, 0);
  EXPECT_TRUE(first == frame(untitled, 0)) << "the title is not in yet";
  EXPECT_NE(first[(band.top + 12) * kFrameWidth + band.right - 20],
            Pixel(layers.background, band.right - 20, band.top + 12)) << "the band is coming in";
  EXPECT_FALSE(frame(layers, 9) == frame(untitled, 9)) << "the title is in";
}

TEST_F(KqTitle, BadInputIsRefusedAndNothingIsWritten) {
  WritePng(Path("deep.png"), 16, PNG_COLOR_TYPE_RGB_ALPHA);
  WritePng(Path("grey.png"), 8, PNG_COLOR_TYPE_GRAY);
  std::ofstream(Path("text.png")) << "not a picture";
  WritePicture(Path("cut.png"), false);
  fs::resize_file(Path("cut.png"), 60);  // ends inside the picture data
  WritePicture(Path("garbled.png"), false);
  {
    std::fstream garbled(Path("garbled.png"), std::ios::binary | std::ios::in | std::ios::out);
    garbled.seekp(45);
    garbled.put('\xA5');  // inside the compressed picture data
  }
  const std::string noise("RIFF\x14\0\0\0WAVEjunk\x04\0\0\0abcd", 24);  // no format chunk
  std::ofstream(Path("noise.wav"), std::ios::binary) << noise;
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"--background " + Path("missing.png"), Path("missing.png") + ": No such file or directory"},
      {"--background " + Path("deep.png"), Path("deep.png") + ": not an 8-bit RGB or RGBA PNG"},
      {"--lower-third " + Path("grey.png"), Path("grey.png") + ": not an 8-bit RGB or RGBA PNG"},
      {"--background " + Path("text.png"), Path("text.png") + ": not a PNG file"},
      {"--lower-third " + Path("cut.png"), Path("cut.png") + ": damaged PNG data"},
      {"--background " + Path("garbled.png"), Path("garbled.png") + ": damaged PNG data"},
      {"--sound " + Path("missing.wav"), Path("missing.wav") + ": No such file or directory"},
      {"--sound " + Path("noise.wav"), Path("noise.wav") + ": the library refuses this wave file"},
      {"--title \"$(printf 'caf\\351')\"", "layer 'title': the text is not UTF-8"},  // Latin-1, not UTF-8
      {"--title-file " + Path("missing.toml"), Path("missing.toml") + ": No such file or directory"},
      {"--frames 0", "--frames: '0' is not a number from 1 to 1000"},
      {"--bogus", "unknown option"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.args + " --out " + Path("out"));
    EXPECT_NE(run.status, 0) << c.args;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_FALSE(fs::exists(Path("out"))) << c.args;
  }
}

TEST_F(KqTitle, InterlacedPictureGivesTheSameFrameWithoutWarnings) {
  WritePicture(Path("flat.png"), false);
  WritePicture(Path("interlaced.png"), true);
  const ProgramRun flat = RunProgram("--no-sound --lower-third " + Path("flat.png") + " --out " + Path("flat"));
  const ProgramRun interlaced =
      RunProgram("--no-sound --lower-third " + Path("interlaced.png") + " --out " + Path("interlaced"));
  ASSERT_EQ(flat.status, 0) << flat.output;
  ASSERT_EQ(interlaced.status, 0) << interlaced.output;
  EXPECT_EQ(interlaced.output.find("libpng"), std::string::npos) << interlaced.output;
  EXPECT_EQ(FileBytes(Path("interlaced/title.png")), FileBytes(Path("flat/title.png")));
}

TEST_F(KqTitle, HelpDescribesEveryOption) {
  const ProgramRun run = RunProgram("--help");
  EXPECT_EQ(run.status, 0);
  for (const char* option : {"--title-file", "--title", "--subtitle", "--font", "--lang"})
    EXPECT_NE(run.output.find(option), std::string::npos) << option;
  for (const char* option : {"--out", "--frames", "--background", "--lower-third", "--sound", "--no-sound", "--show",
                             "--transparent", "--video", "--rate", "--key-fill", ".mov", ".mkv", "29.97", "59.94", "--codec",
                             "prores", "--progressive", "--shaped-fill", "--timecode", "--with-sound", "--silent-audio"})
    EXPECT_NE(run.output.find(option), std::string::npos) << option;
}
