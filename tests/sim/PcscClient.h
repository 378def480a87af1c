// The virtual reader's tests use the shared test client (tests/support).
#pragma once

#include "tests/support/PcscClient.h"
