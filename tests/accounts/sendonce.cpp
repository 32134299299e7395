// velmora-accounts-send-once JOURNAL CONNINFO KIOSK: one sending pass of a journal, as the
// kiosk's sender makes it; with --kill-after-commit the process kills itself the moment the
// server has committed the first batch, before the journal marks it sent.
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "accounts/journal.h"
#include "accounts/sender.h"
#include "accounts/server.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: velmora-accounts-send-once JOURNAL CONNINFO KIOSK "
                     "[--kill-after-commit]\n");
        return 2;
    }
    accounts::SenderOptions options;
    options.kiosk = args[2];
    options.batchRows = 50;
    if (args.contains(QStringLiteral("--kill-after-commit")))
        options.hook = [](accounts::SendStage stage) {
            if (stage == accounts::SendStage::AfterCommit) std::raise(SIGKILL);
        };
    accounts::Journal journal;
    if (!journal.openExisting(args[0], false)) {
        std::fprintf(stderr, "%s\n", qPrintable(journal.error()));
        return 1;
    }
    accounts::ServerConnection connection;
    if (!connection.connect(args[1], options.bounds)) {
        std::fprintf(stderr, "%s\n", qPrintable(connection.error()));
        return 1;
    }
    const accounts::SendResult result = accounts::sendPending(journal, connection, options);
    if (!result.done()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(result.sent));
    return 0;
}
