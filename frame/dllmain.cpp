// The DLL entry point: attach fails the host's load when the store cannot be made.
#if defined(_WIN32)
#include <windows.h>

#include "frame/frame.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return libraryAttach() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        libraryDetach();
        return TRUE;
    default:
        return TRUE;
    }
}
#endif
