// SPDX-License-Identifier: MIT
// The main() of every GoogleTest executable here. It is GoogleTest's own,
// with one addition: given --skip-reasons=PREFIX, each test that is skipped
// writes the reason it gave GTEST_SKIP() to the file PREFIX followed by the
// test's name (SuiteName.TestName, a '/' of a parameterised name written
// '_'). ctest decides which tests were skipped; `make test` lists them, each
// with the reason found in its file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace {

constexpr char kSkipReasonsOption[] = "--skip-reasons=";

class SkipReasonWriter : public testing::EmptyTestEventListener {
 public:
  explicit SkipReasonWriter(std::string prefix) : prefix_(std::move(prefix)) {}

  void OnTestEnd(const testing::TestInfo& test) override {
    const testing::TestResult& result = *test.result();
    if (!result.Skipped()) {
      return;
    }
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      const testing::TestPartResult& part = result.GetTestPartResult(i);
      if (part.skipped() && part.message() != nullptr) {
        reason += part.message();
      }
    }
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char& c : name) {
      c = c == '/' ? '_' : c;
    }
    std::ofstream(prefix_ + name) << reason << '\n';
  }

 private:
  std::string prefix_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kSkipReasonsOption,
                     sizeof(kSkipReasonsOption) - 1) == 0) {
      testing::UnitTest::GetInstance()->listeners().Append(
          new SkipReasonWriter(argv[i] + sizeof(kSkipReasonsOption) - 1));
    }
  }
  return RUN_ALL_TESTS();
}
