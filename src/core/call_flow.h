// Start-up, the command line and the flow of the call.
#pragma once

// The whole call, from start-up to the exit with its code. Never returns.
[[noreturn]] void RunCall();

void ParseCommandLine();
// The parameters ParseCommandLine reads, as --help lists them.
const char* CommandLineHelp();
void ShowBanner();
// The banner again and the closing lines, each after a carrier test.
void ShowClosingMessages();
