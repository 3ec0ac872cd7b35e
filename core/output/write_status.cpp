/*
 * Builds the status of a failed write: FromErrno turns an errno into text, and Failed joins verb,
 * path and reason. The verbs are indexed by WriteCode, so both must keep the same order.
 */
#include "core/output/write_status.h"

#include <array>
#include <cstring>

namespace {

// By WriteCode.
constexpr std::array<const char*, 5> kVerbs = {"", "Cannot write ", "Cannot create ",
                                               "Cannot write ", "Cannot encode "};

}  // namespace

WriteStatus WriteStatus::Failed(WriteCode code, const std::string& path,
                                const std::string& reason) {
    if (code == WriteCode::Ok) {
        return {};
    }
    return {code, kVerbs[static_cast<std::size_t>(code)] + path + ": " + reason};
}

WriteStatus WriteStatus::FromErrno(WriteCode code, const std::string& path, int error) {
    return Failed(code, path, std::strerror(error));
}
