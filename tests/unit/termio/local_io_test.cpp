// The colour writer, the output writer and key input on a local call.
#include <gtest/gtest.h>

#include <string>

#include "call/call_state.h"
#include "fresh_call.h"
#include "platform/console/console.h"
#include "platform/dos/process.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "termio/colour_writer.h"
#include "termio/key_input.h"
#include "termio/output_writer.h"

namespace {

using LocalIoTest = FreshCallTest;

TEST_F(LocalIoTest, LocalAttributeOfTheColourClasses) {
  struct Case {
    bool ansi;
    uint8_t before;
    ColourClass cls;
    bool blink;
    uint8_t after;
  };
  const Case cases[] = {
      {false, 0x1E, 4, true, 0x17},  // ANSI off: light grey, blink clear, background kept
      {true, 0x1E, 0, true, 0x17},   // class 0 is ANSI off
      {true, 0x9E, 9, false, 0x8E},  // no row: background black, the rest kept
      {true, 0x10, 6, true, 0x8E},   // yellow, blinking, on black
      {true, 0x8E, 6, false, 0x0E},  // the blink bit goes with the next plain write
      {true, 0x47, 1, false, 0x01},  // classes 1 to 5 use the dark palette locally
      {true, 0x07, 7, false, 0x0F},
  };
  for (const Case& c : cases) {
    door.ansiEnabled = c.ansi;
    crt_set_text_attr(c.before);
    WriteStyled("hello", c.cls, c.blink);
    EXPECT_EQ(crt_text_attr(), c.after) << int(c.cls) << " ansi " << c.ansi;
  }
}

TEST_F(LocalIoTest, AnsiSequencesReachTheLocalScreenThroughAnsiSys) {
  door.ansiEnabled = true;
  WriteStyledLine("abc", 2, false);
  EXPECT_EQ(console_row_utf8(1), "abc");
  EXPECT_EQ(console_cell(1, 1).attr, 0x0A);  // bright green from ESC[32;40;1m
  EXPECT_EQ(console_cursor_row(), 2);
  EXPECT_EQ(console_ansi_attr(), 0x07);  // the reset follows the line end
}

TEST_F(LocalIoTest, AbortKeySilencesOutputUntilTheNextWaitForInput) {
  for (char key : {' ', '\x03', '\x0b'}) {
    console_reset_headless();
    ResetCall();
    console_push_key_codes(std::string(1, key));
    WriteOut("first");
    WriteOut("second");
    EXPECT_TRUE(outputAborted);
    EXPECT_EQ(console_row_utf8(1), "");
    FlushInput();
    EXPECT_FALSE(outputAborted);
    WriteOut("third");
    EXPECT_EQ(console_row_utf8(1), "third");
  }
}

TEST_F(LocalIoTest, OtherKeyTakenByTheWriterIsLost) {
  console_push_key_codes("x");
  WriteOut("");
  EXPECT_FALSE(outputAborted);
  EXPECT_FALSE(crt_key_pressed());
  WriteOut("shown");
  EXPECT_EQ(console_row_utf8(1), "shown");
}

TEST_F(LocalIoTest, WriterTakesAnExtendedKeyWhole) {
  console_push_key_codes(std::string("\0\x3b", 2));
  WriteOut("x");
  EXPECT_FALSE(crt_key_pressed());
  EXPECT_EQ(console_row_utf8(1), "x");
}

TEST_F(LocalIoTest, LineEndOnRow24KeepsTheStatusRowStill) {
  crt_window(1, 25, 80, 25);
  crt_write("STATUS");
  crt_window(1, 1, 80, 24);
  for (int i = 1; i <= 23; ++i) WriteOutLine("line " + std::to_string(i));
  ASSERT_EQ(crt_where_y(), 24);
  WriteOutLine("line 24");
  EXPECT_EQ(crt_where_x(), 1);
  EXPECT_EQ(crt_where_y(), 24);
  EXPECT_EQ(console_row_utf8(23), "line 24");
  EXPECT_EQ(console_row_utf8(1), "line 2");
  EXPECT_EQ(console_row_utf8(25), "STATUS");
}

TEST_F(LocalIoTest, LineEndOnRow24OfAFullScreenDoesNotOverwrite) {
  for (int i = 1; i <= 23; ++i) WriteOutLine("line " + std::to_string(i));
  WriteOutLine("line 24");
  EXPECT_EQ(console_cursor_row(), 25);
  WriteOutLine("line 25");
  EXPECT_EQ(console_row_utf8(23), "line 24");
  EXPECT_EQ(console_row_utf8(24), "line 25");
  EXPECT_EQ(console_cursor_row(), 25);
}

TEST_F(LocalIoTest, PollKey) {
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(door.lastKey, 0);
  console_push_key_codes("7");
  EXPECT_EQ(PollKey(), '7');
  EXPECT_EQ(door.lastKey, '7');
  for (const char* extended : {"\0\x48", "\0\x3b", "\0\x55", "\0\x5c"}) {
    console_push_key_codes(std::string(extended, 2));
    EXPECT_EQ(PollKey(), 0) << int(extended[1]);
    EXPECT_FALSE(crt_key_pressed());
  }
}

TEST_F(LocalIoTest, FlushInputDiscardsWholeExtendedKeys) {
  console_push_key_codes(
      std::string("a\0\x54"
                  "b",
                  4));
  FlushInput();
  EXPECT_FALSE(crt_key_pressed());
}

TEST_F(LocalIoTest, ShiftF1EndsALocalCallWithCode1AndWritesNothing) {
  EXPECT_EXIT(
      {
        dos_exit_proc = [] {
          _exit(console_screen_utf8().find_first_not_of("\n") == std::string::npos ? dos_exit_code
                                                                                   : 99);
        };
        console_push_key_codes(std::string("\0\x54", 2));
        PollKey();
        _exit(98);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
