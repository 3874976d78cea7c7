// Runs a fuzz target without libFuzzer: first every input of the target's corpus folder (the
// seeds and the cases that broke an invariant), then CASES inputs from a seeded generator,
// half of them mutations of the corpus, so the same cases run every time under ctest.
// Usage: NAME_bounded [CASES] [SEED] [CORPUS_FOLDER]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr long kDefaultCases = 20'000;
constexpr unsigned kDefaultSeed = 20240611;
// Enough bytes for the update's scenario, a dozen faults and their texts; a command line of a
// dozen options; the longest seed of the readers' corpora with room to grow.
constexpr std::size_t kMaxInputBytes = 160;
constexpr std::size_t kMaxMutatedBytes = 1024;
constexpr int kMostEditsPerMutation = 8;

using Input = std::vector<std::uint8_t>;

std::vector<Input> ReadCorpus(const char* folder) {
  std::vector<Input> corpus;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());  // the same order on every machine
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return corpus;
}

// Runs one case, named as the current one for the report of a broken invariant.
void Run(const Input& input) {
  trelvin2::CurrentCase() = std::string_view(
      input.empty() ? "" : reinterpret_cast<const char*>(input.data()), input.size());
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

// A few edits of a corpus input: bytes changed, inserted, removed, or a piece of another input.
Input Mutated(const std::vector<Input>& corpus, std::mt19937& random) {
  Input input = corpus[random() % corpus.size()];
  const int edits = 1 + static_cast<int>(random() % kMostEditsPerMutation);
  for (int i = 0; i < edits; ++i) {
    const std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
    switch (random() % 4) {
      case 0:
        if (at < input.size()) input[at] = static_cast<std::uint8_t>(random());
        break;
      case 1:
        if (input.size() < kMaxMutatedBytes) {
          input.insert(input.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random()));
        }
        break;
      case 2:
        if (at < input.size()) input.erase(input.begin() + static_cast<long>(at));
        break;
      default: {
        const Input& other = corpus[random() % corpus.size()];
        if (other.empty() || input.size() + other.size() > kMaxMutatedBytes) break;
        const std::size_t from = random() % other.size();
        const std::size_t length = 1 + random() % (other.size() - from);
        input.insert(input.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                     other.begin() + static_cast<long>(from + length));
        break;
      }
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  const long cases = argc > 1 ? std::strtol(argv[1], nullptr, 10) : kDefaultCases;
  const unsigned seed =
      argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : kDefaultSeed;
  const std::vector<Input> corpus = argc > 3 ? ReadCorpus(argv[3]) : std::vector<Input>{};
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> length(0, kMaxInputBytes);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto start = std::chrono::steady_clock::now();
  for (const Input& input : corpus) Run(input);
  Input input;
  for (long i = 0; i < cases; ++i) {
    if (!corpus.empty() && i % 2 == 1) {
      input = Mutated(corpus, random);
    } else {
      input.resize(length(random));
      for (std::uint8_t& b : input) b = static_cast<std::uint8_t>(byte(random));
    }
    Run(input);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double total = static_cast<double>(cases) + static_cast<double>(corpus.size());
  std::printf("%zu corpus inputs and %ld cases in %.1f s, %.0f cases/s (seed %u)\n", corpus.size(),
              cases, seconds, seconds > 0 ? total / seconds : 0.0, seed);
  return 0;
}
