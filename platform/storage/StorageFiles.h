#pragma once
// Where the application keeps its files, and writing them so that a crash
// leaves the old contents or the new, never a torn file.
//
// Nothing written here is lost without a word: every write that fails is
// reported on stderr ("mossgate: cannot write FILE: REASON", once per file and
// reason) before its error reaches the caller, whatever the caller then does
// with it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace flash::storage {

// The application's data folder: set from the command line, else the XDG
// data home (or ~/.local/share) and the application id.
class DataDirectory {
 public:
  static void set(std::filesystem::path dir);
  // Uses the default location for `appId` unless a folder was set.
  static void setDefaultFor(const std::string& appId);
  static std::filesystem::path get();
  static void reset();
  // Run once at start, before anything reads the folder: removes what killed
  // writes left behind (sweepTemporaryFiles) and warns, once, when the folder
  // cannot be written. False then: the run goes on, saving nothing.
  static bool prepare();
};

// A write that failed: the file it was for and why.
class WriteError : public std::runtime_error {
 public:
  WriteError(std::filesystem::path file, std::string reason);
  const std::filesystem::path& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path file_;
  std::string reason_;
};

// Writes "mossgate: " + `text` on stderr, the first time only for each text.
void reportOnce(const std::string& text);
// Reports (once) that `file` could not be written and throws the WriteError.
[[noreturn]] void failWrite(const std::filesystem::path& file, const std::string& reason);

// Writes `data` to `file` through a temporary file in the same folder that is
// flushed to disk and renamed over the target. Missing folders are created.
// Throws WriteError on failure.
void writeFileAtomic(const std::filesystem::path& file, const std::vector<uint8_t>& data,
                     std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
// As writeFileAtomic, but never replaces a file: false, with nothing written,
// when `file` already exists (even when another process made it meanwhile).
bool writeFileExclusive(const std::filesystem::path& file, const std::vector<uint8_t>& data,
                        std::filesystem::perms perms);
// The whole file, or nothing when it cannot be read. Files over `maxBytes` are not read.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& file, uint64_t maxBytes = 256u << 20);

// The bounds of a JSON-lines log.
struct JsonLogLimits {
  // Longer values are cut (cutJsonLine).
  size_t maxValueBytes = 1024;
  // A record that would take the file past this size first moves the file
  // to "FILE.1" (replacing the older one there) and starts a new one.
  uint64_t maxFileBytes = 10u << 20;
};

// `record` as a log keeps it: the user information of addresses masked
// (runtime::maskAddressSecrets), and, when it is JSON, every value below it
// whose text is longer than `maxValueBytes` cut to at most that: a string
// keeps its head and ends in "…[cut from N bytes]"; an array or an object
// keeps its first members and ends in a member saying how many were left
// out ("…[cut: N of M items]", key "…" holding "[cut: N of M members]").
// Text that is no JSON and is longer is cut the same way as a string. A line
// already cut comes back unchanged.
std::string cutJsonLine(std::string_view record, size_t maxValueBytes = JsonLogLimits{}.maxValueBytes);

// Appends one record to a JSON-lines log: cutJsonLine(`record`) (no line
// break in it) and '\n' in a single write to the end of the file (O_APPEND,
// under an advisory lock on the file, waited for kLockWaitMs at most), so
// records of concurrent writers never mix. When the file does not end in
// '\n' (its last record was cut short by a kill), the record starts on a new
// line. The file rolls over at
// `limits.maxFileBytes`. A symbolic link or anything else that is not a
// plain file in the log's place is never written through (reported once).
// Throws WriteError.
void appendJsonLine(const std::filesystem::path& file, std::string_view record, const JsonLogLimits& limits = {});

// The name writeFileAtomic gives its temporary file for `file`: "FILE.tmp.PID.RANDOM".
std::filesystem::path temporaryFileFor(const std::filesystem::path& file);
// Removes, in `dir` and its folders, the temporary files of writes that were
// killed: names of exactly that pattern whose process is gone (those of a
// live process, this one included, stay). The number removed.
size_t sweepTemporaryFiles(const std::filesystem::path& dir);

// The current UTC time as "yyyymmddThhmmssZ", for names of files moved aside.
std::string utcStamp();
// Renames `file` to "NAME.bad-STAMP" in the same folder ("-2", "-3"... added
// when that name is taken; nothing is ever replaced) so that a person can
// still recover it. The new path, or nothing with `ec` set.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, const std::string& stamp,
                                               std::error_code& ec);
// Moves a file that cannot be used aside (moveAside, stamped now) and reports
// it once: "WHAT FILE WHY: it is kept as NEW", or, when it cannot be moved,
// "WHAT FILE WHY and cannot be moved aside (REASON)". True when it is no
// longer at `file` (also when another process moved it first).
bool setAside(const std::filesystem::path& file, const std::string& what, const std::string& why);

// How long appending to a log waits for the lock on it while another
// program holds it: a program that keeps it must not stop the frames.
constexpr int kLockWaitMs = 200;

// Opens `file` (open(2) `flags` and `mode`) only when it is a plain file,
// never through a symbolic link (O_NOFOLLOW; a FIFO does not hold the open
// up). -1 on failure, with `why` saying so for a person ("it is a symbolic
// link, which a WHAT does not follow", "it is not a plain file", or the
// system's reason).
int openPlainFile(const std::filesystem::path& file, int flags, unsigned mode, const std::string& what,
                  std::string& why);
// Whether the open file `fd` is still the one at `file` (not replaced or
// removed meanwhile).
bool isStillAt(int fd, const std::filesystem::path& file);

}  // namespace flash::storage
