// The pcscd the end-to-end tests of this process talk to. By default the
// machine's, on its two vpcd slots, guarded by the machine-wide reader lock.
// A test program run by ctest starts a pcscd of its own instead
// (TestServiceEnvironment.cpp), with its own vpcd ports, so any number of
// test processes can run side by side without a lock; the machine's pcscd
// and its ports are then never touched.
#pragma once

#include <string>

// Starts this process's own pcscd with readers vpcd readers (two slots
// each) and points this process, and every child it starts from now on, at
// it through PCSCLITE_CSOCK_NAME. Must come before the process's first PC/SC
// call (the library reads the variable once). False, with a message, when
// it cannot start: the machine's pcscd stays the one in use.
bool StartPrivateTestService(int readers);
void StopPrivateTestService();

bool PrivateTestService();           // this process has its own pcscd
int TestServiceSlots();              // vpcd slots to use: 2 on the machine's
int TestServiceSlotPort(int slot);   // the port kovalen-vreader serves slot on
std::string TestServiceSlotReaderName(int slot);
