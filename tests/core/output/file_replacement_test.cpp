/*
 * Checks how a new file takes the place of an old one through a temporary, and that the temporary
 * disappears however the writer ends. A FileReplacement makes the temporary, the caller fills it
 * through its path or descriptor, and Commit puts it in place; without a commit the target stays
 * as it was. Forked children play the writers that are signalled, exit, fork or are killed, and
 * pipes tell the parent when their temporaries exist. The remaining tests cover links and the
 * rights of another user.
 */
#include "core/output/file_replacement.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/output/bmp_writer.h"
#include "tests/core/output/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::uint8_t kPixel[3] = {1, 2, 3};
// 54 header bytes plus one row of 3 bytes padded to 4.
const std::size_t kPictureBytes = 58;  // the 1 x 1 picture

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Follows links, so it describes the file a name finally reaches. The check is a non-fatal one
// because ASSERT cannot be used in a function that returns a value; on failure the caller gets
// zeros.
struct stat Stat(const fs::path& path) {
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

class FileReplacementTest : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(FileReplacementTest, AWriterThatOpensTheTemporaryByItsPathIsCommitted) {
    const fs::path target = dir / "video.avi";
    FileReplacement file(target.string());
    ASSERT_TRUE(file.ok()) << file.status().message;
    // Same folder means same file system here, which a rename into place needs.
    EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), dir.path());
    // As a library that takes a file name does it: its own descriptor, truncating.
    const int fd = ::open(file.temporaryPath().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "frames", 6), 6);
    ::close(fd);
    EXPECT_FALSE(fs::exists(target));  // nothing in place before the commit
    const WriteStatus committed = file.Commit();
    EXPECT_TRUE(committed.ok()) << committed.message;
    EXPECT_EQ(ReadFile(target), "frames");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"video.avi"});
    EXPECT_EQ(file.Commit().code, WriteCode::Refused);  // once only
}

TEST_F(FileReplacementTest, AnUncommittedTemporaryGoesWithTheReplacement) {
    WriteText(dir / "kept.bmp", "saved before");
    {
        // The inner block ends the replacement's life without a commit; its destructor has to
        // remove the temporary.
        FileReplacement file((dir / "kept.bmp").string());
        ASSERT_TRUE(file.ok());
        // The old file's mode comes with the commit; until then the new contents are private.
        EXPECT_EQ(Stat(file.temporaryPath()).st_mode & 07777, 0600u);
        ASSERT_EQ(::write(file.descriptor(), "half", 4), 4);
        // The old file and the half-written temporary side by side.
        EXPECT_EQ(dir.Names().size(), 2u);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.bmp"});
    EXPECT_EQ(ReadFile(dir / "kept.bmp"), "saved before");
}

// Links: the picture reaches the file the name stands for, and every other name of it.
TEST_F(FileReplacementTest, LinksStayLinksAndHardLinkedFilesAreWrittenInPlace) {
    fs::create_directory(dir / "sub");
    WriteText(dir / "sub" / "real.bmp", "old");
    WriteText(dir / "shared.bmp", "old");
    fs::create_hard_link(dir / "shared.bmp", dir / "sub" / "other-name.bmp");
    // A rename over shared.bmp would give that name a new inode and leave other-name.bmp with the
    // old picture, so the inode number shows which way was taken.
    const ino_t sharedInode = Stat(dir / "shared.bmp").st_ino;
    fs::create_symlink("sub/real.bmp", dir / "into-folder.bmp");
    // A link to a link: writing chain.bmp has to go through into-folder.bmp to sub/real.bmp, with
    // the second step resolved from the folder of the second link.
    fs::create_symlink("into-folder.bmp", dir / "chain.bmp");
    fs::create_symlink("later.bmp", dir / "dangling.bmp");
    fs::create_symlink(dir / "sub" / "absolute-later.bmp", dir / "absolute.bmp");

    struct Case {
        std::string written, reaches;
    };
    const Case cases[] = {
        {"chain.bmp", "sub/real.bmp"},
        {"dangling.bmp", "later.bmp"},  // a link to a file not yet made makes that file
        {"absolute.bmp", "sub/absolute-later.bmp"},
        {"shared.bmp", "sub/other-name.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const WriteStatus status = WriteBitmapFile((dir / c.written).string(), kPixel, 1, 1);
        ASSERT_TRUE(status.ok()) << status.message;
        // The size is read under both names, since a link replaced by a plain file would show the
        // right size under the written name alone.
        EXPECT_EQ(fs::file_size(dir / c.reaches), kPictureBytes);
        EXPECT_EQ(fs::file_size(dir / c.written), kPictureBytes);
    }
    for (const char* link : {"into-folder.bmp", "chain.bmp", "dangling.bmp", "absolute.bmp"}) {
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    }
    EXPECT_EQ(Stat(dir / "shared.bmp").st_ino, sharedInode);
    EXPECT_EQ(Stat(dir / "shared.bmp").st_nlink, 2u);
    // No temporary left in either folder.
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"absolute.bmp", "chain.bmp", "dangling.bmp",
                                        "into-folder.bmp", "later.bmp", "shared.bmp", "sub"}));
    // The temporary for a linked target may be made in the target's folder, so that folder is
    // checked too.
    EXPECT_EQ(ScratchDir::NamesIn(dir / "sub"),
              (std::vector<std::string>{"absolute-later.bmp", "other-name.bmp", "real.bmp"}));
}

// Following links must stop by itself: a.bmp and b.bmp point at each other without end.
TEST_F(FileReplacementTest, ALinkLoopIsRefused) {
    fs::create_symlink("b.bmp", dir / "a.bmp");
    fs::create_symlink("a.bmp", dir / "b.bmp");
    const std::string path = (dir / "a.bmp").string();
    const WriteStatus status = WriteBitmapFile(path, kPixel, 1, 1);
    EXPECT_EQ(status.code, WriteCode::CannotCreate);
    EXPECT_EQ(status.message, "Cannot create " + path + ": Too many levels of symbolic links");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

TEST_F(FileReplacementTest, ASignalRemovesEveryLiveTemporaryAndAnIgnoredOneStaysIgnored) {
    WriteText(dir / "kept.bmp", "saved before");
    // The child sends one byte when both temporaries exist, so the parent never signals too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
        // Must come after SIGHUP is ignored, since the installation is expected to leave an
        // ignored signal that way.
        FileReplacement::InstallSignalCleanup();
        FileReplacement first((dir / "kept.bmp").string());
        FileReplacement second((dir / "new.bmp").string());
        ::write(ready[1], "r", 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char byte = 0;
    // With the parent's copy of the write end closed, a child that dies early gives end of file
    // here and a failed assertion, not a hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // kept.bmp and two temporaries; new.bmp itself does not exist before a commit.
    EXPECT_EQ(dir.Names().size(), 3u);
    ::kill(child, SIGHUP);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ending by SIGTERM proves two things: the earlier SIGHUP did not end the child, and the
    // cleanup lets the signal kill the process so that its parent sees the true cause.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.bmp"});
    EXPECT_EQ(ReadFile(dir / "kept.bmp"), "saved before");
}

// A child process writing two files (one replacing kept.bmp) that ends, when asked, by the
// signal given or, for 0, by exit(1) from wherever it is.
class Writer {
  public:
    // Returns once the child has reported that both temporaries exist, so tests may list the
    // folder straight away.
    explicit Writer(const fs::path& dir) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go_), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            // SIGQUIT would normally dump core, which could leave an extra file behind.
            const rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            FileReplacement::InstallSignalCleanup();
            FileReplacement first((dir / "kept.bmp").string());
            FileReplacement second((dir / "new.bmp").string());
            ::write(ready[1], "r", 1);
            char byte;
            ::read(go_[0], &byte, 1);
            // exit does not unwind the stack, so the destructors of first and second do not run;
            // their temporaries have to go through the cleanup at exit.
            std::exit(1);
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
    }
    // Does nothing after an earlier End, which has reset pid_; otherwise it keeps a child from
    // outliving a failed test.
    ~Writer() { End(SIGKILL); }

    // The status waitpid gives.
    int End(int signal) {
        int status = 0;
        // Also guards against a failed fork: kill with -1 would signal every process this user may
        // reach.
        if (pid_ > 0) {
            if (signal != 0) {
                ::kill(pid_, signal);
            } else {
                ::write(go_[1], "g", 1);
            }
            ::waitpid(pid_, &status, 0);
            ::close(go_[1]);
            // Marks the child as collected, so a second End cannot signal a number that the system
            // may have given to another process.
            pid_ = -1;
        }
        return status;
    }

  private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
};

// Goes through each ending in turn. The folder must be back to kept.bmp before the next writer
// starts, or the count of three would be wrong.
TEST_F(FileReplacementTest, ADeathThatRunsCodeRemovesTheTemporariesAtOnce) {
    WriteText(dir / "kept.bmp", "saved before");
    struct Death {
        const char* label;
        int signal;  // 0: exit()
    };
    for (const Death& d : {Death{"SIGTERM", SIGTERM}, Death{"SIGINT", SIGINT},
                           Death{"SIGQUIT", SIGQUIT}, Death{"exit", 0}}) {
        SCOPED_TRACE(d.label);
        Writer writer(dir.path());
        EXPECT_EQ(dir.Names().size(), 3u);
        const int status = writer.End(d.signal);
        if (d.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == d.signal) << status;
        }
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.bmp"});
    }
    EXPECT_EQ(ReadFile(dir / "kept.bmp"), "saved before");
}

// A forked child inherits the list of temporaries and the exit handlers, but not the ownership:
// its exit must not delete what its parent is still writing.
TEST_F(FileReplacementTest, AChildForkedFromAWriterLeavesItsTemporaryAlone) {
    const pid_t writer = ::fork();
    if (writer == 0) {
        FileReplacement::InstallSignalCleanup();
        FileReplacement file((dir / "a.bmp").string());
        const pid_t child = ::fork();
        if (child == 0) {
            // exit and not _exit, because running the inherited handlers is the point of the test.
            std::exit(0);
        }
        ::waitpid(child, nullptr, 0);
        // Reports through the exit status whether the temporary is still there. _exit skips the
        // handlers, so the test framework's copy in this child does no work of its own.
        _exit(::access(file.temporaryPath().c_str(), F_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Killed outright, a writer leaves its temporaries; the next file written in the folder
// removes them, and nothing that may still be a live writer's.
TEST_F(FileReplacementTest, TemporariesOfWritersKilledOutrightGoWithTheNextWrite) {
    WriteText(dir / "kept.bmp", "saved before");
    Writer live(dir.path());
    // kept.bmp and the two temporaries of the live writer, all expected to survive to the end.
    const std::vector<std::string> liveNames = dir.Names();
    Writer killed(dir.path());
    killed.End(SIGKILL);
    // Three names from before plus two left by the killed writer, which had no chance to clean up.
    ASSERT_EQ(dir.Names().size(), 5u);
    const std::string noSuchProcess = std::to_string(1 << 23);  // above any process number
    // Apart from the first, each name misses the pattern by one detail: an ending after .tmp, no
    // leading dot, a letter before the process number, or no second number.
    const std::vector<std::string> kept = {
        ".quilvane-1-0.tmp",  // a live process, changed lately
        ".quilvane-" + noSuchProcess + "-0.tmp.bak",
        "quilvane-" + noSuchProcess + "-0.tmp",
        ".quilvane-x" + noSuchProcess + "-0.tmp",
        ".quilvane-" + noSuchProcess + ".tmp",
    };
    // Either reason is enough: the process is gone, however fresh the file, or the file is old
    // although the number is in use.
    const std::vector<std::string> removed = {
        ".quilvane-" + noSuchProcess + "-7.tmp",
        ".quilvane-1-1.tmp",  // unchanged for two hours: its number went to another program
    };
    for (const std::string& name : kept) {
        WriteText(dir / name, "x");
    }
    for (const std::string& name : removed) {
        WriteText(dir / name, "x");
    }
    // Access and modification time, both 7200 seconds back.
    const timespec hoursAgo[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / ".quilvane-1-1.tmp").c_str(), hoursAgo, 0), 0);
    std::vector<std::string> expected = kept;
    const passwd* nobody = ::getpwnam("nobody");
    // Giving a file to another user takes root. Root could delete it, so its survival shows that
    // the sweep goes by the owner and not by what it is able to remove.
    if (::geteuid() == 0 && nobody != nullptr) {
        const std::string othersName = ".quilvane-" + noSuchProcess + "-8.tmp";
        WriteText(dir / othersName, "x");
        ASSERT_EQ(::chown((dir / othersName).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        expected.push_back(othersName);
    }

    // Any write into the folder sets off the sweep; this one has nothing to do with the leftovers.
    ASSERT_TRUE(WriteBitmapFile((dir / "next.bmp").string(), kPixel, 1, 1).ok());
    expected.insert(expected.end(), liveNames.begin(), liveNames.end());  // with kept.bmp
    expected.push_back("next.bmp");
    // Names come back from the folder in sorted order, so the expected list is sorted as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Names(), expected);
    EXPECT_EQ(ReadFile(dir / "kept.bmp"), "saved before");
}

// Runs body as the user nobody in a forked child and returns what it wrote to out; nullopt when
// this process cannot become another user.
std::optional<std::string> AsNobody(const std::function<std::string()>& body) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        return std::nullopt;
    }
    // Copied at once, because getpwnam returns storage that a later call may overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // The user id goes last: once root is given up, the process may no longer change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            _exit(2);
        }
        const std::string result = body();
        const bool sent =
            ::write(pipe[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        // _exit keeps the child from running the parent's exit handlers. Status 2 means the change
        // of user failed, 3 that the result was not written whole.
        _exit(sent ? 0 : 3);
    }
    ::close(pipe[1]);
    std::string result;
    char chunk[4096];
    // Reads to the end before waiting: a result larger than the pipe's buffer would block the
    // child's write while the parent waited for it to end. The loop ends because the parent has
    // closed its own write end.
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) {
        result.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child as nobody ended with status " << status;
    }
    return result;
}

// In a folder everyone may write, as an unprivileged user: what the user may not write is
// refused and stays as it was, what the user may write keeps its owner and mode.
TEST_F(FileReplacementTest, AsAnotherUserTheTargetsOwnRightsDecide) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs to run as root to become nobody";
    }
    // In a folder everyone may write, a rename would succeed over any file whatever its mode. The
    // writer must therefore ask for the target's own rights.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    fs::create_directory(dir / "closed");  // root's, 0755
    struct Case {
        std::string name;
        // 0 means that the loop below makes no file: the link is created separately, and
        // closed/new.bmp must not exist.
        mode_t mode;
        bool nobodysOwn;
        std::string expected;  // the status's message; empty: written
    };
    const std::string denied = ": Permission denied";
    // A file of root's that nobody may write is filled in place, since a rename would hand it to
    // nobody. In the closed folder no temporary can be made, which is why a folder for TMPDIR is
    // set up.
    const std::vector<Case> cases = {
        {"read-only.bmp", 0444, false,
         "Cannot create " + (dir / "read-only.bmp").string() + denied},
        {"roots.bmp", 0644, false, "Cannot create " + (dir / "roots.bmp").string() + denied},
        {"shared.bmp", 0666, false, ""},  // in place: stays root's
        {"own.bmp", 0640, true, ""},      // renamed over, mode kept
        {"own-read-only.bmp", 0444, true,
         "Cannot create " + (dir / "own-read-only.bmp").string() + denied},
        {"link-to-read-only.bmp", 0, false,
         "Cannot create " + (dir / "link-to-read-only.bmp").string() + denied},
        {"closed/new.bmp", 0, false, "Cannot create " + (dir / "closed/new.bmp").string() + denied},
        {"closed/shared.bmp", 0666, false, ""},  // the picture waits in TMPDIR
    };
    for (const Case& c : cases) {
        if (c.mode != 0) {
            WriteText(dir / c.name, "saved before");
            ASSERT_EQ(::chmod((dir / c.name).c_str(), c.mode), 0);
            if (c.nobodysOwn) {
                ASSERT_EQ(::chown((dir / c.name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            }
        }
    }
    fs::create_symlink("read-only.bmp", dir / "link-to-read-only.bmp");
    fs::create_directory(dir / "tmp");
    ASSERT_EQ(::chmod((dir / "tmp").c_str(), 0777), 0);

    // TMPDIR is set inside the child, so the tests that follow keep their own.
    const std::optional<std::string> results = AsNobody([&] {
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        std::string messages;
        for (const Case& c : cases) {
            // One line per case, empty for success, so a single string carries the results in
            // order.
            messages += WriteBitmapFile((dir / c.name).string(), kPixel, 1, 1).message + "\n";
        }
        return messages;
    });
    ASSERT_TRUE(results.has_value());
    std::string expected;
    for (const Case& c : cases) {
        expected += c.expected + "\n";
    }
    EXPECT_EQ(*results, expected);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode == 0) {
            continue;
        }
        const struct stat st = Stat(dir / c.name);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        // The owner shows which way was taken: shared files still belong to root after nobody
        // wrote them.
        EXPECT_EQ(st.st_uid, c.nobodysOwn ? nobody->pw_uid : 0u);
        // 58 bytes when written, otherwise the 12 of the old text.
        EXPECT_EQ(ReadFile(dir / c.name).size(),
                  c.expected.empty() ? kPictureBytes : std::string("saved before").size());
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-read-only.bmp"));
    EXPECT_EQ(ScratchDir::NamesIn(dir / "closed"), std::vector<std::string>{"shared.bmp"});
    // The picture that waited here for closed/shared.bmp has been removed after it was copied.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{
                               "closed", "link-to-read-only.bmp", "own-read-only.bmp", "own.bmp",
                               "read-only.bmp", "roots.bmp", "shared.bmp", "tmp"}));
}

}  // namespace
