// Every allocation that loading or storing an attribute record makes, made to fail in turn: each
// run either completes with the right record or image, or ends with CMemoryException (never
// std::bad_alloc, never a text quietly taken as empty), leaks nothing, and the record loads
// whole again afterwards.
#include "alloc_failure.h"
#include "attributes_archive.h"

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

struct Case {
  const char* name;
  UINT codePage;
  // Stores the sample record into ar, or loads a record from ar and stores what it loaded into
  // the image `loaded` (unarmed), so that loaded and expected records compare by their bytes.
  std::function<Bytes()> image;
  std::function<void(CArchive&)> store;
  std::function<void(CArchive&, Bytes& loaded)> load;
};

template <class R>
Case CaseOf(const char* name, UINT codePage, const R& sample) {
  auto holder = std::make_shared<R>(sample);
  return Case{name, codePage, [holder] { return Store(*holder); },
              [holder](CArchive& ar) { ar << *holder; },
              [](CArchive& ar, Bytes& loaded) {
                R record{};
                ar >> record;
                alloc_failure::Paused paused;
                loaded = Store(record);
              }};
}

// A name of whole characters in the code page that fills most of its field.
std::string Repeated(const std::string& piece, size_t bytes) {
  std::string s;
  while (s.size() + piece.size() <= bytes) s += piece;
  return s;
}

std::vector<Case> Cases() {
  KQChannel channel = SampleChannel(10, "");
  std::strcpy(channel.szName, Repeated("\xCB\xCE\xCC\xE5", 200).c_str());  // GBK
  KQColor named{};
  named.nHead = 7;
  named.nKind = 32;
  named.wNumber = 9;
  std::strcpy(named.szName, "caf\xE9 cr\xE8me");  // code page 1252
  KQColor withChannel{};
  withChannel.nKind = 16;
  withChannel.nValueA = 3;
  withChannel.channel = SampleChannel(20, "\xE2\x82\xAC price");  // UTF-8
  KQFaceAttr face{};
  face.color = named;
  face.nFlag = 1;
  KQColorAttr attr{};
  attr.face.color = named;
  attr.around.color = withChannel;
  attr.cube.color = SingleColor(1, 0xFF00FF00);
  attr.shadow.color = named;
  attr.channelA = SampleChannel(30, "A");
  attr.channelB = channel;
  KQFontAttr font{};
  std::strcpy(font.szFaceA, "\xCB\xCE\xCC\xE5");
  std::strcpy(font.szFaceB, "Arial");
  font.nValueA = 48;
  return {
      CaseOf("KQChannel (GBK)", 936, channel),
      CaseOf("KQColor kind 32 (1252)", 1252, named),
      CaseOf("KQColor kind 16 (UTF-8)", 65001, withChannel),
      CaseOf("KQFaceAttr", 1252, face),
      CaseOf("KQColorAttr (GBK)", 936, attr),
      CaseOf("KQFontAttr (GBK)", 936, font),
  };
}

TEST(AttributesAlloc, EveryLoadFailsCleanlyOrCompletes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    CodePageScope codePage(c.codePage);
    const Bytes image = c.image();
    // What an unhindered load gives (a load sets version words; the code page may not hold
    // every character of the sample).
    Bytes expected;
    {
      Bytes copy(image);
      CMemFile file(copy.data(), static_cast<UINT>(copy.size()), 0);
      CArchive ar(&file, CArchive::load);
      c.load(ar, expected);
    }
    uint64_t failures = 0;
    const uint64_t runs = alloc_failure::Sweep([&](uint64_t n) {
      Bytes copy(image);
      CMemFile file(copy.data(), static_cast<UINT>(copy.size()), 0);
      CArchive ar(&file, CArchive::load);
      Bytes loaded;
      const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] { c.load(ar, loaded); });
      if (o.memoryException) {
        ++failures;
        EXPECT_TRUE(o.reached) << "allocation " << n;
      } else {
        EXPECT_EQ(loaded, expected) << "allocation " << n;  // a completed load is whole
      }
    });
    EXPECT_GT(runs, 1u) << "the load allocates nothing: the sweep proves nothing";
    EXPECT_GT(failures, 0u);
    // Loads whole again once memory is back.
    Bytes copy(image);
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()), 0);
    CArchive ar(&file, CArchive::load);
    Bytes loaded;
    c.load(ar, loaded);
    EXPECT_EQ(loaded, expected);
  }
}

// A thread's first text field opens its converter (the C library's allocations among them):
// each run on a thread of its own, with the thread's default code page.
TEST(AttributesAlloc, FirstTextFieldOfAThreadFailsCleanlyOrCompletes) {
  KQColor named{};
  named.nKind = 32;
  std::strcpy(named.szName, "Title \xE9");
  const Bytes image = Store(named);
  Bytes expected;
  std::thread([&] {
    KQColor reference{};
    Load(image, reference);
    expected = Store(reference);
  }).join();
  uint64_t failures = 0;
  alloc_failure::Sweep([&](uint64_t n) {
    bool reached = false;
    std::thread([&] {
      Bytes copy(image);
      CMemFile file(copy.data(), static_cast<UINT>(copy.size()), 0);
      CArchive ar(&file, CArchive::load);
      KQColor loaded{};
      const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] { ar >> loaded; });
      reached = o.reached;
      if (o.memoryException) {
        ++failures;
        EXPECT_TRUE(o.reached) << "allocation " << n;
      } else {
        EXPECT_EQ(Store(loaded), expected) << "allocation " << n;
      }
    }).join();
    return reached;
  });
  EXPECT_GT(failures, 2u) << "opening a converter allocates";
}

TEST(AttributesAlloc, EveryStoreFailsCleanlyOrCompletes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    CodePageScope codePage(c.codePage);
    const Bytes image = c.image();
    alloc_failure::Sweep([&](uint64_t n) {
      CMemFile file;
      Bytes stored;
      const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] {
        CArchive ar(&file, CArchive::store);
        c.store(ar);
        ar.Close();
      });
      if (o.memoryException) {
        EXPECT_TRUE(o.reached) << "allocation " << n;
      } else {
        EXPECT_EQ(Bytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength()), image) << "allocation " << n;
      }
    });
  }
}

}  // namespace
