// Event sources that join a thread's message wait, such as a connection to
// the display server. GetMessageW, PeekMessageW and WaitMessage call every
// source of the calling thread before they look at the queue, and while the
// queue is empty they poll the sources' descriptors together with the
// queue's own wake-up, with the nearest timer as the timeout.
#pragma once

namespace win32 {

class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // Descriptor to poll for input beside the queue's wake-up; -1 for none.
  virtual int PollFd() = 0;
  // Runs on the waiting thread before each look at the queue: takes every
  // pending event (buffered ones too) and turns it into messages (posting
  // them, or calling window procedures), and flushes output. Must not block.
  virtual void Dispatch() = 0;
};

// Adds a source to the calling thread's wait. The caller keeps the source
// alive until it removes it, on the same thread.
void AddMessageSource(MessageSource* source);
void RemoveMessageSource(MessageSource* source);

}  // namespace win32
