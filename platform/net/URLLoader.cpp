/*
 * Runs HTTP transfers for script-side loaders on a single worker thread and brings the outcomes
 * back as events in the frame loop. load() registers the loader under a fresh id and hands a Job
 * to Worker, which drives libcurl and turns the outcome into a Result; an address refused
 * beforehand posts a Result by the same route. A frame hook collects the results, holds them until
 * they are due on the runtime's clock and dispatches them. The id ties both sides together: once
 * it has left the pending table, a late result finds no loader and is discarded.
 */
#include "platform/net/URLLoader.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/events/ErrorEvent.h"
#include "platform/events/HTTPStatusEvent.h"
#include "platform/net/URLVariables.h"
#include "platform/net/WebAddress.h"
#include "platform/runtime/Player.h"
#include "platform/runtime/WorkerResults.h"
#include "platform/utils/ByteArray.h"
#include "platform/utils/RealTimePacing.h"
#include "platform/utils/Scheduler.h"

namespace flash::net {

// Lets the file's helpers reach a loader's transfer id.
struct LoaderAccess {
  // Resets the id without cancelling, for transfers already taken out of the pending table.
  // loading() then turns false and a later close() returns at once.
  static void clearId(URLLoader& loader) { loader.id_ = 0; }
};

namespace {

// load() copies these three limits into each Job, so a change affects later transfers only and the
// worker never reads them.
std::atomic<long> gConnectTimeoutMs{URLLoader::kDefaultConnectTimeoutMs};
std::atomic<long> gTotalTimeoutMs{URLLoader::kDefaultTotalTimeoutMs};
std::atomic<size_t> gMaxBytes{URLLoader::kDefaultMaxBytes};

// What the worker is asked to fetch.
struct Job {
  // The key shared with the pending table, the in-flight table and the Result.
  uint64_t id = 0;
  std::string url;
  std::string shown;  // how a failure message names it: without the query
  bool post = false;
  std::string body;
  std::string contentType;
  long connectTimeoutMs = 0;
  long totalTimeoutMs = 0;
  size_t maxBytes = 0;

  // Worker side.
  CURL* easy = nullptr;
  // libcurl keeps only a pointer to this list, so it must outlive the transfer; drop() frees it
  // after the handle.
  curl_slist* headers = nullptr;
  std::string received;
  bool tooLarge = false;
  // libcurl writes into this buffer while the handle lives, hence its place inside the Job. An
  // empty text means libcurl gave no details.
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

// What comes back to the script thread.
struct Result {
  enum class Kind { Complete, IOError, SecurityError };
  uint64_t id = 0;
  // Failure is the default: finish() and load() change the kind only for a success or a security
  // refusal, and otherwise just fill in `text`.
  Kind kind = Kind::IOError;
  bool reachedNetwork = false;  // an HTTP_STATUS event goes first
  int status = 0;
  std::string body;
  std::string text;
  std::string responseURL;
  size_t size = 0;  // of the body as received
  // Real time from the hand-over to the worker to the end.
  double realMs = 0;
};

std::string streamError(const std::string& url, const std::string& why) {
  return "Error #2032: Stream Error. URL: " + url + " (" + why + ")";
}

// Called by libcurl on the worker thread with each piece of the body. With a limit of 100, 90
// bytes received and 20 offered, 110 > 100, so nothing is appended and the transfer ends; a body
// of exactly maxBytes still passes.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* job = static_cast<Job*>(user);
  size_t n = size * count;
  if (job->received.size() + n > job->maxBytes) {
    // Lets finish() tell this abort from other write errors.
    job->tooLarge = true;
    return 0;  // aborts the transfer (CURLE_WRITE_ERROR)
  }
  job->received.append(data, n);
  return n;
}

// The system's error number behind a failed connection (0: none known).
long systemError(CURL* easy) {
  long os = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os);
  return os;
}

// Limits both the first address and any redirect to http and https; a redirect elsewhere therefore
// ends as CURLE_UNSUPPORTED_PROTOCOL, which finish() relies on. The string options exist from
// libcurl 7.85.0 (0x075500) on, older versions take bit masks.
void setProtocols(CURL* easy) {
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
}

// The background transfers: a worker thread drives libcurl's multi handle;
// the script thread hands jobs in and collects results, both under `mutex`.
// A transfer is in flight from its hand-over until its result is posted or
// it is cancelled; meanwhile a virtual clock keeps to real time
// (utils::RealTimePacing).
class Worker {
 public:
  // `clockNow`: the runtime's clock at the hand-over.
  void submit(std::unique_ptr<Job> job, double clockNow) {
    // Comes first because the wake-up at the end needs the multi handle to exist.
    ensureStarted();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // Entered before the worker can see the job, so post() finds the hand-over time even for a
      // very quick transfer. The begin() on the next line is matched by an end() in whichever of
      // post() and cancel() erases this entry.
      inFlight_[job->id] = std::chrono::steady_clock::now();
      utils::RealTimePacing::instance().begin(clockNow);
      incoming_.push_back(std::move(job));
    }
    // Gets the worker out of curl_multi_poll(); libcurl allows this call from another thread.
    // Without it a new job could wait for the poll's 1000 ms to run out.
    curl_multi_wakeup(multi_);
  }
  void cancel(uint64_t id) {
    // The handle is null until the first submit(), and before that there is no job to cancel.
    if (!multi_) return;
    {
      std::lock_guard lock(mutex_);
      if (inFlight_.erase(id)) utils::RealTimePacing::instance().end();
      // Queued even when the result was already posted: the worker then finds no such job, and the
      // script thread discards the Result because its pending entry is gone.
      cancels_.push_back(id);
    }
    curl_multi_wakeup(multi_);
  }
  // Results delivered by the worker or posted by the script thread.
  void post(Result r) {
    std::lock_guard lock(mutex_);
    // A Result for a refused address was never handed over and has no entry here, so its realMs
    // stays 0 and the pacing is left alone.
    if (auto it = inFlight_.find(r.id); it != inFlight_.end()) {
      r.realMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - it->second).count();
      inFlight_.erase(it);
      utils::RealTimePacing::instance().end();
    }
    done_.push_back(std::move(r));
  }
  std::deque<Result> takeResults() {
    std::lock_guard lock(mutex_);
    // Empties the queue in one step, so the mutex is not held while handlers run.
    return std::exchange(done_, {});
  }

  // At exit: the thread stops; transfers still running are abandoned (their
  // clean-up could wait on a name lookup).
  void shutdown() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex run() reads it with. The wake-up that follows ends the worker's poll,
      // so join() need not wait for its time-out.
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
  }

 private:
  void ensureStarted() {
    // The multi handle doubles as the sign that the worker was started. It is created before the
    // thread, since run() uses it from its first round on.
    if (multi_) return;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
  }

  // Turns a Job into a running transfer, on the worker thread. The handle gets raw pointers to the
  // Job and its buffers, so the Job must stay at one address; moving the unique_ptr into active_
  // does not move the Job itself.
  void start(std::unique_ptr<Job> job) {
    CURL* easy = curl_easy_init();
    if (!easy) {
      // reachedNetwork is false here, so dispatch() sends the IO_ERROR without an HTTP_STATUS
      // before it.
      post({job->id, Result::Kind::IOError, false, 0, {}, streamError(job->shown, "out of resources"), {}});
      return;
    }
    job->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, job->url.c_str());
    setProtocols(easy);
    // Keeps libcurl from using signals for its time-outs, which a program with several threads
    // needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth redirect ends the transfer with an error, which finish() reports in libcurl's words.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, job->connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, job->totalTimeoutMs);
    // Can refuse a reply whose declared size is too large before its body is read; onBody() also
    // covers replies that declare no size.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job->maxBytes));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // the limit counts decoded bytes
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mossgate");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, job.get());
    // A header name without a value removes libcurl's own "Expect: 100-continue", so a larger POST
    // body goes out without waiting for an interim reply.
    job->headers = curl_slist_append(job->headers, "Expect:");
    if (job->post) {
      job->headers = curl_slist_append(job->headers, ("Content-Type: " + job->contentType).c_str());
      // The size must be set before the body: COPYPOSTFIELDS then copies that many bytes, and a
      // body holding NUL bytes is sent whole. In the other order libcurl would measure it as a C
      // string.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job->body.size()));
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, job->body.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);
    curl_multi_add_handle(multi_, easy);
    active_.push_back(std::move(job));
  }

  // Turns an ended transfer into a Result and must run before drop(), as it still queries the easy
  // handle. The order of the cases matters: a status outside 2xx arrives with CURLE_OK, and the
  // abort in onBody() arrives as a general write error, so `tooLarge` is tested before the error
  // codes.
  void finish(Job& job, CURLcode code) {
    Result r;
    r.id = job.id;
    // Holds for failures too: when no response came, the status stays 0 and dispatch() sends it in
    // an HTTP_STATUS event ahead of the IO_ERROR.
    r.reachedNetwork = true;
    long status = 0;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    char* effective = nullptr;
    // After redirects this is the last address used. The string belongs to the handle, so it is
    // copied into the Result before drop() frees it.
    curl_easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &effective);
    r.responseURL = effective ? effective : job.url;
    if (code == CURLE_OK && status >= 200 && status < 300) {
      r.kind = Result::Kind::Complete;
      r.body = std::move(job.received);
    } else if (code == CURLE_OK) {
      r.text = streamError(job.shown, "HTTP status " + std::to_string(status));
    } else if (job.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      r.text = streamError(job.shown, "reply larger than " + std::to_string(job.maxBytes) + " bytes");
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
      // A redirect to a scheme other than http or https.
      r.kind = Result::Kind::SecurityError;
      r.text = "Error #2048: Security sandbox violation: cannot load data from " + job.shown + ".";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      // libcurl gives this time in microseconds: 30001234 is shown as "30001 ms".
      curl_off_t us = 0;
      curl_easy_getinfo(job.easy, CURLINFO_TOTAL_TIME_T, &us);
      r.text = streamError(job.shown, "timed out after " + std::to_string(us / 1000) + " ms");
    } else if (code == CURLE_COULDNT_CONNECT && systemError(job.easy) != 0) {
      // The system's number names the cause more exactly than the curl code; when none is known,
      // the last case uses libcurl's words.
      const int os = static_cast<int>(systemError(job.easy));
      r.text = streamError(job.shown, os == ECONNREFUSED ? "connection refused"
                                                         : "cannot connect: " + std::string(std::strerror(os)));
    } else {
      // The detailed text is preferred, with the fixed text for the code as a fallback. Either may
      // quote an address, so queries are cut out of it.
      r.text = streamError(job.shown, WebAddress::withoutQueries(job.errorBuffer[0] ? job.errorBuffer
                                                                                   : curl_easy_strerror(code)));
    }
    post(std::move(r));
  }

  // The order matters: the easy handle leaves the multi handle before it is cleaned up, and the
  // headers and the Job's buffers go only when no handle points to them. The slot in active_ stays
  // behind as null, which is why the loops test for null until std::erase() runs.
  void drop(std::unique_ptr<Job>& job) {
    curl_multi_remove_handle(multi_, job->easy);
    curl_easy_cleanup(job->easy);
    curl_slist_free_all(job->headers);
    job.reset();
  }

  // Each round takes over the queued jobs and cancels, advances the transfers, reports those that
  // ended and sleeps until there is more to do. The mutex covers only the swap of the queues, so
  // submit() and cancel() do not wait for network work.
  void run() {
    for (;;) {
      std::deque<std::unique_ptr<Job>> incoming;
      std::vector<uint64_t> cancels;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        incoming.swap(incoming_);
        cancels.swap(cancels_);
      }
      // Jobs start before cancels are handled: one submitted and cancelled within the same round
      // is then already in active_ and gets dropped. The other way round, the cancel would find
      // nothing and the transfer would run on.
      for (auto& job : incoming) start(std::move(job));
      for (uint64_t id : cancels) {
        for (auto& job : active_) {
          // Dropped without a Result; cancel() has already ended its pacing.
          if (job && job->id == id) drop(job);
        }
      }
      std::erase(active_, nullptr);

      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        for (auto& job : active_) {
          if (job && job->easy == msg->easy_handle) {
            // The message does not survive the removal of its easy handle, so its result is read
            // here and `msg` is not used after drop().
            finish(*job, msg->data.result);
            drop(job);
            break;
          }
        }
      }
      std::erase(active_, nullptr);
      // Returns when a socket is ready, a libcurl timer is due, curl_multi_wakeup() was called or
      // 1000 ms have passed. A wake-up sent while no poll is running makes the next one return at
      // once, so a job queued just before this call is not delayed.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  // Created before the worker starts and not replaced afterwards, so both threads read the pointer
  // without the mutex.
  CURLM* multi_ = nullptr;
  std::thread thread_;
  // Guards stopping_, incoming_, cancels_, done_ and inFlight_.
  std::mutex mutex_;
  bool stopping_ = false;
  std::deque<std::unique_ptr<Job>> incoming_;
  std::vector<uint64_t> cancels_;
  std::deque<Result> done_;
  // The transfers in flight: id -> when it was handed over.
  std::unordered_map<uint64_t, std::chrono::steady_clock::time_point> inFlight_;
  std::vector<std::unique_ptr<Job>> active_;  // worker thread only
};

// The script thread's side: which loader waits for which transfer.
struct Pending {
  // Stays usable because `keep` owns the loader or, failing that, because the loader's destructor
  // closes it and so erases this entry.
  URLLoader* loader;
  std::shared_ptr<URLLoader> keep;  // a loader nobody else holds lives until its events came
  double startedAt = 0;             // the clock at load()
};

class Transfers {
 public:
  static Transfers& instance() {
    // Never destroyed: the Player (another static) may drop its frame hook
    // after this would have gone. The worker is stopped at exit by `worker`.
    static Transfers* t = new Transfers;
    return *t;
  }

  uint64_t begin(URLLoader* loader) {
    installHook();
    // Ids start at 1, since 0 in a loader means that it has no transfer.
    uint64_t id = ++lastId_;
    std::shared_ptr<URLLoader> keep;
    try {
      // This also throws while the loader is still being constructed. A request given to the
      // constructor is therefore loaded without `keep`, and letting go of that loader cancels the
      // transfer.
      keep = std::static_pointer_cast<URLLoader>(loader->shared_from_this());
    } catch (const std::bad_weak_ptr&) {
      // Not owned by a shared_ptr: its destructor cancels.
    }
    pending_[id] = {loader, std::move(keep), utils::Scheduler::instance().now()};
    return id;
  }
  void submit(std::unique_ptr<Job> job) { worker().submit(std::move(job), utils::Scheduler::instance().now()); }
  void post(Result r) { worker().post(std::move(r)); }
  void cancel(uint64_t id) {
    // Only an id still pending reaches the worker. Erasing the entry also makes a Result that is
    // already waiting undeliverable.
    if (pending_.erase(id)) worker().cancel(id);
  }
  size_t activeCount() const { return pending_.size(); }

 private:
  static Worker& worker() {
    // Never destroyed either; the thread is stopped when statics go.
    static Worker* w = new Worker;
    static struct Stopper {
      ~Stopper() { w->shutdown(); }
    } stopper;
    return *w;
  }

  // A fresh runtime forgets every transfer of the old run.
  void installHook() {
    // One hook serves all transfers; onPlayerReset() clears the flag, so the next begin() installs
    // it again.
    if (hookInstalled_) return;
    hookInstalled_ = true;
    runtime::addFrameHookUntilReset([] { Transfers::instance().deliver(); },
                                    [] { Transfers::instance().onPlayerReset(); });
  }
  void onPlayerReset() {
    hookInstalled_ = false;
    held_.clear();
    // `old` keeps the loaders alive while their ids are cleared. One that is destroyed when `old`
    // goes then has id 0, and its close() does nothing.
    auto old = std::exchange(pending_, {});
    for (auto& [id, p] : old) {
      LoaderAccess::clearId(*p.loader);
      // Goes straight to the worker, because cancel() of this class would find no pending entry
      // and stop there.
      worker().cancel(id);
    }
  }

  std::deque<Result> due() {
    // New results join those held back in earlier frames, and both are then tested against the
    // clock time of their load().
    for (Result& r : worker().takeResults()) held_.add(std::move(r));
    return held_.takeDue([this](uint64_t id) -> std::optional<double> {
      auto it = pending_.find(id);
      if (it == pending_.end()) return std::nullopt;  // closed, or of an earlier run
      return it->second.startedAt;
    });
  }

  void deliver() {
    for (Result& r : due()) {
      auto it = pending_.find(r.id);
      if (it == pending_.end()) continue;  // closed by an earlier event
      URLLoader* loader = it->second.loader;
      // Keeps the loader alive through its own events now that the table entry, perhaps its last
      // owner, is erased.
      auto keep = std::move(it->second.keep);
      pending_.erase(it);
      // Cleared before dispatch(), so a handler sees loading() as false and may call load() again;
      // clearing it afterwards would wipe out the id of that new transfer.
      LoaderAccess::clearId(*loader);
      try {
        dispatch(*loader, r);
      } catch (...) {
        // A handler's exception is reported and the loop goes on, so the remaining results still
        // reach their loaders.
        runtime::Player::instance().reportUncaught(std::current_exception());
      }
    }
  }

  // Chooses the events for one Result. `data` is assigned just before COMPLETE, so a failed load
  // leaves the data of an earlier one in place.
  static void dispatch(URLLoader& loader, Result& r) {
    using namespace flash::events;
    if (r.kind == Result::Kind::SecurityError) {
      loader.dispatchEvent(std::make_shared<SecurityErrorEvent>(SecurityErrorEvent::SECURITY_ERROR, false, false,
                                                                r.text, 2048));
      return;
    }
    if (r.reachedNetwork) {
      loader.dispatchEvent(
          std::make_shared<HTTPStatusEvent>(HTTPStatusEvent::HTTP_STATUS, false, false, r.status, r.responseURL));
    }
    if (r.kind == Result::Kind::IOError) {
      loader.dispatchEvent(std::make_shared<IOErrorEvent>(IOErrorEvent::IO_ERROR, false, false, r.text, 2032));
      return;
    }
    // Taken before the body is moved away. It counts a byte order mark too, although that is cut
    // from the text below.
    r.size = r.body.size();
    Value data;
    if (loader.dataFormat == URLLoaderDataFormat::BINARY) {
      data = std::make_shared<utils::ByteArray>(std::vector<uint8_t>(r.body.begin(), r.body.end()));
    } else {
      std::string text = std::move(r.body);
      // Drops a leading UTF-8 byte order mark, which would otherwise become part of the text or of
      // the first variable's name.
      if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
      if (loader.dataFormat == URLLoaderDataFormat::VARIABLES) {
        auto vars = std::make_shared<URLVariables>();
        try {
          vars->decode(text);
        } catch (const Error& e) {
          // This follows an HTTP_STATUS event with a 2xx status, and it carries the decoder's own
          // text and error id instead of 2032.
          loader.dispatchEvent(
              std::make_shared<IOErrorEvent>(IOErrorEvent::IO_ERROR, false, false, e.what(), e.errorID()));
          return;
        }
        data = vars;
      } else {
        data = Value(std::move(text));
      }
    }
    loader.data = data;
    loader.bytesLoaded = loader.bytesTotal = static_cast<double>(r.size);
    loader.dispatchEvent(std::make_shared<Event>(Event::COMPLETE));
  }

  // Has no lock, so it may be used from the script thread only.
  std::unordered_map<uint64_t, Pending> pending_;
  runtime::HeldResults<Result> held_;  // come back, not yet due
  uint64_t lastId_ = 0;
  bool hookInstalled_ = false;
};

std::string lowerScheme(const std::string& url) {
  // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

// Null and undefined send nothing, and a ByteArray sends its bytes unchanged. Other objects send
// their toString(), which for URLVariables is the encoded query.
std::string requestData(const Value& data) {
  if (data.isNullish()) return {};
  if (auto bytes = data.as<utils::ByteArray>()) return std::string(bytes->bytes().begin(), bytes->bytes().end());
  if (auto object = data.as<ScriptObject>()) return object->toString();
  return data.toString();
}

}  // namespace

// Built on the first call and shared afterwards. loading() and the limits are not registered here.
ClassInfo& URLLoader::classInfo() {
  static ClassInfo ci = ClassBuilder<URLLoader>("flash.net::URLLoader", &events::EventDispatcher::classInfo())
                            .field("dataFormat", &URLLoader::dataFormat)
                            .field("data", &URLLoader::data)
                            .field("bytesLoaded", &URLLoader::bytesLoaded)
                            .field("bytesTotal", &URLLoader::bytesTotal)
                            .method("load", &URLLoader::load)
                            .method("close", &URLLoader::close)
                            .build();
  return ci;
}

URLLoader::URLLoader(std::shared_ptr<URLRequest> request) {
  if (request) load(request);
}

URLLoader::~URLLoader() { close(); }

void URLLoader::close() {
  if (id_ == 0) return;
  // The id is zeroed before cancel() runs: erasing the pending entry may release the last
  // reference to this loader, whose destructor calls close() again and must find 0.
  Transfers::instance().cancel(std::exchange(id_, 0));
}

void URLLoader::load(const std::shared_ptr<URLRequest>& request) {
  // Tested before close(), so a null request leaves a running transfer untouched.
  if (!request) throw TypeError("Error #2007: Parameter request must be non-null.", 2007);
  close();
  bytesLoaded = bytesTotal = 0;
  auto& transfers = Transfers::instance();
  // Registered before the address is checked, so a refused address also counts as loading and is
  // reported from the frame loop, not from inside load().
  id_ = transfers.begin(this);

  const std::string shown = WebAddress::withoutQuery(request->url);
  const std::string scheme = lowerScheme(request->url);
  if (scheme != "http" && scheme != "https") {
    Result r;
    r.id = id_;
    if (scheme.empty()) {
      r.text = streamError(shown, "not an absolute http or https address");
    } else {
      r.kind = Result::Kind::SecurityError;
      r.text = "Error #2048: Security sandbox violation: cannot load data from " + shown +
               " (only http and https are allowed).";
    }
    transfers.post(std::move(r));
    return;
  }

  auto job = std::make_unique<Job>();
  job->id = id_;
  job->url = request->url;
  job->shown = shown;
  std::string method = request->method;
  std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
  // "post" works as well as "POST"; any other method is sent as a GET.
  job->post = method == URLRequestMethod::POST;
  std::string data = requestData(request->data);
  if (job->post) {
    job->body = std::move(data);
    job->contentType = request->contentType.empty() ? "application/x-www-form-urlencoded" : request->contentType;
  } else if (!data.empty()) {
    // The query goes before a fragment.
    size_t hash = job->url.find('#');
    std::string fragment = hash == std::string::npos ? "" : job->url.substr(hash);
    if (hash != std::string::npos) job->url.erase(hash);
    job->url += (job->url.find('?') == std::string::npos ? '?' : '&') + data + fragment;
  }
  // Tested after the data was joined on, since that may bring in a NUL as well as the address
  // itself. A POST body may hold one, as it is sent by length.
  if (job->url.find('\0') != std::string::npos) {
    // libcurl would read the address only up to the NUL and fetch another
    // one; the address is refused whole.
    Result r;
    r.id = id_;
    r.text = streamError(shown, "the address holds a NUL character; nothing is loaded");
    transfers.post(std::move(r));
    return;
  }
  job->connectTimeoutMs = connectTimeoutMs();
  job->totalTimeoutMs = totalTimeoutMs();
  job->maxBytes = maxBytes();
  transfers.submit(std::move(job));
}

long URLLoader::connectTimeoutMs() { return gConnectTimeoutMs; }
long URLLoader::totalTimeoutMs() { return gTotalTimeoutMs; }
size_t URLLoader::maxBytes() { return gMaxBytes; }
// Raised to at least 1, because libcurl reads 0 as its own default for the connect time-out and as
// no limit at all for the total.
void URLLoader::setConnectTimeoutMs(long ms) { gConnectTimeoutMs = std::max(1L, ms); }
void URLLoader::setTotalTimeoutMs(long ms) { gTotalTimeoutMs = std::max(1L, ms); }
// There is no lower bound: with 0, onBody() refuses any reply that has a body.
void URLLoader::setMaxBytes(size_t bytes) { gMaxBytes = bytes; }
void URLLoader::resetLimits() {
  gConnectTimeoutMs = kDefaultConnectTimeoutMs;
  gTotalTimeoutMs = kDefaultTotalTimeoutMs;
  gMaxBytes = kDefaultMaxBytes;
}
size_t URLLoader::activeCount() { return Transfers::instance().activeCount(); }

}  // namespace flash::net
