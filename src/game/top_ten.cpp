// The top-ten table: loading, showing, qualifying, entering and sorting.
#include "game/top_ten.h"

#include <cstdio>
#include <string>

#include "core/door_state.h"
#include "game/bulletins.h"
#include "host/clock_time.h"
#include "platform/dos/clock.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"
#include "termio/colour_writer.h"
#include "termio/key_input.h"
#include "termio/output_writer.h"

TopTenTable topTen;

namespace {

void SetDefaults() {
  for (int i = 1; i <= 10; ++i) {
    topTen.entryLine[i] = kDefaultEntryLine;
    topTen.entryPercent[i] = 0;
  }
}

// Reads the entry lines after the two heading lines. Further lines than ten are ignored.
// Returns false when the file could neither be opened nor created.
bool LoadTable() {
  text_reset(door.topTenFile);
  if (dos_io_result() != 0) {
    text_rewrite(door.topTenFile);
    if (dos_io_result() != 0) return false;
    text_close(door.topTenFile);
    (void)dos_io_result();
    return true;
  }
  Text line;
  for (int skip = 0; skip < 2; ++skip) {
    text_read_line(door.topTenFile, line);
    dos_io_check();
  }
  for (int slot = 1;; ++slot) {
    bool atEnd = text_eof(door.topTenFile);
    dos_io_check();
    if (atEnd) break;
    text_read_line(door.topTenFile, line);
    dos_io_check();
    if (slot <= 10) topTen.entryLine[slot] = line;
  }
  text_close(door.topTenFile);
  (void)dos_io_result();
  return true;
}

// The 45-second prompt wait; the key taken is stored in lastKey.
void WaitForKey(std::string_view awaited) {
  int32_t start = SecondsSinceMidnight();
  FlushInput();
  for (;;) {
    char key = UpCase(static_cast<char>(PollKey()));
    door.lastKey = key;
    if (key != '\0' && awaited.find(key) != std::string_view::npos) return;
    if (SecondsSince(start) >= 46) return;
  }
}

void ShowTable() {
  NewLine();
  WriteStyledLine(door.headerLine.view(), 2, false);
  WriteStyledLine(kTopTenTitle, 2, false);
  for (int i = 1; i <= 10; ++i) {
    WriteStyledLine(topTen.entryLine[i].view(), 2, false);
    topTen.entryPercent[i] = EntryPercent(topTen.entryLine[i]);
  }
}

}  // namespace

uint8_t EntryPercent(const Text& line) {
  std::string_view head = line.view().substr(0, 3);
  size_t i = head.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  int value = 0;
  for (; i < head.size(); ++i) {
    if (head[i] < '0' || head[i] > '9') return 0;
    value = value * 10 + (head[i] - '0');
  }
  return static_cast<uint8_t>(value);
}

Text MakeEntryLine(int percent, const Text& name, int year, int month, int day) {
  char head[8];
  std::snprintf(head, sizeof head, "%3d%% ", percent);
  std::string upper(name.view().substr(0, 25));
  for (char& c : upper) c = UpCase(c);
  std::string field = std::string(30 - upper.size(), '.') + upper;
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", month % 100, day % 100, year % 100);
  return Text(std::string(head) + field + ".." + date);
}

bool QualifiesForTopTen(int16_t percent) {
  for (int i = 1; i <= 10; ++i)
    if (int(topTen.entryPercent[i]) < percent) return true;
  return false;
}

void SortTopTen() {
  for (int i = 2; i <= 10; ++i) {
    for (int j = i - 1; j >= 1 && topTen.entryPercent[j + 1] > topTen.entryPercent[j]; --j) {
      std::swap(topTen.entryLine[j], topTen.entryLine[j + 1]);
      std::swap(topTen.entryPercent[j], topTen.entryPercent[j + 1]);
    }
  }
}

void ShowTopTen(bool entered) {
  if (!entered)
    SetDefaults();
  else
    WriteBulletins();
  if (!LoadTable()) return;
  ShowTable();
  if (!entered) {
    NewLine();
    WriteStyledLine("  You must answer at least 20 questions to", 1, false);
    WriteStyledLine("   be eligible to be a top ten winner!", 1, false);
  }
  NewLine();
  if (entered) {
    EndOutputAbort();
    WriteStyled("     Press your ENTER key to continue ", 1, false);
    WaitForKey("\r");
  } else {
    EndOutputAbort();
    WriteStyled("     Do you want ANSI/GRAPHICS? [y/n] ", 0, false);
    WaitForKey("\rYN");
    if (door.lastKey == 'Y') door.ansiEnabled = true;
  }
  NewLine();
}

// The table is read again before the entry, so that an entry another node made during this
// call is kept rather than overwritten by the table as it stood at the start.
void EnterTopTen() {
  int32_t answered = int32_t(door.rightCount) + door.wrongCount;
  int16_t percent = static_cast<int16_t>(int32_t(door.rightCount) * 100 / answered);
  TopTenTable atStart = topTen;
  SetDefaults();
  if (LoadTable())
    for (int i = 1; i <= 10; ++i) topTen.entryPercent[i] = EntryPercent(topTen.entryLine[i]);
  else
    topTen = atStart;  // another node holds the file: the table read at the start stands
  if (!QualifiesForTopTen(percent)) {
    ShowTopTen(false);
    return;
  }
  WriteStyledLine("CONGRATULATIONS... You have entered the TOP TEN WINNERS!", 1, true);
  int year = 0, month = 0, day = 0, dow = 0;
  dos_get_date(year, month, day, dow);
  topTen.entryLine[10] = MakeEntryLine(percent, door.userName, year, month, day);
  topTen.entryPercent[10] = static_cast<uint8_t>(percent);
  ShowTopTen(true);
}
