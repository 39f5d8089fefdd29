// The time allowance file.
#pragma once

// Looks the caller's security level up in the time allowance file.
void ReadTimeLimits();
