// The path data file: its location and its archive form.
//
// The file is N (32-bit signed) followed by N entries, each a 32-bit kind and the path as a
// counted string, little-endian with no header.
#pragma once

#include "paths/PathTable.h"

#include <KQCommon/platform/Archive.h>

// Appends the entries of a data file to the table, one by one as they are read: a count of zero
// or less loads nothing, and a count larger than the data loads what is there before the archive
// raises endOfFile.
void LoadPathEntries(CArchive& archive, KQPathTable& table);
// Stores the table, or the 28 defaults under the current root when it is empty.
void StorePathEntries(CArchive& archive, const KQPathTable& table);
// The data file: the default InitFile folder, created when missing, and "\KQPath.Dat".
CString PathDataFileLocation();
// KQInitPath for a library whose module file name is given.
int InitPathTableFor(const char* moduleFileName);
