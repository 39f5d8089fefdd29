// The sysop's status line on row 25 of the local screen.
#pragma once

void DrawStatusLine();
bool ColourDisplayPresent();
