// Attach at load and detach at unload, for the shared object and for the
// programs that link the library's objects; the DLL has DllMain instead.
#include "frame/frame.h"

__attribute__((constructor)) static void libraryLoad() { libraryAttach(); }
__attribute__((destructor)) static void libraryUnload() { libraryDetach(); }
