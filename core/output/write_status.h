// What became of writing a file: a code to act on and a sentence a user can read.
#pragma once

#include <string>

enum class WriteCode {
    Ok,
    Refused,       // nothing was tried: the picture, the path or the target cannot be written
    CannotCreate,  // the file cannot be made or opened: no folder, no right to write, a folder
    CannotWrite,   // writing, syncing or putting the finished file in place failed
    EncoderError,  // the video encoder refused the stream or a frame
};

struct WriteStatus {
    WriteCode code = WriteCode::Ok;
    std::string message;  // empty when ok

    bool ok() const { return code == WriteCode::Ok; }

    // "Cannot create PATH: REASON" and the like, the verb after the code.
    static WriteStatus Failed(WriteCode code, const std::string& path, const std::string& reason);
    // The same with the system's text for errno value error, e.g. "Permission denied".
    static WriteStatus FromErrno(WriteCode code, const std::string& path, int error);
};
