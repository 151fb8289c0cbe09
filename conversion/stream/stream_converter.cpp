#include "conversion/stream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/format/format_writer.h"
#include "conversion/stream/script_pieces.h"
#include "conversion/stream/stream_pieces.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace conversion {

using detail::Piece;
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

// All state is guarded by mutex_, except what a role gives one thread at a time: the reading
// state and the piece being read to the reader, a piece being converted to its thread, and the
// writing state and the piece being written to the writer.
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
  enum class Reading { kMore, kEnd, kFailed };

  void Serve();
  // Reads, converts and writes pieces of the current run until none is left to read.
  void Work(std::unique_lock<std::mutex>& lock);
  // Reads pieces while another thread waits for work throughout, handing each to one that waits;
  // returns the piece read last, for this thread to convert, and whether it is wanted.
  Piece* ReadPieces(std::unique_lock<std::mutex>& lock, bool& wanted);
  // Fills `piece` from the inputs in turn and ends it at the last line break of the input read
  // last, or takes the rest of the inputs.
  Reading Fill(Piece& piece);
  // Ends `piece` after `line_break`, its current input's bytes starting at `begin`.
  void EndAt(Piece& piece, std::size_t begin, const char* line_break);
  // Ends `piece` where reading stopped early: a line cut short is not converted.
  void EndAtLastBreak(Piece& piece, std::size_t begin);
  // Script text: ends `piece` at the last place where it may be cut after `begin`, if any.
  bool EndAtScriptCut(Piece& piece, std::size_t begin);
  // Writes the done pieces that are next in input order, unless another thread is doing so.
  void WriteInOrder(std::unique_lock<std::mutex>& lock);
  // Counts the lines of each input in the converted segments of `piece`, which has just been
  // written, and returns how it ends the run, if it does.
  Outcome Written(const Piece& piece, std::exception_ptr& error);

  const std::size_t piece_size_;
  // Two for each thread: a thread may read its next piece while its last one waits to be
  // written.
  std::vector<Piece> pieces_;
  std::vector<Piece*> order_;  // piece number n of a run is order_[n % size]
  std::vector<Piece*> free_;
  // Read pieces given to waiting threads to convert, so that the thread that reads goes on
  // reading: where reading costs more than converting (many small files), one thread reads
  // throughout, which keeps the system's work for the open files in one place.
  std::vector<Piece*> handed_;
  std::size_t idle_ = 0;  // threads waiting for work

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> helpers_;
  std::size_t round_ = 0;   // counts the runs, so helpers see a new one start
  std::size_t active_ = 0;  // helpers still working on the current run
  bool quitting_ = false;

  // The current run.
  const Read* read_ = nullptr;
  const Write* write_ = nullptr;
  ConversionOptions options_;
  const Format* format_ = nullptr;
  ConversionSummary* summary_ = nullptr;       // the writer's
  std::vector<std::uint64_t> entries_before_;  // by a format's element: entries written so far
  std::string numbered_;                       // a piece's calls with their numbers
  // Where the inputs are script text, converted back into map entries: the calls read.
  const detail::CallTable* scripts_ = nullptr;
  std::size_t next_read_ = 0;   // number of the next piece to read
  std::size_t next_write_ = 0;  // number of the next piece to write
  bool reading_ = false;
  bool writing_ = false;
  bool ended_ = false;    // no piece is left to read
  bool stopped_ = false;  // a failure ends the run early
  Outcome outcome_;
  std::exception_ptr error_;
  // The reader's.
  std::size_t inputs_ = 0;
  std::size_t input_ = 0;  // the input being read
  std::string rest_;       // the start of a line cut by the end of a piece
  bool skip_lf_ = false;   // the last piece ended in CR, so a leading LF belongs to it
  detail::ScriptCutter cutter_;
  // The writer's.
  std::size_t written_input_ = 0;  // the input of the last segment written
  std::size_t lines_written_ = 0;  // lines of that input written
};

StreamConverter::Pool::Pool(std::size_t threads, std::size_t piece_size)
    : piece_size_(std::max<std::size_t>(piece_size, 1)) {
  threads = std::max<std::size_t>(threads, 1);
  pieces_.resize(2 * threads);
  order_.resize(2 * threads);
  free_.reserve(2 * threads);
  handed_.reserve(threads);
  helpers_.reserve(threads - 1);
  for (std::size_t i = 1; i < threads; ++i) {
    try {
      helpers_.emplace_back(&Pool::Serve, this);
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
  changed_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void StreamConverter::Pool::Serve() {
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
    changed_.wait(lock, [&] { return quitting_ || round_ != round; });
    if (quitting_) return;
    round = round_;
    Work(lock);
    --active_;
    changed_.notify_all();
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
  entries_before_.assign(format != nullptr ? format->tables().elements.size() : 0, 0);
  summary_ = summary;
  scripts_ = scripts;
  if (scripts != nullptr) cutter_.Reset(*scripts);
  next_read_ = next_write_ = 0;
  reading_ = writing_ = ended_ = stopped_ = false;
  outcome_ = Outcome();
  error_ = nullptr;
  inputs_ = inputs;
  input_ = 0;
  rest_.clear();
  skip_lf_ = false;
  written_input_ = lines_written_ = 0;
  free_.clear();
  for (Piece& piece : pieces_) free_.push_back(&piece);
  ++round_;
  active_ = helpers_.size();
  changed_.notify_all();

  Work(lock);
  changed_.wait(lock, [this] { return active_ == 0; });
  read_ = nullptr;
  write_ = nullptr;
  summary_ = nullptr;
  if (error_) std::rethrow_exception(error_);
  return std::move(outcome_);
}

void StreamConverter::Pool::Work(std::unique_lock<std::mutex>& lock) {
  while (true) {
    ++idle_;
    changed_.wait(lock, [this] {
      return !handed_.empty() || stopped_ || ended_ || (!reading_ && !free_.empty());
    });
    --idle_;
    Piece* piece = nullptr;
    bool wanted = !stopped_;
    if (!handed_.empty()) {
      piece = handed_.back();
      handed_.pop_back();
    } else if (stopped_ || ended_) {
      return;
    } else {
      piece = ReadPieces(lock, wanted);
    }
    lock.unlock();
    // The thread that read it has it in its cache, unless it handed it over.
    if (wanted) {
      if (scripts_) {
        ConvertScriptPiece(*piece, *scripts_);
      } else if (format_ != nullptr) {
        ConvertPieceByFormat(*piece, *format_, summary_ != nullptr);
      } else {
        ConvertPiece(*piece, options_, summary_ != nullptr);
      }
    }
    lock.lock();
    piece->done = true;
    WriteInOrder(lock);
  }
}

Piece* StreamConverter::Pool::ReadPieces(std::unique_lock<std::mutex>& lock, bool& wanted) {
  reading_ = true;
  while (true) {
    Piece& piece = *free_.back();
    free_.pop_back();
    order_[next_read_++ % order_.size()] = &piece;
    piece.done = false;
    // A thread that waits through the whole reading of a piece shows that reading is what holds
    // the run back; one that comes to wait while it is read only shows that its own converting
    // ended, and converts best what it reads itself, in its own cache.
    const bool waited_through = idle_ > handed_.size();
    lock.unlock();

    piece.calls.clear();
    piece.holes.clear();
    piece.entries.clear();
    piece.summary = ConversionSummary();
    piece.converted = 0;
    piece.error = nullptr;
    const Reading reading = Fill(piece);
    lock.lock();
    ended_ = reading != Reading::kMore;
    wanted = !stopped_;
    if (ended_ || stopped_ || !waited_through || idle_ <= handed_.size() || free_.empty()) {
      reading_ = false;
      changed_.notify_all();
      return &piece;
    }
    handed_.push_back(&piece);
    changed_.notify_all();
  }
}

void StreamConverter::Pool::WriteInOrder(std::unique_lock<std::mutex>& lock) {
  if (writing_) return;  // the writer takes this piece when its turn comes
  writing_ = true;
  while (!stopped_ && next_write_ != next_read_) {
    Piece& piece = *order_[next_write_ % order_.size()];
    if (!piece.done) break;
    lock.unlock();
    std::exception_ptr error;
    Outcome outcome;
    try {
      // The entries of a format are numbered now that those before the piece are counted.
      std::string_view calls = piece.calls;
      if (!piece.holes.empty()) {
        numbered_.clear();
        FillNumbers(piece.calls, piece.holes, entries_before_, numbered_);
        calls = numbered_;
      }
      for (std::size_t i = 0; i < piece.entries.size() && i < entries_before_.size(); ++i) {
        entries_before_[i] += piece.entries[i];
      }
      if (calls.empty() || (*write_)(calls)) {
        outcome = Written(piece, error);
      } else {
        outcome.kind = Outcome::kWriteFailed;
      }
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    free_.push_back(&piece);
    ++next_write_;
    if (error || outcome.kind != Outcome::kConverted) {
      stopped_ = true;
      error_ = error;
      outcome_ = std::move(outcome);
    }
  }
  writing_ = false;
  changed_.notify_all();
}

StreamConverter::Outcome StreamConverter::Pool::Written(const Piece& piece,
                                                        std::exception_ptr& error) {
  if (summary_ != nullptr) *summary_ += piece.summary;
  for (std::size_t i = 0; i < piece.converted; ++i) {
    const Segment& segment = piece.segments[i];
    if (segment.input != written_input_) {
      written_input_ = segment.input;
      lines_written_ = 0;
    }
    lines_written_ += segment.lines;
  }
  Outcome outcome;
  if (piece.error) {
    try {
      std::rethrow_exception(piece.error);
    } catch (ConversionError& conversion_error) {
      // A script's error knows the line where its call starts.
      if (conversion_error.line_index() == ConversionError::kNoLine) {
        conversion_error.set_line_index(lines_written_);
      }
      outcome.kind = Outcome::kConversionFailed;
      outcome.input = written_input_;
      outcome.error = conversion_error;
    } catch (...) {
      error = piece.error;
    }
  } else if (piece.read_error) {
    error = piece.read_error;
  } else if (piece.read_failed) {
    outcome.kind = Outcome::kReadFailed;
    outcome.input = piece.failed_input;
  }
  return outcome;
}

void StreamConverter::Pool::EndAt(Piece& piece, std::size_t begin, const char* line_break) {
  const char* const data = piece.input.data();
  const std::size_t end = static_cast<std::size_t>(line_break + 1 - data);
  piece.segments.push_back({input_, begin, end, 0, cutter_.segment_place()});
  rest_.assign(data + end, data + piece.size);
  skip_lf_ = *line_break == '\r' && end == piece.size;
}

bool StreamConverter::Pool::EndAtScriptCut(Piece& piece, std::size_t begin) {
  cutter_.Skim(std::string_view(piece.input.data(), piece.size), false);
  if (cutter_.cut() == begin) return false;
  EndAt(piece, begin, piece.input.data() + cutter_.cut() - 1);
  piece.segments.back().place = cutter_.segment_place();
  cutter_.CutThere();
  return true;
}

void StreamConverter::Pool::EndAtLastBreak(Piece& piece, std::size_t begin) {
  if (scripts_) {
    EndAtScriptCut(piece, begin);
    return;
  }
  const char* const data = piece.input.data();
  if (const char* line_break = LastBreak(data + begin, data + piece.size)) {
    EndAt(piece, begin, line_break);
  }
}

StreamConverter::Pool::Reading StreamConverter::Pool::Fill(Piece& piece) {
  // A piece grown for a long line goes back to the usual size once the line is converted.
  const std::size_t wanted = std::max(piece_size_, 2 * rest_.size());
  if (piece.input.size() < wanted || piece.input.size() > std::max(wanted, 2 * piece_size_)) {
    piece.input = std::vector<char>(wanted);
  }
  if (piece.calls.capacity() > 4 * piece_size_) piece.calls = std::string();
  piece.segments.clear();
  piece.read_error = nullptr;
  piece.read_failed = false;

  std::copy(rest_.begin(), rest_.end(), piece.input.begin());
  piece.size = rest_.size();
  rest_.clear();
  std::size_t begin = 0;             // where the bytes of input_ start in this piece
  std::size_t scanned = piece.size;  // the start of a line holds no line break
  if (scripts_) cutter_.BeginSegment(0);
  while (input_ != inputs_) {
    if (piece.size == piece.input.size()) {
      const char* const data = piece.input.data();
      if (scripts_) {
        if (EndAtScriptCut(piece, begin)) return Reading::kMore;
      } else if (const char* line_break = LastBreak(data + scanned, data + piece.size)) {
        EndAt(piece, begin, line_break);
        return Reading::kMore;
      }
      if (begin != 0) {
        // Earlier inputs fill this piece; this one's first line starts the next.
        rest_.assign(data + begin, data + piece.size);
        if (scripts_) cutter_.CutThere();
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
    }
    if (!got) {
      EndAtLastBreak(piece, begin);
      piece.read_failed = true;
      piece.failed_input = input_;
      return Reading::kFailed;
    }
    if (*got == 0) {
      if (scripts_) cutter_.Skim(std::string_view(piece.input.data(), piece.size), true);
      if (piece.size != begin) {
        piece.segments.push_back({input_, begin, piece.size, 0, cutter_.segment_place()});
      }
      ++input_;
      begin = scanned = piece.size;
      skip_lf_ = false;
      if (scripts_) cutter_.BeginSegment(begin);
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
