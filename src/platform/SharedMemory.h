// A named file mapping and its view (CreateFileMapping, MapViewOfFile); on
// Linux POSIX shared memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qz {

// Created owner-only (0600 on Linux; the creator's default access on Windows).
class SharedMemory {
 public:
  // Creates the block, or maps the existing one of that name when it is at
  // least `size` bytes. Null on failure.
  static std::unique_ptr<SharedMemory> CreateOrOpen(const std::string &name, size_t size);
  // Removes the name (the Windows object vanishes with its last handle, and
  // this does nothing there; a POSIX one stays until removed).
  static bool Remove(const std::string &name);

  ~SharedMemory();
  SharedMemory(const SharedMemory &) = delete;
  SharedMemory &operator=(const SharedMemory &) = delete;

  uint8_t *data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  SharedMemory(uint8_t *data, size_t size, void *mapping = nullptr)
      : m_data(data), m_size(size), m_mapping(mapping) {}
  uint8_t *m_data;
  size_t m_size;
  void *m_mapping;  // the mapping handle on Windows
};

}  // namespace qz
