// The top-ten table: loading, showing, qualifying, entering and sorting.
#include "game/top_ten.h"

#include <cstdio>
#include <string>

#include "core/door_state.h"
#include "game/bulletins.h"
#include "game/timed_key.h"
#include "game/top_ten_lock.h"
#include "host/clock_time.h"
#include "platform/console/console.h"
#include "platform/dos/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"
#include "sharefile/shared_text_file.h"
#include "termio/colour_writer.h"
#include "termio/output_writer.h"

TopTenTable topTen;

namespace {

// A node putting its new table in place holds the file for a moment: a read meeting it is tried
// again for up to this long.
constexpr int32_t kReadRetry_s = 2;
constexpr unsigned kReadRetry_ms = 10;
// The two prompts wait between 45 and 46 seconds.
constexpr int32_t kPromptWait_s = 45;

void SetDefaults() {
  for (int i = 1; i <= 10; ++i) {
    topTen.entryLine[i] = kDefaultEntryLine;
    topTen.entryPercent[i] = 0;
  }
}

void SetPercentsFromLines() {
  for (int i = 1; i <= 10; ++i) topTen.entryPercent[i] = EntryPercent(topTen.entryLine[i]);
}

enum class TableFile { Opened, Created, Unusable };

// Opens the top-ten file for reading. Only a file that does not exist (the first call ever) is
// made, empty; an existing file is never emptied by a read.
TableFile OpenTableFile() {
  int32_t start = SecondsSinceMidnight();
  for (;;) {
    text_reset(door.topTenFile);
    int error = dos_io_result();
    if (error == kDosOk) return TableFile::Opened;
    if (error == kDosFileNotFound) {
      uint16_t made = kNoHandle;
      int result = dos_create_new(door.topTenFile.name, 0, made);
      if (result == kDosOk) {
        (void)dos_close(made);
        return TableFile::Created;
      }
      if (result != kDosFileExists) return TableFile::Unusable;
      // Another node made it just now: read that one.
    } else if (error != kDosSharingViolation) {
      return TableFile::Unusable;
    }
    if (SecondsSince(start) > kReadRetry_s) return TableFile::Unusable;
    crt_delay(kReadRetry_ms);
  }
}

// Reads the entry lines after the two heading lines. Further lines than ten are ignored.
// Returns false when the file could neither be opened nor created.
bool LoadTable() {
  TableFile file = OpenTableFile();
  if (file != TableFile::Opened) return file == TableFile::Created;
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
  CloseSharedQuietly(door.topTenFile);
  return true;
}

void ShowTable() {
  NewLine();
  WriteStyledLine(door.headerLine.view(), 2, false);
  WriteStyledLine(kTopTenTitle, 2, false);
  for (int i = 1; i <= 10; ++i) WriteStyledLine(topTen.entryLine[i].view(), 2, false);
  SetPercentsFromLines();
}

// The review after the table is loaded (or the bulletins written): the table from the file, then
// the Enter prompt after an entry, or the eligibility note and the colour question.
void ShowReview(bool entered) {
  if (!LoadTable()) return;
  ShowTable();
  if (!entered) {
    NewLine();
    WriteStyledLine("  You must answer at least 20 questions to", 1, false);
    WriteStyledLine("   be eligible to be a top ten winner!", 1, false);
  }
  NewLine();
  EndOutputAbort();
  if (entered) {
    WriteStyled("     Press your ENTER key to continue ", 1, false);
    door.lastKey = WaitForTimedKey("\r", kPromptWait_s);
  } else {
    WriteStyled("     Do you want ANSI/GRAPHICS? [y/n] ", 0, false);
    door.lastKey = WaitForTimedKey("\rYN", kPromptWait_s);
    if (door.lastKey == 'Y') door.ansiEnabled = true;
  }
  NewLine();
}

// The table as the file holds it now; the table in memory stands when the file cannot be read.
void ReloadTable() {
  TopTenTable before = topTen;
  SetDefaults();
  if (LoadTable())
    SetPercentsFromLines();
  else
    topTen = before;
}

// The caller's name as the entry line shows it: control characters (below 32, and 127) become
// blanks, so a name cannot move the cursor or clear the screen of whoever views the bulletin.
std::string EntryName(const Text& name) {
  std::string shown(name.view().substr(0, 25));
  for (char& c : shown) {
    uint8_t b = static_cast<uint8_t>(c);
    c = b < 32 || b == 127 ? ' ' : UpCase(c);
  }
  return shown;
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
  std::string shown = EntryName(name);
  std::string field = std::string(30 - shown.size(), '.') + shown;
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
  ShowReview(entered);
}

// Under the lock, the table is read again and the caller judged against it, so that an entry
// another node made during this call is kept rather than overwritten. No caller output happens
// under the lock: it is held only for the file work, and the congratulation follows the write.
void EnterTopTen() {
  int32_t answered = int32_t(door.rightCount) + door.wrongCount;
  int16_t percent = static_cast<int16_t>(int32_t(door.rightCount) * 100 / answered);
  LockTopTen();  // without it the entry is still made, as it always was
  ReloadTable();
  bool entered = QualifiesForTopTen(percent);
  door.enteredTopTen = entered;
  if (entered) {
    int year = 0, month = 0, day = 0, dow = 0;
    dos_get_date(year, month, day, dow);
    topTen.entryLine[10] = MakeEntryLine(percent, door.userName, year, month, day);
    topTen.entryPercent[10] = static_cast<uint8_t>(percent);
    WriteBulletins();
  }
  UnlockTopTen();
  if (!entered) {
    ShowTopTen(false);
    return;
  }
  WriteStyledLine("CONGRATULATIONS... You have entered the TOP TEN WINNERS!", 1, true);
  ShowReview(true);
}
