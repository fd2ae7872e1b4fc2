// The test functions of the core: a line read from a file, a text written to one. Each answers 1.
#pragma once

namespace testfiles {

// The fixed files of testC and testW have Windows names ("C:\TestUnicode.txt", "TestUnicode.txt"), which
// here would be files of the working folder: nothing is opened and the buffer stays as it is.
int TestC(char* buffer);
int TestW(wchar_t* buffer);

// One line from the file at path into buffer, with its NUL at most 256 bytes (a longer line is cut after
// 255 characters); the buffer stays as it is when nothing can be read.
int ReadCFileStream(const char* path, char* buffer);

// Creates path, never through a link, and writes "fopen example" into it when it is a regular file (never
// into a device or FIFO); 1 also when it cannot.
int ReadWFileStream(const char* path);

} // namespace testfiles
