// The exit procedure that runs on every way out of the call.
#pragma once

#include "platform/dos/process.h"

// Registers ShutdownCall at the head of the exit chain, keeping the previous head to run next.
void RegisterShutdown();
void ShutdownCall();
