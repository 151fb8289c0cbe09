#include "conversion/stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/format/format_output.h"
#include "conversion/format/format_writer.h"
#include "conversion/map/removals.h"
#include "conversion/stream/script_pieces.h"
#include "conversion/stream/stream_pieces.h"
#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace conversion {

using detail::EntryCounts;
using detail::Piece;
using detail::ScriptPlace;
using detail::Segment;

namespace {

// The last LF or CR in [begin, end), or nullptr.
const char* LastBreak(const char* begin, const char* end) {
  while (end != begin) {
    --end;
    if (*end == '\n' || *end == '\r') return end;
  }
  return nullptr;
}

}  // namespace

// One thread at a time reads, and only reading is not shared: each thread takes its turn to read
// a piece into one of its own pieces, whose bytes its cache still holds, then converts what it
// read while the next thread reads, then writes the pieces that are next in input order unless
// another thread is doing so. Script text is then skimmed by the same thread, as if its piece
// started at a place to cut, and cut in the pieces' order where no call, comment or literal is
// open, by whichever thread has skimmed the next piece: where the piece did start at such a
// place, cutting only adds up what the skimming found.
// Where each thread has a processor, the threads nearest a turn wait awake, as do a few waiting
// for a piece to be written: a thread asleep takes far longer to see its turn come, and waking
// it costs the thread that ends a turn or writes a call to the system. The other threads sleep,
// so that those beyond what the turns keep busy take no processor from the ones that are.
//
// The reading state and a piece being read, skimmed or converted belong to the thread whose turn
// it is or whose piece it is; the cutting state and the pieces being cut to the thread that
// cuts; the writing state and the pieces being written to the writer; the rest is guarded by
// mutex_.
class StreamConverter::Pool {
 public:
  Pool(std::size_t threads, std::size_t piece_size);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Script text is read for the calls of `scripts`, where it is given.
  Outcome Convert(std::size_t inputs, const Read& read, const Write& write,
                  ConversionOptions options, const Format* format, ConversionSummary* summary,
                  const detail::CallTable* scripts);

 private:
  enum class Reading { kMore, kEnd };

  void Serve(std::size_t thread);
  // Reads, converts and writes pieces of the current run on thread number `thread`, with the
  // pieces of that number, until none is left to read.
  void Work(std::size_t thread);
  // A piece not in use, if any: one of thread number `thread`'s own, whose bytes its cache
  // holds, where one is free.
  Piece* FreePiece(std::size_t thread);
  // Waits awake for a while for a piece to be written.
  void WaitAwakeForAPiece();
  // Waits for this thread's turn to read, and ends it.
  void TakeTurn();
  void EndTurn();
  // Wakes the threads that wait for a piece, as the run ends.
  void WakeOwners() {
    if (piece_sleepers_ != 0) freed_.notify_all();
  }
  // Converts `piece` as the run asks.
  void ConvertOne(Piece& piece);
  // By a format that numbers entries: gives the converted pieces that are next in order the
  // entries before them, then numbers their lines without the lock, and marks them done.
  void NumberInOrder(std::unique_lock<std::mutex>& lock);
  // Fills `piece` from the inputs in turn and ends it at the last line break of the input read
  // last, or takes the rest of the inputs.
  Reading Fill(Piece& piece);
  // Adds the segment [begin, end) of the current input to `piece`, its input going on as `then`
  // says.
  void AddSegment(Piece& piece, std::size_t begin, std::size_t end, Segment::Then then);
  // Ends `piece` after `line_break`, its current input's bytes starting at `begin`.
  void EndAt(Piece& piece, std::size_t begin, const char* line_break);
  // Ends the current input in `piece` where reading it failed: a line cut short is not
  // converted. The next input's bytes go on from there.
  void EndFailedInput(Piece& piece, std::size_t begin);
  // Script text, on thread number `thread` after reading, before the cutting: skims each
  // segment of `piece` on its own, from a place to cut, so that cutting it mostly adds up.
  void Skim(std::size_t thread, Piece& piece);
  // Script text, in order after skimming: ends each segment of `piece` at the last place where
  // it may be cut, and carries what follows into the next piece, or drops it where its text
  // stops; notes where reading each starts.
  void Cut(Piece& piece);
  // The same from what the piece's thread skimmed, where that holds: nothing was carried into
  // the piece, and its first segment, if it goes on with a text, changed no constant.
  bool CutSkimmed(Piece& piece);
  // Cuts the skimmed pieces that are next in order, unless another thread is doing so.
  void CutInOrder();
  // Whether piece number `number` has been skimmed, and is the next to cut.
  bool MayCut(std::size_t number) const;
  // Waits for `piece` of thread number `thread` to be cut.
  void WaitForTheCut(std::size_t thread, const Piece& piece);
  // Writes the converted pieces that are next in input order, unless another thread is doing so.
  void WriteInOrder(std::unique_lock<std::mutex>& lock);
  // Converts `piece` again where an input failed before it, or where the map text it goes on
  // with ended inside a comment: the failed input's later lines are dropped, script ids go on
  // from the entries written, and the comment hides what it holds.
  void Redo(Piece& piece);
  // Notes the failures in the converted segments of `piece`, which has just been written, and
  // counts the lines of each input.
  void Written(const Piece& piece, std::exception_ptr& error);

  const std::size_t piece_size_;
  const std::size_t each_;  // pieces for each thread
  // Numbers each_ * t to each_ * (t + 1) - 1 for thread number t: with two, a thread may read its
  // next piece while its last one waits to be written.
  std::vector<Piece> pieces_;
  std::vector<std::atomic<Piece*>> order_;  // piece number n of a run is order_[n % size]
  // For each thread, script text: whether it waits asleep for its piece to be cut, and what
  // wakes it then.
  struct Owner {
    bool cut_waiting = false;
    std::condition_variable cut;
  };
  std::vector<Owner> owners_;
  // Threads that wait asleep for a piece to be written, every piece being in use, and what
  // wakes one of them; pieces written, counted, so that those waiting awake see one freed.
  std::size_t piece_sleepers_ = 0;
  std::condition_variable freed_;
  std::atomic<std::size_t> pieces_written_{0};
  std::vector<detail::ScriptCutter> skimmers_;  // for each thread, for script text
  // Whether threads wait awake for their turn: each has a processor.
  const bool awake_;

  std::mutex mutex_;
  std::condition_variable started_;   // a run started, or the pool ends
  std::condition_variable finished_;  // a helper ended its part of the run
  std::vector<std::thread> helpers_;
  std::size_t round_ = 0;   // counts the runs, so helpers see a new one start
  std::size_t active_ = 0;  // helpers still working on the current run
  bool quitting_ = false;

  // The turn to read, and the threads waiting for it awake and asleep.
  std::atomic<bool> turn_taken_{false};
  std::atomic<std::size_t> awake_waiters_{0};
  std::atomic<std::size_t> turn_sleepers_{0};
  std::atomic<std::size_t> piece_waiters_awake_{0};  // threads waiting awake for a piece
  std::mutex turn_mutex_;
  std::condition_variable turn_;

  // The current run.
  const Read* read_ = nullptr;
  const Write* write_ = nullptr;
  ConversionOptions options_;
  const Format* format_ = nullptr;
  ConversionSummary* summary_ = nullptr;  // the writer's
  // By a format: its lines numbered, their repeated removals left out, held where it holds them,
  // and the texts around them.
  std::optional<detail::FormatOutput> format_output_;
  // By a format that numbers entries: the number of the next piece to number, and the entries of
  // each element before it.
  bool numbers_entries_ = false;
  std::size_t next_number_ = 0;
  std::vector<std::uint64_t> entries_numbered_;
  // Where the inputs are script text, converted back into map entries: the calls read.
  const detail::CallTable* scripts_ = nullptr;
  std::size_t next_write_ = 0;  // number of the next piece to write
  bool writing_ = false;
  std::atomic<bool> ended_{false};    // no piece is left to read
  std::atomic<bool> stopped_{false};  // a failure ends the run early
  Outcome outcome_;
  std::exception_ptr error_;
  // Script text: the entries that the reader's places count but that failed inputs did not
  // write, as the writer last found them, and how often that changed.
  EntryCounts unwritten_;
  std::atomic<std::size_t> unwritten_changes_{0};
  // The reader's.
  std::size_t next_read_ = 0;  // number of the next piece to read
  std::size_t inputs_ = 0;
  std::size_t input_ = 0;  // the input being read
  std::string rest_;       // the start of a line cut by the end of a piece
  bool skip_lf_ = false;   // the last piece ended in CR, so a leading LF belongs to it
  // The cutter's, for script text: a turn of its own after reading, so that reading the next
  // piece goes on while this one is cut.
  detail::ScriptCutter cutter_;
  bool text_goes_on_ = false;  // the last segment cut goes on in the next piece
  std::vector<char> carried_;  // the text after the last place where a piece could be cut
  std::atomic<std::size_t> next_cut_{0};  // number of the next piece to cut
  std::atomic<bool> cutting_{false};      // a thread cuts
  bool carried_whole_ = false;  // all of carried_ is one text open throughout, skimmed so far
  std::mutex cut_mutex_;
  EntryCounts reader_unwritten_;  // unwritten_ as the reader last took it
  std::size_t reader_unwritten_changes_ = 0;
  // The writer's.
  std::size_t written_input_ = 0;                // the input of the last segment written
  std::size_t lines_written_ = 0;                // lines of that input written
  std::size_t failed_input_ = detail::kNoInput;  // the input that failed last
  EntryCounts written_counts_;                   // script text: the entries written
  bool comment_open_ = false;  // map text: a comment is open after the lines written
  // The built-in calls' repeated removals, left out over the whole run in output order: those
  // written.
  bool leaves_out_repeats_ = false;
  detail::WrittenRemovals written_removals_;
};

namespace {

// The pieces of the size asked for that a converter holds at most, whatever the number of
// threads: two for each thread up to half as many threads, then one, as so many threads keep
// each other's pieces moving; past that, pieces shrink.
constexpr std::size_t kFullPieces = 16;

std::size_t PiecesForEachThread(std::size_t threads) { return threads <= kFullPieces / 2 ? 2 : 1; }

std::size_t PieceSize(std::size_t threads, std::size_t asked) {
  const std::size_t pieces = threads * PiecesForEachThread(threads);
  return std::max<std::size_t>(std::min(asked, asked * kFullPieces / pieces), 1);
}

// How long a thread waits awake for its turn, or a piece, before it sleeps: a few turns. Longer
// waits only hold a processor that the thread waited for may need, on a busy machine above all.
// Two that wait awake see each turn end at once; the others sleep, so that threads beyond what
// reading keeps busy take no processor from it or from other programs.
constexpr std::chrono::microseconds kAwakeTime(100);
constexpr std::size_t kAwakeWaiters = 2;

// Lets a processor that waits awake rest.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

StreamConverter::Pool::Pool(std::size_t threads, std::size_t piece_size)
    : piece_size_(PieceSize(std::clamp<std::size_t>(threads, 1, kMaxThreads), piece_size)),
      each_(PiecesForEachThread(std::clamp<std::size_t>(threads, 1, kMaxThreads))),
      pieces_(each_ * std::clamp<std::size_t>(threads, 1, kMaxThreads)),
      order_(pieces_.size()),
      owners_(pieces_.size() / each_),
      skimmers_(owners_.size()),
      awake_(std::clamp<std::size_t>(threads, 1, kMaxThreads) <= Processors()) {
  threads = owners_.size();
  helpers_.reserve(threads - 1);
  for (std::size_t i = 1; i < threads; ++i) {
    try {
      helpers_.emplace_back(&Pool::Serve, this, i);
    } catch (const std::system_error&) {
      break;  // fewer threads give the same result
    }
  }
}

StreamConverter::Pool::~Pool() {
  {
    const std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  started_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void StreamConverter::Pool::Serve(std::size_t thread) {
#ifdef _WIN32
  // Each open and close of a file waits on the system, under Wine on its server process: a
  // helper converting at the same priority on the one processor that a busy machine leaves
  // would hold up those waits, and threads would be slower than one. Below the calling thread,
  // helpers take only the time that it leaves.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
#endif
  std::unique_lock lock(mutex_);
  std::size_t round = 0;
  while (true) {
    started_.wait(lock, [&] { return quitting_ || round_ != round; });
    if (quitting_) return;
    round = round_;
    lock.unlock();
    Work(thread);
    lock.lock();
    if (--active_ == 0) finished_.notify_one();
  }
}

StreamConverter::Outcome StreamConverter::Pool::Convert(
    std::size_t inputs, const Read& read, const Write& write, ConversionOptions options,
    const Format* format, ConversionSummary* summary, const detail::CallTable* scripts) {
  std::unique_lock lock(mutex_);
  read_ = &read;
  write_ = &write;
  options_ = options;
  format_ = format;
  format_output_.reset();
  if (format != nullptr) format_output_.emplace(*format);
  numbers_entries_ = format != nullptr && format->numbers_entries();
  next_number_ = 0;
  entries_numbered_.assign(format != nullptr ? format->tables().elements.size() : 0, 0);
  summary_ = summary;
  scripts_ = scripts;
  if (scripts != nullptr) {
    cutter_.Reset(*scripts);
    for (detail::ScriptCutter& skimmer : skimmers_) skimmer.Reset(*scripts);
  }
  text_goes_on_ = false;
  carried_.clear();
  carried_whole_ = false;
  next_cut_ = 0;
  cutting_ = false;
  unwritten_.assign(scripts != nullptr ? scripts->groups() : 0, 0);
  reader_unwritten_ = unwritten_;
  reader_unwritten_changes_ = unwritten_changes_.load();
  written_counts_ = unwritten_;
  next_read_ = next_write_ = 0;
  writing_ = false;
  ended_ = stopped_ = false;
  outcome_ = Outcome();
  error_ = nullptr;
  inputs_ = inputs;
  input_ = 0;
  rest_.clear();
  skip_lf_ = false;
  written_input_ = lines_written_ = 0;
  failed_input_ = detail::kNoInput;
  comment_open_ = false;
  leaves_out_repeats_ = scripts == nullptr && format == nullptr && options.removals;
  written_removals_ = detail::WrittenRemovals();
  // Nothing of the last run is taken for this one's, nor its format's writers: that format may
  // be gone.
  for (Piece& piece : pieces_) {
    piece.in_use = false;
    piece.skimmed = false;
    piece.number = detail::kNoInput;
    piece.writer.reset();
  }
  for (std::atomic<Piece*>& slot : order_) slot = nullptr;
  if (format_output_) {
    std::string begin;
    format_output_->AppendBegin(begin);
    if (!begin.empty() && !write(begin)) {
      format_output_.reset();
      read_ = nullptr;
      write_ = nullptr;
      summary_ = nullptr;
      outcome_.write_failed = true;
      return std::move(outcome_);
    }
  }
  ++round_;
  active_ = helpers_.size();
  started_.notify_all();
  lock.unlock();

  Work(0);
  lock.lock();
  finished_.wait(lock, [this] { return active_ == 0; });
  // A file that failed ends there and the run goes on, so a format's last texts come after
  // every file; only a failed write leaves them out.
  if (format_output_ && !error_ && !outcome_.write_failed) {
    lock.unlock();
    try {
      if (!format_output_->WriteEnd(write, true, summary)) outcome_.write_failed = true;
    } catch (...) {
      error_ = std::current_exception();
    }
    lock.lock();
  }
  format_output_.reset();
  read_ = nullptr;
  write_ = nullptr;
  summary_ = nullptr;
  if (error_) std::rethrow_exception(error_);
  return std::move(outcome_);
}

Piece* StreamConverter::Pool::FreePiece(std::size_t thread) {
  for (std::size_t i = each_ * thread; i < each_ * (thread + 1); ++i) {
    if (!pieces_[i].in_use) return &pieces_[i];
  }
  // Another thread's piece rather than none: its own wait for an earlier piece to be written.
  for (Piece& piece : pieces_) {
    if (!piece.in_use) return &piece;
  }
  return nullptr;
}

void StreamConverter::Pool::Work(std::size_t thread) {
  std::unique_lock lock(mutex_);
  while (true) {
    Piece* piece = FreePiece(thread);
    if (piece == nullptr && awake_ && !stopped_ && !ended_) {
      lock.unlock();
      WaitAwakeForAPiece();
      lock.lock();
    }
    // All wait to be written: an earlier piece takes long to convert, or writing is slow.
    ++piece_sleepers_;
    freed_.wait(lock, [&] { return stopped_ || ended_ || (piece = FreePiece(thread)) != nullptr; });
    --piece_sleepers_;
    if (stopped_ || ended_) return;
    piece->in_use = true;
    piece->done = false;
    piece->converted = false;
    piece->numbers_before.clear();
    piece->holder = thread;
    lock.unlock();

    TakeTurn();
    if (stopped_ || ended_) {
      EndTurn();
      lock.lock();
      piece->in_use = false;
      return;
    }
    piece->skimmed = false;
    piece->cut = false;
    piece->number = next_read_++;
    order_[piece->number % order_.size()].store(piece);
    if (scripts_ && unwritten_changes_.load() != reader_unwritten_changes_) {
      const std::lock_guard guard(mutex_);
      reader_unwritten_ = unwritten_;
      reader_unwritten_changes_ = unwritten_changes_.load();
    }
    piece->unwritten = reader_unwritten_;
    piece->calls.clear();
    for (detail::RunLines& run : piece->runs) run.Clear();
    piece->entries.clear();
    piece->lines.clear();
    piece->summary = ConversionSummary();
    piece->skipped = detail::kNoInput;
    const Reading reading = Fill(*piece);
    if (reading == Reading::kEnd) ended_ = true;
    EndTurn();
    if (scripts_) {
      Skim(thread, *piece);
      piece->skimmed = true;
      CutInOrder();
      WaitForTheCut(thread, *piece);
    }

    // The bytes just read are in this thread's cache.
    ConvertOne(*piece);
    if (format_output_ && format_output_->holds() && !numbers_entries_) {
      piece->numbered.resize(1);
      format_output_->Place(piece->runs, {}, piece->numbered[0]);
    }
    lock.lock();
    if (numbers_entries_) {
      piece->converted = true;
      NumberInOrder(lock);
    } else {
      piece->done = true;
    }
    WriteInOrder(lock);
    if (ended_) WakeOwners();  // threads waiting for a piece end their part
  }
}

void StreamConverter::Pool::WaitAwakeForAPiece() {
  if (piece_waiters_awake_.fetch_add(1) < kAwakeWaiters) {
    const std::size_t written = pieces_written_.load(std::memory_order_relaxed);
    const auto freed = [&] {
      return pieces_written_.load(std::memory_order_relaxed) != written || stopped_ || ended_;
    };
    const auto until = std::chrono::steady_clock::now() + kAwakeTime;
    while (!freed() && std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 64 && !freed(); ++i) Pause();
    }
  }
  --piece_waiters_awake_;
}

void StreamConverter::Pool::TakeTurn() {
  const auto free_turn = [this] {
    return !turn_taken_.load(std::memory_order_relaxed) &&
           !turn_taken_.exchange(true, std::memory_order_acquire);
  };
  bool waited_awake = false;
  while (true) {
    if (awake_ && !waited_awake && awake_waiters_.fetch_add(1) < kAwakeWaiters) {
      const auto until = std::chrono::steady_clock::now() + kAwakeTime;
      bool taken = false;
      do {
        for (int i = 0; i < 64 && !taken; ++i) {
          taken = free_turn();
          if (!taken) Pause();
        }
      } while (!taken && std::chrono::steady_clock::now() < until);
      --awake_waiters_;
      if (taken) return;
      waited_awake = true;  // the turns are long: this thread sleeps until one ends
    } else if (awake_ && !waited_awake) {
      --awake_waiters_;
    }
    std::unique_lock lock(turn_mutex_);
    ++turn_sleepers_;
    bool taken = false;
    // Woken where too few wait awake, to wait awake in turn.
    turn_.wait(lock, [&] {
      taken = free_turn();
      return taken || (awake_ && !waited_awake && awake_waiters_.load() < kAwakeWaiters);
    });
    --turn_sleepers_;
    if (taken) return;
  }
}

void StreamConverter::Pool::EndTurn() {
  turn_taken_.store(false);
  if (turn_sleepers_.load() != 0 && (!awake_ || awake_waiters_.load() == 0)) {
    const std::lock_guard lock(turn_mutex_);
    turn_.notify_one();
  }
}

bool StreamConverter::Pool::MayCut(std::size_t number) const {
  // Its number first: a piece taken again for this number has been marked not skimmed before.
  const Piece* const piece = order_[number % order_.size()].load();
  return piece != nullptr && piece->number == number && piece->skimmed;
}

void StreamConverter::Pool::CutInOrder() {
  // A piece skimmed after the last look, as the role was let go, is cut by this thread.
  while (!cutting_.exchange(true)) {
    std::size_t next = next_cut_;
    while (MayCut(next)) {
      Piece& piece = *order_[next % order_.size()].load();
      Cut(piece);
      const std::lock_guard lock(cut_mutex_);
      piece.cut = true;
      Owner& owner = owners_[piece.holder];
      if (owner.cut_waiting) owner.cut.notify_one();
      next_cut_ = ++next;
    }
    cutting_ = false;
    if (!MayCut(next_cut_)) return;
  }
}

void StreamConverter::Pool::WaitForTheCut(std::size_t thread, const Piece& piece) {
  if (piece.cut) return;
  // Pieces before it are being skimmed or cut: it is cut soon after.
  if (awake_) {
    const auto until = std::chrono::steady_clock::now() + kAwakeTime;
    while (!piece.cut && std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 64 && !piece.cut; ++i) Pause();
    }
    if (piece.cut) return;
  }
  std::unique_lock lock(cut_mutex_);
  Owner& owner = owners_[thread];
  owner.cut_waiting = true;
  owner.cut.wait(lock, [&] { return piece.cut.load(); });
  owner.cut_waiting = false;
}

void StreamConverter::Pool::ConvertOne(Piece& piece) {
  if (scripts_) {
    ConvertScriptPiece(piece, *scripts_);
  } else if (format_ != nullptr) {
    ConvertPieceByFormat(piece, *format_, summary_ != nullptr);
  } else {
    ConvertPiece(piece, options_, summary_ != nullptr);
  }
}

void StreamConverter::Pool::NumberInOrder(std::unique_lock<std::mutex>& lock) {
  std::vector<Piece*> numbered;
  while (true) {
    Piece* const next = order_[next_number_ % order_.size()].load(std::memory_order_relaxed);
    if (next == nullptr || !next->in_use || !next->converted || next->number != next_number_) {
      break;
    }
    next->numbers_before = entries_numbered_;
    for (std::size_t i = 0; i < next->entries.size() && i < entries_numbered_.size(); ++i) {
      entries_numbered_[i] += next->entries[i];
    }
    ++next_number_;
    numbered.push_back(next);
  }
  if (numbered.empty()) return;  // the thread of an earlier piece numbers this one
  lock.unlock();
  for (Piece* piece : numbered) {
    piece->numbered.resize(piece->runs.size());
    if (format_output_->holds()) {
      format_output_->Place(piece->runs, piece->numbers_before, piece->numbered[0]);
      continue;
    }
    for (std::size_t r = 0; r < piece->runs.size(); ++r) {
      const detail::RunLines& run = piece->runs[r];
      piece->numbered[r].clear();
      if (run.holes.empty()) continue;
      piece->numbered[r].reserve(run.text.size() + run.holes.size() * 20);
      FillNumbers(run.text, run.holes, piece->numbers_before, piece->numbered[r]);
    }
  }
  lock.lock();
  for (Piece* piece : numbered) piece->done = true;
}

void StreamConverter::Pool::WriteInOrder(std::unique_lock<std::mutex>& lock) {
  if (writing_) return;  // the writer takes this piece when its turn comes
  writing_ = true;
  while (!stopped_) {
    Piece* const next = order_[next_write_ % order_.size()].load(std::memory_order_relaxed);
    // A piece is done only once it is converted, after its number was set.
    if (next == nullptr || !next->in_use || !next->done || next->number != next_write_) break;
    Piece& piece = *next;
    lock.unlock();
    std::exception_ptr error;
    bool written = true;
    try {
      Redo(piece);
      ConversionSummary* const counted = summary_ != nullptr ? &piece.summary : nullptr;
      std::string_view calls = piece.calls;
      if (format_output_) {
        // Numbered beside the other pieces where those before it convert as they did first;
        // otherwise now that the entries before the piece are counted.
        const bool numbered = numbers_entries_ && piece.numbers_before == format_output_->entries();
        for (std::size_t r = 0; r < piece.runs.size() && numbers_entries_; ++r) {
          detail::RunLines& run = piece.runs[r];
          if (run.holes.empty()) continue;
          if (!numbered) {
            run.placed = {};
            run.is_placed = false;
          } else if (!format_output_->holds()) {
            run.text.swap(piece.numbered[r]);
            run.holes.clear();
          }
        }
        format_output_->AddLines(piece.lines);
        calls = format_output_->Take(piece.runs, piece.entries, counted);
      } else if (leaves_out_repeats_) {
        // A removal written before, in this piece or an earlier one, is left out.
        written_removals_.LeaveOutRepeats(piece.calls, 0, counted);
        calls = piece.calls;
      }
      written = calls.empty() || (*write_)(calls);
      if (written) Written(piece, error);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    ++next_write_;
    piece.in_use = false;
    if (scripts_ && piece.unwritten != unwritten_) {
      unwritten_ = piece.unwritten;
      ++unwritten_changes_;
    }
    if (!written) outcome_.write_failed = true;
    if (error) error_ = error;
    if (error || !written) {
      stopped_ = true;
      WakeOwners();
    }
    ++pieces_written_;
    if (piece_sleepers_ != 0 && piece_waiters_awake_ == 0) freed_.notify_one();
  }
  writing_ = false;
}

void StreamConverter::Pool::Redo(Piece& piece) {
  bool again = false;
  for (const Segment& segment : piece.segments) {
    if (segment.input == failed_input_) again = true;
  }
  if (!scripts_) {
    // The first lines converted go on from those written last: inside a comment, if that is
    // where those ended.
    for (Segment& segment : piece.segments) {
      if (segment.input == failed_input_) continue;
      const bool open = segment.input == written_input_ && comment_open_;
      if (segment.starts_in_comment != open) {
        segment.starts_in_comment = open;
        again = true;
      }
      break;
    }
  }
  if (scripts_) {
    // The first segment that is converted must start from the entries written.
    for (const Segment& segment : piece.segments) {
      if (segment.input == failed_input_) continue;
      EntryCounts counts = segment.place.counts;
      counts.resize(written_counts_.size());
      for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] - piece.unwritten[i] != written_counts_[i]) again = true;
        counts[i] -= written_counts_[i];
      }
      piece.unwritten = std::move(counts);
      break;
    }
  }
  if (!again) return;
  piece.numbers_before.clear();  // its entries, and those before later pieces, may change
  piece.skipped = failed_input_;
  piece.calls.clear();
  for (detail::RunLines& run : piece.runs) run.Clear();
  piece.entries.clear();
  piece.lines.clear();
  piece.summary = ConversionSummary();
  for (Segment& segment : piece.segments) segment.error = nullptr;
  ConvertOne(piece);
}

void StreamConverter::Pool::Written(const Piece& piece, std::exception_ptr& error) {
  if (summary_ != nullptr) *summary_ += piece.summary;
  bool converted = false;
  for (const Segment& segment : piece.segments) {
    if (segment.input == piece.skipped) continue;
    converted = true;
    if (segment.input != written_input_) {
      written_input_ = segment.input;
      lines_written_ = 0;
    }
    comment_open_ = segment.ends_in_comment;
    lines_written_ += segment.lines;
    if (segment.error) {
      try {
        std::rethrow_exception(segment.error);
      } catch (ConversionError& conversion_error) {
        // A script's error knows the line where its call starts.
        if (conversion_error.line_index() == ConversionError::kNoLine) {
          conversion_error.set_line_index(lines_written_);
        }
        outcome_.failures.push_back({Failure::kConversionFailed, segment.input, conversion_error});
        failed_input_ = segment.input;
      } catch (...) {
        error = segment.error;
        return;
      }
    } else if (segment.read_failed) {
      outcome_.failures.push_back({Failure::kReadFailed, segment.input, std::nullopt});
      failed_input_ = segment.input;
    }
  }
  if (scripts_ && converted) written_counts_ = piece.counts;
  if (piece.read_error) error = piece.read_error;
}

void StreamConverter::Pool::AddSegment(Piece& piece, std::size_t begin, std::size_t end,
                                       Segment::Then then) {
  Segment& segment = piece.segments.emplace_back();
  segment.input = input_;
  segment.begin = begin;
  segment.end = end;
  segment.then = then;
}

void StreamConverter::Pool::EndAt(Piece& piece, std::size_t begin, const char* line_break) {
  const char* const data = piece.input.data();
  const std::size_t end = static_cast<std::size_t>(line_break + 1 - data);
  AddSegment(piece, begin, end, Segment::Then::kGoesOn);
  rest_.assign(data + end, data + piece.size);
  skip_lf_ = *line_break == '\r' && end == piece.size;
}

void StreamConverter::Pool::EndFailedInput(Piece& piece, std::size_t begin) {
  std::size_t end = begin;
  const char* const data = piece.input.data();
  if (const char* line_break = LastBreak(data + begin, data + piece.size)) {
    end = static_cast<std::size_t>(line_break + 1 - data);
  }
  AddSegment(piece, begin, end, Segment::Then::kStops);
  piece.segments.back().read_failed = true;
  piece.size = end;
  skip_lf_ = false;
}

void StreamConverter::Pool::Skim(std::size_t thread, Piece& piece) {
  detail::ScriptCutter& skimmer = skimmers_[thread];
  const ScriptPlace start{EntryCounts(scripts_->groups(), 0), nullptr, 0};
  for (Segment& segment : piece.segments) {
    skimmer.GoTo(start);
    skimmer.BeginSegment(segment.begin);
    const std::size_t changes = skimmer.constant_changes();
    const std::string_view text(piece.input.data(), segment.end);
    if (segment.then == Segment::Then::kEnds) {
      skimmer.Skim(text, true);
      segment.skimmed_cut = segment.end;
      skimmer.BeginSegment(segment.end);
    } else {
      skimmer.Skim(text, false);
      segment.skimmed_cut = skimmer.cut();
      skimmer.CutThere();
    }
    segment.skimmed_place = skimmer.segment_place();
    segment.constants_changed = skimmer.constant_changes() != changes;
  }
}

bool StreamConverter::Pool::CutSkimmed(Piece& piece) {
  if (!carried_.empty() || carried_whole_ || piece.segments.empty() ||
      (text_goes_on_ && piece.segments.front().constants_changed)) {
    return false;
  }
  cutter_.BeginSegment(0);
  ScriptPlace at = cutter_.segment_place();  // where the next segment starts
  bool goes_on = text_goes_on_;
  for (Segment& segment : piece.segments) {
    segment.place = at;
    ScriptPlace end = std::move(segment.skimmed_place);
    end.counts.resize(at.counts.size());
    for (std::size_t i = 0; i < end.counts.size(); ++i) end.counts[i] += at.counts[i];
    if (goes_on) {
      end.constants = at.constants;
      end.line_index += at.line_index;
    }
    goes_on = segment.then == Segment::Then::kGoesOn;
    if (goes_on) {
      carried_.assign(piece.input.begin() + static_cast<std::ptrdiff_t>(segment.skimmed_cut),
                      piece.input.begin() + static_cast<std::ptrdiff_t>(segment.end));
      at = std::move(end);
    } else {
      at = {std::move(end.counts), nullptr, 0};  // the text ends, at its end or where it stops
    }
    segment.end = segment.skimmed_cut;
  }
  text_goes_on_ = goes_on;
  cutter_.GoTo(at);
  return true;
}

void StreamConverter::Pool::Cut(Piece& piece) {
  if (CutSkimmed(piece)) return;
  // The text after the last place where a piece could be cut comes first.
  if (!carried_.empty()) {
    const std::size_t carried = carried_.size();
    carried_.insert(carried_.end(), piece.input.begin(),
                    piece.input.begin() + static_cast<std::ptrdiff_t>(piece.size));
    std::swap(carried_, piece.input);
    carried_.clear();
    piece.size += carried;
    for (Segment& segment : piece.segments) {
      if (&segment != &piece.segments.front()) segment.begin += carried;
      segment.end += carried;
    }
  }
  for (Segment& segment : piece.segments) {
    // A text carried whole goes on being skimmed where it stood.
    if (&segment != &piece.segments.front() || !carried_whole_) cutter_.BeginSegment(segment.begin);
    carried_whole_ = false;
    segment.place = cutter_.segment_place();
    const std::string_view text(piece.input.data(), segment.end);
    if (segment.then == Segment::Then::kEnds) {
      cutter_.Skim(text, true);
      continue;
    }
    cutter_.Skim(text, false);
    const std::size_t cut = cutter_.cut();
    if (segment.then != Segment::Then::kGoesOn) {
      cutter_.EndTextThere();
    } else if (cut == 0) {
      // A call, comment or literal open throughout: the whole text goes on, each byte moved once
      // however many pieces it takes.
      std::swap(carried_, piece.input);
      carried_.resize(segment.end);
      piece.size = 0;
      carried_whole_ = true;
    } else {
      carried_.assign(text.begin() + static_cast<std::ptrdiff_t>(cut), text.end());
      cutter_.CutThere();
    }
    segment.end = cut;
  }
  text_goes_on_ = !piece.segments.empty() && piece.segments.back().then == Segment::Then::kGoesOn;
}

StreamConverter::Pool::Reading StreamConverter::Pool::Fill(Piece& piece) {
  // A piece grown for a long line goes back to the usual size once the line is converted.
  const std::size_t wanted = std::max(piece_size_, 2 * rest_.size());
  if (piece.input.capacity() > std::max(wanted, 2 * piece_size_)) {
    piece.input = std::vector<char>(wanted);
  } else {
    piece.input.resize(wanted);
  }
  if (piece.calls.capacity() > 4 * piece_size_) piece.calls = std::string();
  for (detail::RunLines& run : piece.runs) {
    if (run.text.capacity() > 4 * piece_size_) run.text = std::string();
  }
  piece.segments.clear();
  piece.read_error = nullptr;

  std::copy(rest_.begin(), rest_.end(), piece.input.begin());
  piece.size = rest_.size();
  rest_.clear();
  std::size_t begin = 0;             // where the bytes of input_ start in this piece
  std::size_t scanned = piece.size;  // the start of a line holds no line break
  while (input_ != inputs_) {
    if (piece.size == piece.input.size()) {
      const char* const data = piece.input.data();
      const char* line_break = LastBreak(data + scanned, data + piece.size);
      // Script text may be carried on past the end of its piece, to be read with what follows:
      // an LF read next must stay after its CR, so a piece does not end between them.
      if (scripts_ && line_break == data + piece.size - 1 && *line_break == '\r') {
        line_break = LastBreak(data + scanned, line_break);
      }
      if (line_break != nullptr) {
        EndAt(piece, begin, line_break);
        return Reading::kMore;
      }
      if (begin != 0) {
        // Earlier inputs fill this piece; this one's first line starts the next.
        rest_.assign(data + begin, data + piece.size);
        return Reading::kMore;
      }
      scanned = piece.size;
      piece.input.resize(2 * piece.input.size());
    }
    std::optional<std::size_t> got;
    try {
      got = (*read_)(input_, std::span(piece.input).subspan(piece.size));
    } catch (...) {
      piece.read_error = std::current_exception();
      // What was read whole is converted; the run ends after it.
      EndFailedInput(piece, begin);
      piece.segments.back().read_failed = false;
      return Reading::kEnd;
    }
    if (!got) {
      EndFailedInput(piece, begin);
      ++input_;
      begin = scanned = piece.size;
      continue;
    }
    if (*got == 0) {
      // Script text is cut by what its text holds, and must know that it ends even where nothing
      // of it is left here.
      if (piece.size != begin || scripts_) {
        AddSegment(piece, begin, piece.size, Segment::Then::kEnds);
      }
      ++input_;
      begin = scanned = piece.size;
      skip_lf_ = false;
      continue;
    }
    char* const fresh = piece.input.data() + piece.size;
    std::size_t count = *got;
    if (skip_lf_) {
      skip_lf_ = false;
      if (*fresh == '\n') std::memmove(fresh, fresh + 1, --count);
    }
    piece.size += count;
  }
  return Reading::kEnd;
}

std::size_t StreamConverter::Processors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  }
#endif
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

StreamConverter::StreamConverter(std::size_t threads, std::size_t piece_size)
    : pool_(std::make_unique<Pool>(threads, piece_size)) {}

StreamConverter::~StreamConverter() = default;

StreamConverter::Outcome StreamConverter::Convert(std::size_t inputs, const Read& read,
                                                  const Write& write, ConversionOptions options,
                                                  ConversionSummary* summary) {
  return pool_->Convert(inputs, read, write, options, nullptr, summary, nullptr);
}

StreamConverter::Outcome StreamConverter::ConvertByFormat(std::size_t inputs, const Read& read,
                                                          const Write& write, const Format& format,
                                                          ConversionSummary* summary) {
  return pool_->Convert(inputs, read, write, {}, &format, summary, nullptr);
}

StreamConverter::Outcome StreamConverter::ConvertScripts(std::size_t inputs, const Read& read,
                                                         const Write& write, const Format* format) {
  if (format == nullptr) {
    return pool_->Convert(inputs, read, write, {}, nullptr, nullptr, &detail::CallTable::BuiltIn());
  }
  const detail::CallTable calls(*format);
  return pool_->Convert(inputs, read, write, {}, nullptr, nullptr, &calls);
}

}  // namespace conversion
