#pragma once

// What the window layer hears of the threads that CreateThread runs.

namespace win32user
{

// On the thread that starts another: the new thread's message queue, made
// before the thread runs, so that a thread waiting in GetMessage knows at
// once that the new one may still post.
void* ThreadCreating();
// The start failed: the queue goes.
void ThreadNotStarted(void* queue);
// On the new thread, before its routine: it takes its queue.
void ThreadStarting(void* queue);
// On the thread, after its routine returned: its windows are destroyed,
// messages sent to it answer 0, and waiting threads look again.
void ThreadEnding();

} // namespace win32user
