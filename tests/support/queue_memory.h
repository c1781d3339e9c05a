// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <memory_resource>
#include <new>
#include <utility>

namespace klarwort::testing {

/// Memory for the tune player's queues: it notes each request, to a log shared with other fakes,
/// and can be told to refuse them.
class QueueMemory final : public std::pmr::memory_resource {
 public:
  /// Every request from now on fails as if there were no room.
  void refuse() { refusing_ = true; }
  /// Called at each request, before it is granted or refused.
  void onRequest(std::function<void()> action) { on_request_ = std::move(action); }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (on_request_) on_request_();
    if (refusing_) throw std::bad_alloc();
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
  }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

  bool refusing_ = false;
  std::function<void()> on_request_;
};

}  // namespace klarwort::testing
