#include "conversion/stream_converter.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conversion/line_reader.h"
#include "conversion/map_conversion.h"

namespace conversion {

namespace {

// Whole lines of the input, then, while it is being read, the start of the next line.
struct Piece {
  std::vector<char> input;
  std::size_t size = 0;    // bytes read into `input`
  std::size_t length = 0;  // bytes of whole lines: the part a worker converts
  std::string calls;
  std::size_t lines = 0;  // lines converted, a failing one not counted
  std::exception_ptr error;
  bool done = false;
};

void ConvertPiece(Piece& piece) {
  piece.calls.clear();
  piece.lines = 0;
  piece.error = nullptr;
  LineReader reader;
  const auto convert = [&piece](std::string_view line) {
    if (ConvertMapLine(line, piece.calls)) piece.calls.push_back('\n');
    ++piece.lines;
  };
  try {
    reader.Feed(std::string_view(piece.input.data(), piece.length), convert);
    reader.Finish(convert);
  } catch (...) {
    piece.error = std::current_exception();
  }
}

const char* LastBreak(const char* begin, const char* end) {
  while (end != begin) {
    --end;
    if (*end == '\n' || *end == '\r') return end;
  }
  return nullptr;
}

}  // namespace

class StreamConverter::Pool {
 public:
  Pool(std::size_t workers, std::size_t piece_size);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  bool Convert(const Read& read, const Write& write);

 private:
  void Work();
  void Stop();
  // Reads `piece` full and ends it at its last line break, or takes the rest of the input.
  void Fill(Piece& piece, const Read& read);
  void EndAt(Piece& piece, const char* line_break);
  void Submit(Piece& piece);
  void WaitFor(const Piece& piece);
  // Drops the pieces no worker has taken and waits for those being converted.
  void Cancel();

  const std::size_t piece_size_;
  std::vector<Piece> pieces_;  // a ring: in_flight_ pieces from first_ on are a worker's
  std::size_t first_ = 0;
  std::size_t in_flight_ = 0;

  // The reading of the current input.
  std::string rest_;      // the start of a line cut by the end of a piece
  bool skip_lf_ = false;  // the last piece ended in CR, so a leading LF belongs to it
  bool ended_ = false;
  bool read_failed_ = false;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable piece_done_;
  std::deque<Piece*> queue_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

StreamConverter::Pool::Pool(std::size_t workers, std::size_t piece_size)
    : piece_size_(std::max<std::size_t>(piece_size, 1)) {
  workers = std::max<std::size_t>(workers, 1);
  // One piece being read and one being written besides those the workers hold.
  pieces_.resize(workers + 2);
  try {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back(&Pool::Work, this);
  } catch (...) {
    Stop();
    throw;
  }
}

StreamConverter::Pool::~Pool() { Stop(); }

void StreamConverter::Pool::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void StreamConverter::Pool::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Piece& piece = *queue_.front();
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    ConvertPiece(piece);
    lock.lock();
    --busy_;
    piece.done = true;
    piece_done_.notify_one();
  }
}

void StreamConverter::Pool::Submit(Piece& piece) {
  {
    const std::lock_guard lock(mutex_);
    piece.done = false;
    queue_.push_back(&piece);
  }
  work_ready_.notify_one();
}

void StreamConverter::Pool::WaitFor(const Piece& piece) {
  std::unique_lock lock(mutex_);
  piece_done_.wait(lock, [&piece] { return piece.done; });
}

void StreamConverter::Pool::Cancel() {
  std::unique_lock lock(mutex_);
  queue_.clear();
  piece_done_.wait(lock, [this] { return busy_ == 0; });
  first_ = 0;
  in_flight_ = 0;
}

void StreamConverter::Pool::EndAt(Piece& piece, const char* line_break) {
  const char* const data = piece.input.data();
  piece.length = static_cast<std::size_t>(line_break + 1 - data);
  rest_.assign(data + piece.length, data + piece.size);
  skip_lf_ = *line_break == '\r' && piece.length == piece.size;
}

void StreamConverter::Pool::Fill(Piece& piece, const Read& read) {
  // A piece grown for a long line goes back to the usual size once the line is converted.
  const std::size_t wanted = std::max(piece_size_, 2 * rest_.size());
  if (piece.input.size() < wanted || piece.input.size() > std::max(wanted, 2 * piece_size_)) {
    piece.input = std::vector<char>(wanted);
  }
  if (piece.calls.capacity() > 4 * piece_size_) piece.calls = std::string();

  std::copy(rest_.begin(), rest_.end(), piece.input.begin());
  piece.size = rest_.size();
  rest_.clear();
  std::size_t scanned = piece.size;  // the start of a line holds no line break
  while (true) {
    if (piece.size == piece.input.size()) {
      const char* const data = piece.input.data();
      if (const char* line_break = LastBreak(data + scanned, data + piece.size)) {
        EndAt(piece, line_break);
        return;
      }
      scanned = piece.size;
      piece.input.resize(2 * piece.input.size());
    }
    const std::optional<std::size_t> got = read(std::span(piece.input).subspan(piece.size));
    if (!got || *got == 0) {
      ended_ = true;
      read_failed_ = !got;
      if (!read_failed_) {
        piece.length = piece.size;
      } else if (const char* line_break =
                     LastBreak(piece.input.data(), piece.input.data() + piece.size)) {
        EndAt(piece, line_break);
      } else {
        piece.length = 0;
      }
      return;
    }
    char* const fresh = piece.input.data() + piece.size;
    std::size_t count = *got;
    if (skip_lf_) {
      skip_lf_ = false;
      if (*fresh == '\n') std::memmove(fresh, fresh + 1, --count);
    }
    piece.size += count;
  }
}

bool StreamConverter::Pool::Convert(const Read& read, const Write& write) {
  rest_.clear();
  skip_lf_ = false;
  ended_ = false;
  read_failed_ = false;
  // However this returns, no worker is left holding a piece.
  struct CancelOnExit {
    Pool& pool;
    ~CancelOnExit() { pool.Cancel(); }
  } cancel{*this};

  std::size_t lines_before = 0;
  while (true) {
    while (!ended_ && in_flight_ < pieces_.size()) {
      Piece& piece = pieces_[(first_ + in_flight_) % pieces_.size()];
      Fill(piece, read);
      if (piece.length != 0) {
        Submit(piece);
        ++in_flight_;
      }
    }
    if (in_flight_ == 0) return !read_failed_;
    Piece& oldest = pieces_[first_];
    WaitFor(oldest);
    first_ = (first_ + 1) % pieces_.size();
    --in_flight_;
    if (!oldest.calls.empty() && !write(oldest.calls)) return false;
    if (oldest.error) {
      try {
        std::rethrow_exception(oldest.error);
      } catch (ConversionError& error) {
        error.set_line_index(lines_before + oldest.lines);
        throw;
      }
    }
    lines_before += oldest.lines;
  }
}

StreamConverter::StreamConverter(std::size_t workers, std::size_t piece_size)
    : pool_(std::make_unique<Pool>(workers, piece_size)) {}

StreamConverter::~StreamConverter() = default;

bool StreamConverter::Convert(const Read& read, const Write& write) {
  return pool_->Convert(read, write);
}

}  // namespace conversion
