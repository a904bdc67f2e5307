/// @file
/// Growable arrays of the class library. Growth keeps every element; an index outside the array,
/// or a negative size, raises CInvalidArgException; running out of memory raises CMemoryException.
///
/// Every index is checked, in every build, before the element is touched. The arrays are not synchronised: one thread at a time per
/// array. Their storage comes from the library's allocator and is limited to 0xFFFFFFFF bytes.
#pragma once

#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/Memory.h>
#include <KQCommon/platform/WinTypes.h>

#include <vector>

/// The class library's typed array: a growable array of TYPE elements, passed in as ARG_TYPE.
/// Elements are copied in and out (TYPE must be copyable); a pointer or reference to an element
/// is valid until the array next changes size.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
 public:
  /// The number of elements.
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  /// The number of elements (same as GetSize).
  INT_PTR GetCount() const { return GetSize(); }
  /// TRUE when the array has no element.
  BOOL IsEmpty() const { return m_data.empty(); }
  /// The largest valid index, GetSize() - 1 (-1 for an empty array).
  INT_PTR GetUpperBound() const { return GetSize() - 1; }

  /// Sets the number of elements; surplus ones are destroyed. New elements are value-initialised
  /// (0 or null for scalars and pointers); growBy is accepted for compatibility (growth is
  /// geometric).
  /// @throws CInvalidArgException for a negative size; CMemoryException when the elements would
  ///         pass 0xFFFFFFFF bytes or memory runs out (the array is then unchanged).
  void SetSize(INT_PTR newSize, INT_PTR /*growBy*/ = -1) {
    if (newSize < 0) throw CInvalidArgException();
    CheckSize(newSize);
    m_data.resize(static_cast<size_t>(newSize));
  }
  /// Removes every element.
  void RemoveAll() { m_data.clear(); }

  /// The element at `index`, 0 <= index < GetSize(). @throws CInvalidArgException otherwise.
  const TYPE& GetAt(INT_PTR index) const { return m_data[Checked(index)]; }
  /// The element at `index`, writable. @throws CInvalidArgException for an index outside the array.
  TYPE& ElementAt(INT_PTR index) { return m_data[Checked(index)]; }
  /// Replaces the element at `index`; does not grow (see SetAtGrow).
  /// @throws CInvalidArgException for an index outside the array.
  void SetAt(INT_PTR index, ARG_TYPE element) { m_data[Checked(index)] = element; }
  /// Same as GetAt.
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  /// Same as ElementAt.
  TYPE& operator[](INT_PTR index) { return ElementAt(index); }
  /// The elements in order; null for an empty array.
  const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
  /// The elements in order, writable; null for an empty array.
  TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }

  /// Sets the element at `index`. Grows the array to index + 1 elements first when needed (the
  /// elements between are value-initialised); `element` may be an element of this array.
  /// @throws CInvalidArgException for a negative index; CMemoryException when the array would
  ///         pass 0xFFFFFFFF bytes or memory runs out.
  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    if (index < 0) throw CInvalidArgException();
    if (index >= GetSize()) {
      TYPE copy(element);  // element may live in this array
      CheckSize(index);    // before index + 1, which the largest index would overflow
      SetSize(index + 1);
      m_data[static_cast<size_t>(index)] = std::move(copy);
    } else {
      m_data[static_cast<size_t>(index)] = element;
    }
  }
  /// Appends a copy of `element` (which may be an element of this array).
  /// @return the new element's index. @throws CMemoryException as for SetAtGrow.
  INT_PTR Add(ARG_TYPE element) {
    TYPE copy(element);
    CheckSize(GetSize() + 1);
    m_data.push_back(std::move(copy));
    return GetSize() - 1;
  }
  /// Removes `count` elements from `index`; those after them move down.
  /// @throws CInvalidArgException when index or count is negative or the range passes the end.
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (index < 0 || count < 0 || count > GetSize() - index) throw CInvalidArgException();
    m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
  }

 private:
  size_t Checked(INT_PTR index) const {
    if (index < 0 || index >= GetSize()) throw CInvalidArgException();
    return static_cast<size_t>(index);
  }
  // Keeps the array inside the allocator's 32-bit block size, so that an oversized request
  // raises CMemoryException rather than a standard-library error.
  void CheckSize(INT_PTR size) {
    if (KQSaturatingBytes(static_cast<uint64_t>(size), sizeof(TYPE)) > 0xFFFFFFFFu) {
      throw CMemoryException();
    }
  }
  std::vector<TYPE, KQAllocator<TYPE>> m_data;
};

/// The class library's array of untyped pointers. The array never owns what its pointers point
/// to: removing an element or destroying the array releases nothing.
class CPtrArray : public CArray<void*, void*> {};
