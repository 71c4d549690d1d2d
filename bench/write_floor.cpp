// SPDX-License-Identifier: MIT
// The floor of the session benchmark: makes the given writes to standard
// output, one write call each, and nothing else. The sizes come as decimal
// numbers, one per line, in the file named by its argument; the whole file
// is read and parsed before the first write.

#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_floor SIZES_FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::vector<char> text;
  char block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof(block), file)) > 0;) {
    text.insert(text.end(), block, block + n);
  }
  std::fclose(file);

  std::vector<std::size_t> sizes;
  std::size_t largest = 0;
  std::size_t size = 0;
  bool inNumber = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      size = size * 10 + static_cast<std::size_t>(c - '0');
      inNumber = true;
    } else if (inNumber) {
      sizes.push_back(size);
      largest = size > largest ? size : largest;
      size = 0;
      inNumber = false;
    }
  }
  const std::vector<char> output(largest, 'x');
  for (const std::size_t n : sizes) {
    if (write(STDOUT_FILENO, output.data(), n) != static_cast<ssize_t>(n)) {
      return 1;
    }
  }
  return 0;
}
