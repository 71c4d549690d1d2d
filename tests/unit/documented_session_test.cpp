// SPDX-License-Identifier: MIT
// Checks the example sessions of README.md and of the manual page against
// the program. Each document names the answers typed, in a line of its own:
//
//   Typed at the prompts, one per line: `1`, `42`, ...
//
// (the manual page without the backquotes) and shows the screen in the
// example block that follows: a ```text block in the README, .EX to .EE in
// the manual page. The screen starts with the command "$ things". The menu
// is shown in full the first time; after that a line "(the menu again)"
// stands for its boxed lines. The test runs the dialogue on those answers
// the way a terminal delivers them: each answer is typed, and echoed on the
// screen, only once the program waits for it.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "main_loop.h"
#include "stream_channel.h"

namespace things {
namespace {

constexpr char kAnswersLine[] = "Typed at the prompts, one per line: ";
constexpr char kMenuAgain[] = "(the menu again)\n";
// The shell's prompt and the command typed at it, echoed with its Enter.
constexpr char kCommandLine[] = "$ things\n";

// How a document marks its example block, and how the text in it is
// written.
struct DocumentFormat {
  const char* path;
  const char* blockStart;  // a line of its own before the screen
  const char* blockEnd;    // a line of its own after it
  // The screen as shown, from the text of the block; false if the text
  // holds something this test does not know how to read.
  bool (*unescape)(const std::string& text, std::string& shown);
};

bool asIs(const std::string& text, std::string& shown) {
  shown = text;
  return true;
}

// Reads the few groff escapes an example needs; any other is refused.
bool fromGroff(const std::string& text, std::string& shown) {
  struct Escape {
    const char* written;
    const char* shown;
  } const kEscapes[] = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}, {"\\(aq", "'"}};
  shown.clear();
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '\\') {
      shown += text[at++];
      continue;
    }
    bool known = false;
    for (const Escape& escape : kEscapes) {
      if (text.compare(at, std::strlen(escape.written), escape.written) == 0) {
        shown += escape.shown;
        at += std::strlen(escape.written);
        known = true;
        break;
      }
    }
    if (!known) {
      return false;
    }
  }
  return true;
}

const DocumentFormat kReadme = {THINGS_README, "```text\n", "```\n", asIs};
const DocumentFormat kManualPage = {THINGS_MANUAL_PAGE, ".EX\n", ".EE\n",
                                    fromGroff};

// The screen with each "(the menu again)" line replaced by the boxed lines
// of the first menu on it.
std::string expandMenus(const std::string& screen) {
  const std::string boxEdge = "\n****";
  const std::size_t top = screen.find(boxEdge);
  const std::size_t bottom = screen.find(boxEdge, top + 1);
  const std::size_t end = screen.find('\n', bottom + 1);
  if (top == std::string::npos || bottom == std::string::npos ||
      end == std::string::npos) {
    return screen;
  }
  const std::string box = screen.substr(top + 1, end - top);
  std::string expanded = screen;
  for (std::size_t at = expanded.find(kMenuAgain); at != std::string::npos;
       at = expanded.find(kMenuAgain, at + box.size())) {
    expanded.replace(at, sizeof(kMenuAgain) - 1, box);
  }
  return expanded;
}

// The screen of a terminal: what the program writes, and the echo of what
// is typed.
class Screen : public std::streambuf {
 public:
  std::string text;

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) {
      text += static_cast<char>(c);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
};

// A keyboard that types the next line, echoing it on `screen`, whenever
// the program has read everything typed so far and waits for more.
class Keyboard : public std::streambuf {
 public:
  Keyboard(std::vector<std::string> answers, Screen& screen)
      : answers_(std::move(answers)), screen_(screen) {}

 protected:
  int underflow() override {
    if (gptr() != egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (next_ == answers_.size()) {
      return traits_type::eof();
    }
    line_ = answers_[next_++] + "\n";
    screen_.text += line_;
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_[0]);
  }

 private:
  std::vector<std::string> answers_;
  Screen& screen_;
  std::size_t next_ = 0;
  std::string line_;
};

struct Session {
  std::vector<std::string> answers;
  std::string screen;
};

// The answers listed on the rest of the line from `at`, to `lineEnd`:
// separated by commas, each perhaps in backquotes, the last perhaps
// followed by a full stop.
std::vector<std::string> readAnswers(const std::string& text, std::size_t at,
                                     std::size_t lineEnd) {
  std::vector<std::string> answers;
  while (at < lineEnd) {
    std::size_t end = text.find(',', at);
    if (end > lineEnd) {
      end = lineEnd;
    }
    std::string answer = text.substr(at, end - at);
    if (end == lineEnd && !answer.empty() && answer.back() == '.') {
      answer.pop_back();
    }
    const std::size_t first = answer.find_first_not_of(" `");
    const std::size_t last = answer.find_last_not_of(" `");
    if (first != std::string::npos) {
      answers.push_back(answer.substr(first, last + 1 - first));
    }
    at = end + 1;
  }
  return answers;
}

// The answers and the screen of the session in `document`, or nothing
// where it has no such line or block.
Session readSession(const std::string& document, const DocumentFormat& format,
                    std::string& error) {
  Session session;
  const std::size_t line = document.find(kAnswersLine);
  if (line == std::string::npos) {
    error = std::string("no line with \"") + kAnswersLine + "\"";
    return session;
  }
  const std::size_t lineEnd = document.find('\n', line);
  if (lineEnd == std::string::npos) {
    error = "the document ends in the line of answers";
    return session;
  }
  session.answers =
      readAnswers(document, line + sizeof(kAnswersLine) - 1, lineEnd);
  const std::string start = std::string("\n") + format.blockStart;
  const std::string end = std::string("\n") + format.blockEnd;
  const std::size_t first = document.find(start, lineEnd);
  const std::size_t last = document.find(end, first + 1);
  if (first == std::string::npos || last == std::string::npos) {
    error = std::string("no block from ") + format.blockStart + "to " +
            format.blockEnd + "after that line";
    return session;
  }
  // The block's own line end ends the last line shown.
  const std::size_t from = first + start.size();
  std::string shown;
  if (!format.unescape(document.substr(from, last + 1 - from), shown)) {
    error = "an escape this test cannot read in the block";
    return session;
  }
  session.screen = expandMenus(shown);
  return session;
}

// Runs the session of the document as `format` says and compares the
// screen it shows with the program's.
void checkSession(const DocumentFormat& format) {
  std::ifstream file(format.path, std::ios::binary);
  ASSERT_TRUE(file) << format.path;
  const std::string document{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
  std::string error;
  const Session session = readSession(document, format, error);
  ASSERT_EQ(error, "") << format.path;
  ASSERT_FALSE(session.answers.empty()) << "no answers listed";

  Screen screen;
  screen.text = kCommandLine;
  std::ostream out(&screen);
  Keyboard keyboard(session.answers, screen);
  std::istream in(&keyboard);
  EXPECT_EQ(runDialogue(in, out), 0);
  EXPECT_EQ(screen.text, session.screen) << format.path;
}

TEST(ReadmeSessionTest, ShowsWhatTheProgramWrites) { checkSession(kReadme); }

TEST(ManualPageSessionTest, ShowsWhatTheProgramWrites) {
  checkSession(kManualPage);
}

}  // namespace
}  // namespace things
