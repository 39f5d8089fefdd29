// The line that tells the caller the minutes played and left.
#pragma once

// "You have been playing N minutes with M remaining." in yellow.
void ShowTimeUsed();
