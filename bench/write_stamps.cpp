// When trelvin2-cli hands each byte to the system: preloaded into it (LD_PRELOAD), it notes the
// monotonic time of every short write() to a descriptor above the standard streams, and writes
// "fd byte ns" lines to the file named by WRITE_STAMPS when the program ends. The simulators'
// transcripts tell when a byte was read at the far end, which a simulator starved of CPU reads
// late; these stamps tell what the tool itself did.
//   LD_PRELOAD=build/libbench_write_stamps.so WRITE_STAMPS=out.txt build/trelvin2-cli ...
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct Stamp {
  int fd;
  unsigned char byte;
  long long ns;
};

constexpr int kMaxStamps = 1 << 20;
Stamp stamps[kMaxStamps];
std::atomic<int> count{0};

using WriteFunction = ssize_t (*)(int, const void*, size_t);

WriteFunction RealWrite() {
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  return real;
}

__attribute__((destructor)) void WriteStampsOut() {
  const char* path = std::getenv("WRITE_STAMPS");
  if (path == nullptr) return;
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  const int taken = count.load() < kMaxStamps ? count.load() : kMaxStamps;
  for (int i = 0; i < taken; ++i) {
    std::fprintf(file, "%d %02X %lld\n", stamps[i].fd, stamps[i].byte, stamps[i].ns);
  }
  std::fclose(file);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const ssize_t written = RealWrite()(fd, buffer, size);
  // The loader's commands go out a byte or a few at a time; the output lines are longer.
  if (fd > 2 && size <= 4) {
    for (size_t i = 0; i < size; ++i) {
      const int slot = count.fetch_add(1);
      if (slot >= kMaxStamps) break;
      stamps[slot] = {fd, static_cast<const unsigned char*>(buffer)[i],
                      now.tv_sec * 1'000'000'000LL + now.tv_nsec};
    }
  }
  return written;
}
