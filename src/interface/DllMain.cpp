// The DLL's entry point: nothing to do at load or unload beyond the runtime's
// own work (the ring buffer is built on first use and destroyed with the
// module's statics), so every notification reports success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
