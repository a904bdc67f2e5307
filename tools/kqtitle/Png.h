// PNG files to and from frame buffers (0xAARRGGBB pixels).
#pragma once

#include <KQCommon/KQCommon.h>

#include <string>

// Loads an 8-bit RGB or RGBA PNG into `out` (RGB gets alpha 0xFF). On failure returns false and
// says why in `error`.
bool LoadPng(const std::string& path, CKQBuffer& out, std::string& error);

// Writes the buffer as an 8-bit RGBA PNG. The file appears complete or not at all: it is written
// beside its final name and renamed into place.
bool SavePng(const std::string& path, const KQBuffer& image, std::string& error);
