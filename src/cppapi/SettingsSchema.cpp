#include "qzsett/Defaults.h"

namespace qzsett {
namespace {

constexpr char kSchema[] =
#include "SettingsSchemaText.inc"
    ;

}  // namespace

std::string_view SettingsSchema() { return std::string_view(kSchema, sizeof kSchema - 1); }

}  // namespace qzsett
