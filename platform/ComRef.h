#pragma once

namespace Veridock::Platform {

// Owns one reference to a COM interface and releases it; Put and Out hand its slot to a call that
// returns a new reference.
template <typename Interface> class ComRef
{
public:
    ComRef() = default;
    ~ComRef()
    {
        if (pointer_)
            pointer_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    Interface** Put() { return &pointer_; }
    void** Out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

} // namespace Veridock::Platform
