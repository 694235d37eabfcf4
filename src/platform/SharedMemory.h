// Stands in for a named file mapping and its view (CreateFileMapping, MapViewOfFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qz {

// POSIX shared memory, created owner-only (0600).
class SharedMemory {
 public:
  // Creates the block, or maps the existing one of that name when it is at
  // least `size` bytes. Null on failure.
  static std::unique_ptr<SharedMemory> CreateOrOpen(const std::string &name, size_t size);
  // Removes the name (the Windows object vanishes with its last handle; a
  // POSIX one stays until removed).
  static bool Remove(const std::string &name);

  ~SharedMemory();
  SharedMemory(const SharedMemory &) = delete;
  SharedMemory &operator=(const SharedMemory &) = delete;

  uint8_t *data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  SharedMemory(uint8_t *data, size_t size) : m_data(data), m_size(size) {}
  uint8_t *m_data;
  size_t m_size;
};

}  // namespace qz
