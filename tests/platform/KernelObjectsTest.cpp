/*
 * Exercises the named cross-process objects: the mapping of names to one POSIX component, a
 * recursive mutex built on a file lock, a shared memory block that reopens with its contents, and
 * an event that opens only an existing semaphore. Names carry the process id, and each test
 * removes what it made.
 */
#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/KernelObjectName.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"

namespace qz {
namespace {

std::string UniqueName(const char *what) {
  // The pid keeps concurrent runs of the suite apart.
  return std::string("qztest ") + what + " " + std::to_string(getpid());
}

TEST(KernelObjectName, MapsToOnePosixComponent) {
  EXPECT_EQ(PosixObjectName("Global\\a/b"), "/Global\\a_b");
  // A 300-character name maps to an empty result.
  EXPECT_EQ(PosixObjectName(std::string(300, 'x')), "");
}

// Another open of the lock file is what another process would hold.
bool OtherHolderCanLock(const std::string &path) {
  // flock locks belong to the open file description, so this separate open conflicts with the
  // mutex even within this process; LOCK_NB returns at once instead of waiting.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return locked;
}

TEST(NamedMutex, ExcludesOthersAndIsRecursive) {
  std::string name = UniqueName("mutex/with slash");
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Create(name);
  ASSERT_NE(mutex, nullptr);
  std::string path = NamedMutex::LockFilePath(name);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  mutex->lock();
  // The second lock by the same holder must not deadlock.
  mutex->lock();
  EXPECT_FALSE(OtherHolderCanLock(path));
  mutex->unlock();
  EXPECT_FALSE(OtherHolderCanLock(path)) << "still held once";
  mutex->unlock();
  EXPECT_TRUE(OtherHolderCanLock(path));
  unlink(path.c_str());
}

TEST(SharedMemory, CreatesOwnerOnlyAndReopensTheSameBlock) {
  std::string name = UniqueName("block");
  std::unique_ptr<SharedMemory> first = SharedMemory::CreateOrOpen(name, 1032);
  ASSERT_NE(first, nullptr);
  struct stat st;
  ASSERT_EQ(stat(("/dev/shm" + PosixObjectName(name)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Offset 1000 plus 3 bytes lies within the 1032 bytes asked for.
  std::memcpy(first->data() + 1000, "abc", 3);

  std::unique_ptr<SharedMemory> second = SharedMemory::CreateOrOpen(name, 1032);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::memcmp(second->data() + 1000, "abc", 3), 0);
  EXPECT_EQ(SharedMemory::CreateOrOpen(name, 4096), nullptr)
      << "an existing smaller block is refused";
  EXPECT_TRUE(SharedMemory::Remove(name));
  EXPECT_FALSE(SharedMemory::Remove(name));
}

TEST(NamedEvent, OpensOnlyWhatAMonitorCreatedAndStaysSetOnce) {
  std::string name = UniqueName("event");
  EXPECT_EQ(NamedEvent::Open(name), nullptr);
  std::string posix = PosixObjectName(name);
  sem_t *monitor = sem_open(posix.c_str(), O_CREAT | O_EXCL, 0600, 0);
  ASSERT_NE(monitor, SEM_FAILED);
  std::unique_ptr<NamedEvent> event = NamedEvent::Open(name);
  ASSERT_NE(event, nullptr);
  event->Set();
  // Setting twice must leave the count at 1, not 2.
  event->Set();
  int value = -1;
  sem_getvalue(monitor, &value);
  EXPECT_EQ(value, 1);
  // Exactly one wait succeeds.
  EXPECT_EQ(sem_trywait(monitor), 0);
  EXPECT_NE(sem_trywait(monitor), 0);
  sem_close(monitor);
  sem_unlink(posix.c_str());
}

}  // namespace
}  // namespace qz
