/* A stand-in for <windows.h> (see stdio.h): the types and kernel32 calls that
 * tests/c/StreamHost.c uses, with the SDK's declarations and the layout of
 * its CRITICAL_SECTION on 32-bit x86 (import library from ../kernel32.def). */
#ifndef BEXO_MSVC_HOST_WINDOWS_H
#define BEXO_MSVC_HOST_WINDOWS_H

#include <stddef.h>

#define WINAPI __stdcall
#define INFINITE 0xFFFFFFFFu

typedef unsigned long DWORD;
typedef void* HANDLE;
typedef void* LPVOID;
typedef int BOOL;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

typedef struct {
    void* DebugInfo;
    long LockCount;
    long RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    unsigned long SpinCount;
} CRITICAL_SECTION;

__declspec(dllimport) void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI EnterCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) HANDLE WINAPI
    CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                 DWORD flags, DWORD* threadId);
__declspec(dllimport) DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE handle);

#endif
