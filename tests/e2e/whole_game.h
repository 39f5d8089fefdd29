// A caller with colour on who plays a whole game: twenty right answers (answer 1, as in the
// tests' question file), the top-ten entry and the way back to the board.
#pragma once

#include <gtest/gtest.h>

class Caller;

::testing::AssertionResult PlayWholeGame(Caller& caller);
