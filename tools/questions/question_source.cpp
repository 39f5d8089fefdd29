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
// an empty question line. The tags are upper case and start in the first column. Texts are
// stored in the PC character set (CP437): a character it cannot show, or a control character
// such as a tab, is an error, and so is a text that is too long: nothing is ever cut.
//
// The first character of a question line is the door's line marker, written like any other:
// "Q: \" hides the line, "Q: ;" shows an empty line in its place.
//
// Errors name their line. A misplaced or unknown line abandons its question up to the next
// blank line, so one mistake gives one error, and the rest of the file is still checked.
#include "question_source.h"

#include "source_text.h"

namespace {

enum class Tag { kQuestion, kAnswer, kRight, kUnknown };

struct TaggedLine {
  Tag tag = Tag::kUnknown;
  int answer = 0;  // 1..4 for Tag::kAnswer
  std::string_view text;
};

// What the question being read needs next.
enum class Expect { kStart, kLine2OrAnswer, kAnswer, kRight, kEnd };

struct Parser {
  QuestionSource out;
  Expect expect = Expect::kStart;
  int nextAnswer = 1;
  bool questionBad = false;
  bool skipping = false;  // abandoned up to the next blank line
  bool stopped = false;
  SourceQuestion current;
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

void report(Parser& p, int line, std::string message) {
  if (p.stopped) return;
  if (int(p.out.errors.size()) == kQuestionSourceMaxErrors) {
    p.out.errors.push_back({line, "too many errors, stopping here"});
    p.stopped = true;
    return;
  }
  p.out.errors.push_back({line, std::move(message)});
}

void start_question(Parser& p) {
  p.current = SourceQuestion{};
  p.current.sourceLine = p.lineNo;
  p.expect = Expect::kStart;
  p.nextAnswer = 1;
  p.questionBad = false;
}

// A misplaced line: the rest of the question is skipped so it gives no further errors.
void abandon(Parser& p, std::string message) {
  report(p, p.lineNo, std::move(message));
  p.skipping = true;
}

void end_question(Parser& p, int line) {
  bool inQuestion = p.expect != Expect::kStart;
  if (inQuestion && !p.skipping && p.expect != Expect::kEnd) {
    std::string missing = p.expect == Expect::kRight ? std::string("an \"A:\" line")
                                                     : "answer " + std::to_string(p.nextAnswer);
    report(p, line, "question ends without " + missing);
    p.questionBad = true;
  }
  if (inQuestion && !p.skipping && !p.questionBad) p.out.questions.push_back(p.current);
  p.skipping = false;
  p.expect = Expect::kStart;
}

TaggedLine split_tag(std::string_view line, bool* badSeparator) {
  TaggedLine t;
  *badSeparator = false;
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
  if (!rest.empty() && rest[0] != ' ') *badSeparator = true;
  if (!rest.empty()) rest.remove_prefix(1);
  t.text = trim_trailing_blanks(rest);
  return t;
}

// Converts and measures a text; a failure marks the question bad but keeps its structure.
bool take_text(Parser& p, std::string_view utf8, int max, const std::string& what,
               std::string* out) {
  std::string error;
  if (!source_text_to_cp437(utf8, out, &error)) {
    report(p, p.lineNo, error);
    p.questionBad = true;
    return false;
  }
  if (int(out->size()) > max) {
    report(p, p.lineNo,
           what + " has " + std::to_string(out->size()) + " characters, at most " +
               std::to_string(max) + " fit");
    p.questionBad = true;
    return false;
  }
  return true;
}

std::string expected_here(const Parser& p) {
  switch (p.expect) {
    case Expect::kStart:
      return "\"Q:\"";
    case Expect::kLine2OrAnswer:
    case Expect::kAnswer:
      return "\"" + std::to_string(p.nextAnswer) + ":\"";
    case Expect::kRight:
      return "\"A:\"";
    case Expect::kEnd:
      return "a blank line";
  }
  return "";
}

void take_question_line(Parser& p, const TaggedLine& t) {
  if (p.expect == Expect::kStart) {
    if (int(p.out.questions.size()) >= kMaxQuestionRecords) {
      report(p, p.lineNo, "more than " + std::to_string(kMaxQuestionRecords) + " questions");
      p.stopped = true;
      return;
    }
    start_question(p);
    take_text(p, t.text, kQuestionLineMax, "question line", &p.current.line[0]);
    p.current.hasSecondLine = false;
    p.expect = Expect::kLine2OrAnswer;
  } else if (p.expect == Expect::kLine2OrAnswer) {
    take_text(p, t.text, kQuestionLineMax, "question line", &p.current.line[1]);
    p.current.hasSecondLine = true;
    p.expect = Expect::kAnswer;
  } else if (p.expect == Expect::kAnswer && p.nextAnswer == 1) {
    abandon(p, "a question has at most two \"Q:\" lines");
  } else {
    abandon(p, "expected " + expected_here(p) + " here, found \"Q:\"");
  }
}

void take_answer(Parser& p, const TaggedLine& t) {
  bool inAnswers = p.expect == Expect::kLine2OrAnswer || p.expect == Expect::kAnswer;
  if (!inAnswers || t.answer != p.nextAnswer) {
    abandon(p, "expected " + expected_here(p) + " here, found " + tag_name(t));
    return;
  }
  std::string& text = p.current.answer[t.answer - 1];
  std::string what = "answer " + std::to_string(t.answer);
  if (t.text.empty()) {
    report(p, p.lineNo, what + " is empty");
    p.questionBad = true;
  } else {
    take_text(p, t.text, kAnswerMax, what, &text);
  }
  ++p.nextAnswer;
  p.expect = p.nextAnswer > 4 ? Expect::kRight : Expect::kAnswer;
}

void take_right(Parser& p, const TaggedLine& t) {
  if (p.expect != Expect::kRight) {
    abandon(p, "expected " + expected_here(p) + " here, found \"A:\"");
    return;
  }
  if (t.text.size() == 1 && t.text[0] >= '1' && t.text[0] <= '4') {
    p.current.correctAnswer = t.text[0];
  } else {
    report(p, p.lineNo, "\"A:\" takes the number of the right answer, 1 to 4");
    p.questionBad = true;
  }
  p.expect = Expect::kEnd;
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
    abandon(p, "CR inside a line; lines end in LF or CR LF");
    return;
  }
  bool badSeparator;
  TaggedLine t = split_tag(line, &badSeparator);
  if (t.tag == Tag::kUnknown) {
    abandon(p, "unknown line; expected \"Q:\", \"1:\" to \"4:\", \"A:\", \"#\" or a blank line");
    return;
  }
  if (badSeparator) {
    abandon(p, "expected a space after " + tag_name(t));
    return;
  }
  if (t.tag == Tag::kQuestion) {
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
  if (p.out.errors.empty() && p.out.questions.empty()) report(p, 1, "no questions in the file");
  return std::move(p.out);
}
