// The window tests run offscreen, in one application for the whole suite.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

// A test ends the run by throwing from a click handler of the window (the process would end
// there). The exception leaves through Qt's signal delivery, which does not release the guard it
// took on the sender on that path: one small block per such test, never in the installer.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform cannot raise windows and says so every time; the rest is kept.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support raise()"))) return;
  if (previousHandler) {
    previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

}  // namespace

int main(int argc, char** argv) {
  previousHandler = qInstallMessageHandler(quietMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
