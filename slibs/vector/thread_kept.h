#pragma once

// Storage a thread keeps from one drawing call to the next, made at its
// first use. Thread storage with a destructor would keep the control's
// library loaded as long as its thread runs, the window's thread to the end
// of the process, and the kernel with it: this one is given back at the end
// of its thread by a thread-specific key, and the library's own thread's
// when the library goes. `Tag` keeps apart two users of one type.

#include <pthread.h>

template <class T, class Tag = T>
class CThreadKept
{
public:
    static T& Get()
    {
        if (t_mine == nullptr)
            t_mine = Make();
        return *t_mine;
    }

private:
    struct CKey
    {
        CKey() : made(pthread_key_create(&key, [](void* kept) { delete static_cast<T*>(kept); }) == 0) {}
        ~CKey()
        {
            if (!made)
                return;
            delete static_cast<T*>(pthread_getspecific(key));
            t_mine = nullptr;
            pthread_key_delete(key);
        }
        pthread_key_t key{};
        bool made;
    };

    static T* Make()
    {
        static CKey owner;
        T* made = new T();
        if (owner.made)
            pthread_setspecific(owner.key, made);
        return made;
    }

    // A plain pointer: thread storage without a destructor.
    static inline thread_local T* t_mine = nullptr;
};
