// The carrier test run before every step of the dialogue.
#pragma once

// DCD of the caller's port.
bool CarrierDetected();
// True when local or the carrier is up; a lost carrier ends the program with exit code 0.
bool CarrierCheck();
