// A file written beside its target and put in its place only when it is complete, shared by
// every writer of the program, so a failed or killed write leaves the existing file as it was.
#pragma once

#include <string>

#include "core/output/write_status.h"

// Opening asks what writing the target itself would ask (a file the user may not write, or one
// that is not a regular file, is refused and stays untouched), follows a symbolic link to the
// file it names (the link stays a link, also when that file does not exist yet) and creates
// the temporary in the folder of that file (or, for a file the user may write in a folder the
// user may not, among the temporary files of $TMPDIR or /tmp). The writer fills the temporary,
// by its path or through the descriptor, and calls Commit. A temporary not committed is removed
// when the replacement goes, and, once the program has installed the clean-up, when the
// process is ended by a signal or leaves through exit(). A temporary whose writer died without
// any of these (killed outright) is removed by the next replacement in its folder.
//
// Contract: status() and Commit() tell the caller what went wrong, in a message naming the
// path as given; the caller tells the user.
class FileReplacement {
  public:
    explicit FileReplacement(const std::string& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Of the opening; when not ok there is no temporary and Commit returns it again.
    const WriteStatus& status() const { return status_; }
    bool ok() const { return status_.ok(); }

    const std::string& path() const { return path_; }
    // The file that Commit replaces or creates: the path given, symbolic links followed.
    const std::string& targetPath() const { return target_; }
    // The temporary, open for reading and writing at descriptor(); the descriptor
    // stays open until Commit, so a writer that opens the path itself writes the same file.
    const std::string& temporaryPath() const { return temporary_; }
    int descriptor() const { return temporaryFd_; }

    // Syncs the temporary to the disk and renames it over the target, keeping the target's
    // mode, owner and group. A target with more than one name (hard links), whose owner cannot
    // be kept, or whose temporary could not be made beside it, is instead overwritten in place
    // with the finished bytes. At most once;
    // after a failure the temporary is gone and the target unchanged (an overwrite in place
    // that fails part of the way is the exception the caller's message names).
    WriteStatus Commit();

    // For the programs' main: SIGINT, SIGTERM, SIGHUP and SIGQUIT (unless ignored) remove
    // every live temporary before the process ends of the signal, and so does exit(); a file
    // size limit (SIGXFSZ) becomes a write that fails with "File too large" instead of ending
    // the process.
    static void InstallSignalCleanup();

  private:
    int CreateTemporary(const std::string& folder);
    WriteStatus Fail(WriteCode code, int error);
    WriteStatus OverwriteInPlace();
    WriteStatus FailInPlace(int error);
    void Discard();

    std::string path_;  // as given, for messages
    std::string target_;
    std::string temporary_;
    int temporaryFd_ = -1;
    int targetFd_ = -1;           // an existing target, opened for writing to ask for the right
    int slot_ = -1;               // in the signal clean-up's registry
    bool overwriteOnly_ = false;  // the temporary is not beside the target
    WriteStatus status_;
};
