// Parser of the question source, a text file the sysop writes in any editor.
//
// The file is UTF-8; lines end in LF or CR LF; a byte-order mark at the start is skipped.
//
//   # comment     a line whose first character is # is ignored, also inside a question
//   Q: text       the first question line; a second Q: line gives the second question line,
//                 otherwise that line is stored hidden; at most 60 characters each
//   1: text       the four answers, each at most 30 characters, none empty
//   2: text
//   3: text
//   4: text
//   A: n          the number of the right answer, 1 to 4
//
// A question is these lines in this order, ended by a blank line (spaces and tabs only) or the
// end of the file. The space after the colon is not part of the text and trailing blanks are
// dropped; any other character counts, so "Q:  x" keeps one leading space, and a bare "Q:" is
// an empty question line. A text written in double quotes straight after the colon,
// 1:"like this ", is taken exactly as it stands between the first and the last quote, blanks
// included, and may be an empty answer. The tags are upper case and start in the first column.
// Texts are stored in the PC character set (CP437): a character it cannot show, or a control
// character such as a tab, is an error, and so is a text that is too long: nothing is ever cut.
//
// The first character of a question line is the door's line marker, written like any other:
// "Q: \" hides the line, "Q: ;" shows an empty line in its place. "Q:\" and "Q:;" store the
// marker alone in front of an empty text, as other tools write it; the door shows the same.
//
// Errors name their line, every mistake one line: a misplaced line is reported where the
// expected one was due and the question is read on, so that one slip gives one error, and a
// question line after the answers starts the next question.
#include "question_source.h"

#include "source_text.h"

namespace {

enum class Tag { kQuestion, kAnswer, kRight, kUnknown };

// How the text after the colon is written.
enum class Form { kEmpty, kPlain, kQuoted, kMarker, kBadSeparator, kBadQuote };

struct TaggedLine {
  Tag tag = Tag::kUnknown;
  int answer = 0;  // 1..4 for Tag::kAnswer
  Form form = Form::kEmpty;
  std::string_view text;
};

// The lines of a question in their order; the second question line may be left out.
enum Slot { kLine1, kLine2, kAnswer1, kRight = kAnswer1 + 4, kEnd };

struct Question {
  SourceQuestion q;
  int cursor = kLine1;  // the slot due next
  bool filled[kEnd] = {};
  bool tagged = false;          // it has a line with a known tag
  bool unknownPending = false;  // an unknown line since the last known one: a garbled slot
  bool bad = false;
};

struct Parser {
  QuestionSource out;
  Question cur;
  bool skipping = false;  // after a broken line, up to the next blank line
  bool stopped = false;
  int lineNo = 0;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_blank_line(std::string_view line) {
  for (char c : line)
    if (!is_blank(c)) return false;
  return true;
}

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string tag_name(const TaggedLine& t) {
  switch (t.tag) {
    case Tag::kQuestion:
      return "\"Q:\"";
    case Tag::kAnswer:
      return "\"" + std::to_string(t.answer) + ":\"";
    case Tag::kRight:
      return "\"A:\"";
    case Tag::kUnknown:
      break;
  }
  return "?";
}

std::string slot_name(int slot) {
  if (slot == kLine1) return "\"Q:\"";
  if (slot == kLine2) return "\"1:\"";
  if (slot < kRight) return "\"" + std::to_string(slot - kAnswer1 + 1) + ":\"";
  if (slot == kRight) return "\"A:\"";
  return "a blank line";
}

void report_at(Parser& p, int line, std::string message) {
  p.cur.bad = true;
  if (p.stopped) return;
  if (int(p.out.errors.size()) == kQuestionSourceMaxErrors) {
    p.out.errors.push_back({line, "too many errors, stopping here"});
    p.stopped = true;
    return;
  }
  p.out.errors.push_back({line, std::move(message)});
}

void report(Parser& p, std::string message) {
  report_at(p, p.lineNo, std::move(message));
}

// The first slot a question still lacks at its end, after any garbled line standing for one.
int first_missing(const Question& c) {
  int m = c.cursor == kLine2 ? kAnswer1 : c.cursor;
  if (c.unknownPending && m < kEnd) ++m;
  return m;
}

void end_question(Parser& p, int line) {
  Question& c = p.cur;
  if (c.tagged && !p.skipping) {
    int m = first_missing(c);
    if (m == kRight) report_at(p, line, "question ends without an \"A:\" line");
    if (m < kRight)
      report_at(p, line, "question ends without answer " + std::to_string(m - kAnswer1 + 1));
  }
  if (c.tagged && !c.bad && !p.stopped) {
    if (int(p.out.questions.size()) == kMaxQuestionRecords) {
      report_at(p, c.q.sourceLine,
                "more than " + std::to_string(kMaxQuestionRecords) + " questions");
      p.stopped = true;
    } else {
      p.out.questions.push_back(c.q);
    }
  }
  c = Question{};
  p.skipping = false;
}

TaggedLine split_tag(std::string_view line) {
  TaggedLine t;
  if (line.size() < 2 || line[1] != ':') return t;
  char c = line[0];
  if (c == 'Q') {
    t.tag = Tag::kQuestion;
  } else if (c == 'A') {
    t.tag = Tag::kRight;
  } else if (c >= '1' && c <= '4') {
    t.tag = Tag::kAnswer;
    t.answer = c - '0';
  } else {
    return t;
  }
  std::string_view rest = line.substr(2);
  std::string_view trimmed = trim_trailing_blanks(rest);
  if (rest.empty()) {
    t.form = Form::kEmpty;
  } else if (rest[0] == ' ') {
    t.text = trim_trailing_blanks(rest.substr(1));
    t.form = t.text.empty() ? Form::kEmpty : Form::kPlain;
  } else if (rest[0] == '"' && t.tag != Tag::kRight) {
    bool closed = trimmed.size() >= 2 && trimmed.back() == '"';
    t.form = closed ? Form::kQuoted : Form::kBadQuote;
    if (closed) t.text = trimmed.substr(1, trimmed.size() - 2);
  } else if (t.tag == Tag::kQuestion && (trimmed == "\\" || trimmed == ";")) {
    t.form = Form::kMarker;
    t.text = trimmed;
  } else {
    t.form = Form::kBadSeparator;
  }
  return t;
}

// Reports a badly written text; true when the text can be read.
bool form_readable(Parser& p, const TaggedLine& t) {
  if (t.form == Form::kBadSeparator) {
    report(p, "expected a space after " + tag_name(t));
    return false;
  }
  if (t.form == Form::kBadQuote) {
    report(p, "a quoted text needs its closing \" at the end of the line");
    return false;
  }
  return true;
}

// Converts and measures a text; a failure is reported and leaves *out as it was.
void take_text(Parser& p, std::string_view utf8, size_t max, const std::string& what,
               std::string* out) {
  std::string cp437, error;
  if (!source_text_to_cp437(utf8, &cp437, &error)) {
    report(p, error);
    return;
  }
  if (cp437.size() > max) {
    report(p, what + " has " + std::to_string(cp437.size()) + " characters, at most " +
                  std::to_string(max) + " fit");
    return;
  }
  *out = std::move(cp437);
}

// Places a line in its slot. One that comes too early is reported once for all it passes
// over; those then turn up late without a further error. One whose slot is taken is reported.
void place(Parser& p, int slot, const TaggedLine& t) {
  Question& c = p.cur;
  if (slot >= c.cursor) {
    int passed = 0;
    for (int k = c.cursor; k < slot; ++k) passed += k != kLine2;
    if (passed > 1 || (passed == 1 && !c.unknownPending))
      report(p, "expected " + slot_name(c.cursor) + " here, found " + tag_name(t));
    c.cursor = slot + 1;
  } else if (c.filled[slot]) {
    report(p, "expected " + slot_name(c.cursor) + " here, found " + tag_name(t));
  }
  c.filled[slot] = true;
  c.unknownPending = false;
}

void begin_tagged(Parser& p) {
  if (!p.cur.tagged) p.cur.q.sourceLine = p.lineNo;
  p.cur.tagged = true;
}

void take_question_line(Parser& p, const TaggedLine& t) {
  Question& c = p.cur;
  if (c.cursor == kAnswer1) {
    report(p, "a question has at most two \"Q:\" lines");
    c.unknownPending = false;
    return;
  }
  if (c.cursor > kAnswer1) {
    // Its answers have begun: this starts the next question, whose blank line is missing.
    report(p, "expected " + slot_name(c.cursor) + " here, found \"Q:\"");
    c = Question{};
  }
  begin_tagged(p);
  int i = c.cursor;
  c.filled[i] = true;
  c.cursor = i + 1;
  c.unknownPending = false;
  c.q.hasSecondLine = i == kLine2;
  if (!form_readable(p, t)) return;
  if (t.form == Form::kMarker) {
    c.q.emptyLineMarker[i] = t.text[0];
    return;
  }
  take_text(p, t.text, kQuestionLineMax, "question line", &c.q.line[i]);
}

void take_answer(Parser& p, const TaggedLine& t) {
  begin_tagged(p);
  place(p, kAnswer1 + t.answer - 1, t);
  if (!form_readable(p, t)) return;
  std::string what = "answer " + std::to_string(t.answer);
  if (t.form == Form::kEmpty) {
    report(p, what + " is empty");
    return;
  }
  take_text(p, t.text, kAnswerMax, what, &p.cur.q.answer[t.answer - 1]);
}

void take_right(Parser& p, const TaggedLine& t) {
  begin_tagged(p);
  place(p, kRight, t);
  if (!form_readable(p, t)) return;
  if (t.text.size() == 1 && t.text[0] >= '1' && t.text[0] <= '4') {
    p.cur.q.correctAnswer = t.text[0];
  } else {
    report(p, "\"A:\" takes the number of the right answer, 1 to 4");
  }
}

void take_line(Parser& p, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && line[0] == '#') return;
  if (is_blank_line(line)) {
    end_question(p, p.lineNo);
    return;
  }
  if (p.skipping) return;
  if (line.find('\r') != std::string_view::npos) {
    // Lines that end in CR alone: nothing more of this question can be read.
    report(p, "CR inside a line; lines end in LF or CR LF");
    p.skipping = true;
    return;
  }
  TaggedLine t = split_tag(line);
  if (t.tag == Tag::kUnknown) {
    report(p, "unknown line; expected \"Q:\", \"1:\" to \"4:\", \"A:\", \"#\" or a blank line");
    p.cur.unknownPending = true;
  } else if (t.tag == Tag::kQuestion) {
    take_question_line(p, t);
  } else if (t.tag == Tag::kAnswer) {
    take_answer(p, t);
  } else {
    take_right(p, t);
  }
}

}  // namespace

QuestionSource question_source_parse(std::string_view text) {
  Parser p;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  while (!text.empty() && !p.stopped) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++p.lineNo;
    take_line(p, line);
  }
  if (!p.stopped) end_question(p, p.lineNo);
  if (p.out.errors.empty() && p.out.questions.empty()) report_at(p, 1, "no questions in the file");
  return std::move(p.out);
}
