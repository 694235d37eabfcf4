// Icon exports; Sett_GetIcon can hand out the icon's PNG through the
// image-conversion module.
#include "api/ApiSession.h"
#include "api/Buffers.h"
#include "api/ExportGuard.h"
#include "platform/TextConv.h"
#include "support/ImageConv.h"
#include "support/ImageConvIcon.h"

using qz::api::RejectNullArgument;
using qz::api::RunSessionExport;

namespace {

// The PNG of the icon's largest image into a new heap buffer; without a
// conversion the outputs stay untouched. Destroys the icon.
void ConvertToPng(qz::IconHandle icon, char **bytes, uint32_t *length) {
  qz::IconHandle copy = qz::DuplicateIcon(icon);
  PictConvBlock *block = qz::ConvertIconToPng(copy ? copy : icon);
  if (block) {
    const void *source = PictConvBlockLock(block);
    if (source) qz::api::BytesToBuffer(source, PictConvBlockSize(block), bytes, length);
    PictConvBlockUnlock(block);
    PictConvBlockFree(block);
  }
  if (copy) qz::DestroyIcon(copy);
  qz::DestroyIcon(icon);
}

}  // namespace

extern "C" {

QZSETT_API int Sett_GetIcon(ApiSession *session, uint32_t id, int convert, char **bytes,
                            uint32_t *length, char **md5, uint32_t *md5Length) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!md5) return RejectNullArgument(s, "md5");
    qz::client::IconRecord icon;
    icon.id = id;
    if (!s.GetIcon(icon)) return 0;
    if (!qz::api::WideToUtf8Buffer(icon.md5, md5, md5Length)) return 0;
    if (convert == 0)
      return qz::api::BytesToBuffer(icon.bytes.data(), icon.bytes.size(), bytes, length) ? 1 : 0;
    // Not an icon image: the outputs stay as they were, the call still fails.
    qz::IconHandle handle = qz::CreateIconFromResource(icon.bytes.data(), icon.bytes.size());
    if (!handle) {
      s.SetLocalError(qz::client::kErrNoImage,
                      u"Icon " + qz::Utf8ToUtf16(std::to_string(id)) +
                          u" is no icon image: it cannot be converted to PNG.");
      return 0;
    }
    ConvertToPng(handle, bytes, length);
    return 1;
  });
}

QZSETT_API int Sett_CreateIcon(ApiSession *session, const void *bytes, int length, uint32_t *id) {
  return RunSessionExport(session, [&](ApiSession &s) {
    uint32_t newId = id ? *id : 0;
    if (!s.CreateIcon(bytes, length, newId)) return 0;
    if (bytes && id) *id = newId;
    return 1;
  });
}

QZSETT_API int Sett_DeleteIcon(ApiSession *session, uint32_t id) {
  return RunSessionExport(session, [&](ApiSession &s) { return s.DeleteIcon(id) ? 1 : 0; });
}

QZSETT_API int Sett_IsIconAlreadyThere(ApiSession *session, const char *md5, uint32_t *id) {
  return RunSessionExport(session, [&](ApiSession &s) {
    std::u16string text;
    if (!qz::api::Utf8ToWide(md5, text)) return 0;
    uint32_t found = id ? *id : 0;
    if (!s.IsIconAlreadyThere(text, found)) return 0;
    if (id) *id = found;
    return 1;
  });
}

}  // extern "C"
