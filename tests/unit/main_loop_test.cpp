// SPDX-License-Identifier: MIT
#include "main_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "failing_streams.h"
#include "stream_channel.h"
#include "system_console.h"

namespace things {

namespace {

void setName(Thing& thing, const char* name) {
  ASSERT_LT(std::strlen(name), sizeof(thing.name));
  std::memcpy(thing.name, name, std::strlen(name) + 1);
}

// Names of things, each numbered by its position before the sort (1, 2,
// ...), and the numbers in the order the sort leaves them.
struct SortCase {
  std::vector<const char*> names;
  std::vector<std::int32_t> numbersAfter;
};

TEST(SortThingsByNameTest, SortsByNameAndKeepsRecordsWhole) {
  const SortCase kCases[] = {
      {{}, {}},
      {{"only"}, {1}},
      {{"pear", "apple", "fig"}, {2, 3, 1}},
      {{"apple", "fig", "pear"}, {1, 2, 3}},
      {{"apple", "Zed"}, {2, 1}},
      {{"abcd", "abc", "ab"}, {3, 2, 1}},
      // Equal names: the first of the greatest goes to the end each pass.
      {{"same", "same"}, {2, 1}},
      {{"same", "same", "same"}, {2, 3, 1}},
      {{"b", "a", "a"}, {2, 3, 1}},
      {{"a", "b", "a"}, {3, 1, 2}},
  };
  std::istringstream in;
  std::ostringstream out;
  StreamConsole streams(in, out);
  Console& console = streams.console;
  for (const SortCase& c : kCases) {
    Thing things[kMaxThings] = {Thing(console), Thing(console), Thing(console)};
    const int count = static_cast<int>(c.names.size());
    std::string trace;
    for (int i = 0; i < count; ++i) {
      setName(things[i], c.names[i]);
      things[i].number = i + 1;
      trace += std::string(c.names[i]) + " ";
    }
    SCOPED_TRACE(trace);
    sortThingsByName(things, count);
    for (int i = 0; i < count; ++i) {
      const std::int32_t n = c.numbersAfter[i];
      EXPECT_EQ(things[i].number, n);
      EXPECT_STREQ(things[i].name, c.names[n - 1]) << "name parted from number";
    }
    for (int i = count; i < kMaxThings; ++i) {
      EXPECT_STREQ(things[i].name, " ") << "slot " << i << " is not filled";
    }
  }
}

TEST(SortThingsByNameTest, LeavesUnfilledSlotsAlone) {
  std::istringstream in;
  std::ostringstream out;
  StreamConsole streams(in, out);
  Console& console = streams.console;
  Thing things[kMaxThings] = {Thing(console), Thing(console), Thing(console)};
  setName(things[0], "pear");
  setName(things[1], "fig");
  setName(things[2], "apple");
  sortThingsByName(things, 2);
  EXPECT_STREQ(things[0].name, "fig");
  EXPECT_STREQ(things[1].name, "pear");
  EXPECT_STREQ(things[2].name, "apple");
}

// An output buffer that throws everything away.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char* /*text*/, std::streamsize n) override {
    return n;
  }
};

TEST(RunDialogueTest, NeedsNoMemoryForAnyInput) {
  const std::string huge(1 << 20, 'w');
  const std::string input =
      "1 5 " + huge + " apple 2 " + huge + " 3\n1\nx\n7 " + huge +
      " b\n1 2 c 1 2 pear 2 c 3\n" + std::string(1 << 20, ' ');
  {
    SCOPED_TRACE("streams");
    std::istringstream in(input);
    NullBuffer sink;
    std::ostream out(&sink);
    startCountingAllocations();
    const int status = runDialogue(in, out);
    EXPECT_EQ(stopCountingAllocations(), 0);
    EXPECT_EQ(status, 0);
  }
  // The program's own channel, on standard input and output.
  const auto run = onSystemChannel(input, [](Console& console) {
    startCountingAllocations();
    const int status = runDialogue(console);
    return std::pair{stopCountingAllocations(), status};
  });
  ASSERT_TRUE(run.redirected);
  EXPECT_EQ(run.result.first, 0) << "allocations on the program's channel";
  EXPECT_EQ(run.result.second, 0);
  EXPECT_NE(run.output.find("Thank you and goodbye"), std::string::npos);
}

TEST(RunDialogueTest, FailedOutputStopsTheDialogueWithStatusOne) {
  const std::string kInput = "1 5 apple\n3\n2 apple\n3\n4\n";
  std::string transcript;
  {
    std::istringstream in(kInput);
    std::ostringstream out;
    ASSERT_EQ(runDialogue(in, out), 0);
    transcript = out.str();
  }
  // Every length the output can fail at: the dialogue writes exactly what
  // fitted, reads nothing once the output has failed, and succeeds only
  // when the whole transcript fitted.
  for (std::size_t capacity = 0; capacity <= transcript.size(); ++capacity) {
    SCOPED_TRACE(capacity);
    FailingOutput sink(capacity);
    std::ostream out(&sink);
    WatchedInput source(kInput.data(), kInput.size(), &sink);
    std::istream in(&source);
    const int status = runDialogue(in, out);
    EXPECT_EQ(status, capacity < transcript.size() ? 1 : 0);
    EXPECT_EQ(sink.written(), transcript.substr(0, capacity));
    EXPECT_EQ(source.takenAfterFailure(), 0);
  }
}

// The transcript and exit status of a whole dialogue on `input`.
std::pair<std::string, int> transcriptOf(std::istream& in) {
  std::ostringstream out;
  const int status = runDialogue(in, out);
  return {out.str(), status};
}

TEST(RunDialogueTest, ReadErrorEndsTheDialogueLikeTheEndOfInput) {
  const std::string kInputs[] = {
      "1 5 apple\n3\n2 apple\n2 pear\n4\n",
      "1\n-0x1f\nfig\n1 x\n7 " + std::string(25, 'n') + " b\n3\n9\n4\n",
      "1 2 c 1 3 b 1 1 a 1\n3\n2 zz\n",
  };
  for (const std::string& input : kInputs) {
    // A dialogue that has read its final "4" and the newline after it asks
    // for nothing more, so it never meets a failure behind them.
    const std::size_t quitAt =
        input.size() >= 2 && input.compare(input.size() - 2, 2, "4\n") == 0
            ? input.size()
            : std::string::npos;
    // At every offset, with the input arriving all at once and in small
    // pieces: the output is what the input up to there gives when it ends,
    // and the status tells of the failure.
    for (std::size_t failAt = 0; failAt <= input.size(); ++failAt) {
      std::istringstream prefix(input.substr(0, failAt));
      const auto [expected, endStatus] = transcriptOf(prefix);
      ASSERT_EQ(endStatus, 0);
      for (const std::size_t piece :
           {std::string::npos, std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE("fails after \"" + input.substr(0, failAt) + "\", piece " +
                     std::to_string(piece));
        FailingInput source(input, failAt, piece);
        std::istream in(&source);
        const auto [transcript, status] = transcriptOf(in);
        EXPECT_EQ(status, failAt < quitAt ? 1 : 0);
        EXPECT_EQ(transcript, expected);
      }
    }
  }
}

TEST(RunDialogueTest, FailedOutputReadsNoFurtherInput) {
  const std::string kInput = "3\n3\n3\n";
  // The failure is seen when the first prompt is flushed, before any read.
  std::istringstream in(kInput);
  FailingOutput sink(10);
  std::ostream out(&sink);
  EXPECT_EQ(runDialogue(in, out), 1);
  EXPECT_EQ(in.rdbuf()->in_avail(),
            static_cast<std::streamsize>(kInput.size()));
}

}  // namespace
}  // namespace things
