// Library frame: attach and detach.
#pragma once

// The store is made at the first attach and freed at the last detach; a DLL
// or shared object may be loaded more than once into a process.
int libraryAttach();
void libraryDetach();

// Tests only: forget the charset directory and the loaded rules, as a new
// process would, so that one test binary can load several directories.
void frameResetForTesting();
