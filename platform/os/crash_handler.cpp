#include "platform/os/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace os {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kPathMax = 4096;
constexpr int kMaxFolders = 4;

// What a program the handler starts keeps of the crashed process: its standard streams
// and nothing else. Any other descriptor it inherited (an audio server's sockets, open
// files) would keep the crashed process's peers waiting until it ended. Made at install
// time: building it allocates.
posix_spawn_file_actions_t g_onlyStandardStreams;
bool g_actionsReady = false;

const posix_spawn_file_actions_t* childActions() { return g_actionsReady ? &g_onlyStandardStreams : nullptr; }

void prepareChildActions() {
  if (g_actionsReady) return;
  if (::posix_spawn_file_actions_init(&g_onlyStandardStreams) != 0) return;
  if (::posix_spawn_file_actions_addclosefrom_np(&g_onlyStandardStreams, 3) != 0) {
    ::posix_spawn_file_actions_destroy(&g_onlyStandardStreams);
    return;
  }
  g_actionsReady = true;
}

// Starts the opener and leaves it unreaped: only for the crash handler, whose process
// dies at once (the opener is then reaped by init) and which must not fork.
bool startOpener(const char* opener, const char* folder) {
  char* argv[] = {const_cast<char*>(opener), const_cast<char*>(folder), nullptr};
  pid_t pid;
  return ::posix_spawnp(&pid, opener, childActions(), nullptr, argv, environ) == 0;
}

// Everything the handler reads, prepared outside it.
struct Prepared {
  char version[256];
  char title[256];
  char folders[kMaxFolders][kPathMax];
  int folderCount;
  char reporter[kPathMax];
  char reporterVariable[128];
  long utcOffset;  // seconds east of UTC at install time
};

Prepared g_prepared;
char g_note[512];
char g_reportFolder[kPathMax];
char g_reportPath[kPathMax];
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
std::atomic<int> g_handling{0};
alignas(16) char g_altStack[1 << 16];

// Small async-signal-safe text builder on a fixed buffer.
struct Text {
  char* buf;
  size_t cap;
  size_t len = 0;
  bool overflow = false;
  Text(char* b, size_t c) : buf(b), cap(c) { buf[0] = 0; }
  void add(const char* s) {
    while (*s) {
      if (len + 1 >= cap) {
        overflow = true;
        break;
      }
      buf[len++] = *s++;
    }
    buf[len] = 0;
  }
  void num(unsigned long long v, int width = 0, int base = 10) {
    char tmp[32];
    int n = 0;
    do {
      tmp[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v);
    while (n < width) tmp[n++] = '0';
    char out[33];
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    out[n] = 0;
    add(out);
  }
  void snum(long long v) {
    if (v < 0) add("-");
    num(v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
  }
  void hex(unsigned long long v) {
    add("0x");
    num(v, 16, 16);
  }
};

void writeText(int fd, const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long yy = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

void appendFileName(Text& t, const char* version, long long local) {
  long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  long long secs = local - days * 86400;
  int y, m, d;
  civilFromDays(days, y, m, d);
  t.add(version);
  t.add("-");
  t.num(static_cast<unsigned long long>(y), 4);
  t.num(static_cast<unsigned long long>(m), 2);
  t.num(static_cast<unsigned long long>(d), 2);
  t.add("-");
  t.num(static_cast<unsigned long long>(secs / 3600), 2);
  t.num(static_cast<unsigned long long>(secs / 60 % 60), 2);
  t.num(static_cast<unsigned long long>(secs % 60), 2);
  t.add(".dmp");
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
  }
  return "signal";
}

// Creates the folder and its missing parents private to the user; answers an open
// descriptor of the folder, or -1 when it is not a folder of ours (or is a link).
int openPrivateFolder(const char* path) {
  char part[kPathMax];
  size_t n = std::strlen(path);
  if (n == 0 || n >= kPathMax) return -1;
  for (size_t i = 1; i <= n; ++i) {
    if (path[i] == '/' || path[i] == 0) {
      std::memcpy(part, path, i);
      part[i] = 0;
      ::mkdir(part, 0700);  // existing levels are fine
    }
  }
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0700);
  return fd;
}

void writeRegisters(int fd, void* context) {
  char line[1024];
#if defined(__x86_64__)
  auto* uc = static_cast<ucontext_t*>(context);
  static const struct {
    const char* name;
    int index;
  } regs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX},
              {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},
              {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10},
              {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14},
              {"r15", REG_R15}, {"eflags", REG_EFL}};
  writeText(fd, "Registers:\n");
  for (const auto& r : regs) {
    Text one(line, sizeof line);
    one.add("  ");
    one.add(r.name);
    one.add(" ");
    one.hex(static_cast<unsigned long long>(uc->uc_mcontext.gregs[r.index]));
    one.add("\n");
    writeText(fd, line);
  }
#elif defined(__aarch64__)
  auto* uc = static_cast<ucontext_t*>(context);
  writeText(fd, "Registers:\n");
  for (int i = 0; i < 31; ++i) {
    Text one(line, sizeof line);
    one.add("  x");
    one.num(static_cast<unsigned long long>(i));
    one.add(" ");
    one.hex(uc->uc_mcontext.regs[i]);
    one.add("\n");
    writeText(fd, line);
  }
  Text pc(line, sizeof line);
  pc.add("  sp ");
  pc.hex(uc->uc_mcontext.sp);
  pc.add("\n  pc ");
  pc.hex(uc->uc_mcontext.pc);
  pc.add("\n");
  writeText(fd, line);
#else
  (void)context;
  Text t(line, sizeof line);
  t.add("Registers: not available on this architecture\n");
  writeText(fd, line);
#endif
}

// Copies the executable mappings of /proc/self/maps: the loaded modules and where.
void writeModules(int fd) {
  writeText(fd, "Modules:\n");
  int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char chunk[4096];
  char line[1024];
  size_t len = 0;
  for (;;) {
    ssize_t n = ::read(maps, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = chunk[i];
      if (len + 1 < sizeof line) line[len++] = c;
      if (c == '\n') {
        line[len] = 0;
        // "start-end perms offset dev inode path": keep executable mappings.
        const char* sp = std::strchr(line, ' ');
        if (sp && sp[3] == 'x') {
          writeText(fd, "  ");
          writeText(fd, line);
        }
        len = 0;
      }
    }
  }
  ::close(maps);
}

void writeReport(int fd, int sig, siginfo_t* info, void* context) {
  char line[1024];
  Text t(line, sizeof line);
  t.add(g_prepared.title);
  t.add("\nVersion: ");
  t.add(g_prepared.version);
  t.add("\nSignal: ");
  t.num(static_cast<unsigned long long>(sig));
  t.add(" (");
  t.add(signalName(sig));
  t.add(") code ");
  t.snum(info ? info->si_code : 0);
  t.add(" address ");
  t.hex(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr));
  if (g_note[0]) {
    t.add("\nNote: ");
    t.add(g_note);
  }
  t.add("\nProcess: ");
  t.num(static_cast<unsigned long long>(::getpid()));
  t.add("\n");
  writeText(fd, line);
  if (context) writeRegisters(fd, context);
  writeText(fd, "Backtrace:\n");
  void* frames[64];
  int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  writeModules(fd);
}

// Starts the reporter with its variable naming the report; the environment is built
// from static storage, since the handler may not allocate.
bool startReporter(bool written) {
  static char variable[sizeof g_prepared.reporterVariable + kPathMax + 2];
  static char* envp[512];
  Text v(variable, sizeof variable);
  v.add(g_prepared.reporterVariable);
  v.add("=");
  if (written) v.add(g_reportPath);
  const size_t nameLength = std::strlen(g_prepared.reporterVariable);
  int n = 0;
  envp[n++] = variable;
  for (char** e = environ; e && *e && n < 511; ++e) {
    if (std::strncmp(*e, g_prepared.reporterVariable, nameLength) == 0 && (*e)[nameLength] == '=') continue;
    envp[n++] = *e;
  }
  envp[n] = nullptr;
  char* argv[] = {g_prepared.reporter, nullptr};
  pid_t pid;
  return ::posix_spawn(&pid, g_prepared.reporter, childActions(), nullptr, argv, envp) == 0;
}

bool displayPresent() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void handler(int sig, siginfo_t* info, void* context) {
  int saved = errno;
  if (g_handling.exchange(1) != 0) {
    // Another thread is already writing the report; its re-raise ends the process.
    for (;;) {
      struct timespec ts{0, 100000000};
      ::nanosleep(&ts, nullptr);
    }
  }
  long long local = static_cast<long long>(::time(nullptr)) + g_prepared.utcOffset;
  bool written = false;
  for (int i = 0; i < g_prepared.folderCount && !written; ++i) {
    int dfd = openPrivateFolder(g_prepared.folders[i]);
    if (dfd < 0) continue;
    char name[kPathMax];
    Text n(name, sizeof name);
    appendFileName(n, g_prepared.version, local);
    if (!n.overflow) {
      int fd = ::openat(dfd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        writeReport(fd, sig, info, context);
        ::fsync(fd);
        ::close(fd);
        Text folder(g_reportFolder, sizeof g_reportFolder);
        folder.add(g_prepared.folders[i]);
        Text path(g_reportPath, sizeof g_reportPath);
        path.add(g_prepared.folders[i]);
        path.add("/");
        path.add(name);
        written = true;
      }
    }
    ::close(dfd);
  }
  writeText(2, g_prepared.title);
  writeText(2, "\n");
  if (written) {
    writeText(2, "A crash dump file is available at:\n\n");
    writeText(2, g_reportPath);
    writeText(2, "\n");
  } else {
    writeText(2, "No crash dump could be generated...\n");
  }
  if (displayPresent()) {
    if (g_prepared.reporter[0]) startReporter(written);
    else if (written) startOpener("xdg-open", g_reportFolder);
  }
  errno = saved;
  // SA_RESETHAND has restored the default action; the signal is blocked while the
  // handler runs, so it is delivered, and kills the process, as the handler returns.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void copyBounded(char* dst, size_t cap, const std::string& s) {
  size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

}  // namespace

std::string crashReportFileName(const std::string& versionText, long long localSeconds) {
  char name[kPathMax];
  Text t(name, sizeof name);
  appendFileName(t, versionText.c_str(), localSeconds);
  return name;
}

bool installCrashHandler(const CrashHandlerConfig& config) {
  copyBounded(g_prepared.version, sizeof g_prepared.version, config.versionText);
  copyBounded(g_prepared.title, sizeof g_prepared.title, config.title);
  g_prepared.folderCount = 0;
  for (const std::string& f : config.folders) {
    if (f.empty() || f.size() >= kPathMax || g_prepared.folderCount == kMaxFolders) continue;
    copyBounded(g_prepared.folders[g_prepared.folderCount++], kPathMax, f);
  }
  copyBounded(g_prepared.reporter, sizeof g_prepared.reporter, config.reporter);
  copyBounded(g_prepared.reporterVariable, sizeof g_prepared.reporterVariable, config.reporterVariable);
  time_t now = ::time(nullptr);
  struct tm lt;
  ::localtime_r(&now, &lt);
  g_prepared.utcOffset = lt.tm_gmtoff;
  prepareChildActions();
  // The first backtrace() loads the unwinder; do it now, not inside the handler.
  void* warm[2];
  ::backtrace(warm, 2);
  if (g_installed) return true;

  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  ::sigaltstack(&ss, nullptr);  // lets a stack overflow still be reported
  struct sigaction sa{};
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kSignals[i], &sa, &g_previous[i]) != 0) {
      for (int k = 0; k < i; ++k) ::sigaction(kSignals[k], &g_previous[k], nullptr);
      return false;
    }
  }
  g_installed = true;
  return true;
}

void setCrashNote(const std::string& note) { copyBounded(g_note, sizeof g_note, note); }

void uninstallCrashHandler() {
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

std::string crashReportFolder() { return g_reportFolder; }

bool spawnFolderOpener(const char* opener, const char* folder) {
  // A short-lived intermediate child starts the opener and exits at once; it is reaped
  // here, and the opener, orphaned, is reaped by init. So no zombie is left behind and
  // the caller never waits for the opener (xdg-open may run as long as the browser).
  const pid_t middle = ::fork();
  if (middle < 0) return false;
  if (middle == 0) ::_exit(startOpener(opener, folder) ? 0 : 1);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace os
