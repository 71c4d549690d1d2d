// SPDX-License-Identifier: MIT
// Runs the built program on every scripted dialogue in the dialogues
// folder: NAME.in is its whole standard input, NAME.out its whole expected
// standard output. A new case is a new pair of files.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_under_test.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDialogueDir = THINGS_DIALOGUE_DIR;
constexpr std::chrono::seconds kTimeout{10};

std::vector<std::string> dialogueNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kDialogueDir)) {
    if (entry.path().extension() == ".in") {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

class DialogueTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DialogueTest, WritesTheExpectedTranscript) {
  const fs::path input = kDialogueDir / (GetParam() + ".in");
  const fs::path expected = kDialogueDir / (GetParam() + ".out");
  ASSERT_TRUE(fs::exists(expected)) << expected << " is missing";

  ChildProcess things(programUnderTest(),
                      ChildStreams::inputFromFile(input.string()));
  ASSERT_TRUE(things.started());
  EXPECT_TRUE(things.readToEnd(kTimeout));
  EXPECT_EQ(things.wait(kTimeout), 0);
  EXPECT_EQ(things.output(), readFile(expected));
}

INSTANTIATE_TEST_SUITE_P(Dialogues, DialogueTest,
                         ::testing::ValuesIn(dialogueNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
