// SPDX-License-Identifier: MIT
#include "platform/tone_program.h"

#include <sys/prctl.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/descriptor_io.h"
#include "platform/signals.h"

namespace klarwort {
namespace {

Speaker* g_speaker = nullptr;  // set before the handler is installed

extern "C" void onInterrupt(int) {
  const int saved_errno = errno;
  g_speaker->interrupt();
  errno = saved_errno;
}

bool answer(int channel, ToneAnswer sequence) {
  const ssize_t sent =
      retryingOnSignal([&] { return ::send(channel, &sequence, sizeof sequence, MSG_NOSIGNAL); });
  return sent == sizeof sequence;
}

}  // namespace

void serveTones(Speaker& speaker, int channel) {
  g_speaker = &speaker;
  catchToneInterrupt(onInterrupt);
  ::prctl(PR_SET_PDEATHSIG, kToneInterruptSignal);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, kToneInterruptSignal);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);

  for (bool open = true; open;) {
    ToneRequest request;
    const ssize_t got =
        retryingOnSignal([&] { return ::recv(channel, &request, sizeof request, 0); });
    if (got != sizeof request) break;  // the end of the channel
    switch (request.kind) {
      case ToneRequest::kSound:
        speaker.sound(request.entry);
        open = answer(channel, request.sequence);
        break;
      case ToneRequest::kFinish:
        speaker.finish();
        open = answer(channel, request.sequence);
        break;
      case ToneRequest::kResume:
        // An interrupt sent after this resume must not be undone by it: it waits until the resume
        // is done.
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
        speaker.resume();
        pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
        break;
      default: open = false;
    }
  }
  // The speaker may be destroyed now.
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
}

}  // namespace klarwort
