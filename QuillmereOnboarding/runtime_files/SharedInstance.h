#pragma once

#include <QtGlobal>

#include <typeinfo>
#include <utility>

namespace quillmere {

template<typename T>
class ScopedSharedInstance;

// The process-wide instance of a service. The composition root creates each one at
// start-up, in a fixed order, and puts it in force with a ScopedSharedInstance; a test
// puts in its own the same way. Nothing here owns or creates an instance.
template<typename T>
class SharedInstance
{
public:
    static T &get()
    {
        if (!s_instance)
            qFatal("%s::shared() was used before the application created it", typeid(T).name());
        return *s_instance;
    }
    static T *current() { return s_instance; }

private:
    friend class ScopedSharedInstance<T>;
    static inline T *s_instance = nullptr;
};

// Puts `instance` in force for one scope and puts the previous one back at its end.
template<typename T>
class ScopedSharedInstance
{
public:
    explicit ScopedSharedInstance(T &instance)
        : m_previous(std::exchange(SharedInstance<T>::s_instance, &instance))
    {
    }
    ~ScopedSharedInstance() { SharedInstance<T>::s_instance = m_previous; }
    ScopedSharedInstance(const ScopedSharedInstance &) = delete;
    ScopedSharedInstance &operator=(const ScopedSharedInstance &) = delete;

private:
    T *m_previous;
};

} // namespace quillmere
