// SPDX-License-Identifier: MIT
// Checks the example session in README.md against the program. The README
// names the answers typed, in a line of its own:
//
//   Typed at the prompts, one per line: `1`, `42`, ...
//
// and shows the screen in the ```text block that follows, from the command
// "$ things" on. The menu is shown in full the first time; after that a
// line "(the menu again)" stands for its boxed lines. The test runs the
// dialogue on those answers the way a terminal delivers them: each answer
// is typed, and echoed on the screen, only once the program waits for it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "main_loop.h"

namespace things {
namespace {

constexpr char kAnswersLine[] = "Typed at the prompts, one per line: ";
constexpr char kMenuAgain[] = "(the menu again)\n";
// The shell's prompt and the command typed at it, echoed with its Enter.
constexpr char kCommandLine[] = "$ things\n";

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

// The answers and the screen that README.md shows, or nothing if it has
// no such session.
Session readSession(const std::string& readme) {
  Session session;
  const std::size_t line = readme.find(kAnswersLine);
  if (line == std::string::npos) {
    return session;
  }
  const std::size_t lineEnd = readme.find('\n', line);
  std::size_t at = line + sizeof(kAnswersLine) - 1;
  while (at < lineEnd) {
    const std::size_t open = readme.find('`', at);
    const std::size_t close = readme.find('`', open + 1);
    if (open >= lineEnd || close >= lineEnd) {
      break;
    }
    session.answers.push_back(readme.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  const std::string fence = "```text\n";
  const std::size_t first = readme.find(fence, lineEnd);
  const std::size_t last = readme.find("\n```", first + fence.size());
  if (first != std::string::npos && last != std::string::npos) {
    // The block's own line end ends the last line written.
    session.screen = expandMenus(
        readme.substr(first + fence.size(), last + 1 - first - fence.size()));
  }
  return session;
}

TEST(ReadmeSessionTest, ShowsWhatTheProgramWrites) {
  std::ifstream file(THINGS_README, std::ios::binary);
  ASSERT_TRUE(file) << THINGS_README;
  const std::string readme{std::istreambuf_iterator<char>(file),
                           std::istreambuf_iterator<char>()};
  const Session session = readSession(readme);
  ASSERT_FALSE(session.answers.empty())
      << "README.md has no line starting \"" << kAnswersLine << "\"";
  ASSERT_FALSE(session.screen.empty()) << "no ```text block after it";

  Screen screen;
  screen.text = kCommandLine;
  std::ostream out(&screen);
  Keyboard keyboard(session.answers, screen);
  std::istream in(&keyboard);
  EXPECT_EQ(runDialogue(in, out), 0);
  EXPECT_EQ(screen.text, session.screen);
}

}  // namespace
}  // namespace things
