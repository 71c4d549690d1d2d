// SPDX-License-Identifier: MIT
#include "thing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "stream_channel.h"

namespace things {
namespace {

// A console whose output is kept, for building and inspecting things.
class ThingFixture : public ::testing::Test {
 protected:
  // The constructor writes its announcement to the console here, so a test that checks later
  // output must first discard it with takeOutput(). A name too long for the field is cut to one
  // byte less than its size.
  Thing makeThing(const char* name, std::int32_t number) {
    Thing thing(console_);
    std::strncpy(thing.name, name, sizeof(thing.name) - 1);
    thing.number = number;
    return thing;
  }
  // Flushes first so that text still held by the console reaches out_, then empties out_, so each
  // call gives only what was written since the last.
  std::string takeOutput() {
    console_.flush();
    std::string text = out_.str();
    out_.str("");
    return text;
  }
  // The order of these members matters: streams_ is built on in_ and out_, and console_ refers
  // into streams_.
  std::istringstream in_;
  std::ostringstream out_;
  StreamConsole streams_{in_, out_};
  Console& console_ = streams_.console;
};

TEST_F(ThingFixture, ConstructionAnnouncesItselfAndSetsDefaults) {
  const Thing thing(console_);
  EXPECT_EQ(takeOutput(), "\nIn the constructor");
  EXPECT_STREQ(thing.name, " ");
  EXPECT_EQ(thing.number, 0);
}

TEST_F(ThingFixture, DisplayWritesNameAndNumberWithoutNewlineAfter) {
  // INT32_MIN is the edge case: its magnitude, 2147483648, does not fit in an int32_t.
  const std::pair<std::int32_t, const char*> kCases[] = {
      {42, "\n\nThing's name is: apple...number is: 42"},
      {-5, "\n\nThing's name is: apple...number is: -5"},
      {0, "\n\nThing's name is: apple...number is: 0"},
      {INT32_MIN, "\n\nThing's name is: apple...number is: -2147483648"},
  };
  for (const auto& [number, expected] : kCases) {
    const Thing thing = makeThing("apple", number);
    takeOutput();
    thing.display(console_);
    EXPECT_EQ(takeOutput(), expected);
  }
}

int sign(int value) {
  // Reduces a result to -1, 0 or 1, so that only its direction is tested: 7 gives 1 - 0 = 1, and
  // -3 gives 0 - 1 = -1.
  return static_cast<int>(value > 0) - static_cast<int>(value < 0);
}

TEST_F(ThingFixture, CompareByNameOrdersUnsignedBytes) {
  struct {
    const char* a;
    const char* b;
    int order;  // sign of compareByName(a, b)
  } const kCases[] = {
      {"apple", "apple", 0},    // the same name
      {"apple", "pear", -1},    // the first differing byte decides
      {"Zed", "apple", -1},     // uppercase before lowercase
      {"Apple", "apple", -1},   // case matters
      {"9lives", "apple", -1},  // digits before letters
      {"abc", "abcd", -1},      // a prefix comes first
      {"z", "\xc3\xa9", -1},    // bytes above 127 after ASCII
      {"\x7f", "\x80", -1},     // bytes compare unsigned
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // The numbers differ even where the names are equal, so an expected 0 also shows that the
    // number plays no part.
    const Thing a = makeThing(c.a, 1);
    const Thing b = makeThing(c.b, 2);
    EXPECT_EQ(sign(compareByName(a, b)), c.order);
    EXPECT_EQ(sign(compareByName(b, a)), -c.order);
  }
}

TEST_F(ThingFixture, HasNameMatchesExactly) {
  const Thing thing = makeThing("apple", 1);
  EXPECT_TRUE(thing.hasName("apple"));
  EXPECT_FALSE(thing.hasName("Apple"));
  // A name cut short and one extended catch a comparison that stops at the shorter length.
  EXPECT_FALSE(thing.hasName("appl"));
  EXPECT_FALSE(thing.hasName("apples"));
  EXPECT_FALSE(thing.hasName(""));
}

}  // namespace
}  // namespace things
