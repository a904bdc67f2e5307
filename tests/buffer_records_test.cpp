// Records a host filled in with rows the library cannot address (pitch below width, negative
// sizes, rows past the end of the address space) are refused by every operation that takes a
// buffer, in every role: nothing is written (guard words after the rows included), a result of
// 0 where there is one, and ERROR_INVALID_PARAMETER. Records with room between width and pitch
// are drawn as before.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGuardWords = 64;
constexpr DWORD kPattern = 0x8040C0A0u;

// A record over memory of exactly pitch x height pixels followed by guard words.
struct Record {
  std::vector<DWORD> memory;
  KQBuffer record;
  Record(int width, int height, int pitch) {
    const int64_t rows = pitch > 0 && height > 0 ? int64_t{pitch} * height : 0;
    memory.assign(static_cast<size_t>(rows + kGuardWords), 0);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = kPattern + static_cast<DWORD>(i) * 77u;
    record.m_nWidth = width;
    record.m_nHeight = height;
    record.m_nPitch = pitch;
    record.m_pBits = memory.data();
  }
};

// A record whose pitch x height cannot be addressed; its pixel pointer points at a few words that
// must stay as they are.
struct Unaddressable {
  std::vector<DWORD> memory = std::vector<DWORD>(kGuardWords, kPattern);
  KQBuffer record;
  Unaddressable(int width, int height, int pitch, DWORD* bits = nullptr) {
    record.m_nWidth = width;
    record.m_nHeight = height;
    record.m_nPitch = pitch;
    record.m_pBits = bits ? bits : memory.data();
  }
};

class Probe : public CKQBuffer {
 public:
  explicit Probe(KQBuffer* record) : CKQBuffer(record) {}
  using CKQBuffer::_BitBltWithBk;
  using CKQBuffer::_BitBltWithoutLock;
};

// Every operation that takes a buffer: destination, source and background, in that order; the
// result, or 0 for the operations that return nothing. The device outputs and the guard's copy
// (which reallocates the destination) are only called with refused records.
struct Operation {
  const char* name;
  bool usesSource, usesBackground;
  std::function<int(Probe&, KQBuffer*, KQBuffer*)> run;
  bool onlyRefused = false;
};

const RECT kPart{1, 1, 9, 7};
POINT kAt{2, 1};

const Operation kOperations[] = {
    {"BitBlt copy", true, false,
     [](Probe& d, KQBuffer* s, KQBuffer*) {
       return d.BitBlt(0, 0, s, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);
     }},
    {"BitBlt at a point, mix", true, false,
     [](Probe& d, KQBuffer* s, KQBuffer*) {
       return d.BitBlt(&kAt, s, nullptr, BLT_MIX, 128, nullptr, FIELD_ODD);
     }},
    {"BitBltOrig mix-not", true, false,
     [](Probe& d, KQBuffer* s, KQBuffer*) {
       return d.BitBltOrig(1, 0, s, 0, 0, -1, -1, BLT_MIX_NOT, 255, nullptr, FIELD_BOTH);
     }},
    {"_BitBltWithoutLock mix", true, false,
     [](Probe& d, KQBuffer* s, KQBuffer*) {
       return d._BitBltWithoutLock(0, 0, s, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_EVEN);
     }},
    {"StretchBlt enlarging mix", true, false,
     [](Probe& d, KQBuffer* s, KQBuffer*) {
       return d.StretchBlt(0, 0, 24, 12, s, 0, 0, 5, 3, BLT_MIX, 255, nullptr, FIELD_BOTH);
     }},
    {"StretchBlt same size copy", true, false,
     [](Probe& d, KQBuffer* s, KQBuffer*) {
       return d.StretchBlt(0, 0, 4, 4, s, 0, 0, 4, 4, BLT_COPY, 255, nullptr, FIELD_BOTH);
     }},
    {"StretchBltForField copy", true, false,
     [](Probe& d, KQBuffer* s, KQBuffer*) {
       return d.StretchBltForField(0, 0, 16, 8, s, 0, 0, -1, -1, BLT_COPY, 90, nullptr, FIELD_ODD);
     }},
    {"BitBltWithBk mix, writing back", true, true,
     [](Probe& d, KQBuffer* s, KQBuffer* b) {
       return d.BitBltWithBk(0, 0, s, b, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_BOTH, 1);
     }},
    {"_BitBltWithBk copy", true, true,
     [](Probe& d, KQBuffer* s, KQBuffer* b) {
       return d._BitBltWithBk(0, 0, s, b, 0, 0, -1, -1, BLT_COPY, 40, nullptr, FIELD_BOTH, 0);
     }},
    {"StretchBltWithBk mix-not, writing back", true, true,
     [](Probe& d, KQBuffer* s, KQBuffer* b) {
       return d.StretchBltWithBk(0, 0, 24, 12, s, b, 0, 0, 5, 3, BLT_MIX_NOT, 255, nullptr,
                                 FIELD_BOTH, 1);
     }},
    {"ClearAll", false, false,
     [](Probe& d, KQBuffer*, KQBuffer*) {
       d.ClearAll(0xFF112233u, nullptr, FIELD_BOTH);
       return 0;
     }},
    {"ClearAll of a field", false, false,
     [](Probe& d, KQBuffer*, KQBuffer*) {
       d.ClearAll(0xFF112233u, &kPart, FIELD_EVEN);
       return 0;
     }},
    {"ColorBar", false, false,
     [](Probe& d, KQBuffer*, KQBuffer*) {
       d.ColorBar(nullptr);
       return 0;
     }},
    {"MixColor copy", false, false,
     [](Probe& d, KQBuffer*, KQBuffer*) {
       d.MixColor(0x80FFFFFFu, nullptr, BLT_COPY, FIELD_BOTH);
       return 0;
     }},
    {"MixColor mix", false, false,
     [](Probe& d, KQBuffer*, KQBuffer*) {
       d.MixColor(0x80FFFFFFu, &kPart, BLT_MIX, FIELD_BOTH);
       return 0;
     }},
    {"MixColor mix-not", false, false,
     [](Probe& d, KQBuffer*, KQBuffer*) {
       d.MixColor(0x80FFFFFFu, nullptr, BLT_MIX_NOT, FIELD_ODD);
       return 0;
     }},
    // The device is never reached for a refused record.
    {"BitBltToDC", false, false,
     [](Probe& d, KQBuffer*, KQBuffer*) { return d.BitBltToDC(nullptr, nullptr, nullptr); }, true},
    {"StretchBltToDC", false, false,
     [](Probe& d, KQBuffer*, KQBuffer*) {
       const RECT to{0, 0, 40, 30};
       return d.StretchBltToDC(nullptr, &to, nullptr, SRCCOPY);
     },
     true},
    {"locked buffer copy", true, false,
     [](Probe& d, KQBuffer* s, KQBuffer*) {
       KQCSLockedBuffer guard(&d, nullptr, 0);
       guard = *s;
       return 0;
     },
     true},
};

struct BadRecord {
  const char* name;
  std::function<KQBuffer*(std::vector<std::function<bool()>>& unchanged)> make;
};

// Memory a refused call must leave as it was.
std::function<bool()> Unchanged(const std::vector<DWORD>& memory) {
  return [&memory, copy = memory] { return memory == copy; };
}

template <class R, class... A>
KQBuffer* Keep(std::vector<std::unique_ptr<R>>& keep, std::vector<std::function<bool()>>& unchanged,
               A... args) {
  keep.push_back(std::make_unique<R>(args...));
  unchanged.push_back(Unchanged(keep.back()->memory));
  return &keep.back()->record;
}

std::vector<std::unique_ptr<Record>> g_records;
std::vector<std::unique_ptr<Unaddressable>> g_unaddressable;

// The top of the address space: rows from here run past its end.
DWORD* const kNearTheEnd = reinterpret_cast<DWORD*>(~uintptr_t{0} & ~uintptr_t{63});

const BadRecord kBadRecords[] = {
    {"pitch below width",
     [](auto& u) { return Keep(g_records, u, 16, 8, 12); }},
    {"pitch 1, width 16",
     [](auto& u) { return Keep(g_records, u, 16, 8, 1); }},
    {"negative pitch", [](auto& u) { return Keep(g_unaddressable, u, 16, 8, -16); }},
    {"negative width", [](auto& u) { return Keep(g_unaddressable, u, -4, 8, 16); }},
    {"negative height", [](auto& u) { return Keep(g_unaddressable, u, 16, -8, 16); }},
    {"pitch x height beyond a pointer difference",
     [](auto& u) { return Keep(g_unaddressable, u, INT_MAX, INT_MAX, INT_MAX); }},
    {"rows past the end of the address space",
     [](auto& u) { return Keep(g_unaddressable, u, 16, 8, 16, kNearTheEnd); }},
};

enum class Role { kDestination, kSource, kBackground };

TEST(BufferRecords, RefusedInEveryRoleOfEveryOperation) {
  InitColorMixTable();
  for (const Operation& op : kOperations)
    for (const BadRecord& bad : kBadRecords)
      for (Role role : {Role::kDestination, Role::kSource, Role::kBackground}) {
        if (role == Role::kSource && !op.usesSource) continue;
        if (role == Role::kBackground && !op.usesBackground) continue;
        std::vector<std::function<bool()>> unchanged;
        KQBuffer* refused = bad.make(unchanged);
        KQBuffer* dest =
            role == Role::kDestination ? refused : Keep(g_records, unchanged, 16, 8, 16);
        KQBuffer* source = role == Role::kSource ? refused : Keep(g_records, unchanged, 5, 4, 5);
        KQBuffer* background =
            role == Role::kBackground ? refused : Keep(g_records, unchanged, 24, 12, 24);
        const std::string what = std::string(op.name) + ", " + bad.name + " as the " +
                                 (role == Role::kDestination ? "destination"
                                  : role == Role::kSource    ? "source"
                                                             : "background");
        Probe probe(dest);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(op.run(probe, source, background), 0) << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << what;
        for (size_t i = 0; i < unchanged.size(); ++i)
          EXPECT_TRUE(unchanged[i]()) << what << ": block " << i;
        EXPECT_EQ(probe.m_pScaleX, nullptr) << what;
        EXPECT_EQ(probe.m_nScaleXSize, 0) << what;
        g_records.clear();
        g_unaddressable.clear();
      }
}

// Width 12 in rows of 16 pixels, an empty record of width 0: drawn (or left alone) as always,
// with the last error untouched and nothing written past the rows.
TEST(BufferRecords, RoomBetweenWidthAndPitchIsNoFault) {
  InitColorMixTable();
  for (const Operation& op : kOperations) {
    if (op.onlyRefused) continue;
    Record dest(12, 8, 16), source(5, 4, 8), background(24, 12, 30);
    const std::vector<DWORD> guardBefore(dest.memory.end() - kGuardWords, dest.memory.end());
    Probe probe(&dest.record);
    SetLastError(ERROR_SUCCESS);
    op.run(probe, &source.record, &background.record);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << op.name;
    EXPECT_EQ(std::vector<DWORD>(dest.memory.end() - kGuardWords, dest.memory.end()), guardBefore)
        << op.name;
  }
  Record none(0, 0, 0);
  Probe empty(&none.record);
  SetLastError(ERROR_SUCCESS);
  empty.ClearAll(1, nullptr, FIELD_BOTH);
  EXPECT_EQ(empty.BitBlt(0, 0, &none.record, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH), 0);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

}  // namespace
