/* The program entry of the C host built in MSVC mode, in place of the
 * Microsoft C runtime's startup code (not on these machines): it runs main
 * and leaves through msvcrt.dll's exit, which flushes stdout. msvcrt.dll
 * sets itself up when it is loaded, so printf works without more. */
int main(void);
__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);

void __cdecl HostEntry(void);
void __cdecl HostEntry(void) { exit(main()); }
