/*
 * Maps a named POSIX shared memory block into this process, creating and sizing it when the name
 * is new. The mapping stays valid after the descriptor is closed and is unmapped when the object
 * is destroyed. The name is kept until Remove unlinks it.
 */
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/KernelObjectName.h"

namespace qz {

std::unique_ptr<SharedMemory> SharedMemory::CreateOrOpen(const std::string &name, size_t size) {
  std::string posixName = PosixObjectName(name);
  if (posixName.empty() || size == 0) return nullptr;
  // O_EXCL tells the creator apart from a later opener, so only the process that made the block
  // sizes it.
  int fd = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
      close(fd);
      // The name is unlinked so that a block left at size zero does not stay behind for the next
      // caller to open.
      shm_unlink(posixName.c_str());
      return nullptr;
    }
  } else {
    if (errno != EEXIST) return nullptr;
    fd = shm_open(posixName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // A smaller block made by someone else would fault on access.
    struct stat st;
    // A block of at least the requested size is accepted, and only `size` bytes of it are mapped.
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < size) {
      close(fd);
      return nullptr;
    }
  }
  void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping keeps the memory alive on its own, so the descriptor is not needed after mmap.
  close(fd);
  if (view == MAP_FAILED) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(static_cast<uint8_t *>(view), size));
}

bool SharedMemory::Remove(const std::string &name) {
  std::string posixName = PosixObjectName(name);
  return !posixName.empty() && shm_unlink(posixName.c_str()) == 0;
}

SharedMemory::~SharedMemory() { munmap(m_data, m_size); }

}  // namespace qz
