// What the harnesses share around the code under test: a quiet window, a
// scratch working directory, and one read run of the worker.
#pragma once

#include "reader/MemoryView.h"

#include <string>

// The one window of the process, with the fuzz reader as its reader. It is
// quiet: a long fuzzing run would otherwise keep every log line it ever made.
CMemoryView& FuzzWindow();

// Makes a private scratch directory (with Logs/) the working directory, once;
// it is removed when the process exits normally.
void EnterScratchDirectory();

// One read run (a single pass) of the read worker on the calling thread,
// in this window on the fuzz reader, with kFuzzMrzKey as the key.
void RunWorkerOnce(CKovalenView& view);
// The same in FuzzWindow(); the final log it leaves is removed.
void RunOneRead();

// Writes a file of the working directory whole.
void WriteScratchFile(const std::string& name, const std::string& bytes);
