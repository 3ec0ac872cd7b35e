#include "core/output/file_replacement.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

    // Async-signal-safe.
    void UnlinkAll() {
        for (Slot& slot : slots_) {
            if (slot.state.load(std::memory_order_acquire) == kLive) {
                ::unlink(slot.path);
            }
        }
    }

  private:
    static constexpr int kSlots = 32;
    enum { kFree, kFilling, kLive };
    struct Slot {
        std::atomic<int> state{kFree};
        char path[PATH_MAX];
    };
    static_assert(std::atomic<int>::is_always_lock_free);
    Slot slots_[kSlots];
};

TemporaryRegistry registry;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndDie(int signal) {
    registry.UnlinkAll();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);  // blocked until the handler returns, then ends the process as it would have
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
    SignalBlock block;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/.quilvane-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + ".tmp";
        // A new file gets the umask's permissions; a replaced one gets its own in Commit and
        // shows no one else its new contents before.
        temporaryFd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                              targetFd_ >= 0 ? 0600 : 0666);
        if (temporaryFd_ >= 0) {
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
}
