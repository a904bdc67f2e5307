// The one check of the buffer records hosts fill in themselves, made by every operation that
// takes one before it touches anything.
#pragma once

#include <KQCommon/buffer/KQBuffer.h>

#include <initializer_list>

namespace kq_buffer {

// Whether every record's rows can be addressed: width and height not negative, pitch at least
// the width, and pitch x height pixels from m_pBits within the address space and the range of a
// pointer difference. A refused record sets the last error to ERROR_INVALID_PARAMETER; the
// operation then returns 0 where it returns a value and writes nothing. Null records pass: each
// operation deals with a missing buffer, or one without pixels, on its own terms.
bool AcceptsRecords(std::initializer_list<const KQBuffer*> records);

}  // namespace kq_buffer
