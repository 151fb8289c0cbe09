#include "conversion/stream_converter.h"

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

#include "conversion/line_reader.h"
#include "conversion/map_conversion.h"

namespace conversion {

namespace {

// Whole lines of the input, then, while it is being read, the start of the next line. Pieces
// of different threads keep to different cache lines.
struct alignas(64) Piece {
  enum State { kFree, kBusy, kDone };

  State state = kFree;
  std::vector<char> input;
  std::size_t size = 0;    // bytes read into `input`
  std::size_t length = 0;  // bytes of whole lines: the part that is converted
  std::string calls;
  std::size_t lines = 0;          // lines converted, a failing one not counted
  std::exception_ptr error;       // what stopped the conversion of this piece
  std::exception_ptr read_error;  // what stopped the reading after this piece
};

// Counts and appends through locals, so the loop stores nothing to the shared piece per line.
void ConvertPiece(Piece& piece, ConversionOptions options) {
  std::string calls = std::move(piece.calls);
  std::size_t lines = 0;
  LineReader reader;
  const auto convert = [&calls, &lines, options](std::string_view line) {
    if (ConvertMapLine(line, calls, options)) calls.push_back('\n');
    ++lines;
  };
  try {
    reader.Feed(std::string_view(piece.input.data(), piece.length), convert);
    reader.Finish(convert);
  } catch (...) {
    piece.error = std::current_exception();
  }
  piece.calls = std::move(calls);
  piece.lines = lines;
}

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
// piece being written to the writer.
class StreamConverter::Pool {
 public:
  Pool(std::size_t threads, std::size_t piece_size);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  bool Convert(const Read& read, const Write& write, ConversionOptions options);

 private:
  enum class Reading { kMore, kEnd, kFailed };

  void Serve(Piece* own);
  // Reads, converts and writes pieces of the current input until none is left to read, into
  // the two pieces at `own`.
  void Work(std::unique_lock<std::mutex>& lock, Piece* own);
  // Fills `piece` and ends it at its last line break, or takes the rest of the input.
  Reading Fill(Piece& piece);
  void EndAt(Piece& piece, const char* line_break);
  // Ends `piece` where reading stopped early: a line cut short is not converted.
  void EndAtLastBreak(Piece& piece);
  // Writes the done pieces that are next in input order, unless another thread is doing so.
  void WriteInOrder(std::unique_lock<std::mutex>& lock);

  const std::size_t piece_size_;
  // Two pieces for each thread, the calling one first. A thread reads only into its own pieces,
  // so their bytes stay in its cache.
  std::vector<Piece> pieces_;
  std::vector<Piece*> order_;  // piece number n of an input is order_[n % size]

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> helpers_;
  std::size_t round_ = 0;   // counts the inputs, so helpers see a new one start
  std::size_t active_ = 0;  // helpers still working on the current input
  bool quitting_ = false;

  // The current input.
  const Read* read_ = nullptr;
  const Write* write_ = nullptr;
  ConversionOptions options_;
  std::size_t next_read_ = 0;   // number of the next piece to read
  std::size_t next_write_ = 0;  // number of the next piece to write
  std::size_t lines_written_ = 0;
  bool reading_ = false;
  bool writing_ = false;
  bool ended_ = false;         // no piece is left to read
  bool stopped_ = false;       // a failure ends the input early
  bool read_failed_ = false;   // set by the reader
  bool write_failed_ = false;  // set by the writer
  std::exception_ptr error_;
  std::string rest_;      // reader's: the start of a line cut by the end of a piece
  bool skip_lf_ = false;  // reader's: the last piece ended in CR, so a leading LF belongs to it
};

StreamConverter::Pool::Pool(std::size_t threads, std::size_t piece_size)
    : piece_size_(std::max<std::size_t>(piece_size, 1)) {
  threads = std::max<std::size_t>(threads, 1);
  // A thread may read its next piece while its last one waits to be written.
  pieces_.resize(2 * threads);
  order_.resize(2 * threads);
  helpers_.reserve(threads - 1);
  for (std::size_t i = 1; i < threads; ++i) {
    try {
      helpers_.emplace_back(&Pool::Serve, this, &pieces_[2 * i]);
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

void StreamConverter::Pool::Serve(Piece* own) {
  std::unique_lock lock(mutex_);
  std::size_t round = 0;
  while (true) {
    changed_.wait(lock, [&] { return quitting_ || round_ != round; });
    if (quitting_) return;
    round = round_;
    Work(lock, own);
    --active_;
    changed_.notify_all();
  }
}

bool StreamConverter::Pool::Convert(const Read& read, const Write& write,
                                    ConversionOptions options) {
  std::unique_lock lock(mutex_);
  read_ = &read;
  options_ = options;
  write_ = &write;
  next_read_ = next_write_ = lines_written_ = 0;
  reading_ = writing_ = ended_ = stopped_ = read_failed_ = write_failed_ = false;
  error_ = nullptr;
  rest_.clear();
  skip_lf_ = false;
  for (Piece& piece : pieces_) piece.state = Piece::kFree;
  ++round_;
  active_ = helpers_.size();
  changed_.notify_all();

  Work(lock, pieces_.data());
  changed_.wait(lock, [this] { return active_ == 0; });
  read_ = nullptr;
  write_ = nullptr;
  if (error_) std::rethrow_exception(error_);
  return !write_failed_ && !read_failed_;
}

void StreamConverter::Pool::Work(std::unique_lock<std::mutex>& lock, Piece* own) {
  // The pieces are taken in turn, the one read earlier being the one written earlier.
  for (std::size_t turn = 0;; turn ^= 1) {
    Piece& piece = own[turn];
    changed_.wait(lock, [this, &piece] {
      return stopped_ || ended_ || (!reading_ && piece.state == Piece::kFree);
    });
    if (stopped_ || ended_) return;
    reading_ = true;
    order_[next_read_++ % order_.size()] = &piece;
    piece.state = Piece::kBusy;
    lock.unlock();

    piece.calls.clear();
    piece.lines = 0;
    piece.error = nullptr;
    piece.read_error = nullptr;
    piece.size = 0;
    Reading reading = Reading::kFailed;
    try {
      reading = Fill(piece);
    } catch (...) {
      piece.read_error = std::current_exception();
      EndAtLastBreak(piece);
    }
    lock.lock();
    reading_ = false;
    ended_ = reading != Reading::kMore;
    read_failed_ = reading == Reading::kFailed && !piece.read_error;
    const bool wanted = !stopped_;
    changed_.notify_all();
    lock.unlock();

    if (wanted) ConvertPiece(piece, options_);
    lock.lock();
    piece.state = Piece::kDone;
    WriteInOrder(lock);
  }
}

void StreamConverter::Pool::WriteInOrder(std::unique_lock<std::mutex>& lock) {
  if (writing_) return;  // the writer takes this piece when its turn comes
  writing_ = true;
  while (!stopped_ && next_write_ != next_read_) {
    Piece& piece = *order_[next_write_ % order_.size()];
    if (piece.state != Piece::kDone) break;
    lock.unlock();
    std::exception_ptr error;
    bool written = false;
    try {
      written = piece.calls.empty() || (*write_)(piece.calls);
    } catch (...) {
      error = std::current_exception();
    }
    if (written && (piece.error || piece.read_error)) {
      error = piece.error ? piece.error : piece.read_error;
      try {
        std::rethrow_exception(error);
      } catch (ConversionError& conversion_error) {
        conversion_error.set_line_index(lines_written_ + piece.lines);
      } catch (...) {
      }
    }
    lock.lock();
    lines_written_ += piece.lines;
    piece.state = Piece::kFree;
    ++next_write_;
    if (error || !written) {
      stopped_ = true;
      error_ = error;
      write_failed_ = !error;
    }
  }
  writing_ = false;
  changed_.notify_all();
}

void StreamConverter::Pool::EndAt(Piece& piece, const char* line_break) {
  const char* const data = piece.input.data();
  piece.length = static_cast<std::size_t>(line_break + 1 - data);
  rest_.assign(data + piece.length, data + piece.size);
  skip_lf_ = *line_break == '\r' && piece.length == piece.size;
}

void StreamConverter::Pool::EndAtLastBreak(Piece& piece) {
  const char* const data = piece.input.data();
  if (const char* line_break = LastBreak(data, data + piece.size)) {
    EndAt(piece, line_break);
  } else {
    piece.length = 0;
  }
}

StreamConverter::Pool::Reading StreamConverter::Pool::Fill(Piece& piece) {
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
        return Reading::kMore;
      }
      scanned = piece.size;
      piece.input.resize(2 * piece.input.size());
    }
    const std::optional<std::size_t> got = (*read_)(std::span(piece.input).subspan(piece.size));
    if (!got) {
      EndAtLastBreak(piece);
      return Reading::kFailed;
    }
    if (*got == 0) {
      piece.length = piece.size;
      return Reading::kEnd;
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

StreamConverter::StreamConverter(std::size_t threads, std::size_t piece_size)
    : pool_(std::make_unique<Pool>(threads, piece_size)) {}

StreamConverter::~StreamConverter() = default;

bool StreamConverter::Convert(const Read& read, const Write& write, ConversionOptions options) {
  return pool_->Convert(read, write, options);
}

}  // namespace conversion
