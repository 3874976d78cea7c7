// The floor for the desktop tool's start-up: a bare Qt window of the port window's inner size
// (258 x 90) and title, nothing else: no fonts of its own, no banner, no port discovery, no main
// window. bench/desktop_figures.py starts it beside the tool on the same display.
//
//   build/bench_bare_window
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("RS232 Port zum Modem"));
  window.setFixedSize(258, 90);  // the port window's inner area
  window.show();
  return QApplication::exec();
}
