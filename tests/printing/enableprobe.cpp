// Enables a stopped print queue the kiosk's way (enableQueue, printing/cupsqueue.h), as the
// user it runs as: the queue print-queue tests run it as users with and without the right.
// Prints what the print service said; exits 0 when the queue was enabled, 1 when refused.
#include <iostream>

#include <QCoreApplication>

#include "printing/cupsqueue.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: velmora_enable_probe QUEUE\n";
        return 2;
    }
    const QString error = enableQueue(QString::fromLocal8Bit(argv[1]));
    std::cout << (error.isEmpty() ? std::string("enabled") : error.toStdString()) << '\n';
    return error.isEmpty() ? 0 : 1;
}
