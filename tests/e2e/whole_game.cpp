// The whole game, each key typed only once the door waits for it: in colour a prompt ends in
// the reset sequence, and the door takes keys only after that.
#include "whole_game.h"

#include <string>

#include "caller.h"

::testing::AssertionResult PlayWholeGame(Caller& caller) {
  const std::string reset = "\x1b[00;40m";
  if (!caller.WaitFor("Do you want ANSI/GRAPHICS? [y/n]"))
    return ::testing::AssertionFailure() << "no colour question:\n" << caller.Screen();
  caller.Type("n");
  for (int asked = 1; asked <= 21; ++asked) {
    if (!caller.WaitForNth("HALCYX]? " + reset, asked, 20))
      return ::testing::AssertionFailure() << "no question " << asked << ":\n" << caller.Screen();
    caller.Type(asked <= 20 ? "1" : "q");
  }
  if (!caller.WaitForNth("continue " + reset, 1))
    return ::testing::AssertionFailure() << "no top-ten entry:\n" << caller.Screen();
  caller.Type("\r\n");  // a telnet client's Enter
  if (!caller.WaitFor("Returning to HALCYX.  Please stand by..."))
    return ::testing::AssertionFailure() << "no way back:\n" << caller.Screen();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReachFirstQuestion(Caller& caller, const std::string& colour,
                                              const std::string& prompt) {
  if (!caller.WaitFor("Do you want ANSI/GRAPHICS? [y/n]"))
    return ::testing::AssertionFailure() << "no colour question:\n" << caller.Screen();
  caller.Type(colour);
  if (!caller.WaitForNth(prompt, 1))
    return ::testing::AssertionFailure() << "no question:\n" << caller.Screen();
  return ::testing::AssertionSuccess();
}
