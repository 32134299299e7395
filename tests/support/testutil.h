#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "tests/support/hangbound.h"

// Failures show texts as text.
void PrintTo(const QString& text, std::ostream* os);

// Error box texts, one a line, readable in a failure message.
std::string errorLines(const QStringList& texts);

// Runs action once the next modal dialog is open (polls briefly), so a test can answer a
// dialog that a command opens and waits on.
void whenModalOpens(std::function<void(class QWidget*)> action);

// While it lives, closes (rejects) every modal dialog that opens, so a test can press keys
// whose dialogs it does not look at.
class ModalDismisser {
  public:
    ModalDismisser();
    ~ModalDismisser();
    int dismissed = 0;

  private:
    class QTimer* timer_;
};

// Writes bytes to a file, creating folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Replaces a file whole at once (a new file renamed over it): a program that polls it never
// reads it empty or half written, as it can between the truncation and the write of
// writeFile.
bool replaceFile(const QString& path, const QByteArray& bytes);

// Bits a pixel of a Windows bitmap file (BITMAPINFOHEADER biBitCount), 0 when not a bitmap.
int bitmapDepth(const QString& path);

// Every file under root (hidden ones too) with its bytes, by path relative to root; files for
// which skip(relative path) is true are left out. To show that nothing in a folder changed.
std::map<QString, QByteArray> filesUnder(
    const QString& root, const std::function<bool(const QString& relative)>& skip = {});
