// Product path variables and the small folder operations shared by the
// logger configuration, crash reports and the image-conversion loader.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// Longest expanded path, in UTF-16 units, including the terminating NUL.
constexpr size_t kMaxPathChars = 260;

// Replaces, in this order, %QzCommAppData%, %QzModuleFolder%, %QzFonts% and
// %QzProductFolder%, then %NAME% from the environment. Returns the length of
// `result`, or 0 (result empty) when a variable cannot be resolved or the
// result would not fit kMaxPathChars.
size_t ExpandPath(std::u16string_view text, std::u16string &result);

// The given path cut at its last '\' or '/'; "." when it has neither.
std::string ModuleFolder(const std::string &modulePath);
// The same for the host executable.
std::string ModuleFolder();

// The path up to and including its last '\' or '/'; "" when it has neither.
std::string FolderPart(const std::string &path);

// Creates every folder of `path` that ends at a '/', in order (the last
// component is taken as a file name and not created). Existing folders are
// fine; new ones are owner-only. False on any other failure.
bool CreateFolders(const std::string &path);

}  // namespace qz
