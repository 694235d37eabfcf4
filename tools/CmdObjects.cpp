// Reading, enumerating, creating, updating and deleting stored objects.
#include <iostream>

#include "Commands.h"
#include "Output.h"
#include "XmlForm.h"

namespace qzctl {
namespace {

// These option specs are shared by several command entries below, so their help text lines up in
// every command.
const OptionSpec kDataOption{"data", true, "--data XML            the object's settings text"};
const OptionSpec kDataFileOption{
    "data-file", true, "--data-file FILE      read the settings text from FILE (- for stdin)"};
const OptionSpec kNameOption{"name", true, "--name NAME           the object's name"};
const OptionSpec kIdOption{"id", true,
                           "--id ID               the id wanted (default: the service chooses)"};
const OptionSpec kDataOnlyOption{
    "data-only", false, "--data-only           print only the settings text of the object"};
const OptionSpec kLockOption{"lock", false,
                             "--lock                lock the object while reading it"};

// This is the default for --id, so without that option each create call gets this all-ones value
// in id; the same variable receives the id the call reports and is then printed.
constexpr uint32_t kServiceChoosesId = 0xFFFFFFFF;

// The settings text from --data or --data-file; exactly one must be given.
bool ReadData(const CommandContext &context, std::string &data) {
  // Comparing whether each pointer is null makes it an error both when neither option is given and
  // when both are.
  const std::string *inline_ = context.args.Value("data");
  const std::string *file = context.args.Value("data-file");
  if ((inline_ != nullptr) == (file != nullptr)) {
    std::cerr << "qzsettctl " << context.commandName
              << ": give the settings with --data or --data-file\n";
    return false;
  }
  if (inline_) {
    data = *inline_;
    return true;
  }
  std::string why;
  // ReadInput fills why when it fails, and that text is printed after the command name.
  if (ReadInput(*file, data, why)) return true;
  std::cerr << "qzsettctl " << context.commandName << ": " << why << "\n";
  return false;
}

// Copies a required text option into value; when it is missing it reports which option and returns
// false, which the callers turn into kExitUsage.
bool RequiredText(const CommandContext &context, const char *option, std::string &value) {
  const std::string *text = context.args.Value(option);
  if (!text) {
    std::cerr << "qzsettctl " << context.commandName << ": --" << option << " is required\n";
    return false;
  }
  value = *text;
  return true;
}

// An object as a property set: its scalar fields, then its settings nested
// under "Data"; --data-only prints the settings text alone.
int PrintObject(const CommandContext &context, ResultDocument &fields, const std::string &data) {
  // With --data-only the settings text is printed alone and the fields already collected are
  // ignored.
  if (context.args.Has("data-only")) return PrintDocument(data, context.output);
  fields.AddSettings("Data", data);
  return PrintDocument(fields.Text(), context.output);
}

int PrintNewId(const CommandContext &context, uint32_t id) {
  ResultDocument result;
  result.AddUInt32("ID", id);
  return PrintDocument(result.Text(), context.output);
}

// --lock is passed as 1 or 0; both returned buffers are taken with their lengths before ok is
// checked, so they are taken on failure too.
int Get(CommandContext &context) {
  uint32_t table = 0, id = 0;
  if (!context.Number(0, "TABLE", table) || !context.Number(1, "ID", id)) return kExitUsage;
  char *name = nullptr, *data = nullptr;
  uint32_t nameLength = 0, dataLength = 0;
  const int lock = context.args.Has("lock") ? 1 : 0;
  const int ok =
      Sett_GetObj(context.session, table, id, lock, 0, &name, &nameLength, &data, &dataLength);
  const std::string nameText = TakeText(name, nameLength);
  const std::string dataText = TakeText(data, dataLength);
  if (!ok) return context.Failed("Sett_GetObj");
  ResultDocument fields;
  fields.AddString("Name", nameText);
  return PrintObject(context, fields, dataText);
}

// Published objects take no --lock; the parent, previous-sibling and icon ids are printed beside
// the name.
int GetPub(CommandContext &context) {
  uint32_t id = 0;
  if (!context.Number(0, "ID", id)) return kExitUsage;
  uint32_t parent = 0, previous = 0, icon = 0, nameLength = 0, dataLength = 0;
  char *name = nullptr, *data = nullptr;
  const int ok = Sett_GetPubObj(context.session, id, 0, &parent, &previous, &name, &nameLength,
                                &data, &dataLength, &icon);
  const std::string nameText = TakeText(name, nameLength);
  const std::string dataText = TakeText(data, dataLength);
  if (!ok) return context.Failed("Sett_GetPubObj");
  ResultDocument fields;
  fields.AddString("Name", nameText);
  fields.AddUInt32("ParentID", parent);
  fields.AddUInt32("Previous", previous);
  fields.AddUInt32("IconID", icon);
  return PrintObject(context, fields, dataText);
}

// Name, SID and settings are all taken before ok is checked, in the same way as Get.
int GetAdmin(CommandContext &context) {
  uint32_t id = 0;
  if (!context.Number(0, "ID", id)) return kExitUsage;
  char *name = nullptr, *sid = nullptr, *data = nullptr;
  uint32_t nameLength = 0, sidLength = 0, dataLength = 0;
  const int lock = context.args.Has("lock") ? 1 : 0;
  const int ok = Sett_GetAdminObj(context.session, id, lock, &name, &nameLength, &sid, &sidLength,
                                  &data, &dataLength);
  const std::string nameText = TakeText(name, nameLength);
  const std::string sidText = TakeText(sid, sidLength);
  const std::string dataText = TakeText(data, dataLength);
  if (!ok) return context.Failed("Sett_GetAdminObj");
  ResultDocument fields;
  fields.AddString("Name", nameText);
  fields.AddString("SID", sidText);
  return PrintObject(context, fields, dataText);
}

// Enumerations return 1 even when the service refused; the error code tells.
int PrintEnumeration(CommandContext &context, int ok, char *xml, const char *operation) {
  // The XML is taken first so it is dealt with even when the call failed; the error code is then
  // read, and either a zero return or a nonzero code makes the command fail.
  const std::string text = TakeText(xml);
  int code = 0;
  Sett_GetErrorCode(context.session, &code);
  if (!ok || code != 0) return context.Failed(operation);
  return PrintDocument(text, context.output);
}

int Enum(CommandContext &context) {
  uint32_t table = 0;
  if (!context.Number(0, "TABLE", table)) return kExitUsage;
  char *xml = nullptr;
  const int ok = Sett_EnumObjs(context.session, table, &xml);
  return PrintEnumeration(context, ok, xml, "Sett_EnumObjs");
}

int EnumPub(CommandContext &context) {
  uint32_t parent = 0;
  // PARENT is optional, so Number is called only when a positional was given; otherwise parent
  // stays 0.
  if (!context.args.positional.empty() && !context.Number(0, "PARENT", parent)) return kExitUsage;
  char *xml = nullptr;
  const int ok = Sett_EnumPubObjs(context.session, parent, &xml);
  return PrintEnumeration(context, ok, xml, "Sett_EnumPubObjs");
}

int EnumAdmin(CommandContext &context) {
  char *xml = nullptr;
  const int ok = Sett_EnumAdminObjs(context.session, &xml);
  return PrintEnumeration(context, ok, xml, "Sett_EnumAdminObjs");
}

// The || chain stops at the first missing or bad argument, so only that one is reported; --id is
// read before the name and settings.
int Create(CommandContext &context) {
  uint32_t table = 0, id = 0;
  std::string name, data;
  if (!context.Number(0, "TABLE", table) || !context.OptionNumber("id", kServiceChoosesId, id) ||
      !RequiredText(context, "name", name) || !ReadData(context, data))
    return kExitUsage;
  if (!Sett_CreateObj(context.session, table, 0, name.c_str(), data.c_str(), &id))
    return context.Failed("Sett_CreateObj");
  return PrintNewId(context, id);
}

int CreatePub(CommandContext &context) {
  uint32_t parent = 0, type = 0, previous = 0, icon = 0, id = 0;
  std::string name, data;
  if (!context.Number(0, "PARENT", parent) || !context.Number(1, "PUBTYPE", type) ||
      !context.OptionNumber("previous", 0, previous) || !context.OptionNumber("icon", 0, icon) ||
      !context.OptionNumber("id", kServiceChoosesId, id) || !RequiredText(context, "name", name) ||
      !ReadData(context, data))
    return kExitUsage;
  // --previous and --icon default to 0 when absent; id follows the same rule as in Create.
  if (!Sett_CreatePubObj(context.session, parent, type, previous, name.c_str(), data.c_str(), icon,
                         &id))
    return context.Failed("Sett_CreatePubObj");
  return PrintNewId(context, id);
}

int CreateAdmin(CommandContext &context) {
  uint32_t id = 0;
  std::string sid, data;
  if (!context.OptionNumber("id", kServiceChoosesId, id) || !RequiredText(context, "sid", sid) ||
      !ReadData(context, data))
    return kExitUsage;
  // USER is passed on as the text given and is not parsed as a number.
  const std::string &user = context.args.positional[0];
  if (!Sett_CreateAdminObj(context.session, user.c_str(), sid.c_str(), data.c_str(), &id))
    return context.Failed("Sett_CreateAdminObj");
  return PrintNewId(context, id);
}

int Update(CommandContext &context) {
  uint32_t table = 0, id = 0;
  std::string name, data;
  if (!context.Number(0, "TABLE", table) || !context.Number(1, "ID", id) ||
      !RequiredText(context, "name", name) || !ReadData(context, data))
    return kExitUsage;
  if (!Sett_UpdateObj(context.session, table, id, 0, name.c_str(), data.c_str()))
    return context.Failed("Sett_UpdateObj");
  return kExitOk;
}

int UpdateAdmin(CommandContext &context) {
  uint32_t id = 0;
  std::string sid, data;
  if (!context.Number(0, "ID", id) || !RequiredText(context, "sid", sid) ||
      !ReadData(context, data))
    return kExitUsage;
  // In update-admin, positional 0 is the numeric ID and positional 1 is the USER text.
  const std::string &user = context.args.positional[1];
  if (!Sett_UpdateAdminObj(context.session, id, user.c_str(), sid.c_str(), data.c_str()))
    return context.Failed("Sett_UpdateAdminObj");
  return kExitOk;
}

int Delete(CommandContext &context) {
  uint32_t table = 0, id = 0;
  if (!context.Number(0, "TABLE", table) || !context.Number(1, "ID", id)) return kExitUsage;
  // --name is optional and is not checked here; when it is absent an empty string is passed.
  const std::string *name = context.args.Value("name");
  if (!Sett_DeleteObj(context.session, table, id, 0, name ? name->c_str() : ""))
    return context.Failed("Sett_DeleteObj");
  return kExitOk;
}

}  // namespace

void AddObjectCommands(std::vector<CommandDef> &table) {
  // The --sid option is built here because only the administrator commands use it.
  const OptionSpec sid{"sid", true,
                       "--sid SID             the administrator's security identifier"};
  table.push_back({"get",
                   "TABLE ID",
                   "read a stored object (Sett_GetObj)",
                   "Prints the object's Name and its settings nested under Data. TABLE is a\n"
                   "table name (qzsettctl tables) or number, here and in every command.",
                   {kLockOption, kDataOnlyOption},
                   2,
                   2,
                   true,
                   false,
                   Get});
  table.push_back({"get-pub",
                   "ID",
                   "read a published object (Sett_GetPubObj)",
                   "Prints Name, ParentID, Previous, IconID and the settings under Data.",
                   {kDataOnlyOption},
                   1,
                   1,
                   true,
                   false,
                   GetPub});
  table.push_back({"get-admin",
                   "ID",
                   "read an administrator account (Sett_GetAdminObj)",
                   "Prints Name, SID and the settings under Data.",
                   {kLockOption, kDataOnlyOption},
                   1,
                   1,
                   true,
                   false,
                   GetAdmin});
  table.push_back({"enum",
                   "TABLE",
                   "list the ids of a table (Sett_EnumObjs)",
                   "Prints ID_0, ID_1, ... in the order the service sent them.",
                   {},
                   1,
                   1,
                   true,
                   false,
                   Enum});
  // A minimum of 0 and a maximum of 1 make PARENT optional, matching the check in EnumPub.
  table.push_back({"enum-pub",
                   "[PARENT]",
                   "list published objects under a parent (Sett_EnumPubObjs)",
                   "PARENT defaults to 0.",
                   {},
                   0,
                   1,
                   true,
                   false,
                   EnumPub});
  table.push_back({"enum-admin",
                   "",
                   "list administrator accounts (Sett_EnumAdminObjs)",
                   "",
                   {},
                   0,
                   0,
                   true,
                   false,
                   EnumAdmin});
  table.push_back({"create",
                   "TABLE",
                   "create a stored object (Sett_CreateObj); prints its ID",
                   "",
                   {kNameOption, kDataOption, kDataFileOption, kIdOption},
                   1,
                   1,
                   true,
                   false,
                   Create});
  table.push_back({"create-pub",
                   "PARENT PUBTYPE",
                   "create a published object (Sett_CreatePubObj); prints its ID",
                   "PUBTYPE is the publish type (a number); --previous and --icon default to 0.",
                   {kNameOption,
                    kDataOption,
                    kDataFileOption,
                    kIdOption,
                    {"previous", true, "--previous ID         the sibling it follows"},
                    {"icon", true, "--icon ID             its icon"}},
                   2,
                   2,
                   true,
                   false,
                   CreatePub});
  table.push_back({"create-admin",
                   "USER",
                   "create an administrator account (Sett_CreateAdminObj); prints its ID",
                   "",
                   {sid, kDataOption, kDataFileOption, kIdOption},
                   1,
                   1,
                   true,
                   false,
                   CreateAdmin});
  table.push_back({"update",
                   "TABLE ID",
                   "replace an object's name and settings (Sett_UpdateObj)",
                   "",
                   {kNameOption, kDataOption, kDataFileOption},
                   2,
                   2,
                   true,
                   false,
                   Update});
  table.push_back({"update-admin",
                   "ID USER",
                   "replace an administrator account (Sett_UpdateAdminObj)",
                   "",
                   {sid, kDataOption, kDataFileOption},
                   2,
                   2,
                   true,
                   false,
                   UpdateAdmin});
  // The help for --name states that the name is passed to the service but not checked by this
  // command.
  table.push_back(
      {"delete",
       "TABLE ID",
       "delete a stored object (Sett_DeleteObj)",
       "",
       {{"name", true, "--name NAME           the object's name (passed along, not checked)"}},
       2,
       2,
       true,
       false,
       Delete});
}

}  // namespace qzctl
