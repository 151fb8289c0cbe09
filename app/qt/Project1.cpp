// Start-up: the application, its one window, and the event loop until that window closes.
#include "application.h"
#include "conv.h"

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  TForm1 Form1;
  Form1.show();
  return application.exec();
}
