// The raw-photo decoder's one operation for the preview: LibRaw's picture of a camera raw file, written
// beside it under the file's name with the extension replaced by ".thumb.jpg" (an embedded JPEG) or
// ".thumb.ppm" / ".thumb.pgm" (an embedded bitmap).
#pragma once

#include <string>

namespace rawpreview {

// The thumbnail's file name for a raw file at `rawPath` and a picture extension ("jpg", "ppm", "pgm").
std::string ThumbnailPath(const std::string& rawPath, const char* extension);

// Makes the thumbnail of the raw file at `rawPath`: 0 when it was written, else LibRaw's (negative) error
// code, or the system's error number when the thumbnail file cannot be created or written (EEXIST when
// its name is taken: nothing there is replaced or followed).
int MakeRawThumbnail(const char* rawPath);

} // namespace rawpreview
