#pragma once

// An owning pointer with a virtual interface, used by the phase vocoders to hold their FFT.

template <typename T> class CScopedPtrIf
{
public:
    virtual ~CScopedPtrIf() = default;
    // Deletes the held object when pNew is a different pointer, then keeps pNew.
    virtual CScopedPtrIf& Reset(T* pNew) = 0;
};

template <typename T> class CScopedPtr : public CScopedPtrIf<T>
{
public:
    CScopedPtr() = default;
    explicit CScopedPtr(T* p) : m_p(p) {}
    ~CScopedPtr() override { delete m_p; }

    CScopedPtr(const CScopedPtr&) = delete;
    CScopedPtr& operator=(const CScopedPtr&) = delete;

    CScopedPtr& Reset(T* pNew) override
    {
        if (pNew != m_p)
        {
            delete m_p;
            m_p = pNew;
        }
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
