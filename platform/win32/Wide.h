// What the Win32 steps share: the program's paths are UTF-8, the system's
// are UTF-16; and the system's error numbers in the program's terms.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide, int length = -1);
std::string Utf8(const std::wstring& wide);

// The program's code of a Win32 error: 2, 3, 4, 5 and 32 are the same
// numbers; disk full is 101; the rest keep their number unless it is one of
// the program's own codes.
int CodeFromError(DWORD err);
// The errno value of a Win32 error, for the steps that report in errno terms.
int ErrnoFromError(DWORD err);

// The name the system has for an open file or folder, without the "\\?\"
// it puts in front; a share keeps its "\\server\share". Empty when it fails.
std::string FinalPathOf(HANDLE h);

// Nanoseconds since 1970 of a file time.
long long Ns(const FILETIME& t);
long long Ns(const LARGE_INTEGER& t);

}  // namespace platform::win32
