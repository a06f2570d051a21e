/* A stand-in for Microsoft's <wchar.h> (see stdio.h): the wide string calls
 * tests/c/StreamHost.c makes, from msvcrt.dll. */
#ifndef BEXO_MSVC_HOST_WCHAR_H
#define BEXO_MSVC_HOST_WCHAR_H

#include <stddef.h>

__declspec(dllimport) int __cdecl wcscmp(const wchar_t* a, const wchar_t* b);
__declspec(dllimport) int __cdecl wcsncmp(const wchar_t* a, const wchar_t* b, size_t count);
__declspec(dllimport) wchar_t* __cdecl wcsncpy(wchar_t* to, const wchar_t* from, size_t count);

#endif
