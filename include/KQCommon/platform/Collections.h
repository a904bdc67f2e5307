// Growable arrays of the class library. Growth keeps every element; an index outside the array,
// or a negative size, raises CInvalidArgException; running out of memory raises CMemoryException.
#pragma once

#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/Memory.h>
#include <KQCommon/platform/WinTypes.h>

#include <vector>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }

  // New elements are value-initialised; growBy is accepted for compatibility (growth is
  // geometric).
  void SetSize(INT_PTR newSize, INT_PTR /*growBy*/ = -1) {
    if (newSize < 0) throw CInvalidArgException();
    CheckSize(newSize);
    m_data.resize(static_cast<size_t>(newSize));
  }
  void RemoveAll() { m_data.clear(); }

  const TYPE& GetAt(INT_PTR index) const { return m_data[Checked(index)]; }
  TYPE& ElementAt(INT_PTR index) { return m_data[Checked(index)]; }
  void SetAt(INT_PTR index, ARG_TYPE element) { m_data[Checked(index)] = element; }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  TYPE& operator[](INT_PTR index) { return ElementAt(index); }
  const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
  TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }

  // Grows the array to index + 1 elements first when needed.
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
  INT_PTR Add(ARG_TYPE element) {
    TYPE copy(element);
    CheckSize(GetSize() + 1);
    m_data.push_back(std::move(copy));
    return GetSize() - 1;
  }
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

class CPtrArray : public CArray<void*, void*> {};
