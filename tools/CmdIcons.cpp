// Icons: list, fetch (raw or as PNG), store, delete, find by MD5.

#include <climits>
#include <cstdio>
#include <iostream>

#include "Commands.h"
#include "Output.h"
#include "platform/Console.h"
#include "XmlForm.h"

namespace qzctl {
namespace {

// Fails when the call returns 0 or the session's error code is nonzero afterwards. The text is
// taken first, so the buffer is consumed on every path.
int List(CommandContext &context) {
  char *xml = nullptr;
  const int ok = Sett_EnumIcons(context.session, &xml);
  const std::string text = TakeText(xml);
  int code = 0;
  Sett_GetErrorCode(context.session, &code);
  if (!ok || code != 0) return context.Failed("Sett_EnumIcons");
  return PrintDocument(text, context.output);
}

int Get(CommandContext &context) {
  uint32_t id = 0;
  if (!context.Number(0, "ID", id)) return kExitUsage;
  const std::string *png = context.args.Value("png");
  const std::string *out = context.args.Value("out");
  // --out writes the icon as stored and --png writes its PNG, so only one destination is allowed
  // at a time.
  if (png && out) {
    std::cerr << "qzsettctl icon get: --png and --out exclude each other\n";
    return kExitUsage;
  }
  // Raw icon bytes go to standard output only when it is not a terminal, such as a pipe or a
  // redirected file.
  if (!png && !out && qz::StdoutIsTerminal()) {
    std::cerr
        << "qzsettctl icon get: will not write icon bytes to a terminal; use --out or --png\n";
    return kExitUsage;
  }
  char *bytes = nullptr, *md5 = nullptr;
  uint32_t length = 0, md5Length = 0;
  // The third argument asks for PNG conversion. Both buffers are taken right away, and each length
  // is used only when its pointer is set.
  const int ok = Sett_GetIcon(context.session, id, png ? 1 : 0, &bytes, &length, &md5, &md5Length);
  const std::string content = TakeText(bytes, bytes ? length : 0);
  const std::string md5Text = TakeText(md5, md5 ? md5Length : 0);
  if (!ok) return context.Failed("Sett_GetIcon");
  // A successful call with no bytes while PNG was asked for means the conversion did not happen.
  if (png && !bytes) {
    std::cerr << "qzsettctl icon get: the icon could not be converted to PNG"
                 " (no image-conversion module, or not an icon)\n";
    return kExitFailed;
  }
  if (!png && !out) {
    // Writing with an explicit size keeps zero bytes inside the icon data. No result document
    // follows, so standard output holds only the icon.
    std::cout.write(content.data(), static_cast<std::streamsize>(content.size()));
    return kExitOk;
  }
  const std::string &path = png ? *png : *out;
  std::string why;
  if (!WriteFile(path, content.data(), content.size(), why)) {
    std::cerr << "qzsettctl icon get: " << why << "\n";
    return kExitFailed;
  }
  // With a file, the summary reports the MD5 the call returned and the length of what was written.
  ResultDocument result;
  result.AddUInt32("ID", id);
  result.AddString("MD5", md5Text);
  result.AddUInt32("Length", static_cast<uint32_t>(content.size()));
  result.AddString("File", path);
  return PrintDocument(result.Text(), context.output);
}

int Create(CommandContext &context) {
  std::string content, why;
  if (!ReadInput(context.args.positional[0], content, why)) {
    std::cerr << "qzsettctl icon create: " << why << "\n";
    return kExitUsage;
  }
  // The length is passed to Sett_CreateIcon as an int, so anything above INT_MAX is refused before
  // the cast. An empty file is refused too.
  if (content.empty() || content.size() > static_cast<size_t>(INT_MAX)) {
    std::cerr << "qzsettctl icon create: the icon file is empty or too large\n";
    return kExitUsage;
  }
  uint32_t id = 0xFFFFFFFF;
  if (!Sett_CreateIcon(context.session, content.data(), static_cast<int>(content.size()), &id))
    return context.Failed("Sett_CreateIcon");
  ResultDocument result;
  result.AddUInt32("ID", id);
  return PrintDocument(result.Text(), context.output);
}

int Delete(CommandContext &context) {
  uint32_t id = 0;
  if (!context.Number(0, "ID", id)) return kExitUsage;
  // On success nothing is printed, and only the exit code tells.
  if (!Sett_DeleteIcon(context.session, id)) return context.Failed("Sett_DeleteIcon");
  return kExitOk;
}

int Find(CommandContext &context) {
  uint32_t id = 0;
  // The MD5 text goes to the call as typed, and its format is not checked here.
  if (!Sett_IsIconAlreadyThere(context.session, context.args.positional[0].c_str(), &id))
    return context.Failed("Sett_IsIconAlreadyThere");
  ResultDocument result;
  result.AddUInt32("ID", id);
  return PrintDocument(result.Text(), context.output);
}

}  // namespace

// Every icon entry sets the first flag, as batch does, and all their handlers use context.session.
void AddIconCommands(std::vector<CommandDef> &table) {
  table.push_back(
      {"icon list", "", "list the stored icons (Sett_EnumIcons)", "", {}, 0, 0, true, false, List});
  table.push_back({"icon get",
                   "ID",
                   "fetch an icon (Sett_GetIcon)",
                   "Without --out or --png the icon file's bytes go to standard output\n"
                   "(refused when that is a terminal). With a file, prints ID, MD5, Length, File.",
                   {{"out", true, "--out FILE            write the icon file as stored"},
                    {"png", true, "--png FILE            write the PNG of its largest image"}},
                   1,
                   1,
                   true,
                   false,
                   Get});
  table.push_back({"icon create",
                   "FILE",
                   "store an icon file (Sett_CreateIcon); prints its ID",
                   "FILE may be - for standard input.",
                   {},
                   1,
                   1,
                   true,
                   false,
                   Create});
  table.push_back(
      {"icon delete", "ID", "delete an icon (Sett_DeleteIcon)", "", {}, 1, 1, true, false, Delete});
  table.push_back({"icon find",
                   "MD5",
                   "the id of the stored icon with this MD5 (Sett_IsIconAlreadyThere)",
                   "",
                   {},
                   1,
                   1,
                   true,
                   false,
                   Find});
}

}  // namespace qzctl
