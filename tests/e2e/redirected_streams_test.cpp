// SPDX-License-Identifier: MIT
// The program with no terminal at all: answers from standard input, the dialogue as bytes on
// standard output, as in `klarwort < answers > transcript`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "runtime/cp437_literal.h"
#include "support/detached_run.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::TempDir;

// Starts the program with its input from a file and its output to a file or a pipe, then checks
// exit status, transcript and converted file byte for byte. The helpers build on one another:
// startDetached leaves a running child, and the runDetached overloads wait for its exit status.
// The last test needs the running child, since it signals the program while it is stuck in a
// write.
const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";

// Starts the program in `dir` without a controlling terminal, standard output to `output` (a file
// descriptor); returns its process id.
pid_t startDetached(const TempDir& dir, const std::string& input_file, int output,
                    const std::vector<std::string>& arguments = {}) {
  return testing::startDetached(kProgram, arguments, dir.path(), input_file, output);
}

// Runs the program as startDetached does and returns its exit status.
int runDetached(const TempDir& dir, const std::string& input_file, int output,
                const std::vector<std::string>& arguments = {}) {
  return testing::exitStatusOf(startDetached(dir, input_file, output, arguments));
}

int runDetached(const TempDir& dir, const std::string& input_file, const std::string& output_file,
                const std::vector<std::string>& arguments = {}) {
  const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int status = runDetached(dir, input_file, out, arguments);
  close(out);
  return status;
}

TEST(RedirectedStreams, AnswersComeFromStandardInputAndTheDialogueGoesOutAsBytes) {
  TempDir dir;
  // 0x81 and 0xE1 are ü and ß in code page 437. The literal is split because the following "e"
  // would be read as another hex digit of the escape.
  dir.write("seite.htm",
            "<h1>Titel</h1>\r\n<p>Gr\x81\xE1"
            "e</p>\r\n");
  const auto answers = dir.write("answers", "seite.htm\r\nneu.txt\r\n");
  EXPECT_EQ(runDetached(dir, answers.string(), (dir.path() / "transcript").string()), 0);

  // The answers do not appear in the transcript: after each "> " comes just the line break.
  const std::string transcript =
      "\r\n"
      "KLARWORT  Version 1.0\r\n" +
      std::string(cp437("Ausgabe vom 22.12.2026, KLARWORT-Team").view()) + "\r\n\r\n" +
      "Bitte eingeben, welche Datei konvertiert werden soll.\r\n"
      "Zum Beispiel: C:\\INTERNET\\MUSTER.HTM\r\n"
      "> \r\n"
      "\r\n" +
      std::string(cp437("Die HTML-Datei enthält  28  Zeichen").view()) + "\r\n" +
      "seite.htm wird kovertiert... Bitte warten...\r\n"
      "\r\n"
      "Fertig!\r\n"
      "\r\n"
      "Unter welchem Namen soll die Textdatei gespeichert werden?\r\n"
      "Zum Beispiel: C:\\INTERNET\\MUSTER.TXT\r\n"
      "> \r\n"
      "\r\n" +
      std::string(cp437("Datei konvertiert! Danke für den Gebrauch von KLARWORT").view()) + "\r\n" +
      "Have a nice DOS...\r\n"
      "\r\n";
  EXPECT_EQ(dir.read("transcript"), transcript);
  // The tags are gone, but the two code page 437 bytes come through unchanged, not as UTF-8.
  EXPECT_EQ(dir.read("neu.txt"),
            "Titel\r\nGr\x81\xE1"
            "e\r\n");
}

TEST(RedirectedStreams, TheEndOfTheAnswersIsAnErrorWithStatusOne) {
  TempDir dir;
  const auto answers = dir.write("answers", "");
  EXPECT_EQ(runDetached(dir, answers.string(), (dir.path() / "transcript").string()), 1);
  const std::string tail =
      std::string(cp437("Fehler! Die Datei kann nicht erstellt oder geöffnet werden!").view()) +
      "\r\n\r\n";
  const std::string transcript = dir.read("transcript");
  // Without this check a shorter transcript would make the unsigned subtraction below wrap around.
  ASSERT_GE(transcript.size(), tail.size());
  EXPECT_EQ(transcript.substr(transcript.size() - tail.size()), tail);
}

TEST(RedirectedStreams, AStandardOutputWhoseReaderHasGoneDoesNotStopTheConversion) {
  TempDir dir;
  dir.write("seite.htm", "<b>x</b>");
  const auto answers = dir.write("answers", "");
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  // With the read end closed before the start, the program's writes to the pipe fail from the
  // first one on.
  close(pipe_fds[0]);  // as `klarwort seite.htm | head -c0` leaves it
  EXPECT_EQ(runDetached(dir, answers.string(), pipe_fds[1], {"seite.htm"}), 0);
  close(pipe_fds[1]);
  EXPECT_EQ(dir.read("SEITE.TXT"), "x\r\n");
}

TEST(RedirectedStreams, ASigintBeforeTheFirstPromptEndsItThereWithTheBreakExit) {
  TempDir dir;
  // An answer waits, but the Ctrl+Break came first.
  const auto answers = dir.write("answers", "seite.htm\r\n");
  int out[2];
  // Non-blocking, so that the filling loop ends with a failed write once the pipe is full instead
  // of hanging.
  ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
  // A full pipe holds the program at its first line of output, before any prompt.
  const std::string filler(4096, '.');
  std::size_t filled = 0;
  for (ssize_t wrote; (wrote = write(out[1], filler.data(), filler.size())) > 0;) filled += wrote;
  // The flag belongs to the open pipe end, which the child shares. Left on, the child's write
  // would fail at once instead of sleeping.
  ASSERT_EQ(fcntl(out[1], F_SETFL, 0), 0);
  const pid_t child = startDetached(dir, answers.string(), out[1]);
  // As long as this copy is open, the read loop below would not see the end of the file.
  close(out[1]);
  // The signal may go out once the child sleeps in write; sent sooner, it could hit the program
  // during its start.
  ASSERT_TRUE(testing::waitUntilMainThreadIn(child, SYS_write, std::chrono::seconds(5)));
  ASSERT_EQ(kill(child, SIGINT), 0);
  ASSERT_EQ(fcntl(out[0], F_SETFL, 0), 0);
  std::string transcript;
  char piece[4096];
  // Draining the pipe lets the blocked child go on, so this comes before waiting for its exit; the
  // other way round both would wait forever.
  for (ssize_t got; (got = read(out[0], piece, sizeof piece)) > 0;) transcript.append(piece, got);
  close(out[0]);
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(testing::exitStatusOf(child), 130);
  ASSERT_GE(transcript.size(), filled);
  const std::string tail = "Zum Beispiel: C:\\INTERNET\\MUSTER.HTM\r\n> *Break*";
  // The transcript begins with the filler, so a failure prints what follows it.
  EXPECT_TRUE(transcript.ends_with(tail)) << transcript.substr(filled);
}

}  // namespace
}  // namespace klarwort
