#include "core/output/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

// Live temporaries, for a signal handler to remove: it may only read atomics and fixed memory.
class TemporaryRegistry {
  public:
    // The slot that now holds path, or -1 when none is free (the file is then only removed by
    // its owner).
    int Add(const std::string& path) {
        if (path.size() >= PATH_MAX) {
            return -1;
        }
        for (int i = 0; i < kSlots; ++i) {
            int expected = kFree;
            if (slots_[i].state.compare_exchange_strong(expected, kFilling)) {
                std::memcpy(slots_[i].path, path.c_str(), path.size() + 1);
                slots_[i].writer = ::getpid();
                slots_[i].state.store(kLive, std::memory_order_release);
                return i;
            }
        }
        return -1;
    }

    void Remove(int slot) {
        if (slot >= 0) {
            slots_[slot].state.store(kFree, std::memory_order_release);
        }
    }

    // Async-signal-safe. A child forked from the writer leaves the writer's files alone.
    void UnlinkAll() {
        const pid_t self = ::getpid();
        for (Slot& slot : slots_) {
            if (slot.state.load(std::memory_order_acquire) == kLive && slot.writer == self) {
                ::unlink(slot.path);
            }
        }
    }

  private:
    static constexpr int kSlots = 32;
    enum { kFree, kFilling, kLive };
    struct Slot {
        std::atomic<int> state{kFree};
        pid_t writer = 0;
        char path[PATH_MAX];
    };
    static_assert(std::atomic<int>::is_always_lock_free);
    Slot slots_[kSlots];
};

TemporaryRegistry registry;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RemoveTemporariesAndDie(int signal) {
    registry.UnlinkAll();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);  // blocked until the handler returns, then ends the process as it would have
}

// exit() from deep inside a library (a window system whose connection broke) unwinds nothing.
extern "C" void RemoveTemporariesAtExit() {
    registry.UnlinkAll();
}

// Blocks the clean-up signals for its lifetime, so that a file created is also registered.
class SignalBlock {
  public:
    SignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kCleanupSignals) {
            sigaddset(&set, signal);
        }
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

  private:
    sigset_t previous_;
};

constexpr char kTemporaryPrefix[] = ".quilvane-";
constexpr char kTemporarySuffix[] = ".tmp";

std::string TemporaryName(unsigned number) {
    return kTemporaryPrefix + std::to_string(::getpid()) + "-" + std::to_string(number) +
           kTemporarySuffix;
}

// The process id in a name of the form TemporaryName gives, or 0 for any other name.
pid_t TemporaryOwner(const char* name) {
    const std::size_t prefix = sizeof kTemporaryPrefix - 1, suffix = sizeof kTemporarySuffix - 1;
    const std::string n(name);
    if (n.size() <= prefix + suffix || n.compare(0, prefix, kTemporaryPrefix) != 0 ||
        n.compare(n.size() - suffix, suffix, kTemporarySuffix) != 0) {
        return 0;
    }
    const std::string middle = n.substr(prefix, n.size() - prefix - suffix);
    const std::size_t dash = middle.find('-');
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 9 &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) ||
        !digits(middle.substr(dash + 1))) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

// A temporary was left by a writer that died without its clean-up (killed outright) when it is
// ours (our user's), no one holds the lock every writer keeps on its temporary while it lives,
// and its process is gone, or the file has not changed for an hour (its process number went to
// some other program; the hour spares a writer that has made its file and not yet locked it).
bool LeftByTheDead(int folder, const char* name, pid_t owner) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool dead = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (dead) {
        const bool processGone = ::kill(owner, 0) != 0 && errno == ESRCH;
        dead = processGone || std::time(nullptr) - st.st_mtime > 60 * 60;
    }
    // Still the file that was judged, not one made since under its name.
    struct stat now;
    dead = dead && ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_ino == st.st_ino && now.st_dev == st.st_dev;
    if (dead) {
        ::unlinkat(folder, name, 0);
    }
    ::close(fd);
    return dead;
}

// Removes the temporaries that dead writers left in folder.
void RemoveLeftTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        if (owner > 0 && owner != ::getpid()) {
            LeftByTheDead(::dirfd(dir), entry->d_name, owner);
        }
    }
    ::closedir(dir);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from path to the name they end at, which need not exist yet (realpath
// refuses a link to a file not yet made). Returns 0 or the errno of the step that failed.
int FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(st.st_mode)) {
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n < 0) {
            return errno;
        }
        if (n == static_cast<ssize_t>(sizeof link)) {
            return ENAMETOOLONG;
        }
        const std::string next(link, static_cast<std::size_t>(n));
        target = next.front() == '/' ? next : DirectoryOf(target) + "/" + next;
    }
    return ELOOP;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, off_t at) {
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, bytes, count, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced costs only that.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) : path_(path) {
    if (path.empty()) {
        status_ = WriteStatus::Failed(WriteCode::Refused, path, "no file name given");
        return;
    }
    if (const int error = FollowLinks(path, target_)) {
        Fail(WriteCode::CannotCreate, error);
        return;
    }
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            Fail(WriteCode::CannotCreate, EISDIR);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            status_ = WriteStatus::Failed(WriteCode::Refused, path, "not a regular file");
            return;
        }
        // The kernel's own answer to "may this file be written" (mode, owner, ACLs, read-only
        // mounts, immutable files), without changing it.
        targetFd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (targetFd_ < 0) {
            Fail(WriteCode::CannotCreate, errno);
            return;
        }
    } else if (errno != ENOENT) {
        Fail(WriteCode::CannotCreate, errno);
        return;
    }

    int error = CreateTemporary(DirectoryOf(target_));
    if ((error == EACCES || error == EPERM) && targetFd_ >= 0) {
        // A file the user may write in a folder the user may not: it can only be overwritten,
        // so the picture waits among the temporary files.
        const char* folder = std::getenv("TMPDIR");
        error = CreateTemporary(folder != nullptr && *folder != '\0' ? folder : "/tmp");
        overwriteOnly_ = true;
    }
    if (error != 0) {
        Fail(WriteCode::CannotCreate, error);
    }
}

int FileReplacement::CreateTemporary(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    RemoveLeftTemporaries(folder);
    SignalBlock block;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/" + TemporaryName(counter++);
        // A new file gets the umask's permissions; a replaced one gets its own in Commit and
        // shows no one else its new contents before.
        temporaryFd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                              targetFd_ >= 0 ? 0600 : 0666);
        if (temporaryFd_ >= 0) {
            // Held while this descriptor is open: the mark of a live writer. The library that
            // opens the file again by its name takes no lock of its own.
            ::flock(temporaryFd_, LOCK_EX | LOCK_NB);
            temporary_ = name;
            slot_ = registry.Add(temporary_);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

FileReplacement::~FileReplacement() {
    Discard();
}

WriteStatus FileReplacement::Commit() {
    if (!status_.ok()) {
        return status_;
    }
    if (temporaryFd_ < 0) {
        return WriteStatus::Failed(WriteCode::Refused, path_, "already written");
    }
    if (::fsync(temporaryFd_) != 0) {
        return Fail(WriteCode::CannotWrite, errno);
    }
    if (targetFd_ >= 0) {
        struct stat old, mine;
        if (::fstat(targetFd_, &old) != 0 || ::fstat(temporaryFd_, &mine) != 0) {
            return Fail(WriteCode::CannotWrite, errno);
        }
        // A rename would part the other names from the new picture, or hand someone else's
        // file to us.
        const bool otherOwner = mine.st_uid != old.st_uid || mine.st_gid != old.st_gid;
        if (overwriteOnly_ || old.st_nlink > 1 ||
            (otherOwner && ::fchown(temporaryFd_, old.st_uid, old.st_gid))) {
            return OverwriteInPlace();
        }
        // After the owner, which clears set-id bits.
        if (::fchmod(temporaryFd_, old.st_mode & 07777) != 0) {
            return Fail(WriteCode::CannotWrite, errno);
        }
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return Fail(WriteCode::CannotWrite, errno);
    }
    temporary_.clear();  // now the target's name
    SyncFolder(DirectoryOf(target_));
    Discard();
    return status_;
}

WriteStatus FileReplacement::OverwriteInPlace() {
    struct stat finished;
    if (::fstat(temporaryFd_, &finished) != 0) {
        return Fail(WriteCode::CannotWrite, errno);
    }
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    for (off_t at = 0; at < finished.st_size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(finished.st_size - at, buffer.size()));
        const ssize_t n = ::pread(temporaryFd_, buffer.data(), want, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(WriteCode::CannotWrite, n == 0 ? EIO : errno);
        }
        if (!WriteAll(targetFd_, buffer.data(), static_cast<std::size_t>(n), at)) {
            return FailInPlace(errno);
        }
        at += n;
    }
    if (::ftruncate(targetFd_, finished.st_size) != 0 || ::fsync(targetFd_) != 0) {
        return FailInPlace(errno);
    }
    Discard();
    return status_;
}

WriteStatus FileReplacement::FailInPlace(int error) {
    status_ = WriteStatus::Failed(
        WriteCode::CannotWrite, path_,
        std::string(std::strerror(error)) + " (the file was overwritten only in part)");
    Discard();
    return status_;
}

WriteStatus FileReplacement::Fail(WriteCode code, int error) {
    status_ = WriteStatus::FromErrno(code, path_, error);
    Discard();
    return status_;
}

void FileReplacement::Discard() {
    if (temporaryFd_ >= 0) {
        ::close(temporaryFd_);
        temporaryFd_ = -1;
    }
    if (targetFd_ >= 0) {
        ::close(targetFd_);
        targetFd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    // After the unlink: a signal in between finds only a name that is gone.
    registry.Remove(slot_);
    slot_ = -1;
}

void FileReplacement::InstallSignalCleanup() {
    struct sigaction action = {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    for (int signal : kCleanupSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : kCleanupSignals) {
        struct sigaction previous;
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    ::signal(SIGXFSZ, SIG_IGN);
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(RemoveTemporariesAtExit); });
}
