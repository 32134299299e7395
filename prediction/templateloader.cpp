#include "prediction/templateloader.h"

#include <utility>

#include <QByteArray>
#include <QFileInfo>

#include "platform/errors.h"
#include "platform/filereading.h"

namespace {

// The whole file, or nullopt when no regular file is at the path (an empty path, a folder
// that happens to be named like a container, a FIFO). A file that is there but cannot be
// read, or is over kMaxContainerBytes, throws naming it.
std::optional<QByteArray> readContainerIfPresent(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    return readContainerFile(path);
}

// A picture that does not decode is reported with the container's name before the decoder's
// words.
template <typename Read>
auto namingFile(const QString& path, Read read) {
    try {
        return read();
    } catch (const KioskError& error) {
        throw readRefusal(path, error.detail());
    }
}

// The container at the path read and its structure checked, its pictures decoding; nullopt
// when readContainerIfPresent finds no file or the structure does not hold.
template <typename Pending>
std::optional<Pending> startReading(const QString& path,
                                    ContainerResult<Pending> (*start)(QByteArray)) {
    std::optional<QByteArray> file = readContainerIfPresent(path);
    if (!file) return std::nullopt;
    ContainerResult<Pending> started = start(std::move(*file));
    return std::move(started.value);
}

std::optional<QImage> takeBaby(const QString& path, std::optional<PendingBaby>& baby) {
    if (!baby) return std::nullopt;
    return namingFile(path, [&baby] { return baby->take(); }).baby;
}

}  // namespace

std::optional<BoardContents> loadBoardContainer(const QString& path,
                                                const std::function<void()>& whileDecoding) {
    std::optional<PendingBoard> board = startReading(path, startParseBoardContainer);
    if (!board) return std::nullopt;
    if (whileDecoding) whileDecoding();
    return namingFile(path, [&board] { return board->take(); });
}

std::optional<QImage> loadBabyContainer(const QString& path) {
    std::optional<PendingBaby> baby = startReading(path, startParseBabyContainer);
    return takeBaby(path, baby);
}

std::optional<BoardContents> TemplatesReadAhead::loadBoard(const QString& boardPath,
                                                           const QString& babyPath) {
    return loadBoardContainer(boardPath, [this, &babyPath] {
        babyPath_ = babyPath;
        readAhead_ = true;
        try {
            baby_ = startReading(babyPath_, startParseBabyContainer);
        } catch (...) {
            readError_ = std::current_exception();
        }
        // With every pool thread busy on the board, this one decodes the baby meanwhile.
        if (baby_) baby_->baby.decodeHereIfQueued();
    });
}

std::optional<QImage> TemplatesReadAhead::loadBaby(const QString& path) {
    if (!readAhead_ || path != babyPath_) return loadBabyContainer(path);
    readAhead_ = false;
    if (readError_) std::rethrow_exception(std::exchange(readError_, nullptr));
    return takeBaby(path, baby_);
}
