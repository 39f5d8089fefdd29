// An abort key cuts short the screen being shown; the prompt after it still appears.
#include <gtest/gtest.h>

#include <string>

#include "call/call_state.h"
#include "fresh_call.h"
#include "game/question_file.h"
#include "game/question_loop.h"
#include "game/top_ten.h"
#include "game_call.h"
#include "node_dir.h"
#include "platform/console/console.h"
#include "platform/dos/io_result.h"
#include "platform/dos/record_file.h"
#include "scripted_keyboard.h"
#include "termio/output_writer.h"

namespace {

bool Shows(const std::string& text) {
  return console_screen_utf8().find(text) != std::string::npos;
}

class PromptAbortTest : public FreshCallTest {
 protected:
  void SetUp() override {
    StartLocalCall(LocalTime(2026, 12, 22, 20));
    UseTopTenFileHere();
  }
  NodeDir node;
};

TEST_F(PromptAbortTest, AbortKeysCutTheQuestionScreenButNotTheAnswerPrompt) {
  std::string rec(247, '\0');
  rec[0] = 9;
  rec.replace(1, 9, "Who am I?");
  rec[246] = '1';
  node.write("HXQUORVX.DAT", rec);
  record_assign(door.questionFile, "HXQUORVX.DAT");
  record_reset(door.questionFile, kQuestionRecordSize);
  ASSERT_EQ(dos_io_result(), 0);
  door.lastQuestionIndex = 0;
  for (char key : {' ', '\x03', '\x0b'}) {
    console_reset_headless();
    door.quitRequested = false;
    console_push_key_codes(std::string(1, key));
    ScriptedKeyboard keys("HALCYX]? ", "q");
    PlayQuestions();
    EXPECT_EQ(keys.prompts(), 1) << int(key);
    EXPECT_TRUE(Shows("Enter Answer: [1,2,3,4,<Q>uit to HALCYX]?")) << console_screen_utf8();
    EXPECT_FALSE(Shows("QUESTION:")) << int(key);
    EXPECT_FALSE(Shows("Who am I?")) << int(key);
  }
  record_close(door.questionFile);
  (void)dos_io_result();
}

TEST_F(PromptAbortTest, SpaceDuringTheReviewStillAsksTheColourQuestion) {
  console_push_key_codes(" ");
  ScriptedKeyboard keys("[y/n] ", "y");
  ShowTopTen(false);
  EXPECT_EQ(keys.prompts(), 1);
  EXPECT_TRUE(Shows("Do you want ANSI/GRAPHICS? [y/n]")) << console_screen_utf8();
  EXPECT_FALSE(Shows("- Top Ten Review -"));
  EXPECT_TRUE(door.ansiEnabled);
}

TEST_F(PromptAbortTest, SpaceDuringTheEntryStillAsksForEnter) {
  door.userName = "Night Owl";
  door.rightCount = 20;
  door.wrongCount = 0;
  console_push_key_codes(" ");
  ScriptedKeyboard keys("continue ", "\r");
  EnterTopTen();
  EXPECT_EQ(keys.prompts(), 1);
  EXPECT_TRUE(Shows("Press your ENTER key to continue")) << console_screen_utf8();
  EXPECT_FALSE(Shows("CONGRATULATIONS"));
  EXPECT_NE(node.read("HXQUORVX.TOP").find("NIGHT OWL"), std::string::npos);
}

}  // namespace
