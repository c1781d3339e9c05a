// SPDX-License-Identifier: MIT
#include "conversion/tune_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory_resource>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_time_error.h"
#include "support/queue_memory.h"
#include "support/recording_speaker.h"

namespace klarwort {
namespace {

using testing::QueueMemory;
using testing::RecordingSpeaker;
using Played = RecordingSpeaker::Played;

constexpr std::int32_t kC = 1139, kD = 1015, kE = 904, kF = 854, kG = 760, kA = 677, kB = 603;

/// The tone and the silence of one completed note.
std::vector<Played> note(std::int32_t divisor) { return {{{64, divisor}, true}, {{9, 0}, true}}; }

std::vector<Played> notes(std::initializer_list<std::int32_t> divisors) {
  std::vector<Played> all;
  for (std::int32_t divisor : divisors) {
    for (const Played& entry : note(divisor)) all.push_back(entry);
  }
  return all;
}

int errorOf(TunePlayer& player, const std::string& tune) {
  try {
    player.playTune(tune);
  } catch (const RunTimeError& e) {
    return e.number();
  }
  return 0;
}

class TunePlayerTest : public ::testing::Test {
 protected:
  RecordingSpeaker speaker_;
  TunePlayer player_{speaker_};
};

TEST_F(TunePlayerTest, CompletionTunePlaysSixteenEntriesInTheBackground) {
  // Given a speaker that holds the first tone, playTune still returns with the rest queued.
  speaker_.hold();
  player_.playTune("L16 MB C D E F G A B C");
  speaker_.waitForStarted(1);
  EXPECT_EQ(player_.waitingEntries(), 15u);

  speaker_.releaseAll();
  player_.waitUntilSilent();
  EXPECT_EQ(speaker_.played(), notes({kC, kD, kE, kF, kG, kA, kB, kC}));
  EXPECT_EQ(speaker_.finishedRuns(), 1u);
}

TEST_F(TunePlayerTest, ARefusedTuneQueuesNothing) {
  // Each refused after notes it could have queued.
  for (const std::string tune : {"L16 MB C D H", "L16 MB C#", "L16 MB C D O4 E"}) {
    SCOPED_TRACE(tune);
    EXPECT_EQ(errorOf(player_, tune), error::kBadArgument);
  }
  player_.playTune("L16 MB G");
  player_.waitUntilSilent();
  EXPECT_EQ(speaker_.played(), notes({kG}));
}

TEST_F(TunePlayerTest, WithoutAudienceTunesAreCheckedAndDroppedWithoutAThread) {
  TunePlayer unheard(speaker_, std::pmr::get_default_resource(), TunePlayer::Audience::kNone);
  EXPECT_EQ(errorOf(unheard, "L16 MB H"), error::kBadArgument);
  // More than the queue holds: nothing waits for a player that is not there.
  std::string long_tune = "L16 MB";
  for (int note = 0; note < 30; ++note) long_tune += " C";
  unheard.playTune(long_tune);
  EXPECT_EQ(unheard.waitingEntries(), 0u);
  unheard.waitUntilSilent();
  unheard.stopTune();
  unheard.shutdown();
  EXPECT_EQ(speaker_.played(), std::vector<Played>{});
}

TEST_F(TunePlayerTest, FullQueueMakesPlayTuneWaitUntilAnEntryIsPlayed) {
  // Twenty notes are forty entries: with the first one held by the speaker, 38 fit in the queue
  // and the last one must wait.
  const std::string twenty_notes = "L16 MB CDEFGABCDEFGABCDEFGA";
  speaker_.hold();
  std::atomic<bool> returned{false};
  std::thread producer([&] {
    player_.playTune(twenty_notes);
    returned = true;
  });
  speaker_.waitForStarted(1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (player_.waitingEntries() < TunePlayer::kQueueCapacity) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
  EXPECT_EQ(player_.waitingEntries(), TunePlayer::kQueueCapacity);
  EXPECT_FALSE(returned);

  // One entry played makes room for the last one.
  speaker_.release(1);
  producer.join();
  speaker_.waitForStarted(2);
  EXPECT_EQ(player_.waitingEntries(), TunePlayer::kQueueCapacity);

  speaker_.releaseAll();
  player_.waitUntilSilent();
  EXPECT_EQ(speaker_.played(), notes({kC, kD, kE, kF, kG, kA, kB, kC, kD, kE,
                                      kF, kG, kA, kB, kC, kD, kE, kF, kG, kA}));
}

TEST_F(TunePlayerTest, StopTuneSilencesAtOnceAndDropsTheWaitingEntries) {
  speaker_.hold();
  player_.playTune("L16 MB C D E F G A B C");
  speaker_.release(2);
  speaker_.waitForStarted(3);  // the tone of D is sounding

  player_.stopTune();
  EXPECT_EQ(player_.waitingEntries(), 0u);

  // The next tune starts afresh; none of the dropped entries ever sounds.
  speaker_.releaseAll();
  player_.playTune("L16 MB A");
  player_.waitUntilSilent();
  std::vector<Played> expected = note(kC);
  expected.push_back({{64, kD}, false});
  for (const Played& entry : note(kA)) expected.push_back(entry);
  EXPECT_EQ(speaker_.played(), expected);
  EXPECT_EQ(speaker_.finishedRuns(), 1u);  // only the run of A played out
}

TEST_F(TunePlayerTest, ShutdownCutsTheSoundingEntryShort) {
  speaker_.hold();
  player_.playTune("L16 MB C D");
  speaker_.waitForStarted(1);
  player_.shutdown();
  EXPECT_EQ(speaker_.played(), (std::vector<Played>{{{64, kC}, false}}));
  EXPECT_EQ(player_.waitingEntries(), 0u);
}

TEST(TunePlayerQueue, ResetGivesANewEmptyQueueOrRaisesSevenAndKeepsTheOld) {
  RecordingSpeaker speaker;
  QueueMemory memory;
  TunePlayer player(speaker, &memory);

  speaker.hold();
  player.playTune("L16 MB C D E");
  speaker.waitForStarted(1);
  player.resetTuneQueue();
  EXPECT_EQ(player.waitingEntries(), 0u);
  speaker.releaseAll();
  player.waitUntilSilent();
  EXPECT_EQ(speaker.played(), (std::vector<Played>{{{64, kC}, true}}));

  memory.refuse();
  try {
    player.resetTuneQueue();
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), error::kNoMemory);
  }
  player.playTune("L16 MB F");
  player.waitUntilSilent();
  EXPECT_EQ(speaker.played().back(), (Played{{9, 0}, true}));
  EXPECT_EQ(speaker.played().size(), 3u);

  try {
    TunePlayer refused(speaker, &memory);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), error::kNoMemory);
  }
}

}  // namespace
}  // namespace klarwort
