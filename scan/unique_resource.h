// One owner of a system handle (a descriptor, a Windows handle): closed when the
// owner goes, handed on by move, never copied. Traits name the handle type, the
// value that means "none", and how a handle is tested and closed:
//   struct Traits {
//       using Handle = ...;
//       static Handle invalid();
//       static bool isValid(Handle);
//       static bool close(Handle);  // false when closing failed
//   };
#pragma once

#include <utility>

namespace kestrane {

template <class Traits>
class UniqueResource {
public:
    using Handle = typename Traits::Handle;

    UniqueResource() = default;
    explicit UniqueResource(Handle handle) : handle_(handle) {}
    ~UniqueResource() { reset(); }
    UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Handle get() const { return handle_; }
    bool valid() const { return Traits::isValid(handle_); }
    explicit operator bool() const { return valid(); }

    // Hands the handle over to the caller, who closes it.
    Handle release() { return std::exchange(handle_, Traits::invalid()); }

    // Closes the handle held and takes `handle` instead; false (with the
    // system's error) when closing failed.
    bool reset(Handle handle = Traits::invalid()) {
        const Handle old = std::exchange(handle_, handle);
        return !Traits::isValid(old) || Traits::close(old);
    }

private:
    Handle handle_ = Traits::invalid();
};

}  // namespace kestrane
