#pragma once
// A file that every program on the data folder changes (the store's account,
// the game's list of purchases: copies of the game may share one folder),
// changed so that no change is ever lost, whatever order the programs stop
// and go on in, and so that the frames never wait for another program.
//
// A change is made in two steps:
//  1. It is written as a record of its own beside the file,
//     "FILE.pending-TIME-PID-RANDOM": a new file that nobody else writes,
//     put in place whole in one step (writeFileAtomic, flushed to disk), so
//     it needs no lock. From then on the change is kept: a reader reads the
//     records waiting beside the file together with it (pending()), in this
//     run or any later one.
//  2. The records are folded into the file under its lock (flock on
//     "FILE.lock"): the file is read, each record's change made, the result
//     written in one step, and only then are the records folded removed.
//     The lock is tried without waiting. When another program holds it, a
//     thread of this one waits for it and the next frame after it was had
//     makes the fold (of every record then waiting, this run's and any
//     other's); the frames go on meanwhile. What a run leaves waiting when
//     it ends is folded by the next change of any run, or when its owner
//     starts again (finish()).
//
// Why no change is lost:
//  - Only a holder of the lock writes the file, and it reads the file under
//    that lock: a write never replaces a version of the file that its
//    writer did not read. Nobody goes on without the lock; a program stopped
//    while it holds it (kill -STOP, a debugger) holds up the others' folds,
//    not their changes, which are on disk as records. When it goes on, it
//    writes what it read with the records it saw folded in and removes only
//    those; the others' records stay for their folds.
//  - A record is removed only after a file holding its change is on disk: a
//    fold cut short (killed, a failed write) leaves its records for the next
//    fold. Folding a record twice changes nothing, since a change adds what
//    the file lacks.
//  - A reader reads the records before the file: a record removed by then
//    was folded into a file written before the removal.
//  - A lock file is never written through a symbolic link, nor used when it
//    is not a plain file: that is reported once and the change waits as its
//    record, as for a lock that another program keeps.
//
// While it holds the lock a program names itself in the lock file: its pid
// (4 bytes, as older copies of the program read it) and its start time
// (8 bytes, from /proc/PID/stat), so that a waiter can tell a copy of this
// program from another program that keeps the lock, and a pid that a later
// process was given is not taken for the copy that left it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace flash::storage {

// One change waiting beside a file: its record and what it holds.
struct PendingChange {
  std::filesystem::path record;
  std::vector<uint8_t> data;
};

class SharedFile {
 public:
  // Makes `changes` (oldest first) in the file, under its lock: reads the
  // file, makes each change, writes the file (writeFileAtomic). Each change
  // adds what the file lacks, so that making it twice changes nothing.
  // Throws when the file cannot be written (the records then stay).
  using Fold = std::function<void(const std::vector<PendingChange>& changes)>;

  // `sealed`: the records hold their changes encrypted under this
  // installation's key (SecureStore), as the file it changes keeps them.
  SharedFile(std::filesystem::path file, Fold fold, bool sealed = false);

  // Makes the change `data`: its record is written now, the fold is made
  // now when the lock is free, else once it is had. `done` runs once a file
  // holding the change is written, at once or in a later frame (not when
  // the run ends first: the change is then made by a later one). Throws
  // WriteError (reported) when even the record cannot be written.
  void change(const std::vector<uint8_t>& data, std::function<void()> done = {}) const;
  // Folds the changes left waiting beside the file, by this run or an
  // earlier one: now when the lock is free, else once it is had. Nothing
  // happens when none wait.
  void finish() const;
  // The changes waiting, oldest first. A record that cannot be used
  // (unreadable, too large, not opening under this installation's key) is
  // moved aside (setAside) and reported.
  std::vector<PendingChange> pending() const;
  // Removes the records waiting (the value they change is removed).
  void discardPending() const;

  // What a holder of the lock does: makes `changes` in the file (the fold).
  void apply(const std::vector<PendingChange>& changes) const { fold_(changes); }

  const std::filesystem::path& file() const { return file_; }
  std::filesystem::path lockFile() const;

  // The program that holds a lock file, as it names itself there: "a copy
  // of this program (process N)" (", stopped" when it is), or "another
  // program" when the file names none, or names a process that is gone or
  // is not the one that wrote it (an older 4-byte record is such a name).
  static std::string describeHolder(const std::filesystem::path& lockFile);
  // When process `pid` started (clock ticks since boot, /proc/PID/stat), or
  // nothing when there is no such process.
  static std::optional<uint64_t> processStartTime(pid_t pid);

  // Makes the folds whose lock a waiting thread has had meanwhile, and says
  // once for each lock waited for longer than kLockWaitMs who holds it: the
  // runtime calls this every frame; tests may call it themselves.
  static void deliver();
  // When the run ends: deliver(), and says once for each lock still waited
  // for who holds it (its changes are made by a later run).
  static void endRun();

  // Called while this program holds a file's lock, after it read the changes
  // waiting and before it makes them: tests stop the program there as a
  // terminal's Ctrl-Z or a debugger may. Unset in the program.
  static inline std::function<void(const SharedFile&)> whileHeld;

 private:
  std::filesystem::path file_;
  Fold fold_;
  bool sealed_;
};

}  // namespace flash::storage
