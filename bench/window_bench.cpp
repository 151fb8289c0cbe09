// Times the window's import and convert on generated maps, each beside the time a bare pane
// needs to take the same text, which no reading or writing of the panes can beat.
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "conv.h"
#include "map_file.h"
#include "map_generator.h"
#include "median.h"

namespace {

constexpr int kRounds = 5;
constexpr int kLargeRounds = 3;  // each takes seconds

double SecondsFor(const std::function<void()>& action) {
  QElapsedTimer timer;
  timer.start();
  action();
  QCoreApplication::processEvents();  // the layout and paint that the action causes
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The time a fresh pane of the window's kind takes to take `text` in one piece.
double BarePaneSeconds(const QString& text) {
  QPlainTextEdit pane;
  pane.setLineWrapMode(QPlainTextEdit::NoWrap);
  pane.resize(665, 201);
  pane.show();
  QCoreApplication::processEvents();
  return SecondsFor([&] { pane.setPlainText(text); });
}

void PrintRow(const char* what, double seconds, double floor) {
  std::printf("  %-8s %7.3f s   bare pane %7.3f s   ratio %5.2f\n", what, seconds, floor,
              seconds / floor);
}

QString WriteMap(const QTemporaryDir& dir, std::size_t entries) {
  const std::string map = bench::GenerateMap(entries);
  const QString path = dir.filePath(QStringLiteral("bench.map"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(map.data(), static_cast<qint64>(map.size()));
  std::printf("%zu entries, %.1f MB\n", entries, static_cast<double>(map.size()) / 1e6);
  return path;
}

long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The converter window, shown and laid out, with its panes and convert button at hand.
struct ShownWindow {
  ShownWindow() {
    form.show();
    QCoreApplication::processEvents();
  }
  QPlainTextEdit& input() { return *form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")); }
  QPlainTextEdit& output() { return *form.findChild<QPlainTextEdit*>(QStringLiteral("Memo2")); }
  QPushButton& convert() { return *form.findChild<QPushButton*>(QStringLiteral("Button1")); }

  TForm1 form;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;

  // Each round opens a fresh window, imports the map and times the first conversion after the
  // import, as a user meets them; each figure is the median of the rounds.
  {
    const QString path = WriteMap(dir, 100'000);
    if (path.isEmpty()) return 1;
    std::vector<double> imports, import_floors, conversions, conversion_floors;
    int lines = 0;
    for (int round = 0; round < kRounds; ++round) {
      ShownWindow window;
      imports.push_back(SecondsFor([&] { window.form.ImportMapFile(path, window.input()); }));
      import_floors.push_back(BarePaneSeconds(ReadMapFile(path)));
      conversions.push_back(SecondsFor([&] { window.convert().click(); }));
      conversion_floors.push_back(BarePaneSeconds(window.output().toPlainText()));
      lines = window.output().blockCount();
    }
    PrintRow("import", bench::Median(imports), bench::Median(import_floors));
    PrintRow("convert", bench::Median(conversions), bench::Median(conversion_floors));
    std::printf("  %d output lines (medians of %d rounds)\n", lines, kRounds);
  }
  {
    const QString path = WriteMap(dir, 1'000'000);
    if (path.isEmpty()) return 1;
    std::vector<double> totals;
    for (int round = 0; round < kLargeRounds; ++round) {
      ShownWindow window;
      totals.push_back(SecondsFor([&] {
        window.form.ImportMapFile(path, window.input());
        window.convert().click();
      }));
    }
    std::printf("  import and convert %7.3f s (median of %d rounds)\n", bench::Median(totals),
                kLargeRounds);
  }
  std::printf("peak memory %ld MB\n", PeakMegabytes());
  return 0;
}
