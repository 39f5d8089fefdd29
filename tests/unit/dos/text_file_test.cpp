// The text file layer: its calls to the device, its errors, and the line rules on real files.
#include "platform/dos/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos/files.h"
#include "platform/dos/io_result.h"
#include "platform/dos/record_file.h"

namespace {

// A device that records every call, serves g_input on reading and keeps what is written.
std::vector<std::string> g_log;
std::string g_input;
size_t g_input_at = 0;
std::string g_written;
uint16_t g_open_result = 0;

uint16_t rec_read(TextFile& f) {
  g_log.push_back("read");
  size_t n = std::min<size_t>(f.bufferSize, g_input.size() - g_input_at);
  g_input.copy(reinterpret_cast<char*>(f.bufferPtr), n, g_input_at);
  g_input_at += n;
  f.bufferPos = 0;
  f.bufferEnd = uint16_t(n);
  return 0;
}
uint16_t rec_write(TextFile& f) {
  g_log.push_back("write " + std::to_string(f.bufferPos));
  g_written.append(reinterpret_cast<char*>(f.bufferPtr), f.bufferPos);
  f.bufferPos = 0;
  return 0;
}
uint16_t rec_flush(TextFile&) {
  g_log.push_back("flush");
  return 0;
}
uint16_t rec_close(TextFile&) {
  g_log.push_back("close");
  return 0;
}
uint16_t rec_open(TextFile& f) {
  g_log.push_back(f.mode == TextMode::Input ? "open input" : "open output");
  f.transferOp = f.mode == TextMode::Input ? rec_read : rec_write;
  f.flushOp = rec_flush;
  f.closeOp = rec_close;
  return g_open_result;
}

using Log = std::vector<std::string>;

class TextDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    dos_in_out_res = 0;
    g_log.clear();
    g_input.clear();
    g_input_at = 0;
    g_written.clear();
    g_open_result = 0;
    f_.bufferPtr = f_.buffer;
    f_.openOp = rec_open;
  }
  void TearDown() override { dos_in_out_res = 0; }
  // The calls since the last look.
  Log calls() {
    Log out;
    out.swap(g_log);
    return out;
  }
  TextFile f_;
};

TEST_F(TextDevice, OutputTransfersFullBuffersFlushesEachStatementAndTransfersAtClose) {
  text_rewrite(f_);
  EXPECT_EQ(calls(), Log({"open output"}));
  EXPECT_EQ(f_.mode, TextMode::Output);
  text_write(f_, std::string(100, 'a'));
  EXPECT_EQ(calls(), Log({"flush"}));
  text_write_line(f_, std::string(200, 'b'));
  EXPECT_EQ(calls(), Log({"write 128", "write 128", "flush"}));
  text_close(f_);
  EXPECT_EQ(calls(), Log({"write 46", "close"}));
  EXPECT_EQ(f_.mode, TextMode::Closed);
  EXPECT_EQ(g_written, std::string(100, 'a') + std::string(200, 'b') + "\r\n");
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(TextDevice, InputTransfersWhenTheBufferIsUsedUpAndClosesAlone) {
  g_input = std::string(130, 'x') + "\r\nY";
  text_reset(f_);
  EXPECT_EQ(calls(), Log({"open input"}));
  char line[255];
  int len = 0;
  text_read_line(f_, line, 255, len);
  EXPECT_EQ(len, 130);
  EXPECT_EQ(calls(), Log({"read", "read", "flush"}));
  EXPECT_FALSE(text_eof(f_));
  text_read_line(f_, line, 255, len);
  EXPECT_EQ(std::string(line, size_t(len)), "Y");
  EXPECT_TRUE(text_eof(f_));
  calls();
  text_close(f_);
  EXPECT_EQ(calls(), Log({"close"}));
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(TextDevice, OpeningAnOpenVariableClosesItFirst) {
  text_rewrite(f_);
  text_write(f_, "x");
  calls();
  text_reset(f_);
  EXPECT_EQ(calls(), Log({"write 1", "close", "open input"}));
  EXPECT_EQ(f_.mode, TextMode::Input);
  text_rewrite(f_);
  EXPECT_EQ(calls(), Log({"close", "open output"}));
  text_close(f_);
  EXPECT_EQ(calls(), Log({"close"}));  // nothing waits
}

TEST_F(TextDevice, FailedOpenIsTheResultAndLeavesTheVariableClosed) {
  g_open_result = kDosFileNotFound;
  text_reset(f_);
  EXPECT_EQ(f_.mode, TextMode::Closed);
  EXPECT_EQ(dos_io_result(), kDosFileNotFound);
  calls();
  text_close(f_);
  EXPECT_EQ(dos_io_result(), kRtFileNotOpen);
  EXPECT_EQ(calls(), Log{});
}

TEST_F(TextDevice, WrongDirectionsAreErrorsWithoutDeviceCalls) {
  char line[10];
  int len = 5;
  text_read_line(f_, line, 10, len);  // closed
  EXPECT_EQ(len, 0);
  EXPECT_EQ(dos_io_result(), kRtNotOpenForInput);
  text_write(f_, "x");
  EXPECT_EQ(dos_io_result(), kRtNotOpenForOutput);
  text_close(f_);
  EXPECT_EQ(dos_io_result(), kRtFileNotOpen);
  text_rewrite(f_);
  calls();
  text_read_line(f_, line, 10, len);
  EXPECT_EQ(dos_io_result(), kRtNotOpenForInput);
  EXPECT_TRUE(text_eof(f_));
  EXPECT_EQ(dos_io_result(), kRtNotOpenForInput);
  text_reset(f_);
  calls();
  text_write_line(f_, "x");
  EXPECT_EQ(dos_io_result(), kRtNotOpenForOutput);
  EXPECT_EQ(calls(), Log{});
}

TEST_F(TextDevice, NothingRunsWhileAResultIsPending) {
  text_rewrite(f_);
  calls();
  dos_in_out_res = kDosAccessDenied;
  text_write_line(f_, "x");
  text_close(f_);
  text_reset(f_);
  EXPECT_EQ(calls(), Log{});
  EXPECT_EQ(f_.mode, TextMode::Output);
  EXPECT_EQ(dos_io_result(), kDosAccessDenied);
}

TEST_F(TextDevice, UnassignedVariableCannotOpen) {
  TextFile never;
  text_reset(never);
  EXPECT_EQ(dos_io_result(), kRtFileNotAssigned);
  EXPECT_EQ(never.mode, TextMode::Closed);
}

// The line rules, read through the plain device from real files.
class TextLines : public DosTest {
 protected:
  std::vector<std::string> read_all(const std::string& content, int max) {
    write_file("T.TXT", content);
    TextFile f;
    text_assign(f, path("T.TXT"));
    text_reset(f);
    EXPECT_EQ(dos_io_result(), 0);
    std::vector<std::string> lines;
    char buf[255];
    int len = 0;
    for (int guard = 0; !text_eof(f) && guard < 1000; ++guard) {
      text_read_line(f, buf, max, len);
      lines.emplace_back(buf, size_t(len));
    }
    // Past the end a line reads as empty, without an error.
    len = 7;
    text_read_line(f, buf, max, len);
    EXPECT_EQ(len, 0);
    EXPECT_TRUE(text_eof(f));
    text_close(f);
    EXPECT_EQ(dos_io_result(), 0);
    return lines;
  }
};

struct LineCase {
  const char* name;
  std::string content;
  int max;
  std::vector<std::string> lines;
};

TEST_F(TextLines, LineEndsFileEndsAndLongLines) {
  const std::string x127(127, 'x');
  const std::string z200(200, 'z');
  const LineCase cases[] = {
      {"CR", "A\rB\r", 80, {"A", "B"}},
      {"CR LF", "A\r\nB\r\n", 80, {"A", "B"}},
      {"LF", "A\nB\n", 80, {"A", "B"}},
      // The first line end sets the rule for the whole file.
      {"CR first: a lone LF is text", "A\rB\nC\r\nD\n\rE", 80, {"A", "B\nC", "D\n", "E"}},
      {"CR LF first: a name holding an LF stays one field",
       "0\r\nNight\nOwl\r\n30\r\n",
       80,
       {"0", "Night\nOwl", "30"}},
      {"LF first: CR LF ends too, a lone CR is text", "A\nB\r\nC\rD\n", 80, {"A", "B", "C\rD"}},
      {"LF first, CR LF across buffers",
       "A\n" + std::string(125, 'x') + "\r\nY",
       255,
       {"A", std::string(125, 'x'), "Y"}},
      {"LF first, CR at the very end", "A\nB\r", 80, {"A", "B\r"}},
      {"empty lines", "\r\n\r\n\n\r", 80, {"", "", "\n"}},
      {"empty lines by LF", "\n\n\r\n", 80, {"", "", ""}},
      {"CR CR is two ends", "A\r\rB", 80, {"A", "", "B"}},
      {"no final line end", "A\r\nB", 80, {"A", "B"}},
      {"Ctrl-Z ends the file",
       "A\r\nB\x1a"
       "C\r\nD\r\n",
       80,
       {"A", "B"}},
      {"Ctrl-Z at a line start", "A\r\n\x1a\r\nB", 80, {"A"}},
      {"empty file", "", 80, {}},
      {"overlong line is cut", "ABCDEF\r\nGH\r\n", 3, {"ABC", "GH"}},
      {"overlong line with LF", "ABCDEF\nGH", 3, {"ABC", "GH"}},
      {"CR ends a buffer, LF starts the next", x127 + "\r\nY\r\n", 255, {x127, "Y"}},
      {"CR ends a buffer, no LF", x127 + "\rY", 255, {x127, "Y"}},
      {"CR LF at the end of a buffer",
       std::string(126, 'x') + "\r\nY",
       255,
       {std::string(126, 'x'), "Y"}},
      {"LF starts a buffer", std::string(128, 'x') + "\nY", 255, {std::string(128, 'x'), "Y"}},
      {"CR is the last byte", x127 + "\r", 255, {x127}},
      {"overlong across buffers", z200 + "\r\nQ", 10, {std::string(10, 'z'), "Q"}},
      {"bytes above 127 are text", "\xc9\xcd\xbb\r\n", 80, {"\xc9\xcd\xbb"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.content, c.max), c.lines);
  }
}

TEST_F(TextLines, WrittenLinesEndWithCrLf) {
  TextFile f;
  text_assign(f, path("OUT.TXT"));
  text_rewrite(f);
  text_write(f, "Score: ");
  text_write_line(f, "80");
  text_write_line(f, std::string(300, 'w'));
  text_close(f);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(read_file("OUT.TXT"), "Score: 80\r\n" + std::string(300, 'w') + "\r\n");
}

TEST_F(TextLines, PlainDeviceOpensInTheFileModeAndReportsErrors) {
  write_file("RO.TXT", "r\r\n", 0444);
  TextFile f;
  text_assign(f, path("RO.TXT"));
  text_reset(f);  // dos_file_mode 2 asks for read/write access
  EXPECT_EQ(dos_io_result(), kDosAccessDenied);
  dos_file_mode = 0x40;
  text_reset(f);
  EXPECT_EQ(dos_io_result(), 0);
  text_close(f);
  text_assign(f, path("NODIR/X.TXT"));
  text_rewrite(f);
  EXPECT_EQ(dos_io_result(), kDosPathNotFound);
  text_assign(f, path(std::string(100, 'n')));  // too long to keep
  text_reset(f);
  EXPECT_EQ(dos_io_result(), kDosPathNotFound);
}

}  // namespace
