// The caller's way into the game, and a caller with colour on who plays a whole game: twenty
// right answers (answer 1, as in the tests' question file), the top-ten entry and the way back
// to the board.
#pragma once

#include <gtest/gtest.h>

#include <string>

class Caller;

::testing::AssertionResult PlayWholeGame(Caller& caller);

// Answers the colour question ("y" or "n") and waits for the first question's prompt.
::testing::AssertionResult ReachFirstQuestion(
    Caller& caller, const std::string& colour = "n",
    const std::string& prompt = "Enter Answer: [1,2,3,4,<Q>uit to HALCYX]? ");
