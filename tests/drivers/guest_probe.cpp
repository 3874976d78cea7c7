// A small helper that runs inside the drivers guest beside trelvin2-cli, as a second root
// process would on a bench: it reads a port's modem lines from the driver, or holds a port the
// way minicom and picocom do, so that the tool must refuse it.
//
//   guest_probe lines PATH          "RTS=0 DTR=1": TIOCMGET on the descriptor of the process that
//                                   holds PATH open, taken over with pidfd_getfd; the driver
//                                   answers from its own state (ftdi_sio: the last DTR/RTS it
//                                   sent the chip). The port is not opened again: every open of
//                                   a tty, a second one too, raises DTR and RTS
//                                   (tty_port_block_til_ready), which would hide what the
//                                   holder set.
//   guest_probe hold PATH SECONDS [flock-only]
//                                   a UUCP lock file /var/lock/LCK..NAME with this process's PID
//                                   (as minicom), and flock on the port (as picocom); "holding"
//                                   once both are in place. flock-only: no lock file
//   guest_probe sleep MS COUNT      COUNT sleeps of MS milliseconds on the guest's steady clock:
//                                   "min median max" in ms, the guest's own timing beside a bench
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int OpenPort(const char* path) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) std::fprintf(stderr, "guest_probe: %s: %s\n", path, std::strerror(errno));
  return fd;
}

// A descriptor of another process's that is open on path, duplicated into this one; -1 if none.
int HoldersDescriptor(const char* path) {
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return -1;
  int found = -1;
  while (dirent* process = readdir(processes)) {
    const int pid = std::atoi(process->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (fds == nullptr) continue;
    while (dirent* entry = readdir(fds)) {
      char target[PATH_MAX];
      const std::string link = fd_dir + "/" + entry->d_name;
      const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
      if (length <= 0) continue;
      target[length] = 0;
      if (std::strcmp(target, path) != 0) continue;
      const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
      if (pidfd < 0) continue;
      found = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, std::atoi(entry->d_name), 0));
      close(pidfd);
      if (found >= 0) break;
    }
    closedir(fds);
    if (found >= 0) break;
  }
  closedir(processes);
  return found;
}

int Lines(const char* path) {
  const int fd = HoldersDescriptor(path);
  if (fd < 0) {
    std::fprintf(stderr, "guest_probe: no process holds %s\n", path);
    return 1;
  }
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) {
    std::fprintf(stderr, "guest_probe: TIOCMGET %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  std::printf("RTS=%d DTR=%d\n", (lines & TIOCM_RTS) != 0 ? 1 : 0,
              (lines & TIOCM_DTR) != 0 ? 1 : 0);
  return 0;
}

int Hold(const char* path, int seconds, bool lock_file) {
  const char* slash = std::strrchr(path, '/');
  const std::string lock = std::string("/var/lock/LCK..") + (slash ? slash + 1 : path);
  if (lock_file) {
    // The UUCP form: the PID as ten characters and a line end.
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
    const int lock_fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    const ssize_t length = static_cast<ssize_t>(std::strlen(pid));
    if (lock_fd < 0 || write(lock_fd, pid, static_cast<size_t>(length)) != length) {
      std::fprintf(stderr, "guest_probe: %s: %s\n", lock.c_str(), std::strerror(errno));
      return 1;
    }
    close(lock_fd);
  }
  const int fd = OpenPort(path);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (lock_file) unlink(lock.c_str());
    return 1;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  sleep(static_cast<unsigned>(seconds));
  if (lock_file) unlink(lock.c_str());
  return 0;
}

int Sleep(int ms, int count) {
  if (ms <= 0 || count <= 0) return 2;
  std::vector<double> taken;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    taken.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(taken.begin(), taken.end());
  std::printf("%.3f %.3f %.3f\n", taken.front(), taken[taken.size() / 2], taken.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "lines") == 0) return Lines(argv[2]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "hold") == 0) {
    const bool flock_only = argc == 5 && std::strcmp(argv[4], "flock-only") == 0;
    return Hold(argv[2], std::atoi(argv[3]), !flock_only);
  }
  if (argc == 4 && std::strcmp(argv[1], "sleep") == 0) {
    return Sleep(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  std::fprintf(stderr,
               "usage: guest_probe lines PATH | hold PATH SECONDS [flock-only] | sleep MS COUNT\n");
  return 2;
}
