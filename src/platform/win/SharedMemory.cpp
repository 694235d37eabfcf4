/*
 * Creates or opens a page-file-backed named mapping and maps it read-write. When the name already
 * existed, the whole section is mapped and its size checked against the request. The destructor
 * unmaps the view and closes the handle, while Remove does nothing.
 */
#include "platform/SharedMemory.h"

#include <windows.h>

#include "platform/win/WideText.h"

namespace qz {

std::unique_ptr<SharedMemory> SharedMemory::CreateOrOpen(const std::string &name, size_t size) {
  if (name.empty() || size == 0) return nullptr;
  const uint64_t wanted = size;
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(wanted >> 32),
                         DWORD(wanted & 0xFFFFFFFFu), WidePath(name).c_str());
  if (!mapping) return nullptr;
  // An existing mapping keeps its creator's size, whatever size was asked for here.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  // A length of zero maps the whole existing section.
  void *view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, existed ? 0 : size);
  if (!view) {
    CloseHandle(mapping);
    return nullptr;
  }
  if (existed) {
    // A smaller block made by someone else would fault on access.
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(view, &info, sizeof info) == 0 || info.RegionSize < size) {
      UnmapViewOfFile(view);
      CloseHandle(mapping);
      return nullptr;
    }
  }
  return std::unique_ptr<SharedMemory>(
      new SharedMemory(static_cast<uint8_t *>(view), size, mapping));
}

// The section goes away when its last handle is closed.
bool SharedMemory::Remove(const std::string &) { return true; }

SharedMemory::~SharedMemory() {
  UnmapViewOfFile(m_data);
  CloseHandle(static_cast<HANDLE>(m_mapping));
}

}  // namespace qz
