// Linked into a build of the program with -Wl,--wrap=main, makes one allocation of the main
// flow fail: with FAULT_ALLOCATION_FAILURE=N, the N-th allocation made from main on (counted
// from 1) throws std::bad_alloc, or returns null for a nothrow one; every other allocation
// succeeds. With FAULT_ALLOCATION_COUNT=FILE, the number of allocations made from main on is
// written to FILE when main returns. The static objects built before main are left alone.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

bool armed = false;
unsigned long allocations = 0;
unsigned long failing = 0;

// Whether this allocation is the one that fails.
bool fails() {
  if (!armed) return false;
  return ++allocations == failing;
}

void* allocate(std::size_t size) {
  if (fails()) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocate_nothrow(std::size_t size) noexcept {
  if (fails()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  if (fails()) throw std::bad_alloc();
  const std::size_t align = static_cast<std::size_t>(alignment);
  void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) {
  const char* failure = std::getenv("FAULT_ALLOCATION_FAILURE");
  failing = failure != nullptr ? std::strtoul(failure, nullptr, 10) : 0;
  armed = true;
  const int status = __real_main(argc, argv);
  armed = false;
  if (const char* count_file = std::getenv("FAULT_ALLOCATION_COUNT")) {
    char text[32];
    const int size = std::snprintf(text, sizeof text, "%lu\n", allocations);
    const int fd = ::open(count_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0 && ::write(fd, text, std::size_t(size)) == size) ::close(fd);
  }
  return status;
}

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
