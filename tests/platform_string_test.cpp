// CString, the allocator, the exceptions and the arrays of the class-library services.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <string>

TEST(CString, Construction) {
  // The cast picks the constructor for char text; a bare nullptr could match more than one.
  EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_STREQ(CString("abc").GetString(), "abc");
  EXPECT_EQ(CString("abcdef", 3), "abc");
  EXPECT_TRUE(CString(static_cast<const char*>(nullptr), 0).IsEmpty());
  // A null pointer is accepted with a count of 0 only, since there is nothing to read then.
  EXPECT_THROW(CString(static_cast<const char*>(nullptr), 1), CInvalidArgException);
  EXPECT_THROW(CString("abc", -1), CInvalidArgException);
  const WCHAR units[] = {'H', 'i', 0x4E2D};
  EXPECT_THROW(CString(units, -1), CInvalidArgException);
  EXPECT_THROW(CString(static_cast<const WCHAR*>(nullptr), 2), CInvalidArgException);

  // The conversion from WCHAR follows the thread's code page, so the old one is kept and put back
  // for the tests that follow.
  const UINT previous = KQSetThreadCodePage(1252);
  EXPECT_EQ(CString(units, 2), "Hi");
  EXPECT_EQ(CString(units, 3), "Hi?");  // not in code page 1252
  KQSetThreadCodePage(936);
  // The same unit takes two bytes in code page 936, so the length in bytes depends on the code
  // page as well as on the number of units.
  EXPECT_EQ(CString(units, 3), "Hi\xD6\xD0");
  KQSetThreadCodePage(previous);
}

TEST(CString, ValueSemanticsAndConcatenation) {
  CString a("one");
  CString b = a;
  b += "two";
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b, "onetwo");
  // The source is the string's own buffer, which growth may move, so the old text must stay
  // readable until it has been copied.
  b += b;  // appending itself
  EXPECT_EQ(b, "onetwoonetwo");
  // The source overlaps the target: the text from index 3 on moves to the front of the same
  // string.
  b = b.GetString() + 3;  // assigning a text inside itself
  EXPECT_EQ(b, "twoonetwo");
  EXPECT_EQ(a + '-' + "x" + CString("y"), "one-xy");
  EXPECT_EQ('<' + a, "<one");
  EXPECT_EQ("pre" + a, "preone");
  CString moved = std::move(b);
  EXPECT_EQ(moved, "twoonetwo");
  EXPECT_TRUE(a != "two");
  // A null pointer compares equal to an empty string.
  EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
  EXPECT_EQ(CString("Abc").CompareNoCase("aBC"), 0);
  EXPECT_LT(CString("abc").Compare("abd"), 0);
}

TEST(CString, IndexedAccess) {
  CString s("abc");
  EXPECT_EQ(s[0], 'a');
  // Reading the index equal to the length is allowed, but SetAt refuses it below, because writing
  // there would overwrite the terminator.
  EXPECT_EQ(s.GetAt(3), '\0');  // the terminator
  EXPECT_THROW(s.GetAt(4), CInvalidArgException);
  EXPECT_THROW(s.GetAt(-1), CInvalidArgException);
  s.SetAt(1, 'X');
  EXPECT_EQ(s, "aXc");
  EXPECT_THROW(s.SetAt(3, 'y'), CInvalidArgException);
}

TEST(CString, Searches) {
  // Seven characters: the backslashes are at 1 and 3, and "c.d" starts at 4.
  const CString s("a\\b\\c.d");
  // A start outside the text gives -1 instead of an exception, for negative starts too. A start
  // equal to the length is still valid, which is why the empty text is found at 7.
  struct Case { int got, want; };
  const Case cases[] = {
      {s.Find('\\'), 1},        {s.Find('\\', 2), 3},     {s.Find('\\', 4), -1},
      {s.Find('a', 7), -1},     {s.Find('a', 100), -1},   {s.Find('a', -1), -1},
      {s.Find("b\\"), 2},       {s.Find("c.d", 4), 4},    {s.Find("c.d", 5), -1},   {s.Find("", 7), 7},
      {s.Find("x", 8), -1},     {s.Find(static_cast<const char*>(nullptr)), -1},
      {s.ReverseFind('\\'), 3}, {s.ReverseFind('z'), -1}, {CString().ReverseFind('a'), -1},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

TEST(CString, PartsByCount) {
  // Counts and starts past the end are clipped to the text; negative ones are refused with an
  // exception.
  const CString s("abcdef");
  EXPECT_EQ(s.Left(2), "ab");
  EXPECT_EQ(s.Left(0), "");
  EXPECT_EQ(s.Left(100), "abcdef");
  EXPECT_EQ(s.Right(2), "ef");
  EXPECT_EQ(s.Right(100), "abcdef");
  EXPECT_EQ(s.Mid(4), "ef");
  EXPECT_EQ(s.Mid(6), "");
  EXPECT_EQ(s.Mid(9), "");
  EXPECT_EQ(s.Mid(1, 2), "bc");
  EXPECT_EQ(s.Mid(4, 100), "ef");
  EXPECT_EQ(s.Mid(8, 1), "");
  EXPECT_THROW(s.Left(-1), CInvalidArgException);
  EXPECT_THROW(s.Right(-1), CInvalidArgException);
  EXPECT_THROW(s.Mid(-1), CInvalidArgException);
  EXPECT_THROW(s.Mid(0, -1), CInvalidArgException);
}

TEST(CString, Replace) {
  struct Case { const char* text; const char* from; const char* to; const char* want; int count; };
  // count is the number of replacements made. An empty or null from matches nothing and leaves the
  // text alone, while a null to acts as empty and deletes each match.
  const Case cases[] = {
      {"c:\\a\\b", "\\", "/", "c:/a/b", 2},
      {"aaaa", "aa", "b", "bb", 2},          // left to right, no overlap
      {"aaa", "aa", "b", "ba", 1},
      {"abc", "b", "bb", "abbc", 1},         // the replacement is not scanned again
      {"Abc", "a", "x", "Abc", 0},           // case-sensitive
      {"abc", "", "x", "abc", 0},
      {"abc", nullptr, "x", "abc", 0},
      {"abcb", "b", nullptr, "ac", 2},
      {"", "a", "b", "", 0},
  };
  for (const Case& c : cases) {
    CString s(c.text);
    EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
    EXPECT_EQ(s, c.want) << c.text;
  }
  CString s("a.b.c");
  EXPECT_EQ(s.Replace('.', '\\'), 2);
  EXPECT_EQ(s, "a\\b\\c");
}

TEST(CString, Trimming) {
  CString s("path\\\\//");
  // The argument is a set of characters, not a suffix: backslashes and slashes are removed in
  // whatever order they stand.
  EXPECT_EQ(s.TrimRight("\\/"), "path");
  CString t("  x \t\r\n");
  // Trimming changes the string itself and returns it, so TrimLeft below works on what is left
  // here.
  EXPECT_EQ(t.TrimRight(), "  x");
  EXPECT_EQ(t.TrimLeft(), "x");
  CString u("aXXX");
  EXPECT_EQ(u.TrimRight('X'), "a");
  CString v("keep");
  // A null set trims nothing; it does not fall back to blanks.
  EXPECT_EQ(v.TrimRight(static_cast<const char*>(nullptr)), "keep");
  EXPECT_EQ(CString("ab").TrimRight("ab"), "");
  EXPECT_EQ(CString("MiXed1").MakeLower(), "mixed1");
  EXPECT_EQ(CString("MiXed1").MakeUpper(), "MIXED1");
}

TEST(CString, WritableBuffer) {
  CString s("abc");
  char* p = s.GetBuffer(10);
  EXPECT_STREQ(p, "abc");  // the current text, terminated
  // GetBuffer(10) gives room for 10 characters and the terminator, hence 11.
  std::snprintf(p, 11, "%s", "0123456789");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "0123456789");
  p = s.GetBuffer(2);  // never shrinks the text
  // ReleaseBuffer without a length takes the text up to the first zero, so this zero sets the new
  // length to 3.
  p[3] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s, "012");
  s.GetBuffer(8);
  // An explicit length is used as it is, without looking for a zero.
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "01");
  EXPECT_THROW(s.GetBuffer(-1), CInvalidArgException);
  s.GetBuffer(4);
  // 5 is more than the 4 characters asked for.
  EXPECT_THROW(s.ReleaseBuffer(5), CInvalidArgException);
}

TEST(Allocator, LimitsAndFailures) {
  // Even a request for 0 bytes gives a real block, which has to be freed; freeing null does
  // nothing.
  void* p = KQAllocBytes(0);
  EXPECT_NE(p, nullptr);
  KQFreeBytes(p);
  KQFreeBytes(nullptr);
  KQFreeArray<int>(nullptr);
  KQDelete<std::string>(nullptr);
  // 2^32 bytes is already refused, so a size that does not fit in 32 bits raises instead of being
  // cut.
  EXPECT_THROW(KQAllocBytes(0x100000000ull), CMemoryException);
  EXPECT_THROW(KQAllocBytes(UINT64_MAX), CMemoryException);
  // 0x40000001 elements of 4 bytes would wrap to 4 bytes in 32 bits.
  EXPECT_THROW(KQAllocArray<uint32_t>(0x40000001u), CMemoryException);
  // Here the byte count does not even fit in 64 bits, so the check cannot rely on the product
  // alone.
  EXPECT_THROW(KQAllocArray<uint64_t>(UINT64_MAX / 4), CMemoryException);
  uint32_t* a = KQAllocArray<uint32_t>(16);
  a[15] = 1;
  KQFreeArray(a);
}

namespace {
struct Throws {
  Throws() { throw CInvalidArgException(); }
};
struct Left {
  virtual ~Left() = default;
  int left = 1;
};
struct Right {
  virtual ~Right() = default;
  int right = 2;
};
// Both bases have virtual functions, so the Right part does not begin where the block does, and a
// Right* is not the address to free. The 100 characters need a block of their own, which leaks if
// the destructor of Both is skipped.
struct Both : Left, Right {
  std::string text = std::string(100, 'x');
};
}  // namespace

TEST(Allocator, SingleObjects) {
  // A failing constructor releases its block (the leak checker would see it otherwise).
  EXPECT_THROW(KQNew<Throws>(), CInvalidArgException);
  auto* s = KQNew<std::string>(5, 'a');
  EXPECT_EQ(*s, "aaaaa");
  KQDelete(s);
  // Deleting through a second base releases the block the object began at.
  Right* r = KQNew<Both>();
  EXPECT_EQ(r->right, 2);
  KQDelete(r);
}

// The owner gives each block back the way it was made (ASan reports a block freed through the
// wrong function or from the wrong address, LeakSanitizer one that is not freed).
TEST(Allocator, OwnersReleaseTheirBlocks) {
  {
    const KQOwned<Right> object(KQNew<Both>());  // an object of the allocator, by a second base
    const KQOwned<DWORD[]> array(KQAllocArray<DWORD>(4));
    array[3] = object->right;
  }
  // The exception leaves the scope while text owns its object, so unwinding has to release it.
  EXPECT_THROW(
      {
        const KQOwned<std::string> text(KQNew<std::string>(100, 'y'));
        throw CInvalidArgException();
      },
      CInvalidArgException);
  KQOwned<BYTE[]> owner(KQAllocArray<BYTE>(8));
  // release gives up ownership without freeing, so the owner is null and the receiver must call
  // KQFreeArray.
  BYTE* handed = owner.release();  // the block is the receiver's now
  EXPECT_EQ(owner, nullptr);
  handed[7] = 1;
  KQFreeArray(handed);
}

TEST(Exceptions, HierarchyAndFields) {
  // Catching by a base reference and casting back shows both the inheritance and that the fields
  // survive the throw.
  try {
    throw CFileException(CFileException::diskFull, 112, "d:\\x.dat");
  } catch (const CException& e) {
    const auto* f = dynamic_cast<const CFileException*>(&e);
    ASSERT_NE(f, nullptr);
    // Compared with plain numbers so that a change in the numbering of the causes is noticed.
    EXPECT_EQ(f->m_cause, 13);
    EXPECT_EQ(f->m_lOsError, 112);
    EXPECT_EQ(f->m_strFileName, "d:\\x.dat");
  }
  try {
    throw CArchiveException(CArchiveException::endOfFile, "a.bin");
  } catch (const std::exception& e) {
    const auto* a = dynamic_cast<const CArchiveException*>(&e);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_cause, 3);
    EXPECT_EQ(a->m_strFileName, "a.bin");
  }
  EXPECT_EQ(CFileException().m_cause, CFileException::none);
  EXPECT_EQ(CArchiveException::readOnly, 2);
  EXPECT_EQ(CArchiveException::writeOnly, 4);
  EXPECT_EQ(CFileException::endOfFile, 14);
}

TEST(Arrays, GrowthKeepsElements) {
  CArray<CString> names;
  // Setting index 2 of an empty array makes the size 3; the two elements skipped are empty
  // strings.
  names.SetAtGrow(2, "two");
  ASSERT_EQ(names.GetSize(), 3);
  EXPECT_TRUE(names[0].IsEmpty());
  for (int i = 0; i < 1000; ++i) names.Add(CString("n") + CString(std::to_string(i).c_str()));
  EXPECT_EQ(names.GetCount(), 1003);
  EXPECT_EQ(names[2], "two");
  EXPECT_EQ(names[1002], "n999");
  // The argument refers into the array's own storage, which growing to 2001 elements may move, so
  // its value must be saved before the old storage goes.
  names.SetAtGrow(2000, names[2]);  // an element of the array itself
  EXPECT_EQ(names[2000], "two");
  names.SetSize(2);
  EXPECT_EQ(names.GetUpperBound(), 1);
  names.RemoveAt(0);
  EXPECT_EQ(names.GetAt(0).GetLength(), 0);
  names.RemoveAll();
  EXPECT_TRUE(names.IsEmpty());
  EXPECT_EQ(names.GetData(), nullptr);
}

TEST(Arrays, InvalidIndexAndSize) {
  CPtrArray pointers;
  int x = 0;
  EXPECT_EQ(pointers.Add(&x), 0);
  EXPECT_EQ(pointers.GetAt(0), &x);
  EXPECT_THROW(pointers.GetAt(1), CInvalidArgException);
  EXPECT_THROW(pointers[-1], CInvalidArgException);
  EXPECT_THROW(pointers.SetSize(-1), CInvalidArgException);
  EXPECT_THROW(pointers.SetAtGrow(-1, nullptr), CInvalidArgException);
  // The array holds one element, so a range of two from index 0 runs past the end.
  EXPECT_THROW(pointers.RemoveAt(0, 2), CInvalidArgException);
  // A negative size is an invalid argument, but one too large to allocate is a memory failure.
  // With INTPTR_MAX below, even index + 1 would overflow.
  EXPECT_THROW(pointers.SetSize(INT_PTR(1) << 40), CMemoryException);
  EXPECT_THROW(pointers.SetAtGrow(INTPTR_MAX, nullptr), CMemoryException);
  // None of the refused calls changed the array.
  EXPECT_EQ(pointers.GetSize(), 1);
  CArray<int, int> numbers;
  numbers.SetSize(4);
  numbers.ElementAt(3) = 7;
  EXPECT_EQ(numbers.GetData()[3], 7);
  // Elements added by SetSize start as zero, plain numbers included.
  EXPECT_EQ(numbers[0], 0);
}
