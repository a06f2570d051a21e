/* A stand-in for Microsoft's <stdio.h>, for the C host built in MSVC mode:
 * no Microsoft SDK is on these machines. Only what tests/c/StreamHost.c
 * calls, as msvcrt.dll exports it (import library from ../msvcrt.def). */
#ifndef BEXO_MSVC_HOST_STDIO_H
#define BEXO_MSVC_HOST_STDIO_H

__declspec(dllimport) int __cdecl printf(const char* format, ...);

#endif
