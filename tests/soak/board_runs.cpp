// The board's load and fault runs.
#include "board_runs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "board.h"

namespace {

std::string NodeName(const char* what, int i) {
  char name[24];
  std::snprintf(name, sizeof name, "%s %03d", what, i);
  return name;
}

double SecondsFrom(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Tail(const std::string& text) {
  return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
}

// The colour file shows the same table as the plain one.
::testing::AssertionResult SameTable(const std::string& plain, const std::string& colour) {
  std::string stripped;
  for (size_t at = 0; at < colour.size();) {
    size_t end = colour.find("\r\n", at);
    if (end == std::string::npos || end - at < 17) return ::testing::AssertionFailure() << colour;
    stripped += colour.substr(at + 10, end - at - 17) + "\r\n";
    at = end + 2;
  }
  if (stripped == plain) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "plain:\n" << plain << "colour:\n" << stripped;
}

void ExpectEveryNodeEndedWell(const std::vector<Call>& calls,
                              const std::vector<CallResult>& results) {
  for (size_t i = 0; i < calls.size(); ++i) {
    const CallResult& r = results[i];
    EXPECT_EQ(ExitCodeOf(r.status), 0) << calls[i].name << " status " << r.status << "\n" << r.err;
    bool played_out =
        calls[i].hang_up_after == SIZE_MAX && calls[i].hang_up_after_entry == SIZE_MAX;
    if (played_out) {
      EXPECT_TRUE(r.congratulated ? r.table_after_congratulation : r.reviewed_again)
          << calls[i].name << " saw:\n"
          << Tail(r.received);
    }
  }
}

}  // namespace

void RunNodesEnteringTogether(int nodes) {
  Board board;
  std::vector<Call> calls;
  for (int i = 0; i < nodes; ++i) calls.push_back({NodeName("Node", i), (i * 7 + 20) % 21});
  BulletinReader reader(board);
  auto start = std::chrono::steady_clock::now();
  std::vector<CallResult> results = board.RunTogether(calls);
  reader.Stop();
  double seconds = SecondsFrom(start);
  ExpectEveryNodeEndedWell(calls, results);
  std::string plain = board.read_bulletin("BBS");
  EXPECT_TRUE(TableIsSound(plain, calls, true));
  EXPECT_TRUE(SameTable(plain, board.read_bulletin("CLR")));
  EXPECT_EQ(reader.bad(), 0) << reader.first_bad();
  EXPECT_FALSE(board.scratch_left());
  int congratulated = 0;
  for (const CallResult& r : results) congratulated += r.congratulated;
  std::printf("%d nodes together: %.1f s, %d congratulated, %ld whole reads by the host\n", nodes,
              seconds, congratulated, reader.reads());
}

void RunKillsDuringTheWrite(int tries) {
  std::vector<std::string> wrap = SlowSyncWrap(100);
  if (wrap.empty()) GTEST_SKIP() << "strace is not installed: no way to hold the write open";
  Board board;
  std::mt19937 rng(20261222);
  int kept_old = 0, got_new = 0, left_scratch = 0;
  auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < tries; ++t) {
    SCOPED_TRACE(t);
    board.write_old_table();
    const std::string old = board.read_bulletin("BBS");
    bool scratch_before = board.scratch_left();
    Call call{NodeName("Kill", t), 20};
    WrappedNode node(board, call, wrap);
    ASSERT_GT(node.door(), 0) << board.last_node_output();
    node.WaitForEntry();
    // The write has begun once its scratch file is there (or a leftover one is taken over).
    for (int waited = 0; waited < 20000 && !scratch_before && !board.scratch_left(); ++waited)
      usleep(1000);
    usleep(useconds_t(std::uniform_int_distribution<int>(0, 500000)(rng)));
    kill(node.door(), SIGKILL);
    node.Finish();
    std::string now = board.read_bulletin("BBS");
    ASSERT_TRUE(IsWholeBulletin(now, false)) << now;
    if (access(board.bulletin("CLR").c_str(), F_OK) == 0) {
      EXPECT_TRUE(IsWholeBulletin(board.read_bulletin("CLR"), true));
    }
    if (now == old) {
      ++kept_old;
    } else {
      ++got_new;
      ASSERT_TRUE(TableIsSound(now, {call}, true));
      // The plain file was put in place: its scratch file, a leftover one too, is gone.
      EXPECT_NE(access(board.bulletin("BB$").c_str(), F_OK), 0);
    }
    left_scratch += board.scratch_left();
  }
  // The next node that writes takes over whatever the kills left.
  board.write_old_table();
  std::vector<Call> last = {{"After Kills", 20}};
  std::vector<CallResult> results = board.RunTogether(last);
  ExpectEveryNodeEndedWell(last, results);
  EXPECT_TRUE(TableIsSound(board.read_bulletin("BBS"), last, true));
  EXPECT_FALSE(board.scratch_left());
  std::printf("%d kills in the write (%.1f s): old table %d, new table %d, scratch left %d\n",
              tries, SecondsFrom(start), kept_old, got_new, left_scratch);
}

void RunDisconnects(int nodes, int disconnects) {
  Board board;
  std::mt19937 rng(7);
  int planned = 0, rounds = 0;
  auto start = std::chrono::steady_clock::now();
  BulletinReader reader(board);
  std::vector<Call> everyone;
  while (planned < disconnects) {
    std::vector<Call> calls;
    for (int i = 0; i < nodes; ++i) {
      Call call{NodeName("Drop", rounds * nodes + i), int(rng() % 21)};
      // Six in ten drop the line: every other one near the entry, the rest anywhere.
      if (i % 10 < 6 && planned < disconnects) {
        if (planned % 2 == 0)
          call.hang_up_after_entry = rng() % 1500;
        else
          call.hang_up_after = rng() % 16000;
        ++planned;
      }
      calls.push_back(call);
    }
    std::vector<CallResult> results = board.RunTogether(calls);
    ExpectEveryNodeEndedWell(calls, results);
    everyone.insert(everyone.end(), calls.begin(), calls.end());
    EXPECT_TRUE(TableIsSound(board.read_bulletin("BBS"), everyone, false));
    EXPECT_FALSE(board.scratch_left());
    ++rounds;
  }
  reader.Stop();
  EXPECT_EQ(reader.bad(), 0) << reader.first_bad();
  std::printf("%d disconnects in %d rounds of %d nodes: %.1f s, %ld whole reads by the host\n",
              planned, rounds, nodes, SecondsFrom(start), reader.reads());
}
